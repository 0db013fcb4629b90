// The calendar of working days on zx-server: the fill request that adds the
// days an interval lacks, and the leave documents whose working days the
// posting counts by that calendar.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QHash>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerWorkdayFillTest, "e2e");
ZX_SUITE_LABELS(ServerLeavePostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr uint16_t kStaffFillWorkdaysKind = 1001;

QDate staffDay(const char* iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

QString staffSqlDate(const char* iso)
{
    return QStringLiteral("date '%1'").arg(QLatin1String(iso));
}

// Each test works on a year of its own, so one server serves the suite.
class ServerWorkdayFillTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }

    void fill(const char* first, const char* last)
    {
        RunRequest(*client, kStaffFillWorkdaysKind,
                   {TJValue(DateTimeToDays(QDateTime(staffDay(first), QTime(0, 0)))),
                    TJValue(DateTimeToDays(QDateTime(staffDay(last), QTime(0, 0))))},
                   60);
    }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    QString mark(const char* day)
    {
        return value(QStringLiteral("select isWorkday from tbWorkday where dt = %1").arg(staffSqlDate(day)));
    }
    QString countIn(const char* first, const char* last, const char* condition = "1 = 1")
    {
        return value(QStringLiteral("select count(*) from tbWorkday where dt between %1 and %2 and %3")
                         .arg(staffSqlDate(first), staffSqlDate(last), QLatin1String(condition)));
    }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerWorkdayFillTest, AMonthGetsEveryDayWithWeekendsUnmarked)
{
    fill("2031-03-01", "2031-03-31");

    EXPECT_EQ(countIn("2031-03-01", "2031-03-31"), "31");
    // Firebird counts weekdays from Sunday = 0.
    EXPECT_EQ(countIn("2031-03-01", "2031-03-31",
                      "isWorkday <> iif(extract(weekday from dt) in (0, 6), 0, 1)"),
              "0");
    EXPECT_EQ(countIn("2031-03-01", "2031-03-31", "isWorkday = 0"), "10");
    EXPECT_EQ(mark("2031-03-01"), "0"); // Saturday
    EXPECT_EQ(mark("2031-03-16"), "0"); // Sunday
    EXPECT_EQ(mark("2031-03-03"), "1"); // Monday
    EXPECT_EQ(mark("2031-03-31"), "1"); // the last day is inside
    EXPECT_EQ(countIn("2031-02-28", "2031-02-28"), "0");
    EXPECT_EQ(countIn("2031-04-01", "2031-04-01"), "0");
}

TEST_F(ServerWorkdayFillTest, DaysMarkedByHandSurviveASecondFill)
{
    fill("2032-03-01", "2032-03-10");
    // A holiday on a Monday and a working Saturday.
    RunSQL(*client, "update tbWorkday set isWorkday = 0 where dt = date '2032-03-08'");
    RunSQL(*client, "update tbWorkday set isWorkday = 1 where dt = date '2032-03-06'");
    // A day added by hand before the fill reaches it keeps its mark as well.
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2032-03-15', 0)");

    fill("2032-02-25", "2032-03-20");

    EXPECT_EQ(mark("2032-03-08"), "0");
    EXPECT_EQ(mark("2032-03-06"), "1");
    EXPECT_EQ(mark("2032-03-15"), "0");
    // The rest of the wider interval is filled, each day once.
    EXPECT_EQ(countIn("2032-02-25", "2032-03-20"), "25");
    EXPECT_EQ(mark("2032-02-25"), "1"); // Wednesday
    EXPECT_EQ(mark("2032-03-20"), "0"); // Saturday
}

TEST_F(ServerWorkdayFillTest, EqualDatesFillOneDay)
{
    fill("2033-06-04", "2033-06-04");
    EXPECT_EQ(countIn("2033-01-01", "2033-12-31"), "1");
    EXPECT_EQ(mark("2033-06-04"), "0"); // Saturday
}

