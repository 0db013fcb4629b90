#pragma once

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace zx {

// The long jobs a production server runs in the background (re-posting
// documents, merging two records). Every progress request
// moves a run on, so a client's progress window sees a run that advances and
// ends without waiting on a clock; the work itself is done by the polling
// connections, on their own attachments. Shared by every connection of the
// process.
class TServerJobs {
public:
    static constexpr int kSteps = 4;
    // Documents a reposting poll carries out.
    static constexpr int kRepostingPerPoll = 5;

    static TServerJobs& instance();

    // Kinds 59, 60, 61: reposting the documents of a period in date order.
    struct TRepostingDoc {
        int tableId = 0;
        qint64 docId = 0;
        QString docNo;
        QDateTime docDt;
    };
    struct TRepostingJob {
        QString database; // the target of the database the documents live in
        std::vector<TRepostingDoc> docs; // in posting order
        bool postUnposted = false;       // unposted documents of the run become posted
        bool keepsOrder = true;          // its saves break no posting order
        // The run reposts every posted document from `from` on, so that when
        // it ends the posting order is right again up to where it got.
        bool settlesBreak = false;
        QDateTime from;
        std::optional<QDateTime> to; // none: up to the last document
        QDateTime startedAt;         // the database's clock
    };
    int startReposting(TRepostingJob job);
    // The documents a poll is to repost next, or none: the run has ended, or
    // another poll is at it. Cancelling ends the run (kind 60). Every step
    // taken must be finished by finishRepostingStep.
    struct TRepostingStep {
        std::vector<TRepostingDoc> docs;
        bool postUnposted = false;
        bool keepsOrder = true;
    };
    std::optional<TRepostingStep> takeRepostingStep(int processId, const QString& database, bool cancel);
    // done: documents of the step reposted, in order; a failure ends the run.
    void finishRepostingStep(int processId, int done, const QString& error);
    // Once a run has ended, the first poll to ask gets what it covered, to
    // settle the posting break: the documents from `from` up to `to` (none:
    // all of them) are in order, and `next` is the date of the first
    // document of the run left unposted, if any.
    struct TRepostingSettlement {
        QDateTime from;
        std::optional<QDateTime> to;
        std::optional<QDateTime> next;
        QDateTime startedAt;
    };
    std::optional<TRepostingSettlement> takeRepostingSettlement(int processId);
    // Results in the order of the reposting progress record.
    std::vector<TJValue> repostingInfo(int processId, const QString& database);
    // Kinds 65, 66, 67: merging the second record of a table into the first.
    // The progress is simulated, the merge itself is real: the poll that
    // moves the run onto its last step gets the job back from advanceMerge,
    // carries it out on its own connection and tells finishMerge how it went.
    // Until then further polls see the run unfinished.
    struct TMergeJob {
        int tableId = 0;
        QString table; // as the catalogue names it
        qint64 firstId = 0;
        qint64 secondId = 0;
    };
    int startMerge(const TMergeJob& job, int refCount, const QString& subject);
    std::optional<TMergeJob> advanceMerge(int processId, bool cancel);
    void finishMerge(int processId, const QString& error);
    // Results in the order of the merge progress record.
    std::vector<TJValue> mergeInfo(int processId);

    // Kernel kinds 1016, 1017, 1018: new settings written into service
    // documents one poll at a time, in date order, from a template or from a
    // service document; placings and removals among them are reposted.
    struct TSettingsApplyDoc {
        char kind = 's'; // 's' service, 'p' placing, 'r' removal
        qint64 docId = 0;
        QString docNo;
        QDateTime docDt;
    };
    struct TSettingsApplyJob {
        QString database;
        int templateId = 0;
        qint64 sourceDocId = 0;
        bool assortment = false;
        bool ingredients = false;
        bool recipes = false;
        bool prices = false;
        bool tokenPrice = false;
        std::vector<TSettingsApplyDoc> docs; // in date order
        QDateTime startedAt;
    };
    int startSettingsApply(TSettingsApplyJob job);
    // The document a poll is to process next with the run's choices, or
    // none: the run has ended, or another poll is at it. Cancelling ends the
    // run between documents. Every step taken must be finished.
    struct TSettingsApplyStep {
        TSettingsApplyDoc doc;
        TSettingsApplyJob choices; // without the documents
    };
    std::optional<TSettingsApplyStep> takeSettingsApplyStep(int processId, const QString& database, bool cancel);
    void finishSettingsApplyStep(int processId, bool done, const QString& error);
    // Results in the order of the settings progress record.
    std::vector<TJValue> settingsApplyInfo(int processId, const QString& database);

    // Finished runs beyond this are forgotten, oldest first, so that a
    // client starting runs without end cannot exhaust the server's memory.
    static constexpr int kMaxRuns = 1000;
    // The documents all unsettled repostings may hold at once: runs that are
    // started and never polled to their end cannot take the server's memory.
    static constexpr size_t kMaxHeldDocuments = 2000000;

private:
    struct TRun {
        int step = 0;
        bool cancelled = false;
        int tableId = 0;
        QString subject;
        // Repostings only.
        bool reposting = false;
        TRepostingJob job;
        size_t next = 0; // the first document not yet reposted
        bool settled = false;
        // Once settled the documents are let go; these answer for them.
        size_t total = 0;
        std::optional<TRepostingDoc> last;
        // Settings applications only.
        bool settingsApply = false;
        TSettingsApplyJob apply;
        // Merges only.
        TMergeJob merge;
        int refCount = 0;
        bool applying = false;
        bool done = false;
        QString error;
        QDateTime finishedAt;
    };
    TRun& run(int processId);
    TRun& repostingRun(int processId, const QString& database);
    TRun& settingsApplyRun(int processId, const QString& database);
    // Under the lock: a new run, making room for it first.
    int addRun(TRun run);

    mutable std::mutex m_mutex;
    int m_nextId = 1;
    QHash<int, TRun> m_runs;
};

} // namespace zx
