#include "appserver/JobRequests.h"

#include "appserver/ServerJobs.h"

namespace zx {

std::vector<TJValue> TJobRequests::startStep(const TServerRequest& r)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int taskId = param(r, 0).toInt();
    if (taskId != 0) {
        jobs.startTask(m_log, taskId, param(r, 4).toString());
        return {};
    }
    return {TJValue(jobs.startTaskByType(m_log, param(r, 1).toInt(), param(r, 2).toString(), param(r, 4).toString()))};
}

std::vector<TJValue> TJobRequests::logRefresh(const TServerRequest& r)
{
    return {TJValue(TServerJobs::instance().refreshLog(m_log, param(r, 0).toInt(), param(r, 1).toString(),
                                                       param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logOlder(const TServerRequest& r)
{
    return {TJValue(m_log.older(param(r, 0).toInt(), param(r, 1).toString(), param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logNewer(const TServerRequest& r)
{
    return {TJValue(m_log.newer(param(r, 0).toInt(), param(r, 1).toString(), param(r, 2).toInt64()))};
}

std::vector<TJValue> TJobRequests::logOldest(const TServerRequest& r)
{
    return {TJValue(m_log.oldest(param(r, 0).toInt()))};
}

std::vector<TJValue> TJobRequests::simulated(const TServerRequest& r)
{
    std::vector<TJValue> results;
    TServerJobs& jobs = TServerJobs::instance();
    switch (r.kind) {
    case kStopStep:
        jobs.stopTask(m_log, param(r, 0).toInt());
        break;
    case kStepParamValues:
        results = {TJValue(jobs.paramValues(param(r, 0).toInt()))};
        break;
    case kGetExchangePlan:
        results = {TJValue(jobs.exchangePlan(param(r, 0).toInt()))};
        break;
    case kSetExchangePlan:
        jobs.setExchangePlan(param(r, 0).toInt(), param(r, 1).toString());
        break;
    case kSendUssd:
        results = {TJValue(QStringLiteral("Запрос %1 принят.").arg(param(r, 0).toString()))};
        break;
    case kGetUrl:
        // The development server reaches nothing outside: the call is recorded
        // and answered empty.
        param(r, 0);
        results = {TJValue(QString())};
        break;
    default:
        // Restoring a backup, test mail: recorded, nothing to carry out here.
        break;
    }
    return results;
}

} // namespace zx
