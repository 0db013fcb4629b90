/*
 * Wraps Qt and POSIX calls for per-user folders, whole-file reading and writing, tree deletion,
 * network adapter addresses and program file lookup. Temporary files build on the user data
 * folder, and their exclusive creation is what reserves a name. Deletion recurses between two
 * helpers that pass an open folder descriptor and an entry name, never a joined path. Failures are
 * reported in different ways: loading, saving and temporary files raise an error, deletion returns
 * false, and the size and time queries fall back to 0 or leave their outputs alone.
 */
#include "core/text/Files.h"

#include "core/text/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zx {

namespace {

bool isUsableBase(const QString& path)
{
    // The root is refused along with empty and relative paths, so "/" in either variable counts as
    // not set.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !QDir(path).isRoot();
}

// ---- Tree deletion on descriptors ---------------------------------------------
// Every step names its entry relative to an open folder and never follows a
// link, so a link inside the tree (or one swapped in during the walk) can lead
// the deletion nowhere outside it.

bool removeEntryAt(int parentFd, const char* name);

bool removeFolderAt(int parentFd, const char* name, const struct stat& st)
{
    // Folders we cannot read, enter or write are opened up first: their
    // contents are about to go anyway.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(parentFd, name, (st.st_mode & 07777) | S_IRWXU, 0);

    // The open fails if the entry is no longer a real folder, such as a link put there after the
    // caller's check. The removal below is still tried then, since an empty folder can go without
    // being read.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // On success the stream owns fd and closedir() closes it; only a failed fdopendir() leaves
        // it to be closed by hand.
        if (DIR* dir = ::fdopendir(fd)) {
            // Collected first: removing entries while reading leaves it open
            // whether later entries are still reported.
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            for (const std::string& n : names)
                removeEntryAt(::dirfd(dir), n.c_str());
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    // Results of the single entries are not collected: whatever could not be removed keeps the
    // folder non-empty, and this call then fails and reports it.
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

bool removeEntryAt(int parentFd, const char* name)
{
    struct stat st;
    // Looks at the entry itself, so a link to a folder takes the plain unlink below and is not
    // descended into.
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return removeFolderAt(parentFd, name, st);
    return ::unlinkat(parentFd, name, 0) == 0;
}

QString hardwareAddressText(const QNetworkInterface& nic)
{
    return nic.hardwareAddress().toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
}

} // namespace

QString GetUserDataDir()
{
    // Qt falls back to "/" for a missing HOME, which would put the folder at the
    // root; only a base derived from a real setting is accepted.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString home = qEnvironmentVariable("HOME");
    QString base;
    // Qt is asked only when at least one variable is usable. With XDG_DATA_HOME "/" and HOME
    // "/home/u" it may still answer with the root, which the next step replaces by
    // "/home/u/.local/share".
    if (isUsableBase(xdg) || isUsableBase(home))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!isUsableBase(base) && isUsableBase(home))
        base = home + QStringLiteral("/.local/share");
    if (!isUsableBase(base))
        throw Error(QStringLiteral(
            "Не удалось определить папку данных пользователя: переменные окружения "
            "XDG_DATA_HOME и HOME не задают абсолютный путь."));
    // cleanPath() drops a trailing slash, so "/data/" gives "/data/zx" and not "/data//zx".
    return QDir::cleanPath(base) + QStringLiteral("/zx");
}

QString GetPersonalDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString MakeTempFileName(const QString& ext)
{
    const QString folder = GetUserDataDir() + QStringLiteral("/Temp");
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку временных файлов \"%1\".").arg(folder));

    QString suffix = ext;
    if (!suffix.isEmpty() && !suffix.startsWith(QLatin1Char('.')))
        suffix.prepend(QLatin1Char('.'));

    for (qint64 n = 0;; ++n) {
        const QString name = folder + QStringLiteral("/tmp_") + QString::number(n) + suffix;
        QFile file(name);
        // NewOnly makes the test for a free name and the creation one step, so two callers cannot
        // both get the same number. The file is closed when the QFile goes out of scope.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return name;
        // A dangling link also holds the name: exists() alone would not see it.
        const QFileInfo info(name);
        // A name in use moves on to the next number. Any other failure, such as a folder without
        // write permission, would repeat for every number and loop without end, so it is raised.
        if (!info.exists() && !info.isSymLink())
            throw Error(QStringLiteral("Не удалось создать временный файл \"%1\": %2")
                            .arg(name, file.errorString()));
    }
}

