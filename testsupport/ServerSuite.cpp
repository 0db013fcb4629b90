/*
 * Keeps one current server for a suite, either its own process or the shared one, in a single
 * state that the methods here work on. Starting or sharing first clears that state, and a failure
 * is stored as text rather than thrown. serverReady() later turns the stored text into a failed
 * assertion, and setUpClient(), logIn() and demoNow() go through it before they use the server.
 */
#include "testsupport/ServerSuite.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"

#include <QDateTime>

#include <memory>

namespace zx::test {

namespace {

struct SuiteState {
    // Set only for a server this suite started; server points to it or to the shared one, which is
    // not owned here.
    std::unique_ptr<ServerProcess> own;
    ServerProcess* server = nullptr;
    // Why the suite cannot run its tests; empty while it can.
    QString problem;
    // The demo's today, read once per server.
    QDateTime demoNow;
};

SuiteState& state()
{
    static SuiteState s;
    return s;
}

} // namespace

void ServerSuite::startServer(const QStringList& statements)
{
    startServerWith({}, statements);
}

void ServerSuite::startServerWith(const QStringList& serverArgs, const QStringList& statements)
{
    stopServer();
    SuiteState& s = state();
    s.own = std::make_unique<ServerProcess>();
    // Set before the start, so that after a failed start serverReady() reports the stored problem
    // and not that no server was started.
    s.server = s.own.get();
    if (!s.own->start(serverArgs)) {
        s.problem = QStringLiteral("zx-server did not start: ") + s.own->error();
        return;
    }
    if (statements.isEmpty())
        return;
    TJClient admin;
    PrepareClient(admin, s.own->portText());
    for (const QString& sql : statements) {
        try {
            RunSQL(admin, sql);
        } catch (const Error& e) {
            // The first failing statement ends the set-up, and the rest are not run. The server
            // stays up, but the stored problem makes serverReady() fail.
            s.problem = QStringLiteral("the suite's set-up failed: ") + e.message() + QStringLiteral(" in ") + sql;
            return;
        }
    }
}

void ServerSuite::shareServer()
{
    stopServer();
    SuiteState& s = state();
    s.server = &SharedServer();
    if (!s.server->isRunning())
        s.problem = QStringLiteral("zx-server did not start: ") + s.server->error();
}

void ServerSuite::stopServer()
{
    SuiteState& s = state();
    // Ends only the suite's own process; a shared server keeps running for other suites and is
    // merely forgotten.
    s.own.reset();
    s.server = nullptr;
    s.problem.clear();
    s.demoNow = QDateTime();
}

ServerProcess& ServerSuite::server()
{
    // A test that reaches here without serverReady() has a bug of its own.
    if (!state().server)
        throw Error(QStringLiteral("the suite has no zx-server"));
    return *state().server;
}

::testing::AssertionResult ServerSuite::serverReady()
{
    const SuiteState& s = state();
    if (!s.server)
        return ::testing::AssertionFailure() << "the suite started no zx-server";
    if (!s.problem.isEmpty())
        return ::testing::AssertionFailure() << s.problem.toStdString();
    if (!s.server->isRunning())
        return ::testing::AssertionFailure() << "zx-server is no longer running:\n"
                                             << QString::fromLocal8Bit(s.server->output()).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ServerSuite::setUpClient(TJClient& client, const QString& login, const QString& password)
{
    ::testing::AssertionResult ready = serverReady();
    // On failure the client is left unprepared, so the caller must check the result before using
    // it.
    if (ready)
        PrepareClient(client, server().portText(), login, password);
    return ready;
}

::testing::AssertionResult ServerSuite::logIn(TJClient& client, const QString& login, const QString& password)
{
    ::testing::AssertionResult ready = setUpClient(client, login, password);
    if (!ready)
        return ready;
    client.setExecFormDelay(0);
    client.setChangeScreenCursor(false);
    client.connect(30);
    return ready;
}

QDateTime ServerSuite::demoNow()
{
    SuiteState& s = state();
    // An invalid time means not read yet. Without a ready server it stays invalid and is returned
    // so, and the next call tries again.
    if (!s.demoNow.isValid() && serverReady()) {
        TJClient admin;
        PrepareClient(admin, server().portText());
        const QString text =
            FirstRowText(admin, QStringLiteral("select cast(zxDemoNow() as varchar(40)) from rdb$database"));
        // The first 19 characters hold the date and time to the second, so 2024-05-06
        // 07:08:09.1230 is read as 2024-05-06 07:08:09; the format would not match with the
        // fraction left on.
        s.demoNow = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return s.demoNow;
}

} // namespace zx::test
