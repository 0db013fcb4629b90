// The task log of zx-server read by the client's log table: pages, merges
// and the auto refresh thread against a real server.

#include "appserver/StepLog.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/services/LogTable.h"
#include "core/text/CodePage.h"
#include "testsupport/SuiteLabels.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerTaskLogTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr int kTimeout = 30;

QString descrAt(TLogTable& t, int row)
{
    return t.fieldByName(QStringLiteral("descr"))->valueAt(t.recordAt(row)).toString();
}

QStringList descrs(TLogTable& t)
{
    QStringList out;
    if (t.active())
        for (int i = 0; i < t.recordCount(); ++i)
            out << descrAt(t, i);
    return out;
}

// The log of the process's server outlives a test: every test takes ids no
// other run used.
int freshTaskId()
{
    static int next = 70000;
    next += 2;
    return next;
}

QString line(int n)
{
    return QStringLiteral("Строка %1").arg(n);
}

class ServerTaskLogTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }

    // The logs of the suite's server, written as a run of it would.
    static TStepLog logs() { return TStepLog(TZxServer::filesDir(s_server->dataDir())); }

    // A table reading taskId's log on the test's connection; no thread fetches.
    void attach(TLogTable& table, int taskId)
    {
        table.setAutoRefresh(false);
        table.setJClient(client.get());
        table.setStepID(taskId);
    }
    // Expects the rows to run from the line newest down to the line oldest.
    static void expectLines(TLogTable& table, int newest, int oldest)
    {
        ASSERT_EQ(table.recordCount(), newest - oldest + 1);
        EXPECT_EQ(descrAt(table, 0), line(newest));
        EXPECT_EQ(descrAt(table, table.recordCount() - 1), line(oldest));
    }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerTaskLogTest, PagesThroughALongLogInBothDirections)
{
    const int kTask = freshTaskId();
    for (int i = 1; i <= 250; ++i)
        logs().write(kTask, line(i));
    TLogTable table;
    attach(table, kTask);

    struct Step {
        const char* name;
        void (TLogTable::*op)(int);
        int newest;
        int oldest;
    };
    const Step steps[] = {
        {"first page", &TLogTable::refreshLog, 250, 151},
        {"older", &TLogTable::nextPage, 150, 51},
        {"older, a short page", &TLogTable::nextPage, 50, 1},
        {"older than the oldest: unchanged", &TLogTable::nextPage, 50, 1},
        {"newer", &TLogTable::previousPage, 150, 51},
        {"newer again", &TLogTable::previousPage, 250, 151},
        {"newer than the newest: unchanged", &TLogTable::previousPage, 250, 151},
        {"oldest page", &TLogTable::lastPage, 100, 1},
        {"newer from the oldest", &TLogTable::previousPage, 200, 101},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        (table.*s.op)(kTimeout);
        expectLines(table, s.newest, s.oldest);
    }
    EXPECT_EQ(table.topFileName(), TStepLog::fileName(kTask));
    EXPECT_GT(table.topShift(), table.bottomShift());
}

TEST_F(ServerTaskLogTest, ARefreshMergesOnlyTheNewLines)
{
    const int kTask = freshTaskId();
    for (int i = 1; i <= 120; ++i)
        logs().write(kTask, line(i));
    TLogTable table;
    attach(table, kTask);
    table.refreshLog(kTimeout);
    expectLines(table, 120, 21);

    table.refreshLog(kTimeout);
    expectLines(table, 120, 21);
    EXPECT_EQ(table.fetchCounter(), 0); // nothing new: no fetch counted

    for (int i = 121; i <= 123; ++i)
        logs().write(kTask, line(i));
    table.refreshLog(kTimeout);
    expectLines(table, 123, 24);
    auto packet = [&](int row) { return table.fieldByName(QStringLiteral("packet_no"))->intAt(table.recordAt(row)); };
    EXPECT_EQ(packet(0), 1);
    EXPECT_EQ(packet(2), 1);
    EXPECT_EQ(packet(3), 0);

    // More new lines than a page: the page is replaced by the newest ones.
    for (int i = 124; i <= 330; ++i)
        logs().write(kTask, line(i));
    table.refreshLog(kTimeout);
    expectLines(table, 330, 231);
}

