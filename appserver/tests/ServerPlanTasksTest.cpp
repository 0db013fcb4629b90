// The service plan's three planning tasks run by zx-server's task runner
// over the demo: the closing of past rounds with a round whose posting
// fails, the low product marks worked out again, and the overdue departure
// requests listed without a write.

#include "appserver/StepLog.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/text/CodePage.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QRegularExpressionMatch>

// Runs tasks 15200, 15201 and 15202 in an in-process server and checks what they write to the
// database and to their logs. A test prepares rows by SQL through the client, then run() requests
// the task and steps the server's runner by hand. Once it returns, the outcome is read from
// tbStep, from the tables concerned and from the log file of the task. The expectations rest on
// the demo's documents and machines and on the exact Russian wording of the log.
ZX_SUITE_LABELS(ServerPlanTasksTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The server is a member, so each test starts one of its own and may change the data without
// putting it back. It is declared before the client, which is therefore destroyed first.
class ServerPlanTasksTest : public ::testing::Test {
protected:
    void SetUp() override { client = server.client(); }

    // Takes the first column of the first row. No row and a null both come back as an empty
    // string.
    QString text(const QString& sql)
    {
        RecordingSink sink;
        Select(*client, sink, sql);
        return sink.rows.empty() || sink.rows.at(0).at(0).isNull() ? QString() : sink.rows.at(0).at(0).toString();
    }
    // Status and planned trip count in one string, such as "1 2". The coalesce is needed because
    // joining a null with || would make the whole result null.
    QString waybill(const char* docNo)
    {
        return text(QStringLiteral("select waybillStatus_id || ' ' || coalesce(planned_trip_count, '-') from "
                                   "tbDocWaybill where docNo = '%1'")
                        .arg(QString::fromUtf8(docNo)));
    }
    // The run's log: each line its kind ("E" an error) and its text.
    QStringList logLines(qint64 taskId)
    {
        QFile f(TStepLog(TZxServer::filesDir(server.dataDir())).filePath(taskId));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Splitting at a final line break leaves an empty last piece, which is not a log line.
            if (line.trimmed().isEmpty())
                continue;
            const QString l = fromCp1251(line);
            lines << (l.section(QLatin1Char('\t'), 1, 1) == QLatin1String("e") ? QStringLiteral("E ") : QStringLiteral("I "))
                         + l.section(QLatin1Char('\t'), 6).trimmed();
        }
        return lines;
    }
    static QStringList matching(const QStringList& lines, const QString& part)
    {
        QStringList found;
        for (const QString& l : lines)
            if (l.contains(part))
                found << l;
        return found;
    }
    // Works in two steps: startStep leaves the task at status 1, and stepTasks carries it out and
    // brings it back to 0 before returning. Log and tables can therefore be read right after the
    // call. A failed ASSERT leaves only this function, not the test that called it.
    void run(int taskId)
    {
        TSystemRequests(*client).startStep(taskId, QString(), true);
        ASSERT_EQ(text(QStringLiteral("select stepStatus from tbStep where id = %1").arg(taskId)), QStringLiteral("1"));
        // The runner's clock catches up with the rows just written.
        server.server().stepTasks(QDateTime::currentDateTime());
        ASSERT_EQ(text(QStringLiteral("select stepStatus from tbStep where id = %1").arg(taskId)), QStringLiteral("0"));
    }

    InProcessServer server{[](TServerConfig& c) { c.stepTasks = true; }};
    std::unique_ptr<TJClient> client;
};

