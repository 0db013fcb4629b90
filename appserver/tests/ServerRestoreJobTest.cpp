// A restore runs on the server's background worker: while it is pending the
// server answers its other connections and refuses a second restore into the
// same file, and the waiting client gets the restore's own answer.

#include "appserver/RestoreRequests.h"
#include "appserver/ServerFiles.h"
#include "appserver/base/FbDatabase.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/wire/Request.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

ZX_SUITE_LABELS(ServerRestoreJobTest, "e2e");

using namespace zx;
using namespace zx::test;

TEST(ServerRestoreJobTest, OtherConnectionsAreAnsweredWhileARestoreWaitsForTheWorker)
{
    InProcessServer server([](TServerConfig& c) { c.stepJobs = true; });
    const QString files = TZxServer::filesDir(server.dataDir());
    ASSERT_TRUE(QDir(files).mkpath(QStringLiteral("Backup")));
    TFbDatabase::backup(server.server().databaseTarget(), files + QStringLiteral("/Backup/night.fbk"), false);
    const QString target = files + QStringLiteral("/restored.fdb");
    const QString key = TRestoreRequests::jobKey(TServerFiles(files).resolve(target));

    QString meanwhile, second;
    bool pending = false, fileWhilePending = true;
    std::thread other([&] {
        pending = server.server().waitFor([&] { return server.server().jobs()->has(key); }, 60000);
        if (pending) {
            const std::unique_ptr<TJClient> client = server.client();
            meanwhile = FirstRowText(*client, QStringLiteral("select count(*) from tbVMModel"));
            try {
                RunRequest(*client, 63, {TJValue(QStringLiteral("Backup/night.fbk")), TJValue(target)}, 600);
            } catch (const Error& e) {
                second = e.message();
            }
            fileWhilePending = QFileInfo::exists(target);
        }
        // Whatever happened, the waiting restore is let go.
        server.server().stepJobs();
    });
    const std::unique_ptr<TJClient> client = server.client();
    QString answer;
    try {
        answer = RunRequest(*client, 63, {TJValue(QStringLiteral("Backup\\night.fbk")), TJValue(target)}, 600)
                     ->request(0)
                     ->resultParam(0)
                     .toString();
    } catch (const Error& e) {
        answer = e.message();
    }
    other.join();
    ASSERT_TRUE(pending);
    EXPECT_EQ(meanwhile, FirstRowText(*client, QStringLiteral("select count(*) from tbVMModel")));
    EXPECT_EQ(second, TRestoreRequests::busyText(target));
    EXPECT_FALSE(fileWhilePending);
    EXPECT_EQ(answer, QStringLiteral("Таблиц: ")
                          + FirstRowText(*client, QStringLiteral("select count(*) from rdb$relations "
                                                                 "where coalesce(rdb$system_flag, 0) = 0")));
    ASSERT_TRUE(QFileInfo(target).isFile());
    // The restored database opens and holds the demo's machines.
    {
        const std::unique_ptr<TFbDatabase> restored = TFbDatabase::attach(target);
        TFbTransaction tr = restored->startTransaction();
        EXPECT_EQ(restored->selectValue(tr, "select count(*) from tbVM").toString(),
                  FirstRowText(*client, QStringLiteral("select count(*) from tbVM")));
        tr.commit();
    }
    // Done, the file is there: a second restore into it is refused as any existing file.
    try {
        RunRequest(*client, 63, {TJValue(QStringLiteral("Backup/night.fbk")), TJValue(target)}, 600);
        ADD_FAILURE() << "restored over an existing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), TRestoreRequests::existsText(target));
    }
}
