/*
 * Tests the task log table from the parsing of one line up to its background thread. ParseLogLine
 * and SplitLogLines are tried alone, then mergeRefresh and replacePage get text directly, with
 * automatic refresh off. The later tests attach the table to a fake server whose handler takes
 * scripted replies from a queue and records the requests. A reply has to be queued before the
 * call, or before the thread gets its client and step, that will consume it.
 */
#include "core/services/LogTable.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace zx;
using namespace zx::test;

namespace {

// Stands in the description of a line that could not be read, both in the parsed result and in the
// row made from it.
const QString kIncorrect = QStringLiteral("INCORRECT LOG RECORD");

// ---- Line format -------------------------------------------------------------------

struct LineCase {
    const char* name;
    QString line;
    bool valid;
    QString fileName;
    qint64 shift;
    bool isError;
    // Empty when the code field is blank or was not reached, which keeps "no code" apart from code
    // 0.
    std::optional<int> code;
    QString param1;
    QString descr;
};

// Fields are read from left to right up to the first that fails, and an invalid line keeps what
// came before. With the code "x1" the file, shift 9 and the error flag survive; with the shift
// "abc" just the file does.
class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, ReadsTheFieldsItCan)
{
    const LineCase& c = GetParam();
    const TLogLine line = ParseLogLine(c.line);
    EXPECT_EQ(line.valid, c.valid);
    EXPECT_EQ(line.fileName, c.fileName);
    EXPECT_EQ(line.shift, c.shift);
    EXPECT_EQ(line.isError, c.isError);
    EXPECT_EQ(line.code, c.code);
    EXPECT_EQ(line.param1, c.param1);
    EXPECT_EQ(line.descr, c.descr);
}

// Nine fields make a whole line. With eight, as in NoDescrTab, the tab that opens the description
// is absent and the line counts as invalid.
QString tabs(std::initializer_list<QString> fields)
{
    return QStringList(fields).join(QLatin1Char('\t'));
}

const QString kDt = QStringLiteral("05.03.2024 14:07:09.123");
const QString F = QStringLiteral("log1");

