/*
 * Runs tasks and keeps their rows in tbStep, their logs and the map m_runs in step with each
 * other. A run enters the map through begin (a stored task) or startByType (a bare type), is given
 * to attempt by spawn, loop or step, and then either waits in the map for another try or leaves
 * through finish, which may begin a follow-up task. m_mutex guards the maps, the worker list and
 * the hand-over of runs, while database work is done outside it. The busy flag gives a run to one
 * thread at a time. In stepped mode step makes the attempts on its caller's thread.
 */
#include "appserver/TaskRunner.h"

#include "appserver/SqlText.h"
#include "appserver/StepSchedule.h"
#include "appserver/StepTask.h"
#include "appserver/base/RequestFailure.h"

#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <set>

namespace zx {

namespace {

// The run's fields of tbStep and its type.
constexpr QByteArrayView kRunSelect =
    "select s.name, s.stepType_id, s.params, s.errorRepeatCount, s.errorPause, s.success_step_id, "
    "s.error_step_id, s.isDeleted, s.server_id, t.paramsMetadataSource, t.paramsMetadata "
    "from tbStep s join tbStepType t on t.id = s.stepType_id where s.id = ?";

// Retries and pauses beyond these are a typing slip, not a plan: a task that
// fails would otherwise hold its run for years.
constexpr int kMaxRetries = 1000;
constexpr int kMaxPauseSec = 86400;

TJValue moment(const QDateTime& at)
{
    return TJValue::fromDateTime(at);
}

TJValue userValue(int userId)
{
    return userId > 0 ? TJValue(userId) : TJValue();
}

// An unreadable timetable counts as having no next start, so one bad task neither stops startDue
// from going through the others nor keeps finish from closing a run.
std::optional<QDateTime> nextOf(const QString& timetable, const QDateTime& after)
{
    try {
        return TStepSchedule::nextStart(timetable, after);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// An evaluated expression as the parameter's value is stored.
QString storedValue(const TStepParam& p, const TJValue& v)
{
    if (v.isNull())
        return QString();
    const QString type = p.type.toLower();
    // The type of the evaluated value decides before the declared type does. A checkbox whose
    // expression gives the integer 1 is stored as "1" by the integer branch, and only a value that
    // is no date, number or boolean gets as far as StepFlag.
    if (v.type() == TJValueType::DateTime)
        return StepDateTimeText(v.toDateTime());
    if (v.isInteger() || v.type() == TJValueType::Bool)
        return QString::number(v.toInt64());
    if (v.isFloat())
        return StepNumberText(v.toDouble());
    if (type == QLatin1String("checkbox"))
        return StepFlag(v.toString()) ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

} // namespace

TTaskRunner::TTaskRunner(TSetup setup) : m_setup(std::move(setup)), m_log(m_setup.filesFolder)
{
    // In stepped mode this is the time that now gives until a step sets another.
    m_clock = QDateTime::currentDateTime();
    // Runs by type of an earlier life of the server left their logs: new
    // ones take ids after them, so no log is written over.
    const QStringList logs = QDir(QFileInfo(m_log.filePath(0)).absolutePath())
                                 .entryList({QStringLiteral("step*.log")}, QDir::Files);
    static const QRegularExpression number(QStringLiteral("^step(\\d+)\\.log$"));
    for (const QString& name : logs) {
        const QRegularExpressionMatch m = number.match(name);
        const qint64 id = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // The counter ends one past the largest number found below the limit, whatever the order
        // of the files. A name that does not match, or a number too large for qint64, counts as 0.
        if (id >= m_nextTypeRun && id < kTypeRunBase * 2)
            m_nextTypeRun = id + 1;
    }
}

TTaskRunner::~TTaskRunner()
{
    stop();
}

// Stepped mode takes the time from the clock that step sets, so due moments and pauses can be
// played through without waiting. That branch locks m_mutex, and callers therefore read the time
// before they lock the mutex themselves.
QDateTime TTaskRunner::now() const
{
    if (!m_setup.stepped)
        return QDateTime::currentDateTime();
    std::lock_guard lock(m_mutex);
    return m_clock;
}

// Leftover runs are closed first, then the startup tasks are begun, and the loop thread comes
// last. The first update touches every task of this server with a non-zero stepStatus, so it has
// to come before a new run sets one.
void TTaskRunner::start(TFbDatabase& db)
{
    {
        TFbTransaction tr = db.startTransaction();
        // A run cut short by the server going down is over: nothing picks it
        // up, so the task must not look as if it still ran.
        db.execute(tr,
                   "update tbStep set stepStatus = 0, lastFinished = ?, lastErrorDescr = ? "
                   "where server_id = ? and stepStatus <> 0",
                   {moment(QDateTime::currentDateTime()),
                    TJValue(QStringLiteral("Выполнение прервано остановкой сервера.")), TJValue(m_setup.serverId)});
        tr.commit();
    }
    if (m_setup.timetables) {
        TFbTransaction tr = db.startTransaction();
        // The ids are collected here and started after the commit, because startTask opens its own
        // attachment and updates the same rows.
        std::vector<qint64> startup;
        for (const TFbRow& row :
             db.select(tr, "select id, timetable from tbStep where server_id = ? and isDeleted = 0 order by id",
                       {TJValue(m_setup.serverId)})) {
            try {
                if (ReadStepTimetable(row[1].toString()).startup)
                    startup.push_back(row[0].toInt64());
            } catch (const Error&) {
                // Its next start says why it does not run.
            }
        }
        tr.commit();
        for (const qint64 id : startup) {
            try {
                // Asynchronous, as the start of the server would otherwise wait for each startup
                // task in turn, and in stepped mode for a step that cannot come yet.
                startTask(id, QString(), 0, true);
            } catch (const Error& e) {
                m_log.write(id, QStringLiteral("Задача не запущена при старте сервера: %1").arg(e.message()), true,
                            {}, {}, now());
            }
        }
    }
    std::lock_guard lock(m_mutex);
    m_started = true;
    if (!m_setup.stepped)
        m_thread = std::thread([this] { loop(); });
}

// The loop thread is joined before the workers are taken, because it adds to m_workers. Both loop
// and spawn look at m_stopping under the mutex before they start a worker, so once it is set the
// list no longer grows. The workers are swapped out and joined without the mutex, which attempt
// needs in order to end.
void TTaskRunner::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Work under way sees this at its next checkStop. Until then stop waits for it in the join
        // below.
        for (auto& [id, run] : m_runs)
            run->stopAsked = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::list<TWorker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (TWorker& w : workers)
        if (w.thread.joinable())
            w.thread.join();
    std::lock_guard lock(m_mutex);
    // Runs waiting for a try are over with the server; their waiters learn it.
    for (auto& [id, run] : m_runs) {
        run->finished = true;
        if (run->error.isEmpty())
            run->error = QStringLiteral("Выполнение прервано остановкой сервера.");
    }
    m_runs.clear();
    m_changed.notify_all();
}

bool TTaskRunner::isRunning(qint64 taskId) const
{
    std::lock_guard lock(m_mutex);
    return m_runs.count(taskId) > 0;
}

// Gives back the two texts a run by type was started with, even after the run has ended. For an id
// that is unknown or already dropped it returns false and leaves both outputs as they were.
bool TTaskRunner::typeStart(qint64 runId, QString& definitionsXml, QString& valuesXml) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_typeStarts.find(runId);
    if (it == m_typeStarts.end())
        return false;
    definitionsXml = it->second.first;
    valuesXml = it->second.second;
    return true;
}

// Checks the task, reads its parameters, enters the run into m_runs and marks the row as started.
// The callers then pass the run to spawn. The look into the map and the entry happen under one
// lock, which decides between two starts of the same task: the second finds the id and is refused.
TTaskRunner::TRunPtr TTaskRunner::begin(TFbDatabase& db, qint64 taskId, const QString& paramXml, int userId)
{
    auto run = std::make_shared<TRun>();
    run->id = taskId;
    run->startUser = userId;
    QString timetable;
    {
        TFbTransaction tr = db.startTransaction();
        const std::vector<TFbRow> rows = db.select(tr, kRunSelect, {TJValue(taskId)});
        if (rows.empty())
            throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Задача %1 не найдена.").arg(taskId));
        const TFbRow& r = rows.front();
        if (r[7].toInt64() != 0)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Задача \"%1\" помечена на удаление.").arg(r[0].toString()));
        if (r[8].toInt() != m_setup.serverId)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Задача \"%1\" выполняется сервером %2, а не этим (%3).")
                                      .arg(r[0].toString())
                                      .arg(r[8].toInt())
                                      .arg(m_setup.serverId));
        if (r[9].toInt() != 1)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("paramsMetadataSource=%1 is not implemented.").arg(r[9].toInt()));
        run->name = r[0].toString();
        run->typeId = r[1].toInt();
        // Values out of range are pulled to the bounds: -1 retries become 0 and 5000 become 1000.
        // A null link to a follow-up becomes 0, which finish takes as none.
        run->retriesLeft = std::clamp(r[3].toInt(), 0, kMaxRetries);
        run->pauseSec = std::clamp(r[4].toInt(), 0, kMaxPauseSec);
        run->successId = r[5].isNull() ? 0 : r[5].toInt64();
        run->errorId = r[6].isNull() ? 0 : r[6].toInt64();
        try {
            // The order sets which value wins: the type's definitions come first, then the values
            // stored with the task, then those given for this start. A blank paramXml adds
            // nothing.
            run->params = ReadStepMetadata(r[10].toString());
            ApplyStepValues(run->params, ReadStepValues(r[2].toString()));
            if (!paramXml.trimmed().isEmpty())
                ApplyStepValues(run->params, ReadStepStartValues(paramXml));
        } catch (const Error& e) {
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Задача \"%1\" не запущена: параметры не прочитаны: %2")
                                      .arg(run->name, e.message()));
        }
        tr.commit();
    }
    const QDateTime at = now();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Сервер останавливается."));
        if (m_runs.count(taskId))
            throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Задача уже выполняется."));
        run->due = at;
        m_runs[taskId] = run;
    }
    try {
        TFbTransaction tr = db.startTransaction();
        db.execute(tr,
                   "update tbStep set stepStatus = 1, lastStarted = ?, start_user_id = ?, termination_user_id = null, "
                   "lastErrorDescr = null where id = ?",
                   {moment(at), userValue(userId), TJValue(taskId)});
        tr.commit();
    } catch (...) {
        // The row could not be marked, so the run is withdrawn. If the id stayed in the map, later
        // starts would be refused as already running.
        std::lock_guard lock(m_mutex);
        m_runs.erase(taskId);
        throw;
    }
    m_log.write(taskId,
                userId > 0 ? QStringLiteral("Задача запущена пользователем") : QStringLiteral("Задача запущена"),
                false, {}, {}, at);
    return run;
}