TEST_F(ServerWorkdayFillTest, ReversedOrOverTenYearIntervalsAreRefusedAndAddNothing)
{
    struct TCase {
        const char* first;
        const char* last;
        const char* message;
    };
    const TCase cases[] = {
        {"2040-01-02", "2040-01-01", "Задан неверный интервал дат."},
        {"2040-01-01", "2050-01-02", "Интервал дат не может превышать десять лет."},
        {"2040-01-01", "2060-06-30", "Интервал дат не может превышать десять лет."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.last);
        try {
            fill(c.first, c.last);
            ADD_FAILURE() << "the interval was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(countIn("2039-12-31", "2061-01-01"), "0");
    }
}

TEST_F(ServerWorkdayFillTest, ExactlyTenYearsIsAccepted)
{
    fill("2070-01-01", "2080-01-01");
    EXPECT_EQ(countIn("2070-01-01", "2080-01-01"), QString::number(QDate(2070, 1, 1).daysTo(QDate(2080, 1, 1)) + 1));
}

// Leave documents as the card saves them: one post array, then the posting.
class ServerLeavePostingTest : public SharedServerTest {
protected:
    void SetUp() override
    {
        client = s_server->client();
        leave.JClient = client.get();
        leave.TableName = "tbDocEmployeeLeave";
        leave.PostedFields = {"isActual", "docDt", "firm_id", "employee_id", "leaveType_id", "beg_date", "end_date"};
    }

    void open(qint64 id)
    {
        leave.SQL = {QStringLiteral("select id, isActual, docDt, firm_id, employee_id, leaveType_id, beg_date, end_date "
                                    "from tbDocEmployeeLeave where id = %1")
                         .arg(id)};
        leave.selectFromDB(30);
    }
    qint64 create(const char* first, const char* last, bool posted = true)
    {
        open(-1);
        leave.append();
        leave.fieldByName("isActual")->setAsInteger(posted ? 1 : 0);
        leave.fieldByName("docDt")->setAsDateTime(QDateTime(staffDay(first).addDays(-7), QTime(9, 30)));
        leave.fieldByName("firm_id")->setAsInteger(1);
        leave.fieldByName("employee_id")->setAsInteger(1);
        leave.fieldByName("beg_date")->setAsDateTime(QDateTime(staffDay(first), QTime(0, 0)));
        leave.fieldByName("end_date")->setAsDateTime(QDateTime(staffDay(last), QTime(0, 0)));
        const qint64 id = leave.applyToDB();
        leave.post();
        return id;
    }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    QString posting(qint64 id)
    {
        return value(QStringLiteral("select workDays, actError from tbDocEmployeeLeave where id = %1").arg(id));
    }

    std::unique_ptr<TJClient> client;
    TJTable leave;
};

TEST_F(ServerLeavePostingTest, WorkDaysComeFromTheCalendarAndFromTheWeekWhereItHasNoRows)
{
    // In 2034 the calendar holds one week: 6-12 March, with Wednesday 8 a
    // holiday and Saturday 11 a working day.
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-06', 1)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-07', 1)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-08', 0)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-09', 1)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-10', 1)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-11', 1)");
    RunSQL(*client, "insert into tbWorkday (dt, isWorkday) values (date '2034-03-12', 0)");
    struct TCase {
        const char* name;
        const char* first;
        const char* last;
        const char* expected;
    };
    const TCase cases[] = {
        {"a week without calendar rows", "2034-02-27", "2034-03-05", "5 null"},
        {"a weekend without calendar rows", "2034-03-04", "2034-03-05", "0 null"},
        {"one weekday without calendar rows", "2034-03-01", "2034-03-01", "1 null"},
        {"the calendar's week", "2034-03-06", "2034-03-12", "5 null"},
        {"the calendar's holiday alone", "2034-03-08", "2034-03-08", "0 null"},
        {"the calendar's working Saturday alone", "2034-03-11", "2034-03-11", "1 null"},
        {"across the calendar's edge", "2034-03-10", "2034-03-14", "4 null"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = create(c.first, c.last);
        ASSERT_GT(id, 0);
        EXPECT_EQ(posting(id), QString::fromUtf8(c.expected));
    }
}