TEST_F(ServerPlanTasksTest, ClosingPostsThePastRoundsAndGoesOnPastOneThatFails)
{
    // The demo posted its rounds by their rule: open, with their summaries.
    ASSERT_EQ(waybill("ПЛ-015200"), QStringLiteral("1 2"));
    // Both rounds must be open beforehand; the values kept here are compared after the run to show
    // that neither was touched.
    const QString failing = waybill("ПЛ-015201");
    const QString ahead = waybill("ПЛ-014901");
    ASSERT_TRUE(failing.startsWith(QStringLiteral("1 "))) << failing.toStdString();
    ASSERT_TRUE(ahead.startsWith(QStringLiteral("1 "))) << ahead.toStdString();
    run(15200);
    EXPECT_EQ(waybill("ПЛ-015200"), QStringLiteral("2 2")) << "closed and posted with its summaries";
    EXPECT_EQ(waybill("ПЛ-015201"), failing) << "its posting failed: left as it was";
    EXPECT_EQ(waybill("ПЛ-014901"), ahead) << "a trip of the day after tomorrow";
    const QStringList log = logLines(15200);
    EXPECT_EQ(matching(log, QStringLiteral("ПЛ-015200")), QStringList{QStringLiteral("I Путевой лист ПЛ-015200 закрыт и перепроведён.")});
    const QStringList failed = matching(log, QStringLiteral("ПЛ-015201"));
    ASSERT_EQ(failed.size(), 2) << log.join(u'|').toStdString();
    // Only the start is compared, as the reason goes on after these words.
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("E Путевой лист ПЛ-015201 не закрыт: Поездки пронумерованы")));
    // Other demo rounds may be past too, depending on the demo day: all but
    // the broken one are closed.
    const QStringList summary = matching(log, QStringLiteral("Закрыто путевых листов: "));
    ASSERT_EQ(summary.size(), 1) << log.join(u'|').toStdString();
    // The totals vary with the demo day but their difference does not: "1 из 2" and "4 из 5" both
    // leave the one failed round.
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("Закрыто путевых листов: (\\d+) из (\\d+)")).match(summary[0]);
    ASSERT_TRUE(counts.hasMatch()) << summary[0].toStdString();
    EXPECT_EQ(counts.captured(2).toInt() - counts.captured(1).toInt(), 1) << summary[0].toStdString();
    // The failure is kept in lastErrorDescr although the task itself has ended with status 0, as
    // run() checked.
    EXPECT_TRUE(text(QStringLiteral("select lastErrorDescr from tbStep where id = 15200"))
                    .startsWith(QStringLiteral("Не закрыто путевых листов: 1. Путевой лист ПЛ-015201")));
    // A comparison with null is not true in SQL, so this also requires both times to be filled in.
    EXPECT_EQ(text(QStringLiteral("select count(*) from tbStep where id = 15200 and lastStarted <= lastFinished "
                                  "and start_user_id is not null")),
              QStringLiteral("1"));

    // Nothing is left to close: a second run closes none and ends the same.
    run(15200);
    // The first run had at least two rounds to close, 15200 and 15201; now just the failing one
    // remains, hence the 1.
    EXPECT_EQ(matching(logLines(15200), QStringLiteral("Путевых листов к закрытию: 1")).size(), 1);
}

TEST_F(ServerPlanTasksTest, LowStockWritesALinePerMachineWhoseMarksChanged)
{
    // Marks no visit of theirs supports.
    ExecSql(*client, QStringLiteral("update tbVM set low_fillers = '3, 4', low_snack = 1 where id in (14902, 14903)"));
    run(15201);
    EXPECT_EQ(text(QStringLiteral("select count(*) from tbVM where id in (14902, 14903) and low_fillers is null and "
                                  "low_snack = 0")),
              QStringLiteral("2"));
    QStringList log = logLines(15201);
    EXPECT_EQ(matching(log, QStringLiteral("ТА-14903")), QStringList{QStringLiteral("I ТА-14903: товаров достаточно")});
    EXPECT_EQ(matching(log, QStringLiteral("ТА-14902")).size(), 1);
    // The marks stand: the next run changes none.
    run(15201);
    log = logLines(15201);
    // The log keeps the lines of the first run, so a count of one means the second run added none
    // for this machine.
    EXPECT_EQ(matching(log, QStringLiteral("ТА-14903")).size(), 1);
    EXPECT_EQ(log.last(), QStringLiteral("I Задача выполнена"));
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("I Изменилась нехватка товаров у автоматов: 0"));
}

