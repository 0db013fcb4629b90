/*
 * Runs the client against a fake server in the same process and checks what a caller sees when a
 * batch succeeds, stalls, is cancelled or gets a bad answer. A test scripts the server with a
 * handler, runs a batch, then compares the error text and code, the connection state and the
 * server's counts of handshakes and batches. Client waits and server pauses use one manual clock,
 * so an hour's time-out passes without real waiting. Handlers act while the test body is blocked
 * inside the client, so flags used by both sides are atomic. The handshake count tells a reused
 * connection (1) from a reconnect (2).
 */
#include "core/connection/AccessValidator.h"
#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zx;
using namespace zx::test;

namespace {

// Compared literally with the client's message, so a change of wording there must be repeated
// here. It arrives with code 1, both from a real time-out and from cancelExecution(1).
const QString kTimeoutText = QStringLiteral("Превышено время выполнения запроса.");
const QString kSendText = QStringLiteral("Не удается отправить запрос на сервер.");
// Thrown by TestValidator below, not by the client: the tests check that it passes through execute
// unchanged.
const QString kRightsDenied = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");

class ExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareClient(client, server);
        // The recording ui is attached in each test, but a wait window can appear only in those
        // that call setExecFormDelay.
        client.setExecUi(&ui);
    }

    // Raises the message of whatever the call throws; empty when it succeeds.
    template <typename F>
    static QString failureOf(F&& f)
    {
        // Only Error is turned into text. An exception of an unrelated type passes through and
        // fails the test, which is why the cancel tests use EXPECT_THROW with Abort instead.
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }

    // Flags that server scripts read live here, so that they outlive the
    // test body until the server has stopped.
    std::atomic<bool> clientDone{false};
    // Declared before the server, which takes its address, and therefore destroyed after it.
    TManualClock clock;
    FakeServer server{&clock};
    RecordingExecUi ui;
    // Declared last and so destroyed first, while the ui it points to and the server it talks to
    // still exist.
    TJClient client;
};

// One entry with a single text value and no result sets, which fits a batch of exactly one
// request.
FakeResponse oneText(const QString& text)
{
    FakeResponse r;
    r.entries.push_back(FakeEntry{{TJValue(text)}, {}});
    return r;
}

// ---- Time-outs ---------------------------------------------------------------

struct StallCase {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Passed to RunRequest as the batch time-out; 0 means the wait for the first byte has no
    // limit.
    int timeoutSec;
    qsizetype stallAt;  // bytes of the answer sent before the pause
    qint64 pauseMs;     // -1: until the client gives up
};

class Stall : public ExecuteTest, public ::testing::WithParamInterface<StallCase> {};

// The answer: bytes 0-7 header, 8-9 entry count, 10-11 value count, 12-13 the
// value 7, 14-15 text tag and length, 16-115 the text, 116-117 no result sets.
FakeResponse stallAnswer()
{
    FakeResponse r;
    // The stallAt values depend on this layout: 4 cuts the header, 14 falls exactly between the
    // two values and 40 is 24 bytes into the text. Changing either value here moves those points
    // and the case names stop being true.
    r.entries.push_back(FakeEntry{{TJValue(7), TJValue(QString(100, QLatin1Char('x')))}, {}});
    return r;
}

TEST_P(Stall, TimesOutOnlyWhenThePauseIsTooLong)
{
    const StallCase& c = GetParam();
    // The case is captured by copy, so the handler holds no reference to the test body's locals.
    server.setHandler([c](FakeConnection& con, const FakeBatch& b) {
        con.respondPartly(b, stallAnswer(), c.stallAt);
        // The rest of the answer is never sent on this path. The clock moves until the client
        // hangs up, so the batch can end only by the client's own time-out.
        if (c.pauseMs < 0) {
            con.advanceUntilClosed();
            return;
        }
        con.advanceClock(c.pauseMs);
        con.sendRest();
    });
    // A pause within the limit must not show at all. The text is the value that the stalls at 14
    // and 40 delay or split, so comparing all 100 characters proves that both parts were joined
    // correctly.
    if (c.pauseMs >= 0) {
        auto batch = RunRequest(client, 50, {}, c.timeoutSec);
        EXPECT_EQ(batch->request(0)->resultParam(1).toString(), QString(100, QLatin1Char('x')));
        return;
    }
    try {
        RunRequest(client, 50, {}, c.timeoutSec);
        FAIL() << "no time-out";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kTimeoutText);
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isExecuting());
    EXPECT_EQ(client.lastErrorCode(), 1);

    // The next batch goes over a new connection with a new login.
    server.setHandler(nullptr);
    // With no handler the server gives its default answer, which for kind 50 returns the request's
    // parameters; the 1 sent here must come back.
    auto batch = RunRequest(client, 50, {TJValue(1)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 1);
    EXPECT_EQ(server.handshakeCount(), 2);
}

