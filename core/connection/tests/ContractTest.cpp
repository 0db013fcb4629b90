// What the client relies on from any application server. By default the
// suite runs against the scripted fake server; to check a real one set
//   ZX_CONTRACT_SERVER=host:port  ZX_CONTRACT_LOGIN=...  ZX_CONTRACT_PASSWORD=...
// (and ZX_CONTRACT_SERVER_TYPE when the server is not of type "ZX").
// Only what a client can observe is checked here, so that any server passes
// or fails on the same terms.

#include "core/connection/AppServerInfo.h"
#include "core/connection/ExecUi.h"
#include "core/connection/JClient.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"
#include "testsupport/SteppingClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zx;
using namespace zx::test;

namespace {

constexpr uint16_t kLogout = 0;
constexpr uint16_t kExecSql = 2;
constexpr uint16_t kServerInfo = 4;
constexpr uint16_t kCheckUpdate = 58;

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString target = qEnvironmentVariable("ZX_CONTRACT_SERVER");
        if (target.isEmpty()) {
            fake = std::make_unique<FakeServer>();
            host = FakeServer::host();
            port = fake->portText();
            login = QStringLiteral("contract");
            password = QStringLiteral("secret");
        } else {
            const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
            ASSERT_GT(colon, 0) << "ZX_CONTRACT_SERVER must be host:port";
            host = target.left(colon);
            port = target.mid(colon + 1);
            login = qEnvironmentVariable("ZX_CONTRACT_LOGIN");
            password = qEnvironmentVariable("ZX_CONTRACT_PASSWORD");
            serverType = qEnvironmentVariable("ZX_CONTRACT_SERVER_TYPE", serverType);
        }
        prepare(client);
    }

    void prepare(TJClient& c)
    {
        c.setClock(&clock);
        c.setHost(host);
        c.setPort(port);
        c.setLogin(login);
        c.setPassword(password);
        c.setServerType(serverType);
        c.setAppServerMinVersion(QStringLiteral("1.0.0"));
        c.setApplicationID(QStringLiteral("zx"));
        c.setClientVersion(QStringLiteral("5.12"));
        c.AfterAuthentication = [this](TJClient&) { ++handshakes; };
    }

    std::unique_ptr<TRequestBatch> run(std::initializer_list<uint16_t> kinds)
    {
        client.clearBatch();
        for (uint16_t kind : kinds)
            client.addRequest(kind);
        return client.execute(30);
    }

    static void expectServerInfo(TRequest* request)
    {
        ASSERT_EQ(request->resultParamCount(), TAppServerInfo::kValueCount);
        TAppServerInfo info;
        EXPECT_NO_THROW(info.read(*request));
    }

    SteppingClock clock;
    std::unique_ptr<FakeServer> fake;
    QString host;
    QString port;
    QString login;
    QString password;
    QString serverType = QStringLiteral("ZX");
    int handshakes = 0;
    TJClient client; // last: it logs out before the server stops
};

TEST_F(ContractTest, HandshakeThenAScrambledStreamInBothDirections)
{
    client.connect(30);
    EXPECT_TRUE(client.isAuthenticated());
    EXPECT_FALSE(client.appServerVersion().isEmpty());
    EXPECT_FALSE(client.appServerVersion().endsWith(QLatin1Char('+')));
    // Every batch and answer goes through the scrambler; a single byte out
    // of step would garble the next frame.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto batch = run({kServerInfo, kServerInfo});
        ASSERT_EQ(batch->count(), 2);
        expectServerInfo(batch->request(0));
        expectServerInfo(batch->request(1));
    }
    EXPECT_EQ(handshakes, 1);
}

TEST_F(ContractTest, OneResponsePerBatchWithOneEntryPerRequestInOrder)
{
    auto batch = run({kServerInfo, kCheckUpdate, kServerInfo});
    ASSERT_EQ(batch->count(), 3);
    expectServerInfo(batch->request(0));
    EXPECT_GE(batch->request(1)->resultParamCount(), 1);
    EXPECT_NO_THROW(batch->request(1)->resultParam(0).toString());
    expectServerInfo(batch->request(2));
}

TEST_F(ContractTest, TheRequestNumberIsEchoedThroughItsWrap)
{
    // The client rejects an answer that echoes another number.
    for (int i = 0; i < 257; ++i)
        run({kCheckUpdate});
    EXPECT_EQ(client.requestNo(), uint8_t(257));
    EXPECT_EQ(handshakes, 1);
}

TEST_F(ContractTest, AnEmptyBatchIsAnswered)
{
    client.connect(30);
    client.clearBatch();
    client.connect(5);
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(handshakes, 2);
}

TEST_F(ContractTest, LogoutNeedsNoAnswerAndANewConnectionFollows)
{
    run({kServerInfo});
    client.disconnect(); // kind 0, nothing awaited
    EXPECT_FALSE(client.isConnected());

    run({kServerInfo});
    EXPECT_EQ(handshakes, 2);

    // A logout written by hand on a live connection: whether the server then
    // closes the connection or keeps it, it sends nothing back, so the next
    // batch reads its own answer.
    client.clearBatch();
    client.addRequest(kLogout);
    client.sendRequests(nullptr);
    auto batch = run({kServerInfo});
    expectServerInfo(batch->request(0));
}

class CancelUi : public TExecUi {
public:
    explicit CancelUi(TJTransport& connection) : m_connection(connection) {}
    void setBusy(bool) override {}
    void showWait(TJTransport*, int) override {}
    void updateWait(double) override { m_connection.cancelExecution(kCancelByUser); }
    void closeWait() override {}

private:
    TJTransport& m_connection;
};

TEST_F(ContractTest, ACancelledBatchIsFollowedByANewConnection)
{
    run({kServerInfo});
    CancelUi ui(client);
    client.setExecUi(&ui);
    client.setExecFormDelay(1);
    clock.arm(true);
    EXPECT_THROW(run({kServerInfo}), Abort);
    clock.arm(false);
    EXPECT_FALSE(client.isConnected());

    client.setExecUi(nullptr);
    auto batch = run({kServerInfo});
    expectServerInfo(batch->request(0));
    EXPECT_EQ(handshakes, 2);
}

TEST_F(ContractTest, AServerErrorComesWithCodeAndMessageAndLeavesTheConnectionUsable)
{
    client.clearBatch();
    client.addRequest(kExecSql)->addParam(TJValue(QStringLiteral("ZX CONTRACT: THIS IS NOT A STATEMENT")));
    auto failed = client.executeBatch(30);
    EXPECT_NE(failed->errorCode, 0);
    EXPECT_FALSE(failed->message.isEmpty());
    EXPECT_EQ(failed->count(), 1);

    auto batch = run({kServerInfo});
    expectServerInfo(batch->request(0));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(handshakes, 1);
}

} // namespace
