// The screen notifications' checks over a fake server with its own clock:
// what each asks, when it fires, what it says and opens, and what it keeps
// for its next turn.

#include "mainwindow/NotificationServices.h"
#include "tasks/notifications/NotificationChecks.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace zx;

namespace {

// Answers by the first registered fragment the query contains.
class FakeSource : public TNotificationSource {
public:
    // The clock stands at noon and moves only when a test assigns it, so waiting is played by
    // shifting this value or an item's requestTime, without sleeping.
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(12, 0));
    // What was asked, in order, over all three kinds of request. Tests compare its size to prove
    // that a turn asked nothing, so a new entry point here has to log as well.
    QStringList queries;
    // The null QVariant stands for a missing row or a NULL column; tests replace the function to
    // play the server's answer.
    std::function<QVariant(const QString&)> valueOf = [](const QString&) { return QVariant(); };
    std::function<QList<QVariantList>(const QString&)> rowsOf = [](const QString&) {
        return QList<QVariantList>();
    };
    QString update;

    QVariant value(const QString& sql) override
    {
        queries << sql;
        return valueOf(sql);
    }
    // The query is logged before rowsOf runs, so one whose answer throws still counts as asked.
    QList<QVariantList> rows(const QString& sql) override
    {
        queries << sql;
        return rowsOf(sql);
    }
    // No SQL passes here, so a fixed word goes into the same list in its place.
    QString checkUpdate() override
    {
        queries << QStringLiteral("checkUpdate");
        return update;
    }
    QDateTime now() override { return clock; }
};

class FakeQueue : public TNotificationQueue {
public:
    // Kept in call order with the SMS id in the text, so one comparison shows which removal was
    // asked, for which SMS, and that nothing else was.
    QStringList calls;
    void removeSMSSendItem(int smsId) override { calls << QStringLiteral("send %1").arg(smsId); }
    void removeSMSStatusItems(int smsId) override { calls << QStringLiteral("status %1").arg(smsId); }
    void setUpdateFound() override { calls << QStringLiteral("updateFound"); }
};

// The interfaces, requestTime and lastId keep the defaults of TNotificationItem; a test sets those
// its kind needs.
TNotificationItem itemOf(TNotificationKind kind, int id = 0, const QString& text = QString())
{
    TNotificationItem item;
    item.kind = kind;
    item.id = id;
    item.text = text;
    return item;
}

// The number after "where id > " or "-" (seconds) in a query.
int numberAfter(const QString& sql, const QString& marker)
{
    // A missing marker gives -1, which is below the ids used here, so a query without the
    // condition would match from the first row on.
    const int at = sql.indexOf(marker);
    if (at < 0)
        return -1;
    // The search starts behind the marker and takes the first run of digits it meets: "where id >
    // 7 and terminal_id > 0" gives 7, not 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\d+")).match(sql, at + marker.size());
    return m.hasMatch() ? m.captured().toInt() : -1;
}

} // namespace

// ---- New terminals and machines ---------------------------------------------------------

// A fake table of ids (and terminals, for machines) answering the max and
// min queries as the server would.
struct IdTable {
    // The map is sorted by id, so the order in which a test adds rows has no effect on the
    // answers.
    std::map<int, int> terminalOf; // id -> terminal_id
    QVariant answer(const QString& sql) const
    {
        const bool needsTerminal = sql.contains(QStringLiteral("terminal_id > 0"));
        // Like SQL's max, an empty table answers NULL rather than 0. The terminal is not looked at
        // here, so a machine without one still raises the maximum.
        if (sql.startsWith(QStringLiteral("select max(id)")))
            return terminalOf.empty() ? QVariant() : QVariant(terminalOf.rbegin()->first);
        // Walking upward makes the first match the lowest id. With ids 3, 7, 9 and 12, "where id >
        // 7" answers 9, and "where id > 9" answers 12.
        const int after = numberAfter(sql, QStringLiteral("where id > "));
        for (const auto& [id, terminal] : terminalOf)
            if (id > after && (!needsTerminal || terminal > 0))
                return id;
        return {};
    }
};

