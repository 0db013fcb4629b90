/*
 * Answers what a client asks about the server, its settings and its own password. Each method
 * reads its values by position from the request and, except for the server's identity, maintenance
 * and the update check, works in the transaction that transaction() hands out. Answers go back as
 * plain lists of values whose order carries the meaning. Refusals leave as a TRequestFailure with
 * a text for the user.
 */
#include "appserver/SessionRequests.h"

#include "appserver/Schema.h"
#include "appserver/SchemaCache.h"
#include "appserver/ServerConnection.h"
#include "appserver/base/RequestFailure.h"
#include "core/text/CodePage.h"

#include <QFileInfo>

namespace zx {

namespace {

QString callerText(const QString& login)
{
    return login.trimmed().toLower();
}

QByteArray textBytes(const TJValue& v)
{
    // Text goes on with its bytes untouched; another type, such as a number, is printed first and
    // then encoded in code page 1251.
    return v.isText() ? v.bytes() : toCp1251(v.toString());
}

} // namespace

std::vector<TJValue> TSessionRequests::serverInfo()
{
    // The ninth value is true for a version ending in "+", for a shared server, or when the switch
    // says so. The switch may be unset, so it is tested before it is called.
    return {TJValue(1),
            TJValue(QStringLiteral("zx-server")),
            TJValue(QStringLiteral("Сервер разработки")),
            TJValue(m_identity.version),
            TJValue(0),
            TJValue(0),
            TJValue(m_identity.dataFolder),
            TJValue(QStringLiteral("/")),
            TJValue(m_identity.version.endsWith(QLatin1Char('+')) || m_identity.sharedServer
                    || (m_sharedSwitch && m_sharedSwitch())),
            TJValue(m_identity.dbPort),
            TJValue(m_identity.installationID)};
}

void TSessionRequests::changePassword(const TServerRequest& r)
{
    const QByteArray login = textBytes(param(r, 0));
    const QByteArray password = textBytes(param(r, 1));
    // Administrators set other users' passwords through the user card; the
    // request itself is for the caller's own.
    const QString caller = callerText(m_caller);
    // Both sides are trimmed and lower-cased, so " Ivan" counts as the caller "ivan".
    if (caller != QLatin1String("admin") && callerText(fromCp1251(login)) != caller)
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Можно сменить только свой пароль."));
    const QString hash = TServerConnection::passwordHash(login, password);
    // No updated row means no user has this login, which has to reach the caller as a failure
    // rather than as a silent success.
    if (m_db.execute(transaction(), "update tbUser set password = ? where lower(login) = lower(?)",
                     {TJValue(hash), TJValue::fromBytes(login)})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Пользователь \"%1\" не найден.").arg(fromCp1251(login)));
}

void TSessionRequests::maintenance()
{
    // Takes the database alone, not the request's transaction.
    CompactDataVersions(m_db);
}

std::vector<TJValue> TSessionRequests::schemaXml()
{
    return {TJValue(CachedSchemaXml(m_db, transaction()))};
}

std::vector<TJValue> TSessionRequests::getConsts(const TServerRequest& r)
{
    std::vector<TJValue> results;
    TFbTransaction& tr = transaction();
    for (const TJValue& number : r.params) {
        // The wallpaper number has a read function of its own, so it must not go through
        // ServerSetting. Results keep the order of the numbers asked for.
        if (number.toInt() == kWallpaperNumberSetting)
            results.push_back(TJValue::fromBytes(TakeWallpaperNumber(m_db, tr)));
        else
            results.push_back(TJValue::fromBytes(ServerSetting(m_db, tr, number.toInt())));
    }
    return results;
}

void TSessionRequests::setConsts(const TServerRequest& r)
{
    // Parameters come as number and value pairs: four are the pairs 0-1 and 2-3. The count is
    // checked before the first write because the loop reads i + 1.
    if (r.params.size() % 2 != 0)
        badParameters(r, QStringLiteral("нечётное число параметров"));
    TFbTransaction& tr = transaction();
    for (size_t i = 0; i < r.params.size(); i += 2) {
        if (r.params[i].toInt() == kWallpaperNumberSetting)
            RaiseWallpaperNumber(m_db, tr, textBytes(r.params[i + 1]));
        else
            SetServerSetting(m_db, tr, r.params[i].toInt(), textBytes(r.params[i + 1]));
    }
}

std::vector<TJValue> TSessionRequests::tableVersions(const TServerRequest& r)
{
    std::vector<TJValue> results;
    TFbTransaction& tr = transaction();
    for (const TJValue& name : r.params)
        results.push_back(TJValue(DataVersion(m_db, tr, name.toString())));
    return results;
}

std::vector<TJValue> TSessionRequests::checkUpdate()
{
    // Only a version the client can actually fetch (kind 57) and that is
    // newer than its own is offered; an empty answer means "nothing new".
    const bool offered = !m_identity.updateFile.isEmpty() && QFileInfo(m_identity.updateFile).isFile() &&
                         !m_identity.updateVersion.trimmed().isEmpty() &&
                         TServerConnection::isOlder(m_identity.clientVersion, m_identity.updateVersion);
    // The list has one value either way; "nothing new" is an empty string in it.
    return {TJValue(offered ? m_identity.updateVersion.trimmed() : QString())};
}

} // namespace zx
