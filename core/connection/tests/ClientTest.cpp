/*
 * Runs a TJClient against a fake server that records the logins, batches and connections it sees,
 * and compares those records with the client's own state. A request connects and logs in by itself
 * when needed, then travels over a scrambled stream that both ends must keep in step. Most of the
 * tests turn on whether the next request reuses the connection or replaces it, which the server's
 * handshake count reveals. Idle time comes from a manual clock, so eight minutes pass at once,
 * while the full-backlog test measures real time. The server learns of a closed connection on its
 * own time, so tests wait for that before reading its records.
 */
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/CodePage.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareClient(client, server); }

    // The server is given the clock's address, so the clock is built first and destroyed last.
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client; // after the server: it logs out before the server stops
};

// ---- Handshake ---------------------------------------------------------------

TEST_F(ClientTest, HandshakeSendsClientTextSaltAndLoginAndReadsTheServer)
{
    client.setConnectionProperty(QStringLiteral("terminal=7"));
    client.connect(5);

    ASSERT_EQ(server.logins().size(), 1u);
    const FakeLogin login = server.logins()[0];
    // The parts are joined by carriage returns, and the connection property set above comes last.
    EXPECT_EQ(login.clientText, QByteArray("5.12\rzx\rterminal=7"));
    EXPECT_EQ(login.salt.size(), 6);
    EXPECT_EQ(login.login, QStringLiteral("user"));
    EXPECT_EQ(login.password, QStringLiteral("пароль"));

    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.isAuthenticated());
    EXPECT_EQ(client.serverID(), 42);
    EXPECT_EQ(client.appServerVersion(), QStringLiteral("1.2.3"));
    EXPECT_FALSE(client.isMultiServer());
    EXPECT_EQ(client.getUserID(), 7);
    EXPECT_EQ(client.getUserName(), QStringLiteral("Тестовый пользователь"));
    EXPECT_FALSE(client.isUpdateRequired());
    EXPECT_FALSE(client.isAppServerTooOld());
    // connect proves the login with an empty batch
    ASSERT_EQ(server.batches().size(), 1u);
    EXPECT_TRUE(server.batches()[0].requests.empty());
}

TEST_F(ClientTest, EveryHandshakeDrawsNewRandomBytes)
{
    client.connect(30);
    client.closeSocket();
    client.connect(30);
    ASSERT_EQ(server.logins().size(), 2u);
    // A salt drawn once per client would still be six bytes long and pass the test above; it would
    // fail here.
    EXPECT_NE(server.logins()[0].salt, server.logins()[1].salt);
}

// One login attempt. greeting edits a default greeting, so a case states only what differs from
// it. When error is set, the version and the three flags are not compared.
struct HandshakeCase {
    const char* name;
    std::function<void(FakeGreeting&)> greeting;
    QString minVersion;
    QString error; // empty: the login succeeds
    QString version;
    bool multiServer;
    bool tooOld;
    bool updateRequired;
};

class HandshakeOutcome : public ClientTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeOutcome, IsReportedAsTheServerAnswered)
{
    const HandshakeCase& c = GetParam();
    FakeGreeting g;
    c.greeting(g);
    server.setGreeting(g);
    client.setAppServerMinVersion(c.minVersion);

