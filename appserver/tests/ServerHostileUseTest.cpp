// zx-server against clients that try to bring it down or in: statements that
// would exhaust the engine, clients that leave or trickle, too many
// connections, password guessing and someone else's password. Every test
// starts its own server, since each sets its own limits.

#include "appserver/FaultSwitches.h"
#include "appserver/LoginThrottle.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/SystemRequests.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/ServerFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

#include <signal.h>

using namespace zx;
using namespace zx::test;

namespace {

// Request kinds as numbers, for the calls that go out through RunRequest or addRequest. Kinds used
// in one or two places stay as literals below; kFaultControl is taken from TFaultSwitches so that
// it follows the server's own value.
constexpr uint16_t kSelect = 1;
constexpr uint16_t kEvaluate = 42;
constexpr uint16_t kChangePassword = 10;
constexpr uint16_t kSendTestEmail = 75;
constexpr uint16_t kFaultControl = TFaultSwitches::kFaultControlKind;

// The condition is never false and the block returns no row, so the statement keeps the engine
// busy until something cancels it. The tests on leaving clients, time budgets and stopping rely on
// its not ending by itself.
const QString kEndless = QStringLiteral("execute block as declare i bigint = 0; begin while (1 = 1) do i = i + 1; end");

// The separator goes between the pieces and not after the last: repeated("1", 3, "+") gives
// "1+1+1". With no separator the pieces simply run together, as the chains of "not " and of
// parentheses need.
QString repeated(const QString& piece, int n, const QString& separator = QString())
{
    QStringList parts;
    parts.reserve(n);
    for (int i = 0; i < n; ++i)
        parts << piece;
    return parts.join(separator);
}

// Turns a refusal into a text to compare. An empty result means that f threw nothing; an exception
// of a type other than Error passes through and fails the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

// connect() carries out the login, so a refused login throws Error here, and
// EXPECT_NO_THROW(loggedIn(s)) is itself a check that the login works. The caller owns the client;
// one that is not kept is destroyed at the end of the statement, which ends its connection.
std::unique_ptr<TJClient> loggedIn(InProcessServer& s, const QString& login = QStringLiteral("Admin"),
                                   const QString& password = QString())
{
    auto c = s.client(login, password);
    c->connect(30);
    return c;
}

// A second client goes on being served.
void expectServed(InProcessServer& s)
{
    // A fresh login, not an existing connection, so this also proves that the server still accepts
    // clients after what the test did to it. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    auto other = loggedIn(s);
    RecordingSink sink;
    Select(*other, sink, QStringLiteral("select 1 + 1 from rdb$database"));
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0][0].toInt(), 2);
}

// ---- Statement texts -------------------------------------------------------------------

struct THostileCase {
    const char* name;
    uint16_t kind;
    // A function and not a finished string, so that a text of up to a megabyte is built when its
    // case runs.
    std::function<QString()> text;
    const char* refusal; // the beginning of the error
};

