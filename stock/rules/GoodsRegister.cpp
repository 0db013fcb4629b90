#include "stock/rules/GoodsRegister.h"

#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/RegColumns.h"
#include "framework/forms/fmReg.h"

namespace zx {

void TGoodsRegister::addSourceAndResources(TfmReg& f, const QString& table, const QString& ownerField)
{
    f.sourceTable = table;
    f.addDimensions(QStringLiteral("firm_id;") + ownerField
                    + QStringLiteral(";nomenclature_id;parent_nomenclature_id;okei_id;keepingTime;posting_docJourn_id"));
    f.addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                  Translate(QStringLiteral("Количество")));
    f.addResource(QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"),
                  QStringLiteral("amount"), Translate(QStringLiteral("Стоимость")));
}

void TGoodsRegister::addUnitBatchAndFilters(TfmReg& f, bool firmAmongOthers)
{
    f.additionalColumns.addLJColumn(QStringLiteral("Main.okei_id tbOKEI id name"), QStringLiteral("base_okei"),
                                    Translate(QStringLiteral("Ед.")));
    TRegColumns& others = f.otherColumns;
    if (firmAmongOthers)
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
    f.addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
    f.addModalFilter(QString(), Translate(QStringLiteral("Тип цен")),
                     TfmManager::findFmInterface(QStringLiteral("fiPriceType")), QStringLiteral("name"), QString());
    f.priceValuation = true;
}

} // namespace zx
