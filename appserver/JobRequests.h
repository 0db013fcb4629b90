#pragma once

#include "appserver/RequestFamily.h"
#include "appserver/StepLog.h"
#include "appserver/base/FbDatabase.h"

#include <QString>

#include <vector>

namespace zx {

class TTaskRunner;

// The server's long jobs as the client starts and follows them: tasks and
// their logs, and the kinds whose real work happens elsewhere, which are
// recorded and simulated (see TServerJobs). Made for one request of a batch.
class TJobRequests : public TRequestFamily {
public:
    // dataFolder: where the task logs are kept (see TStepLog); tasks: the
    // server's task runner, null when it runs none.
    TJobRequests(const QString& dataFolder, TTaskRunner* tasks) : m_log(dataFolder), m_tasks(tasks) {}

    // db: the connection's attachment, which knows its user.
    std::vector<TJValue> startStep(const TServerRequest& r, TFbDatabase& db); // 5
    void stopStep(const TServerRequest& r, TFbDatabase& db);                  // 16
    std::vector<TJValue> logRefresh(const TServerRequest& r); // 37
    std::vector<TJValue> logOlder(const TServerRequest& r);   // 38
    std::vector<TJValue> logNewer(const TServerRequest& r);   // 39
    std::vector<TJValue> logOldest(const TServerRequest& r);  // 40
    // 41: the task's parameters, its type's metadata with the task's values
    // put on them, `required` taken from the metadata.
    std::vector<TJValue> paramList(const TServerRequest& r, TFbDatabase& db, TFbTransaction& tr);

private:
    TTaskRunner& tasks() const;

    TStepLog m_log;
    TTaskRunner* m_tasks = nullptr;
};

} // namespace zx
