/*
 * Tests card payment rules and QR orders at two levels. The CardCheck tests call CheckCard and
 * CardPeriodStart with made-up rules, a made-up history and a fixed time, so they need no
 * database. The CardSaleOnServer tests run the same kind of check against the demo database: a
 * sale is made in one transaction and committed, then the verification log and the card's balance
 * are read back. Delayed payments and QR orders come as lists of actions for a tick, and the tests
 * run each action in a transaction of its own before they look at the rows.
 */
#include "appserver/simulator/payment/CardCheck.h"
#include "appserver/simulator/payment/QrOrders.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

// The label is given to the server suite alone; the CardCheck suite computes in memory and carries
// none here.
ZX_SUITE_LABELS(CardSaleOnServer, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A moment in March 2026. The month is fixed so that the cases can name just a day and a time, and
// results stay the same whenever the tests run.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

// A canteen's project: the production day starts at 07:30, a day allows
// three purchases, two of a product and 300 in all.
TCardProjectRules canteen()
{
    TCardProjectRules p;
    p.beginningOfDay = QStringLiteral("07:30");
    p.periodDuration = 1;
    // Unit 3 counts production days from beginningOfDay. The cases below also use 1 for minutes, 2
    // for hours, 4 for weeks and 5 for months.
    p.periodUnit = 3;
    p.maxSaleCount = 3;
    p.saleCountPerNomenclature = 2;
    p.maxSaleAmount = 300;
    return p;
}

// The card's passed sales: the evening before and a minute before the day's
// start belong to yesterday's production day, the day's start and later to
// the day of 10 March.
const std::vector<TCardPastSale> kHistory = {
    {at(9, 20, 0), 10, 100},
    {at(10, 7, 29), 10, 100},
    {at(10, 7, 30), 10, 80},
    {at(10, 8, 0), 11, 70},
};

} // namespace

