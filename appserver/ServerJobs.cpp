/*
 * Keeps a registry of long background runs (repostings, settings applications and merges) that
 * advance only when a client polls them. A start method stores the job and hands back an id; a
 * take or advance method gives one poll a piece of work and marks the run as applying, and the
 * matching finish method records the outcome. The work itself happens between those two calls,
 * outside m_mutex, so the applying flag rather than the lock keeps two polls off the same
 * documents. The info methods turn a run's state into a progress record. Public methods lock
 * m_mutex themselves, while the private helpers expect it to be held already.
 */
#include "appserver/ServerJobs.h"

#include "appserver/base/RequestFailure.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>

namespace zx {

namespace {

// Stands in for a date that is absent, so that a progress record keeps its number and order of
// values.
TJValue noDate()
{
    return TJValue::fromDays(0);
}

} // namespace

TServerJobs& TServerJobs::instance()
{
    static TServerJobs jobs;
    return jobs;
}

// Must be called with m_mutex held, since the mutex is not recursive and cannot be locked again
// here. The reference points into m_runs: use it before the lock is released and before a run is
// inserted or erased.
TServerJobs::TRun& TServerJobs::run(int processId)
{
    auto it = m_runs.find(processId);
    if (it == m_runs.end())
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Процесс %1 не найден на сервере.").arg(processId));
    return *it;
}

int TServerJobs::addRun(TRun r)
{
    if (m_runs.size() >= kMaxRuns) {
        // Ids grow, so the smallest are the oldest; finished runs go first.
        QList<int> ids = m_runs.keys();
        std::sort(ids.begin(), ids.end());
        auto over = [&] { return m_runs.size() >= kMaxRuns; };
        // The first pass drops finished or cancelled runs, the second drops unfinished ones too,
        // both from the smallest id up and only until there is room for one more. A run being
        // applied is spared in both passes, because a poll is working on it and will report back;
        // if all runs are in that state, the map grows past kMaxRuns.
        for (int pass = 0; pass < 2 && over(); ++pass) {
            for (int id : ids) {
                if (!over())
                    break;
                // The ids were copied before anything was erased, so in the second pass some of
                // them are already gone.
                auto it = m_runs.find(id);
                if (it == m_runs.end())
                    continue;
                const bool finished = it->cancelled || it->done;
                if ((pass == 1 || finished) && !it->applying)
                    m_runs.erase(it);
            }
        }
    }
    const int id = m_nextId++;
    m_runs.insert(id, std::move(r));
    return id;
}

// A run of another kind or another database gets the same answer as an unknown id, so the caller
// learns nothing about it.
TServerJobs::TRun& TServerJobs::repostingRun(int processId, const QString& database)
{
    TRun& r = run(processId);
    // A run of another database (a test process runs several servers) is
    // none of this connection's.
    if (!r.reposting || r.job.database != database)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Процесс %1 не найден на сервере.").arg(processId));
    return r;
}

int TServerJobs::startReposting(TRepostingJob job)
{
    std::lock_guard lock(m_mutex);
    // The new job counts together with the lists other runs still hold: 1,500,000 held and 600,000
    // more make 2,100,000, which is over the limit and refused before anything is stored.
    size_t held = job.docs.size();
    for (const TRun& other : std::as_const(m_runs))
        held += other.job.docs.size();
    if (held > kMaxHeldDocuments)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Сервер уже перепроводит слишком много документов: дождитесь окончания "
                                             "начатых перепроведений или отмените их."));
    TRun r;
    r.reposting = true;
    r.job = std::move(job);
    // With no documents there is no step whose finish could end the run, so it is born finished;
    // the first poll can then go straight to its settlement.
    if (r.job.docs.empty()) {
        r.done = true;
        r.finishedAt = QDateTime::currentDateTime();
    }
    return addRun(std::move(r));
}