// The item carries the state between turns: lastId is the mark above which a record counts as new.
// The first call sets it from the maximum and stays silent, so records that were there before the
// program started watching are not announced.
TEST(NewRecordChecks, FirstTurnOnlyRecordsTheHighestIdThenReportsOneNewPerTurnLowestFirst)
{
    struct Case {
        TNotificationKind kind;
        const char* table;
        const char* card;
    };
    // Both kinds must behave alike apart from the table they ask and the card they open, so the
    // same steps run for each.
    for (const Case& c : {Case{TNotificationKind::NewTerminal, "tbTerminal", "fiTerminalCard"},
                          Case{TNotificationKind::NewVm, "tbVM", "fiVMCard"}}) {
        SCOPED_TRACE(c.table);
        IdTable table;
        table.terminalOf = {{3, 1}, {7, 2}};
        FakeSource source;
        // The table is captured by reference, so rows added further down are seen by the next
        // turn.
        source.valueOf = [&](const QString& sql) { return table.answer(sql); };
        FakeQueue queue;
        TNotificationItem item = itemOf(c.kind, 0, QStringLiteral("Новое"));
        item.cardInterface = QString::fromLatin1(c.card);

        // The highest id, 7, becomes the mark although two rows exist; neither 3 nor 7 is
        // reported.
        EXPECT_FALSE(CheckNotificationItem(item, source, queue));
        EXPECT_EQ(item.lastId, 7);
        EXPECT_EQ(source.queries.last(), QStringLiteral("select max(id) from ") + QLatin1String(c.table));
        EXPECT_FALSE(CheckNotificationItem(item, source, queue)) << "nothing new yet";

        // 12 is added before 9 on purpose: the reports must follow the ids, 9 first and then 12,
        // and not the order of arrival.
        table.terminalOf[12] = 4;
        table.terminalOf[9] = 5;
        EXPECT_TRUE(CheckNotificationItem(item, source, queue));
        EXPECT_EQ(item.openKey, "9");
        EXPECT_EQ(item.openInterface, QLatin1String(c.card));
        EXPECT_EQ(item.shownText, "Новое");
        // Nothing changed in the table since the last turn. This one fires because the mark moved
        // only to 9, not to the maximum, which would have lost 12.
        EXPECT_TRUE(CheckNotificationItem(item, source, queue));
        EXPECT_EQ(item.openKey, "12");
        EXPECT_FALSE(CheckNotificationItem(item, source, queue));
        EXPECT_EQ(item.lastId, 12);
    }
}

// The NULL maximum of an empty table has to end as 0, so that id 1 lies above it.
TEST(NewRecordChecks, AnEmptyTableCountsAsZeroAndItsFirstRowIsReported)
{
    IdTable table;
    FakeSource source;
    source.valueOf = [&](const QString& sql) { return table.answer(sql); };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::NewTerminal);
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.lastId, 0);
    // The terminal is 0, yet the row is reported: the fake would hold it back if the query for new
    // terminals carried the terminal condition.
    table.terminalOf[1] = 0;
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.openKey, "1");
}

TEST(NewRecordChecks, AMachineWithoutTerminalIsReportedOnlyIfStillAboveTheLastSeen)
{
    IdTable table;
    table.terminalOf = {{10, 1}};
    FakeSource source;
    source.valueOf = [&](const QString& sql) { return table.answer(sql); };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::NewVm);
    // An assertion rather than an expectation, since the steps below rest on the mark standing at
    // 10.
    ASSERT_FALSE(CheckNotificationItem(item, source, queue));

    table.terminalOf[11] = 0;
    // The silent turn must leave the mark at 10. Had it moved to 11, the machine could not be
    // reported once it gets its terminal.
    EXPECT_FALSE(CheckNotificationItem(item, source, queue)) << "no terminal yet";
    EXPECT_TRUE(source.queries.last().endsWith(QStringLiteral(" and terminal_id > 0")));
    table.terminalOf[11] = 6;
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.openKey, "11");

    // Machine 13 came with its terminal, 12 without: once 13 was reported,
    // 12 getting a terminal is below the last id seen.
    table.terminalOf[12] = 0;
    table.terminalOf[13] = 7;
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.openKey, "13");
    // The mark is 13 by now, so the query asks above 13 and machine 12 stays unreported for this
    // item.
    table.terminalOf[12] = 8;
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
}

