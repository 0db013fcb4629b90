#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>

namespace zx {

// The Vendista service's token endpoint as the server reaches it for a
// client (request 79): the accounts and tokens are tbSimVendistaAccount and
// tbSimVendistaToken. Any other host is out of reach, as the real server
// would find a site it cannot connect to.
class TVendistaTokenService {
public:
    // The server's setting with the tokens' lifetime in days.
    static constexpr int kLifetimeSetting = 1240;
    static constexpr int kDefaultLifetimeDays = 30;
    // Longer addresses are refused before they are looked at.
    static constexpr int kMaxAddressChars = 4096;

    // The answer text of the address, or a zx::Error as a failed connection
    // or a refused address. A right login and password get a new token,
    // which revokes the account's earlier ones.
    static QString fetch(TFbTransaction& tr, const QString& address);

    static QString wrongCredentialsText() { return QStringLiteral("Неверный логин или пароль."); }
    static QString unreachableText(const QString& host);
};

} // namespace zx
