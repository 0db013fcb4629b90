/*
 * Builds small archives with QuaZip in a temporary folder and checks what UnpackHelpArchive takes
 * and what it refuses. A test writes its archive to zipPath(), then unpackError() unpacks it into
 * target() and turns a thrown Error into its message, so an empty string stands for acceptance.
 * Later tests cover the steps after unpacking: swapping a staged folder into the place derived
 * from the archive's name, and choosing between the user's help and the shipped one. The fixture
 * gets a fresh folder for each test, so no archive or unpacked folder carries over.
 */
#include "mainwindow/HelpArchive.h"

#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zx {
namespace {

struct HelpArchiveEntry {
    QString name;
    // Stays empty for a folder entry, whose name ends in a slash.
    QByteArray data;
    // st_mode in the upper half of the external attributes when non-zero.
    quint32 unixMode = 0;
    // Null writes a plain entry, anything else an encrypted one. The pointer is not owned, so it
    // has to outlive the entry; the tests use literals.
    const char* password = nullptr;
};

bool helpArchiveWrite(const QString& path, const std::vector<HelpArchiveEntry>& entries, bool compress = true)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const HelpArchiveEntry& e : entries) {
        QuaZipNewInfo info(e.name);
        if (e.unixMode) {
            // Unix tools keep st_mode in the high 16 bits: S_IFLNK | 0777 is 0xA1FF and becomes
            // 0xA1FF0000, which marks the entry as a symbolic link.
            info.externalAttr = e.unixMode << 16;
        }
        QuaZipFile file(&zip);
        // Without compression the data stands in the file byte for byte, which the damage test
        // needs to find and change it.
        const bool opened = file.open(QIODevice::WriteOnly, info, e.password, 0, compress ? Z_DEFLATED : 0,
                                      compress ? Z_DEFAULT_COMPRESSION : 0);
        if (!opened || file.write(e.data) != e.data.size())
            return false;
        file.close();
        // Closing finishes the entry, so a failure may show only now and write() alone is no proof
        // of success.
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    // The central directory is written by close(), hence the error is asked for afterwards.
    return zip.getZipError() == 0;
}

QByteArray helpArchiveRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const HelpArchiveEntry kHelpArchiveIndex{"index.html", "<html>index</html>"};

class HelpArchive : public ::testing::Test {
protected:
    QString zipPath() const { return dir.filePath("zx_ru.zip"); }
    // Not created by the fixture, so its absence after a refusal says something about the
    // unpacking.
    QString target() const { return dir.filePath("unpacked"); }
    // The message of a refused archive; empty when it was taken.
    QString unpackError(const THelpArchiveLimits& limits = {})
    {
        try {
            UnpackHelpArchive(zipPath(), target(), limits);
            return {};
        } catch (const Error& e) {
            return e.message();
        }
    }
    QTemporaryDir dir;
};

TEST_F(HelpArchive, APlainArchiveUnpacksWithItsSubfolders)
{
    ASSERT_TRUE(helpArchiveWrite(zipPath(), {kHelpArchiveIndex, {"img/", {}}, {"img/logo.txt", "logo"}, {"fiBank.html", "bank"}}));
    EXPECT_EQ(unpackError(), "");
    EXPECT_EQ(helpArchiveRead(target() + "/index.html"), "<html>index</html>");
    EXPECT_EQ(helpArchiveRead(target() + "/img/logo.txt"), "logo");
    EXPECT_EQ(helpArchiveRead(target() + "/fiBank.html"), "bank");
}