void TTaskRunner::startTask(qint64 taskId, const QString& paramXml, int userId, bool async)
{
    TRunPtr run;
    {
        // This attachment serves begin alone and is closed before the wait, which can last as long
        // as the task. The attempt opens its own.
        const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(m_setup.databaseTarget);
        run = begin(*db, taskId, paramXml, userId);
    }
    spawn(run);
    if (!async)
        waitFor(run);
}

// No row of tbStep stands behind such a run: its id comes from a counter, its parameters come from
// the caller, and finish writes nothing to the table. The type is tried out at once by creating a
// task object and dropping it, so an unknown type is refused here and not first in work.
qint64 TTaskRunner::startByType(int stepTypeId, const QString& name, const QString& definitionsXml,
                                const QString& valuesXml, int userId, bool async)
{
    if (!TStepTask::create(stepTypeId))
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Тип задачи %1 не выполняется этим сервером.").arg(stepTypeId));
    auto run = std::make_shared<TRun>();
    run->byType = true;
    run->typeId = stepTypeId;
    run->startUser = userId;
    run->definitionsXml = definitionsXml;
    run->valuesXml = valuesXml;
    try {
        run->params = ReadStepMetadata(definitionsXml);
        ApplyStepValues(run->params, ReadStepStartValues(valuesXml));
    } catch (const Error& e) {
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Задача не запущена: параметры не прочитаны: %1").arg(e.message()));
    }
    const QDateTime at = now();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Сервер останавливается."));
        run->id = m_nextTypeRun++;
        run->name = name.trimmed().isEmpty() ? QStringLiteral("Задача типа %1").arg(stepTypeId) : name.left(250);
        run->due = at;
        m_runs[run->id] = run;
        // The parameters of runs by type stay answerable (kind 41) for the
        // life of the server; a bounded number of them.
        m_typeStarts[run->id] = {definitionsXml, valuesXml};
        while (m_typeStarts.size() > 1000)
            m_typeStarts.erase(m_typeStarts.begin());
    }
    if (!TStepTask::logsFailuresOnly(stepTypeId))
        m_log.write(run->id, QStringLiteral("Задача \"%1\" запущена").arg(run->name), false, {}, {}, at);
    spawn(run);
    if (!async)
        waitFor(run);
    return run->id;
}

