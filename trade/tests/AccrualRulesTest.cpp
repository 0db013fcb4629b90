// The period arithmetic, the statements' conditions and the payment colours
// of the salary and rent accruals, without a server.

#include "testsupport/SuiteLabels.h"
#include "trade/money/AccrualRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

ZX_SUITE_LABELS(AccrualRules, "unit");

using namespace zx;

namespace {

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

} // namespace

TEST(AccrualRules, MonthBoundsKnowShortMonthsAndRefuseMonthsOutsideTheYear)
{
    EXPECT_EQ(AccrualRules::monthStart(2031, 5), d(2031, 5, 1));
    EXPECT_EQ(AccrualRules::monthEnd(2031, 5), d(2031, 5, 31));
    EXPECT_EQ(AccrualRules::monthEnd(2028, 2), d(2028, 2, 29));
    EXPECT_EQ(AccrualRules::monthEnd(2031, 2), d(2031, 2, 28));
    EXPECT_EQ(AccrualRules::monthEnd(2031, 12), d(2031, 12, 31));
    for (int month : {0, 13, -1}) {
        EXPECT_FALSE(AccrualRules::monthStart(2031, month).isValid()) << month;
        EXPECT_FALSE(AccrualRules::monthEnd(2031, month).isValid()) << month;
    }
}

// Both the first and the last day stand at the place.
TEST(AccrualRules, RentDaysCountThePlacingAndTheRemovalDay)
{
    const QDate m1 = d(2031, 4, 1), m2 = d(2031, 4, 30);
    const struct {
        const char* what;
        QDate placing, removal;
        int days;
    } cases[] = {
        {"placed on the 10th, still there", d(2031, 4, 10), {}, 21},
        {"placed in March, removed on the 5th", d(2031, 3, 20), d(2031, 4, 5), 5},
        {"placed and removed before April", d(2031, 2, 1), d(2031, 3, 20), 0},
        {"removed on the 31st of March", d(2031, 3, 1), d(2031, 3, 31), 0},
        {"removed on the 1st", d(2031, 3, 1), d(2031, 4, 1), 1},
        {"placed on the month's last day", d(2031, 4, 30), {}, 1},
        {"placed and removed within the month", d(2031, 4, 10), d(2031, 4, 12), 3},
        {"removed next month", d(2031, 1, 1), d(2031, 5, 3), 30},
        {"no placing date", {}, {}, 30},
        {"placed after the month", d(2031, 5, 2), {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccrualRules::rentDays(m1, m2, c.placing, c.removal), c.days) << c.what;
}

TEST(AccrualRules, APaymentRowIsRedWhenUnderpaidGreenWhenOverpaidAndPlainWhenSettled)
{
    const QColor red(0xFF, 0xCC, 0xCC), green(0xCC, 0xFF, 0xCC);
    EXPECT_EQ(AccrualRules::windowsColour(0xCCCCFF), red);
    EXPECT_EQ(AccrualRules::windowsColour(0xCCFFCC), green);
    const struct {
        double owed, paid;
        std::optional<QColor> colour;
    } cases[] = {
        {10750, 9000, red},
        {5400, 5500, green},
        {2000, 2000, std::nullopt},
        {0, 0, std::nullopt},
        {0, 100, green},
        // Sums of doubles that print alike are alike.
        {0.1 + 0.2, 0.3, std::nullopt},
        {1250.5, 1250.49, red},
        {std::numeric_limits<double>::quiet_NaN(), 10, std::nullopt},
        {10, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccrualRules::paymentRowColour(c.owed, c.paid), c.colour) << c.owed << " / " << c.paid;
}

// Without a contract the payments are those made without one: "= 0" would
// find none.
TEST(AccrualRules, APaymentWithoutContractIsFoundByAnEmptyContract)
{
    EXPECT_EQ(AccrualRules::rentPaymentCondition(2, 1), " and Main.client_id = 2 and Main.contract_id = 1");
    EXPECT_EQ(AccrualRules::rentPaymentCondition(2, std::nullopt),
              " and Main.client_id = 2 and Main.contract_id is null");
    const QString sql = AccrualRules::paymentsListSql(true, 49, 7, AccrualRules::rentPaymentCondition(2, {}));
    EXPECT_TRUE(sql.contains(QStringLiteral("from tbDocBankExpense Main"))) << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(QStringLiteral("where Main.base_docJourn_id = '49-7'  and Main.client_id = 2 and "
                                            "Main.contract_id is null")))
        << sql.toStdString();
}

// The payments page keys a landlord paid without a contract too, and owes
// him the variable rent with the fixed one, as the expense cards' fill does.
TEST(AccrualRules, TheRentPaymentsPageKeysEveryRowAndOwesBothRents)
{
    const QString from = AccrualRules::rentPaymentsFrom(49);
    EXPECT_TRUE(from.contains(QStringLiteral("coalesce(cast(contract_id as varChar(10)), '') as id")));
    EXPECT_TRUE(from.contains(QStringLiteral("coalesce(Main.amount, 0) + coalesce(Main.amount_percent, 0)")));
    EXPECT_EQ(from.count(QStringLiteral("base_docJourn_id = '49-' || ?docRent_id")), 2);
    EXPECT_TRUE(from.endsWith(QStringLiteral(") Main")));
    // The salary's paid columns name the accrual by its table.
    EXPECT_TRUE(AccrualRules::salaryPaidSubselect(48, true)
                    .contains(QStringLiteral("from tbDocBankExpense  where isActual=1  and base_docJourn_id = '48-' || "
                                             "cast(Main.docSalary_id as varchar(10)) ")));
}

// The fill takes seven markers and the earlier months' amounts by K.
TEST(AccrualRules, TheRentFillHasItsSevenMarkersAndTheEarlierMonthsKey)
{
    const QString sql = AccrualRules::rentFillSql(2031 * 12 + 4);
    EXPECT_EQ(sql.count(u'?'), 7);
    EXPECT_EQ(sql.count(QStringLiteral("R.period_year*12 + R.period_month_id < 24376")), 2);
    EXPECT_TRUE(sql.contains(QStringLiteral("dateadd(-1 day to docDate)")));
}
