#include "testsupport/ConnectionKit.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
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

QStringList ControlServer(TJTransport& connection, const QStringList& texts, int timeoutSec)
{
    std::vector<TJValue> params;
    for (const QString& text : texts)
        params.emplace_back(text);
    const std::unique_ptr<TRequestBatch> batch = RunRequest(connection, kServerControlKind, params, timeoutSec);
    QStringList answers;
    TRequest& r = *batch->request(0);
    for (int i = 0; i < r.resultParamCount(); ++i)
        answers << r.resultParam(i).toString();
    return answers;
}

int StepServerDevices(TJTransport& connection)
{
    return ControlServer(connection, {QStringLiteral("devices")}).value(0).toInt();
}

QStringList ServerCalls(TJTransport& connection, bool clear)
{
    const QString text =
        ControlServer(connection, {clear ? QStringLiteral("calls,own,clear") : QStringLiteral("calls,own")}).value(0);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList AllServerCalls(TJTransport& connection, bool clear)
{
    const QString text =
        ControlServer(connection, {clear ? QStringLiteral("calls,clear") : QStringLiteral("calls")}).value(0);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

std::map<int, QStringList> ServerCallsOfEach(TJTransport& connection, bool clear)
{
    const QString text =
        ControlServer(connection, {clear ? QStringLiteral("calls,each,clear") : QStringLiteral("calls,each")}).value(0);
    std::map<int, QStringList> calls;
    if (text.isEmpty())
        return calls;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // "#N KIND: ..."
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        calls[line.mid(1, blank - 1).toInt()] << line.mid(blank + 1);
    }
    return calls;
}

void RunSQL(TJTransport& connection, const QString& sql)
{
    RunRequest(connection, 2, {TJValue(sql)});
}

QString FirstRowText(TJTransport& connection, const QString& sql)
{
    TJTable t;
    t.JClient = &connection;
    t.SQL = {sql};
    t.selectFromDB(30);
    if (t.isEmpty())
        return QStringLiteral("<no row>");
    QStringList out;
    for (int i = 0; i < t.fieldCount(); ++i)
        out << (t.field(i)->isNull() ? QStringLiteral("null") : t.field(i)->asString());
    return out.join(QLatin1Char(' '));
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