// ---- SMS ----------------------------------------------------------------------------------

TEST(SMSChecks, SendCheckTellsSentOrFailedAndAFailureDropsTheDeliveryChecks)
{
    const QDateTime sent(QDate(2026, 3, 2), QTime(11, 59));
    // One row of the SMS table and what the check makes of it: whether it fires, the text it
    // shows, and the removals it asks of the queue.
    struct Case {
        const char* name;
        QVariant sentTime;
        QVariant error;
        bool fires;
        const char* text;
        QStringList queueCalls;
    };
    // The error decides before the sent time: "failed after sent" has both and is told as a
    // failure. An empty error text counts like NULL, so only a text with something in it means
    // failure. With neither a time nor an error the check goes on waiting.
    const Case cases[] = {
        {"waiting", QVariant(), QVariant(), false, "", {}},
        {"sent", sent, QVariant(), true, "Параметры соединения с сервером приложений отправлены на номер +79161234567.",
         {}},
        {"sent, empty error", sent, QString(), true,
         "Параметры соединения с сервером приложений отправлены на номер +79161234567.", {}},
        {"failed", QVariant(), QStringLiteral("Модем не отвечает"), true,
         "Не удалось отправить параметры соединения с сервером приложений на номер +79161234567.", {"status 41"}},
        {"failed after sent", sent, QStringLiteral("Отказ шлюза"), true,
         "Не удалось отправить параметры соединения с сервером приложений на номер +79161234567.", {"status 41"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource source;
        // One row whose columns stand in the order of the select, the sent time first and the
        // error second.
        source.rowsOf = [&](const QString&) { return QList<QVariantList>{{c.sentTime, c.error}}; };
        FakeQueue queue;
        TNotificationItem item = itemOf(TNotificationKind::SMSSend, 41, QStringLiteral("+79161234567"));
        item.cardInterface = QStringLiteral("fiSMSCard");
        EXPECT_EQ(CheckNotificationItem(item, source, queue), c.fires);
        EXPECT_EQ(source.queries, QStringList{"select sentTime, send_error from tbSMS where id = 41"});
        // Only the failures drop the status checks, as an SMS that was not sent will not be
        // delivered; a sent one must leave them waiting.
        EXPECT_EQ(queue.calls, c.queueCalls);
        if (c.fires) {
            EXPECT_EQ(item.shownText, QString::fromUtf8(c.text));
            EXPECT_EQ(item.openInterface, "fiSMSCard");
            EXPECT_EQ(item.openKey, "41");
        }
    }
}

TEST(SMSChecks, ADeliveredSMSDropsItsSendCheckAndSaysTheRegisteredText)
{
    FakeSource source;
    // Null until the phone has the message; the lambda holds it by reference, so setting it below
    // changes the answer for the next turn.
    QVariant delivered;
    source.valueOf = [&](const QString&) { return delivered; };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::SMSStatus, 8, QStringLiteral("Доставлено на +7916"));
    item.cardInterface = QStringLiteral("fiSMSCard");
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_TRUE(queue.calls.isEmpty());
    delivered = QDateTime(QDate(2026, 3, 2), QTime(11, 0));
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    // Delivery implies sending, so the send check of the same SMS is dropped and the user is not
    // told of the sending after the delivery.
    EXPECT_EQ(queue.calls, QStringList{"send 8"});
    // The text comes out as it was registered, whereas the send check builds a sentence around the
    // number in the same field.
    EXPECT_EQ(item.shownText, "Доставлено на +7916");
    EXPECT_EQ(item.openKey, "8");
    EXPECT_EQ(source.queries.last(), "select deliverTime from tbSMS where id = 8");
}

// ---- Audits -------------------------------------------------------------------------------

TEST(AuditChecks, OneMachineSucceedsWheneverTheAuditIsThereAndFailsAfterFiveMinutes)
{
    // waited is the age of the request in seconds. A success opens the audit by its own id, a
    // failure opens the machine's card by the machine's id.
    struct Case {
        int waited;
        bool arrived;
        bool fires;
        const char* text;
        const char* opens;
        const char* key;
    };
    // The limit is strict: at 300 seconds the check still waits, at 301 it gives up. An audit that
    // is there wins over the limit, so 301 seconds with an arrival is a success.
    const Case cases[] = {
        {10, false, false, "", "", ""},
        {299, false, false, "", "", ""},
        {300, false, false, "", "", ""},
        {301, false, true, "Запрошенный файл аудита для автомата ТА-31 не был доставлен за 5 минут.", "fiVMCard", "31"},
        {10, true, true, "Запрошенный файл аудита для автомата ТА-31 доставлен.", "fiVMAuditCard", "5005"},
        {301, true, true, "Запрошенный файл аудита для автомата ТА-31 доставлен.", "fiVMAuditCard", "5005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waited << "s arrived " << c.arrived);
        FakeSource source;
        source.valueOf = [&](const QString&) { return c.arrived ? QVariant(5005) : QVariant(); };
        FakeQueue queue;
        TNotificationItem item = itemOf(TNotificationKind::VmAudit, 31, QStringLiteral("ТА-31"));
        item.listInterface = QStringLiteral("fiVMAuditCard");
        item.vmCardInterface = QStringLiteral("fiVMCard");
        // The request is moved back instead of the clock forward: 301 seconds before noon is
        // 11:54:59.
        item.requestTime = source.clock.addSecs(-c.waited);
        EXPECT_EQ(CheckNotificationItem(item, source, queue), c.fires);
        // The size is asserted because the next line reads the first entry. One query also on a
        // timeout shows that the late arrival had its chance.
        ASSERT_EQ(source.queries.size(), 1) << "the arrival is asked first, always";
        // The window reaches back as many seconds as have passed since the request, so an older
        // audit of the machine does not count. It is counted from the server's current_timestamp,
        // which keeps a difference between the two clocks out of it.
        EXPECT_EQ(source.queries[0],
                  QStringLiteral("select first 1 id from tbVmAudit where audit_dt >= dateAdd(second, -%1, "
                                 "current_timestamp)   and vm_id = 31  and auditReason_id = 2")
                      .arg(c.waited));
        if (c.fires) {
            EXPECT_EQ(item.shownText, QString::fromUtf8(c.text));
            EXPECT_EQ(item.openInterface, QLatin1String(c.opens));
            EXPECT_EQ(item.openKey, QLatin1String(c.key));
        }
    }
}

TEST(AuditChecks, PointAndTotalWaitFifteenMinutesAndTellHowManyCame)
{
    // expected is the number of machines asked and delivered the number whose audit came; together
    // with the wait they choose between silence and the three texts.
    struct Case {
        TNotificationKind kind;
        int waited;
        int expected;
        int delivered;
        bool fires;
        const char* text;
    };
    // The check fires early once all have come, 3 of 3 after 60 seconds. Otherwise it holds at 899
    // seconds and, at 901, tells a part (2 of 3) from none at all (0 of 3).
    const Case cases[] = {
        {TNotificationKind::PointAudit, 60, 3, 1, false, ""},
        {TNotificationKind::PointAudit, 899, 3, 0, false, ""},
        {TNotificationKind::PointAudit, 60, 3, 3, true,
         "Запрошенные файлы аудита для автоматов торговой точки \"БЦ Север\" доставлены."},
        {TNotificationKind::PointAudit, 901, 3, 2, true,
         "Не все файлы аудита для торговой точки \"БЦ Север\" доставлены за 15 минут (доставлено: 2 из 3)."},
        {TNotificationKind::PointAudit, 901, 3, 0, true,
         "Ни одного файла аудита для торговой точки \"БЦ Север\" не доставлено за 15 минут."},
        // A point without machines on terminals has nothing to wait for.
        {TNotificationKind::PointAudit, 0, 0, 0, true,
         "Запрошенные файлы аудита для автоматов торговой точки \"БЦ Север\" доставлены."},
        {TNotificationKind::TotalAudit, 899, 9, 4, false, ""},
        {TNotificationKind::TotalAudit, 30, 9, 9, true, "Файлы аудита доставлены со всех автоматов."},
        {TNotificationKind::TotalAudit, 901, 9, 4, true,
         "Не все файлы аудита доставлены за 15 минут (доставлено: 4 из 9)."},
        {TNotificationKind::TotalAudit, 901, 9, 0, true, "Ни одного файла аудита не доставлено за 15 минут."},
    };
    for (const Case& c : cases) {
        const bool point = c.kind == TNotificationKind::PointAudit;
        SCOPED_TRACE(testing::Message() << (point ? "point " : "total ") << c.waited << "s " << c.delivered << "/"
                                        << c.expected);
        FakeSource source;
        // The two counts are told apart by their start: "select count(*)" asks for the machines,
        // while the arrivals begin with "select count(distinct" and fall to the other branch.
        source.valueOf = [&](const QString& sql) {
            return sql.startsWith(QStringLiteral("select count(*)")) ? c.expected : c.delivered;
        };
        FakeQueue queue;
        // The total check belongs to no point, so its id is 0 and its text is empty.
        TNotificationItem item = itemOf(c.kind, point ? 72 : 0, point ? QStringLiteral("БЦ Север") : QString());
        item.cardInterface = QStringLiteral("fiPointCard");
        item.listInterface = QStringLiteral("fiVMAudit");
        item.requestTime = source.clock.addSecs(-c.waited);
        EXPECT_EQ(CheckNotificationItem(item, source, queue), c.fires);
        EXPECT_EQ(item.expectedCount, c.expected);
        // Both counts are asked on a first turn, the machines before the arrivals, even when the
        // wait is over.
        ASSERT_EQ(source.queries.size(), 2);
        // The strings are compared whole, so the run of three spaces is part of what is expected.
        const QString since = QStringLiteral("dateAdd(second, -%1, current_timestamp)   and Main.auditReason_id = 2")
                                  .arg(c.waited);
        if (point) {
            EXPECT_EQ(source.queries[0],
                      "select count(*) from tbVM where point_id = 72 and terminal_id > 0 and isDeleted = 0");
            // Counting distinct machines keeps one that sent two audits from standing in for
            // another that sent none.
            EXPECT_EQ(source.queries[1], "select count(distinct Main.vm_id) from tbVmAudit Main inner join tbVM VM on "
                                         "VM.id = Main.vm_id and VM.point_id = 72 where Main.audit_dt >= " +
                                             since);
        } else {
            EXPECT_EQ(source.queries[0], "select count(*) from tbVM where terminal_id > 0 and isDeleted = 0");
            EXPECT_EQ(source.queries[1],
                      "select count(distinct Main.vm_id) from tbVmAudit Main where Main.audit_dt >= " + since);
        }
        if (c.fires) {
            EXPECT_EQ(item.shownText, QString::fromUtf8(c.text));
            // A point has a card to open, with its id as the key; the total opens the list, which
            // needs no key.
            EXPECT_EQ(item.openInterface, point ? "fiPointCard" : "fiVMAudit");
            EXPECT_EQ(item.openKey, point ? "72" : "");
        }
    }
}

TEST(AuditChecks, TheExpectedCountIsTakenOnceForTheLifeOfTheCheck)
{
    FakeSource source;
    int machines = 2;
    // One machine has delivered throughout, so 1 of 2 keeps the check waiting.
    source.valueOf = [&](const QString& sql) { return sql.startsWith("select count(*)") ? machines : 1; };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::TotalAudit);
    // The request is as old as the clock, so the time limit plays no part in this test.
    item.requestTime = source.clock;
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    // Were the machines counted again, 1 of 1 would now be complete and the check would fire.
    machines = 1; // a machine added or taken off later changes nothing
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.expectedCount, 2);
    // Two queries on the first turn and one on the second, which asks only for the arrivals.
    EXPECT_EQ(source.queries.size(), 3);
}

