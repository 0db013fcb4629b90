/*
 * Answers a token request the way the remote service would, from the account and token tables.
 * fetch takes the address apart step by step: a malformed address or a foreign host throws an
 * Error, while a wrong path or wrong credentials come back as an ordinary JSON answer with success
 * false. For a good login it revokes the account's live tokens and stores a new one, all in the
 * caller's transaction.
 */
#include "appserver/simulator/payment/VendistaTokenService.h"

#include "core/services/VendistaApi.h"
#include "core/text/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

#include <array>
#include <optional>

namespace zx {

namespace {

// The query's values as the service reads them: split on "&" and the first
// "=", each part percent-decoded as UTF-8. A "+" stays a "+".
std::optional<QString> queryValue(const QByteArray& query, const char* name)
{
    // The first pair with the name wins. A name without "=" gives an empty value, and an absent
    // name gives nullopt.
    for (const QByteArray& pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (QUrl::fromPercentEncoding(key) == QLatin1String(name))
            return QUrl::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1));
    }
    return std::nullopt;
}

QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString failure(const QString& text)
{
    return json({{QStringLiteral("success"), false}, {QStringLiteral("error"), text}});
}

QString newToken()
{
    // Four 32-bit words from the system's generator, each padded to 8 hex digits, make a token of
    // exactly 32 characters; without the padding, 0x1f would shorten it.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

int lifetimeDays(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = ?",
                                                {TJValue(TVendistaTokenService::kLifetimeSetting)});
    bool ok = false;
    const int days = v.isNull() ? 0 : v.toString().trimmed().toInt(&ok);
    // A setting that is absent, not a number, or outside 1..3650 falls back to the default: "90"
    // gives 90 days, "0" and "3651" give 30.
    return ok && days > 0 && days <= 3650 ? days : TVendistaTokenService::kDefaultLifetimeDays;
}

} // namespace

QString TVendistaTokenService::unreachableText(const QString& host)
{
    return QStringLiteral("Не удалось соединиться с сервером %1.").arg(host);
}

QString TVendistaTokenService::fetch(TFbTransaction& tr, const QString& address)
{
    if (address.size() > kMaxAddressChars)
        throw Error(QStringLiteral("Адрес длиннее %1 символов.").arg(kMaxAddressChars));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw Error(QStringLiteral("Неверный адрес: %1").arg(address.left(200)));
    if (url.host().compare(QLatin1String(TVendistaApi::kHost), Qt::CaseInsensitive) != 0)
        throw Error(unreachableText(url.host()));
    if (url.path() != QLatin1String(TVendistaApi::kTokenPath))
        return failure(QStringLiteral("Метод не найден."));

    // The query as it was sent: a parsed URL may decode what the values
    // escaped ("%26" back to "&") before they are split.
    QString raw = address.mid(address.indexOf(QLatin1Char('?')) + 1);
    // Without a "?" indexOf gave -1, so mid(0) above took the whole address; it has to be emptied,
    // or the address itself would be read as a query.
    if (!address.contains(QLatin1Char('?')))
        raw.clear();
    // With no "#" the index is -1, and left(-1) returns the whole string.
    raw = raw.left(raw.indexOf(QLatin1Char('#')));
    const QByteArray query = raw.toUtf8();
    const QString login = queryValue(query, "login").value_or(QString());
    const QString password = queryValue(query, "password").value_or(QString());
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> rows = db.select(
        tr, "select id, password, isBlocked from tbSimVendistaAccount where login = ?", {TJValue(login)});
    // An unknown login and a wrong password get the same answer. The empty login is turned down
    // even if a row with one exists.
    if (login.isEmpty() || rows.empty() || rows.front()[1].toString() != password)
        return failure(wrongCredentialsText());
    // A blocked account is let in but given no token, as the service does.
    if (rows.front()[2].toInt() != 0)
        return json({{QStringLiteral("token"), QString()}});

    const TJValue account = rows.front()[0];
    const int days = lifetimeDays(tr);
    const TJValue now = db.selectValue(tr, "select current_timestamp from rdb$database");
    // Revoking comes before the insert; the other way round, the new token would match the same
    // condition and be revoked at once.
    db.execute(tr, "update tbSimVendistaToken set revoked_dt = ? where account_id = ? and revoked_dt is null",
               {now, account});
    const QString token = newToken();
    db.execute(tr,
               "insert into tbSimVendistaToken (account_id, token, issued_dt, expires_dt) "
               "values (?, ?, ?, dateadd(? day to cast(? as timestamp)))",
               {account, TJValue(token), now, TJValue(days), now});
    // The lifetime goes out in seconds: 30 days are 2592000.
    return json({{QStringLiteral("token"), token}, {QStringLiteral("expires_in"), qint64(days) * 86400}});
}

} // namespace zx
