// The Vendista token address the client sends and the token it takes from
// the service's answer.

#include "core/services/VendistaApi.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace zx;

// An answer without a usable token gives an empty string and no exception, so a refused login, a
// broken text and an empty token look alike to the caller.
TEST(VendistaApi, TheTokenIsTheTopLevelStringMemberOfAJsonAnswer)
{
    const struct {
        const char* what;
        const char* answer;
        const char* token;
    } cases[] = {
        {"a token", R"({"token":"abc","expires_in":2592000})", "abc"},
        {"blanks around", " \r\n{ \"token\" : \"abc\" }\n", "abc"},
        {"no member", R"({"success":false,"error":"Неверный логин или пароль."})", ""},
        {"an empty token", R"({"token":""})", ""},
        {"an escaped quote", R"({"token":"ab\"c"})", "ab\"c"},
        {"an escaped slash and a unicode escape", R"({"token":"a\/b\u0436"})", "a/bж"},
        {"not JSON", "token: abc", ""},
        {"an HTML error page", "<html><body>\"token\":\"abc\"</body></html>", ""},
        {"cut short", R"({"token":"abc)", ""},
        {"nested elsewhere", R"({"data":{"token":"abc"}})", ""},
        {"inside a string", R"({"error":"\"token\":\"abc\""})", ""},
        {"not a string", R"({"token":12345})", ""},
        {"an array", R"([{"token":"abc"}])", ""},
        {"empty", "", ""},
    };
    // Several answers contain the characters "token":"abc" in a nested object, inside another
    // string or in an HTML page. They must give nothing, so a plain text search cannot replace the
    // JSON parsing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TVendistaApi::tokenFromAnswer(QString::fromUtf8(c.answer)), QString::fromUtf8(c.token));
    }
}

// Whatever the login and password hold, the service reads them back as
// typed: no character of theirs ends a value, starts another or a fragment.
TEST(VendistaApi, TheAddressCarriesTheLoginAndPasswordPercentEncoded)
{
    const struct {
        const char* what;
        const char* value;
        const char* encoded;
    } cases[] = {
        {"an ampersand", "a&b", "a%26b"},
        {"an equals sign", "a=b", "a%3Db"},
        {"a plus", "a+b", "a%2Bb"},
        {"a hash", "a#b", "a%23b"},
        {"a blank", "a b", "a%20b"},
        {"Cyrillic", "Пароль", "%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"},
        {"an at and a percent", "me@x%", "me%40x%25"},
        {"plain", "Abc-1_2.3~", "Abc-1_2.3~"},
    };
    // A bare plus is commonly decoded as a blank in a query, hence %2B. Cyrillic is encoded from
    // its UTF-8 bytes, two per letter: "П" becomes %D0%9F.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString value = QString::fromUtf8(c.value);
        const QString address = TVendistaApi::tokenAddress(value, value);
        // One arg() call fills both %1 places and does not rescan the inserted text, so the
        // percent signs of the encoded value stay as they are.
        EXPECT_EQ(address, QStringLiteral("https://api.vendista.test/token?login=%1&password=%1")
                               .arg(QLatin1String(c.encoded)));
        // Strict mode rejects malformed encoding, which the default tolerant mode would quietly
        // repair.
        const QUrl url(address, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.host(), QLatin1String(TVendistaApi::kHost));
        EXPECT_EQ(url.path(), QLatin1String(TVendistaApi::kTokenPath));
        EXPECT_FALSE(url.hasFragment());
    }
}
