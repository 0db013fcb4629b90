/*
 * Builds the address that asks for a payment service token and takes the token out of the JSON
 * answer. Both are plain text functions: the fetch between them is left to the caller.
 */
#include "core/services/VendistaApi.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1String>
#include <QUrl>

namespace zx {

namespace {

// The encoded form is pure ASCII, so fromLatin1 loses nothing: "a&b" becomes "a%26b".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString TVendistaApi::tokenAddress(const QString& login, const QString& password)
{
    return QStringLiteral("https://") + QLatin1String(kHost) + QLatin1String(kTokenPath) + QStringLiteral("?login=")
           + encoded(login) + QStringLiteral("&password=") + encoded(password);
}

QString TVendistaApi::tokenFromAnswer(const QString& answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    // A missing member gives an undefined value, which isString() refuses as it does a number or
    // null.
    const QJsonValue token = doc.object().value(QLatin1String("token"));
    return token.isString() ? token.toString() : QString();
}

} // namespace zx