// ---- Fiscal storages ----------------------------------------------------------------------

TEST(FnStateCheck, ReportsEachStorageOnceAtMostEveryTwoHours)
{
    FakeSource source;
    // Rows as the query returns them: the cash register's id, then the storage's serial number.
    QList<QVariantList> warned = {{41, QStringLiteral("9999078900005678")}};
    // Plays the server's "not in": a row is left out when its serial stands in the query as a
    // quoted literal. The quote is doubled as SQL wants it, so O'REG-1 is looked for as 'O''REG-1'
    // and a check that quoted it otherwise would report it again.
    source.rowsOf = [&](const QString& sql) {
        QList<QVariantList> left;
        for (const QVariantList& row : warned)
            if (!sql.contains("'" + row[1].toString().replace("'", "''") + "'"))
                left << row;
        return left;
    };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::FnState);
    item.listInterface = QStringLiteral("fiCashRegister");
    item.cardInterface = QStringLiteral("fiCashRegisterCard");

    // The first turn asks at once; one storage opens its register's card.
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(item.shownText, "Требуется замена фискального накопителя.");
    EXPECT_EQ(item.openInterface, "fiCashRegisterCard");
    EXPECT_EQ(item.openKey, "41");
    EXPECT_EQ(source.queries.size(), 1);

    // Two more, one with a quote in its serial number: nothing before two
    // hours, then both in the list.
    warned << QVariantList{42, QStringLiteral("O'REG-1")} << QVariantList{43, QStringLiteral("77")};
    // 7199 seconds is one short of two hours. The unchanged number of queries shows that the check
    // did not even ask; the one second added below reaches 7200 and it does.
    source.clock = source.clock.addSecs(7199);
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(source.queries.size(), 1);
    source.clock = source.clock.addSecs(1);
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    // Two, not three: the first storage still needs replacing, but its serial was kept from the
    // first turn and the query leaves it out.
    EXPECT_EQ(item.shownText, "Требуется замена фискальных накопителей (2 шт).");
    // Several storages have no single card, so the list opens and the key of the earlier report
    // must be emptied.
    EXPECT_EQ(item.openInterface, "fiCashRegister");
    EXPECT_EQ(item.openKey, "");
    // New serials are added behind the old ones, and this list is what the next query excludes.
    EXPECT_EQ(item.reportedSerials, (QStringList{"9999078900005678", "O'REG-1", "77"}));

    // Reported ones are left out: nothing more to say.
    source.clock = source.clock.addSecs(7200);
    // This turn does ask, since two hours have passed again, and stays silent because the answer
    // is empty.
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_TRUE(source.queries.last().contains("not in ('9999078900005678','O''REG-1','77')"));
}

