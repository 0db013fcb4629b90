#pragma once

#include "service/ServiceCarryOver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zx {

class TField;
class TFmInterface;
class TfmCard;

// The header rules of the service card: what a changed header field brings
// along. Each rule names the fields that start it; one change may start
// several, tested in the order of their numbers. A rule's assignments notify
// the card again, so the rules chain.
using TServiceHeaderRuleRun = void (*)(TServiceCardData& d, TField& changed);
struct TServiceHeaderRule {
    int number;
    QStringList fields; // compared without regard to case
    TServiceHeaderRuleRun run;
};

// The card's header with its sales and consumables pages, as the rules of
// the header and of the lines work on them.
TServiceCardData serviceCardData(TfmCard& card, TServiceQuerySource& source);

// The rules in the order they are tested.
const std::vector<TServiceHeaderRule>& serviceHeaderRules();
// Runs every rule the changed header field starts; calculated fields start
// none.
void runServiceHeaderRules(TServiceCardData& d, TField& changed);

// The machine's placement at the document's date: the text sent with the
// ISO weekday (1 Monday ... 7 Sunday) and the machine written in.
QString servicePlacementSQL(int isoWeekday, qint64 vmId);
// The cash storages' balances before the document, without its own
// movements.
QString serviceCashBalancesSQL(qint64 vmId, int docTableId, qint64 docId);
// The machine's settings and its model's numbering.
QString serviceMachineSQL(qint64 vmId);

// The card's set-up by machine kind and the money page's redrawing belong to
// other parts of the card; until they register, the rules call nothing.
using TServiceCardHook = std::function<void(TfmCard& card)>;
void setServiceCardVmKindSetup(TServiceCardHook setup);
void setServiceMoneyPageRefresh(TServiceCardHook refresh);

// "Обновить начальные остатки": the machine is assigned again, so that the
// opening values are taken over anew.
void serviceRefreshOpeningValues(TServiceCardData& d);

// Binds the header rules and the card's action "Обновить начальные остатки"
// to the card's interface, after whatever handlers it already has.
void bindServiceHeaderRules(TFmInterface* card);

} // namespace zx
