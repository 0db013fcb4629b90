// What a receipt takes from its supplier order, line by line, as a table of
// cases, and the statements of the fill and of the payment page.

#include "stock/rules/GoodsPayments.h"
#include "stock/warehouse/EntranceFromOrder.h"
#include "testsupport/SuiteLabels.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

ZX_SUITE_LABELS(EntranceFillPlan, "unit");
ZX_SUITE_LABELS(GoodsPaymentTexts, "unit");

using namespace zx;

namespace {

// An order line of item, quantity in a unit of coeff base units, at price,
// with a rate of percent.
TOrderFillLine orderLine(int item, double quantity, double coeff, const TJValue& price = TJValue(1.0),
                         const TJValue& percent = TJValue(20.0))
{
    TOrderFillLine l;
    l.nomenclatureId = TJValue(item);
    l.nomenclature = TJValue(QStringLiteral("Товар %1").arg(item));
    l.quantity = quantity;
    l.okeiId = TJValue(coeff == 1 ? 1 : 4);
    l.coeff = coeff;
    l.price = price;
    l.ndsRateId = TJValue(3);
    l.ndsRatePercent = percent;
    return l;
}

struct TProposed {
    int item;
    double quantity;
    double amount;
    double ndsAmount;
};

struct TFillCase {
    const char* name;
    std::vector<TOrderFillLine> order;
    TOrderRemainders remainders;
    std::vector<TProposed> proposed;
};

TEST(EntranceFillPlan, EachLineTakesAtMostWhatItsItemStillAwaits)
{
    const TFillCase cases[] = {
        {"12 ordered, 5 received elsewhere", {orderLine(33, 12, 1, TJValue(0.55))}, {{"33", 7}},
         {{33, 7, 7 * 0.55, 0.64}}},
        {"nothing received yet", {orderLine(33, 12, 1, TJValue(0.55))}, {{"33", 12}}, {{33, 12, 12 * 0.55, 1.1}}},
        {"two lines of one item share its remainder in their order",
         {orderLine(14, 10, 1), orderLine(14, 5, 1), orderLine(14, 5, 1)},
         {{"14", 12}},
         {{14, 10, 10, 1.67}, {14, 2, 2, 0.33}}},
        {"a pack line takes what is due in packs, not rounded", {orderLine(12, 2, 24, TJValue(600.0))}, {{"12", 30}},
         {{12, 1.25, 750, 125}}},
        {"a unit of no base units is passed by", {orderLine(12, 2, 0), orderLine(12, 3, 1)}, {{"12", 10}},
         {{12, 3, 3, 0.5}}},
        {"a line of nothing is passed by", {orderLine(12, 0, 1), orderLine(12, -2, 1), orderLine(15, 4, 1)},
         {{"12", 10}, {"15", 4}},
         {{15, 4, 4, 0.67}}},
        {"an item received in full is passed by", {orderLine(33, 12, 1), orderLine(34, 2, 1)}, {{"34", 2}},
         {{34, 2, 2, 0.33}}},
        {"other items' remainders stay their own", {orderLine(33, 3, 1), orderLine(34, 3, 1)}, {{"33", 1}, {"34", 5}},
         {{33, 1, 1, 0.17}, {34, 3, 3, 0.5}}},
        {"no price: no amount and no VAT", {orderLine(14, 2, 1, TJValue())}, {{"14", 2}}, {{14, 2, 0, 0}}},
        {"no rate: no VAT", {orderLine(14, 2, 1, TJValue(50.0), TJValue())}, {{"14", 2}}, {{14, 2, 100, 0}}},
        {"a VAT of exactly half a kopeck goes to the even kopeck", {orderLine(14, 1, 1, TJValue(0.75))}, {{"14", 1}},
         {{14, 1, 0.75, 0.12}}},
        {"the amount is quantity times price, not rounded", {orderLine(14, 3, 1, TJValue(3.333))}, {{"14", 3}},
         {{14, 3, 3 * 3.333, 1.67}}},
    };
    for (const TFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TEntranceFillLine> plan = PlanEntranceFromOrder(c.order, c.remainders);
        ASSERT_EQ(plan.size(), c.proposed.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(plan[i].from.nomenclatureId.toInt(), c.proposed[i].item);
            EXPECT_EQ(plan[i].quantity, c.proposed[i].quantity);
            EXPECT_EQ(plan[i].amount, c.proposed[i].amount);
            EXPECT_DOUBLE_EQ(plan[i].ndsAmount, c.proposed[i].ndsAmount);
        }
    }
}

TEST(EntranceFillPlan, TheStatementsCountEveryOtherReceiptOfTheOrder)
{
    const QString rest = OrderRemaindersSql(7, 12);
    EXPECT_TRUE(rest.contains(QStringLiteral("where Main.docOrder_id = 7 group by Main.nomenclature_id")));
    // Posted or not: no isActual condition on the other receipts.
    EXPECT_TRUE(rest.contains(QStringLiteral("where E.id <> 12 and E.docOrder_id = 7 group by Main.nomenclature_id")));
    EXPECT_FALSE(rest.contains(QStringLiteral("isActual"), Qt::CaseInsensitive));
    EXPECT_TRUE(rest.endsWith(QStringLiteral("having sum(base_quantity) > 0")));
    // A new receipt has no key yet: every receipt of the order counts.
    EXPECT_TRUE(OrderRemaindersSql(7, 0).contains(QStringLiteral("where E.id <> 0 and")));
    EXPECT_TRUE(OrderLinesSql(7).endsWith(QStringLiteral("where docOrder_id = 7")));
}

TEST(GoodsPaymentTexts, ThePageListsCashAndBankDocumentsOfTheSourceByPrefix)
{
    const QString from = GoodsPaymentsFrom(57, 2, QStringLiteral("TbDocCashExpense"), QStringLiteral("TbDocBankExpense"));
    EXPECT_EQ(from,
              QStringLiteral("(select 'c' || cast(id as varchar(10)) as id,   isDeleted, isActual, docNo, docDt, "
                             "base_docJourn_id, contract_amount, contract_currency_id from TbDocCashExpense where "
                             "base_docJourn_id = '57-2' UNION ALL select 'b' || cast(id as varchar(10)) as id,   "
                             "isDeleted, isActual, docNo, docDt, base_docJourn_id, contract_amount, "
                             "contract_currency_id from TbDocBankExpense where base_docJourn_id = '57-2' ) Main "));
    // Deleted and unposted payments are listed too.
    EXPECT_FALSE(from.contains(QStringLiteral("isActual =")));
    EXPECT_FALSE(from.contains(QStringLiteral("isDeleted =")));
}

TEST(GoodsPaymentTexts, ACaptionWithAnApostropheStaysOneLiteral)
{
    EXPECT_EQ(GoodsPaymentDocTypeSql(QStringLiteral("Расходный кассовый ордер"),
                                     QStringLiteral("Исходящее платежное поручение")),
              QStringLiteral("case when Main.id like 'c%' then 'Расходный кассовый ордер'  when Main.id like 'b%' then "
                             "'Исходящее платежное поручение' end"));
    EXPECT_EQ(GoodsPaymentDocTypeSql(QStringLiteral("Cashier's expense order"), QStringLiteral("O'Brien's order")),
              QStringLiteral("case when Main.id like 'c%' then 'Cashier''s expense order'  when Main.id like 'b%' then "
                             "'O''Brien''s order' end"));
}

} // namespace