    if (!c.error.isEmpty()) {
        try {
            client.connect(30);
            FAIL() << "the login was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_FALSE(client.isConnected());
        // The refusal must also close the socket. The server notices that a little later than the
        // client, hence the wait.
        EXPECT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
        // connect sends an empty batch after a successful login, so an empty record shows that the
        // client went no further after the refusal.
        EXPECT_TRUE(server.batches().empty());
        return;
    }
    client.connect(30);
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.appServerVersion(), c.version);
    EXPECT_EQ(client.isMultiServer(), c.multiServer);
    EXPECT_EQ(client.isAppServerTooOld(), c.tooOld);
    EXPECT_EQ(client.isUpdateRequired(), c.updateRequired);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandshakeOutcome,
    ::testing::Values(
        HandshakeCase{"WrongServerType", [](FakeGreeting& g) { g.serverType = QStringLiteral("XX"); }, "1.0.0",
                      "Wrong server type.", {}, false, false, false},
        HandshakeCase{"ServerTypeComparedWithCase", [](FakeGreeting& g) { g.serverType = QStringLiteral("zx"); },
                      "1.0.0", "Wrong server type.", {}, false, false, false},
        HandshakeCase{"RefusalRaisedAsItCame",
                      [](FakeGreeting& g) {
                          g.status = 1;
                          g.refusal = QStringLiteral("Неверное имя пользователя или пароль");
                      },
                      "1.0.0", "Неверное имя пользователя или пароль", {}, false, false, false},
        HandshakeCase{"UpdateRequired", [](FakeGreeting& g) { g.status = 2; }, "1.0.0", {}, "1.2.3", false, false,
                      true},
        HandshakeCase{"SharedServer", [](FakeGreeting& g) { g.version = QStringLiteral("3.2.1+"); }, "1.0.0", {},
                      "3.2.1", true, false, false},
        HandshakeCase{"ServerTooOld", [](FakeGreeting& g) { g.version = QStringLiteral("0.9.9"); }, "1.0.0", {},
                      "0.9.9", false, true, false},
        HandshakeCase{"ServerAtMinimum", [](FakeGreeting& g) { g.version = QStringLiteral("1.0.0"); }, "1.0.0", {},
                      "1.0.0", false, false, false},
        HandshakeCase{"MinorBeatsPatch", [](FakeGreeting& g) { g.version = QStringLiteral("1.2.0"); }, "1.1.9999",
                      {}, "1.2.0", false, false, false},
        HandshakeCase{"TwoPartServerVersionSkipsTheCheck", [](FakeGreeting& g) { g.version = QStringLiteral("0.9"); },
                      "1.0.0", {}, "0.9", false, false, false},
        HandshakeCase{"TwoPartMinimumSkipsTheCheck", [](FakeGreeting& g) { g.version = QStringLiteral("0.1.0"); },
                      "1.0", {}, "0.1.0", false, false, false}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) { return std::string(info.param.name); });

TEST_F(ClientTest, UpdateRequiredIsNotClearedByALaterHandshake)
{
    FakeGreeting g;
    g.status = 2;
    server.setGreeting(g);
    client.connect(30);
    server.setGreeting(FakeGreeting());
    // connect on a client that is already connected logs in again, as the count of two shows. The
    // second greeting asks for no update, yet the flag stays set.
    client.connect(30);
    EXPECT_EQ(server.handshakeCount(), 2);
    EXPECT_TRUE(client.isUpdateRequired());
}

TEST_F(ClientTest, VersionNumbers)
{
    EXPECT_EQ(VersionNumber(QStringLiteral("1.0.0")), 100000000);
    // Major counts 100000000 and minor 10000: 3 * 100000000 + 2 * 10000 + 1 = 300020001. Comparing
    // such numbers orders versions correctly while minor and patch stay below 10000. Anything but
    // three numeric parts gives -1.
    EXPECT_EQ(VersionNumber(QStringLiteral("3.2.1")), 300020001);
    EXPECT_EQ(VersionNumber(QStringLiteral("3.2")), -1);
    EXPECT_EQ(VersionNumber(QStringLiteral("3.2.1.0")), -1);
    EXPECT_EQ(VersionNumber(QStringLiteral("3.x.1")), -1);
}

TEST(ClientVersion, IsCutBeforeTheSecondDot)
{
    // At most two parts are kept. Text with fewer than two dots comes back unchanged, and "1.2."
    // loses just its last dot.
    const std::pair<const char*, const char*> cases[] = {
        {"5.12.0.3", "5.12"}, {"5.12", "5.12"}, {"5", "5"}, {"", ""}, {"1.2.", "1.2"}};
    for (const auto& [version, cut] : cases) {
        SCOPED_TRACE(version);
        EXPECT_EQ(TJClient::cutVersion(QString::fromUtf8(version)), QString::fromUtf8(cut));
    }
}

TEST_F(ClientTest, EmptyLoginConnectsWithoutHandshake)
{
    FakeGreeting g;
    // Both ends have to agree: the server is told to expect no handshake, and the empty login
    // makes the client skip it.
    g.enabled = false;
    server.setGreeting(g);
    client.setLogin(QString());

    // There is no connect call before this; the request opens the connection itself.
    auto batch = RunRequest(client, 77, {TJValue(QStringLiteral("plain"))});
    EXPECT_TRUE(client.isConnected());
    EXPECT_FALSE(client.isAuthenticated());
    EXPECT_EQ(server.handshakeCount(), 0);
    EXPECT_TRUE(server.logins().empty());
    EXPECT_EQ(batch->request(0)->resultParam(0).toString(), QStringLiteral("plain"));
}

