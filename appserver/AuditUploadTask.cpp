#include "appserver/AuditUploadTask.h"

#include "appserver/simulator/audits/AuditFiles.h"

#include "core/text/Error.h"

namespace zx {

void TAuditUploadTask::run(TStepRun& run)
{
    const QDateTime end = run.now();
    QDateTime since = run.dateTime(QStringLiteral("Since"));
    if (!since.isValid())
        since = end.addDays(-1);
    run.step(QStringLiteral("Выгрузка аудитов с %1 по %2")
                 .arg(since.toString(QStringLiteral("dd.MM.yyyy hh:mm")), end.toString(QStringLiteral("dd.MM.yyyy hh:mm"))));
    TFbTransaction tr = run.db().startTransaction();
    const int files = UnloadVmAuditFiles(tr, run.filesFolder(), since, end);
    tr.commit();
    run.log(QStringLiteral("Выгружено файлов аудита: %1").arg(files));
}

} // namespace zx
