#include "testsupport/ConnectionKit.h"

#include "core/wire/Clock.h"

namespace zx::test {

void PrepareClient(TJClient& client, const QString& port, const QString& login, const QString& password)
{
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    client.setLogin(login);
    client.setPassword(password);
    client.setServerType(QStringLiteral("ZX"));
    client.setAppServerMinVersion(QStringLiteral("1.0.0"));
    client.setApplicationID(QStringLiteral("zx"));
    client.setClientVersion(QStringLiteral("5.12"));
}

void PrepareClient(TJClient& client, const FakeServer& server)
{
    client.setClock(server.clock());
    PrepareClient(client, server.portText(), QStringLiteral("user"), QStringLiteral("пароль"));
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