// With stallAt 0 the pause is measured against the batch time-out: 100000 ms passes under 3600 s,
// and with time-out 0 even five hours (18000000 ms) pass. The later stalls use 3600 s throughout,
// with a 29000 ms pause that must be survived or a pause that lasts until the client gives up.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stall,
    ::testing::Values(StallCase{"HeaderLateUnder30s", 30, 0, -1},
                      StallCase{"HeaderWithin30s", 30, 0, 29000},
                      StallCase{"HeaderAfter100sUnder3600s", 3600, 0, 100000},
                      StallCase{"NoTimeOutMeansNoLimitOnTheFirstByte", 0, 0, 5 * 3600 * 1000},
                      StallCase{"PauseInsideTheHeader", 3600, 4, -1},
                      StallCase{"PauseInsideAValue", 3600, 40, -1},
                      StallCase{"PauseBetweenValues", 3600, 14, -1},
                      StallCase{"PauseInsideAValueShorterThan30s", 3600, 40, 29000},
                      StallCase{"PauseBetweenValuesShorterThan30s", 3600, 14, 29000}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// A server may think as long before a set's rows as before its header: a
// report that takes minutes must not die 30 s after its columns arrived.
TEST_F(ExecuteTest, TheFirstRowStatusWaitsForTheBatchTimeOutNotFor30s)
{
    // Both answers start from the same column, so their encodings agree up to the point where one
    // has a row and the other its closing status.
    FakeResultSet columnsOnly;
    columnsOnly.columns.push_back(FakeColumn{QStringLiteral("id"), 4, 0});
    FakeResultSet withRow = columnsOnly;
    withRow.rows.push_back({TJValue(5)});
    FakeResponse answer;
    answer.entries.push_back(FakeEntry{{}, {withRow}});
    FakeResponse noRows;
    noRows.entries.push_back(FakeEntry{{}, {columnsOnly}});
    // Without rows the frame ends in the closing status (tag and byte): what
    // comes before it is exactly what precedes the first row status.
    const qsizetype beforeFirstStatus = EncodeResponse(0, noRows).size() - 2;
    // The split point was measured on a different answer from the one sent. If the encodings
    // differed before it, the pause would fall somewhere else and the test would prove nothing, so
    // it stops here.
    ASSERT_TRUE(EncodeResponse(0, answer).startsWith(EncodeResponse(0, noRows).left(beforeFirstStatus)));

    server.setHandler([answer, beforeFirstStatus](FakeConnection& c, const FakeBatch& b) {
        c.respondPartly(b, answer, beforeFirstStatus);
        // In steps, so that the client is surely waiting on the status while
        // the clock passes 30 s.
        int steps = 0;
        // The predicate turns true on its 101st call. The check below for at least 100000 ms
        // relies on this count together with the default step, so the two must be changed
        // together.
        c.advanceUntil([&steps] { return ++steps > 100; });
        c.sendRest();
    });
    struct RowCount : TResultSetSink {
        int rows = 0;
        bool ok = false;
        void beginLoad() override {}
        void defineField(const QString&, int, TFieldType, int) override {}
        void beginRows() override {}
        void beginRow() override { ++rows; }
        void cell(int, const TWireCell&) override {}
        void endRow() override {}
        // The flag passed in tells a complete load from a broken one; a row count of 1 alone would
        // not.
        void endLoad(bool loaded) override { ok = loaded; }
    } sink;
    client.clearBatch();
    // The request gets a plain pointer, so the sink has to stay alive until executeBatch returns.
    client.addRequest(1)->addDataset(&sink);
    const qint64 began = clock.msecs();
    EXPECT_EQ(failureOf([&] { client.executeBatch(3600); }), QString());
    EXPECT_GE(clock.msecs() - began, 100000);
    EXPECT_EQ(sink.rows, 1);
    EXPECT_TRUE(sink.ok);
    EXPECT_TRUE(client.isConnected());
}

// A dropped connection is reported at once, not after the time-out: the
// server's clock is never moved here, so only the closed socket can end it.
TEST_F(ExecuteTest, AServerThatDropsTheConnectionMidAnswerFailsAtOnce)
{
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        // Connection 0 gets the broken answer and later ones a normal one, so the same handler
        // also serves the reconnect at the end of the test.
        if (c.index() > 0) {
            c.respond(b, FakeServer::defaultAnswer(b));
            return;
        }
        // 20 bytes end four characters into the text, so the socket closes while the client is in
        // the middle of a value.
        c.respondPartly(b, stallAnswer(), 20);
        c.drop();
    });
    const QString message = failureOf([&] { RunRequest(client, 50, {}, 3600); });
    EXPECT_EQ(message, QStringLiteral("Сервер закрыл соединение."));
    EXPECT_EQ(client.lastErrorCode(), 1);
    RunRequest(client, 50); // the next batch reconnects
    EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(ExecuteTest, AServerThatClosesBeforeAnsweringFailsAtOnce)
{
    // Here not a single byte of the answer is sent, so the close is met while waiting for the
    // header; the text and code must be the same as for a close in mid-answer.
    server.setHandler([&](FakeConnection& c, const FakeBatch&) { c.drop(); });
    try {
        RunRequest(client, 50, {}, 3600);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Сервер закрыл соединение."));
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_EQ(client.lastErrorCode(), 1);
    EXPECT_FALSE(client.isConnected());
}

// ---- Cancelling --------------------------------------------------------------

TEST_F(ExecuteTest, CancelInTheWaitWindowAbortsSilentlyAndTellsTheServer)
{
    client.setExecFormDelay(2);
    // Runs inside the client's own wait, so the cancel comes from the thread that is executing the
    // batch.
    ui.onUpdate = [&](double) { client.cancelExecution(kCancelByUser); };
    // Never answers, only moves the clock: first far enough for the window to open after 2 s, then
    // on until the cancelled client closes the connection.
    server.setHandler([](FakeConnection& c, const FakeBatch&) { c.advanceUntilClosed(500); });

    EXPECT_THROW(RunRequest(client, 50), Abort);
    // The client throws without waiting for the server to notice the close. Reading the trailing
    // bytes before the connection has ended could miss the last one.
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    // After the batch the client writes a single "f" and then closes; this byte is how the server
    // learns of the cancel.
    EXPECT_EQ(server.trailing(0), QByteArray("f"));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isExecuting());
    EXPECT_EQ(client.pendingBatch(), nullptr);
    EXPECT_EQ(ui.showCount.load(), 1);
    EXPECT_EQ(ui.closeCount, 1);
    // The busy state is switched on once and off once, even though the batch ended in an
    // exception.
    EXPECT_EQ(ui.busyCalls, (std::vector<bool>{true, false}));

    // Left in place, the hook would cancel the next batch as well if its wait window opened.
    ui.onUpdate = nullptr;
    server.setHandler(nullptr);
    auto batch = RunRequest(client, 50, {TJValue(2)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 2);
    EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(ExecuteTest, CancelFromAnotherThreadNeedsNoWaitWindow)
{
    server.setHandler([&](FakeConnection& c, const FakeBatch&) {
        // Called from the server's side while the test thread is blocked in RunRequest, so it must
        // reach a wait that has no window and no ui callback to cancel from.
        client.cancelExecution(kCancelByUser);
        c.waitForClose();
    });
    EXPECT_THROW(RunRequest(client, 50), Abort);
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    EXPECT_EQ(server.trailing(0), QByteArray("f"));
    EXPECT_EQ(ui.showCount.load(), 0);
}

TEST_F(ExecuteTest, AnotherCancelCodeRaisesThatError)
{
    server.setHandler([&](FakeConnection& c, const FakeBatch&) {
        // A code other than kCancelByUser ends the batch with the Error of that code instead of a
        // silent Abort; code 1 gives the time-out text although no time has passed.
        client.cancelExecution(1);
        c.waitForClose();
    });
    EXPECT_EQ(failureOf([&] { RunRequest(client, 50); }), kTimeoutText);
    server.setHandler(nullptr);
    RunRequest(client, 50);
    EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(ExecuteTest, ABatchStartedWhileAnotherWaitsFailsAndLeavesTheFirstIntact)
{
    client.setExecFormDelay(1);
    std::atomic<bool> reentered{false};
    QString reentryMessage;
    ui.onUpdate = [&](double) {
        // The wait calls this hook repeatedly; the flag limits the test to one nested attempt.
        if (reentered)
            return;
        reentryMessage = failureOf([&] { RunRequest(client, 99, {TJValue(QStringLiteral("second"))}); });
        // Set only after the message is stored, because the server answers the first batch as soon
        // as it sees the flag.
        reentered = true;
    };
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        // Past the delay at once, then small steps: a slow machine stays
        // inside the batch's own time-out.
        c.advanceClock(1100);
        // Holds back the answer until the nested attempt has been refused. Otherwise the first
        // batch could finish before the hook ran, and the test would check nothing.
        c.advanceUntil([&] { return reentered.load(); }, 10);
        c.respond(b, FakeServer::defaultAnswer(b));
    });

    auto batch = RunRequest(client, 50, {TJValue(QStringLiteral("first"))});
    EXPECT_EQ(reentryMessage, QStringLiteral("Batch already executed."));
    EXPECT_EQ(batch->request(0)->kind(), 50);
    EXPECT_EQ(batch->request(0)->resultParam(0).toString(), QStringLiteral("first"));
    EXPECT_EQ(client.pendingBatch(), nullptr);
    // A single batch of kind 50 on the server shows that the nested request of kind 99 was refused
    // before anything was written.
    ASSERT_EQ(server.batches().size(), 1u);
    EXPECT_EQ(server.batches()[0].requests[0].kind, 50);
    EXPECT_TRUE(client.isConnected());
}

TEST_F(ExecuteTest, ConnectDuringAWaitIsRefusedToo)
{
    client.setExecFormDelay(1);
    std::atomic<bool> tried{false};
    QString message;
    ui.onUpdate = [&](double) {
        if (!tried) {
            // connect would otherwise drop the pending batch and send an empty one, so it must be
            // refused in the middle of a wait just as a second batch is.
            message = failureOf([&] { client.connect(5); });
            tried = true;
        }
    };
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        c.advanceClock(1100);
        c.advanceUntil([&] { return tried.load(); }, 10);
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    auto batch = RunRequest(client, 50, {TJValue(4)});
    EXPECT_EQ(message, QStringLiteral("Batch already executed."));
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 4);
}

