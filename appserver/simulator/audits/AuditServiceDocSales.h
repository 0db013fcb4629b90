#pragma once

#include "core/wire/JValue.h"

#include <QString>

#include <map>

namespace zx {

// What the counters of a document the server makes from an audit give, the
// way the card gives it when the operator brings the audit in: each cell's
// sales of the span per counter family with the counters' roll-over, the
// pieces and money of the sales and test vends, and the header's money
// amounts of the span. The posting reads these and nothing else, so a
// document without them would move no goods and no money.

// A document row by lower-case column name.
using TServerDocRow = std::map<QString, TJValue>;

// The sales of a span read off two 32-bit counter readings; a counter that
// wrapped at 10^9, 10^8, 2^24 or 10^7 since is taken round once.
qint64 ServerDocCounterDifference(qint64 newReading, qint64 oldReading);

// The line's quantities, totals and amounts from its counters, prices and
// test vends. Kind 5 reads no quantities; a machine whose free vends are
// ignored has no free quantity.
void ServerDocLineSales(TServerDocRow& line, int serviceKind, bool ignoreFreeSales);

// The header's 21 money amounts of the span from the readings then and now,
// scaled by the decimal points (the banknote counter by its own when set).
void ServerDocMoneyAmounts(TServerDocRow& header);

// A machine that counts no cash of its own (its audit program reports
// counters, or exactly prices): the coins and the cash taken in are what the
// sales, the previous visit's test vends, overpay, first-card money and the
// loaded change add up to.
bool ServerDocCashFromSalesApplies(const QString& auditPrgName);
void ServerDocCashFromSales(TServerDocRow& header, double salesAmount);

} // namespace zx
