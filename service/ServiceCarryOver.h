#pragma once

#include "core/wire/JValue.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

class TDataSet;
class TServiceQuerySource;
class TfmCard;

// A service card as its rules see it: the header being edited, the sales
// lines (pages "Продажи" and "Настройка") and the consumables lines, and the
// server they read. A card builds it for one field change; the tests build
// it over memory tables.
struct TServiceCardData {
    TDataSet& header;
    TDataSet* sales = nullptr;
    TDataSet* fillers = nullptr;
    TServiceQuerySource& source;
    // Null outside a real card.
    TfmCard* card = nullptr;
    // Redraws the money page from the header; empty when there is none.
    std::function<void()> refreshMoney;
};

// The 22 money counters a visit takes over from the previous one, in the
// order they are taken.
const QStringList& serviceCarriedMoneyCounters();

// The latest not deleted document of the machine dated strictly before the
// document, posted or not, other than the document itself.
QString servicePreviousDocumentSQL(qint64 vmId, qint64 docId);
// The previous document's lines with the register's rests of their cells
// and containers before the document's date.
QString servicePreviousSalesSQL(qint64 vmId, qint64 prevDocId);
QString servicePreviousFillersSQL(qint64 vmId, qint64 prevDocId);

// Finds the previous document of the header's machine at its date and takes
// over its closing readings, currency and settings; without one the opening
// readings are emptied and the machine's subdivision gives the currency.
void serviceFindPreviousDocument(TServiceCardData& d);

// One money counter: the old reading is the previous visit's new one; a new
// reading not typed yet starts equal to it, except for service kind 5.
void carryMoneyCounter(TDataSet& header, const QString& counter, const TDataSet& previous, bool kind5);

// The header's previous document changed (or was assigned again): its lines
// are read and carried over; without one the opening side is only cleared.
void serviceCarryOverLines(TServiceCardData& d);

// A document not saved yet changes its machine: its lines, the new money
// readings and the machine's settings it took over are the first machine's
// and go, so that the new machine's previous visit fills them afresh.
void serviceForgetFirstMachine(TServiceCardData& d);

// Rebuilds the opening side of every sales and consumables line from the
// previous document's lines (either may be null: nothing to take). Running it
// again gives the same lines.
void carryOverFromPreviousService(TServiceCardData& d, TDataSet* previousSales, TDataSet* previousFillers);

// A rest to five places, a value exactly halfway going to the even neighbour.
double serviceRoundRest(double value);

} // namespace zx