TEST_F(ServerPlanTasksTest, OverdueRequestsAreListedAndThoseLateMoreThanThreeDaysAreErrors)
{
    // arg() fills the lowest numbered marker first, so the chained calls must follow the order id,
    // isActual, docNo, isDeparture, hours from now to the planned time, real_dt. The last goes in
    // unquoted, to allow null or localtimestamp.
    const QString insert = QStringLiteral(
        "insert into tbDocServiceRequest (id, isActual, docNo, docDt, firm_id, isDeparture, point_id, planned_dt, "
        "real_dt) values (%1, %2, '%3', dateadd(-7 day to localtimestamp), 1, %4, 14901, "
        "dateadd(%5 hour to localtimestamp), %6)");
    ExecSql(*client, insert.arg(9801).arg(1).arg(QStringLiteral("СЗ-T1")).arg(1).arg(-2).arg(QStringLiteral("null")));
    // 5 * 24 hours back is five days, past the limit of three, which gives the error line ending
    // in 5 дн.; T1, two hours late, stays an ordinary line.
    ExecSql(*client, insert.arg(9802).arg(1).arg(QStringLiteral("СЗ-T2")).arg(1).arg(-5 * 24).arg(QStringLiteral("null")));
    // T3 to T6 each differ from T2 in one value: a real time set, isActual 0, isDeparture 0, a
    // planned time five hours ahead. Each alone must keep the request out of the log.
    ExecSql(*client, insert.arg(9803).arg(1).arg(QStringLiteral("СЗ-T3")).arg(1).arg(-5 * 24).arg(QStringLiteral("localtimestamp")));
    ExecSql(*client, insert.arg(9804).arg(0).arg(QStringLiteral("СЗ-T4")).arg(1).arg(-5 * 24).arg(QStringLiteral("null")));
    ExecSql(*client, insert.arg(9805).arg(1).arg(QStringLiteral("СЗ-T5")).arg(0).arg(-5 * 24).arg(QStringLiteral("null")));
    ExecSql(*client, insert.arg(9806).arg(1).arg(QStringLiteral("СЗ-T6")).arg(1).arg(5).arg(QStringLiteral("null")));
    // A snapshot of all requests in one string, compared with the same query after the run.
    const QString before = text(QStringLiteral("select list(id || '/' || coalesce(actError, '-') || '/' || "
                                               "coalesce(orderStatus_id, 0), ' ') from tbDocServiceRequest"));
    run(15202);
    const QStringList log = logLines(15202);
    const QStringList first = matching(log, QStringLiteral("СЗ-T1"));
    ASSERT_EQ(first.size(), 1) << log.join(u'|').toStdString();
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("I Заявка СЗ-T1, Бассейн «Волна»: выезд был запланирован на ")));
    const QStringList late = matching(log, QStringLiteral("СЗ-T2"));
    ASSERT_EQ(late.size(), 1);
    EXPECT_TRUE(late[0].startsWith(QStringLiteral("E Заявка СЗ-T2")));
    EXPECT_TRUE(late[0].endsWith(QStringLiteral(", просрочена на 5 дн."))) << late[0].toStdString();
    for (const char* other : {"СЗ-T3", "СЗ-T4", "СЗ-T5", "СЗ-T6"})
        EXPECT_TRUE(matching(log, QString::fromUtf8(other)).isEmpty()) << other << " done, unposted, no departure, ahead";
    // Unlike the closing task, error lines in this log leave lastErrorDescr null, shown here as
    // "-".
    EXPECT_EQ(text(QStringLiteral("select stepStatus || ' ' || coalesce(lastErrorDescr, '-') from tbStep where id = 15202")),
              QStringLiteral("0 -"));
    EXPECT_EQ(text(QStringLiteral("select list(id || '/' || coalesce(actError, '-') || '/' || coalesce(orderStatus_id, 0), "
                                  "' ') from tbDocServiceRequest")),
              before)
        << "it only reads";
}

} // namespace
