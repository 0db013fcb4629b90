#pragma once

#include "testsupport/ServerFixture.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <gtest/gtest.h>

namespace zx {
class TJClient;
}

namespace zx::test {

// A test suite over a real zx-server. By default the suite starts a server of
// its own with the demo database and stops it when its last test has run;
// a suite that adds tables or rows first declares its own SetUpTestSuite that
// calls startServer(statements), and a suite that only reads the demo rows
// calls shareServer() there instead. Each test then points its clients at
// the server in SetUp:
//
//     ASSERT_TRUE(setUpClient(client));
//
// which fails, with the reason, when the server did not come up or one of
// the set-up statements failed.
//
// The functions are public so that a fixture that already derives from
// another can use them by name (ServerSuite::startServer()). There is one
// suite server in a test program at a time: gtest runs suites one after the
// other.
class ServerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }

    // A fresh server; then each statement runs on it in order as Admin. The
    // first failing statement ends the set-up, and its message, with the
    // statement, is what serverReady() reports.
    static void startServer(const QStringList& statements = {});
    // The same with further options of zx-server, such as {"--version",
    // "1.0.0+"} for a server of several customers.
    static void startServerWith(const QStringList& serverArgs, const QStringList& statements = {});
    // The test program's shared demo server (SharedServer()), left running.
    static void shareServer();
    // Stops a server of the suite's own; a shared one is only let go.
    static void stopServer();

    // The suite's server; only while serverReady().
    static ServerProcess& server();
    static ::testing::AssertionResult serverReady();

    // The client pointed at the suite's server as the application's main
    // connection is, with that login; it connects with its first request.
    static ::testing::AssertionResult setUpClient(TJClient& client, const QString& login = QStringLiteral("Admin"),
                                                  const QString& password = QString());
    // The same, without a wait window or busy cursor, and connected: a failed
    // login throws as TJClient::connect does.
    static ::testing::AssertionResult logIn(TJClient& client, const QString& login = QStringLiteral("Admin"),
                                            const QString& password = QString());

    // The demo's own today: the moment the suite server's demo history is
    // told from, so that tests name demo dates the way the demo made them.
    // Invalid when the server is not ready or has no demo.
    static QDateTime demoNow();
    // The demo's day that many days from its today, and a time of that day.
    static QDate demoDay(int days) { return demoNow().date().addDays(days); }
    static QDateTime demoAt(int days, const QTime& time) { return QDateTime(demoDay(days), time); }
};

} // namespace zx::test