TEST(ServerStatementLimits, HostileStatementsAreRefusedAndOthersGoOn)
{
    InProcessServer s;
    auto client = loggedIn(s);
    // The counts lie far beyond what the server admits, so these cases need no change when a limit
    // moves a little. The nested IN text closes 100,001 parentheses: 100,000 for the repeated
    // pieces and one for the "in (" of its opening part. It is therefore balanced, as is the text
    // with nested parentheses.
    const THostileCase cases[] = {
        {"a sum of 50,000 terms", kSelect,
         [] { return QStringLiteral("select ") + repeated(QStringLiteral("1"), 50000, QStringLiteral("+"))
                  + QStringLiteral(" from rdb$database"); },
         "Запрос слишком сложный"},
        {"a sum of 100,000 terms to evaluate", kEvaluate,
         [] { return repeated(QStringLiteral("1"), 100000, QStringLiteral("+")); }, "Запрос слишком сложный"},
        {"100,000 nested parentheses", kSelect,
         [] { return QStringLiteral("select ") + repeated(QStringLiteral("("), 100000) + QStringLiteral("1")
                  + repeated(QStringLiteral(")"), 100000) + QStringLiteral(" from rdb$database"); },
         "Запрос слишком сложный"},
        {"20,000 nots", kSelect,
         [] { return QStringLiteral("select 1 from rdb$database where ") + repeated(QStringLiteral("not "), 20000)
                  + QStringLiteral("1 = 1"); },
         "Запрос слишком сложный"},
        {"100,000 nested IN lists", kSelect,
         [] { return QStringLiteral("select 1 from rdb$database where 1 in (") + repeated(QStringLiteral("1 in ("), 100000)
                  + QStringLiteral("1") + repeated(QStringLiteral(")"), 100001); },
         "Запрос слишком сложный"},
        {"a text past the length limit", kSelect,
         [] { return QStringLiteral("select 1 from rdb$database /*") + QString(1100000, QLatin1Char('x'))
                  + QStringLiteral("*/"); },
         "Текст запроса слишком длинный"},
    };
    // The same connection sends the cases one after another, so a refusal that broke it would show
    // in the next case as a wrong message.
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = errorOf([&] {
            if (c.kind == kEvaluate) {
                // An expression to evaluate goes as the sole parameter of its own request kind,
                // without a select around it; the limit on complexity has to hold on this path
                // too.
                RunRequest(*client, kEvaluate, {TJValue(c.text())});
            } else {
                RecordingSink sink;
                Select(*client, sink, c.text());
            }
        });
        // An accepted statement leaves the message empty, and startsWith then fails. The printed
        // part is cut to 200 characters in case an error quotes the huge text.
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.refusal))) << message.left(200).toStdString();
        expectServed(s);
    }
    // The refusing connection itself stays usable.
    EXPECT_NO_THROW(RunRequest(*client, 4));
}

TEST(ServerStatementLimits, TheDeepestAdmittedStatementsRunOnAConnectionsStack)
{
    InProcessServer s;
    auto client = loggedIn(s);
    // Read from the defaults, so the texts below grow with the limit and stay just under it when
    // it changes.
    const int limit = TStatementLimits().maxDepth;
    // Just inside the limit, in each shape the engine recurses on.
    const int n = limit - 10;
    // In the right-nested sum every piece "1+(" brings an operator and a parenthesis, hence n / 2
    // pieces. With a limit of 100, n is 90 and the text holds 45 additions inside 45 pairs of
    // parentheses. The plain sum and the parentheses use n pieces, one level of a single kind
    // each.
    const std::pair<const char*, QString> cases[] = {
        {"sum", QStringLiteral("select ") + repeated(QStringLiteral("1"), n, QStringLiteral("+"))
                    + QStringLiteral(" from rdb$database")},
        {"parentheses", QStringLiteral("select ") + repeated(QStringLiteral("("), n) + QStringLiteral("1")
                            + repeated(QStringLiteral(")"), n) + QStringLiteral(" from rdb$database")},
        {"right-nested sum", QStringLiteral("select ") + repeated(QStringLiteral("1+("), n / 2) + QStringLiteral("1")
                                 + repeated(QStringLiteral(")"), n / 2) + QStringLiteral(" from rdb$database")},
        {"ors", QStringLiteral("select 1 from rdb$database where ")
                    + repeated(QStringLiteral("1 = 0"), n, QStringLiteral(" or "))},
        {"nots", QStringLiteral("select 1 from rdb$database where ") + repeated(QStringLiteral("not "), n)
                     + QStringLiteral("1 = 1")},
        {"cases", QStringLiteral("select ") + repeated(QStringLiteral("case when 1 = 0 then 0 else "), n / 2)
                      + QStringLiteral("1") + repeated(QStringLiteral(" end"), n / 2)
                      + QStringLiteral(" from rdb$database")},
    };
    // The result of errorOf is dropped on purpose, since either outcome is accepted. What decides
    // is expectServed: in-process, a stack overflow in a connection's thread would end the test
    // program itself.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString& sql = text; // clang 14 lets no lambda capture a structured binding
        // The engine may still refuse (its own limits) but never takes the
        // server down.
        errorOf([&] {
            RecordingSink sink;
            Select(*client, sink, sql);
        });
        expectServed(s);
    }
}

