#pragma once

#include <QString>

#include <vector>

namespace zx {

class TDataSet;
class TJTable;

// The counter act's lines filled from the machine service side: the
// counters at the start of the period from the previous act, those at its
// end from the last service documents. A line is one (vm_id, cell, isSnack);
// each fill edits the act's line or appends one, and posts it.

// The service kinds the counter options dialog filters on, by the item of
// its pick list ("Любой", "Инкассация", "Загрузка", "Инкассация или загрузка").
QString CounterActKindFilter(int itemIndex);
// The condition of the last service documents for a kind filter.
QString CounterActKindCondition(const QString& filter);
// A point's tick from its machines' ticks (1 ticked, anything else not):
// 1 when all are ticked, 0 when none is, 2 when some are.
int CounterActParentChecked(const std::vector<int>& machines);

QString CounterActPrevActSQL(qint64 actId);
QString CounterActSalesSQL(qint64 actId, const QString& kindCondition);

// The lines of the posted act that ended the day before this period starts,
// for the machines this act lists: old, the start counters from its end
// counters; prices, its contract prices.
void fillCounterActFromPrevAct(const TDataSet& header, TJTable& lines, bool old, bool prices);
// The end counters and prices of the last posted service document of each
// machine of the act dated up to the end of the period, of the kinds filter
// names ("" any, "3", "3,2,4").
void fillCounterActFromSales(const TDataSet& header, TJTable& lines, const QString& filter);

} // namespace zx