std::optional<TServerJobs::TRepostingStep> TServerJobs::takeRepostingStep(int processId, const QString& database,
                                                                         bool cancel)
{
    std::lock_guard lock(m_mutex);
    TRun& r = repostingRun(processId, database);
    if (r.done)
        return std::nullopt;
    // While a poll is applying, done stays false and finishRepostingStep ends the run later, so
    // that the documents of that step are still counted. The error set here survives, because the
    // finish keeps the first error it finds.
    if (cancel) {
        // A poll at work finishes its documents; the run stops after them.
        r.cancelled = true;
        r.error = QStringLiteral("Перепроведение прервано пользователем.");
        if (!r.applying) {
            r.done = true;
            r.finishedAt = QDateTime::currentDateTime();
        }
        return std::nullopt;
    }
    if (r.applying)
        return std::nullopt;
    // A run of 12 documents is handed out as 5, 5 and 2. The position next does not move here but
    // in finishRepostingStep, by the number really reposted.
    const size_t end = std::min(r.job.docs.size(), r.next + size_t(kRepostingPerPoll));
    r.applying = true;
    TRepostingStep step;
    step.docs.assign(r.job.docs.begin() + qsizetype(r.next), r.job.docs.begin() + qsizetype(end));
    step.postUnposted = r.job.postUnposted;
    step.keepsOrder = r.job.keepsOrder;
    return step;
}

void TServerJobs::finishRepostingStep(int processId, int done, const QString& error)
{
    std::lock_guard lock(m_mutex);
    // The run is looked up without raising: a poll reporting its result has nothing left to do if
    // the run is gone.
    auto it = m_runs.find(processId);
    if (it == m_runs.end())
        return;
    TRun& r = *it;
    r.applying = false;
    // A negative count is taken as 0 and the sum is capped at the list's size. If fewer documents
    // are reported than were taken and there is no error, the run goes on and the next step starts
    // with the first one left over.
    r.next = std::min(r.job.docs.size(), r.next + size_t(std::max(done, 0)));
    if (!error.isEmpty() && r.error.isEmpty())
        r.error = error;
    if (!r.error.isEmpty() || r.cancelled || r.next >= r.job.docs.size()) {
        r.done = true;
        r.finishedAt = QDateTime::currentDateTime();
    }
}

std::optional<TServerJobs::TRepostingSettlement> TServerJobs::takeRepostingSettlement(int processId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_runs.find(processId);
    if (it == m_runs.end() || !it->reposting || !it->done || it->settled)
        return std::nullopt;
    TRun& r = *it;
    // Marked before the early returns below, so the settlement is given out once even when there
    // turns out to be nothing to settle.
    r.settled = true;
    // Runs on every way out, after the result has been built from the documents. It saves the
    // count and the last reposted document for repostingInfo, then swaps with an empty vector,
    // which gives the memory back where clear() would keep the capacity.
    const auto release = qScopeGuard([&r] {
        r.total = r.job.docs.size();
        if (r.next > 0)
            r.last = r.job.docs[r.next - 1];
        std::vector<TRepostingDoc>().swap(r.job.docs);
    });
    if (!r.job.settlesBreak)
        return std::nullopt;
    TRepostingSettlement s;
    s.from = r.job.from;
    s.startedAt = r.job.startedAt;
    // If 7 of 12 documents were reposted, the range ends at the date of the seventh (index 6) and
    // next is the date of the eighth (index 7). A complete run, or an empty one, covers the whole
    // requested period.
    if (r.next >= r.job.docs.size()) {
        s.to = r.job.to;
    } else {
        // Stopped part way: in order up to the last document reposted.
        if (r.next == 0)
            return std::nullopt;
        s.to = r.job.docs[r.next - 1].docDt;
        s.next = r.job.docs[r.next].docDt;
    }
    return s;
}