// ---- The scrambled stream ----------------------------------------------------

TEST_F(ClientTest, ScrambledStreamStaysInStepAcrossBatches)
{
    // The sizes sit around likely breaking points: texts of 255 and 256 characters on either side
    // of what one byte can count, and a number beyond 32 bits. Null, boolean and fractional values
    // must keep their types as well.
    const std::vector<std::vector<TJValue>> batches = {
        {TJValue(1), TJValue(QStringLiteral("Привет"))},
        {TJValue(QString(255, QLatin1Char('a'))), TJValue(QString(256, QLatin1Char('b')))},
        // larger than the send buffer: it goes to the socket directly
        {TJValue(QString(5000, QChar(0x0416)))},
        {TJValue(qint64(1) << 40), TJValue(true), TJValue(2.5), TJValue()},
        {TJValue(QString(12000, QLatin1Char('z')))}, // answer larger than the receive buffer
    };
    // Later rounds send the same values from a different position in the scrambled stream, so a
    // byte lost or counted twice at either end spoils what follows.
    for (int round = 0; round < 3; ++round) {
        for (const auto& params : batches) {
            client.clearBatch();
            // The first request carries no parameters, so the values must come back under the
            // second one and not merely somewhere in the answer.
            client.addRequest(50);
            TRequest* second = client.addRequest(51);
            for (const TJValue& p : params)
                second->addParam(p);
            auto batch = client.execute(30);
            ASSERT_EQ(batch->count(), 2);
            ASSERT_EQ(batch->request(1)->resultParamCount(), int(params.size()));
            for (size_t i = 0; i < params.size(); ++i)
                EXPECT_EQ(batch->request(1)->resultParam(int(i)), params[i]) << DescribeValue(params[i]).toStdString();
        }
    }
    // One handshake for all 15 batches: a reconnect would restart the stream and hide a slip.
    EXPECT_EQ(server.handshakeCount(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ClientTest, RequestNumberWrapsAndIsEchoed)
{
    for (int i = 0; i < 260; ++i)
        RunRequest(client, 50);
    // The number is one byte: 260 becomes 4. Numbering starts at 1, so the batch at index 254 has
    // 255 and the next one has 0.
    EXPECT_EQ(client.requestNo(), uint8_t(260));
    const auto all = server.batches();
    // Exactly 260, because a login made on the way to a request sends no empty batch of its own,
    // unlike an explicit connect.
    ASSERT_EQ(all.size(), 260u);
    EXPECT_EQ(all[254].requestNo, 255);
    EXPECT_EQ(all[255].requestNo, 0);
    EXPECT_EQ(server.connectionCount(), 1);
}

// A text Windows-1251 cannot hold would reach the server with "?" in place of
// its characters: it is refused on every way out, before anything is sent,
// and the edit it was meant for is kept.
TEST_F(ClientTest, TextsOutsideTheCodePageAreRefusedBeforeAnythingIsSent)
{
    // Connecting first means that the earlier cases fail with an open connection at hand, where
    // sending would have been possible.
    client.connect(30);
    const QString tail = QStringLiteral(" нельзя передать на сервер: его нет в кодировке Windows-1251.");
    TJTable table;
    table.JClient = &client;
    table.addField(QStringLiteral("id"), TFieldType::Integer);
    table.addField(QStringLiteral("note"), TFieldType::String, 50)->setDisplayLabel(QStringLiteral("Примечание"));
    table.open();
    table.append();
    table.fieldByName(QStringLiteral("id"))->setAsInteger(1);
    table.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("было"));
    // The posted text is the old value that the refused edit has to leave in place.
    table.post();

    // The order matters. The password and login cases come last because their bad values stay in
    // the client. When the login case runs, the password is still unusable too, yet the message
    // names the login, so the login is examined first.
    const struct {
        const char* name;
        std::function<void()> action;
        QString message;
    } cases[] = {
        {"request parameter", [&] { RunRequest(client, 50, {TJValue(QStringLiteral("Café"))}); },
         QStringLiteral("Символ «é» (U+00E9)") + tail},
        {"table parameter", [&] { table.addParam(TJValue(QStringLiteral("x ✓"))); },
         QStringLiteral("Символ «✓» (U+2713)") + tail},
        {"field of a posted record",
         [&] {
             table.edit();
             table.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("Café ✓ Ω ж"));
         },
         QStringLiteral("Поле «Примечание»: символ «é» (U+00E9)") + tail},
        {"record operation", [&] { TSystemRequests(client).deleteRec(QStringLiteral("tbGoodsΩ"), QStringLiteral("id"), TJValue(5)); },
         QStringLiteral("Символ «Ω» (U+03A9)") + tail},
        {"SQL text",
         [&] {
             // This character takes two QChar units. The message has to show it whole, as U+1F600,
             // and not as half of the pair.
             table.SQL = {QStringLiteral("select * from tbGoods where name = '😀'")};
             table.selectFromDB(30);
         },
         QStringLiteral("Символ «😀» (U+1F600)") + tail},
        {"server file name",
         [&] { TSystemRequests(client).deleteServerFile(QStringLiteral("/srv/zx/Attachments/✓.pdf"), 30); },
         QStringLiteral("Символ «✓» (U+2713)") + tail},
        {"password",
         [&] {
             client.setPassword(QStringLiteral("пароль✓"));
             client.connect(5);
         },
         QStringLiteral("Поле «Пароль»: символ «✓» (U+2713)") + tail},
        {"login",
         [&] {
             client.setLogin(QStringLiteral("Zoë"));
             client.connect(5);
         },
         QStringLiteral("Поле «Пользователь»: символ «ë» (U+00EB)") + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are taken afresh for each case, since the connect above has already left a login
        // and a batch in the records.
        const size_t batches = server.batches().size();
        const size_t logins = server.logins().size();
        try {
            c.action();
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "sent";
        } catch (const TEncodingError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(server.batches().size(), batches);
        EXPECT_EQ(server.logins().size(), logins);
    }
    // The refused edit left the record in edit with its old text.
    EXPECT_TRUE(table.isEditing());
    EXPECT_EQ(table.fieldByName(QStringLiteral("note"))->asString(), QStringLiteral("было"));
    // The refused table parameter must not stay behind in the list, or the next selection would
    // send it.
    EXPECT_EQ(table.getParamCount(), 0);

    // What the code page holds still goes, and the connection works.
    client.setLogin(QStringLiteral("user"));
    // Both settings must be put back: the refused values are still in the client, and the login
    // change calls for a new handshake.
    client.setPassword(QStringLiteral("пароль"));
    auto batch = RunRequest(client, 50, {TJValue(QStringLiteral("Жук № 5 — «€»"))});
    EXPECT_EQ(batch->request(0)->resultParam(0).toString(), QStringLiteral("Жук № 5 — «€»"));
}

// ---- Reusing the connection --------------------------------------------------

struct IdleCase {
    qint64 idleMs;
    int handshakes;
};

// GoogleTest finds this by name and uses it to print the parameter; without it a failure would
// show raw bytes.
void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << "idle " << c.idleMs << " ms, " << c.handshakes << " handshakes";
}

class IdleReuse : public ClientTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleReuse, ReconnectsAfterEightMinutesWithoutAByte)
{
    RunRequest(client, 50);
    // Moves the manual clock only, so the hour-long case costs no real time.
    clock.advance(GetParam().idleMs);
    RunRequest(client, 50);
    EXPECT_EQ(server.handshakeCount(), GetParam().handshakes);
    EXPECT_EQ(server.connectionCount(), GetParam().handshakes);
}

