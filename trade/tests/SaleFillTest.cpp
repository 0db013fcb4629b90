// The sale's fill from its customer request: what is still to ship spread
// over the request's lines in their order, in each line's own unit.

#include "testsupport/SuiteLabels.h"
#include "trade/sales/SaleFill.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SaleFill, "unit");

using namespace zx;

namespace {

TRequestFillLine requestLine(int item, double quantity, double coeff, double price = 10, double vat = 20)
{
    TRequestFillLine l;
    l.nomenclatureId = TJValue(item);
    l.quantity = quantity;
    l.coeff = coeff;
    l.price = TJValue(price);
    l.priceNonReduced = TJValue(price);
    l.ndsRatePercent = TJValue(vat);
    return l;
}

} // namespace

TEST(SaleFill, WhatIsLeftToShipIsSpreadOverTheRequestLinesInOrder)
{
    struct Case {
        const char* why;
        std::vector<TRequestFillLine> request;
        TRequestRemainders left;
        std::vector<std::pair<size_t, double>> lines; // request line, quantity in its unit
    } const cases[] = {
        {"6 + 4 ordered, 7 shipped: 3 from the first line only",
         {requestLine(1, 6, 1), requestLine(1, 4, 1)}, {{QStringLiteral("1"), 3}}, {{0, 3}}},
        {"nothing shipped: both lines whole", {requestLine(1, 6, 1), requestLine(1, 4, 1)}, {{QStringLiteral("1"), 10}},
         {{0, 6}, {1, 4}}},
        {"2 shipped of 10: the second line short", {requestLine(1, 6, 1), requestLine(1, 4, 1)},
         {{QStringLiteral("1"), 8}}, {{0, 6}, {1, 2}}},
        {"boxes of 12, 18 pieces left: 1.5 boxes", {requestLine(2, 2, 12)}, {{QStringLiteral("2"), 18}}, {{0, 1.5}}},
        {"an item shipped whole gives nothing", {requestLine(1, 6, 1), requestLine(2, 1, 1)}, {{QStringLiteral("2"), 1}},
         {{1, 1}}},
        {"a line of no base quantity gives nothing", {requestLine(1, 0, 1), requestLine(1, -2, 1), requestLine(1, 5, 0)},
         {{QStringLiteral("1"), 5}}, {}},
        {"a line without an item gives nothing", {TRequestFillLine{}}, {{QStringLiteral("1"), 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<TSaleFillLine> plan = PlanSaleFromRequest(c.request, c.left);
        ASSERT_EQ(plan.size(), c.lines.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].from.nomenclatureId.toInt64(), c.request[c.lines[i].first].nomenclatureId.toInt64());
            EXPECT_EQ(plan[i].from.coeff, c.request[c.lines[i].first].coeff);
            EXPECT_DOUBLE_EQ(plan[i].quantity, c.lines[i].second);
        }
    }
}

TEST(SaleFill, TheAmountIsNotRoundedAndTheVatIs)
{
    // 1.5 boxes at 3.33 is 4.995: rounded, it would be 5.00 (or 4.99) and
    // the line would change when the card works it out again.
    const std::vector<TSaleFillLine> plan =
        PlanSaleFromRequest({requestLine(2, 2, 12, 3.33, 20)}, {{QStringLiteral("2"), 18}});
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_DOUBLE_EQ(plan[0].amount, 4.995);
    EXPECT_EQ(plan[0].ndsAmount, 0.83); // 0.8325
}
