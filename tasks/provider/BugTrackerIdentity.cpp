#include "tasks/provider/BugTrackerIdentity.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "mainwindow/MainServices.h"
#include "tasks/account/PersonalAccountRules.h"

#include <vector>

namespace zx {

namespace {

constexpr int kIdentityTimeoutSec = 30;

QString customerIdentifier(TJClient& main)
{
    if (main.isMultiServer()) {
        TKernelAPI kernel(&main);
        const TAccountDocument account = TAccountDocument::parse(kernel.getAccountInfo(false, true, {}));
        QString number = FieldText(account.regInfo(), QStringLiteral("client_id")).trimmed();
        if (number.isEmpty() && !account.rootRows().empty())
            number = FieldText(account.rootRows().front(), QStringLiteral("client_id")).trimmed();
        if (number.isEmpty())
            throw Error(Translate(QStringLiteral("Сервер не сообщил номер лицевого счёта.")));
        return number;
    }
    TAppServerInfo info;
    TSystemRequests(main).getAppServerInfo(info, kIdentityTimeoutSec);
    if (info.installationID.trimmed().isEmpty())
        throw Error(Translate(QStringLiteral("Сервер не сообщил идентификатор установки.")));
    return info.installationID.trimmed();
}

QString firstFirmName(TJClient& main)
{
    try {
        return TSystemRequests(main)
            .selectValue(QStringLiteral("select first 1 name from tbFirm order by id"), kIdentityTimeoutSec)
            .toString();
    } catch (const Error&) {
        // A name is only for the desk's staff to read; the number identifies.
        return {};
    }
}

TJValue clientRow(TSystemRequests& desk, const QString& customerId)
{
    return desk.selectValueWithParams(QStringLiteral("select id from tbBTClient where customer_id = ?"),
                                      {TJValue(customerId)}, kIdentityTimeoutSec);
}

} // namespace

TBugTrackerInfo& bugTrackerInfo()
{
    static TBugTrackerInfo info;
    return info;
}

void IdentifyBugTrackerClient(TJTransport& support, const QString& customerName, const QString& mainLogin,
                              TBugTrackerInfo& info)
{
    TBugTrackerInfo found = info;
    TSystemRequests desk(support);
    if (found.clientId.trimmed().isEmpty()) {
        TJValue id = clientRow(desk, found.customerId);
        if (id.isNull()) {
            try {
                const QString name = customerName.trimmed().isEmpty() ? found.customerId : customerName.trimmed();
                desk.insertRec(QStringLiteral("tbBTClient"), QStringLiteral("id;name;customer_id"),
                               std::vector<TJValue>{TJValue(name.left(250)), TJValue(found.customerId)}, kIdentityTimeoutSec);
            } catch (const Error&) {
                // Another program of the same customer may have come first:
                // its row is as good as ours.
                if (clientRow(desk, found.customerId).isNull())
                    throw;
            }
            id = clientRow(desk, found.customerId);
            if (id.isNull())
                throw Error(Translate(QStringLiteral("Служба поддержки не зарегистрировала клиента.")));
        }
        found.clientId = QString::number(qint64(id.toDouble()));
    }
    if (found.userId.trimmed().isEmpty() || found.userId == QLatin1String("0")) {
        const TJValue user = desk.selectValueWithParams(
            QStringLiteral("select first 1 id from tbBTUser where client_id = ? and login = ? order by id"),
            {TJValue(found.clientId.toInt()), TJValue(mainLogin)}, kIdentityTimeoutSec);
        found.userId = user.isNull() ? QStringLiteral("0") : QString::number(qint64(user.toDouble()));
    }
    info = found;
}

void IdentifyBugTrackerCustomer(TJClient& main, TJTransport& support, const QString& mainLogin,
                                TBugTrackerInfo& info)
{
    TBugTrackerInfo found = info;
    QString name;
    if (found.customerId.trimmed().isEmpty()) {
        found.customerId = customerIdentifier(main);
        found.clientId.clear();
    }
    if (found.clientId.trimmed().isEmpty())
        name = firstFirmName(main);
    IdentifyBugTrackerClient(support, name, mainLogin, found);
    info = found;
}

namespace {
TJTransport*& connectionOverride()
{
    static TJTransport* connection = nullptr;
    return connection;
}
TJClient*& mainClient()
{
    static TJClient* client = nullptr;
    return client;
}
} // namespace

TJTransport& BugTrackerConnection()
{
    if (TJTransport* connection = connectionOverride())
        return *connection;
    if (TJClient* client = mainSupportClient())
        return *client;
    throw Error(Translate(QStringLiteral("Адрес службы поддержки не задан: в файле zx.ini нет раздела [Support] "
                                         "с параметрами Host и Port.")));
}

void setBugTrackerConnection(TJTransport* connection)
{
    connectionOverride() = connection;
}

TJClient* bugTrackerMainClient()
{
    return mainClient();
}

void setBugTrackerMainClient(TJClient* client)
{
    mainClient() = client;
}

void IdentifyBugTrackerDefault(TBugTrackerInfo& info)
{
    TJClient* main = mainClient();
    if (!main)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером приложений.")));
    IdentifyBugTrackerCustomer(*main, BugTrackerConnection(), main->login(), info);
}

} // namespace zx
