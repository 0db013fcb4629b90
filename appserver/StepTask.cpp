/*
 * Gives the work of a task its view of the run and picks the work that belongs to a type id. The
 * value readers go through find, so parameter names match whatever their case, and a missing
 * parameter reads like an empty one. Between its steps the work calls step or checkStop, and a
 * stop asked for leaves them as TStepStopped, which passes up through the work to the runner.
 */
#include "appserver/StepTask.h"

#include "appserver/AuditUploadTask.h"
#include "appserver/BackupTask.h"
#include "appserver/ExchangeUnloadTask.h"
#include "appserver/HistoryCleanupTask.h"
#include "appserver/ParamsReportTask.h"
#include "appserver/StateReportTask.h"
#include "appserver/RepostingTask.h"
#include "appserver/SimBalanceTask.h"
#include "appserver/ServicePlanTasks.h"

#include "core/text/Error.h"

namespace zx {

TStepRun::TStepRun(TFbDatabase& db, TStepLog& log, TSetup setup) : m_db(db), m_log(log), m_setup(std::move(setup)) {}

const TStepParam* TStepRun::find(const QString& name) const
{
    for (const TStepParam& p : m_setup.params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QString TStepRun::value(const QString& name) const
{
    const TStepParam* p = find(name);
    return p ? p->value : QString();
}

// A missing or blank value gives the fallback. " 12 " gives 12, while "1.5" raises an error that
// names the parameter and quotes at most 50 characters of the value.
qint64 TStepRun::integer(const QString& name, qint64 fallback) const
{
    const QString text = value(name).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("Параметр \"%1\": \"%2\" не целое число.").arg(name, text.left(50)));
    return v;
}

bool TStepRun::flag(const QString& name) const
{
    return StepFlag(value(name).trimmed());
}

QDateTime TStepRun::dateTime(const QString& name) const
{
    const QString text = value(name).trimmed();
    if (text.isEmpty())
        return {};
    try {
        return StepDateTimeFromText(text);
    } catch (const Error& e) {
        // The text reader does not know which parameter it was given, so the name is added here.
        throw Error(QStringLiteral("Параметр \"%1\": %2").arg(name, e.message()));
    }
}

void TStepRun::checkStop()
{
    // A run set up without a stopAsked function goes on here to its end.
    if (m_setup.stopAsked && m_setup.stopAsked())
        throw TStepStopped{};
}

void TStepRun::step(const QString& text)
{
    // The stop is looked at first, so the log never names a step that is then not begun.
    checkStop();
    log(text);
}

bool TStepTask::logsFailuresOnly(int stepTypeId)
{
    return stepTypeId == TExchangeUnloadTask::kTypeId;
}

std::unique_ptr<TStepTask> TStepTask::create(int stepTypeId)
{
    switch (stepTypeId) {
    case TBackupTask::kTypeId:
        return std::make_unique<TBackupTask>();
    case TSimBalanceTask::kTypeId:
        return std::make_unique<TSimBalanceTask>();
    case TRepostingTask::kTypeId:
        return std::make_unique<TRepostingTask>();
    case TAuditUploadTask::kTypeId:
        return std::make_unique<TAuditUploadTask>();
    case THistoryCleanupTask::kTypeId:
        return std::make_unique<THistoryCleanupTask>();
    case TExchangeUnloadTask::kTypeId:
        return std::make_unique<TExchangeUnloadTask>();
    case TParamsReportTask::kTypeId:
        return std::make_unique<TParamsReportTask>();
    case TStateReportTask::kTypeId:
        return std::make_unique<TStateReportTask>();
    default:
        return TServicePlanTasks::create(stepTypeId);
    }
}

} // namespace zx