TEST_F(ServerTaskLogTest, KindCodeAndParametersSurviveTheWire)
{
    const int kTask = freshTaskId();
    logs().write(kTask, QStringLiteral("Нет связи\nс автоматом"), true, 42,
                                     {QStringLiteral("a\tb"), QStringLiteral("c\nd"), QStringLiteral("e\rf")});
    logs().write(kTask, QStringLiteral("Связь восстановлена"));
    TLogTable table;
    attach(table, kTask);
    table.refreshLog(kTimeout);
    ASSERT_EQ(table.recordCount(), 2); // a line break in a text does not split the line

    auto f = [&](const char* name) { return table.fieldByName(QString::fromLatin1(name)); };
    table.first();
    EXPECT_EQ(f("descr")->asString(), QStringLiteral("Связь восстановлена"));
    EXPECT_TRUE(f("type")->isNull());
    EXPECT_TRUE(f("code")->isNull());
    table.next();
    EXPECT_EQ(f("type")->asInteger(), 1);
    EXPECT_EQ(f("code")->asInteger(), 42);
    EXPECT_EQ(f("param1")->asString(), QStringLiteral("a\tb"));
    EXPECT_EQ(f("param2")->asString(), QStringLiteral("c\nd"));
    EXPECT_EQ(f("param3")->asString(), QStringLiteral("e\rf"));
    EXPECT_TRUE(f("dt")->asDateTime().isValid());
    EXPECT_EQ(f("fileName")->asString(), TStepLog::fileName(kTask));
    EXPECT_NE(f("descr")->asString(), QString::fromLatin1(TLogTable::kIncorrectRecord));
}

TEST_F(ServerTaskLogTest, TheThreadFollowsARunningTaskToItsEnd)
{
    // A run by type clearing a history long past: a few steps, then done.
    const int kTask = TSystemRequests(*client).startStepByType(
        5, QStringLiteral("Очистка"),
        QStringLiteral("<parameters><parameter><name>UpTo</name><type>date</type>"
                       "<expression>current_date - 4000</expression><isExpression>true</isExpression>"
                       "</parameter></parameters>"),
        QStringLiteral("<params/>"), true);
    TLogTable table;
    table.setJClient(client.get());
    table.setStepID(kTask);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return table.active() && descrAt(table, 0) == QStringLiteral("Задача выполнена"); }, 20000))
        << descrs(table).join(QLatin1Char('|')).toStdString();
    const QStringList lines = descrs(table);
    EXPECT_EQ(lines.last(), QStringLiteral("Задача \"Очистка\" запущена"));
    // A finished task writes nothing more, however often it is asked.
    const int sent = table.thread().sentCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.thread().sentCount() >= sent + 2; }, 20000));
    EXPECT_EQ(table.recordCount(), lines.size());
    EXPECT_EQ(TSystemRequests(*client).getStepLastMessage(kTask), QStringLiteral("Задача выполнена"));
}

TEST_F(ServerTaskLogTest, ATaskWithoutALogGivesEmptyPages)
{
    TLogTable table;
    attach(table, freshTaskId());
    table.refreshLog(kTimeout);
    table.nextPage(kTimeout);
    table.lastPage(kTimeout);
    EXPECT_FALSE(table.active() && !table.isEmpty());
}