// ---- The wait window and the busy cursor ---------------------------------------

TEST_F(ExecuteTest, TheWaitWindowStaysAwayForAQuickAnswer)
{
    client.setExecFormDelay(2);
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        // 1500 ms is below the 2 s delay, so no window opens and none needs closing, while the
        // busy cursor is still switched on and off.
        c.advanceClock(1500);
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    RunRequest(client, 50);
    EXPECT_EQ(ui.showCount.load(), 0);
    EXPECT_EQ(ui.closeCount, 0);
    EXPECT_EQ(ui.busyCalls, (std::vector<bool>{true, false}));
}

TEST_F(ExecuteTest, TheWaitWindowShowsAfterTheDelayAndClosesAtTheEnd)
{
    client.setExecFormDelay(2);
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        c.advanceClock(2100);
        // Passing 2100 ms is not enough by itself: the client must also have had time to react.
        // Answering only once the window is up removes that race.
        c.advanceUntil([&] { return ui.showCount.load() > 0; }, 10);
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    RunRequest(client, 50, {}, 45);
    EXPECT_EQ(ui.showCount.load(), 1);
    EXPECT_GT(ui.firstElapsedSec, 2.0);
    // The window receives the time-out of this batch, the 45 passed to RunRequest.
    EXPECT_EQ(ui.shownTimeoutSec, 45);
    EXPECT_EQ(ui.shownFor, &client);
    EXPECT_EQ(ui.closeCount, 1);
    EXPECT_EQ(client.cancelCode(), 0);
}

