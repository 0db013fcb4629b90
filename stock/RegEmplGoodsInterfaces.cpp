#include "stock/RegEmplGoodsInterfaces.h"

#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmReg.h"

namespace zx {

TRegEmplGoodsInterfaces::TRegEmplGoodsInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RegEmplGoodsInterfaces"));
    fiRegEmplGoods = new TFmInterface(owner, QStringLiteral("fiRegEmplGoods"));
    fiRegEmplGoods->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegEmplGoods->Caption = QStringLiteral("Товары у операторов");
    fiRegEmplGoods->OnFormCreate = [](TFmCreateArgs& a) { fiRegEmplGoodsFormCreate(a); };
}

void TRegEmplGoodsInterfaces::fiRegEmplGoodsFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    f->sourceTable = QStringLiteral("tbRegEmplGoods");
    f->addDimensions(QStringLiteral("firm_id;employee_id;nomenclature_id;parent_nomenclature_id;okei_id;keepingTime;"
                                    "posting_docJourn_id"));
    f->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                   Translate(QStringLiteral("Количество")));
    f->addResource(QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"),
                   QStringLiteral("amount"), Translate(QStringLiteral("Стоимость")));
    // Rows by operator and item; the unit beside them; the firm, the folder,
    // the batch's expiry date and its receipt wait among the others.
    f->vertColumns.addModalColumn(QStringLiteral("Main.employee_id tbEmployee id name"), QStringLiteral("employee"),
                                  Translate(QStringLiteral("Оператор")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                  QStringLiteral("nomenclature"), Translate(QStringLiteral("Товар")));
    f->additionalColumns.addLJColumn(QStringLiteral("Main.okei_id tbOKEI id name"), QStringLiteral("base_okei"),
                                     Translate(QStringLiteral("Ед.")));
    TRegColumns& others = f->otherColumns;
    others.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"),
                          Translate(QStringLiteral("Организация")));
    others.addLJColumn(QStringLiteral("Main.parent_nomenclature_id tbNomenclature id name"),
                       QStringLiteral("nomenclature_folder"), Translate(QStringLiteral("Группа товара")));
    others.addColumn(QStringLiteral("Main.keepingTime"), QStringLiteral("keepingTime"),
                     Translate(QStringLiteral("Срок годности")));
    others.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id docNo"),
                       QStringLiteral("posting_docJourn_docNo"), Translate(QStringLiteral("Номер документа оприходования")));
    others.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id docDt"),
                       QStringLiteral("posting_docJourn_docDt"), Translate(QStringLiteral("Дата документа оприходования")));
    others.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id table_id tbTable id caption"),
                       QStringLiteral("posting_docJourn_table"), Translate(QStringLiteral("Тип документа оприходования")));
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
    f->addModalFilter(QString(), Translate(QStringLiteral("Тип цен")),
                      TfmManager::findFmInterface(QStringLiteral("fiPriceType")), QStringLiteral("name"), QString());
    f->priceValuation = true;
}

} // namespace zx
