#pragma once

#include "core/wire/JValue.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zx {

class TJTable;
class TJTransport;
class TfmCard;

// What the warehouse documents offer the rest of stock/ and the subsystems
// above it: the fill of lines from the document they were based on, and the
// receipt's fill from its supplier order. Other subsystems reach it through
// stock/StockServices.h.

// ---- Lines filled from the document they were based on
// A receipt from its supplier order, a sale or a return from its customer
// request: the same routine takes the base document's lines in their order
// and gives each at most what its goods item still has left.

// A line of the base document: the goods item (with its name), the quantity
// in the line's unit, the unit and its coefficient, the prices of one unit
// and the VAT rate with its percent.
struct TBaseFillLine {
    TJValue nomenclatureId;
    TJValue nomenclature;
    double quantity = 0;
    TJValue okeiId;
    TJValue okei;
    double coeff = 0;
    TJValue priceNonReduced;
    TJValue price;
    TJValue ndsRateId;
    TJValue ndsRate;
    TJValue ndsRatePercent;
};

// A line the fill proposes.
struct TBaseFilledLine {
    TBaseFillLine from;
    // In the base line's unit.
    double quantity = 0;
    // quantity times the price, not rounded.
    double amount = 0;
    // The VAT the amount contains, rounded to kopecks (halves to even).
    double ndsAmount = 0;
};

// The base quantity each goods item still has left, keyed by the item id as
// text ("" for none).
using TBaseRemainders = QHash<QString, double>;

// The base lines in their order, each taking at most what its item still
// has left in base units (quantity times coefficient), the item's remainder
// reduced by what the line took. A line of nothing (quantity times
// coefficient not above 0) or of an item with nothing left is passed by.
std::vector<TBaseFilledLine> planLinesFromBase(const std::vector<TBaseFillLine>& base, TBaseRemainders remainders);

// Replaces the lines by what planLinesFromBase gives: baseLinesSql reads the
// base lines (the line columns with "nomenclature", "okei", "ndsRate" and
// "ndsRatePercent"), remaindersSql what each item has left
// ("nomenclature_id", "base_quantity"); both in one batch. A pending line
// edit is posted first; when there are lines the user is asked, and No
// leaves them. The lines' own rules do not run meanwhile (their controls are
// disabled, and enabled again however the fill ends): the fill writes every
// computed field itself. A failing query raises with the lines as they were.
void fillLinesFromBase(TJTable& lines, TJTransport& connection, const QString& baseLinesSql,
                       const QString& remaindersSql);

// ---- The receipt's supplier order
// Replaces the lines of the receipt card's page "Товары" by what its supplier
// order (docOrder_id) still awaits, counting the order's other receipts,
// posted or not; asks first when the card has lines.
void fillEntranceFromOrder(TfmCard& card);

} // namespace zx