// In parameters the characters 0x0b, 0x08 and 0x0c turn into line feed, tab and carriage return,
// which could not stand there raw without splitting the record. The description comes last, so it
// keeps its tabs and its 0x0b as they are. The literals are split after a hex escape because a
// following b or c would count as one more hex digit. 8589934593 is 2^33 + 1, which 32 bits would
// cut down to 1. 31.02.2024 has the right shape but is no day of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLine,
    ::testing::Values(
        LineCase{"Full", tabs({F, "120", kDt, "i", "42", "a", "b", "c", "Задача начата"}), true, F, 120, false, 42,
                 "a", "Задача начата"},
        LineCase{"LowerE", tabs({F, "1", kDt, "e", "1", "", "", "", "x"}), true, F, 1, true, 1, "", "x"},
        LineCase{"UpperE", tabs({F, "1", kDt, "E", "1", "", "", "", "x"}), true, F, 1, true, 1, "", "x"},
        LineCase{"DescrKeepsTabs", tabs({F, "7", kDt, "", "3", "", "", "", "one\ttwo"}), true, F, 7, false, 3, "",
                 "one\ttwo"},
        LineCase{"ParamEscapes", tabs({F, "7", kDt, "", "3", QStringLiteral("a\x0b" "b\x08" "c\x0c"), "", "",
                                       QStringLiteral("d\x0b")}),
                 true, F, 7, false, 3, "a\nb\tc\r", QStringLiteral("d\x0b")},
        LineCase{"EmptyCodeIsNull", tabs({F, "7", kDt, "", "", "", "", "", "x"}), true, F, 7, false, std::nullopt, "",
                 "x"},
        LineCase{"EmptyDescr", tabs({F, "7", kDt, "", "3", "p", "", "", ""}), true, F, 7, false, 3, "p", ""},
        LineCase{"BigShift", tabs({F, "8589934593", kDt, "", "3", "", "", "", "x"}), true, F, 8589934593LL, false, 3,
                 "", "x"},
        LineCase{"NoTab", "just text", false, "", 0, false, std::nullopt, "", kIncorrect},
        LineCase{"BadShift", tabs({F, "abc", kDt, "", "3", "", "", "", "x"}), false, F, 0, false, std::nullopt, "",
                 kIncorrect},
        LineCase{"BadDate", tabs({F, "9", "31.02.2024 10:00:00.000", "", "3", "", "", "", "x"}), false, F, 9, false,
                 std::nullopt, "", kIncorrect},
        LineCase{"BadCode", tabs({F, "9", kDt, "e", "x1", "", "", "", "x"}), false, F, 9, true, std::nullopt, "",
                 kIncorrect},
        LineCase{"NoDescrTab", tabs({F, "9", kDt, "", "3", "p1", "p2", "p3"}), false, F, 9, false, 3, "p1",
                 kIncorrect}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogLineTime, ReadsDayMonthYearAndMilliseconds)
{
    const TLogLine line = ParseLogLine(tabs({F, "1", kDt, "", "1", "", "", "", ""}));
    EXPECT_EQ(line.dt, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
}

TEST(LogLines, SplitsOnEveryLineBreakAndDropsEmptyLines)
{
    // A lone carriage return ends a line too. The empty piece between two breaks is dropped, so
    // "\r\n" and "\n\n" leave no blank line behind.
    EXPECT_EQ(SplitLogLines(QStringLiteral("a\r\nb\n\nc\rd\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_TRUE(SplitLogLines(QString()).isEmpty());
    EXPECT_TRUE(SplitLogLines(QStringLiteral("\r\n")).isEmpty());
}

// ---- Merge rules ---------------------------------------------------------------------

// Lines first..last in the order the server sends them: the newest last.
QString lines(int first, int last, const QString& file = QStringLiteral("f"))
{
    // A line carries its number twice, as the shift and as L1, L2 and so on in the description, so
    // a test can recognise a row by either.
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << tabs({file, QString::number(i), kDt, "", "1", "", "", "", QStringLiteral("L%1").arg(i)});
    return out.join(QLatin1Char('\n'));
}

// Row 0 is the newest line. The field yields a floating-point number, which holds whole shifts
// exactly up to 2^53.
qint64 shiftAt(TLogTable& t, int row)
{
    return qint64(t.fieldByName(QStringLiteral("shift"))->floatAt(t.recordAt(row)));
}
// Tells which refresh brought the row: 0 for the first one after a page or a new step, then 1 and
// up.
int packetAt(TLogTable& t, int row)
{
    return int(t.fieldByName(QStringLiteral("packet_no"))->intAt(t.recordAt(row)));
}

// Refresh puts lines on top of the rows already held; Page swaps the rows for the new ones.
enum class Op { Refresh, Page };

struct MergeStep {
    Op op;
    int first; // 0 with last 0: an empty reply
    int last;
};

struct MergeCase {
    const char* name;
    std::vector<MergeStep> steps;
    int rows;
    qint64 top;
    qint64 bottom;
    int topPacket;
    int bottomPacket;
    // fetchCounter() after the last step. It is -1 before the first refresh that brings lines and
    // again after a page that brings some; a refresh with lines raises it by one, an empty reply
    // leaves it alone.
    int counter;
};

class LogMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(LogMerge, KeepsTheNewestHundredNewestFirst)
{
    const MergeCase& c = GetParam();
    TLogTable table;
    // Keeps the thread from fetching, so that the steps alone change the rows and the counter.
    table.setAutoRefresh(false);
    for (const MergeStep& s : c.steps) {
        const QString text = s.first == 0 && s.last == 0 ? QString() : lines(s.first, s.last);
        if (s.op == Op::Refresh)
            table.mergeRefresh(text);
        else
            table.replacePage(text);
    }
    ASSERT_EQ(table.recordCount(), c.rows);
    EXPECT_EQ(table.fetchCounter(), c.counter);
    // An empty table has no row 0 whose edges could be read.
    if (c.rows == 0)
        return;
    EXPECT_EQ(shiftAt(table, 0), c.top);
    EXPECT_EQ(shiftAt(table, c.rows - 1), c.bottom);
    EXPECT_EQ(packetAt(table, 0), c.topPacket);
    EXPECT_EQ(packetAt(table, c.rows - 1), c.bottomPacket);
    // Requests take their position from these edges, so they have to agree with the first and last
    // row.
    EXPECT_EQ(table.topShift(), c.top);
    EXPECT_EQ(table.bottomShift(), c.bottom);
    EXPECT_EQ(table.topFileName(), QStringLiteral("f"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogMerge,
    ::testing::Values(
        MergeCase{"FirstRefresh", {{Op::Refresh, 1, 3}}, 3, 3, 1, 0, 0, 0},
        MergeCase{"SecondRefreshIsPacketOne", {{Op::Refresh, 1, 3}, {Op::Refresh, 4, 5}}, 5, 5, 1, 1, 0, 1},
        MergeCase{"ThreeIntoAFullTableDropTheOldestThree", {{Op::Refresh, 1, 100}, {Op::Refresh, 101, 103}}, 100,
                  103, 4, 1, 0, 1},
        MergeCase{"HundredOrMoreReplaceEveryRow", {{Op::Refresh, 1, 10}, {Op::Refresh, 11, 130}}, 100, 130, 31, 1,
                  1, 1},
        MergeCase{"EmptyRefreshChangesNothing", {{Op::Refresh, 1, 3}, {Op::Refresh, 0, 0}}, 3, 3, 1, 0, 0, 0},
        MergeCase{"EmptyFirstRefresh", {{Op::Refresh, 0, 0}}, 0, 0, 0, 0, 0, -1},
        MergeCase{"PageReplaces", {{Op::Refresh, 50, 60}, {Op::Refresh, 61, 62}, {Op::Page, 1, 5}}, 5, 5, 1, 0, 0, -1},
        MergeCase{"RefreshAfterAPageIsPacketZero", {{Op::Refresh, 50, 60}, {Op::Page, 1, 5}, {Op::Refresh, 6, 6}}, 6,
                  6, 1, 0, 0, 0},
        MergeCase{"EmptyPageKeepsTheRows", {{Op::Refresh, 1, 3}, {Op::Refresh, 4, 4}, {Op::Page, 0, 0}}, 4, 4, 1, 1,
                  0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogTableRows, AnUnreadableLineIsAddedAsIncorrect)
{
    TLogTable table;
    table.setAutoRefresh(false);
    table.mergeRefresh(lines(1, 1) + QStringLiteral("\ngarbage"));
    ASSERT_EQ(table.recordCount(), 2);
    // The garbage came last in the text and therefore counts as the newest line, which puts it
    // above L1.
    table.first();
    EXPECT_EQ(table.fieldByName(QStringLiteral("descr"))->asString(), kIncorrect);
    table.next();
    EXPECT_EQ(table.fieldByName(QStringLiteral("descr"))->asString(), QStringLiteral("L1"));
}

TEST(LogTableRows, FieldsAreFilledFromTheLine)
{
    TLogTable table;
    table.setAutoRefresh(false);
    table.mergeRefresh(tabs({F, "12", kDt, "E", "77", QStringLiteral("x\x0by"), "q", "r", "Ошибка\tсвязи"}));
    table.first();
    auto f = [&](const char* name) { return table.fieldByName(QString::fromLatin1(name)); };
    EXPECT_EQ(f("fileName")->asString(), F);
    EXPECT_EQ(f("shift")->asFloat(), 12.0);
    EXPECT_EQ(f("dt")->asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
    // An error line stores 1. The line marked i further down leaves the field null rather than 0.
    EXPECT_EQ(f("type")->asInteger(), 1);
    EXPECT_EQ(f("code")->asInteger(), 77);
    EXPECT_EQ(f("param1")->asString(), QStringLiteral("x\ny"));
    EXPECT_EQ(f("param2")->asString(), QStringLiteral("q"));
    EXPECT_EQ(f("descr")->asString(), QStringLiteral("Ошибка\tсвязи"));
    EXPECT_TRUE(f("codeDescr")->isNull());

    table.mergeRefresh(tabs({F, "13", kDt, "i", "1", "", "", "", "ok"}));
    // The merged line went on top, so the table has to be moved to its first row again before the
    // fields show it.
    table.first();
    EXPECT_TRUE(f("type")->isNull());
}

TEST(LogTableState, ANewStepClosesTheTableAndRestartsTheCount)
{
    TLogTable table;
    table.setAutoRefresh(false);
    table.setStepID(4);
    table.mergeRefresh(lines(1, 3));
    table.mergeRefresh(lines(4, 4));
    ASSERT_EQ(table.fetchCounter(), 1);
    // A new step drops what belonged to the old one: rows, counter, fetch time and edges. Edges
    // left in place would make the next request ask for a position in the other step's log.
    table.setStepID(5);
    EXPECT_FALSE(table.active());
    EXPECT_EQ(table.fetchCounter(), -1);
    EXPECT_EQ(table.lastFetchMs(), 0);
    EXPECT_EQ(table.topFileName(), QString());
    EXPECT_EQ(table.topShift(), 0);
    table.mergeRefresh(lines(1, 1));
    // The count restarted at -1, so this first merge is packet 0 again, not 2.
    EXPECT_EQ(packetAt(table, 0), 0);
}

TEST(LogTableState, RequestParamsCarryTheEdgesOfTheRows)
{
    TLogTable table;
    table.setAutoRefresh(false);
    table.setStepID(9);
    // Without rows there is no edge to start from, and the four kinds carry the step, an empty
    // file name and position 0.
    for (uint16_t kind : {37, 38, 39, 40}) {
        SCOPED_TRACE(kind);
        const auto params = table.requestParams(kind);
        ASSERT_EQ(params.size(), 3u);
        EXPECT_EQ(params[0].toInt(), 9);
        EXPECT_EQ(params[1].toString(), QString());
        EXPECT_EQ(params[2].toInt64(), 0);
    }
    table.mergeRefresh(lines(5, 7, QStringLiteral("a.log")));
    // With rows 5 to 7 held, 37 and 39 start from the newest line, 7, while 38 and 40 start from
    // the oldest, 5.
    struct Case {
        uint16_t kind;
        qint64 position;
    } cases[] = {{37, 7}, {38, 5}, {39, 7}, {40, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto params = table.requestParams(c.kind);
        EXPECT_EQ(params[1].toString(), QStringLiteral("a.log"));
        EXPECT_EQ(params[2].toInt64(), c.position);
        // Checked apart from the value, because toInt64() alone would not show that a small
        // position went out in a narrower type. Shifts can exceed 32 bits.
        EXPECT_EQ(params[2].type(), TJValueType::Int64);
    }
}

TEST(LogTableState, PeriodBelowOneBecomesOne)
{
    TLogTable table;
    // 0 and -5 are both raised to 1 when set, so the getter does not return the number that was
    // passed in.
    table.setAutoRefreshPeriod(0);
    EXPECT_EQ(table.AutoRefreshPeriod(), 1);
    table.setAutoRefreshPeriod(-5);
    EXPECT_EQ(table.AutoRefreshPeriod(), 1);
}

// ---- Against a server -------------------------------------------------------------

// A task log on the server: kinds 37-40 answer with scripted lines and record
// what they were asked.
class LogServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) {
            // Other kinds get the default answer and are not recorded, which leaves just log
            // requests in asked for the tests to count.
            if (b.requests.empty() || b.requests[0].kind < 37 || b.requests[0].kind > 40) {
                c.respond(b, FakeServer::defaultAnswer(b));
                return;
            }
            QString text;
            int delayMs = 0;
            {
                // Guards the lists and the error text. It is released before the sleep below, so a
                // delayed answer does not block reply() or requests() in the test.
                std::lock_guard lock(mutex);
                asked.push_back(b.requests[0]);
                askedOn.push_back(b.connection);
                // With the queue empty the text stays empty and the answer means "no new lines",
                // so the thread can go on asking without more scripted replies.
                if (!replies.empty()) {
                    text = replies.front().first;
                    delayMs = replies.front().second;
                    replies.erase(replies.begin());
                }
                // Takes precedence over a scripted reply, which has already left the queue by
                // then, and stays in force for later log requests until the text is cleared.
                if (!errorText.isEmpty()) {
                    FakeResponse r;
                    r.errorCode = 1;
                    r.message = errorText;
                    c.respond(b, r);
                    return;
                }
            }
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            FakeResponse r;
            r.entries.push_back(FakeEntry{{TJValue(text)}, {}});
            c.respond(b, r);
        });
        // Sets the client up without connecting it; the thread tests rely on that when they check
        // isConnected() and the number of connections.
        PrepareClient(client, server);
    }

    // Replies are handed out first in, first out, one per log request, whoever sends it: the test
    // or the table's thread.
    void reply(const QString& text, int delayMs = 0)
    {
        std::lock_guard lock(mutex);
        replies.emplace_back(text, delayMs);
    }
    std::vector<FakeRequest> requests()
    {
        std::lock_guard lock(mutex);
        return asked;
    }

    // The handler uses these members. They are declared ahead of server, so they are destroyed
    // after it.
    std::mutex mutex;
    std::vector<std::pair<QString, int>> replies;
    std::vector<FakeRequest> asked;
    std::vector<int> askedOn;
    QString errorText;
    FakeServer server;
    TJClient client;
};

TEST_F(LogServerTest, PageRequestsSendTheEdgeTheyPageFrom)
{
    TLogTable table;
    table.setAutoRefresh(false);
    table.setJClient(&client);
    table.setStepID(12);

    reply(lines(10, 20, QStringLiteral("t.log")));
    table.refreshLog(30);
    reply(lines(1, 5, QStringLiteral("t.log")));
    table.nextPage(30);
    reply(lines(6, 9, QStringLiteral("t.log")));
    table.previousPage(30);
    reply(QString());
    table.lastPage(30);

    const auto r = requests();
    ASSERT_EQ(r.size(), 4u);
    struct Expect {
        uint16_t kind;
        QString file;
        qint64 position;
    } expect[] = {{37, QString(), 0}, {38, QStringLiteral("t.log"), 10}, {39, QStringLiteral("t.log"), 5},
                  {40, QStringLiteral("t.log"), 6}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].kind, expect[i].kind);
        ASSERT_EQ(r[i].params.size(), 3u);
        EXPECT_EQ(r[i].params[0].toInt(), 12);
        EXPECT_EQ(r[i].params[1].toString(), expect[i].file);
        EXPECT_EQ(r[i].params[2].toInt64(), expect[i].position);
    }
    // The empty last page left the previous page in place.
    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(table.topShift(), 9);
}

TEST_F(LogServerTest, PagingToOlderLinesSwitchesAutoRefreshOff)
{
    TLogTable table;
    table.setJClient(&client);
    table.setAutoRefreshPeriod(3600); // the thread fetches once and then idles
    struct Case {
        const char* name;
        void (TLogTable::*page)(int);
        bool autoRefreshAfter;
    } cases[] = {{"refresh", &TLogTable::refreshLog, true},
                 {"previous", &TLogTable::previousPage, true},
                 {"next", &TLogTable::nextPage, false},
                 {"last", &TLogTable::lastPage, false}};
    // Refresh and previous move towards the newest lines and keep following the log. Next and last
    // show older lines, and an automatic merge would put new lines on top of that old page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set anew for each case, since next and last leave it off.
        table.setAutoRefresh(true);
        reply(QString());
        (table.*c.page)(30);
        EXPECT_EQ(table.AutoRefresh(), c.autoRefreshAfter);
    }
}

TEST_F(LogServerTest, ErrorsReachTheCallerAndLeaveTheRows)
{
    TLogTable table;
    table.setAutoRefresh(false);
    try {
        table.nextPage(30);
        // FAIL() returns from the test instead of throwing, so the catch below does not see it.
        FAIL() << "no error without a connection";
    } catch (const Error& e) {
        // The text names refreshLog although nextPage was called.
        EXPECT_EQ(e.message(), QStringLiteral("Property JClient is not defined (TLogTable.refreshLog)."));
    }

    table.setJClient(&client);
    table.setStepID(3);
    reply(lines(1, 2));
    table.refreshLog(30);
    {
        // From here the handler refuses log requests, after two rows have been loaded that the
        // failed call must not touch.
        std::lock_guard lock(mutex);
        errorText = QStringLiteral("Задача не найдена");
    }
    try {
        table.previousPage(30);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Задача не найдена"))) << e.message().toStdString();
    }
    EXPECT_EQ(table.recordCount(), 2);
    // The failed call also has to tidy up: controls are enabled again and no request stays behind
    // in the client's pending batch. Having no batch at all counts as 0.
    EXPECT_FALSE(table.controlsDisabled());
    EXPECT_EQ(client.pendingBatch() ? client.pendingBatch()->count() : 0, 0);
}

TEST_F(LogServerTest, ForgetsAConnectionDestroyedFirst)
{
    TLogTable table;
    table.setAutoRefresh(false);
    {
        // This client dies before the table does. Afterwards the table has to report no connection
        // instead of keeping a pointer to a destroyed object.
        TJClient shortLived;
        table.setJClient(&shortLived);
        EXPECT_EQ(table.JClient(), &shortLived);
    }
    EXPECT_EQ(table.JClient(), nullptr);
}

// ---- The thread ---------------------------------------------------------------------

struct IdleCase {
    const char* name;
    bool withClient;
    int stepID;
    bool autoRefresh;
};

// Each case takes away one of the three things the thread needs before it sends: a connection, a
// step other than 0, and automatic refresh.
class LogThreadIdle : public LogServerTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(LogThreadIdle, SendsNothing)
{
    const IdleCase& c = GetParam();
    TLogTable table;
    table.setAutoRefresh(c.autoRefresh);
    if (c.withClient)
        table.setJClient(&client);
    table.setStepID(c.stepID);
    const int start = table.thread().cycleCount();
    // Counting rounds instead of sleeping shows that the thread was running and chose not to send.
    // The start is read after the settings are made, so the five rounds are counted under them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.thread().cycleCount() >= start + 5; }, 10000));
    EXPECT_EQ(table.thread().sentCount(), 0);
    EXPECT_EQ(server.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogThreadIdle,
                         ::testing::Values(IdleCase{"NoConnection", false, 5, true},
                                           IdleCase{"NoStep", true, 0, true},
                                           IdleCase{"AutoRefreshOff", true, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogServerTest, TheThreadMergesNewLinesOverItsOwnConnection)
{
    reply(lines(1, 2, QStringLiteral("s.log")));
    reply(lines(3, 3, QStringLiteral("s.log")));
    TLogTable table;
    table.setJClient(&client);
    table.setStepID(8);
    // Seeing exactly 2 depends on the pause between two fetches. If both replies were merged
    // between two looks at the count, it would go straight to 3 and this wait would time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.recordCount() == 2; }, 10000));
    EXPECT_EQ(packetAt(table, 0), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.recordCount() == 3; }, 10000));
    EXPECT_EQ(packetAt(table, 0), 1);
    EXPECT_EQ(shiftAt(table, 0), 3);

    const auto r = requests();
    // At least two, because the thread keeps asking after the scripted replies are used up.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].params[1].toString(), QString());
    EXPECT_EQ(r[1].params[0].toInt(), 8);
    EXPECT_EQ(r[1].params[1].toString(), QStringLiteral("s.log"));
    // The second request starts from the newest line of the first reply, shift 2, and so brings
    // just what came after it.
    EXPECT_EQ(r[1].params[2].toInt64(), 2);
    EXPECT_FALSE(client.isConnected()); // the table's own connection stayed idle
}

TEST_F(LogServerTest, ALateReplyIsNeverReadAsTheNextOne)
{
    // Answers after 600 ms, while the thread gives up after 100. The line is written out by hand
    // so that its file and description differ from those of the reply that should arrive.
    reply(QStringLiteral("late\t1\t") + kDt + QStringLiteral("\t\t1\t\t\t\tLATE"), 600);
    reply(lines(2, 2));
    TLogTable table;
    // Set before the client and the step, so that the very first request already runs with the
    // short wait.
    table.thread().setReplyWaitMs(100);
    table.setJClient(&client);
    table.setStepID(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.recordCount() == 1; }, 10000));
    EXPECT_GE(table.thread().abandonedCount(), 1);
    table.first();
    EXPECT_EQ(table.fieldByName(QStringLiteral("descr"))->asString(), QStringLiteral("L2"));
    // After giving up, the thread needs a new connection: on the old one the late answer would
    // arrive first and be taken for the answer to the next request.
    EXPECT_GE(server.connectionCount(), 2);
}

TEST_F(LogServerTest, DestroyingTheTableWhileAReplyIsAwaitedEndsPromptly)
{
    reply(lines(1, 1), 800);
    auto table = std::make_unique<TLogTable>();
    table->setJClient(&client);
    table->setStepID(8);
    // One request is out and its reply is 800 ms away, so the thread is waiting when the table
    // goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->thread().sentCount() == 1; }, 10000));
    // The destructor has to get the thread out of its wait. No time is measured; a thread that
    // stayed there would show as a hanging test.
    table.reset();
    SUCCEED();
}

} // namespace