std::vector<TJValue> TServerJobs::repostingInfo(int processId, const QString& database)
{
    std::lock_guard lock(m_mutex);
    const TRun& r = repostingRun(processId, database);
    // Before settlement the last reposted document is read from the list, afterwards from the
    // saved copy, as the list is empty by then. Null means nothing has been reposted yet, and the
    // fields become zeros and blanks.
    const TRepostingDoc* current = r.settled ? (r.last ? &*r.last : nullptr)
                                   : r.next > 0 ? &r.job.docs[r.next - 1]
                                                : nullptr;
    return {TJValue(int(r.settled ? r.total : r.job.docs.size())),
            TJValue(int(r.next)),
            TJValue(current ? current->tableId : 0),
            TJValue(current ? int(current->docId) : 0),
            TJValue(current ? current->docNo : QString()),
            current && current->docDt.isValid() ? TJValue::fromDateTime(current->docDt) : noDate(),
            // The seventh value, which the client does not show: when the run began.
            r.job.startedAt.isValid() ? TJValue::fromDateTime(r.job.startedAt) : noDate(),
            r.done ? TJValue::fromDateTime(r.finishedAt) : noDate(),
            TJValue(r.error)};
}

TServerJobs::TRun& TServerJobs::settingsApplyRun(int processId, const QString& database)
{
    TRun& r = run(processId);
    if (!r.settingsApply || r.apply.database != database)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Процесс %1 не найден на сервере.").arg(processId));
    return r;
}

int TServerJobs::startSettingsApply(TSettingsApplyJob job)
{
    std::lock_guard lock(m_mutex);
    size_t held = job.docs.size();
    for (const TRun& other : std::as_const(m_runs))
        held += other.job.docs.size() + other.apply.docs.size();
    if (held > kMaxHeldDocuments)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Сервер уже обрабатывает слишком много документов: дождитесь окончания "
                                             "начатых загрузок настроек или отмените их."));
    TRun r;
    r.settingsApply = true;
    r.apply = std::move(job);
    // Kept apart from the list because finishSettingsApplyStep frees the documents as soon as the
    // run ends, while the progress record still needs their number.
    r.total = r.apply.docs.size();
    if (r.apply.docs.empty()) {
        r.done = true;
        r.finishedAt = QDateTime::currentDateTime();
    }
    return addRun(std::move(r));
}

std::optional<TServerJobs::TSettingsApplyStep> TServerJobs::takeSettingsApplyStep(int processId,
                                                                                 const QString& database, bool cancel)
{
    std::lock_guard lock(m_mutex);
    TRun& r = settingsApplyRun(processId, database);
    if (r.done)
        return std::nullopt;
    if (cancel) {
        // A poll at work finishes its document; the run stops after it.
        r.cancelled = true;
        r.error = QStringLiteral("Загрузка настроек прервана пользователем.");
        if (!r.applying) {
            r.done = true;
            r.finishedAt = QDateTime::currentDateTime();
        }
        return std::nullopt;
    }
    if (r.applying)
        return std::nullopt;
    r.applying = true;
    TSettingsApplyStep step;
    // The index is in range: a run whose next has reached the end is already done and was turned
    // away above.
    step.doc = r.apply.docs[r.next];
    step.choices = r.apply;
    step.choices.docs.clear();
    return step;
}

void TServerJobs::finishSettingsApplyStep(int processId, bool done, const QString& error)
{
    std::lock_guard lock(m_mutex);
    auto it = m_runs.find(processId);
    if (it == m_runs.end())
        return;
    TRun& r = *it;
    r.applying = false;
    // A document that failed does not move the position and does not become the last one shown. It
    // is copied into last before next advances, since the list may be freed a few lines below; the
    // table id stays 0, as settingsApplyInfo does not report it.
    if (done && r.next < r.apply.docs.size()) {
        r.last = TRepostingDoc{0, r.apply.docs[r.next].docId, r.apply.docs[r.next].docNo, r.apply.docs[r.next].docDt};
        ++r.next;
    }
    if (!error.isEmpty() && r.error.isEmpty())
        r.error = error;
    if (!r.error.isEmpty() || r.cancelled || r.next >= r.apply.docs.size()) {
        r.done = true;
        r.finishedAt = QDateTime::currentDateTime();
        // Only the counts and the last document are answered from now on.
        std::vector<TSettingsApplyDoc>().swap(r.apply.docs);
    }
}

