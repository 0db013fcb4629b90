/*
 * Exercises the file helpers against a real file system, inside temporary folders that are removed
 * afterwards. Tests of the per-user folder redirect it through environment variables, so they
 * leave the real one alone. The deletion tests build a tree next to an "outside" folder and check
 * that nothing is removed or changed through links. The rest covers sizes, times, whole-file
 * reading and writing, file name clean-up and network adapter addresses.
 */
#include "core/text/Files.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace zx;

namespace {

// Sets an environment variable for the life of the object and puts the old
// value (or its absence) back afterwards.
class EnvOverride {
public:
    // Passing nullopt removes the variable, which is a different state from setting it to an empty
    // value.
    EnvOverride(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        // The old value must be read before the lines below overwrite it. If the variable was not
        // set, m_old stays empty and the destructor unsets it again.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvOverride()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly after another override had changed
    // it.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // Just the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A failed ASSERT_TRUE leaves this helper alone, not the test that called it, so the caller goes
// on with the failure recorded. The file is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(data);
}

// A private per-user folder: XDG_DATA_HOME points into a temporary folder.
class UserFolder : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Must stay declared after tmp: members are built in order, so the folder's path exists by the
    // time it is used here. On destruction the variable is restored before the folder is removed.
    EnvOverride xdg{"XDG_DATA_HOME", tmp.path().toLocal8Bit()};

    QString userDir() const { return tmp.path() + QStringLiteral("/zx"); }
    QString tempDir() const { return userDir() + QStringLiteral("/Temp"); }
};

// ---- GetUserDataDir --------------------------------------------------------------

TEST_F(UserFolder, UserDataDirIsBelowXdgDataHomeAndNotCreated)
{
    // Asking for the path must have no side effect; the folder is made later, by the code that
    // needs it.
    EXPECT_EQ(GetUserDataDir(), userDir());
    EXPECT_FALSE(QFileInfo::exists(userDir()));
}

struct BaseCase {
    const char* name;
    std::optional<QByteArray> xdg;  // "@" stands for the temporary folder
    std::optional<QByteArray> home;
    const char* expectedBelowTmp;  // nullptr: an error is expected
};

// Does not use UserFolder, since each case chooses its own XDG_DATA_HOME and HOME, including
// leaving them unset.
class UserDataDirBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(UserDataDirBase, NeverFallsBackToTheRoot)
{
    const BaseCase c = GetParam();
    QTemporaryDir tmp;
    // Turns "@/data" into a path below tmp. An unset value is passed through as unset, and the
    // text is copied first because replace() changes the array in place.
    auto expand = [&](const std::optional<QByteArray>& v) -> std::optional<QByteArray> {
        if (!v)
            return v;
        QByteArray s = *v;
        return s.replace("@", tmp.path().toLocal8Bit());
    };
    EnvOverride xdg("XDG_DATA_HOME", expand(c.xdg));
    EnvOverride home("HOME", expand(c.home));
    if (c.expectedBelowTmp) {
        EXPECT_EQ(GetUserDataDir(), tmp.path() + QString::fromLatin1(c.expectedBelowTmp));
    } else {
        // A try block instead of EXPECT_THROW, because the message has to be checked as well as
        // the type.
        try {
            const QString dir = GetUserDataDir();
            ADD_FAILURE() << "no error, got " << qPrintable(dir);
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("папку данных пользователя")))
                << qPrintable(e.message());
        }
    }
}

