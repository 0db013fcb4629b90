#include "mainwindow/PasswordHash.h"

#include "core/text/Hashes.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

namespace zx {

QString PasswordHash(const QString& login, const QString& password)
{
    // The bytes the server hashes at login. A character Windows-1251 lacks
    // would be hashed as "?", so that "?" and not the password typed would
    // log in: such a text is refused, as the wire refuses it.
    const QByteArray bytes = WireTextOf(login.toLower(), Translate(QStringLiteral("Логин"))).bytes()
                             + WireTextOf(password, Translate(QStringLiteral("Пароль"))).bytes();
    return MD5DigestToHex(MD5Buffer(bytes)).toLower();
}

} // namespace zx
