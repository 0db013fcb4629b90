/*
 * Starts, stops and follows tasks for a client. Start and stop requests go to the server's task
 * runner together with the user read from the connection's session, while the log requests unpack
 * their parameters and pass them to the step log. The parameter list is made from a task type's
 * metadata with the task's own values laid over it. A server without a runner refuses to start or
 * stop, but can still answer the log requests and list the parameters of tasks found in tbStep.
 */
#include "appserver/JobRequests.h"

#include "appserver/TaskRunner.h"
#include "appserver/base/RequestFailure.h"

#include "core/services/StepFormats.h"
#include "core/text/Error.h"


namespace zx {

namespace {

// The user the connection logged in as; 0 when it tells none.
int sessionUser(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
    const TJValue v = db.selectValue(tr, "select rdb$get_context('USER_SESSION', 'ZX_USER_ID') from rdb$database");
    tr.commit();
    // Text that is not a number also gives 0, as QString::toInt() does on failure.
    return v.isNull() ? 0 : v.toString().toInt();
}

} // namespace

TTaskRunner& TJobRequests::tasks() const
{
    // startStep and stopStep reach the runner through this check; paramList tests the pointer
    // itself, because it can often do without a runner.
    if (!m_tasks)
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Этот сервер не выполняет задачи."));
    return *m_tasks;
}

std::vector<TJValue> TJobRequests::startStep(const TServerRequest& r, TFbDatabase& db)
{
    TTaskRunner& runner = tasks();
    const qint64 taskId = param(r, 0).toInt64();
    // Without the flag the client waits for the run; an old client that
    // sends none is answered at once.
    const bool async = r.params.size() < 6 || param(r, 5).toBool();
    const QString values = param(r, 4).toString();
    if (values.size() > kMaxStepTextChars)
        badParameters(r, QStringLiteral("текст параметров длиннее %1 символов").arg(kMaxStepTextChars));
    const int user = sessionUser(db);
    // A non-zero id starts that task, and parameters 1 to 3 are ignored; with 0 the task is
    // described by its type, and the answer carries the new id.
    if (taskId != 0) {
        runner.startTask(taskId, values, user, async);
        return {};
    }
    const QString definitions = param(r, 3).toString();
    if (definitions.size() > kMaxStepTextChars)
        badParameters(r, QStringLiteral("текст описаний параметров длиннее %1 символов").arg(kMaxStepTextChars));
    const qint64 id = runner.startByType(param(r, 1).toInt(), param(r, 2).toString(), definitions, values, user, async);
    return {TJValue(int(id))};
}

void TJobRequests::stopStep(const TServerRequest& r, TFbDatabase& db)
{
    tasks().stopTask(param(r, 0).toInt64(), sessionUser(db));
}

std::vector<TJValue> TJobRequests::logRefresh(const TServerRequest& r)
{
    return {TJValue(m_log.refresh(param(r, 0).toInt64(), param(r, 1).toString(), param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logOlder(const TServerRequest& r)
{
    return {TJValue(m_log.older(param(r, 0).toInt64(), param(r, 1).toString(), param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logNewer(const TServerRequest& r)
{
    return {TJValue(m_log.newer(param(r, 0).toInt64(), param(r, 1).toString(), param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logOldest(const TServerRequest& r)
{
    return {TJValue(m_log.oldest(param(r, 0).toInt64()))};
}

std::vector<TJValue> TJobRequests::paramList(const TServerRequest& r, TFbDatabase& db, TFbTransaction& tr)
{
    const qint64 taskId = param(r, 0).toInt64();
    QString metadata;
    QString values;
    bool started = false;
    const std::vector<TFbRow> rows =
        db.select(tr,
                  "select t.paramsMetadataSource, t.paramsMetadata, s.params from tbStep s "
                  "join tbStepType t on t.id = s.stepType_id where s.id = ?",
                  {TJValue(taskId)});
    // A tbStep row comes first. Without one the task may have been started by type, so the runner
    // is asked, and it fills metadata and values itself.
    if (!rows.empty()) {
        if (rows[0][0].toInt() != 1)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("paramsMetadataSource=%1 is not implemented.").arg(rows[0][0].toInt()));
        metadata = rows[0][1].toString();
        values = rows[0][2].toString();
    } else if (!(m_tasks && m_tasks->typeStart(taskId, metadata, values))) {
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Задача %1 не найдена.").arg(taskId));
    } else {
        started = true;
    }
    // The two origins keep their values in different text formats, so started picks the reader. A
    // parsing Error becomes a refusal that names the task.
    try {
        std::vector<TStepParam> params = ReadStepMetadata(metadata);
        ApplyStepValues(params, started ? ReadStepStartValues(values) : ReadStepValues(values));
        return {TJValue(WriteStepParamList(params))};
    } catch (const Error& e) {
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Параметры задачи %1 не прочитаны: %2").arg(taskId).arg(e.message()));
    }
}

} // namespace zx