TEST(CardCheck, TheLimitsCountThePassedSalesOfTheCurrentPeriod)
{
    struct Case {
        const char* what;
        // Changes the canteen's rules or the card for one case. Both arguments are built anew for
        // each case, so a change does not leak into the next one.
        std::function<void(TCardProjectRules&, TCardState&)> adjust;
        QDateTime now;
        int product;
        double amount;
        TCardVerdict verdict;
        // Most cases are about the limits, not the money.
        double balance = 100000;
    };
    // For cases that take the canteen's rules and a card without limits of its own as they are.
    const auto none = [](TCardProjectRules&, TCardState&) {};
    // From 07:30 on 10 March the history holds two sales, 80 + 70 = 150. At 09:00 a sale of 150
    // reaches the limit of 300 and passes, while 150.01 is refused. At 07:29:30 the period still
    // runs from 07:30 on 9 March and holds two sales of product 10, so a third is refused. Product
    // 11 passes then because the sales of 07:30 and 08:00 lie after now and must not count; with
    // them the count limit would be broken.
    const Case cases[] = {
        {"the day's start splits the days: the sale at 07:29 was yesterday's", none, at(10, 9, 0), 10, 50,
         TCardVerdict::Passed},
        {"before 07:30 yesterday's production day goes on", none, at(10, 7, 29).addSecs(30), 10, 50,
         TCardVerdict::ProductLimit},
        {"another product before 07:30", none, at(10, 7, 29).addSecs(30), 11, 50, TCardVerdict::Passed},
        {"the amount up to the limit", none, at(10, 9, 0), 12, 150, TCardVerdict::Passed},
        {"a kopeck past the amount's limit", none, at(10, 9, 0), 12, 150.01, TCardVerdict::AmountLimit},
        {"the card's count limit over the project's",
         [](TCardProjectRules&, TCardState& c) { c.maxSaleCount = 2; }, at(10, 9, 0), 12, 10,
         TCardVerdict::CountLimit},
        {"the card's amount limit over the project's",
         [](TCardProjectRules&, TCardState& c) { c.maxSaleAmount = 1000; }, at(10, 9, 0), 12, 200,
         TCardVerdict::Passed},
        {"the card's product limit over the project's",
         [](TCardProjectRules&, TCardState& c) { c.saleCountPerNomenclature = 1; }, at(10, 9, 0), 10, 10,
         TCardVerdict::ProductLimit},
        {"a card limit of 0 leaves the project's",
         [](TCardProjectRules&, TCardState& c) { c.maxSaleCount = 0; }, at(10, 9, 0), 12, 10, TCardVerdict::Passed},
        {"the fourth sale of the day",
         [](TCardProjectRules& p, TCardState&) { p.maxSaleCount = 2; }, at(10, 9, 0), 12, 10,
         TCardVerdict::CountLimit},
        {"no limits at all",
         [](TCardProjectRules& p, TCardState&) {
             // An unset limit means no check at all, so 5000 passes here as long as the balance of
             // 100000 covers it.
             p.maxSaleCount.reset();
             p.saleCountPerNomenclature.reset();
             p.maxSaleAmount.reset();
         },
         at(10, 9, 0), 10, 5000, TCardVerdict::Passed},
        {"an hour's period holds the 08:00 sale only",
         [](TCardProjectRules& p, TCardState&) {
             // Hours run back from now and ignore the production day. At 09:00 the period starts
             // at 08:00, and its first moment belongs to it, so the 08:00 sale fills the limit of
             // one.
             p.periodUnit = 2;
             p.maxSaleCount = 1;
         },
         at(10, 9, 0), 12, 10, TCardVerdict::CountLimit},
        {"an hour's period a minute later holds nothing",
         [](TCardProjectRules& p, TCardState&) {
             // At 09:01 the period starts at 08:01, which leaves the 08:00 sale outside.
             p.periodUnit = 2;
             p.maxSaleCount = 1;
         },
         at(10, 9, 1), 12, 10, TCardVerdict::Passed},
        {"two days hold yesterday's sales too",
         [](TCardProjectRules& p, TCardState&) { p.periodDuration = 2; }, at(10, 9, 0), 12, 10,
         TCardVerdict::CountLimit},
        {"the balance would fall below the minimum", none, at(10, 9, 0), 12, 60, TCardVerdict::LowBalance, 40},
        {"a minimum below zero lets the balance go into debt",
         [](TCardProjectRules& p, TCardState&) { p.minBalance = -20; }, at(10, 9, 0), 12, 60, TCardVerdict::Passed, 40},
        {"a disabled card", [](TCardProjectRules&, TCardState& c) { c.enabled = false; }, at(10, 9, 0), 12, 10,
         TCardVerdict::Disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCardProjectRules project = canteen();
        TCardState card;
        card.balance = c.balance;
        // Runs after the defaults are in place, so a case can override any of them.
        c.adjust(project, card);
        EXPECT_EQ(CheckCard(project, card, kHistory, c.now, c.product, c.amount), c.verdict);
    }
    // A card that was not found is passed as nullopt and gets its own verdict, even though the
    // same sale would pass for a known card.
    EXPECT_EQ(CheckCard(canteen(), std::nullopt, kHistory, at(10, 9, 0), 10, 10), TCardVerdict::Unknown);
}

TEST(CardCheck, ThePeriodStartsAtTheProductionDaysStartCountingTheCurrentDay)
{
    struct Case {
        const char* day;
        int duration;
        int unit;
        QDateTime now;
        QDateTime start;
    };
    // Days, weeks and months include the current day: a week on 10 March starts on the 4th, and a
    // month on 11 February, one month back and one day on. Before the day's start the production
    // day is still the previous one, so 07:00 gives 9 March. An empty or unreadable start of day
    // counts as midnight, and a duration of 0 as 1. Fifteen minutes before 09:00 is 08:45,
    // whatever the day's start.
    const Case cases[] = {
        {"07:30", 1, 3, at(10, 9, 0), at(10, 7, 30)},
        {"07:30", 1, 3, at(10, 7, 0), at(9, 7, 30)},
        {"07:30", 1, 3, at(10, 7, 30), at(10, 7, 30)},
        {"", 1, 3, at(10, 0, 5), at(10, 0, 0)},
        {"99:99", 2, 3, at(10, 9, 0), at(9, 0, 0)},
        {"06:00", 1, 4, at(10, 9, 0), at(4, 6, 0)},
        {"06:00", 1, 5, at(10, 9, 0), QDateTime(QDate(2026, 2, 11), QTime(6, 0))},
        {"07:30", 15, 1, at(10, 9, 0), at(10, 8, 45)},
        {"07:30", 0, 3, at(10, 9, 0), at(10, 7, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3 at %4").arg(QLatin1String(c.day)).arg(c.duration).arg(c.unit)
                         .arg(c.now.toString(Qt::ISODate))
                         .toStdString());
        TCardProjectRules p;
        p.beginningOfDay = QLatin1String(c.day);
        p.periodDuration = c.duration;
        p.periodUnit = c.unit;
        EXPECT_EQ(CardPeriodStart(p, c.now), c.start);
    }
}

// ---- On the server, over the demo's cards

class CardSaleOnServer : public FreshDemoServer {
protected:
    // One sale checked and logged at now, as a terminal's card reader asks.
    void sell(int terminal, const char* cardNo, int product, double amount)
    {
        // The clock is read from the database in the sale's own transaction, so the sale is dated
        // by the server's time and not by the test machine's. The commit makes the log row and the
        // new balance visible to the queries that follow.
        TFbTransaction tr = db->startTransaction();
        const TJValue now = db->selectValue(tr, "select current_timestamp from rdb$database");
        CardSale(now, terminal, QString::fromUtf8(cardNo), product, amount)(tr);
        tr.commit();
    }
    // Takes the newest log row by id. The credited amount is null-proofed to 0, so a refused sale
    // can be compared as a plain 0.
    QString lastLog()
    {
        return row(QStringLiteral("select card_no, isVerified, coalesce(credit_amount, 0), delayed_transaction, "
                                  "vm_id from tbCardVerificationLog order by id desc rows 1"));
    }
    QString balance(const char* cardNo)
    {
        return row(QStringLiteral("select balance from tbCard where card_no = '%1'").arg(QLatin1String(cardNo)));
    }
};

TEST_F(CardSaleOnServer, TheServerChecksEachCardAndLogsTheCheck)
{
    // ТА-32's terminal serves the canteen's project: 3000 a month, two of a
    // product and 600 a day.
    sell(302, "7700000101", 14, 60);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000101 1 60 0 32"));
    // Of 2450 on the card 60 is taken. A refused sale leaves the balance as it was and is still
    // logged, with isVerified 0 and credit 0.
    EXPECT_EQ(balance("7700000101"), QStringLiteral("2390"));
    sell(302, "7700000102", 14, 60);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000102 0 0 0 32")) << "the disabled card";
    EXPECT_EQ(balance("7700000102"), QStringLiteral("1200"));
    sell(302, "7700000103", 12, 40);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000103 0 0 0 32")) << "the card already made its two sales today";
    EXPECT_EQ(balance("7700000103"), QStringLiteral("880"));
    sell(302, "7700000104", 12, 50);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000104 0 0 0 32")) << "40 on the card";
    sell(302, "7700009999", 12, 50);
    EXPECT_EQ(lastLog(), QStringLiteral("7700009999 0 0 0 32")) << "a number the project does not know";
    // In this project a refusal must not create the card; the students' project further down does
    // create one.
    EXPECT_EQ(row("select count(*) from tbCard where card_no = '7700009999'"), QStringLiteral("0"));

    // The same product a third time today is refused, another passes.
    sell(302, "7700000101", 14, 60);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000101 1 60 0 32"));
    sell(302, "7700000101", 14, 60);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000101 0 0 0 32"));
    sell(302, "7700000101", 10, 60);
    EXPECT_EQ(lastLog(), QStringLiteral("7700000101 1 60 0 32"));
    // Three sales of 60 passed in all: 2450 - 180 = 2270. The refused one took nothing.
    EXPECT_EQ(balance("7700000101"), QStringLiteral("2270"));

    // The students' project makes a card of a new number, with the
    // project's credit, and Cafeco settles its payments later.
    exec("update tbTerminal set cardProject_id = 2 where id = 301");
    sell(301, "9900000777", 10, 90);
    EXPECT_EQ(lastLog(), QStringLiteral("9900000777 1 90 1 31"));
    // The new card started with 500, and the sale of 90 is taken at once although its settlement
    // is delayed.
    EXPECT_EQ(balance("9900000777"), QStringLiteral("410"));
    EXPECT_EQ(row("select count(*) from tbCardVerificationLog where delayed_transaction = 1 "
                  "and delayed_transaction_dt is null"),
              QStringLiteral("2"))
        << "the demo's waiting one and the new one";
    // One second past the server's clock, so the sale just logged lies before this moment.
    TJValue later;
    {
        TFbTransaction tr = db->startTransaction();
        later = db->selectValue(tr, "select dateadd(1 second to current_timestamp) from rdb$database");
    }
    const auto settle = DelayedCardPaymentsOfTick(*db, later);
    // One action settles all waiting rows, here two. The assertion stops the test before front()
    // is called on an empty list.
    ASSERT_EQ(settle.size(), 1u);
    {
        TFbTransaction tr = db->startTransaction();
        settle.front()(tr);
        tr.commit();
    }
    EXPECT_EQ(row("select count(*) from tbCardVerificationLog where delayed_transaction = 1 "
                  "and delayed_transaction_dt is null"),
              QStringLiteral("0"));
    EXPECT_TRUE(DelayedCardPaymentsOfTick(*db, later).empty()) << "nothing waits any more";
}

// Orders move on only from the state they were drawn in; each ends dispensed,
// refunded with the machine's error, or lapsed.
TEST_F(CardSaleOnServer, QrOrdersAreIssuedPaidAndDispensedOrRefundedWithTheError)
{
    // Clears the demo's own orders so that the counts below concern just those issued by these
    // ticks.
    exec("delete from tbSbpPayments");
    // Plays one tick: the actions are drawn up first for the server's current time, then each is
    // run and committed before the next begins. The third argument stays 7 throughout, and the
    // tick number is what varies.
    const auto runTick = [&](qint64 tick) {
        TJValue now;
        {
            TFbTransaction tr = db->startTransaction();
            now = db->selectValue(tr, "select current_timestamp from rdb$database");
        }
        for (const auto& action : QrOrdersOfTick(*db, now, 7, tick)) {
            TFbTransaction tr = db->startTransaction();
            action(tr);
            tr.commit();
        }
    };
    for (qint64 tick = 0; tick < 60; ++tick)
        runTick(tick);
    EXPECT_GT(row("select count(*) from tbSbpPayments").toInt(), 5);
    EXPECT_EQ(row("select count(*) from tbSbpPayments where terminal_id <> 301 or vm_id <> 31 or point_id <> 72 "
                  "or extPaymentSystem_id <> 1"),
              QStringLiteral("0"))
        << "the terminal's machine, point and system";
    // Statuses 2, 3 and 4 lie behind a payment and need its date, while 1 and 5 must have none.
    // Status 4 is the refund, which alone carries a refund date and an error text.
    EXPECT_EQ(row("select count(*) from tbSbpPayments where sbpPaymentStatus_id in (2, 3, 4) and payment_dt is null"),
              QStringLiteral("0"));
    EXPECT_EQ(row("select count(*) from tbSbpPayments where sbpPaymentStatus_id = 4 and "
                  "(refund_dt is null or coalesce(dispense_error, '') = '')"),
              QStringLiteral("0"));
    EXPECT_EQ(row("select count(*) from tbSbpPayments where sbpPaymentStatus_id <> 4 and "
                  "(refund_dt is not null or dispense_error is not null)"),
              QStringLiteral("0"));
    EXPECT_EQ(row("select count(*) from tbSbpPayments where sbpPaymentStatus_id in (1, 5) and payment_dt is not null"),
              QStringLiteral("0"));
    EXPECT_EQ(row("select count(distinct sbpPaymentStatus_id) from tbSbpPayments where sbpPaymentStatus_id in (3, 4)"),
              QStringLiteral("2"))
        << "some dispensed, some refunded";

    // A terminal gone off line issues nothing.
    exec("update tbTerminal set isConnected = 0 where id = 301");
    const QString before = row("select count(*) from tbSbpPayments");
    // The tick numbers go on from 60 instead of starting over. Orders already there may still
    // change state, so the number of rows is what is compared.
    for (qint64 tick = 60; tick < 80; ++tick)
        runTick(tick);
    EXPECT_EQ(row("select count(*) from tbSbpPayments"), before);
}
