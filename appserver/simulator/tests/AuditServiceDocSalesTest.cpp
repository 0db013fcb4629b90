// What the server's document of an audit reckons from its counters before it
// is posted: the sales per counter family across a counter that wrapped, the
// line's pieces and money, the header's money of the span, and the cash of a
// machine that counts none of its own.

#include "appserver/simulator/audits/AuditServiceDocSales.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <limits>

ZX_SUITE_LABELS(AuditServiceDocSales, "unit");

using namespace zx;

namespace {

QString DocSalesText(const TServerDocRow& row, const char* name)
{
    const auto it = row.find(QString::fromLatin1(name).toLower());
    return it == row.end() || it->second.isNull() ? QStringLiteral("null") : it->second.toString();
}

TEST(AuditServiceDocSales, ACounterThatWrappedIsTakenRoundOnce)
{
    const struct {
        qint64 oldReading, newReading, sold;
    } cases[] = {
        {999999990, 5, 15},           {99999999, 0, 1},          {16777200, 10, 26},
        {9999990, 3, 13},             {500, 100, -400},          {700000000, 0, -700000000},
        {16000000, 3999999, 4777215}, {4294967295LL, 4, 5},      {-1, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldReading);
        EXPECT_EQ(ServerDocCounterDifference(c.newReading, c.oldReading), c.sold);
    }
}

TEST(AuditServiceDocSales, TheLineSellsPerFamilyAtTheOldPrices)
{
    TServerDocRow line{{"normal_old", TJValue(102)},  {"normal_new", TJValue(130)}, {"normal_price", TJValue(50.0)},
                       {"normal_tst", TJValue(2)},    {"card_old", TJValue(999999998)}, {"card_new", TJValue(5)},
                       {"card_price", TJValue(40.5)}, {"free_old", TJValue(3)},    {"free_new", TJValue(4)},
                       {"free_price", TJValue(10.0)}, {"free_tst", TJValue(1)},    {"test_old", TJValue(7)},
                       {"test_new", TJValue(9)},      {"price1_new", TJValue(5)}};
    ServerDocLineSales(line, 3, false);
    // price1 has no opening reading: no quantity, nothing sold through it.
    EXPECT_EQ(DocSalesText(line, "normal_quantity") + QLatin1Char(' ') + DocSalesText(line, "card_quantity")
                  + QLatin1Char(' ') + DocSalesText(line, "free_quantity") + QLatin1Char(' ')
                  + DocSalesText(line, "test_quantity") + QLatin1Char(' ') + DocSalesText(line, "price1_quantity"),
              QStringLiteral("28 7 1 2 null"));
    EXPECT_EQ(DocSalesText(line, "total_quantity"), QStringLiteral("36"));
    EXPECT_EQ(DocSalesText(line, "test_total_quantity"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(line[QStringLiteral("sale_total_amount")].toDouble(), 28 * 50.0 + 7 * 40.5 + 1 * 10.0);
    // A free test vend is worth nothing.
    EXPECT_DOUBLE_EQ(line[QStringLiteral("test_total_amount")].toDouble(), 2 * 50.0);

    TServerDocRow ignored = line;
    ServerDocLineSales(ignored, 3, true);
    EXPECT_EQ(DocSalesText(ignored, "free_quantity"), QStringLiteral("null"));
    EXPECT_EQ(DocSalesText(ignored, "total_quantity"), QStringLiteral("35"));

    TServerDocRow kind5 = line;
    ServerDocLineSales(kind5, 5, false);
    for (const char* f : {"normal_quantity", "card_quantity", "free_quantity", "test_quantity"})
        EXPECT_EQ(DocSalesText(kind5, f), QStringLiteral("null")) << f;
    EXPECT_EQ(DocSalesText(kind5, "total_quantity"), QStringLiteral("null"));
    EXPECT_DOUBLE_EQ(kind5[QStringLiteral("sale_total_amount")].toDouble(), 0.0);

    // A cell new in the audit: a counter and a new price, nothing yet to
    // reckon a total from.
    TServerDocRow fresh{{"normal_new", TJValue(9)}, {"new_normal_price", TJValue(30.0)}};
    ServerDocLineSales(fresh, 3, false);
    for (const char* f : {"normal_quantity", "total_quantity", "test_total_quantity", "sale_total_amount",
                          "test_total_amount"})
        EXPECT_EQ(DocSalesText(fresh, f), QStringLiteral("null")) << f;
}

TEST(AuditServiceDocSales, TheHeadersMoneyOfTheSpan)
{
    TServerDocRow h{{"decimalpointposition", TJValue(2)},
                    {"banknotedpposition", TJValue(0)},
                    {"vmservicekind_id", TJValue(3)},
                    {"cash_in_old", TJValue(1000)},
                    {"cash_in_new", TJValue(150000)},
                    {"safe_old", TJValue(50000)},
                    {"safe_new", TJValue(90000)},
                    {"coin_old", TJValue(30000)},
                    {"coin_new", TJValue(60000)},
                    {"banknote_old", TJValue(100)},
                    {"banknote_new", TJValue(300)},
                    {"card_out_old", TJValue(300)},
                    {"card_out_new", TJValue(4500)},
                    {"card_in_new", TJValue(77)},
                    {"recognized_coins_old", TJValue(10)},
                    {"recognized_coins_new", TJValue(25)},
                    {"overpay_old", TJValue(999999900)},
                    {"overpay_new", TJValue(100)}};
    ServerDocMoneyAmounts(h);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("cash_in")].toDouble(), 1490.0);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("safe")].toDouble(), 400.0);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("coin")].toDouble(), 300.0);
    // The notes by their own decimal point, the counts as they are.
    EXPECT_DOUBLE_EQ(h[QStringLiteral("banknote")].toDouble(), 200.0);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("card_out")].toDouble(), 42.0);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("overpay")].toDouble(), 2.0);
    EXPECT_EQ(DocSalesText(h, "recognized_coins"), QStringLiteral("15"));
    // Without the previous reading there is no span.
    EXPECT_EQ(DocSalesText(h, "card_in"), QStringLiteral("null"));

    // One term of the cash balance the machine does not count is what the
    // others leave; the change loaded past the coins belongs to the cash.
    TServerDocRow partial{{"decimalpointposition", TJValue(0)}, {"ca1002_not_in_ca307", TJValue(1)},
                          {"safe_old", TJValue(0)},             {"safe_new", TJValue(10)},
                          {"coin_old", TJValue(0)},             {"coin_new", TJValue(20)},
                          {"banknote_old", TJValue(0)},         {"banknote_new", TJValue(30)},
                          {"loaded_change_old", TJValue(0)},    {"loaded_change_new", TJValue(5)}};
    ServerDocMoneyAmounts(partial);
    EXPECT_DOUBLE_EQ(partial[QStringLiteral("cash_in")].toDouble(), 65.0);
    EXPECT_DOUBLE_EQ(partial[QStringLiteral("coin")].toDouble(), 25.0);

    h[QStringLiteral("vmservicekind_id")] = TJValue(5);
    ServerDocMoneyAmounts(h);
    for (const char* f : {"cash_in", "safe", "coin", "banknote", "recognized_coins"})
        EXPECT_EQ(DocSalesText(h, f), QStringLiteral("null")) << f;
}

