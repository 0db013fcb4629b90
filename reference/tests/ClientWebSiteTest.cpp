// What the client card's web-site button may hand to the desktop's opener:
// web addresses only, whatever else was typed into the field.

#include "reference/ReferenceServices.h"
#include "testsupport/SuiteLabels.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ClientWebSite, "unit");

using namespace zx;

namespace {

TEST(ClientWebSite, OnlyWebAddressesPassABareHostGetsHttp)
{
    const std::pair<const char*, const char*> cases[] = {
        // web addresses
        {"romashka.example", "http://romashka.example"},
        {"  www.romashka.example/contacts?x=1  ", "http://www.romashka.example/contacts?x=1"},
        {"romashka.example:8080/shop", "http://romashka.example:8080/shop"},
        {"https://obrien.example", "https://obrien.example"},
        {"HTTP://Obrien.Example/Menu", "HTTP://Obrien.Example/Menu"},
        {"кафе.рф", "http://кафе.рф"},
        {"localhost", "http://localhost"},
        // nothing at all
        {"", ""},
        {"   ", ""},
        // paths of the file system
        {"/etc/passwd", ""},
        {"./run.sh", ""},
        {"~/bin/tool", ""},
        {"C:\\Windows\\system32\\calc.exe", ""},
        {"\\\\server\\share\\file", ""},
        {"folder\\file.exe", ""},
        // other schemes
        {"file:///etc/passwd", ""},
        {"ftp://files.example", ""},
        {"mailto:office@romashka.example", ""},
        {"javascript:alert(1)", ""},
        {"smb://server/share", ""},
        {"http:/romashka.example", ""},
        // no host, or not one
        {"http://", ""},
        {"https:///etc/passwd", ""},
        {"http://user:secret@romashka.example", ""},
        {"romashka example", ""},
        {"-e /bin/sh", ""},
    };
    for (const auto& [text, url] : cases) {
        const QUrl got = ClientWebSiteUrl(QString::fromUtf8(text));
        if (*url)
            EXPECT_EQ(got, QUrl(QString::fromUtf8(url))) << text;
        else
            EXPECT_TRUE(got.isEmpty()) << text << " gave " << got.toString().toStdString();
    }
}

TEST(ClientWebSite, TheOpenerGetsTheAddressAndNothingForTheRest)
{
    QList<QUrl> opened;
    setWebSiteOpener([&](const QUrl& url) { opened << url; });
    openClientWebSite(QStringLiteral(" obrien.example "));
    openClientWebSite(QStringLiteral("/usr/bin/xterm"));
    openClientWebSite(QString());
    setWebSiteOpener(nullptr);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://obrien.example"))});
}

} // namespace
