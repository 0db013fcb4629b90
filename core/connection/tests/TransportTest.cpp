/*
 * Checks the client side of the connection against an in-process fake server: error texts, initial
 * state, raw and scrambled traffic, time-outs and port changes. The first tests use a bare client;
 * those on the fixture get a prepared client and server, and several script the server with a
 * handler or accept hook before any traffic starts. Such a script must consume and produce bytes
 * in the same order as the client sends and reads them, since both ends share one stream.
 */
#include "core/connection/JClient.h"
#include "core/text/CodePage.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

TEST(TransportErrors, TextsOfTheConnectionErrors)
{
    struct Case {
        int code;
        const char* detail;
        const char* text;
    };
    // The detail goes in parentheses before the final full stop, keeping any parentheses of its
    // own; an empty detail leaves no empty pair behind.
    const Case cases[] = {
        {1, "", "Превышено время выполнения запроса."},
        {2, "52 00 (R)", "Неверный формат ответа (52 00 (R))."},
        {7, "", "Не удается отправить запрос на сервер."},
        {7, "Connection refused", "Не удается отправить запрос на сервер (Connection refused)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TJTransport::errorText(c.code, QString::fromUtf8(c.detail)), QString::fromUtf8(c.text));
    }
}

TEST(TransportErrors, RaiseErrorRecordsTheCodeAndRaisesOnlyForNonZero)
{
    TJClient client;
    EXPECT_NO_THROW(client.raiseError(0));
    EXPECT_EQ(client.lastErrorCode(), 0);
    try {
        client.raiseError(2, QStringLiteral("detail"));
        // FAIL records the failure and returns from the test, so the checks after the try block
        // run only when the error was raised.
        FAIL() << "not raised";
    } catch (const TConnectionError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.message(), QStringLiteral("Неверный формат ответа (detail)."));
    }
    // The code outlives the exception: catching the error does not reset it.
    EXPECT_EQ(client.lastErrorCode(), 2);
}

TEST(TransportState, AFreshConnection)
{
    // Declared before the client, so it is destroyed after the client that was given its address.
    TManualClock clock;
    TJClient client;
    client.setClock(&clock);
    EXPECT_EQ(TJTransport::version(), QStringLiteral("0.10"));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.hasUnreadData());
    EXPECT_EQ(client.ExecFormDelay(), 0);
    EXPECT_TRUE(client.changeScreenCursor());
    EXPECT_FALSE(client.logEnabled());
    EXPECT_EQ(client.requestNo(), 0);
    EXPECT_EQ(client.pendingBatch(), nullptr);
    // idle time counts from creation
    EXPECT_EQ(client.idleSeconds(), 0);
    // The clock counts milliseconds: 90000 of them read as 90 idle seconds.
    clock.advance(90000);
    EXPECT_EQ(client.idleSeconds(), 90);
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareClient(client, server); }

    // Members are destroyed in reverse order: client, server, then the clock, bytes and mutex that
    // the server and its scripts use.
    std::mutex mutex;
    QByteArray received; // what a script read from the client, under mutex
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
};

TEST_F(TransportTest, RawBytesAfterTheFrameArriveInOrderAndScrambled)
{
    const QByteArray small(100, 'a');
    QByteArray big(5000, Qt::Uninitialized);
    // Stepping by 7 visits all 256 byte values before repeating (i = 37 gives 259, stored as 3),
    // so a shift within the run shows up.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        // The first parameter announces how many raw bytes follow the frame; they must be taken
        // off the stream before the response is sent.
        const QByteArray run = c.receive(b.requests[0].params[0].toInt());
        {
            std::lock_guard lock(mutex);
            received = run;
        }
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    client.clearBatch();
    // 100 + 5000 + 3 = 5103 bytes; the text counts as three because CP1251 uses one byte per
    // letter.
    client.addRequest(30)->addParam(TJValue(int(small.size() + big.size() + 3)));
    client.sendRequests(nullptr);
    client.sendBuffer(small);
    client.sendBuffer(big); // larger than the send buffer: straight to the socket after the buffered bytes
    client.sendString(QStringLiteral("Жук"));
    // The short text may still sit in the send buffer, while the handler answers only after all
    // 5103 bytes have arrived.
    client.flushSendBuffer();
    auto batch = client.sendAndReceive(30);
    EXPECT_EQ(batch->errorCode, 0);
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, small + big + toCp1251(u"Жук"));
}

TEST_F(TransportTest, RawBytesAndValuesBeforeTheResponseAreReadThroughTheBuffer)
{
    QByteArray run(25000, Qt::Uninitialized); // more than two receive buffers
    // The period of 251 does not divide a power-of-two block: losing 4096 bytes would move the
    // pattern by 80 and fail the comparison.
    for (int i = 0; i < run.size(); ++i)
        run[i] = char(i % 251);
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        c.sendValue(TJValue(qint64(123456789012)));
        c.send(run);
        c.respond(b, FakeServer::defaultAnswer(b));
    });
    client.clearBatch();
    client.addRequest(46);
    client.sendRequests(nullptr);
    // Reads follow the handler's order: the value, the run, then the response.
    EXPECT_EQ(client.recvVariant(30).toInt64(), 123456789012);
    EXPECT_EQ(client.recvBytes(run.size(), 30), run);
    auto batch = client.sendAndReceive(30);
    EXPECT_EQ(batch->count(), 1);
    EXPECT_EQ(client.bytesReceived(), 14); // counted from the start of the response
    EXPECT_FALSE(client.hasUnreadData());
}

TEST_F(TransportTest, SentValuesAreScrambledOnTheWire)
{
    // Both sides agree on every value only if each byte went through the
    // scrambler in step; a plain copy of a text would not decode to itself.
    const QString text = QStringLiteral("Видимый текст, который не должен читаться на проводе");
    auto batch = RunRequest(client, 50, {TJValue(text)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toString(), text);
    EXPECT_TRUE(server.batches().back().plain.contains(toCp1251(text)));
    EXPECT_FALSE(server.batches().back().wire.contains(toCp1251(text)));
    // Scrambling changes bytes but not their number.
    EXPECT_EQ(server.batches().back().wire.size(), server.batches().back().plain.size());
}

TEST_F(TransportTest, ASilentServerTimesOutOnAScaledClock)
{
    TScaledClock fast(1000.0);
    client.setClock(&fast);
    // Holds the accepted connection without a reply until the client gives up, so only the
    // time-out can end connect.
    server.setAcceptHook([](FakeConnection& c) {
        c.waitForClose();
        return false;
    });
    try {
        client.connect(30);
        FAIL() << "no time-out";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Превышено время выполнения запроса."));
    }
}

TEST_F(TransportTest, ChangingThePortClosesTheSocket)
{
    RunRequest(client, 50);
    ASSERT_TRUE(client.isConnected());
    // Setting the port already in use keeps the socket; only a different text drops it.
    client.setPort(server.portText());
    EXPECT_TRUE(client.isConnected());
    client.setPort(QStringLiteral("1"));
    EXPECT_FALSE(client.isConnected());
}

TEST_F(TransportTest, AnInvalidPortFailsAsAnUnreachableServer)
{
    // The bad text is accepted here and reported only by connect, with the same code as a failed
    // send.
    client.setPort(QStringLiteral("not a port"));
    try {
        client.connect(30);
        FAIL() << "connected";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 7);
    }
}

} // namespace