// The time of the last query may be set only after an answer. If a failure set it, a short loss of
// the connection would silence the check for two hours.
TEST(FnStateCheck, AFailedQueryIsTriedAgainOnTheNextTurn)
{
    FakeSource source;
    bool fail = true;
    source.rowsOf = [&](const QString&) -> QList<QVariantList> {
        if (fail)
            throw std::runtime_error("connection lost");
        return {};
    };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::FnState);
    // The exception has to reach the caller; the check does not swallow it.
    EXPECT_THROW(CheckNotificationItem(item, source, queue), std::runtime_error);
    EXPECT_FALSE(item.lastQuery.isValid());
    fail = false;
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    // An empty answer counts as a successful query and starts the two hours.
    EXPECT_EQ(item.lastQuery, source.clock);
    // The clock did not move between the turns, so the second entry proves the immediate retry;
    // the failed query was logged before it threw.
    EXPECT_EQ(source.queries.size(), 2);
}

TEST(FnStateCheck, TheQueryAsksForTheWarningBitsAndQuotesTheReportedSerials)
{
    struct Case {
        QStringList reported;
        const char* tail;
    };
    // With nothing reported the whole condition is missing, since "not in ()" is not valid SQL.
    // Quotes inside a serial are doubled: one made of two quotes becomes four, and with the
    // enclosing pair six.
    const Case cases[] = {
        {{}, "> 0  \ngroup by fnSerialNumber"},
        {{"A1"}, "> 0  \n and fnSerialNumber not in ('A1') \ngroup by fnSerialNumber"},
        {{"A1", "x' or 1=1 --"}, "not in ('A1','x'' or 1=1 --') \ngroup by fnSerialNumber"},
        {{"''"}, "not in ('''''') \ngroup by"},
    };
    for (const Case& c : cases) {
        const QString sql = FnStateSql(c.reported);
        SCOPED_TRACE(sql.toStdString());
        // The sum is above zero as soon as one of the four bits is set: fnWarnings 132 gives 4 +
        // 128 and is chosen, while 8 gives 0 and is not.
        EXPECT_TRUE(sql.startsWith("select max(id) as id, fnSerialNumber from tbCashRegister where isDeleted = 0 and "
                                   "      bin_and(fnWarnings, 1) + bin_and(fnWarnings, 2) + bin_and(fnWarnings, 4) + "
                                   "bin_and(fnWarnings, 128) > 0  "));
        EXPECT_TRUE(sql.contains(QString::fromUtf8(c.tail)));
        // Quotes balance: the reported texts stay inside their literals.
        EXPECT_EQ(sql.count(QLatin1Char('\'')) % 2, 0);
    }
}