// XDG_DATA_HOME counts only if it is an absolute path other than "/"; otherwise HOME is used with
// "/.local/share" added. HOME is held to the same rule, so "data" together with "/" ends in an
// error and not in a folder such as "/zx".
INSTANTIATE_TEST_SUITE_P(Environment, UserDataDirBase, ::testing::Values(
    BaseCase{"XdgSet", QByteArray("@/data"), QByteArray("@/home"), "/data/zx"},
    BaseCase{"XdgTrailingSlash", QByteArray("@/data/"), std::nullopt, "/data/zx"},
    BaseCase{"HomeOnly", std::nullopt, QByteArray("@/home"), "/home/.local/share/zx"},
    BaseCase{"XdgRelative", QByteArray("data"), QByteArray("@/home"), "/home/.local/share/zx"},
    BaseCase{"XdgIsRoot", QByteArray("/"), QByteArray("@/home"), "/home/.local/share/zx"},
    BaseCase{"NeitherSet", std::nullopt, std::nullopt, nullptr},
    BaseCase{"BothEmpty", QByteArray(""), QByteArray(""), nullptr},
    BaseCase{"RelativeAndRoot", QByteArray("data"), QByteArray("/"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MakeTempFileName --------------------------------------------------------------

struct TempCase {
    const char* name;
    QStringList present;
    const char* ext;
    const char* expected;
};

// UserFolder already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TempName : public UserFolder, public ::testing::WithParamInterface<TempCase> {};

TEST_P(TempName, TakesTheSmallestFreeNumberAndCreatesTheFile)
{
    const TempCase c = GetParam();
    ASSERT_TRUE(QDir().mkpath(tempDir()));
    // A name ending in "/" stands for a folder of that name.
    for (const QString& p : c.present) {
        if (p.endsWith(QLatin1Char('/')))
            ASSERT_TRUE(QDir().mkpath(tempDir() + QLatin1Char('/') + p));
        else
            writeFile(tempDir() + QLatin1Char('/') + p, "keep");
    }

    const QString name = MakeTempFileName(QString::fromLatin1(c.ext));
    EXPECT_EQ(name, tempDir() + QLatin1Char('/') + QString::fromLatin1(c.expected));
    // The returned name must already exist as an empty file, since that is what reserves it
    // against the next call.
    QFileInfo info(name);
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 0);
    for (const QString& p : c.present) {
        if (p.endsWith(QLatin1Char('/')))
            continue;
        QFile f(tempDir() + QLatin1Char('/') + p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep")) << "an existing file was touched";
    }
}

// Numbers are counted per extension and gaps are filled: with just tmp_1.pdf present the answer is
// tmp_0.pdf, and tmp_0.pdf does not block tmp_0.txt. A dot before the extension is optional, and
// an empty extension leaves no trailing dot. A folder occupies a name just as a file does.
INSTANTIATE_TEST_SUITE_P(Table, TempName, ::testing::Values(
    TempCase{"TwoTaken", {"tmp_0.pdf", "tmp_1.pdf"}, "pdf", "tmp_2.pdf"},
    TempCase{"TwoTakenDotted", {"tmp_0.pdf", "tmp_1.pdf"}, ".pdf", "tmp_2.pdf"},
    TempCase{"GapAtZero", {"tmp_1.pdf"}, "pdf", "tmp_0.pdf"},
    TempCase{"OtherExtensionDoesNotCount", {"tmp_0.pdf"}, "txt", "tmp_0.txt"},
    TempCase{"NoExtension", {}, "", "tmp_0"},
    TempCase{"NoExtensionTaken", {"tmp_0"}, "", "tmp_1"},
    TempCase{"FolderHoldsTheName", {"tmp_0.xls/"}, "xls", "tmp_1.xls"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserFolder, TempNameCreatesTheTempFolder)
{
    ASSERT_FALSE(QFileInfo::exists(tempDir()));
    EXPECT_EQ(MakeTempFileName(QStringLiteral("zip")), tempDir() + QStringLiteral("/tmp_0.zip"));
    EXPECT_TRUE(QFileInfo(tempDir()).isDir());
}

TEST_F(UserFolder, TempNamesInARowAreDistinct)
{
    // Nothing is written or deleted between the calls, so the numbers advance only because each
    // call leaves its file behind. The third call shows that "pdf" and ".pdf" share one sequence.
    EXPECT_EQ(MakeTempFileName(QStringLiteral("pdf")), tempDir() + QStringLiteral("/tmp_0.pdf"));
    EXPECT_EQ(MakeTempFileName(QStringLiteral("pdf")), tempDir() + QStringLiteral("/tmp_1.pdf"));
    EXPECT_EQ(MakeTempFileName(QStringLiteral(".pdf")), tempDir() + QStringLiteral("/tmp_2.pdf"));
}

TEST_F(UserFolder, TempNameSkipsADanglingLinkAndLeavesItsTargetUncreated)
{
    ASSERT_TRUE(QDir().mkpath(tempDir()));
    const QString target = tmp.path() + QStringLiteral("/elsewhere.pdf");
    // The target does not exist, so a check that follows links would take tmp_0.pdf for free, and
    // a plain create would then make the file at the link's target.
    ASSERT_TRUE(QFile::link(target, tempDir() + QStringLiteral("/tmp_0.pdf")));

    EXPECT_EQ(MakeTempFileName(QStringLiteral("pdf")), tempDir() + QStringLiteral("/tmp_1.pdf"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Checks that finding a free number and creating its file act as one step. Were they separate, two
// threads could both see the same number free and get the same name.
TEST_F(UserFolder, TempNamesFromManyThreadsNeverCollide)
{
    constexpr int threads = 6, perThread = 15;
    std::mutex m;
    QStringList names;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                const QString n = MakeTempFileName(QStringLiteral("tmp"));
                // The lock guards the shared list alone. It is taken after the name is made, so
                // that the MakeTempFileName calls of different threads can overlap.
                std::lock_guard lock(m);
                names.append(n);
            }
        });
    }
    // All threads must end before names is read below without the lock.
    for (auto& th : pool)
        th.join();
    // 6 threads with 15 names each give 90. The set shows that 90 different names were returned,
    // the folder listing that 90 files really exist.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), threads * perThread);
    EXPECT_EQ(QDir(tempDir()).entryList(QDir::Files).size(), threads * perThread);
}

TEST_F(UserFolder, TempNameRaisesWhenTheFolderCannotBeMade)
{
    ASSERT_TRUE(QDir().mkpath(userDir()));
    // The file blocks the creation of a folder with the same path, which makes the failure certain
    // without touching permissions.
    writeFile(tempDir());  // a file where the folder should be
    EXPECT_THROW(MakeTempFileName(QStringLiteral("pdf")), Error);
}

// ---- DeleteFileOrDir ---------------------------------------------------------------

class DeleteTree : public ::testing::Test {
protected:
    // Holds both the tree to delete and the folder outside it, side by side, so links can lead
    // from one to the other.
    QTemporaryDir tmp;
    QString root() const { return tmp.path() + QStringLiteral("/tree"); }
    QString outside() const { return tmp.path() + QStringLiteral("/outside"); }

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/a/b/c")));
        ASSERT_TRUE(QDir().mkpath(outside() + QStringLiteral("/inner")));
        writeFile(outside() + QStringLiteral("/precious.txt"), "keep");
        writeFile(outside() + QStringLiteral("/inner/deep.txt"), "keep");
    }

    // A failing test may leave folders without permissions, which the
    // temporary folder's own clean-up could not enter.
    void TearDown() override { openUp(tmp.path()); }

    static void openUp(const QString& folder)
    {
        // Permissions come first: a folder that cannot be read would list as empty, and its
        // subfolders would be missed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QDir leaves out dot folders unless Hidden is asked for.
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& e : entries) {
            // Following a link could lead out of the temporary folder or round in a circle.
            if (!e.isSymLink())
                openUp(e.filePath());
        }
    }

    // A folder keeps its execute bit so that it can still be entered. Without the write bit its
    // entries cannot be removed, so deletion has to restore that bit first.
    static void makeReadOnly(const QString& path, bool folder)
    {
        const auto perms = folder ? (QFile::ReadOwner | QFile::ExeOwner) : QFile::ReadOwner;
        ASSERT_TRUE(QFile::setPermissions(path, perms)) << qPrintable(path);
    }

    void expectOutsideIntact() const
    {
        for (const char* rel : {"/precious.txt", "/inner/deep.txt"}) {
            QFile f(outside() + QString::fromLatin1(rel));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << rel;
            EXPECT_EQ(f.readAll(), QByteArray("keep")) << rel;
        }
    }
};

// Removing an entry needs write permission on the folder that holds it, so read-only folders are
// the harder part here. The dot file checks that hidden entries are found too; one left behind
// would keep the root from being removed.
TEST_F(DeleteTree, RemovesNestedFoldersAndReadOnlyEntries)
{
    writeFile(root() + QStringLiteral("/top.txt"));
    writeFile(root() + QStringLiteral("/.hidden"));
    writeFile(root() + QStringLiteral("/a/ro.txt"));
    writeFile(root() + QStringLiteral("/a/b/c/ro.txt"));
    makeReadOnly(root() + QStringLiteral("/a/ro.txt"), false);
    makeReadOnly(root() + QStringLiteral("/a/b/c/ro.txt"), false);
    makeReadOnly(root() + QStringLiteral("/a/b/c"), true);
    makeReadOnly(root() + QStringLiteral("/a"), true);
    // Must be the last change: once /a/b has no permissions at all, an ordinary user can no longer
    // reach /a/b/c to prepare it.
    ASSERT_TRUE(QFile::setPermissions(root() + QStringLiteral("/a/b"), QFileDevice::Permissions()));

    EXPECT_TRUE(DeleteFileOrDir(root(), true));
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(DeleteTree, LinksInsideTheTreeAreRemovedAndTheirTargetsSurvive)
{
    // Three kinds of link: to a folder, which must not be descended into; to a file; and to
    // nothing, which an existence check that follows links would overlook.
    ASSERT_TRUE(QFile::link(outside(), root() + QStringLiteral("/a/toFolder")));
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/precious.txt"), root() + QStringLiteral("/toFile")));
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/nowhere"), root() + QStringLiteral("/a/b/dangling")));
    // Changing permissions through a link acts on its target. With the target read-only, the last
    // check of this test can tell whether deletion made it writable on the way.
    makeReadOnly(outside() + QStringLiteral("/precious.txt"), false);

    EXPECT_TRUE(DeleteFileOrDir(root(), true));
    EXPECT_FALSE(QFileInfo::exists(root()));
    expectOutsideIntact();
    EXPECT_EQ(QFileInfo(outside() + QStringLiteral("/precious.txt")).permissions()
                  & QFileDevice::WriteOwner, QFileDevice::Permissions());
}

TEST_F(DeleteTree, ALinkGivenAsTheFolderIsRemovedAsALink)
{
    const QString link = tmp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside(), link));

    EXPECT_TRUE(DeleteFileOrDir(link, true));
    // isSymLink() looks at the link itself, whereas exists() would follow it and also report false
    // for a link left dangling.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    expectOutsideIntact();
}

// What is made at the path, how the deletion is asked for, and the result it should give.
struct SingleCase {
    const char* name;
    bool makeFile;
    bool makeFolder;
    bool readOnly;
    bool isFolder;
    bool expected;
};

// Takes the temporary folder and the clean-up of permissions from DeleteTree; its tree is built as
// well but not used.
class DeleteSingle : public DeleteTree, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(DeleteSingle, ReportsTheDeletionOfThePathItself)
{
    const SingleCase c = GetParam();
    const QString path = tmp.path() + QStringLiteral("/item");
    if (c.makeFile)
        writeFile(path);
    if (c.makeFolder) {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    if (c.readOnly)
        makeReadOnly(path, c.makeFolder);

    EXPECT_EQ(DeleteFileOrDir(path, c.isFolder), c.expected);
    // The path may remain only if something was made there and the deletion was refused. For
    // FolderAsFile that is true && !false, so the folder must still exist; for MissingFile nothing
    // was made, so nothing may appear.
    EXPECT_EQ(QFileInfo::exists(path), (c.makeFile || c.makeFolder) && !c.expected);
}

// The isFolder argument must match what is at the path. A mismatch returns false and leaves the
// item in place, even an empty folder.
INSTANTIATE_TEST_SUITE_P(Table, DeleteSingle, ::testing::Values(
    SingleCase{"File", true, false, false, false, true},
    SingleCase{"ReadOnlyFile", true, false, true, false, true},
    SingleCase{"MissingFile", false, false, false, false, false},
    SingleCase{"EmptyFolder", false, true, false, true, true},
    SingleCase{"ReadOnlyEmptyFolder", false, true, true, true, true},
    SingleCase{"MissingFolder", false, false, false, true, false},
    SingleCase{"FolderAsFile", false, true, false, false, false},
    SingleCase{"FileAsFolder", true, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteFileOrDir, EmptyPathIsRefused)
{
    // In Qt an empty folder path means the current directory, so going ahead with the recursive
    // form would put the working folder at risk.
    EXPECT_FALSE(DeleteFileOrDir(QString(), true));
    EXPECT_FALSE(DeleteFileOrDir(QString(), false));
}

// ---- Sizes and times -----------------------------------------------------------

TEST(FileSize, ReadsSizesAboveFourGigabytes)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/big.bin");
    // The LL suffix makes the product 64-bit; as int it would overflow. The size is 5368709127,
    // and a result cut to 32 bits would read 1073741831, so a lost upper half shows up.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 7;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));  // sparse: no disk space is used
    }
    EXPECT_EQ(GetFileSize64(path), size);
}

// Zero serves both as a real size and as the answer for a missing file, an empty path or a folder,
// so callers cannot tell an empty file from a failure by this value.
TEST(FileSize, IsZeroForWhatCannotBeRead)
{
    QTemporaryDir tmp;
    const QString small = tmp.path() + QStringLiteral("/small.bin");
    writeFile(small, QByteArray(1234, 'z'));
    EXPECT_EQ(GetFileSize64(small), 1234);
    EXPECT_EQ(GetFileSize64(tmp.path() + QStringLiteral("/missing.bin")), 0);
    EXPECT_EQ(GetFileSize64(QString()), 0);
    EXPECT_EQ(GetFileSize64(tmp.path()), 0) << "a folder is not a file";
}

TEST(FileTimes, GivesTheFileTimesInLocalTime)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/dated.txt");
    writeFile(path);
    // Whole seconds, and different for the two times, so that rounding by the file system does no
    // harm and swapped outputs are noticed.
    const QDateTime written(QDate(2020, 5, 6), QTime(7, 8, 9));
    const QDateTime read(QDate(2021, 1, 2), QTime(3, 4, 5));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        ASSERT_TRUE(f.setFileTime(read, QFileDevice::FileAccessTime));
    }
    QDateTime created, accessed, modified;
    GetFileTimes(path, created, accessed, modified);
    EXPECT_EQ(modified, written);
    EXPECT_EQ(accessed, read);
    EXPECT_EQ(modified.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(accessed.timeSpec(), Qt::LocalTime);
    // The test sets no creation time, so there is no known value to compare with, just validity
    // and the local time zone.
    EXPECT_TRUE(created.isValid());
    EXPECT_EQ(created.timeSpec(), Qt::LocalTime);
}

TEST(FileTimes, LeavesTheOutputsAloneWhenTheFileCannotBeOpened)
{
    QTemporaryDir tmp;
    // A valid date that the call would not produce by itself; null dates could not show whether
    // the outputs had been cleared.
    const QDateTime sentinel(QDate(1999, 12, 31), QTime(23, 59, 59));
    QDateTime created = sentinel, accessed = sentinel, modified = sentinel;
    GetFileTimes(tmp.path() + QStringLiteral("/missing.txt"), created, accessed, modified);
    EXPECT_EQ(created, sentinel);
    EXPECT_EQ(accessed, sentinel);
    EXPECT_EQ(modified, sentinel);
}

// ---- Whole-file reading and writing ----------------------------------------------

TEST(FileContents, RoundTripsEveryByteAndTruncates)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/data.bin");
    // Longer than the 256 bytes saved next, so old content left at the end would make the
    // comparison fail.
    writeFile(path, QByteArray(5000, 'o'));

    QByteArray all;
    // Covers NUL, line ends and high bytes, which a text mode or a string conversion could alter.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    SaveStringToFile(path, all);
    EXPECT_EQ(LoadStringFromFile(path), all);

    // Saving nothing must still empty the file, not leave the earlier 256 bytes.
    SaveStringToFile(path, QByteArray());
    EXPECT_EQ(GetFileSize64(path), 0);
    EXPECT_EQ(LoadStringFromFile(path), QByteArray());
}

TEST(FileContents, MissingFilesRaiseNamingTheFile)
{
    QTemporaryDir tmp;
    // The Cyrillic name also checks that the path reaches the message without loss.
    const QString missing = tmp.path() + QStringLiteral("/нет такого.txt");
    try {
        LoadStringFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(missing)) << qPrintable(e.message());
    }
    // Saving does not create missing parent folders; it raises.
    EXPECT_THROW(SaveStringToFile(tmp.path() + QStringLiteral("/no/folder.txt"), "x"), Error);
    EXPECT_THROW(LoadStringFromFile(tmp.path()), Error);
}

