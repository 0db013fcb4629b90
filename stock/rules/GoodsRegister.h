#pragma once

#include <QString>

namespace zx {

class TfmReg;

// What the two registers of goods (the warehouses' and the operators') show
// alike: the same dimensions but the owner, the quantity and its value at
// cost, the unit, the batch columns and the filters. Each register lays out
// its own rows between the two halves.
class TGoodsRegister {
public:
    // The source table, its dimensions with the owner's field (warehouse_id,
    // employee_id) after the firm, and the two resources.
    static void addSourceAndResources(TfmReg& f, const QString& table, const QString& ownerField);
    // The unit beside the rows; among the other columns the firm when
    // firmAmongOthers (a register whose rows leave it out), the folder, the
    // expiry date and the receipt of the batch; the period and price type
    // filters, and the valuation at a price type.
    static void addUnitBatchAndFilters(TfmReg& f, bool firmAmongOthers);
};

} // namespace zx