TEST(ServerStatementLimits, LargeStatementsOfTheClientStillRun)
{
    // The counterpart of the refusals above: long but flat statements must pass, so a limit
    // tightened too far fails here.
    InProcessServer s;
    auto client = loggedIn(s);
    QStringList values;
    for (int i = 1; i <= 5000; ++i)
        values << QString::number(i);
    // arg() replaces every occurrence of the lowest place marker, so the first call fills both %1
    // and the second fills %2. For i = 7 the condition reads "relation_id >= 7 and relation_id <=
    // 8 or relation_name containing 'X7'", with the r.rdb$ prefixes.
    QStringList conditions;
    for (int i = 0; i < 200; ++i)
        conditions << QStringLiteral("(r.rdb$relation_id >= %1 and r.rdb$relation_id <= %2 or r.rdb$relation_name "
                                     "containing 'X%1')")
                          .arg(i)
                          .arg(i + 1);
    const std::pair<const char*, QString> cases[] = {
        {"an IN list of 5,000 values",
         QStringLiteral("select count(*) from rdb$relations r where r.rdb$relation_id in (") + values.join(", ")
             + QStringLiteral(")")},
        {"a filter of 200 conditions",
         QStringLiteral("select count(*) from rdb$relations r where ") + conditions.join(QStringLiteral(" or "))},
        {"a select of the builder",
         QStringLiteral("select {F first 100} g.id, g.name, u.name as unitName, coalesce(g.price, 0) * (1 + "
                        "coalesce(v.rate, 0) / 100) as priceVat from tdItem g left join tdItem u on u.id = "
                        "g.parent_id left join tdItem v on v.id = g.id where (g.isDeleted = 0) and (g.name "
                        "containing 'a' or g.code between 1 and 1000) order by g.name")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString& sql = text;
        RecordingSink sink;
        const QString message = errorOf([&] { Select(*client, sink, sql); });
        // A name this test guessed wrong would be the engine's complaint, not ours.
        EXPECT_FALSE(message.startsWith(QStringLiteral("Запрос слишком")) || message.startsWith("Текст запроса"))
            << message.toStdString();
        // The two queries on system tables must succeed outright, as their names exist in any
        // Firebird database. The builder's select may fail on a name, so for it only the limit
        // messages are ruled out. The conversion to std::string makes this a comparison of texts
        // and not of pointers.
        if (std::string(name) != "a select of the builder") {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
    }
    // The console's definitions: a procedure with a body of some size.
    QString body;
    // Each pass adds one line with its number in both places: for i = 5, "if (x = 5) then y = y +
    // 5 * 2 - (x / 3);". The 200 lines are steps side by side, so the body gets long without
    // getting deep.
    for (int i = 0; i < 200; ++i)
        body += QStringLiteral("  if (x = %1) then y = y + %1 * 2 - (x / 3);\n").arg(i);
    EXPECT_NO_THROW(ExecSql(*client, QStringLiteral("create procedure pLarge (x integer) returns (y integer) as\n"
                                                    "begin\n  y = 0;\n")
                                         + body + QStringLiteral("  suspend;\nend")));
}

// ---- Work the client left behind ------------------------------------------------------

TEST(ServerCancel, AClientThatLeavesMidStatementFreesItsConnection)
{
    InProcessServer s;
    {
        // The inner block ends the client's life before the server's connection count is checked.
        auto client = loggedIn(s);
        client->clearBatch();
        // The batch is put together by hand because execute() takes the client's own time limit,
        // which this test needs to be short.
        client->addRequest(2)->addParam(TJValue(kEndless));
        // The client gives up after 2 s and closes its socket.
        EXPECT_THROW(client->execute(2), Error);
        client->disconnect();
    }
    // The count can reach zero only if the server ended the endless statement, as that does not
    // finish by itself. The check comes before expectServed, which opens a connection of its own.
    EXPECT_TRUE(s.server().waitFor([&] { return s.server().activeConnections() == 0; }, 10000));
    expectServed(s);
}

TEST(ServerCancel, AStatementPastItsTimeBudgetIsCancelledWithAClearError)
{
    InProcessServer s([](TServerConfig& c) { c.statementTimeoutSec = 1; });
    auto client = loggedIn(s);
    QElapsedTimer t;
    t.start();
    // The budget of 1 s set above comes back in the message, so the exact text also proves that
    // the configured value was the one applied.
    const QString message = errorOf([&] { ExecSql(*client, kEndless); });
    EXPECT_EQ(message, QStringLiteral("Запрос прерван сервером: он выполнялся дольше 1 с."));
    // A wide bound for a busy machine; it separates a cancelled statement from one that merely
    // went on.
    EXPECT_LT(t.elapsed(), 20000);
    // The connection goes on.
    EXPECT_NO_THROW(RunRequest(*client, 4));
}

// Answers that are held whole before they go out (batches that cannot stream)
// are bounded; streamed ones keep the server's memory flat by themselves.
TEST(ServerCancel, AHeldAnswerPastItsMemoryBudgetIsRefused)
{
    InProcessServer s([](TServerConfig& c) {
        // The answer may take 1 MiB, while the threshold for streaming is raised to 2^40 bytes,
        // out of reach, so the answer is held whole and meets the budget. The cast comes before
        // the shift because a 32-bit int cannot be shifted by 40.
        c.statementLimits.maxAnswerBytes = 1 << 20;
        c.streamThreshold = qint64(1) << 40;
    });
    auto client = loggedIn(s);
    RecordingSink sink;
    const QString message = errorOf([&] {
        // Joining the table to itself without a condition squares its row count: 200 fields would
        // give 40,000 rows of two names. A short statement thus produces a large answer.
        Select(*client, sink, QStringLiteral("select a.rdb$field_name, b.rdb$field_name from rdb$fields a, rdb$fields b"));
    });
    EXPECT_EQ(message, QStringLiteral("Ответ на запрос больше 1 МБ: уточните условия отбора."));
    EXPECT_NO_THROW(RunRequest(*client, 4));
}

// ---- Frames and handshakes ---------------------------------------------------------------

TEST(ServerFrames, AFrameOverTheLimitIsRefusedWithItsReason)
{
    InProcessServer s([](TServerConfig& c) { c.maxFrameBytes = 1 << 20; });
    auto client = loggedIn(s);
    const QString message = errorOf([&] {
        // 2 << 20 is 2,097,152 characters, at least one byte each, so the frame is about twice the
        // limit of 1 MiB set above.
        RunRequest(*client, kSelect, {TJValue(QStringLiteral("select 1 from rdb$database where '")
                                              + QString(2 << 20, QLatin1Char('x')) + QStringLiteral("' = ''"))});
    });
    EXPECT_TRUE(message.contains(QStringLiteral("Запрос больше 1 МБ"))) << message.toStdString();
    // Only a new connection is checked here; the test makes no claim about the one that sent the
    // large frame.
    expectServed(s);
}

TEST(ServerHandshake, OneDeadlineForTheWholeHandshakeHoweverTheBytesTrickle)
{
    InProcessServer s([](TServerConfig& c) { c.handshakeTimeoutSec = 2; });
    RawClient raw(s.portText());
    ASSERT_TRUE(raw.isOk());
    // The server speaks first. Its four opening values are read here so that the bytes sent below
    // count as the client's turn in the handshake.
    TWireReader r(raw);
    for (int i = 0; i < 4; ++i)
        r.value();
    // The text takes at least 200 bytes. At one byte every 300 ms it would need a minute, so only
    // the server's deadline of 2 s, reached after about seven bytes, can end the connection within
    // the bounds below.
    QByteArray text;
    TWireWriter(text).value(TJValue(QString(200, QLatin1Char('v'))));
    QElapsedTimer t;
    t.start();
    bool closed = false;
    // One byte every 300 ms: each alone would be within any per-byte wait.
    for (int i = 0; i < text.size() && t.elapsed() < 15000 && !closed; ++i) {
        raw.sendRaw(text.mid(i, 1));
        // The wait for the close also serves as the pause between two bytes, so the loop stops as
        // soon as the server hangs up.
        closed = raw.waitForClose(300);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(t.elapsed(), 8000);
}

TEST(ServerHandshake, AValueLongerThanTheHandshakeNeedsEndsItAtOnce)
{
    InProcessServer s;
    RawClient raw(s.portText());
    TWireReader r(raw);
    for (int i = 0; i < 4; ++i)
        r.value();
    // A text that announces 512 MB: nothing is read or kept for it.
    QByteArray announce;
    // The header is written by hand, since value() would need a real text of the announced length.
    // Only 1,000 bytes follow: a server that waited for the rest would keep the connection open
    // and miss the 5 s below.
    TWireWriter w(announce);
    w.u8(2);
    w.u32(512u << 20);
    raw.sendRaw(announce + QByteArray(1000, 'x'));
    EXPECT_TRUE(raw.waitForClose(5000));
}

TEST(ServerHandshake, NoDatabaseAttachmentBeforeTheLogin)
{
    InProcessServer s;
    auto admin = loggedIn(s);
    // Counted through the administrator's own connection, which is itself among the attachments.
    // That is why the test compares two counts and not one count with a fixed number.
    auto attachments = [&] {
        RecordingSink sink;
        Select(*admin, sink, QStringLiteral("select count(*) from mon$attachments"));
        return sink.rows.at(0).at(0).toInt();
    };
    const int before = attachments();
    // Holds the raw connections open until the test ends; each has read the server's opening
    // values and sent nothing back.
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<RawClient>(s.portText()));
        TWireReader r(*waiting.back());
        for (int v = 0; v < 4; ++v)
            r.value();
    }
    // Six is the administrator plus the five waiting clients. Without this wait the count below
    // could be taken before the server had dealt with them, and would then match without proving
    // anything.
    ASSERT_TRUE(s.server().waitFor([&] { return s.server().activeConnections() == 6; }));
    EXPECT_EQ(attachments(), before);
}

// ---- Connections --------------------------------------------------------------------------

TEST(ServerConnections, AClientOverTheCapIsRefusedWithAText)
{
    InProcessServer s([](TServerConfig& c) { c.maxConnections = 3; });
    std::vector<std::unique_ptr<TJClient>> clients;
    // The clients are kept in the vector because a client that is destroyed gives its place back,
    // and the cap of 3 would not be reached.
    for (int i = 0; i < 3; ++i)
        clients.push_back(loggedIn(s));
    const QString message = errorOf([&] { loggedIn(s); });
    EXPECT_EQ(message, QStringLiteral("Сервер занят: открыто наибольшее число соединений (3). "
                                      "Повторите попытку позже."));
    clients.pop_back();
    // The server learns of the closed connection a little later than the client closes it. Logging
    // in without this wait could still meet the cap.
    ASSERT_TRUE(s.server().waitFor([&] { return s.server().activeConnections() < 3; }));
    EXPECT_NO_THROW(loggedIn(s));
}

// The server's processor time, from /proc.
double cpuSeconds(qint64 pid)
{
    // Returns user and system time together, in seconds, or -1 if the process has no readable
    // entry.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The program's name, field 2, stands in parentheses and may hold spaces, so the split starts
    // after the last ')' and the space behind it. Index 0 is then field 3 of the line, and fields
    // 14 and 15 are at 11 and 12. At 100 ticks a second, 150 and 50 ticks give 2 s.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

TEST(ServerConnections, RunningOutOfDescriptorsDoesNotSpin)
{
    QTemporaryDir dir;
    const QString wrapper = dir.path() + QStringLiteral("/few-descriptors.sh");
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    {
        // The block closes the file before the script is started: this writes out its buffer, and
        // Linux does not execute a file that is still open for writing.
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec replaces the shell without changing the process id, so the number written by "echo
        // $$" is the server's own. The limit has to be set before exec, as the server inherits it.
        // The two-argument arg() fills both markers in one step, so a '%' in the first path is
        // left alone.
        f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nulimit -n 96\nexec '%2' \"$@\"\n")
                    .arg(pidFile, DefaultServerBinary())
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ServerProcess p(wrapper);
    // What the hostile connections left behind shows in the exit code.
    p.setLeakCheck(true);
    ASSERT_TRUE(p.start()) << p.error().toStdString();
    QFile pf(pidFile);
    ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
    const qint64 pid = pf.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);

    // 110 sockets against a limit of 96 descriptors, some of which the server needs for itself.
    // The result of waitForConnected is not checked: the system can complete a connection that the
    // server has not yet accepted.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Beyond the descriptors, and within what the listener queues.
    for (int i = 0; i < 110; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(ServerProcess::host(), p.port());
        sockets.back()->waitForConnected(2000);
    }
    const double before = cpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const double used = cpuSeconds(pid) - before;
    // Allows half of one processor: about 1 s of processor time over the 2 s of sleep. A loop that
    // retried a failing accept without pause would use close to the whole 2 s.
    EXPECT_LT(used, 0.5 * double(t.elapsed()) / 1000.0) << "the server spun";
    sockets.clear();

    // Once connections end, logins work again.
    TJClient c;
    // This server is a separate process, so the client is set up by hand instead of through
    // InProcessServer.
    c.setHost(ServerProcess::host());
    c.setPort(p.portText());
    c.setLogin(QStringLiteral("Admin"));
    c.setServerType(QStringLiteral("ZX"));
    c.setClientVersion(QStringLiteral("5.12"));
    bool in = false;
    // The server needs time to notice the 110 closed sockets and free their descriptors, so the
    // login is tried up to 20 times with half a second between, about 10 s of pauses.
    for (int attempt = 0; attempt < 20 && !in; ++attempt) {
        try {
            c.connect(30);
            in = true;
        } catch (const Error&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    EXPECT_TRUE(in);
    c.disconnect();
    EXPECT_EQ(p.stop(), 0) << p.output().toStdString();
}

TEST(ServerStop, SigtermDuringALongStatementEndsTheServerWithoutWaitingForIt)
{
    ServerProcess p;
    ASSERT_TRUE(p.start()) << p.error().toStdString();
    RawClient raw(p.portText());
    ASSERT_EQ(raw.login(QStringLiteral("Admin"), QString()), 0);
    QByteArray params;
    TWireWriter(params).value(TJValue(kEndless));
    QByteArray f;
    TWireWriter w(f);
    // The request, kind 2 with the endless text, is written as a raw frame and sent without
    // reading an answer. The test thread is thus free to stop the server while the statement runs.
    w.u8('Q');
    w.u8(1);
    w.u16(1);
    w.u16(2);
    w.u16(1);
    w.raw(params);
    raw.send(f);
    // Let it get going in the engine.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QElapsedTimer t;
    t.start();
    const int code = p.stop();
    // The statement would run for an hour; the bound only has to tell "did
    // not wait for it" from "waited", with room for a loaded test machine.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(code, 0) << p.output().toStdString();
}

// ---- Test options ------------------------------------------------------------------------

TEST(ServerTestOptions, WithoutThemNoSwitchesAnswerAndNothingIsRecorded)
{
    InProcessServer s([](TServerConfig& c) {
        c.faults = false;
        c.record = false;
    });
    auto client = loggedIn(s);
    client->clearBatch();
    // If the switch took effect, logins would be refused from here on; the login a few lines below
    // would then throw.
    client->addRequest(kFaultControl)->addParam(TJValue(QStringLiteral("refuse=Закрыто")));
    // executeBatch hands back the error code for comparison, where execute() would throw.
    auto batch = client->executeBatch(30);
    EXPECT_EQ(batch->errorCode, kResponseUnknownKind);
    EXPECT_NO_THROW(loggedIn(s));
    // An ordinary request, so that the empty list below shows that recording is off and not merely
    // that nothing was sent.
    RunRequest(*client, 53, {TJValue(1)});
    EXPECT_TRUE(s.faults().calls().empty());
}

TEST(ServerTestOptions, TheProgramTakesThemOnlyWhenAsked)
{
    ServerProcess p;
    // The option --fault without --faults must keep the program from starting, and the error must
    // name the missing option.
    EXPECT_FALSE(p.start({QStringLiteral("--fault"), QStringLiteral("delay=10")}, false));
    EXPECT_TRUE(p.error().contains(QStringLiteral("--fault needs --faults"))) << p.error().toStdString();

    QProcess help;
    help.start(DefaultServerBinary(), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--record", "--faults", "--max-connections", "--statement-timeout"})
        EXPECT_TRUE(text.contains(option)) << option;
}

TEST(ServerTestOptions, TheRecordKeepsNoPasswords)
{
    InProcessServer s;
    auto client = loggedIn(s);
    // Drops what the login left in the record, so that the checks below see the requests of this
    // test.
    s.faults().clearCalls();
    RunRequest(*client, kChangePassword, {TJValue(QStringLiteral("Admin")), TJValue(QStringLiteral("тайна"))});
    client->clearBatch();
    TRequest* mail = client->addRequest(kSendTestEmail);
    // The parameters go by position. The mail password "почта-тайна" contains "тайна", the new
    // account password, so one search finds either of them in the record.
    for (const TJValue& v : {TJValue(QStringLiteral("smtp.example")), TJValue(25), TJValue(false),
                             TJValue(QStringLiteral("user")), TJValue(QStringLiteral("почта-тайна")),
                             TJValue(QStringLiteral("a@b")), TJValue(QStringLiteral("A")),
                             TJValue(QStringLiteral("c@d")), TJValue(QString()), TJValue(QString()),
                             TJValue(QStringLiteral("s")), TJValue(QStringLiteral("t"))})
        mail->addParam(v);
    // No mail server of that name takes it; the request is recorded all the same.
    EXPECT_THROW(client->execute(30), Error);
    for (const TFaultSwitches::TCall& c : s.faults().calls())
        for (const TJValue& v : c.params)
            EXPECT_FALSE(v.toString().contains(QStringLiteral("тайна"))) << c.kind;
    // Without this the loop above would also pass on an empty record. The login is kept while the
    // password is left out, so the record still tells whose password was changed.
    ASSERT_EQ(s.faults().callsOfKind(kChangePassword).size(), 1u);
    EXPECT_EQ(s.faults().callsOfKind(kChangePassword)[0].params.at(0).toString(), QStringLiteral("Admin"));
}

TEST(ServerTestOptions, TheRecordIsBoundedInBytes)
{
    TFaultSwitches f;
    // Twenty calls of 4 MiB come to 80 MiB in all. The number i travels with each call to tell
    // later which of them were kept.
    const QByteArray big(4 << 20, 'x');
    for (int i = 0; i < 20; ++i)
        f.record(1, 2, {TJValue::fromBytes(big), TJValue(i)});
    qint64 bytes = 0;
    for (const TFaultSwitches::TCall& c : f.calls())
        for (const TJValue& v : c.params)
            bytes += v.bytes().size();
    EXPECT_LE(bytes, TFaultSwitches::kMaxRecordedBytes);
    ASSERT_FALSE(f.calls().empty());
    EXPECT_EQ(f.calls().back().params.at(1).toInt(), 19); // the newest stay
}

// ---- Passwords -------------------------------------------------------------------------------

TEST(ServerPasswords, AUserChangesOnlyHisOwnPassword)
{
    InProcessServer s;
    auto ivanov = loggedIn(s, QStringLiteral("ivanov"), QStringLiteral("123"));
    // The request names another user than the one logged in. The refusal has to come from the
    // server, which compares the name with the connection's own login.
    const QString refusal =
        errorOf([&] { TSystemRequests(*ivanov).changePassword(QStringLiteral("Admin"), QStringLiteral("взлом")); });
    EXPECT_EQ(refusal, QStringLiteral("Можно сменить только свой пароль."));
    EXPECT_NO_THROW(loggedIn(s)); // Admin's empty password still holds

    // His own, whatever the case of the login.
    EXPECT_NO_THROW(TSystemRequests(*ivanov).changePassword(QStringLiteral("IVANOV"), QStringLiteral("новый")));
    EXPECT_NO_THROW(loggedIn(s, QStringLiteral("ivanov"), QStringLiteral("новый")));

    // The administrator, whatever the case of his login, sets anyone's.
    auto admin = loggedIn(s, QStringLiteral("ADMIN"));
    EXPECT_NO_THROW(TSystemRequests(*admin).changePassword(QStringLiteral("ivanov"), QStringLiteral("123")));
    EXPECT_NO_THROW(loggedIn(s, QStringLiteral("ivanov"), QStringLiteral("123")));
}

// ---- Password guessing --------------------------------------------------------------------

TEST(LoginThrottle, DelaysGrowAfterTheFreeFailuresAndASuccessResets)
{
    // The values, times in milliseconds: 5 free failures, a memory of 60000, a first delay of
    // 1000, a longest delay of 8000, and 20000 as the longest wait a client is given. The clock is
    // passed in as a number, so the test runs without sleeping.
    TLoginThrottle t({5, 60000, 1000, 8000, 20000});
    const QString a = QStringLiteral("10.0.0.1");
    qint64 now = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.admit(a, now), 0);
        t.failed(a, now);
    }
    // The delay doubles with each failure and stops at 8000. Each pass waits as long as it was
    // told and fails again, so now goes through 1000, 3000, 7000, 15000 and 23000.
    const qint64 expected[] = {1000, 2000, 4000, 8000, 8000};
    for (qint64 wait : expected) {
        EXPECT_EQ(t.admit(a, now), wait);
        now += wait;
        t.failed(a, now);
    }
    EXPECT_EQ(t.admit(QStringLiteral("10.0.0.2"), now), 0); // another address is not slowed
    now += 8000;
    t.succeeded(a);
    EXPECT_EQ(t.admit(a, now), 0);
}

TEST(LoginThrottle, AttemptsAtOnceQueueAndFailuresAgeOut)
{
    // The same policy as above. Failures are placed at 0 and at 100, so the last check at 60100
    // falls exactly 60000 after the newest one.
    TLoginThrottle t({5, 60000, 1000, 8000, 20000});
    const QString a = QStringLiteral("10.0.0.1");
    for (int i = 0; i < 5; ++i)
        t.failed(a, 0);
    // Three connections at the same moment: their checks are spaced.
    EXPECT_EQ(t.admit(a, 0), 1000);
    EXPECT_EQ(t.admit(a, 0), 2000);
    EXPECT_EQ(t.admit(a, 0), 3000);
    // Past the longest wait the client would sit out: refused at once.
    for (int i = 0; i < 20; ++i)
        t.failed(a, 100);
    // With the delay at its cap of 8000, a few queued attempts go past the longest wait of 20000.
    // Then admit() returns -1, which means refusal and not a time, and the loop stops on it.
    qint64 last = 0;
    for (int i = 0; i < 5 && last >= 0; ++i)
        last = t.admit(a, 100);
    EXPECT_EQ(last, -1);
    // A minute later the failures no longer count.
    EXPECT_EQ(t.admit(a, 60100), 0);
}

TEST(ServerLogins, RepeatedFailuresFromOneAddressAreSlowedAndASuccessResets)
{
    InProcessServer s([](TServerConfig& c) {
        // Shorter delays than the unit tests use, because here the waiting is real.
        c.loginPolicy.firstDelayMs = 1000;
        c.loginPolicy.maxDelayMs = 2000;
    });
    // Gives the error text, empty for a successful login, and the time the whole attempt took,
    // including any delay the server imposed.
    auto attempt = [&](const QString& password) {
        QElapsedTimer t;
        t.start();
        auto c = s.client(QStringLiteral("ivanov"), password);
        const QString message = errorOf([&] { c->connect(30); });
        return std::make_pair(message, t.elapsed());
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(attempt(QStringLiteral("wrong")).first, QStringLiteral("Неверное имя пользователя или пароль"));
    // The five failures before this one were free; the sixth waits 1 s and the seventh 2 s. The
    // text is the same as for an undelayed failure. Only lower bounds are checked, as a slow
    // machine can add time but not take it away.
    const auto sixth = attempt(QStringLiteral("wrong"));
    EXPECT_EQ(sixth.first, QStringLiteral("Неверное имя пользователя или пароль"));
    EXPECT_GE(sixth.second, 1000);
    const auto seventh = attempt(QStringLiteral("wrong"));
    EXPECT_GE(seventh.second, 2000);
    // The right password still gets in, after its wait, and clears the slate.
    EXPECT_TRUE(attempt(QStringLiteral("123")).first.isEmpty());
    // Five quick failures again show that the success reset the count; had it not, the first of
    // them would already be delayed.
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(attempt(QStringLiteral("wrong")).second, 1000);
}

} // namespace
