#include "mainwindow/PasswordHash.h"

#include "core/text/CodePage.h"
#include "core/text/Hashes.h"

namespace zx {

QString PasswordHash(const QString& login, const QString& password)
{
    const QByteArray bytes = toCp1251(QString(login.toLower() + password));
    return MD5DigestToHex(MD5Buffer(bytes)).toLower();
}

} // namespace zx
