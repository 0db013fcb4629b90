#pragma once

#include "core/wire/JValue.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TfmCard;

// One line of a supplier order as the fill reads it: the goods item (with
// its name), the quantity in the line's unit, the unit and its coefficient,
// the price of one unit and the VAT rate with its percent.
struct TOrderFillLine {
    TJValue nomenclatureId;
    TJValue nomenclature;
    double quantity = 0;
    TJValue okeiId;
    TJValue okei;
    double coeff = 0;
    TJValue price;
    TJValue ndsRateId;
    TJValue ndsRate;
    TJValue ndsRatePercent;
};

// A receipt line the fill proposes.
struct TEntranceFillLine {
    TOrderFillLine from;
    // In the order line's unit: what is still due of it.
    double quantity = 0;
    // quantity times the price, not rounded.
    double amount = 0;
    // The VAT the amount contains, rounded to kopecks (halves to even).
    double ndsAmount = 0;
};

// The base quantity each goods item of the order still awaits, keyed by the
// item id as text ("" for none).
using TOrderRemainders = QHash<QString, double>;

// The receipt lines a supplier order still gives: its lines in their order,
// each taking at most what its item still awaits in base units (quantity
// times coefficient), the item's remainder reduced by what the line took.
// A line of nothing (quantity times coefficient not above 0) or of an item
// with nothing left is passed by.
std::vector<TEntranceFillLine> PlanEntranceFromOrder(const std::vector<TOrderFillLine>& order,
                                                     TOrderRemainders remainders);

// The statements of the fill: the order's lines with the names of their
// item, unit and rate; what each item of the order still awaits, counting
// every other receipt of the order, posted or not. Ids are whole numbers, 0
// for none.
QString OrderLinesSql(qint64 orderId);
QString OrderRemaindersSql(qint64 orderId, qint64 receiptId);

// Replaces the lines of the receipt card's page "Товары" by what its order
// (docOrder_id) still gives: a pending line edit is posted first; when the
// card has lines the user is asked, and No leaves them. The lines' own rules
// do not run meanwhile: the fill writes every computed field itself. A
// failing query raises with the lines as they were.
void FillEntranceFromOrder(TfmCard& card, TJTransport& connection);
// The same over a receipt's header and lines datasets.
void FillEntranceFromOrder(const TDataSet& header, TJTable& lines, TJTransport& connection);

} // namespace zx