// ---- Program update and payment-module tuning --------------------------------------------

TEST(OtherChecks, AnUpdateFiresWithItsTextAndMarksTheThread)
{
    FakeSource source;
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::NewSoftware, 0, QStringLiteral("Имеется обновление"));
    // The empty update text of a new FakeSource means that there is no update, and then the thread
    // must not be marked.
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    EXPECT_TRUE(queue.calls.isEmpty());
    source.update = QStringLiteral("5.14");
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    // The answer of checkUpdate is kept in a field of its own; the text shown stays the registered
    // one.
    EXPECT_EQ(item.updateText, "5.14");
    EXPECT_EQ(item.shownText, "Имеется обновление");
    EXPECT_EQ(queue.calls, QStringList{"updateFound"});
}

TEST(OtherChecks, ATuningFiresOnceUploaded)
{
    FakeSource source;
    // Null until the tuning is uploaded; any time set here ends the wait, and its value is not
    // shown.
    QVariant uploaded;
    source.valueOf = [&](const QString&) { return uploaded; };
    FakeQueue queue;
    TNotificationItem item = itemOf(TNotificationKind::PmTuning, 14, QStringLiteral("Применены"));
    item.cardInterface = QStringLiteral("fiDocPmTuningCard");
    EXPECT_FALSE(CheckNotificationItem(item, source, queue));
    uploaded = source.clock;
    EXPECT_TRUE(CheckNotificationItem(item, source, queue));
    EXPECT_EQ(source.queries.last(), "select uploading_dt from tbDocPmTuning where id = 14");
    EXPECT_EQ(item.openInterface, "fiDocPmTuningCard");
    EXPECT_EQ(item.openKey, "14");
    EXPECT_EQ(item.shownText, "Применены");
}

// Rounding is to the nearest second with the half going up, tried at the five-minute audit limit,
// where 300 still waits and 301 gives up.
TEST(OtherChecks, SecondsSinceTheRequestAreRounded)
{
    const QDateTime t(QDate(2026, 3, 2), QTime(12, 0));
    EXPECT_EQ(SecondsSince(t, t.addMSecs(300499)), 300);
    EXPECT_EQ(SecondsSince(t, t.addMSecs(300500)), 301);
    // A start later than the end, as after the clock was set back, stays negative and is not cut
    // to zero.
    EXPECT_EQ(SecondsSince(t, t.addSecs(-5)), -5);
    // A request time that was not set counts as no wait at all, so it cannot look like a limit
    // long passed.
    EXPECT_EQ(SecondsSince(QDateTime(), t), 0);
}
