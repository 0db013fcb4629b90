#pragma once

#include "appserver/StepLog.h"
#include "appserver/base/FbDatabase.h"
#include "appserver/base/KernelService.h"

#include "core/services/StepFormats.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zx {

// Runs the server's tasks (tbStep of its own server_id): those a client
// starts (kind 5) and, with timetables on, those whose nextStart has come.
// Each attempt of a run works on an attachment of its own and writes the
// task's log; the state columns of tbStep tell the task lists what is going
// on. A failed run is tried again errorRepeatCount times, errorPause seconds
// apart, and then hands over to error_step_id; a run that succeeds starts
// success_step_id. A task never runs twice at once.
//
// Stepped (tests), nothing runs by itself: step() sets the clock, starts what
// is due and carries out every attempt due by then, so a test decides when
// things happen and never waits on a clock.
class TTaskRunner {
public:
    struct TSetup {
        QString databaseTarget;
        QString filesFolder; // the data folder: logs, copies
        int serverId = 1;
        bool timetables = false; // start tasks by nextStart and Startup
        bool stepped = false;
        TKernelService* kernel = nullptr; // what the tasks ask devices through
    };

    // Ids of the runs started by type, a range no stored task reaches.
    static constexpr qint64 kTypeRunBase = 1000000000;

    explicit TTaskRunner(TSetup setup);
    ~TTaskRunner(); // stops
    TTaskRunner(const TTaskRunner&) = delete;
    TTaskRunner& operator=(const TTaskRunner&) = delete;

    // Tasks a server that went down left running are ended; with timetables
    // the Startup tasks start; unless stepped, the thread that starts tasks
    // by their timetables comes up.
    void start(TFbDatabase& db);
    // Asks every run to stop at its next step and waits for them.
    void stop();

    // The time the runner goes by: the stepped clock, or the real one.
    QDateTime now() const;

    // Kind 5 by id. paramXml: values for this run only (start layout).
    // Refused when the task runs already, is not this server's, or its
    // values cannot be read. Not async: returns when the run ends, raising
    // its error.
    void startTask(qint64 taskId, const QString& paramXml, int userId, bool async);
    // Kind 5 by type: a run not in tbStep with an id of its own.
    qint64 startByType(int stepTypeId, const QString& name, const QString& definitionsXml,
                       const QString& valuesXml, int userId, bool async);
    // Kind 16: the run stops before its next step; one waiting for its next
    // try ends at once.
    void stopTask(qint64 taskId, int userId);
    bool isRunning(qint64 taskId) const;
    // The definitions and values a run by type was started with.
    bool typeStart(qint64 runId, QString& definitionsXml, QString& valuesXml) const;

    // For tests: moves the clock to at (when given), starts what is due and
    // carries out every attempt due by then; returns how many attempts ran.
    int step(const std::optional<QDateTime>& at);

    bool stepped() const { return m_setup.stepped; }
    TStepLog& log() { return m_log; }

private:
    struct TRun {
        qint64 id = 0;
        bool byType = false;
        int typeId = 0;
        QString name;
        QString definitionsXml; // by type
        QString valuesXml;      // the start's values
        std::vector<TStepParam> params; // with the values applied
        bool evaluated = false;
        int retriesLeft = 0;
        int pauseSec = 30;
        qint64 successId = 0;
        qint64 errorId = 0;
        int startUser = 0;
        QDateTime due;
        bool busy = false;
        bool finished = false;
        std::atomic<bool> stopAsked{false};
        int stopUser = 0;
        QString error; // how the run ended; empty: success
    };
    using TRunPtr = std::shared_ptr<TRun>;

    enum class TOutcome { Done, Failed, Fatal, Stopped };

    // Under the lock: a new run of the stored task, its state written.
    TRunPtr begin(TFbDatabase& db, qint64 taskId, const QString& paramXml, int userId);
    // Starts every task whose time has come (timetables on).
    void startDue(TFbDatabase& db, const QDateTime& at);
    // Takes the runs whose attempt is due.
    std::vector<TRunPtr> takeReady(const QDateTime& at);
    // One attempt of a run, on an attachment of its own, and what follows it.
    void attempt(const TRunPtr& run);
    TOutcome work(TRun& run, TFbDatabase& db, QString& error);
    void evaluate(TRun& run, TFbDatabase& db);
    void finish(const TRunPtr& run, TFbDatabase& db, TOutcome outcome, const QString& error);
    void startFollowUp(TRun& from, qint64 taskId, TFbDatabase& db);
    void waitFor(const TRunPtr& run);
    void loop();
    void spawn(const TRunPtr& run);
    void reapThreads();

    const TSetup m_setup;
    TStepLog m_log;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<qint64, TRunPtr> m_runs; // unfinished runs by id
    std::map<qint64, std::pair<QString, QString>> m_typeStarts;
    qint64 m_nextTypeRun = kTypeRunBase;
    QDateTime m_clock; // stepped only
    std::atomic<bool> m_stopping{false};
    bool m_started = false;
    std::thread m_thread;
    struct TWorker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<TWorker> m_workers;
};

} // namespace zx