// A run with an attempt under way is only flagged, and the call returns before that run has ended.
// A run waiting for a retry has no thread to notice the flag, so it is marked busy, which keeps
// takeReady from picking it up, and is finished on the caller's thread.
void TTaskRunner::stopTask(qint64 taskId, int userId)
{
    TRunPtr run;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_runs.find(taskId);
        if (it == m_runs.end())
            throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Задача %1 не выполняется.").arg(taskId));
        run = it->second;
        run->stopUser = userId;
        run->stopAsked = true;
        if (run->busy)
            return; // the attempt under way stops at its next step
        // Waiting for a try: it ends here and now.
        run->busy = true;
    }
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(m_setup.databaseTarget);
    finish(run, *db, TOutcome::Stopped, QStringLiteral("Выполнение задачи прервано пользователем."));
}

// Waits through all retries, since finished is set only when the run is over. A stop counts as a
// failure here too, because it leaves an error text. The shared pointer keeps the result readable
// after the run has left m_runs.
void TTaskRunner::waitFor(const TRunPtr& run)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return run->finished; });
    if (!run->error.isEmpty())
        throw TRequestFailure(kResponseStatementFailed, run->error);
}

void TTaskRunner::spawn(const TRunPtr& run)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        // Begun as the server went down: it never runs, and whoever waits
        // for it hears so.
        run->finished = true;
        run->error = QStringLiteral("Выполнение прервано остановкой сервера.");
        m_runs.erase(run->id);
        m_changed.notify_all();
        return;
    }
    // A run left here stays in m_runs, where takeReady finds it once it is due. The loop may also
    // have taken it between begin and this call, and busy then keeps a second thread off it.
    if (m_setup.stepped || run->busy || run->finished || run->due > QDateTime::currentDateTime())
        return; // stepped: the next step takes it
    run->busy = true;
    // The thread sets this flag as its last act, so reapThreads can tell ended workers apart and
    // join them without waiting for work. Its copy of the run pointer keeps the run alive
    // meanwhile.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([this, run, done] {
                             attempt(run);
                             *done = true;
                         }),
                         done});
}