TEST_F(ExecuteTest, NoDelayMeansNoWaitWindow)
{
    // setExecFormDelay is not called in this test, so even 20 s of waiting brings up no window.
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        c.advanceClock(20000);
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    RunRequest(client, 50);
    EXPECT_EQ(ui.showCount.load(), 0);
}

TEST_F(ExecuteTest, WithoutScreenCursorTheCursorIsLeftAlone)
{
    client.setChangeScreenCursor(false);
    RunRequest(client, 50);
    // With the option off, setBusy is not called at all, neither to switch on nor to switch off.
    EXPECT_TRUE(ui.busyCalls.empty());
}

TEST_F(ExecuteTest, AWaitWindowOpenedDuringTheHandshakeIsClosedByIt)
{
    client.setExecFormDelay(2);
    // The time passes while the connection is being accepted, before the login, so the window
    // opens during the handshake and not during the wait for the batch.
    server.setAcceptHook([&](FakeConnection& c) {
        c.advanceClock(2100);
        c.advanceUntil([&] { return ui.showCount.load() > 0; }, 10);
        return true;
    });
    auto batch = RunRequest(client, 50, {TJValue(8)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 8);
    // The number of windows is left open on purpose; what must hold is that each one shown has
    // been closed.
    EXPECT_GE(ui.showCount.load(), 1);
    EXPECT_EQ(ui.closeCount, ui.showCount.load());
}

// ---- Writing fails -----------------------------------------------------------

TEST_F(ExecuteTest, ABatchThatCannotBeWrittenIsSentOnceMoreOverANewConnection)
{
    int logins = 0;
    client.AfterAuthentication = [&](TJClient& c) {
        // The callback runs after the login and before the batch is written, so closing the socket
        // here makes the write fail. Only the first login does it, which lets the second attempt
        // through.
        if (++logins == 1)
            c.closeSocket();
    };
    auto batch = RunRequest(client, 50, {TJValue(11)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 11);
    EXPECT_EQ(server.handshakeCount(), 2);
    ASSERT_EQ(server.batches().size(), 1u);
    // Connection numbers start at 0, so 1 is the second connection: the batch arrived once, and
    // only there.
    EXPECT_EQ(server.batches()[0].connection, 1);
}

TEST_F(ExecuteTest, ASecondWriteFailureIsRaised)
{
    // Closes the socket after each login, so the repeated write fails too. Two handshakes then
    // show that there is no third attempt.
    client.AfterAuthentication = [](TJClient& c) { c.closeSocket(); };
    try {
        RunRequest(client, 50);
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kSendText);
        EXPECT_EQ(e.code(), 7);
    }
    EXPECT_EQ(server.handshakeCount(), 2);
    EXPECT_TRUE(server.batches().empty());
    EXPECT_FALSE(client.isExecuting());
}

// ---- Rights ------------------------------------------------------------------

struct RightsLog {
    // Shared by a validator and its clones. The client checks a clone, so counters kept in the
    // validator itself would never reach the test.
    int checks = 0;
    bool loggedInAtCheck = false;
};

class TestValidator : public TCustomAccessValidator {
public:
    TestValidator(bool allow, std::shared_ptr<RightsLog> log, const TJClient* client)
        : allow(allow), m_log(std::move(log)), m_client(client)
    {
    }
    void check() override
    {
        ++m_log->checks;
        // Recorded at the moment of the check, to show that rights are checked only after the
        // login.
        m_log->loggedInAtCheck = m_client->isAuthenticated();
        if (!allow)
            throw Error(kRightsDenied);
    }
    std::unique_ptr<TCustomAccessValidator> clone() const override
    {
        // The clone takes the present value of allow but shares the log, so later changes to the
        // original do not affect it while its checks are still counted.
        return std::make_unique<TestValidator>(allow, m_log, m_client);
    }

    // Public so that a test can change it after the clone has been taken.
    bool allow;

private:
    std::shared_ptr<RightsLog> m_log;
    const TJClient* m_client;
};

TEST_F(ExecuteTest, RefusedRightsStopTheBatchBeforeAnythingIsWritten)
{
    auto log = std::make_shared<RightsLog>();
    TestValidator deny(false, log, &client);
    client.clearBatch();
    client.addRequest(50);
    EXPECT_EQ(failureOf([&] { client.execute(30, &deny); }), kRightsDenied);
    EXPECT_EQ(log->checks, 1);
    EXPECT_TRUE(log->loggedInAtCheck);
    // The login has happened and the check was made, yet no batch reached the server: the check
    // comes between the two.
    EXPECT_TRUE(server.batches().empty());
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.pendingBatch(), nullptr);

    RunRequest(client, 50);
    // A refusal leaves the connection in use, so the next batch goes through on the same login.
    EXPECT_EQ(server.handshakeCount(), 1);
}

