#pragma once

#include "stock/warehouse/WarehouseServices.h"

#include <QString>

#include <vector>

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TfmCard;

// A supplier order's line, the receipt line proposed from it and what each
// item of the order still awaits: the shared fill's own (WarehouseServices.h).
using TOrderFillLine = TBaseFillLine;
using TEntranceFillLine = TBaseFilledLine;
using TOrderRemainders = TBaseRemainders;

// The receipt lines a supplier order still gives (planLinesFromBase).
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