TEST_F(ServerLeavePostingTest, AnEndBeforeTheBeginningIsAPostingErrorAndCountsNothing)
{
    const qint64 posted = create("2035-05-14", "2035-05-07");
    EXPECT_EQ(posting(posted), QStringLiteral("0 Дата окончания отпуска меньше даты начала."));
    const QString table = value("select id from tbTable where name = 'tbDocEmployeeLeave'");
    EXPECT_EQ(value(QStringLiteral("select isActual, hasActError from tbDocJourn where id = '%1-%2'").arg(table).arg(posted)),
              "1 1");

    // Unposted, the same dates count nothing and are no error.
    const qint64 draft = create("2035-05-14", "2035-05-07", false);
    EXPECT_EQ(posting(draft), "0 null");
}

TEST_F(ServerLeavePostingTest, ResavingRecountsAndClearsTheError)
{
    const qint64 id = create("2036-09-12", "2036-09-01");
    ASSERT_EQ(posting(id), QStringLiteral("0 Дата окончания отпуска меньше даты начала."));

    open(id);
    leave.edit();
    leave.fieldByName("end_date")->setAsDateTime(QDateTime(QDate(2036, 9, 19), QTime(0, 0)));
    leave.applyToDB();
    // 12-19 September 2036: Friday to Friday.
    EXPECT_EQ(posting(id), "6 null");
    const QString table = value("select id from tbTable where name = 'tbDocEmployeeLeave'");
    EXPECT_EQ(value(QStringLiteral("select isActual, hasActError from tbDocJourn where id = '%1-%2'").arg(table).arg(id)),
              "1 0");
    EXPECT_EQ(value(QStringLiteral("select docDate from tbDocEmployeeLeave where id = %1").arg(id)), "05.09.2036");
}

// The demo's calendar and leaves are made for the quarter the database is
// built in; what they show must agree with the rule whatever that quarter is.
TEST_F(ServerLeavePostingTest, DemoLeavesAreCountedByTheDemoCalendar)
{
    EXPECT_EQ(value("select count(*) from tbWorkday where dt between current_date - 100 and current_date + 100 "
                    "and isWorkday = 0 and extract(weekday from dt) between 1 and 5"),
              "1");
    EXPECT_EQ(value("select count(*) from tbDocEmployeeLeave l where l.id <= 3 and l.workDays = "
                    "(select count(*) from tbWorkday w where w.dt between l.beg_date and l.end_date and w.isWorkday = 1)"),
              "3");
    // The first leave takes in the holiday: fourteen days, two weekends, ten working days less the holiday.
    EXPECT_EQ(value("select workDays, actError from tbDocEmployeeLeave where id = 1"), "9 null");
    EXPECT_EQ(value("select count(distinct firm_id), sum(isActual) from tbDocEmployeeLeave where id <= 3"), "2 2");

    // Every leave of the demo, those written beside its visits too, shows the
    // working days its rule counts, by the calendar where it has the day and
    // Monday to Friday where it has not, and the user who wrote it.
    QHash<QDate, bool> calendar;
    TJTable days;
    days.JClient = client.get();
    days.SQL = {QStringLiteral("select dt, isWorkday from tbWorkday")};
    days.selectFromDB(30);
    for (days.first(); !days.eof(); days.next())
        calendar.insert(days.field(0)->asDateTime().date(), days.field(1)->asInteger() != 0);
    TJTable leaves;
    leaves.JClient = client.get();
    leaves.SQL = {QStringLiteral("select docNo, beg_date, end_date, workDays, sys_user_id from tbDocEmployeeLeave "
                                 "where docDt < dateadd(1 year to current_date) order by docNo")};
    leaves.selectFromDB(30);
    int demo = 0;
    for (leaves.first(); !leaves.eof(); leaves.next(), ++demo) {
        SCOPED_TRACE(leaves.field(0)->asString().toStdString());
        int expected = 0;
        for (QDate d = leaves.field(1)->asDateTime().date(); d <= leaves.field(2)->asDateTime().date(); d = d.addDays(1))
            expected += calendar.value(d, d.dayOfWeek() <= 5) ? 1 : 0;
        EXPECT_EQ(leaves.field(3)->asInteger(), expected);
        EXPECT_FALSE(leaves.field(4)->isNull()) << "no author";
    }
    EXPECT_EQ(demo, 5);
}

} // namespace