void TTaskRunner::reapThreads()
{
    std::list<TWorker> over;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (*it->done) {
                // The iterator moves on before its node changes lists, and splice leaves the
                // iterators to the other nodes valid.
                over.splice(over.end(), m_workers, it++);
            } else {
                ++it;
            }
        }
    }
    // Destroying a std::thread that is still joinable ends the process, so each one is joined
    // before its node goes. This happens outside the mutex.
    for (TWorker& w : over)
        w.thread.join();
}

// Looks and sets busy under one lock, so a run goes to one caller only. Whoever receives it must
// attempt it or clear busy again, or the run would never be taken a second time.
std::vector<TTaskRunner::TRunPtr> TTaskRunner::takeReady(const QDateTime& at)
{
    std::lock_guard lock(m_mutex);
    std::vector<TRunPtr> ready;
    for (auto& [id, run] : m_runs) {
        if (!run->busy && !run->finished && run->due <= at) {
            run->busy = true;
            ready.push_back(run);
        }
    }
    return ready;
}

void TTaskRunner::startDue(TFbDatabase& db, const QDateTime& at)
{
    // The due tasks are copied out and started after the commit, because begin opens a transaction
    // of its own and updates the same rows.
    std::vector<std::pair<qint64, QString>> due;
    {
        TFbTransaction tr = db.startTransaction();
        for (const TFbRow& row : db.select(tr,
                                           "select id, timetable from tbStep where server_id = ? and isDeleted = 0 "
                                           "and nextStart <= ? order by nextStart, id",
                                           {TJValue(m_setup.serverId), moment(at)}))
            due.emplace_back(row[0].toInt64(), row[1].toString());
        // The moment is taken: the next one is written before the run starts,
        // so a run longer than the period does not make the task fire again.
        for (const auto& [id, timetable] : due) {
            // The next moment is counted from the present look and not from the stored one, so
            // several missed moments give a single run. An hourly task stored for 10:00 and first
            // seen at 13:20 runs once and is next due at 14:00.
            const std::optional<QDateTime> next = nextOf(timetable, at);
            db.execute(tr, "update tbStep set nextStart = ? where id = ?",
                       {next ? moment(*next) : TJValue(), TJValue(id)});
        }
        tr.commit();
    }
    for (const auto& [id, timetable] : due) {
        if (isRunning(id)) {
            m_log.write(id, QStringLiteral("Запуск по расписанию пропущен: задача ещё выполняется."), false, {}, {},
                        at);
            continue;
        }
        // nextStart has already moved on, so a start refused here is not tried again before the
        // next moment of the timetable.
        try {
            spawn(begin(db, id, QString(), 0));
        } catch (const Error& e) {
            m_log.write(id, QStringLiteral("Задача не запущена по расписанию: %1").arg(e.message()), true, {}, {},
                        at);
        }
    }
}