TEST_F(ExecuteTest, TheCheckIsACopyTakenBeforeTheLogin)
{
    auto log = std::make_shared<RightsLog>();
    TestValidator shared(true, log, &client);
    // Withdraws the permission during the login, after the copy was taken. The first execute still
    // passes because its copy says true.
    client.AfterAuthentication = [&](TJClient&) { shared.allow = false; };
    client.clearBatch();
    client.addRequest(50);
    EXPECT_NO_THROW(client.execute(30, &shared));
    EXPECT_EQ(server.batches().size(), 1u);

    client.clearBatch();
    client.addRequest(50);
    // The second execute takes a new copy, which now says false, and is refused.
    EXPECT_EQ(failureOf([&] { client.execute(30, &shared); }), kRightsDenied);
}

// ---- Server errors and malformed answers --------------------------------------

TEST_F(ExecuteTest, AServerErrorRaisesTheServersMessageAndKeepsTheConnection)
{
    try {
        RunRequest(client, 2, {TJValue(QStringLiteral("select nonsense"))});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка выполнения SQL-запроса: неизвестная команда"));
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.pendingBatch(), nullptr);
    RunRequest(client, 50);
    // The error came in a well-formed answer that was read to its end, so the same connection can
    // carry the next batch, unlike after a malformed one.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ExecuteTest, ExecuteBatchLeavesTheServerErrorInTheBatch)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        r.errorCode = 500;
        r.secondCode = 3;
        r.message = QStringLiteral("Нет доступа");
        // The answer needs one entry for the one request even when it reports an error; a
        // differing count is a format error, as the Malformed cases show.
        r.entries.emplace_back();
        c.respond(b, r);
    });
    client.clearBatch();
    client.addRequest(50);
    // executeBatch returns the batch with the server's code and message in it, where execute would
    // raise them.
    auto batch = client.executeBatch(30);
    EXPECT_EQ(batch->errorCode, 500);
    EXPECT_EQ(batch->secondCode, 3);
    EXPECT_EQ(batch->message, QStringLiteral("Нет доступа"));
}

