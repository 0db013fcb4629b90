#pragma once

#include "core/connection/ExecUi.h"
#include "core/connection/JClient.h"
#include "testsupport/FakeServer.h"

#include <QStringList>

#include "testsupport/QtPrinters.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace zx::test {

// A client set up as the application's main connection is, pointed at a
// server on the loopback address.
void PrepareClient(TJClient& client, const QString& port, const QString& login = QStringLiteral("Admin"),
                   const QString& password = QString());

// The same, pointed at the fake server and running on the server's clock.
void PrepareClient(TJClient& client, const FakeServer& server);

// One request built, executed and its batch handed back (server errors raise).
std::unique_ptr<TRequestBatch> RunRequest(TJTransport& connection, uint16_t kind,
                                          const std::vector<TJValue>& params = {}, int timeoutSec = 30);

// One statement run through request kind 2 (server errors raise).
void RunSQL(TJTransport& connection, const QString& sql);

// The first row a query answers, as a test compares it: its fields' texts
// joined by blanks, "null" for a null field, "<no row>" when there is none.
QString FirstRowText(TJTransport& connection, const QString& sql);

// zx-server's control request, answered from loopback when the server runs
// with --faults: its parameters are control texts (fault switches such as
// "delay=500", "devices", "calls"; see appserver/FaultSwitches.h).
constexpr uint16_t kServerControlKind = 65000;

// Sends the texts in one control request (server errors raise) and returns
// what they answered, one text per answering text, in their order: "devices"
// answers how many device events ran, "calls" the call record.
QStringList ControlServer(TJTransport& connection, const QStringList& texts, int timeoutSec = 30);

// The simulated devices do now what they were to do later (a rebooted
// terminal comes back on line...); returns how many things they did.
int StepServerDevices(TJTransport& connection);

// The requests the server received over this connection (it runs with
// --faults --record), a line each as "KIND: PARAM; PARAM...", the control
// requests left out; with clear the whole record is emptied after. Only the
// connection's own: the main window's workers (the machine monitor, the
// reminders, the notifications) send theirs over connections of their own
// whenever they like, and a count that took them in would hold by luck.
QStringList ServerCalls(TJTransport& connection, bool clear = false);

// Every connection's requests in one list, as ServerCalls gives them: for a
// test that waits for a worker's request, which no other connection sends.
QStringList AllServerCalls(TJTransport& connection, bool clear = false);

// Every connection's requests, by the server's number of the connection, for
// a test of what a worker sends over its own: it finds the worker's
// connection by a request only that worker makes.
std::map<int, QStringList> ServerCallsOfEach(TJTransport& connection, bool clear = false);

// Records what a connection asks of its cursor and wait window.
class RecordingExecUi : public TExecUi {
public:
    void setBusy(bool busy) override { busyCalls.push_back(busy); }
    void showWait(TJTransport* connection, int timeoutSec) override;
    void updateWait(double elapsedSec) override;
    void closeWait() override { ++closeCount; }

    std::vector<bool> busyCalls;
    std::atomic<int> showCount{0};
    int closeCount = 0;
    int shownTimeoutSec = -1;
    TJTransport* shownFor = nullptr;
    double firstElapsedSec = -1;
    // Runs inside every wait step, as the application's event processing does.
    std::function<void(double elapsedSec)> onUpdate;
};

} // namespace zx::test