// The limit is 480 seconds, applied to the rounded idle time: 479400 ms counts as 479 seconds and
// keeps the connection, 480000 ms counts as 480 and replaces it.
INSTANTIATE_TEST_SUITE_P(Cases, IdleReuse,
                         ::testing::Values(IdleCase{0, 1}, IdleCase{479000, 1}, IdleCase{479400, 1},
                                           IdleCase{480000, 2}, IdleCase{3600000, 2}));

TEST_F(ClientTest, IdleSecondsRoundToTheNearestSecond)
{
    RunRequest(client, 50);
    EXPECT_EQ(client.idleSeconds(), 0);
    clock.advance(1499);
    EXPECT_EQ(client.idleSeconds(), 1);
    // Advances add up: 1499 + 1 = 1500 ms, the first value that rounds up to 2.
    clock.advance(1);
    EXPECT_EQ(client.idleSeconds(), 2);
}

TEST_F(ClientTest, UnreadBytesForceANewConnection)
{
    // Only the first connection gets the extra bytes, so its replacement is clean and the count
    // settles at two.
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        c.respond(b, FakeServer::defaultAnswer(b));
        if (c.index() == 0)
            c.send("stray bytes");
    });
    RunRequest(client, 50);
    // Without this wait the second request could go out before the stray bytes arrive, and the old
    // connection would be reused.
    ASSERT_TRUE(server.waitFor([&] { return client.hasUnreadData(); }));
    // Bytes left in the socket would be read as the start of this answer, so the client has to
    // start over on a new connection.
    auto batch = RunRequest(client, 50, {TJValue(5)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 5);
    EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(ClientTest, AServerThatClosedTheIdleConnectionIsReconnected)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        c.respond(b, FakeServer::defaultAnswer(b));
        if (c.index() == 0)
            c.drop();
    });
    RunRequest(client, 50);
    // The close has to happen before the next request, otherwise the test would meet a connection
    // breaking in mid-request instead of an idle one already gone.
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    auto batch = RunRequest(client, 50, {TJValue(6)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 6);
    EXPECT_EQ(server.handshakeCount(), 2);
}

