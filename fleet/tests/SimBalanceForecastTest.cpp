/*
 * Checks the sums taken over a SIM card's balance answers and the text that forecasts when the
 * balance reaches zero. The two functions are tested apart: sumSimBalance gets lists of points,
 * while predictZeroDate gets the first and last times, the amount spent and the current balance
 * straight from its cases. Times are counted in days from one fixed midnight and the current time
 * is passed in, so no result depends on the clock.
 */
#include "fleet/link/SimBalanceForecast.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zx;

namespace {

const QDateTime kSbDay0(QDate(2024, 3, 4), QTime(0, 0));

// Negative days lie before the start: sbDay(-0.2) is 3 March, 19:12. Rounding to whole
// milliseconds removes the floating-point error of the product, which truncation could turn into a
// time one millisecond early.
QDateTime sbDay(double days)
{
    return kSbDay0.addMSecs(std::llround(days * 86400000.0));
}

std::optional<double> sbNone()
{
    return std::nullopt;
}

// A null text stands for no forecast and gives an empty string, without the caption.
QString sbForecast(const char* text)
{
    return text ? QStringLiteral("Прогнозируемая дата обнуления баланса: ") + QString::fromUtf8(text) : QString();
}

} // namespace

TEST(SimBalanceSums, SpentAndCreditedPassOverUnreadAnswersAndMarkTopUps)
{
    // Each read answer is compared with the read one before it: 7, unread, 5, 9 gives 2 spent and
    // 4 credited, and marks only index 3. The range takes in 0 as well, so 2 and 100 give min 0,
    // and -4 and -10 give max 0.
    const struct {
        const char* name;
        std::vector<TSimBalancePoint> points;
        double spent, credited, min, max, cur;
        std::vector<bool> topUp;
        int first, last; // index of the first and last read answer; -1: none
    } cases[] = {
        {"only falls", {{sbDay(0), 7.0}, {sbDay(1), 5.0}, {sbDay(2), 2.0}}, 5, 0, 0, 7, 2, {false, false, false}, 0, 2},
        {"a top-up", {{sbDay(0), 2.0}, {sbDay(1), 100.0}}, 0, 98, 0, 100, 100, {false, true}, 0, 1},
        // the first answer is never a top-up, however high
        {"first high", {{sbDay(0), 500.0}, {sbDay(1), 400.0}}, 100, 0, 0, 500, 400, {false, false}, 0, 1},
        // an unread answer between two read ones changes nothing
        {"unread between",
         {{sbDay(0), 7.0}, {sbDay(0.5), sbNone()}, {sbDay(1), 5.0}, {sbDay(2), 9.0}},
         2, 4, 0, 9, 9, {false, false, false, true}, 0, 3},
        {"unread first and last", {{sbDay(0), sbNone()}, {sbDay(1), 3.0}, {sbDay(2), 1.0}, {sbDay(3), sbNone()}},
         2, 0, 0, 3, 1, {false, false, false, false}, 1, 2},
        {"owing", {{sbDay(0), -4.0}, {sbDay(1), -10.0}}, 6, 0, -10, 0, -10, {false, false}, 0, 1},
        {"equal stays spent", {{sbDay(0), 3.0}, {sbDay(1), 3.0}}, 0, 0, 0, 3, 3, {false, false}, 0, 1},
        {"only unread", {{sbDay(0), sbNone()}, {sbDay(1), sbNone()}}, 0, 0, 0, 0, 0, {false, false}, -1, -1},
        {"empty", {}, 0, 0, 0, 0, 0, {}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSimBalanceSums s = sumSimBalance(c.points);
        EXPECT_DOUBLE_EQ(s.spent, c.spent);
        EXPECT_DOUBLE_EQ(s.credited, c.credited);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.cur, c.cur);
        EXPECT_EQ(s.topUp, c.topUp);
        // With no read answer the expected time is an invalid QDateTime, and the -1 is never used
        // as an index.
        EXPECT_EQ(s.first, c.first < 0 ? QDateTime() : c.points[size_t(c.first)].tm);
        EXPECT_EQ(s.last, c.last < 0 ? QDateTime() : c.points[size_t(c.last)].tm);
    }
}

TEST(SimBalanceForecast, TheDayTheBalanceRunsOutWithItsTimeOnlyWhenNear)
{
    // The zero date is the last answer plus the balance divided by the daily spending. With 4
    // spent in 2 days and 5 left, that is 2.5 days after day 2, or day number 45359.5, which
    // rounds to the even 45360, 9 March. Nearness counts from the midnight that starts the current
    // day: 2.8 days ahead still shows the time, 3.8 does not. A date falling exactly on midnight
    // shows no time even when near.
    const struct {
        const char* name;
        QDateTime first, last;
        double spent, cur;
        QDateTime now;
        const char* expected; // nullptr: no forecast
    } cases[] = {
        // 7, 5, 2 on days 0-2: 2.5 a day, 2 left: day 2 + 0.8
        {"near", sbDay(0), sbDay(2), 5, 2, sbDay(1.5), "06.03.2024 19:12:00"},
        {"at the first answer", sbDay(0), sbDay(2), 5, 2, sbDay(0), "06.03.2024 19:12:00"},
        // today is the day before: 3.8 days ahead
        {"from the evening before", sbDay(0), sbDay(2), 5, 2, sbDay(-0.2), "07.03.2024"},
        {"far: the nearest midnight", sbDay(0), sbDay(2), 5, 2, sbDay(-5), "07.03.2024"},
        {"far, rounded down", sbDay(0), sbDay(2), 5, 0.5, sbDay(-5), "06.03.2024"},
        // an exact half goes to the even day number (45358 is 2024-03-07's)
        {"half to even, up", sbDay(0), sbDay(2), 4, 5, sbDay(-10), "09.03.2024"},
        {"half to even, down", sbDay(0), sbDay(2), 4, 3, sbDay(-10), "07.03.2024"},
        // owing already: a day before the last answer
        {"negative", sbDay(0), sbDay(2), 5, -1, sbDay(2), "05.03.2024 14:24:00"},
        {"nothing left", sbDay(0), sbDay(2), 5, 0, sbDay(2), nullptr},
        {"nothing spent", sbDay(0), sbDay(2), 0, 10, sbDay(2), nullptr},
        {"one answer", sbDay(2), sbDay(2), 5, 2, sbDay(2), nullptr},
        {"no answer", QDateTime(), QDateTime(), 0, 0, sbDay(2), nullptr},
        {"exactly midnight", sbDay(0), sbDay(2), 4, 2, sbDay(2), "07.03.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(predictZeroDate(c.first, c.last, c.spent, c.cur, c.now), sbForecast(c.expected));
    }
}