std::vector<TJValue> TServerJobs::settingsApplyInfo(int processId, const QString& database)
{
    std::lock_guard lock(m_mutex);
    const TRun& r = settingsApplyRun(processId, database);
    const TRepostingDoc* current = r.last ? &*r.last : nullptr;
    return {TJValue(int(r.total)),
            TJValue(int(r.next)),
            TJValue(current ? int(current->docId) : 0),
            TJValue(current ? current->docNo : QString()),
            current && current->docDt.isValid() ? TJValue::fromDateTime(current->docDt) : noDate(),
            // The sixth value, which the client does not show: when the run began.
            r.apply.startedAt.isValid() ? TJValue::fromDateTime(r.apply.startedAt) : noDate(),
            r.done ? TJValue::fromDateTime(r.finishedAt) : noDate(),
            TJValue(r.error)};
}

int TServerJobs::startMerge(const TMergeJob& job, int refCount, const QString& subject)
{
    std::lock_guard lock(m_mutex);
    TRun r;
    r.tableId = job.tableId;
    r.subject = subject;
    r.merge = job;
    r.refCount = refCount;
    return addRun(std::move(r));
}

std::optional<TServerJobs::TMergeJob> TServerJobs::advanceMerge(int processId, bool cancel)
{
    std::lock_guard lock(m_mutex);
    TRun& r = run(processId);
    if (r.merge.tableId == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Процесс %1 не является объединением элементов.").arg(processId));
    // A cancel that arrives while the merge is being carried out is ignored here, and the run ends
    // with whatever finishMerge reports.
    if (r.done || r.applying)
        return std::nullopt;
    if (cancel) {
        r.cancelled = true;
        r.done = true;
        r.error = QStringLiteral("Объединение прервано пользователем.");
        r.finishedAt = QDateTime::currentDateTime();
        return std::nullopt;
    }
    // With kSteps at 4, the first three polls only move the progress; the fourth receives the job
    // and must call finishMerge, or the run stays applying for good.
    ++r.step;
    if (r.step < kSteps)
        return std::nullopt;
    r.applying = true;
    return r.merge;
}

void TServerJobs::finishMerge(int processId, const QString& error)
{
    std::lock_guard lock(m_mutex);
    auto it = m_runs.find(processId);
    if (it == m_runs.end())
        return;
    it->applying = false;
    it->done = true;
    it->error = error;
    it->finishedAt = QDateTime::currentDateTime();
}

std::vector<TJValue> TServerJobs::mergeInfo(int processId)
{
    std::lock_guard lock(m_mutex);
    const TRun& r = run(processId);
    const bool succeeded = r.done && r.error.isEmpty();
    // Cancellation is tested first because it also sets the error text and would otherwise be
    // shown as a failure.
    const QString status = r.cancelled          ? QStringLiteral("Объединение прервано")
                           : !r.error.isEmpty() ? QStringLiteral("Ошибка объединения")
                           : succeeded          ? QStringLiteral("Объединение завершено")
                                                : QStringLiteral("Замена ссылок");
    // For 10 references the polls show 2, 5 and 7, and 7 again while the merge is carried out,
    // because the step is capped at kSteps - 1. The full 10 appears only after success; a failed
    // or cancelled run shows 0.
    const int replaced = succeeded ? r.refCount : r.error.isEmpty() ? r.refCount * std::min(r.step, kSteps - 1) / kSteps : 0;
    return {TJValue(status),
            TJValue(r.refCount),
            TJValue(replaced),
            TJValue(r.tableId),
            TJValue(r.subject),
            noDate(),
            noDate(),
            r.done ? TJValue::fromDateTime(r.finishedAt) : noDate(),
            TJValue(r.error)};
}

} // namespace zx
