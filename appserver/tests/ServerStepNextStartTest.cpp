// tbStep.nextStart as zx-server keeps it: worked out for every task of the
// server when it starts, and again with every save of a task; a timetable
// that cannot run refuses the save.

#include "appserver/StepSchedule.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

// Changes the timetable of task 1 through a table object and reads back the start time the server
// stored for it. SetUp loads the row, saveTimetable() edits and sends it, and nextStart() fetches
// the result with a query of its own. Since the tests save changes, each has a server to itself.
ZX_SUITE_LABELS(ServerStepNextStartTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerStepNextStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = server.client();
        task.JClient = client.get();
        task.TableName = "tbStep";
        task.PostedFields = {"name", "stepType_id", "timetable", "isDeleted"};
        task.SQL = {"select id, name, stepType_id, timetable, isDeleted from tbStep where id = 1"};
        task.selectFromDB(30);
        // A fatal failure in SetUp keeps the test body from running, so no test edits a missing
        // row.
        ASSERT_EQ(task.recordCount(), 1);
    }

    TJValue nextStart(int id)
    {
        RecordingSink sink;
        Select(*client, sink, QStringLiteral("select nextStart from tbStep where id = %1").arg(id));
        return sink.rows.at(0).at(0);
    }

    // The steps must keep this order: the field is set between edit and post, and applyToDB sends
    // the posted row. A refused save leaves here as an exception.
    void saveTimetable(const QString& timetable)
    {
        task.edit();
        task.fieldByName("timetable")->setAsString(timetable);
        task.post();
        task.applyToDB();
    }

    // Members are destroyed in reverse order, so the table goes before the client it points to,
    // and the client before its server.
    InProcessServer server;
    std::unique_ptr<TJClient> client;
    TJTable task;
};

TEST_F(ServerStepNextStartTest, TheServerWorksThemOutWhenItStarts)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int id = 1; id <= 5; ++id) {
        SCOPED_TRACE(id);
        const TJValue next = nextStart(id);
        ASSERT_FALSE(next.isNull());
        // The server worked the times out before now was taken, so a start may already lie
        // slightly in the past; a minute is allowed for that.
        EXPECT_GT(next.toDateTime(), now.addSecs(-60));
        EXPECT_LE(next.toDateTime(), now.addDays(31));
    }
    EXPECT_TRUE(nextStart(6).isNull()) << "a task marked deleted has none";
}

TEST_F(ServerStepNextStartTest, ASavedTimetableMovesTheNextStart)
{
    // A daily rule alone would give today or tomorrow. Starting ten days ahead shows that
    // StartDate counts: saved on 1 March, the next start is 11 March at 04:15.
    const QDate day = QDate::currentDate().addDays(10);
    saveTimetable(QStringLiteral("<timetable Startup=\"0\" DayPeriod=\"day\" Day=\"1\" Time=\"04:15\" StartDate=\"%1\"/>")
                      .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_EQ(nextStart(1).toDateTime(), QDateTime(day, QTime(4, 15)));

    saveTimetable(QStringLiteral("<timetable Startup=\"1\"/>"));
    EXPECT_TRUE(nextStart(1).isNull()) << "no day rule: only at the server's start";
}

TEST_F(ServerStepNextStartTest, ATimetableThatCannotRunRefusesTheSave)
{
    const TJValue before = nextStart(1);
    try {
        // The interval would end at 08:00, before it begins at 20:00.
        saveTimetable(QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" TimePeriod=\"interval\" IntervalStep=\"60\" "
                                     "IntervalBegin=\"20:00\" IntervalEnd=\"08:00\"/>"));
        // FAIL returns from the test and throws nothing, so the catch below sees only the server's
        // refusal.
        FAIL() << "saved";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("раньше его начала"))) << e.message().toStdString();
    }
    RecordingSink sink;
    Select(*client, sink, QStringLiteral("select timetable from tbStep where id = 1"));
    EXPECT_FALSE(sink.rows.at(0).at(0).toString().contains(QStringLiteral("20:00")));
    // The refusal must leave both the timetable and the start time worked out from it as they
    // were.
    EXPECT_EQ(nextStart(1).toDateTime(), before.toDateTime());
}

} // namespace