struct SettingCase {
    const char* name;
    std::function<void(TJClient&, const FakeServer&)> change;
    bool reconnects;
};

class SettingChange : public ClientTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingChange, ClosesTheConnectionOnlyWhenTheValueDiffers)
{
    RunRequest(client, 50);
    GetParam().change(client, server);
    // Looked at before the next request: the setter itself closes the connection, not the request
    // that follows.
    EXPECT_EQ(client.isConnected(), !GetParam().reconnects);
    RunRequest(client, 50);
    EXPECT_EQ(server.handshakeCount(), GetParam().reconnects ? 2 : 1);
}

// A new password is the exception: the value differs, yet the open connection stays and no new
// login is made. The host is compared as text, so "localhost" forces a reconnect although it leads
// to the same server.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingChange,
    ::testing::Values(
        SettingCase{"SameHost", [](TJClient& c, const FakeServer&) { c.setHost(FakeServer::host()); }, false},
        SettingCase{"SamePort", [](TJClient& c, const FakeServer& s) { c.setPort(s.portText()); }, false},
        SettingCase{"SameLogin", [](TJClient& c, const FakeServer&) { c.setLogin(QStringLiteral("user")); }, false},
        SettingCase{"Password", [](TJClient& c, const FakeServer&) { c.setPassword(QStringLiteral("new")); }, false},
        SettingCase{"OtherHostName", [](TJClient& c, const FakeServer&) { c.setHost(QStringLiteral("localhost")); },
                    true},
        SettingCase{"OtherLogin", [](TJClient& c, const FakeServer&) { c.setLogin(QStringLiteral("other")); },
                    true}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST_F(ClientTest, ANewLoginIsSentOnTheNextHandshake)
{
    RunRequest(client, 50);
    client.setLogin(QStringLiteral("второй"));
    RunRequest(client, 50);
    ASSERT_EQ(server.logins().size(), 2u);
    EXPECT_EQ(server.logins()[1].login, QStringLiteral("второй"));
}

// ---- After authentication ----------------------------------------------------

TEST_F(ClientTest, AfterAuthenticationRunsItsOwnRequestsBeforeTheBatch)
{
    int calls = 0;
    client.AfterAuthentication = [&](TJClient& c) {
        ++calls;
        // The handler runs in the middle of the outer request. That batch has to be set aside and
        // the executing state cleared, or the handler's own request would collide with it.
        EXPECT_EQ(c.pendingBatch(), nullptr);
        EXPECT_FALSE(c.isExecuting());
        auto rights = RunRequest(c, 60, {TJValue(QStringLiteral("rights"))});
        EXPECT_EQ(rights->request(0)->resultParam(0).toString(), QStringLiteral("rights"));
    };
    auto batch = RunRequest(client, 61, {TJValue(QStringLiteral("main"))});
    EXPECT_EQ(batch->request(0)->resultParam(0).toString(), QStringLiteral("main"));
    // The handler's nested request uses the connection just authenticated, so it does not set off
    // the handler again.
    EXPECT_EQ(calls, 1);
    const auto sent = server.batches();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].requests[0].kind, 60);
    EXPECT_EQ(sent[1].requests[0].kind, 61);

    // A silent reconnect logs in again and fires the handler again.
    clock.advance(480000);
    RunRequest(client, 61);
    EXPECT_EQ(calls, 2);
}

