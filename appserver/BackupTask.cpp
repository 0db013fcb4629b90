#include "appserver/BackupTask.h"

#include "appserver/ServerFiles.h"

#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zx {

namespace {

const QLatin1String kSuffix(".fbk");
const QLatin1String kPrefix("zx-");

} // namespace

QString TBackupTask::copyName(const QDateTime& at)
{
    return kPrefix + at.toString(QStringLiteral("yyyyMMdd-hhmmss")) + kSuffix;
}

QString TBackupTask::folderOf(const QString& filesFolder, const QString& value, const QDateTime& at)
{
    QString name = value.trimmed();
    if (name.isEmpty())
        throw Error(QStringLiteral("Не указана папка копий."));
    name.replace(QStringLiteral("%year%"), QString::number(at.date().year()), Qt::CaseInsensitive);
    try {
        return TServerFiles(filesFolder).resolve(name);
    } catch (const Error&) {
        throw Error(QStringLiteral("Папка \"%1\" лежит вне папки данных сервера.").arg(name));
    }
}

void TBackupTask::run(TStepRun& run)
{
    const QDateTime at = run.now();
    const QString folder = folderOf(run.filesFolder(), run.value(QStringLiteral("Folder")), at);
    const qint64 copies = run.integer(QStringLiteral("Copies"), 7);
    if (copies < 1 || copies > 100)
        throw Error(QStringLiteral("Хранить копий: %1 вне пределов 1..100.").arg(copies));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка \"%1\" не создана.").arg(folder));

    const QString note = run.value(QStringLiteral("Note")).trimmed();
    if (!note.isEmpty())
        run.log(note.left(1000));
    run.step(QStringLiteral("Копирование базы данных в \"%1\"").arg(QDir(folder).dirName()));
    const QString file = QDir(folder).absoluteFilePath(copyName(at));
    // The engine writes the copy under a name of its own first: a copy cut
    // short never takes the place of a whole one among those kept.
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    QStringList lines;
    try {
        lines = TFbDatabase::backup(run.db().target(), partial, run.flag(QStringLiteral("NoGarbage")));
    } catch (const Error& e) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Резервное копирование не выполнено: %1").arg(e.message()));
    }
    QFile::remove(file);
    if (!QFile::rename(partial, file)) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Копия не записана в \"%1\".").arg(file));
    }
    run.log(QStringLiteral("Копия %1 записана: %2 байт, %3 строк отчёта")
                .arg(QFileInfo(file).fileName())
                .arg(QFileInfo(file).size())
                .arg(lines.size()));

    run.step(QStringLiteral("Удаление старых копий"));
    QStringList kept = QDir(folder).entryList({kPrefix + QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    std::reverse(kept.begin(), kept.end());
    for (qsizetype i = copies; i < kept.size(); ++i) {
        if (QFile::remove(QDir(folder).absoluteFilePath(kept[i])))
            run.log(QStringLiteral("Удалена копия %1").arg(kept[i]));
    }
}

} // namespace zx
