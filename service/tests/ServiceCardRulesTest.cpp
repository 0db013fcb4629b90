// What the service card works out itself: the rests of the consumables
// lines, what the drinks took from the containers, the texts of the linked
// documents and the list's row colours.

#include "fleet/FleetServices.h"
#include "service/ServiceCardRules.h"

#include <gtest/gtest.h>

#include <QColor>

namespace zx::test {
namespace {

TServiceContainerSums Consumed(int containerNo, long double amount)
{
    TServiceContainerSums sums{};
    sums[size_t(containerNo - 1)] = amount;
    return sums;
}

TEST(ServiceCardRules, OpeningRestOfAContainer)
{
    struct Case {
        double reg;
        int containerNo;
        long double consumed;
        double expected;
    } const cases[] = {
        {5, 2, 7, 0},              // consumption beyond the rest stops at nothing
        {-1, 2, 7, -1},            // a rest that is not positive is left alone
        {0, 2, 7, 0},
        {100, 3, 12.5, 87.5},
        {100, 0, 12.5, 100},       // outside 1..17 nothing is subtracted
        {100, 18, 12.5, 100},
        {10, 17, 3.333333333, 6.66667}, // five places
        {1e-6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reg << " #" << c.containerNo << " -" << double(c.consumed));
        const TServiceContainerSums sums = c.containerNo >= 1 && c.containerNo <= 17 ? Consumed(c.containerNo, c.consumed)
                                                                                      : Consumed(1, c.consumed);
        EXPECT_DOUBLE_EQ(serviceOldBeginQuantity(c.reg, c.containerNo, sums), c.expected);
    }
    // Another container's consumption is not this one's.
    EXPECT_DOUBLE_EQ(serviceOldBeginQuantity(10, 2, Consumed(3, 5)), 10);
}

TEST(ServiceCardRules, ClosingRestOfAContainer)
{
    EXPECT_DOUBLE_EQ(serviceOldEndQuantity(10, 2.5, 4), 8.5);
    EXPECT_DOUBLE_EQ(serviceOldEndQuantity(0, 0, 3), -3);
    EXPECT_DOUBLE_EQ(serviceOldEndQuantity(1.123456, 0, 0), 1.12346);
}

TEST(ServiceCardRules, ContainerSumsCountSalesAndTestSales)
{
    TServiceRecipeLine espresso;
    espresso.totalQuantity = 10;
    espresso.testQuantity = 2;
    espresso.containers[0] = 7.5;
    espresso.containers[16] = 1;
    TServiceRecipeLine tea;
    tea.totalQuantity = 3;
    tea.containers[0] = 2;
    tea.containers[4] = 12;
    const TServiceContainerSums sums = serviceContainerSums({espresso, tea});
    EXPECT_EQ(double(sums[0]), 12 * 7.5 + 3 * 2);
    EXPECT_EQ(double(sums[4]), 36);
    EXPECT_EQ(double(sums[16]), 12);
    EXPECT_EQ(double(sums[1]), 0);
    EXPECT_EQ(double(serviceContainerSums({})[0]), 0);
}

TEST(ServiceCardRules, ContainerSumsKeepSmallAmountsOverManyLines)
{
    // A year of one-cup lines at 0.1 g: a plain double drifts by then.
    std::vector<TServiceRecipeLine> lines(100000);
    for (TServiceRecipeLine& line : lines) {
        line.totalQuantity = 1;
        line.containers[2] = 0.1;
    }
    EXPECT_NEAR(double(serviceContainerSums(lines)[2]), 10000.0, 1e-7);
}

TEST(ServiceCardRules, DescriptionsOfLinkedDocuments)
{
    EXPECT_EQ(serviceDocDescr(true, "12", "01.03.2026 10:00:00", true),
              QStringLiteral("№12 от 01.03.2026 10:00:00 - Проведен"));
    EXPECT_EQ(serviceDocDescr(true, "13", "08.03.2026", false), QStringLiteral("№13 от 08.03.2026 - Не проведен"));
    EXPECT_TRUE(serviceDocDescr(false, "12", "x", true).isNull());
    EXPECT_EQ(serviceAuditDescr(true, "501", "02.03.2026", "По расписанию"),
              QStringLiteral("№501 от 02.03.2026 - По расписанию"));
    EXPECT_TRUE(serviceAuditDescr(false, "501", "x", "y").isNull());
    EXPECT_EQ(serviceOperatorFormDescr(true, "7", "03.03.2026"), QStringLiteral("№7 от 03.03.2026"));
    EXPECT_TRUE(serviceOperatorFormDescr(false, "7", "x").isNull());
    // A percent sign in a number does not disturb the format.
    EXPECT_EQ(serviceDocDescr(true, "5%", "d", true), QStringLiteral("№5% от d - Проведен"));
}

TEST(ServiceCardRules, ListRowColours)
{
    struct Case {
        bool unchecked;
        double collected;
        bool delivered;
        QColor expected;
    } const cases[] = {
        {true, 0, false, QColor(0xCC, 0xFF, 0xCC)},
        {true, 500, false, QColor(0xFF, 0xFF, 0xAA)},
        {false, 500, false, QColor(0xFF, 0xFF, 0xAA)},
        {false, 500, true, QColor()},
        {false, 0, false, QColor()},
        {false, -10, false, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unchecked << ' ' << c.collected << ' ' << c.delivered);
        EXPECT_EQ(serviceDocRowColor(c.unchecked, c.collected, c.delivered), c.expected);
    }
}

} // namespace
} // namespace zx::test
