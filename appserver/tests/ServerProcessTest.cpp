// The zx-server program itself, started as a child process.

#include "testsupport/ServerFixture.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerProcess, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

TEST(ServerProcess, CreatesItsDataFolderServesAndStopsCleanlyOnSigterm)
{
    ServerProcess p;
    // A clean stop includes a clean leak check at exit.
    p.setLeakCheck(true);
    ASSERT_TRUE(p.start()) << p.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(p.dataDir() + QStringLiteral("/zx.fdb")));
    for (const char* sub : {"Attachments", "Firmware", "MmWallpaper"})
        EXPECT_TRUE(QDir(p.dataDir() + QStringLiteral("/files/") + QLatin1String(sub)).exists()) << sub;
    {
        TJClient c;
        PrepareClient(c, p.portText(), QStringLiteral("ivanov"), QStringLiteral("123"));
        c.connect(30);
        EXPECT_EQ(c.getUserName(), QStringLiteral("Иванов Иван Петрович"));
        auto batch = RunRequest(c, 4);
        TAppServerInfo info;
        info.read(*batch->request(0));
        EXPECT_EQ(info.dataFolder, QDir(p.dataDir()).absoluteFilePath(QStringLiteral("files")));
    }
    EXPECT_EQ(p.stop(), 0) << p.output().toStdString();
    EXPECT_TRUE(p.output().contains("zx-server stopped"));
}

TEST(ServerProcess, TakesVersionsAndFaultsFromTheCommandLine)
{
    ServerProcess p;
    ASSERT_TRUE(p.start({QStringLiteral("--version"), QStringLiteral("2.5.0+"), QStringLiteral("--min-client-version"),
                         QStringLiteral("6.0"), QStringLiteral("--server-id"), QStringLiteral("12")}))
        << p.error().toStdString();
    TJClient c;
    PrepareClient(c, p.portText(), QStringLiteral("Admin"), QString());
    c.connect(30);
    EXPECT_EQ(c.appServerVersion(), QStringLiteral("2.5.0"));
    EXPECT_TRUE(c.isMultiServer());
    EXPECT_EQ(c.serverID(), 12);
    EXPECT_TRUE(c.isUpdateRequired());
    c.disconnect();
    EXPECT_EQ(p.stop(), 0);

    ServerProcess refusing;
    ASSERT_TRUE(refusing.start({QStringLiteral("--faults"), QStringLiteral("--fault"), QStringLiteral("refuse=Вход закрыт")},
                                   false))
        << refusing.error().toStdString();
    TJClient r;
    PrepareClient(r, refusing.portText(), QStringLiteral("Admin"), QString());
    try {
        r.connect(30);
        ADD_FAILURE() << "the login was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Вход закрыт"));
    }
}

TEST(ServerProcess, TellsItIsSharedWhenToldSo)
{
    for (const QStringList& args : {QStringList{QStringLiteral("--shared-server")},
                                    QStringList{QStringLiteral("--faults"), QStringLiteral("--fault"),
                                                QStringLiteral("shared")}}) {
        ServerProcess p;
        ASSERT_TRUE(p.start(args)) << p.error().toStdString();
        TJClient c;
        PrepareClient(c, p.portText(), QStringLiteral("Admin"), QString());
        c.connect(30);
        // A server started shared says so in its version too; the fault
        // switch, thrown while clients are logged in, says it by request 4 alone.
        EXPECT_EQ(c.isMultiServer(), args.first() == QLatin1String("--shared-server")) << args.join(' ').toStdString();
        auto batch = RunRequest(c, 4);
        TAppServerInfo info;
        info.read(*batch->request(0));
        EXPECT_TRUE(info.isSharedServer) << args.join(' ').toStdString();
        c.disconnect();
        EXPECT_EQ(p.stop(), 0);
    }
}

TEST(ServerProcess, RefusesABadCommandLine)
{
    ServerProcess p;
    EXPECT_FALSE(p.start({QStringLiteral("--faults"), QStringLiteral("--fault"), QStringLiteral("explode")}));
    EXPECT_TRUE(p.error().contains(QStringLiteral("Unknown fault"))) << p.error().toStdString();
    for (const char* bound : {"-1", "soon"}) {
        EXPECT_FALSE(p.start({QStringLiteral("--start-timeout"), QLatin1String(bound)}, false)) << bound;
        EXPECT_TRUE(p.error().contains(QStringLiteral("bad --start-timeout"))) << p.error().toStdString();
    }
}

} // namespace