struct MalformedCase {
    const char* name;
    // Scripts the answer on the first connection only; the reconnect gets the default one.
    std::function<void(FakeConnection&, const FakeBatch&)> answer;
    QString detailPart;
};

class Malformed : public ExecuteTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(Malformed, IsErrorTwoAndTheNextBatchReconnects)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        // GetParam is static, so the lambda can use it without capturing anything.
        if (c.index() == 0)
            GetParam().answer(c, b);
        else
            c.respond(b, FakeServer::defaultAnswer(b));
    });
    try {
        RunRequest(client, 50);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Неверный формат ответа ("))) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(").")));
        EXPECT_TRUE(e.message().contains(GetParam().detailPart)) << e.message().toStdString();
    }
    EXPECT_FALSE(client.isConnected());
    RunRequest(client, 50);
    EXPECT_EQ(server.handshakeCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Malformed,
    ::testing::Values(
        MalformedCase{"NotAnR",
                      [](FakeConnection& c, const FakeBatch& b) {
                          QByteArray bytes = EncodeResponse(b.requestNo, oneText(QStringLiteral("a")));
                          // The letter X is byte 58 in hex, which is why the expected detail
                          // contains "58 ": the message shows the bytes that were received.
                          bytes[0] = 'X';
                          c.send(bytes);
                      },
                      QStringLiteral("58 ")},
        MalformedCase{"WrongEcho",
                      [](FakeConnection& c, const FakeBatch& b) {
                          // The cast keeps the echo in one byte: for request number 255 the wrong
                          // echo is 0, still a mismatch.
                          c.respond(uint8_t(b.requestNo + 1), oneText(QStringLiteral("a")));
                      },
                      QStringLiteral("(fRequestNo = ")},
        MalformedCase{"MoreEntriesThanRequests",
                      [](FakeConnection& c, const FakeBatch& b) {
                          FakeResponse r = oneText(QStringLiteral("a"));
                          r.entries.emplace_back();
                          c.respond(b, r);
                      },
                      QString()},
        MalformedCase{"FewerEntriesThanRequests",
                      [](FakeConnection& c, const FakeBatch& b) { c.respond(b, FakeResponse()); }, QString()}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(ExecuteTest, AnErrorResultSetRaisesTheServersTextAndClosesTheConnection)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        if (c.index() > 0) {
            c.respond(b, FakeServer::defaultAnswer(b));
            return;
        }
        FakeResponse r;
        FakeResultSet rs;
        // This set carries an error text and no columns, so the failure turns up only while the
        // entries are being read, not in the answer's header.
        rs.error = QStringLiteral("Таблица не найдена");
        r.entries.push_back(FakeEntry{{}, {rs}});
        c.respond(b, r);
        c.waitForClose();
    });
    EXPECT_EQ(failureOf([&] { RunRequest(client, 1); }), QStringLiteral("Таблица не найдена"));
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    // The client gives up the rest of the answer in the same way as when cancelling: it writes "f"
    // and closes.
    EXPECT_EQ(server.trailing(0), QByteArray("f"));
    RunRequest(client, 50);
    EXPECT_EQ(server.handshakeCount(), 2);
}

// Counts what the reader and the connection do to a dataset.
struct ClosingSink : TResultSetSink {
    int rows = 0;
    int closed = 0;
    void beginLoad() override {}
    void defineField(const QString&, int, TFieldType, int) override {}
    void beginRows() override {}
    void beginRow() override { ++rows; }
    void cell(int, const TWireCell&) override {}
    void endRow() override {}
    void endLoad(bool) override {}
    // Counted separately from endLoad, because a dataset that loaded without fault must also be
    // closed when a later one fails.
    void closeDataset() override { ++closed; }
};

TEST_F(ExecuteTest, AFailureAfterRowsArrivedClosesEveryAttachedDataset)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        FakeResultSet good;
        good.columns.push_back(FakeColumn{QStringLiteral("id"), 4, 0});
        good.rows.push_back({TJValue(1)});
        FakeResultSet bad;
        bad.error = QStringLiteral("Ошибка чтения");
        r.entries.push_back(FakeEntry{{}, {good}});
        // The first request's set arrives whole with its row; the second one's set then fails the
        // batch.
        r.entries.push_back(FakeEntry{{}, {bad}});
        c.respond(b, r);
        c.waitForClose();
    });
    ClosingSink first, second, untouched;
    client.clearBatch();
    client.addRequest(1)->addDataset(&first);
    TRequest* r2 = client.addRequest(1);
    r2->addDataset(&second);
    // The answer holds only one set for this request, so this dataset never gets any data. It must
    // be closed all the same.
    r2->addDataset(&untouched);
    EXPECT_EQ(failureOf([&] { client.executeBatch(30); }), QStringLiteral("Ошибка чтения"));
    EXPECT_EQ(first.rows, 1);
    EXPECT_EQ(first.closed, 1);
    EXPECT_EQ(second.closed, 1);
    EXPECT_EQ(untouched.closed, 1);
}