bool DeleteFileOrDir(const QString& path, bool isFolder)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return false;
    // Without AT_REMOVEDIR this call does not remove folders, and a link is removed rather than
    // its target. AT_FDCWD resolves a relative path against the current folder.
    if (!isFolder)
        return ::unlinkat(AT_FDCWD, native.constData(), 0) == 0;

    struct stat st;
    if (::fstatat(AT_FDCWD, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ::unlinkat(AT_FDCWD, native.constData(), 0) == 0;
    // A plain file is refused when the caller asked for a folder.
    if (!S_ISDIR(st.st_mode))
        return false;
    return removeFolderAt(AT_FDCWD, native.constData(), st);
}

qint64 GetFileSize64(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

void GetFileTimes(const QString& fileName, QDateTime& creationTime,
                  QDateTime& lastAccessTime, QDateTime& lastWriteTime)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QDateTime written = file.fileTime(QFileDevice::FileModificationTime);
    const QDateTime born = file.fileTime(QFileDevice::FileBirthTime);
    // Only the creation time has a substitute; the file system may not record it.
    creationTime = (born.isValid() ? born : written).toLocalTime();
    lastAccessTime = file.fileTime(QFileDevice::FileAccessTime).toLocalTime();
    lastWriteTime = written.toLocalTime();
}

QByteArray LoadStringFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    QByteArray data = file.readAll();
    // readAll() has no failure result of its own and may return part of the data, so the error
    // state has to be checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(fileName, file.errorString()));
    return data;
}

void SaveStringToFile(const QString& fileName, QByteArrayView bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Не удалось создать файл \"%1\": %2").arg(fileName, file.errorString()));
    // write() may only fill the buffer; flush() brings out errors such as a full disk while they
    // can still be reported.
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
    if (!written) {
        // Taken before close(), which resets the error text.
        const QString reason = file.errorString();
        file.close();
        throw Error(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, reason));
    }
}

QString ReplaceInvalidFileNameChars(const QString& text, const QString& replacement)
{
    // Each character is replaced by itself: "a::b" with "_" gives "a__b", and an empty replacement
    // deletes it. The replacement text is not checked against this list.
    static const QString invalid = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (invalid.contains(ch))
            out += replacement;
        else
            out += ch;
    }
    return out;
}

void GetNetworkAdapters(QStringList& descriptions, QStringList& addresses)
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : all) {
        if (nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = hardwareAddressText(nic);
        if (address.isEmpty())
            continue;
        // Both lists grow together, so the same index names one adapter in each, provided they had
        // equal lengths on entry.
        descriptions.append(nic.humanReadableName());
        addresses.append(address);
    }
}

QString PickMacAddress(const QStringList& addresses)
{
    // Trimming serves only the test; the address is returned exactly as listed.
    for (const QString& a : addresses) {
        if (!a.trimmed().isEmpty())
            return a;
    }
    return QStringLiteral("00-00-00-00-00-00");
}

QString GetMacAddress()
{
    QStringList descriptions, addresses;
    GetNetworkAdapters(descriptions, addresses);
    return PickMacAddress(addresses);
}

bool IsWow64()
{
    return false;
}

void SetupBrowserFeatures()
{
}

QString ProgramFilePath(const QString& name)
{
    // applicationDirPath() needs an application object, so the current folder stands in before one
    // exists.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // From "/opt/app/bin" the fallback is "/opt/app/share/zx/" plus the name. That path is
    // returned without a check that it exists, so callers must handle a missing file.
    const QString beside = QDir(appDir).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // Installed: bin/ and share/zx/ are siblings under the prefix, wherever
    // the prefix was chosen at install time.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/zx/") + name);
}

} // namespace zx
