#pragma once

#include <QString>

namespace zx {

// The password as tbUser stores it: MD5 of the Windows-1251 bytes of the
// lower-cased login followed by the password, 32 lower-case hex digits. The
// login is part of the salt, so the hash must be taken from the login that is
// being saved, not from the one the card showed when the password was typed.
// A login or password with a character Windows-1251 lacks raises
// TEncodingError naming the field.
QString PasswordHash(const QString& login, const QString& password);

} // namespace zx