void TTaskRunner::loop()
{
    std::unique_ptr<TFbDatabase> db;
    while (!m_stopping) {
        reapThreads();
        try {
            // One attachment serves all rounds. An error drops it below, and the next round, about
            // a second later, attaches anew.
            if (!db)
                db = TFbDatabase::attach(m_setup.databaseTarget);
            const QDateTime at = QDateTime::currentDateTime();
            if (m_setup.timetables)
                startDue(*db, at);
            for (const TRunPtr& run : takeReady(at)) {
                std::lock_guard lock(m_mutex);
                // A stop can come between takeReady and this lock. The run is given back
                // unstarted, and stop closes it as interrupted once this thread has been joined.
                if (m_stopping) {
                    run->busy = false;
                    continue;
                }
                auto done = std::make_shared<std::atomic<bool>>(false);
                m_workers.push_back({std::thread([this, run, done] {
                                         attempt(run);
                                         *done = true;
                                     }),
                                     done});
            }
        } catch (const Error& e) {
            std::fprintf(stderr, "zx-server: tasks: %s\n", qPrintable(e.message()));
            db.reset();
        }
        // A second between looks, in short waits a stop cuts short.
        std::unique_lock lock(m_mutex);
        // m_changed is also notified when runs finish. The predicate sends such wake-ups back to
        // waiting, and it is checked before the wait as well, so a stop that came earlier is not
        // missed.
        m_changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping.load(); });
    }
}

