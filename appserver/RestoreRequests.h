#pragma once

#include <QString>

namespace zx {

// Kind 63: a backup of the data folder restored by the engine into a new
// database file of the data folder. The server's own database is never the
// target, an existing file is never replaced, and neither path may leave the
// data folder; the client writes Windows separators, which are taken as "/".
class TRestoreRequests {
public:
    // Returns what the restored database holds, for the log: "Таблиц: N".
    static QString restore(const QString& filesFolder, const QString& liveDatabase, const QString& backupPath,
                           const QString& databasePath);

    static QString backupOutsideText() { return QStringLiteral("Резервная копия должна лежать в папке данных сервера."); }
    static QString targetOutsideText()
    {
        return QStringLiteral("Файл базы данных должен создаваться в папке данных сервера.");
    }
    static QString liveDatabaseText()
    {
        return QStringLiteral("Нельзя восстановить резервную копию в рабочую базу данных сервера.");
    }
    static QString existsText(const QString& name) { return QStringLiteral("Файл \"%1\" уже существует.").arg(name); }
    static QString noBackupText(const QString& name)
    {
        return QStringLiteral("Резервная копия \"%1\" не найдена.").arg(name);
    }
};

} // namespace zx