TEST_F(ClientTest, AFailingAfterAuthenticationHandlerFailsTheBatchAndRestoresTheState)
{
    client.AfterAuthentication = [](TJClient&) { throw Error(QStringLiteral("права не загружены")); };
    client.clearBatch();
    client.addRequest(61);
    try {
        client.executeBatch(30);
        FAIL() << "the batch ran";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("права не загружены"));
    }
    // A flag left set by the exception would make the client look busy for good.
    EXPECT_FALSE(client.isExecuting());
    // Taken off because the next request may log in again, and the handler would throw once more.
    client.AfterAuthentication = nullptr;
    auto batch = RunRequest(client, 61, {TJValue(3)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 3);
}

// ---- Logout ------------------------------------------------------------------

TEST_F(ClientTest, DisconnectLogsOutWithoutWaitingForAnAnswer)
{
    RunRequest(client, 50);
    // Worked out before disconnecting: the logout takes the next request number, which wraps after
    // 255 like the others.
    const uint8_t next = uint8_t(client.requestNo() + 1);
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    // Waiting for the end of the connection makes sure that the logout has been received before
    // the last batch is read.
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    const FakeBatch logout = server.batches().back();
    EXPECT_TRUE(logout.isLogout());
    // Eight bytes in all: the letter, the request number and six more that do not vary with the
    // session.
    EXPECT_EQ(logout.plain, QByteArray("Q") + char(next) + QByteArray::fromHex("0001" "0000" "0000"));
}

TEST_F(ClientTest, DestructionLogsOut)
{
    {
        // The inner scope destroys this client before the wait below. The fixture's own client
        // never connects here, so connection 0 belongs to this one.
        TJClient other;
        PrepareClient(other, server);
        RunRequest(other, 50);
    }
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    EXPECT_TRUE(server.batches().back().isLogout());
}

TEST_F(ClientTest, NoLogoutAfterEightIdleMinutes)
{
    RunRequest(client, 50);
    clock.advance(480000);
    client.disconnect();
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    // The one batch is the request itself. After the same 480 seconds that rule out reuse, the
    // socket is closed without a logout.
    EXPECT_EQ(server.batches().size(), 1u);
}

TEST_F(ClientTest, LogoutFailuresAreSwallowed)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        c.respond(b, FakeServer::defaultAnswer(b));
        c.drop();
    });
    RunRequest(client, 50);
    ASSERT_TRUE(server.waitFor([&] { return server.connectionEnded(0); }));
    // The peer is already gone when the logout is due. Disconnecting also happens during
    // destruction, where an escaping exception would end the process.
    EXPECT_NO_THROW(client.disconnect());
    EXPECT_FALSE(client.isConnected());
}

TEST_F(ClientTest, NeverConnectedDisconnectIsHarmless)
{
    EXPECT_NO_THROW(client.disconnect());
    // Disconnecting must not open a connection merely to log out.
    EXPECT_EQ(server.connectionCount(), 0);
}

// ---- Worker copies -----------------------------------------------------------

TEST_F(ClientTest, AssignSettingsCopiesWhatAWorkerNeeds)
{
    client.setExecFormDelay(2);
    client.setChangeScreenCursor(true);
    client.setConnectionProperty(QStringLiteral("p"));
    client.setLogEnabled(true);
    client.AfterAuthentication = [](TJClient&) {};

    TJClient worker;
    // Set to the opposite of the source, so the check below can tell a value left alone from one
    // copied over.
    worker.setChangeScreenCursor(false);
    worker.assignSettings(client);
    EXPECT_EQ(worker.host(), client.host());
    EXPECT_EQ(worker.port(), client.port());
    EXPECT_EQ(worker.login(), client.login());
    EXPECT_EQ(worker.password(), client.password());
    EXPECT_EQ(worker.serverType(), client.serverType());
    EXPECT_EQ(worker.appServerMinVersion(), client.appServerMinVersion());
    EXPECT_EQ(worker.applicationID(), client.applicationID());
    EXPECT_EQ(worker.connectionProperty(), QStringLiteral("p"));
    EXPECT_EQ(worker.ExecFormDelay(), 2);
    EXPECT_FALSE(worker.changeScreenCursor());
    EXPECT_FALSE(worker.logEnabled());
    // The handler, like logging, stays with the original client: a worker's login must not run it.
    EXPECT_FALSE(bool(worker.AfterAuthentication));

    worker.setClientVersion(QStringLiteral("5.12"));
    worker.setExecFormDelay(0);
    // The worker opens its own connection, so the copied address and login are put to real use
    // here.
    auto batch = RunRequest(worker, 50, {TJValue(9)});
    EXPECT_EQ(batch->request(0)->resultParam(0).toInt(), 9);
}