TEST_F(ExecuteTest, AnUnknownValueTagClosesTheConnection)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        QByteArray bytes;
        TWireWriter w(bytes);
        // Written by hand to get a tag into the stream that is not valid. The letter, the number
        // and three zero words make up the 8-byte header; then come one entry, one value and the
        // tag 13.
        w.u8('R');
        w.u8(b.requestNo);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(1);
        w.u16(1);
        w.u8(13);
        c.send(bytes);
    });
    EXPECT_EQ(failureOf([&] { RunRequest(client, 50); }), QStringLiteral("Unknown variant type 13(TJTransport.recvVariant)."));
    EXPECT_FALSE(client.isConnected());
}

// ---- The pending batch and its requests ----------------------------------------

TEST_F(ExecuteTest, WithoutAPendingBatchThereIsNothingToExecute)
{
    client.clearBatch();
    EXPECT_EQ(failureOf([&] { client.executeBatch(30); }), QStringLiteral("There is no requests in the batch."));
    EXPECT_FALSE(client.isExecuting());
}

TEST_F(ExecuteTest, ConnectDropsThePendingBatchAndSendsAnEmptyOne)
{
    client.addRequest(50);
    client.connect(5);
    // The request added before connect is not kept for later: the server sees one batch with no
    // requests in it.
    EXPECT_EQ(client.pendingBatch(), nullptr);
    ASSERT_EQ(server.batches().size(), 1u);
    EXPECT_TRUE(server.batches()[0].requests.empty());
}

TEST_F(ExecuteTest, TheRequestLimitIs65535)
{
    client.clearBatch();
    // Fills the batch to 65535, the largest count that fits in the two bytes the frame has for it;
    // the next addRequest must fail.
    for (int i = 0; i < 65535; ++i)
        client.addRequest(1);
    EXPECT_EQ(failureOf([&] { client.addRequest(1); }),
              QStringLiteral("Number of requests in the batch exceeds maximal value (65535)."));
    // The refused request left the batch as it was.
    EXPECT_EQ(client.pendingBatch()->count(), 65535);
    client.clearBatch();
}

TEST_F(ExecuteTest, ResultsAreReadByIndexWithinBounds)
{
    auto batch = RunRequest(client, 50, {TJValue(1), TJValue(QStringLiteral("два"))});
    TRequest* r = batch->request(0);
    EXPECT_EQ(r->resultParamCount(), 2);
    // The two indexes just outside the valid range 0 to 1.
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failureOf([&] { r->resultParam(bad); }), QStringLiteral("Index is out of bounds (TRequest.resultParam)."));
    }
    // The failed reads by index above do not move the position of nextResultParam, which still
    // starts at value 0.
    EXPECT_EQ(r->nextResultParam().toInt(), 1);
    EXPECT_EQ(r->nextResultParam().toString(), QStringLiteral("два"));
    // Two values have been read, so the third call fails and names index 2.
    EXPECT_EQ(failureOf([&] { r->nextResultParam(); }),
              QStringLiteral("Index is out of bounds (2, TRequest.nextResultParam)."));
}

TEST_F(ExecuteTest, SeveralRequestsShareOneBatchAndAreAnsweredInOrder)
{
    client.clearBatch();
    // Kind and value both depend on i: request 3 has kind 43 and value 30, so answers assigned to
    // the wrong request would be noticed.
    for (int i = 0; i < 5; ++i)
        client.addRequest(uint16_t(40 + i))->addParam(TJValue(i * 10));
    auto batch = client.execute(30);
    ASSERT_EQ(batch->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(batch->request(i)->kind(), 40 + i);
        EXPECT_EQ(batch->request(i)->resultParam(0).toInt(), i * 10);
    }
    ASSERT_EQ(server.batches().size(), 1u);
}

