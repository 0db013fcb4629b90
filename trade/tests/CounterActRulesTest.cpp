// The counter act's arithmetic apart from its card: the period a new act
// and the next period's act get, and what a line derives from its counters
// and prices.

#include "trade/accruals/CounterActRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zx;

namespace {

QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

TEST(CounterActPeriod, ANewActCoversTheMonthOfItsDay)
{
    const struct {
        QDate today;
        TCounterActPeriod period;
    } cases[] = {
        {D(2026, 3, 15), {D(2026, 3, 1), D(2026, 3, 31)}},
        {D(2024, 2, 29), {D(2024, 2, 1), D(2024, 2, 29)}},
        {D(2025, 2, 1), {D(2025, 2, 1), D(2025, 2, 28)}},
        {D(2025, 12, 31), {D(2025, 12, 1), D(2025, 12, 31)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterActNewPeriod(c.today), c.period) << c.today.toString(Qt::ISODate).toStdString();
}

TEST(CounterActPeriod, TheNextPeriodFollowsAWholeMonthWithTheNextMonthAndAnythingElseWithAnOpenEnd)
{
    const struct {
        const char* what;
        QDate start, end;
        TCounterActPeriod next;
    } cases[] = {
        {"January", D(2025, 1, 1), D(2025, 1, 31), {D(2025, 2, 1), D(2025, 2, 28)}},
        {"January of a leap year", D(2024, 1, 1), D(2024, 1, 31), {D(2024, 2, 1), D(2024, 2, 29)}},
        {"February", D(2024, 2, 1), D(2024, 2, 29), {D(2024, 3, 1), D(2024, 3, 31)}},
        {"December", D(2025, 12, 1), D(2025, 12, 31), {D(2026, 1, 1), D(2026, 1, 31)}},
        {"part of a month", D(2025, 1, 10), D(2025, 1, 25), {D(2025, 1, 26), QDate()}},
        {"a month from its middle", D(2025, 1, 15), D(2025, 2, 14), {D(2025, 2, 15), QDate()}},
        {"the month less its last day", D(2025, 1, 1), D(2025, 1, 30), {D(2025, 1, 31), QDate()}},
        {"two months", D(2025, 1, 1), D(2025, 2, 28), {D(2025, 3, 1), QDate()}},
        // The month numbers alone would call this one month.
        {"thirteen months", D(2024, 1, 1), D(2025, 1, 31), {D(2025, 2, 1), QDate()}},
        {"no start", QDate(), D(2025, 1, 31), {D(2025, 2, 1), QDate()}},
        {"no end", D(2025, 1, 1), QDate(), {QDate(), QDate()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterActNextPeriod(c.start, c.end), c.next) << c.what;
}

TEST(CounterActLine, QuantityAndAmountsComeFromTheCountersAndPricesWhereAllAreKnown)
{
    using L = TCounterActLineValues;
    using T = TCounterActLineTotals;
    const struct {
        const char* what;
        L line;
        T totals;
    } cases[] = {
        {"all known", {100, 130, 50.0, 45.0}, {30, 1500.0, 1350.0}},
        {"no contract price", {100, 130, 50.0, std::nullopt}, {30, 1500.0, std::nullopt}},
        {"no price", {100, 130, std::nullopt, 45.0}, {30, std::nullopt, 1350.0}},
        {"old counter cleared", {std::nullopt, 130, 50.0, 45.0}, {std::nullopt, std::nullopt, std::nullopt}},
        {"new counter missing", {100, std::nullopt, 50.0, 45.0}, {std::nullopt, std::nullopt, std::nullopt}},
        {"nothing sold", {130, 130, 50.0, 45.0}, {0, 0.0, 0.0}},
        // Kept as the counters say; the posting names the line.
        {"the counter went down", {5230, 140, 60.0, 55.0}, {-5090, -305400.0, -279950.0}},
        // Not rounded: a price of a third of a rouble stays a third.
        {"unrounded", {0, 3, 10.0 / 3, 0.333}, {3, 10.0, 0.999}},
    };
    for (const auto& c : cases) {
        const T got = CounterActLineTotals(c.line);
        EXPECT_EQ(got.quantity, c.totals.quantity) << c.what;
        ASSERT_EQ(got.amount.has_value(), c.totals.amount.has_value()) << c.what;
        ASSERT_EQ(got.contractAmount.has_value(), c.totals.contractAmount.has_value()) << c.what;
        if (got.amount)
            EXPECT_DOUBLE_EQ(*got.amount, *c.totals.amount) << c.what;
        if (got.contractAmount)
            EXPECT_DOUBLE_EQ(*got.contractAmount, *c.totals.contractAmount) << c.what;
    }
}

TEST(CounterActLine, TheDerivationWritesTheRecordAndClearsWhatCanNoLongerBeKnown)
{
    TDataSet lines;
    lines.addField(QStringLiteral("normal_old"), TFieldType::Integer);
    lines.addField(QStringLiteral("normal_new"), TFieldType::Integer);
    lines.addField(QStringLiteral("price"), TFieldType::Float);
    lines.addField(QStringLiteral("contractPrice"), TFieldType::Float);
    lines.addField(QStringLiteral("quantity"), TFieldType::Integer);
    lines.addField(QStringLiteral("amount"), TFieldType::Float);
    lines.addField(QStringLiteral("contractAmount"), TFieldType::Float);
    lines.open();
    lines.append();
    lines.fieldByName(QStringLiteral("normal_old"))->setValue(TJValue(100));
    lines.fieldByName(QStringLiteral("normal_new"))->setValue(TJValue(130));
    lines.fieldByName(QStringLiteral("price"))->setValue(TJValue(50.0));
    lines.fieldByName(QStringLiteral("contractPrice"))->setValue(TJValue(45.0));
    DeriveCounterActLine(lines);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("quantity"))->asLargeInt(), 30);
    EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("amount"))->asFloat(), 1500);
    EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("contractAmount"))->asFloat(), 1350);
    lines.post();

    lines.edit();
    lines.fieldByName(QStringLiteral("normal_old"))->clear();
    DeriveCounterActLine(lines);
    for (const char* name : {"quantity", "amount", "contractAmount"})
        EXPECT_TRUE(lines.fieldByName(QLatin1String(name))->isNull()) << name;
    lines.post();
}