// Makes every attempt due at the given moment on the caller's thread and returns how many there
// were. Without a moment the clock stays where the last step left it.
int TTaskRunner::step(const std::optional<QDateTime>& at)
{
    QDateTime clock;
    {
        std::lock_guard lock(m_mutex);
        if (at)
            m_clock = *at;
        clock = m_clock;
    }
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(m_setup.databaseTarget);
    if (m_setup.timetables)
        startDue(*db, clock);
    int attempts = 0;
    // Each run goes once a step: a chain that comes back to a task runs it
    // again in the next step, not for ever in this one.
    std::set<qint64> ran;
    // An attempt can begin a follow-up that is ready at once, so the look repeats until it brings
    // no new id. If A leads to B and B back to A, then A and B run, the second run of A is
    // released for the next step, and the result is 2. A retry with a pause of 0 waits for the
    // next step in the same way.
    for (;;) {
        std::vector<TRunPtr> ready = takeReady(clock);
        std::vector<TRunPtr> now;
        for (TRunPtr& run : ready) {
            if (ran.insert(run->id).second) {
                now.push_back(run);
            } else {
                std::lock_guard lock(m_mutex);
                run->busy = false;
            }
        }
        if (now.empty())
            break;
        for (const TRunPtr& run : now) {
            attempt(run);
            ++attempts;
        }
    }
    return attempts;
}

// Replaces each expression by its value, once for the whole run: evaluated is set last, and later
// tries skip this method. A retry therefore works with the values of the first try, even if a date
// expression would give another day by then.
void TTaskRunner::evaluate(TRun& run, TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    for (TStepParam& p : run.params) {
        if (!p.isExpression)
            continue;
        if (p.expression.trimmed().isEmpty()) {
            p.value.clear();
            continue;
        }
        try {
            // rdb$database is Firebird's system table with exactly one row, so the select gives
            // the expression's value once.
            const TJValue v = db.selectValue(
                tr, "select " + ClientSqlToFirebird(p.expression.toUtf8()) + " from rdb$database");
            p.value = storedValue(p, v);
        } catch (const Error& e) {
            throw Error(QStringLiteral("Выражение параметра \"%1\" не вычислено: %2")
                            .arg(p.caption.isEmpty() ? p.name : p.caption, e.message()));
        }
    }
    tr.commit();
    // Checked only after all expressions, because an expression can give null and so leave a
    // required parameter empty.
    for (const TStepParam& p : run.params)
        if (p.required && p.value.trimmed().isEmpty())
            throw Error(QStringLiteral("Не задано значение обязательного параметра \"%1\".")
                            .arg(p.caption.isEmpty() ? p.name : p.caption));
    run.evaluated = true;
}

// Turns the way the work ended into an outcome and an error text. attempt may try again after
// Failed, but not after Fatal or Stopped.
TTaskRunner::TOutcome TTaskRunner::work(TRun& run, TFbDatabase& db, QString& error)
{
    try {
        // Catches a stop asked for before the work began, for instance while the last attempt was
        // giving the run back for a retry.
        if (run.stopAsked)
            throw TStepStopped{};
        if (!run.evaluated) {
            try {
                evaluate(run, db);
            } catch (const Error& e) {
                // Trying again changes nothing about a parameter.
                error = e.message();
                return TOutcome::Fatal;
            }
        }
        std::unique_ptr<TStepTask> task = TStepTask::create(run.typeId);
        if (!task) {
            error = QStringLiteral("Тип задачи %1 не выполняется этим сервером.").arg(run.typeId);
            return TOutcome::Fatal;
        }
        TStepRun::TSetup setup;
        setup.runId = run.id;
        setup.filesFolder = m_setup.filesFolder;
        setup.params = run.params;
        // Captures the run by reference. The shared pointer held by attempt keeps it alive longer
        // than the context that calls this.
        setup.stopAsked = [&run] { return run.stopAsked.load(); };
        setup.clock = [this] { return now(); };
        setup.kernel = m_setup.kernel;
        TStepRun context(db, m_log, std::move(setup));
        task->run(context);
        // A stop asked for during the last step still counts. Without this look the run would end
        // as done and start its success task.
        context.checkStop();
        return TOutcome::Done;
    } catch (const TStepStopped&) {
        // A user named in stopUser is given as the cause even if the server is stopping as well.
        error = m_stopping && run.stopUser == 0 ? QStringLiteral("Выполнение прервано остановкой сервера.")
                                                : QStringLiteral("Выполнение задачи прервано пользователем.");
        return TOutcome::Stopped;
    } catch (const Error& e) {
        error = e.message().isEmpty() ? QStringLiteral("Ошибка выполнения задачи.") : e.message();
        return TOutcome::Failed;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return TOutcome::Failed;
    }
}

