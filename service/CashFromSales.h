#pragma once

#include <QString>

namespace zx {

class TDataSet;
class TJValue;
class TfmCard;

// A machine that reports no cash counters of its own: the cash it took in
// is what its sales, the previous test sales, overpay and first-card money
// and the loaded change add up to.

// Only documents filled from an audit whose program reports counters
// ("counters" anywhere, or exactly "prices"; any letter case), or, without
// an audit, protocol-1 machines.
bool serviceCashFromSalesApplies(const TJValue& vmAuditId, const QString& auditPrgName, const TJValue& vmProtocolId);

// Sets `coin` and then `cash_in` of the header row to that sum, each only
// when it differs; the sales lines (may be null) stay on their line.
void fillCashFromSales(TDataSet& header, TDataSet* sales);
// The same on a service card's header and its page "Продажи".
void fillCashFromSales(TfmCard& card);

} // namespace zx
