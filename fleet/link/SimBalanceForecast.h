#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

// One answer of the balance history: null where the operator's reply could
// not be read.
struct TSimBalancePoint {
    QDateTime tm;
    std::optional<double> balance;
};

// What the history adds up to. Unread answers are passed over: they neither
// break the line nor move a sum. min and max start at 0, so that an axis
// drawn from them always shows the zero line.
struct TSimBalanceSums {
    double spent = 0;
    double credited = 0;
    double min = 0;
    double max = 0;
    // Of the first and the last read answer; invalid without one.
    QDateTime first;
    QDateTime last;
    // The last read balance.
    double cur = 0;
    // Per answer: the balance rose against the one read before it.
    std::vector<bool> topUp;
};
TSimBalanceSums sumSimBalance(const std::vector<TSimBalancePoint>& points);

// The day the balance runs out at the rate it was spent between the first
// and the last answer, as the status bar says it; empty unless something
// is left (or owed), something was spent and time passed. A day more than
// three days after today is given as the nearest midnight, without a time.
QString predictZeroDate(const QDateTime& first, const QDateTime& last, double spent, double cur,
                        const QDateTime& now);

} // namespace zx
