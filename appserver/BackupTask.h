#pragma once

#include "appserver/StepTask.h"

#include <QString>

namespace zx {

// "Резервное копирование базы данных": the engine's backup of the server's
// database into a folder of its data folder, keeping the newest copies.
// The folder may name %year%; one outside the data folder is refused, as
// every file the server touches for a client is.
class TBackupTask : public TStepTask {
public:
    static constexpr int kTypeId = 1;
    void run(TStepRun& run) override;

    // The copies' names sort by the moment they were made.
    static QString copyName(const QDateTime& at);
    // The folder a Folder value names, inside filesFolder; zx::Error when it
    // lies outside.
    static QString folderOf(const QString& filesFolder, const QString& value, const QDateTime& at);
};

} // namespace zx
