// Micro-market wallpapers on zx-server: the numbers setting 1037 hands out
// and the upload cap.

#include "appserver/tests/ServerTestKit.h"

#include "appserver/DemoWallpapers.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks wallpaper numbering and uploads over client connections to one server, and the demo
// pictures directly on disk. The tests of ServerWallpaper share that server and its counter, so a
// test that takes numbers shifts what the next one sees. The demo test calls WriteDemoWallpapers
// on a temporary folder and needs no server.
ZX_SUITE_LABELS(ServerWallpaper, "e2e");
ZX_SUITE_LABELS(ServerDemoWallpapers, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The client's step: read, add one, write back.
int takeNumber(TJClient& client)
{
    TSystemRequests requests(client);
    bool ok = false;
    // Text that is not a number counts as 0, so the first number taken is then 1.
    int n = requests.getConst(1037, 30).toInt(&ok);
    if (!ok)
        n = 0;
    requests.setConst(1037, QString::number(n + 1), 30);
    return n + 1;
}

// One server for the suite, with a small upload cap.
class ServerWallpaper : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The cap is set while the server is being built. The suite owns the server through a
        // plain pointer until TearDownTestSuite deletes it.
        s_server = new InProcessServer([](TServerConfig& c) { c.maxUploadBytes = 1000; });
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static inline InProcessServer* s_server = nullptr;
};

} // namespace

// Expects the counter as the demo left it, so no test before it in the suite may take a number.
TEST_F(ServerWallpaper, NumbersAreNeverSharedAndNeverLowered)
{
    auto a = s_server->client();
    auto b = s_server->client();
    TSystemRequests ra(*a);
    TSystemRequests rb(*b);
    // The demo's three wallpapers took 1 to 3.
    EXPECT_EQ(takeNumber(*a), 4);
    EXPECT_EQ(takeNumber(*a), 5);

    // Two users interleave: both read before either writes.
    bool ok = false;
    // If a read merely returned the stored 5, both users would arrive at 6; the server has to give
    // the second reader another value.
    const int readA = ra.getConst(1037, 30).toInt(&ok) + 1;
    const int readB = rb.getConst(1037, 30).toInt(&ok) + 1;
    // Written in the opposite order to the reads, so the last write may carry the lower number; it
    // must not pull the count back.
    rb.setConst(1037, QString::number(readB), 30);
    ra.setConst(1037, QString::number(readA), 30);
    EXPECT_NE(readA, readB);
    EXPECT_EQ(takeNumber(*a), std::max(readA, readB) + 1);

    // A lower or foreign value written leaves the count where it is.
    ra.setConst(1037, QStringLiteral("1"), 30);
    ra.setConst(1037, QStringLiteral("abc"), 30);
    // Plus 2, because the check before the bad writes already took plus 1.
    EXPECT_EQ(takeNumber(*b), std::max(readA, readB) + 2);
}

TEST_F(ServerWallpaper, UploadsOverTheCapAreRefusedAndTheStreamStaysInStep)
{
    InProcessServer& server = *s_server;
    auto client = server.client();
    TAppServerInfo info;
    TSystemRequests(*client).getAppServerInfo(info, 30);
    QTemporaryDir local;
    // The file is closed, and so flushed, when the lambda returns, before the upload reads it.
    const auto write = [&](const char* name, qsizetype size) {
        QFile f(local.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return f.fileName();
    };
    const QString remote = JoinServerPath(info, {info.dataFolder, "MmWallpaper", "009. big.png"});
    try {
        // 1001 bytes, one over the cap.
        TFileTransfer(*client).uploadFile(write("big.png", 1001), remote, 30, {}, true);
        FAIL() << "uploaded past the cap";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("--max-upload 1000"))) << e.message().toStdString();
    }
    // The server runs in this process, so its folder can be looked at directly.
    const QString folder = TZxServer::filesDir(server.dataDir()) + QStringLiteral("/MmWallpaper");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/009. big.png")));
    const QString small = JoinServerPath(info, {info.dataFolder, "MmWallpaper", "010. small.png"});
    // Exactly 1000 bytes are allowed. It goes over the same client as the refused upload, so
    // success shows that the connection is still usable.
    EXPECT_EQ(TFileTransfer(*client).uploadFile(write("small.png", 1000), small, 30, {}, true), small);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/010. small.png")));
}

TEST(ServerDemoWallpapers, TheDemoDrawsItsThreeScreenPicturesAndKeepsExistingOnes)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    {
        // The inner block closes the file, so its content is on disk before the demo writer runs.
        QFile kept(folder + QStringLiteral("002. snacks.png"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("users' own");
    }
    WriteDemoWallpapers(dir.path());
    {
        QFile kept(folder + QStringLiteral("002. snacks.png"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("users' own"));
    }
    for (const char* name : {"001. coffee.png", "003. promo.png"}) {
        SCOPED_TRACE(name);
        QFile f(folder + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A PNG starts with 8 signature bytes, a 4-byte length of 13 and the name IHDR, 16 in all.
        // The lengths are passed explicitly because a zero byte would end the text early. The IEND
        // at the end shows that the file was written completely.
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));
        EXPECT_TRUE(bytes.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
    }
}