// Makes one try on an attachment of its own. Afterwards the run is either given back for a later
// try, with a new due moment and busy cleared, or ended through finish. The caller must have set
// busy before.
void TTaskRunner::attempt(const TRunPtr& run)
{
    std::unique_ptr<TFbDatabase> db;
    QString error;
    TOutcome outcome;
    try {
        db = TFbDatabase::attach(m_setup.databaseTarget);
        outcome = work(*run, *db, error);
    } catch (const Error& e) {
        // No attachment: the database is out of reach, which a later try may find back.
        outcome = TOutcome::Failed;
        error = e.message();
    }
    if (outcome == TOutcome::Failed) {
        m_log.write(run->id, error, true, {}, {}, now());
        bool retry = false;
        const QDateTime at = now();
        {
            std::lock_guard lock(m_mutex);
            // stop and stopTask set their flags under this same mutex, so a stop seen here rules
            // out another try.
            if (run->retriesLeft > 0 && !run->stopAsked && !m_stopping) {
                --run->retriesLeft;
                // With 2 retries and a pause of 60, a failure at 10:00:00 leaves 1 retry and makes
                // the run due at 10:01:00. The third failure finds none left and ends the run, so
                // a count of 2 means up to 3 tries.
                run->due = at.addSecs(run->pauseSec);
                retry = true;
            }
        }
        if (retry) {
            m_log.write(run->id,
                        QStringLiteral("Повторная попытка через %1 с (осталось попыток: %2)")
                            .arg(run->pauseSec)
                            .arg(run->retriesLeft),
                        false, {}, {}, now());
            // Only the reason is written. stepStatus is left alone, so the task still shows as
            // running between two tries.
            if (!run->byType && db) {
                try {
                    TFbTransaction tr = db->startTransaction();
                    db->execute(tr, "update tbStep set lastErrorDescr = ? where id = ?",
                                {TJValue(error), TJValue(run->id)});
                    tr.commit();
                } catch (const Error&) {
                    // The log has it.
                }
            }
            std::lock_guard lock(m_mutex);
            // Cleared last, because until then takeReady passes the run over even when the pause
            // is 0 and it is already due.
            run->busy = false;
            m_changed.notify_all();
            return;
        }
    }
    try {
        // After a failed attachment one more is tried here, since finish needs the database to
        // close the task's row.
        if (!db)
            db = TFbDatabase::attach(m_setup.databaseTarget);
        finish(run, *db, outcome, error);
    } catch (const Error& e) {
        std::fprintf(stderr, "zx-server: task %lld not finished: %s\n", static_cast<long long>(run->id),
                     qPrintable(e.message()));
        // The run must leave the map even when finish fails, or its waiters would wait for ever
        // and the id would stay taken. The work's own error goes before the one from finishing. A
        // stepStatus left behind in the row is reset by the next start of the server.
        std::lock_guard lock(m_mutex);
        run->finished = true;
        run->error = error.isEmpty() ? e.message() : error;
        m_runs.erase(run->id);
        m_changed.notify_all();
    }
}

