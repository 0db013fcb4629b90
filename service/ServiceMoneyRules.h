#pragma once

#include <QDate>
#include <QStringList>

namespace zx {

class TDataSet;
class TField;
struct TServiceCardData;

// The header rules of the service card that keep its money consistent: the
// amounts of the money counters, the opening rests of the four cash storages,
// the collected amount, the cash taken in by the sales and the price of a
// free sale.

// The 46 fields whose change recomputes the money counters' amounts.
QStringList serviceMoneyAmountFields();
// The fields the stacker's and the change giver's openings are made of.
QStringList serviceStackerOpeningFields();
QStringList serviceChangeGiverOpeningFields();
// The header fields that go into the cash reckoned from the sales.
QStringList serviceCashFromSalesFields();

// The opening rests of the storages before anything is posted or collected,
// NULL fields counting 0. Before the change-giver date a collection of the
// change giver (kind 5) of a machine without recycler counts the change
// giver into the stacker. A machine with recycler always reckons from the
// previous visit's change giver, as the saved document does.
double serviceBeginSafe(const TDataSet& header);
double serviceBeginStacker(const TDataSet& header, const QDate& changeGiverDate);
double serviceBeginChangeGiver(const TDataSet& header, const QDate& changeGiverDate);
double serviceBeginRecycler(const TDataSet& header);

void serviceRuleMoneyAmounts(TServiceCardData& d, TField& changed);
void serviceRuleMoneyPageRefresh(TServiceCardData& d, TField& changed);
void serviceRuleKindOrFreeSales(TServiceCardData& d, TField& changed);
void serviceRuleSafeOpening(TServiceCardData& d, TField& changed);
void serviceRuleStackerOpening(TServiceCardData& d, TField& changed);
void serviceRuleChangeGiverOpening(TServiceCardData& d, TField& changed);
void serviceRuleRecyclerOpening(TServiceCardData& d, TField& changed);
void serviceRuleCollectedAmount(TServiceCardData& d, TField& changed);
void serviceRuleCashFromSales(TServiceCardData& d, TField& changed);
void serviceRuleTokenPrice(TServiceCardData& d, TField& changed);

} // namespace zx