// ---- File names --------------------------------------------------------------------

struct ReplaceCase {
    const char* text;
    const char* replacement;
    const char* expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os)
{
    *os << c.text << " -> " << c.expected;
}

class InvalidChars : public ::testing::TestWithParam<ReplaceCase> {};

// The texts go through fromUtf8() because they hold Cyrillic letters.
TEST_P(InvalidChars, AreReplaced)
{
    const ReplaceCase c = GetParam();
    EXPECT_EQ(ReplaceInvalidFileNameChars(QString::fromUtf8(c.text), QString::fromUtf8(c.replacement)),
              QString::fromUtf8(c.expected));
}

// Each forbidden character is replaced by itself and runs are not merged: the closing quote and
// "?" of the first case give two underscores, and nine characters in the second give nine. The
// replacement may be empty, which drops the character, or longer than one. Letters, blanks,
// brackets and № stay.
INSTANTIATE_TEST_SUITE_P(Table, InvalidChars, ::testing::Values(
    ReplaceCase{"Акт 1/2: \"итог\"?", "_", "Акт 1_2_ _итог__"},
    ReplaceCase{"/\\:*?\"<>|", "_", "_________"},
    ReplaceCase{"a<b>c|d", "", "abcd"},
    ReplaceCase{"x*y", "--", "x--y"},
    ReplaceCase{"Отчёт (итог) №5.xlsx", "_", "Отчёт (итог) №5.xlsx"},
    ReplaceCase{"", "_", ""}));

