#include "testsupport/ConnectionKit.h"

#include "core/wire/Clock.h"

namespace zx::test {

void PrepareClient(TJClient& client, const FakeServer& server)
{
    client.setClock(server.clock());
    client.setHost(FakeServer::host());
    client.setPort(server.portText());
    client.setLogin(QStringLiteral("user"));
    client.setPassword(QStringLiteral("пароль"));
    client.setServerType(QStringLiteral("ZX"));
    client.setAppServerMinVersion(QStringLiteral("1.0.0"));
    client.setApplicationID(QStringLiteral("zx"));
    client.setClientVersion(QStringLiteral("5.12"));
}

std::unique_ptr<TRequestBatch> RunRequest(TJTransport& connection, uint16_t kind, const std::vector<TJValue>& params,
                                          int timeoutSec)
{
    connection.clearBatch();
    TRequest* request = connection.addRequest(kind);
    for (const TJValue& p : params)
        request->addParam(p);
    return connection.execute(timeoutSec);
}

void RecordingExecUi::showWait(TJTransport* connection, int timeoutSec)
{
    shownFor = connection;
    shownTimeoutSec = timeoutSec;
    ++showCount;
}

void RecordingExecUi::updateWait(double elapsedSec)
{
    if (firstElapsedSec < 0)
        firstElapsedSec = elapsedSec;
    if (onUpdate)
        onUpdate(elapsedSec);
}

} // namespace zx::test
