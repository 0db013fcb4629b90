/*
 * Configures two register windows, the reserved goods and the free rest of goods, on the common
 * TfmReg form. The constructor creates both interfaces; when a form is created, its handler gives
 * it a source, the dimensions, one in/out resource, the columns and a date filter.
 * addGoodsRegisterColumns adds the columns the two have in common, so each source has to supply
 * the firm, warehouse, item, folder and unit ids. The reserves come straight from their table,
 * while the free rest is a union of stock and reserve movements.
 */
#include "trade/sales/SalesRegisterInterfaces.h"

#include "core/text/Translate.h"
#include "framework/forms/RegColumns.h"
#include "framework/forms/fmReg.h"

namespace zx {

namespace {

// Rows by firm, warehouse and item, the unit beside them, the item's folder
// among the hidden fields; the period filter.
void addGoodsRegisterColumns(TfmReg& f)
{
    // Each spec names the source column, the table to join, its key and the column to show, parted
    // by spaces. Main stands for the form's sourceTable, be it a real table or the union from
    // freeRestSource.
    f.vertColumns.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"),
                                 Translate(QStringLiteral("Организация")));
    f.vertColumns.addModalColumn(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QStringLiteral("warehouse"),
                                 Translate(QStringLiteral("Склад")));
    f.vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                 QStringLiteral("nomenclature"), Translate(QStringLiteral("Товар")));
    f.additionalColumns.addLJColumn(QStringLiteral("Main.okei_id tbOKEI id name"), QStringLiteral("base_okei"),
                                    Translate(QStringLiteral("Ед.")));
    f.otherColumns.addLJColumn(QStringLiteral("Main.parent_nomenclature_id tbNomenclature id name"),
                               QStringLiteral("nomenclature_folder"), Translate(QStringLiteral("Группа товара")));
}

} // namespace

TSalesRegisterInterfaces::TSalesRegisterInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("SalesRegisterInterfaces"));
    fiRegReserve = new TFmInterface(owner, QStringLiteral("fiRegReserve"));
    // The handlers cast the form to TfmReg; with another form class they would return early and
    // leave the window without source or columns.
    fiRegReserve->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegReserve->Caption = QStringLiteral("Зарезервированные товары");
    fiRegReserve->OnFormCreate = [](TFmCreateArgs& a) { fiRegReserveFormCreate(a); };
    fiRegFreeRest = new TFmInterface(owner, QStringLiteral("fiRegFreeRest"));
    fiRegFreeRest->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegFreeRest->Caption = QStringLiteral("Свободные остатки товаров");
    fiRegFreeRest->OnFormCreate = [](TFmCreateArgs& a) { fiRegFreeRestFormCreate(a); };
}

QString TSalesRegisterInterfaces::freeRestSource()
{
    // UNION ALL matters: a plain UNION would merge movements equal in every column and lose
    // quantity. The branches are matched by position, so a column added to one must take the same
    // place in the other. Example: a receipt of 10 gives in 10, a reserve of 3 gives out 3,
    // leaving 7 free; releasing the reserve gives in 3, and 10 are free again.
    return QStringLiteral("(select table_id, docID, docNo, docDt, docDt_, firm_id, warehouse_id, nomenclature_id, "
                          "parent_nomenclature_id, okei_id, quantity_in as freeRest_in, quantity_out as freeRest_out  "
                          "from tbRegWarehouse  UNION ALL  select table_id, docID, docNo, docDt, docDt_, firm_id, "
                          "warehouse_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_out as freeRest_in, "
                          "reserve_in as freeRest_out  from tbRegReserve )");
}

void TSalesRegisterInterfaces::fiRegReserveFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    f->sourceTable = QStringLiteral("tbRegReserve");
    f->addDimensions(QStringLiteral("firm_id;warehouse_id;client_id;contract_id;nomenclature_id;parent_nomenclature_id;"
                                    "okei_id"));
    f->addResource(QStringLiteral("reserve_in"), QStringLiteral("reserve_out"), QStringLiteral("reserve"),
                   Translate(QStringLiteral("Резерв")));
    addGoodsRegisterColumns(*f);
    // Client and contract are added here and not in the shared helper, because the free rest's
    // union does not select them.
    f->vertColumns.addModalColumn(QStringLiteral("Main.client_id tbClient id name"), QStringLiteral("client"),
                                  Translate(QStringLiteral("Контрагент")));
    f->otherColumns.addModalColumn(QStringLiteral("Main.contract_id tbContract id name"), QStringLiteral("contract"),
                                   Translate(QStringLiteral("Договор")));
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
    // Everyone but the administrator sees the reserves of his own clients
    // only, besides his firms': the register form leaves "admin" (in any
    // case) out of both filters.
    f->filterByClient = true;
}

void TSalesRegisterInterfaces::fiRegFreeRestFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    f->sourceTable = freeRestSource();
    // Each dimension has to be a column that both branches of freeRestSource select.
    f->addDimensions(QStringLiteral("firm_id;warehouse_id;nomenclature_id;parent_nomenclature_id;okei_id"));
    f->addResource(QStringLiteral("freeRest_in"), QStringLiteral("freeRest_out"), QStringLiteral("freeRest"),
                   Translate(QStringLiteral("Свободный остаток")));
    addGoodsRegisterColumns(*f);
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
}

} // namespace zx