// ---- Unreachable servers -----------------------------------------------------

quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the listener leaves a number where a
    // connect is refused at once.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST_F(ClientTest, ARefusedConnectionFailsAtOnceWithTheSocketsReason)
{
    client.setPort(QString::number(closedPort()));
    try {
        client.connect(30);
        FAIL() << "connected to a closed port";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 7);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удается отправить запрос на сервер (")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(").")));
        // The text between the brackets comes from the socket, so the test does not fix its
        // wording, only that it is not empty.
        EXPECT_GT(e.message().size(), QStringLiteral("Не удается отправить запрос на сервер ().").size());
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isExecuting());
    EXPECT_EQ(client.lastErrorCode(), 7);
}

// A listener on loopback that takes no more connections: its backlog is full,
// so the kernel drops further SYNs and a connect hangs as it would towards a
// machine that never answers.
class FullBacklog {
public:
    // On failure it returns early and leaves the port at 0, which the test checks before going on.
    FullBacklog()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port field is still zero, so the system picks one. getsockname then writes it back
        // into addr, and the connects below use that address.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0
            || ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // Each connect that completes takes a place in the queue; a few are
        // enough to fill a queue of one, and the rest just stay pending.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because the connects that find the queue full would otherwise hang the
            // constructor. Their results are ignored on purpose: a pending connect is expected.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                continue;
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            // The sockets stay open until destruction, since their connections are what keeps the
            // queue full.
            m_fillers.push_back(fd);
        }
    }
    ~FullBacklog()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(ClientTest, TheCallersTimeOutBoundsTheWholeConnectRetryIncluded)
{
    // Has to outlive the connect below: its destructor closes the listener, and the port would
    // then refuse at once instead of staying silent.
    FullBacklog silent;
    ASSERT_NE(silent.port(), 0);
    client.setPort(QString::number(silent.port()));
    QElapsedTimer timer;
    timer.start();
    try {
        client.connect(2);
        FAIL() << "connected to a full backlog";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 7);
    }
    // Two seconds for both tries; the retry used to start two more, four in
    // all. The bound leaves a loaded machine's late wake-up room.
    EXPECT_LT(timer.elapsed(), 3500);
    // The lower bound shows that the client really waited; a connect refused at once would also
    // give code 7.
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(ClientTest, ASilentServerRunsIntoTheTimeOut)
{
    server.setAcceptHook([](FakeConnection& c) {
        c.advanceUntilClosed();
        return false;
    });
    try {
        client.connect(30);
        FAIL() << "the silent server logged in";
    } catch (const Error& e) {
        // Code 1, not the 7 of a failed connect: the connection was made, but no answer came in
        // time.
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.message(), QStringLiteral("Превышено время выполнения запроса."));
    }
    EXPECT_FALSE(client.isConnected());
}

TEST_F(ClientTest, AHandshakeThatStopsHalfwayTimesOut)
{
    // The server type goes out, then the server falls silent.
    server.setAcceptHook([](FakeConnection& c) {
        // The right type lets the client pass its first check and go on to wait for the rest of
        // the greeting.
        c.sendValue(TJValue(QStringLiteral("ZX")));
        c.advanceUntilClosed();
        return false;
    });
    try {
        client.connect(30);
        FAIL() << "logged in";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Превышено время выполнения запроса."));
    }
    // The login broke off before a server number was taken over, so the client still reports 0.
    EXPECT_EQ(client.serverID(), 0);
}

} // namespace
