#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace zx {

class TDataSet;

// The arithmetic of a sales counter act, apart from its card.

// An act's period; an invalid end is one left for the user to fill.
struct TCounterActPeriod {
    QDate start;
    QDate end;

    bool operator==(const TCounterActPeriod&) const = default;
};

// A new act covers the month of the day it is made.
TCounterActPeriod CounterActNewPeriod(const QDate& today);
// True when the period is exactly one calendar month: from its first day to
// its last, in the same month of the same year.
bool CounterActWholeMonth(const QDate& start, const QDate& end);
// The period of the act that follows one: it starts the day after the
// previous one ends and, when the previous one was a whole month, ends with
// the month it starts in; otherwise its end is left empty. Without a
// previous end neither is known.
TCounterActPeriod CounterActNextPeriod(const QDate& prevStart, const QDate& prevEnd);

// A line's counters and prices, and what is derived from them; an empty
// optional is a Null field.
struct TCounterActLineValues {
    std::optional<qint64> normalOld;
    std::optional<qint64> normalNew;
    std::optional<double> price;
    std::optional<double> contractPrice;
};
struct TCounterActLineTotals {
    std::optional<qint64> quantity;
    std::optional<double> amount;
    std::optional<double> contractAmount;

    bool operator==(const TCounterActLineTotals&) const = default;
};
// quantity = new - old, amount = quantity × price, contract amount =
// quantity × contract price, each only when what it is made of is known;
// nothing is rounded. A counter that went down sells a negative quantity:
// the posting names such lines.
TCounterActLineTotals CounterActLineTotals(const TCounterActLineValues& line);
// The same on the current record of the act's lines, in edit or insert.
void DeriveCounterActLine(TDataSet& lines);

} // namespace zx
