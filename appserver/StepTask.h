#pragma once

#include "appserver/StepLog.h"
#include "appserver/base/FbDatabase.h"
#include "appserver/base/KernelService.h"

#include "core/services/StepFormats.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zx {

// A run of a task as its type's work sees it: the run's own attachment,
// its parameters with every expression already worked out, its log, and the
// place between two steps where a stop asked for ends the run.
class TStepRun {
public:
    struct TSetup {
        qint64 runId = 0;           // the task's id, or the id a start by type got
        QString filesFolder;        // the server's data folder (files/)
        std::vector<TStepParam> params;
        std::function<bool()> stopAsked;
        std::function<QDateTime()> clock;
        TKernelService* kernel = nullptr; // null: no device can be asked
    };
    TStepRun(TFbDatabase& db, TStepLog& log, TSetup setup);

    TFbDatabase& db() { return m_db; }
    const QString& filesFolder() const { return m_setup.filesFolder; }
    QDateTime now() const { return m_setup.clock(); }
    qint64 runId() const { return m_setup.runId; }
    TKernelService* kernel() const { return m_setup.kernel; }

    // The parameter's value, empty when the type has no such parameter.
    QString value(const QString& name) const;
    // Read as the type declares it; zx::Error naming the parameter when the
    // value is not one.
    qint64 integer(const QString& name, qint64 fallback) const;
    bool flag(const QString& name) const;
    QDateTime dateTime(const QString& name) const; // invalid when empty
    // Every parameter of the run, in the type's order.
    const std::vector<TStepParam>& params() const { return m_setup.params; }

    void log(const QString& text) { m_log.write(m_setup.runId, text, false, {}, {}, now()); }
    void logError(const QString& text) { m_log.write(m_setup.runId, text, true, {}, {}, now()); }
    // Between two steps of the work: a stop asked for ends the run here
    // (TStepStopped), never in the middle of a step.
    void step(const QString& text);
    void checkStop();

private:
    const TStepParam* find(const QString& name) const;

    TFbDatabase& m_db;
    TStepLog& m_log;
    TSetup m_setup;
};

// Raised at a step boundary of a run that was asked to stop.
struct TStepStopped {};

// The work of one task type. Its failures are zx::Error with the reason the
// log and lastErrorDescr show.
class TStepTask {
public:
    virtual ~TStepTask() = default;
    virtual void run(TStepRun& run) = 0;

    // The type this server runs under that id; null when it runs none.
    static std::unique_ptr<TStepTask> create(int stepTypeId);
    // Types whose log holds only what went wrong: the runner writes no start
    // or end lines for them, so that the last line of a failed run is its
    // reason and a run that went well leaves none.
    static bool logsFailuresOnly(int stepTypeId);
};

} // namespace zx