TEST(AuditServiceDocSales, ExtremeStoredCountsGiveANumberNotAnOverflow)
{
    // A client may store any whole number in a reading: the span of two
    // extreme counts is reckoned, not left to signed overflow.
    TServerDocRow h{{"vmservicekind_id", TJValue(3)},
                    {"recognized_coins_old", TJValue(std::numeric_limits<qint64>::min())},
                    {"recognized_coins_new", TJValue(std::numeric_limits<qint64>::max())},
                    {"recognized_bills_old", TJValue(-1.0e300)},
                    {"recognized_bills_new", TJValue(1.0e300)}};
    ServerDocMoneyAmounts(h);
    EXPECT_FALSE(h[QStringLiteral("recognized_coins")].isNull());
    EXPECT_FALSE(h[QStringLiteral("recognized_bills")].isNull());
}

TEST(AuditServiceDocSales, TheCashOfAMachineThatCountsNone)
{
    const struct {
        const char* program;
        bool applies;
    } programs[] = {{"Counters", true}, {"VM counters 2", true}, {"PRICES", true},
                    {"prices 2", false}, {"List 1", false},      {"", false}};
    for (const auto& p : programs)
        EXPECT_EQ(ServerDocCashFromSalesApplies(QString::fromLatin1(p.program)), p.applies) << p.program;

    TServerDocRow h{{"prev_test_total_amount", TJValue(12.5)}, {"overpay", TJValue(3.0)}, {"card_in", TJValue(100.0)},
                    {"card_out", TJValue(40.0)},               {"card2_in", TJValue(900.0)}, {"loaded_change", TJValue(20.0)}};
    ServerDocCashFromSales(h, 1400.0);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("coin")].toDouble(), 1495.5);
    EXPECT_DOUBLE_EQ(h[QStringLiteral("cash_in")].toDouble(), 1495.5);
}

} // namespace