// ---- Adapters ------------------------------------------------------------------------

TEST(MacAddress, FirstNonBlankAddressOrZeros)
{
    // An empty list and a list of blank entries give the same all-zero address, so the result
    // always has the address format.
    EXPECT_EQ(PickMacAddress({}), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(PickMacAddress({QString(), QStringLiteral("  ")}), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(PickMacAddress({QString(), QStringLiteral("0A-1B-2C-3D-4E-5F"), QStringLiteral("11-22-33-44-55-66")}),
              QStringLiteral("0A-1B-2C-3D-4E-5F"));
}

// Depends on the machine it runs on, so it checks form and not particular values. With no adapters
// the loop has nothing to do and the test still passes.
TEST(MacAddress, AdaptersAreListedInPairsWithDashedUpperCaseAddresses)
{
    QStringList descriptions{QStringLiteral("kept")}, addresses{QStringLiteral("kept")};
    GetNetworkAdapters(descriptions, addresses);
    ASSERT_EQ(descriptions.size(), addresses.size());
    EXPECT_EQ(descriptions.first(), QStringLiteral("kept")) << "the lists are appended to";
    const QRegularExpression format(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2})+$"));
    // Starts at 1 to skip the "kept" entry, which is not an address.
    for (qsizetype i = 1; i < addresses.size(); ++i) {
        EXPECT_TRUE(format.match(addresses[i]).hasMatch()) << qPrintable(addresses[i]);
        EXPECT_FALSE(descriptions[i].isEmpty());
    }
    // Holds without adapters as well, as the all-zero address fits the pattern.
    EXPECT_TRUE(format.match(GetMacAddress()).hasMatch());
}

} // namespace
