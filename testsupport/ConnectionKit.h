#pragma once

#include "core/connection/ExecUi.h"
#include "core/connection/JClient.h"
#include "testsupport/FakeServer.h"

#include "testsupport/QtPrinters.h"

#include <atomic>
#include <functional>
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
