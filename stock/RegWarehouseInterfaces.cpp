#include "stock/RegWarehouseInterfaces.h"

#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmReg.h"

namespace zx {

TRegWarehouseInterfaces::TRegWarehouseInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RegWarehouseInterfaces"));
    fiRegWarehouse = new TFmInterface(owner, QStringLiteral("fiRegWarehouse"));
    fiRegWarehouse->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegWarehouse->Caption = QStringLiteral("Товары на складах");
    fiRegWarehouse->OnFormCreate = [](TFmCreateArgs& a) { fiRegWarehouseFormCreate(a); };
}

void TRegWarehouseInterfaces::fiRegWarehouseFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    f->sourceTable = QStringLiteral("tbRegWarehouse");
    f->addDimensions(QStringLiteral("firm_id;warehouse_id;nomenclature_id;parent_nomenclature_id;okei_id;keepingTime;"
                                    "posting_docJourn_id"));
    f->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                   Translate(QStringLiteral("Количество")));
    f->addResource(QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"),
                   QStringLiteral("amount"), Translate(QStringLiteral("Стоимость")));
    // Rows by firm, warehouse and item; the unit beside them; the folder, the
    // batch's expiry date and its receipt wait in the hidden fields.
    f->vertColumns.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"),
                                  Translate(QStringLiteral("Организация")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QStringLiteral("warehouse"),
                                  Translate(QStringLiteral("Склад")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                  QStringLiteral("nomenclature"), Translate(QStringLiteral("Товар")));
    f->additionalColumns.addLJColumn(QStringLiteral("Main.okei_id tbOKEI id name"), QStringLiteral("base_okei"),
                                     Translate(QStringLiteral("Ед.")));
    TRegColumns& hidden = f->otherColumns;
    hidden.addLJColumn(QStringLiteral("Main.parent_nomenclature_id tbNomenclature id name"),
                       QStringLiteral("nomenclature_folder"), Translate(QStringLiteral("Группа товара")));
    hidden.addColumn(QStringLiteral("Main.keepingTime"), QStringLiteral("keepingTime"),
                     Translate(QStringLiteral("Срок годности")));
    hidden.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id docNo"),
                       QStringLiteral("posting_docJourn_docNo"), Translate(QStringLiteral("Номер документа оприходования")));
    hidden.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id docDt"),
                       QStringLiteral("posting_docJourn_docDt"), Translate(QStringLiteral("Дата документа оприходования")));
    hidden.addLJColumn(QStringLiteral("Main.posting_docJourn_id tbDocJourn id table_id tbTable id caption"),
                       QStringLiteral("posting_docJourn_table"), Translate(QStringLiteral("Тип документа оприходования")));
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
    f->addModalFilter(QString(), Translate(QStringLiteral("Тип цен")),
                      TfmManager::findFmInterface(QStringLiteral("fiPriceType")), QStringLiteral("name"), QString());
    f->priceValuation = true;
}

} // namespace zx