TEST_F(ExecuteTest, LongParameterListsTakeTheLongCount)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        // Returns the number of parameters the server decoded and the last of them. 70000 and
        // 69999 together show that none was lost or shifted.
        r.entries.push_back(FakeEntry{{TJValue(int(b.requests[0].params.size())), b.requests[0].params.back()}, {}});
        c.respond(b, r);
    });
    client.clearBatch();
    TRequest* r = client.addRequest(8);
    for (int i = 0; i < 70000; ++i)
        r->addParam(TJValue(i));
    auto batch = client.execute(30);
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 70000);
    EXPECT_EQ(batch->request(0)->resultParam(1).toInt(), 69999);
    const QByteArray plain = server.batches()[0].plain;
    // A count too large for two bytes is written as ffff followed by the count in three bytes:
    // 70000 is 011170 in hex.
    EXPECT_EQ(plain.mid(6, 5), QByteArray::fromHex("ffff011170"));
}

TEST_F(ExecuteTest, ServerInfoIsReadInWireOrder)
{
    auto batch = RunRequest(client, 4);
    TAppServerInfo info;
    info.read(*batch->request(0));
    // Neighbouring fields have different values, so reading two of them in the wrong order would
    // fail here.
    EXPECT_EQ(info.value1, 1);
    EXPECT_EQ(info.value2, QStringLiteral("zx-fake"));
    EXPECT_EQ(info.value3, QStringLiteral("Тестовый сервер"));
    EXPECT_EQ(info.value4, QStringLiteral("fake"));
    EXPECT_EQ(info.value5, 2);
    EXPECT_EQ(info.value6, 3);
    EXPECT_EQ(info.dataFolder, QStringLiteral("/srv/zx"));
    EXPECT_EQ(info.pathSeparator, QStringLiteral("/"));
    EXPECT_FALSE(info.isSharedServer);
    EXPECT_EQ(info.dbPort, 3050);
    EXPECT_EQ(info.installationID, QStringLiteral("install-1"));
    // The path is put together from the data folder, the server's own separator, the fixed folder
    // name and the file name.
    EXPECT_EQ(info.attachmentPath(QStringLiteral("a.txt")), QStringLiteral("/srv/zx/Attachments/a.txt"));
    EXPECT_EQ(info.wallpaperFolder(), QStringLiteral("/srv/zx/MmWallpaper"));
}

// ---- The request log -----------------------------------------------------------

TEST_F(ExecuteTest, ABatchIsLoggedWithItsQueriesAndParameters)
{
    client.setLogEnabled(true);
    TLoggedQuery plain{QStringLiteral("select * from tbGoods where id = ?"), false, {},
                       {TJValue(5), TJValue::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 8, 7, 65)))}};
    TLoggedQuery versioned{QStringLiteral("select * from tbUnit"), true, QStringLiteral("17"), {}};
    client.logBatch({plain, versioned});

    const QStringList log = client.requestLog();
    // A blank line, the heading and another blank, then the first query with a blank and its two
    // parameters (4 lines), then a blank, the second query and its data version (3 lines): 10 in
    // all.
    ASSERT_EQ(log.size(), 10);
    EXPECT_EQ(log[0], QString());
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("----------------- "))) << log[1].toStdString();
    // The time can be compared exactly because the clock is manual and nothing in this test moves
    // it.
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("10:00:00 ----------------->"))) << log[1].toStdString();
    EXPECT_EQ(log.mid(2), (QStringList{QString(), plain.sql, QString(), QStringLiteral("Parameter 0: 5"),
                                       QStringLiteral("Parameter 1: 01.03.2024 09:08:07.065"), QString(),
                                       versioned.sql, QStringLiteral("Data Version: 17")}));

    // 62345 ms is 1 minute, 2 seconds and 345 ms, printed as 01:02.345.
    client.logExecutionTime(62345);
    EXPECT_EQ(client.requestLog().last(), QStringLiteral("Execution time: 01:02.345"));
}

TEST_F(ExecuteTest, TheLogIsClearedOnlyWhenItHoldsMoreThan10000Lines)
{
    client.setLogEnabled(true);
    for (int lines : {10000, 10001}) {
        SCOPED_TRACE(lines);
        client.clearLog();
        for (int i = 0; i < lines; ++i)
            client.logLine(QStringLiteral("x"));
        client.logBatch({TLoggedQuery{QStringLiteral("select 1"), false, {}, {}}});
        // A batch with one query and no parameters adds 4 lines. At 10000 lines the log is kept
        // and grows to 10004; at 10001 it is emptied first and holds only the new 4.
        EXPECT_EQ(client.requestLog().size(), lines == 10000 ? 10004 : 4);
    }
}

TEST_F(ExecuteTest, AnUnswitchedLogStaysEmpty)
{
    // Logging was not switched on here, so each of the three ways to write to the log must do
    // nothing.
    client.logBatch({TLoggedQuery{QStringLiteral("select 1"), false, {}, {}}});
    client.logExecutionTime(10);
    client.logLine(QStringLiteral("x"));
    EXPECT_TRUE(client.requestLog().isEmpty());
}

} // namespace
