#include "mainwindow/PasswordHash.h"

#include "core/text/Hashes.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

namespace zx {

namespace {

// The bytes the server hashes at login. A character Windows-1251 lacks would
// be hashed as "?", so that "?" and not the password typed would log in:
// such a text is refused, as the wire refuses it.
QByteArray HashedBytes(const QString& text, const QString& field)
{
    try {
        return TJValue(text).bytes();
    } catch (const TEncodingError& e) {
        throw e.forField(field);
    }
}

} // namespace

QString PasswordHash(const QString& login, const QString& password)
{
    const QByteArray bytes = HashedBytes(login.toLower(), Translate(QStringLiteral("Логин")))
                             + HashedBytes(password, Translate(QStringLiteral("Пароль")));
    return MD5DigestToHex(MD5Buffer(bytes)).toLower();
}

} // namespace zx
