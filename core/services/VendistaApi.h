#pragma once

#include <QString>

namespace zx {

// The token endpoint of the Vendista POS terminals' service. The client asks
// the application server to fetch the address (request 79), so the login and
// password travel in it; the development server answers for this host only.
struct TVendistaApi {
    static constexpr char kHost[] = "api.vendista.test";
    static constexpr char kTokenPath[] = "/token";

    // "https://<host>/token?login=...&password=...", both values
    // percent-encoded as UTF-8, so that "&", "#", "+" or "=" in a password
    // stay part of it.
    static QString tokenAddress(const QString& login, const QString& password);

    // The string member "token" of the answer's top-level JSON object;
    // empty when the answer is no JSON object, has no such member or it is
    // not a string. An empty token is no token either.
    static QString tokenFromAnswer(const QString& answer);
};

} // namespace zx