// Each archive is refused, nothing lands outside the target, and the target
// itself is gone again.
TEST_F(HelpArchive, RefusedArchivesLeaveNothingBehind)
{
    struct Case {
        const char* label;
        std::vector<HelpArchiveEntry> entries;
        // Empty braces take the default limits; the two limit cases below set their own.
        THelpArchiveLimits limits;
        const char* reasonPart;
    };
    // The limit cases each trip one limit: three entries against 2 stay far below 1 MiB, while two
    // entries against 100 carry 18 + 5000 bytes against 4096.
    const std::vector<Case> cases = {
        {"parent", {kHelpArchiveIndex, {"../escaped.html", "x"}}, {}, "../escaped.html"},
        {"nested parent", {kHelpArchiveIndex, {"img/../../escaped.html", "x"}}, {}, "escaped.html"},
        {"absolute", {kHelpArchiveIndex, {"/tmp/escaped.html", "x"}}, {}, "/tmp/escaped.html"},
        {"backslash", {kHelpArchiveIndex, {"img\\escaped.html", "x"}}, {}, "escaped.html"},
        {"drive", {kHelpArchiveIndex, {"C:escaped.html", "x"}}, {}, "escaped.html"},
        {"dot part", {kHelpArchiveIndex, {"./index2.html", "x"}}, {}, "index2.html"},
        {"link", {kHelpArchiveIndex, {"link.html", "/etc/passwd", S_IFLNK | 0777}}, {}, "ссылка"},
        {"encrypted", {kHelpArchiveIndex, {"secret.html", "x", 0, "pw"}}, {}, "зашифрован"},
        {"too many entries", {kHelpArchiveIndex, {"a.html", "a"}, {"b.html", "b"}}, {2, qint64(1) << 20}, "больше 2 файлов"},
        {"too many bytes", {kHelpArchiveIndex, {"big.html", QByteArray(5000, 'x')}}, {100, 4096}, "4096 байт"},
        {"no index", {{"fiBank.html", "bank"}}, {}, "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(zipPath());
        ASSERT_TRUE(helpArchiveWrite(zipPath(), c.entries));
        const QString message = unpackError(c.limits);
        EXPECT_TRUE(message.startsWith("Архив справки не принят")) << message.toStdString();
        // The common opening alone would also pass for an archive refused for the wrong reason.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reasonPart))) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target()));
        // Where both parent cases would land: "unpacked/../escaped.html" and
        // "unpacked/img/../../escaped.html" each come out beside the target.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped.html")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/escaped.html"));
    }
}

// A compressed entry whose bytes were changed in transit fails its check sum;
// a cut archive and bytes that are no archive are refused the same way.
TEST_F(HelpArchive, DamagedArchivesAreRefused)
{
    ASSERT_TRUE(helpArchiveWrite(zipPath(), {kHelpArchiveIndex, {"page.html", QByteArray(2000, 'p')}}, false));
    QByteArray bytes = helpArchiveRead(zipPath());
    // A run of 100 cannot match the single "p" of the entry's name, so the changed byte lies
    // inside the data and the headers stay intact.
    const qsizetype at = bytes.indexOf(QByteArray(100, 'p'));
    ASSERT_GT(at, 0);
    bytes[at + 50] = 'q';
    const QByteArray flipped = bytes;
    const QByteArray whole = helpArchiveRead(zipPath());
    const std::pair<const char*, QByteArray> cases[] = {
        {"crc", flipped},
        {"truncated", whole.left(whole.size() / 2)},
        {"no zip", QByteArray("this is no zip archive at all")},
        {"empty", QByteArray()},
    };
    for (const auto& [label, content] : cases) {
        SCOPED_TRACE(label);
        QFile f(zipPath());
        // Truncating matters because the new content can be shorter than the file it replaces.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_FALSE(unpackError().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target()));
    }
}

TEST_F(HelpArchive, SwappingPutsTheNewFolderInPlaceAndDropsTheOld)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("zx_ru")));
    QFile old(dir.filePath("zx_ru/old.html"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(helpArchiveWrite(zipPath(), {kHelpArchiveIndex}));
    UnpackHelpArchive(zipPath(), dir.filePath("staged"));
    SwapInHelpFolder(dir.filePath("staged"), HelpFolderOf(zipPath()));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("zx_ru/index.html")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("zx_ru/old.html")));
    // The exact list also rules out a leftover staging folder or a set-aside copy of the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"zx_ru"});
}

TEST_F(HelpArchive, TheUserHelpIsShownOnlyWhenItHasItsContents)
{
    const QString user = dir.filePath("user");
    EXPECT_EQ(ChooseHelpFolder(user, "/shipped"), "/shipped");
    ASSERT_TRUE(QDir().mkpath(user));
    // The folder exists now but has no index.html, so it does not count yet.
    EXPECT_EQ(ChooseHelpFolder(user, "/shipped"), "/shipped");
    QFile index(user + "/index.html");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    EXPECT_EQ(ChooseHelpFolder(user, "/shipped"), user);
    EXPECT_EQ(HelpFolderOf("/home/u/zx_ru_1.zip"), "/home/u/zx_ru_1");
}

} // namespace
} // namespace zx
