// Where the backup task writes its copies: inside the data folder only,
// whatever its Folder value says, and under names that sort by time.

#include "appserver/BackupTask.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zx;

namespace {

TEST(BackupTaskTest, TheFolderStaysInsideTheDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/files")));
    const QString files = root + QStringLiteral("/files");
    ASSERT_TRUE(QFile::link(root, files + QStringLiteral("/up")));
    const QDateTime at(QDate(2026, 3, 1), QTime(3, 0));

    struct Case {
        const char* name;
        QString value;
        QString inside; // empty: refused
    };
    const Case cases[] = {
        {"relative", QStringLiteral("Backup"), files + QStringLiteral("/Backup")},
        {"nested with the year", QStringLiteral("Backup/%YEAR%"), files + QStringLiteral("/Backup/2026")},
        {"absolute inside", files + QStringLiteral("/Copies"), files + QStringLiteral("/Copies")},
        {"absolute outside", QStringLiteral("/mnt/share/zx"), QString()},
        {"climbing out", QStringLiteral("../Backup"), QString()},
        {"climbing back in", QStringLiteral("Backup/../Backup"), QString()},
        {"through a link", QStringLiteral("up/elsewhere"), QString()},
        {"the folder itself", QStringLiteral("."), QString()},
        {"blank", QStringLiteral("  "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inside.isEmpty()) {
            EXPECT_THROW(TBackupTask::folderOf(files, c.value, at), Error);
        } else {
            EXPECT_EQ(TBackupTask::folderOf(files, c.value, at), c.inside);
        }
    }
    try {
        TBackupTask::folderOf(files, QStringLiteral("/mnt/share/zx"), at);
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Папка \"/mnt/share/zx\" лежит вне папки данных сервера."));
    }
}

TEST(BackupTaskTest, CopyNamesSortByTheirMoment)
{
    const QDateTime first(QDate(2026, 9, 30), QTime(23, 59, 59));
    const QString a = TBackupTask::copyName(first);
    const QString b = TBackupTask::copyName(first.addSecs(1));
    const QString c = TBackupTask::copyName(first.addDays(40));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(a.endsWith(QStringLiteral(".fbk")));
}

} // namespace