TEST_F(ServerTaskLogTest, APositionOfAnotherFileCountsAsNone)
{
    const int kTask = freshTaskId();
    TStepLog log = logs();
    for (int i = 1; i <= 3; ++i)
        log.write(kTask, line(i));
    const QString other = TStepLog::fileName(kTask + 1);
    EXPECT_EQ(log.refresh(kTask, other, 1000000).count(line(1)), 1);
    EXPECT_EQ(log.newer(kTask, other, 1000000).count(line(3)), 1);
    EXPECT_EQ(log.older(kTask, other, 0).count(line(3)), 1);
    EXPECT_TRUE(log.older(kTask, TStepLog::fileName(kTask), 0).isEmpty());
}

// The log is a file of the data folder: Windows-1251 lines ended by CR LF,
// each named by the byte offset it starts at.
TEST_F(ServerTaskLogTest, TheLogIsAFileWhoseOffsetsNameTheLines)
{
    const int kTask = freshTaskId();
    TStepLog log = logs();
    log.write(kTask, QStringLiteral("Ошибка\tсвязи"), true, 7);
    log.write(kTask, QStringLiteral("Готово"));
    QFile f(log.filePath(kTask));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const qsizetype second = bytes.indexOf("\r\n") + 2;
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_TRUE(bytes.mid(0, second).contains("\t\xCE\xF8\xE8\xE1\xEA\xE0\x08\xF1\xE2\xFF\xE7\xE8\r\n"))
        << "Windows-1251, the TAB kept as byte 8";
    EXPECT_TRUE(log.refresh(kTask, QString(), 0)
                    .startsWith(TStepLog::fileName(kTask) + QStringLiteral("\t0\t")));
    EXPECT_TRUE(log.refresh(kTask, TStepLog::fileName(kTask), 0)
                    .startsWith(TStepLog::fileName(kTask) + QStringLiteral("\t%1\t").arg(second)));
}

// Nothing of a log is kept in memory: lines a server wrote before it went
// down page both ways on the next one, as a 250-line log in files alone.
TEST_F(ServerTaskLogTest, ALogWrittenBeforeARestartPagesBothWays)
{
    const int kTask = freshTaskId();
    {
        QDir().mkpath(logs().filePath(kTask).section(u'/', 0, -2));
        QFile f(logs().filePath(kTask));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray head =
            QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")).toLatin1() + "\ti\t\t\t\t\t";
        for (int i = 1; i <= 250; ++i)
            f.write(head + toCp1251(line(i)) + "\r\n");
        // A line its writer has not ended yet is not shown.
        f.write(head + "half");
    }
    TLogTable table;
    attach(table, kTask);
    table.refreshLog(kTimeout);
    expectLines(table, 250, 151);
    table.nextPage(kTimeout);
    expectLines(table, 150, 51);
    table.nextPage(kTimeout);
    expectLines(table, 50, 1);
    table.previousPage(kTimeout);
    expectLines(table, 150, 51);
    table.lastPage(kTimeout);
    expectLines(table, 100, 1);
}

TEST_F(ServerTaskLogTest, AHostilePositionGivesAPageOfWholeLines)
{
    const int kTask = freshTaskId();
    TStepLog log = logs();
    for (int i = 1; i <= 5; ++i)
        log.write(kTask, line(i));
    const QString file = TStepLog::fileName(kTask);
    for (const qint64 shift : {qint64(-100), qint64(3), qint64(1) << 60}) {
        SCOPED_TRACE(shift);
        for (const QString& page : {log.older(kTask, file, shift), log.newer(kTask, file, shift),
                                    log.refresh(kTask, file, shift)}) {
            for (const QString& l : page.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                EXPECT_TRUE(l.startsWith(file + QLatin1Char('\t'))) << l.toStdString();
                EXPECT_TRUE(l.endsWith(line(1)) || l.endsWith(line(2)) || l.endsWith(line(3)) ||
                            l.endsWith(line(4)) || l.endsWith(line(5)))
                    << l.toStdString();
            }
        }
    }
    EXPECT_EQ(log.newer(kTask, file, 3).count(QStringLiteral("Строка")), 4) << "from the line after the one it is in";
}

} // namespace
