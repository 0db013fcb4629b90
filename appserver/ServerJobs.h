#pragma once

#include "core/JValue.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <vector>

namespace zx {

// The long jobs a production server runs in the background (re-posting
// documents, merging two records, scheduled tasks), simulated: starting one
// records it, and every progress request moves it one step on until it
// finishes, so a client's progress window sees a run that advances and ends
// without waiting on a clock. Shared by every connection of the process.
class TServerJobs {
public:
    static constexpr int kSteps = 4;

    static TServerJobs& instance();

    // Kinds 59, 60, 61: results in the order of the re-posting progress record.
    int startReposting(const QString& condition);
    std::vector<TJValue> repostingInfo(int processId, bool cancel);
    // Kinds 65, 66, 67: results in the order of the merge progress record.
    int startMerge(int tableId, qint64 firstId, qint64 secondId);
    std::vector<TJValue> mergeInfo(int processId, bool cancel);

    // Kinds 5, 16, 37, 41: tasks. A task started by its type gets a new id.
    void startTask(int taskId, const QString& paramXml);
    int startTaskByType(int taskTypeId, const QString& name, const QString& valuesXml);
    void stopTask(int taskId);
    // The task's newest log line ("time<TAB>text"); each call is one step on.
    QString lastMessage(int taskId);
    QString paramValues(int taskId) const;

    // Kinds 48, 49.
    QString exchangePlan(int planId) const;
    void setExchangePlan(int planId, const QString& xml);

    // Kind 55: the id the message queue gives.
    int queueMessage();

private:
    struct TRun {
        int step = 0;
        bool cancelled = false;
        int tableId = 0;
        QString subject;
    };
    struct TTask {
        QString name;
        QString paramXml;
        int step = 0;
        bool stopped = false;
    };

    TRun& run(int processId);

    mutable std::mutex m_mutex;
    int m_nextId = 1;
    QHash<int, TRun> m_runs;
    QHash<int, TTask> m_tasks;
    QHash<int, QString> m_plans;
};

} // namespace zx
