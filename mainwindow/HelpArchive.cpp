#include "mainwindow/HelpArchive.h"

#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <sys/stat.h>

namespace zx {

namespace {

[[noreturn]] void helpArchiveFail(const QString& reason)
{
    throw Error(TranslateFmt(QStringLiteral("Архив справки не принят: %."), {reason}));
}

// A name is taken only when each of its parts is an ordinary file name.
bool helpArchivePlainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    QString path = name;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

bool helpArchiveIsLink(const QuaZipFileInfo64& info)
{
    // The upper half of the external attributes is st_mode where the archive
    // was made on Unix; elsewhere it is zero, so it is read whoever made it.
    const quint32 mode = info.externalAttr >> 16;
    return (mode & S_IFMT) == S_IFLNK;
}

void helpArchiveUnpack(const QString& zipPath, const QString& folder, const THelpArchiveLimits& limits)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        helpArchiveFail(Translate(QStringLiteral("файл повреждён или не является zip-архивом")));
    const int count = zip.getEntriesCount();
    if (count < 0 || count > limits.maxEntries)
        helpArchiveFail(TranslateFmt(QStringLiteral("в архиве больше % файлов"), {QString::number(limits.maxEntries)}));
    const QDir root(folder);
    qint64 total = 0;
    bool hasIndex = false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            helpArchiveFail(Translate(QStringLiteral("оглавление архива повреждено")));
        const QString name = info.name;
        if (!helpArchivePlainName(name))
            helpArchiveFail(TranslateFmt(QStringLiteral("недопустимое имя \"%\""), {name}));
        if (helpArchiveIsLink(info))
            helpArchiveFail(TranslateFmt(QStringLiteral("\"%\" - ссылка"), {name}));
        if (info.flags & 1)
            helpArchiveFail(TranslateFmt(QStringLiteral("\"%\" зашифрован"), {name}));
        if (name.endsWith(QLatin1Char('/'))) {
            if (!root.mkpath(name))
                helpArchiveFail(TranslateFmt(QStringLiteral("не удалось создать папку \"%\""), {name}));
            continue;
        }
        if (name == QLatin1String("index.html"))
            hasIndex = true;
        const QString target = root.filePath(name);
        if (!root.mkpath(QFileInfo(name).path()))
            helpArchiveFail(TranslateFmt(QStringLiteral("не удалось создать папку \"%\""), {QFileInfo(name).path()}));
        QFile out(target);
        if (QFileInfo::exists(target) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            helpArchiveFail(TranslateFmt(QStringLiteral("не удалось записать \"%\""), {name}));
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            helpArchiveFail(TranslateFmt(QStringLiteral("не удалось прочитать \"%\""), {name}));
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                helpArchiveFail(TranslateFmt(QStringLiteral("не удалось прочитать \"%\""), {name}));
            if (n == 0)
                break;
            total += n;
            if (total > limits.maxBytes)
                helpArchiveFail(TranslateFmt(QStringLiteral("распакованные файлы больше % байт"),
                                             {QString::number(limits.maxBytes)}));
            if (out.write(buffer.constData(), n) != n)
                helpArchiveFail(TranslateFmt(QStringLiteral("не удалось записать \"%\""), {name}));
        }
        in.close();
        if (in.getZipError() != UNZ_OK)
            helpArchiveFail(TranslateFmt(QStringLiteral("\"%\" повреждён (ошибка контрольной суммы)"), {name}));
    }
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        helpArchiveFail(Translate(QStringLiteral("архив повреждён")));
    if (!hasIndex)
        helpArchiveFail(Translate(QStringLiteral("нет страницы \"index.html\"")));
}

} // namespace

void UnpackHelpArchive(const QString& zipPath, const QString& folder, const THelpArchiveLimits& limits)
{
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder))
        throw Error(TranslateFmt(QStringLiteral("Не удалось создать папку \"%\"."), {folder}));
    auto cleanUp = qScopeGuard([&] { DeleteFileOrDir(folder, true); });
    helpArchiveUnpack(zipPath, folder, limits);
    cleanUp.dismiss();
}

QString HelpFolderOf(const QString& zipPath)
{
    const QFileInfo info(zipPath);
    return info.dir().filePath(info.completeBaseName());
}

void SwapInHelpFolder(const QString& staged, const QString& target)
{
    QString aside;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        aside = target + QStringLiteral(".old");
        for (int n = 1; QFileInfo::exists(aside); ++n)
            aside = target + QStringLiteral(".old%1").arg(n);
        if (!QDir().rename(target, aside))
            throw Error(TranslateFmt(QStringLiteral("Не удалось заменить папку \"%\"."), {target}));
    }
    if (!QDir().rename(staged, target)) {
        if (!aside.isEmpty())
            QDir().rename(aside, target);
        throw Error(TranslateFmt(QStringLiteral("Не удалось переместить папку \"%\" в \"%\"."), {staged, target}));
    }
    if (!aside.isEmpty())
        DeleteFileOrDir(aside, QFileInfo(aside).isDir() && !QFileInfo(aside).isSymLink());
}

QString ChooseHelpFolder(const QString& userFolder, const QString& programFolder)
{
    if (!userFolder.isEmpty() && QFileInfo(QDir(userFolder).filePath(QStringLiteral("index.html"))).isFile())
        return userFolder;
    return programFolder;
}

} // namespace zx