// The row is closed while the run is still in m_runs, so a new start of the same task cannot have
// its fresh status overwritten. The follow-up comes after the removal, which lets a task name
// itself as its own successor: isRunning would otherwise turn it away.
void TTaskRunner::finish(const TRunPtr& run, TFbDatabase& db, TOutcome outcome, const QString& error)
{
    const QDateTime at = now();
    const bool quiet = TStepTask::logsFailuresOnly(run->typeId);
    if (quiet) {
        // A failed attempt has written its reason already.
        if (outcome == TOutcome::Stopped || outcome == TOutcome::Fatal)
            m_log.write(run->id, error, true, {}, {}, at);
    } else {
        switch (outcome) {
        case TOutcome::Done:
            m_log.write(run->id, QStringLiteral("Задача выполнена"), false, {}, {}, at);
            break;
        case TOutcome::Stopped:
            m_log.write(run->id, QStringLiteral("Задача остановлена"), false, {}, {}, at);
            break;
        case TOutcome::Fatal:
            // attempt logs the reason of a Failed run but not of a Fatal one, so it is written
            // here before both share the closing line.
            m_log.write(run->id, error, true, {}, {}, at);
            [[fallthrough]];
        case TOutcome::Failed:
            m_log.write(run->id, QStringLiteral("Задача завершена с ошибкой"), true, {}, {}, at);
            break;
        }
    }
    if (!run->byType) {
        TFbTransaction tr = db.startTransaction();
        // Read afresh, as the timetable may have been edited during the run.
        const TJValue timetable =
            db.selectValue(tr, "select timetable from tbStep where id = ?", {TJValue(run->id)});
        // Counted from the end of the run, so moments that passed meanwhile are dropped. With a
        // start every 10 minutes, a run from 10:00 to 10:25 is next due at 10:30.
        const std::optional<QDateTime> next = nextOf(timetable.toString(), at);
        // A case without an else gives null, so a task marked deleted during its run is left
        // without a next start.
        db.execute(tr,
                   "update tbStep set stepStatus = 0, lastFinished = ?, lastErrorDescr = ?, termination_user_id = ?, "
                   "nextStart = case when isDeleted = 0 then ? end where id = ?",
                   {moment(at), outcome == TOutcome::Done ? TJValue() : TJValue(error),
                    outcome == TOutcome::Stopped ? userValue(run->stopUser) : TJValue(),
                    next ? moment(*next) : TJValue(), TJValue(run->id)});
        tr.commit();
    }
    {
        std::lock_guard lock(m_mutex);
        run->finished = true;
        run->error = outcome == TOutcome::Done ? QString() : error;
        m_runs.erase(run->id);
        m_changed.notify_all();
    }
    // A stopped run starts neither follow-up, so a stop also ends the chain.
    if (outcome == TOutcome::Done && run->successId > 0)
        startFollowUp(*run, run->successId, db);
    else if ((outcome == TOutcome::Failed || outcome == TOutcome::Fatal) && run->errorId > 0)
        startFollowUp(*run, run->errorId, db);
}

// Called on the thread of the run that has just ended, but does not wait for the new one, which
// gets its own worker from spawn or is taken by the next look in stepped mode. It starts without a
// user or start values. A refusal goes into the log of the ended run, whose own outcome is already
// settled.
void TTaskRunner::startFollowUp(TRun& from, qint64 taskId, TFbDatabase& db)
{
    if (m_stopping)
        return;
    if (isRunning(taskId)) {
        m_log.write(from.id, QStringLiteral("Следующая задача %1 уже выполняется и повторно не запущена.").arg(taskId),
                    false, {}, {}, now());
        return;
    }
    try {
        spawn(begin(db, taskId, QString(), 0));
        m_log.write(from.id, QStringLiteral("Запущена следующая задача %1").arg(taskId), false, {}, {}, now());
    } catch (const Error& e) {
        m_log.write(from.id, QStringLiteral("Следующая задача %1 не запущена: %2").arg(taskId).arg(e.message()), true,
                    {}, {}, now());
    }
}

} // namespace zx
