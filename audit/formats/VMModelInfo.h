#pragma once

#include <QString>

namespace zx {

// The cell numbering of a machine model as an audit record carries it, and
// which EVA-DTS price list means which kind of sale.
struct TVMModelInfo {
    int drink_count = 0;
    QString drink_prefix;
    int min_drink_cell = 0;
    int snack_shelf = 0;
    int snack_spiral = 0;
    QString snack_prefix;
    int min_snack_cell = 0;
    bool ignore_LA1 = false;
    int eva_pricelist_normal = 0;
    int eva_pricelist_price1 = 0;
    int eva_pricelist_price2 = 0;
    int eva_pricelist_card = 0;
    int eva_pricelist_free = 0;
    int eva_pricelist_test = 0;
};

enum class TCellKind { None = 0, Plain = 1, Drink = 2, Snack = 3 };

struct TCellRef {
    TCellKind kind = TCellKind::Plain;
    int number = 0;
};

// Which cell of the model a product id of an audit names. A drink cell is
// tried first, so an id that fits both numberings is a drink. An id without a
// 32-bit integer in it gives number 0 when the model has no numbering.
TCellRef productToCell(const QString& productId, const TVMModelInfo& model);

// The caption of a price list by the model's six price-list numbers, the
// first match winning.
QString priceListName(int number, const TVMModelInfo& model);

class TDataSet;

// The numbering from the current record of an audit (fields of the same
// names): NULL and a missing field count as 0, ignore_LA1 is set only by 1.
TVMModelInfo VMModelInfoFromRecord(const TDataSet& record);

} // namespace zx
