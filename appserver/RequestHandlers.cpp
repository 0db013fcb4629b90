/*
 * Answers batches of client requests against one Firebird database, writing one entry per request
 * into an answer stream. answer() drives the work: run() picks a handler by kind, which leaves its
 * values in a TEntry to be written afterwards, while a query writes its own head, columns and rows
 * through writeQuery(). Requests share m_tr, started on first need and committed when its work is
 * done, so a failure before that rolls it back. m_headWritten and m_setOpen record how far the
 * answer has got, which decides the form of a late error. Created tables and pending roll-ups wait
 * in members until the commit.
 */
#include "appserver/RequestHandlers.h"

#include "appserver/TaskRunner.h"

#include "appserver/BackgroundJobs.h"
#include "appserver/DatabaseFurl.h"
#include "appserver/FileRequests.h"
#include "appserver/ExchangePlanXml.h"
#include "appserver/JobRequests.h"
#include "appserver/StepScheduler.h"
#include "appserver/LinkRequests.h"
#include "appserver/MonitorRequests.h"
#include "appserver/RecordRequests.h"
#include "appserver/simulator/audits/AuditFiles.h"
#include "appserver/simulator/payment/VendistaTokenService.h"
#include "appserver/RepostingRequests.h"
#include "appserver/SmsRequests.h"
#include "appserver/RequestFamily.h"
#include "appserver/RestoreRequests.h"
#include "appserver/Schema.h"
#include "appserver/SessionRequests.h"
#include "appserver/SqlText.h"
#include "appserver/UserActionLog.h"
#include "appserver/VmSettingsApplyRequests.h"
#include "core/services/KernelKinds.h"
#include "core/text/CodePage.h"
#include "core/wire/Stopwatch.h"
#include "core/wire/Wire.h"

#include <firebird/Interface.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace zx {

namespace {

// Four values per column in a fixed order, without the column count, which the caller writes
// first. prepare() gives its columns the same four values in the same order, so a change here
// belongs there too.
void writeColumns(TWireWriter& w, const std::vector<TFbColumn>& columns)
{
    for (const TFbColumn& c : columns) {
        w.value(TJValue(c.name));
        w.value(TJValue(c.typeNumber));
        w.value(TJValue(c.size));
        w.value(TJValue(c.scale));
    }
}

// The type numbers of a statement's parameter markers, which the engine
// layer does not report.
std::vector<int> markerTypes(TFbDatabase& db, TFbTransaction& tr, const QByteArray& sql)
{
    using namespace Firebird;
    // The engine's raw interfaces are used here, and their pointers have no owner that frees them.
    // That is why an engine error is only noted in the catch block and thrown as Error after
    // everything has been released.
    IMaster* master = fb_get_master_interface();
    IStatus* raw = master->getStatus();
    ThrowStatusWrapper st(raw);
    IStatement* stmt = nullptr;
    IMessageMetadata* in = nullptr;
    std::vector<int> types;
    QString failure;
    int failureCode = 0;
    try {
        // The 3 is the SQL dialect. The prefetch flag brings the input metadata along with the
        // prepare, so reading the markers needs no further round trip.
        stmt = db.handle()->prepare(&st, tr.handle(), unsigned(sql.size()), sql.constData(), 3,
                                    IStatement::PREPARE_PREFETCH_INPUT_PARAMETERS);
        in = stmt->getInputMetadata(&st);
        const unsigned n = in->getCount(&st);
        for (unsigned i = 0; i < n; ++i)
            types.push_back(FbSqlTypeToTypeNumber(in->getType(&st, i), in->getSubType(&st, i),
                                                  in->getScale(&st, i), in->getCharSet(&st, i)));
    } catch (const FbException& e) {
        char buffer[4096];
        master->getUtilInterface()->formatStatus(buffer, sizeof buffer, e.getStatus());
        // The status vector begins with a tag and its value. Only behind isc_arg_gds is that value
        // an engine error code; otherwise the code stays 0 and the text alone carries the failure.
        const intptr_t* errors = e.getStatus()->getErrors();
        failureCode = errors[0] == isc_arg_gds ? int(errors[1]) : 0;
        failure = fromCp1251(QByteArray(buffer).trimmed());
    }
    // Either pointer is still null when the prepare or the metadata call failed, hence the tests.
    if (in)
        in->release();
    if (stmt)
        stmt->release();
    raw->dispose();
    // Both are tested because an error may come with a code and no text, or with text and no code.
    // Testing one alone could return an incomplete list as if it were whole.
    if (!failure.isEmpty() || failureCode != 0)
        throw Error(failure, failureCode);
    return types;
}

} // namespace

// m_files is built from m_identity and not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so m_identity has to stay declared
// before m_files.
TRequestHandlers::TRequestHandlers(TFbDatabase& db, TServerIdentity identity)
    : m_db(db), m_identity(std::move(identity)), m_files(m_identity.dataFolder, m_identity.maxUploadBytes)
{
    // The known spellings of names are loaded once, when the object is made. Later additions come
    // from rememberNames(), which adds the names of this connection's own CREATE statements.
    TFbTransaction tr = m_db.startTransaction({TFbIsolation::ReadCommitted, true});
    m_names = TNameCase::load(m_db, tr);
}

// Each entry is the head that writeEntryHead() would write for no results and no sets: two 16-bit
// zeros. A count of 3 gives 12 bytes, and a count of zero or less gives an empty array.
QByteArray TRequestHandlers::emptyEntries(int count)
{
    QByteArray out;
    TWireWriter w(out);
    for (int i = 0; i < count; ++i) {
        w.u16(0);
        w.u16(0);
    }
    return out;
}

// Scans the text once for unquoted words and keeps those that name a user table, in upper case,
// each once and in order of first appearance. It does not parse the statement, so a column or
// alias spelled like a table counts as that table. For selectByVersion() this only means following
// one table more than needed.
QStringList TRequestHandlers::tablesOfSql(const QByteArray& sql, const QSet<QString>& userTables)
{
    QStringList tables;
    auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '$'; };
    qsizetype i = 0;
    while (i < sql.size()) {
        // An index other than i means that a quoted piece or a comment began here; the scan goes
        // on behind it, so words inside are not taken for tables.
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        // A word must not begin in the middle of another token: in 1abc the letter a follows a
        // digit that may be part of a name, so neither a nor the letters after it start a word.
        if (isStart(sql[i]) && (i == 0 || !isPart(sql[i - 1]))) {
            qsizetype j = i;
            while (j < sql.size() && isPart(sql[j]))
                ++j;
            const QString name = QString::fromLatin1(sql.mid(i, j - i)).toUpper();
            if (userTables.contains(name) && !tables.contains(name))
                tables << name;
            i = j;
        } else {
            ++i;
        }
    }
    return tables;
}

// Gives the name of the table that a CREATE or RECREATE TABLE statement makes, or an empty string
// for other statements. An unquoted name comes back in upper case, as the engine stores it; a
// quoted one keeps its case.
QString TRequestHandlers::createdTable(const QByteArray& sql)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:re)?create\s+(?:global\s+temporary\s+)?table\s+("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character and back, so Cyrillic bytes survive the matching
    // unchanged. A quoted name is then turned back into its bytes and decoded as code page 1251.
    const auto m = pattern.match(QString::fromLatin1(sql));
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    // The outer quotes go first, then each doubled quote inside becomes a single one: "My""T" is
    // returned as My"T.
    if (name.startsWith(QLatin1Char('"')))
        return fromCp1251(name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")).toLatin1());
    return name.toUpper();
}

// Looks at the first word only. The closing word boundary keeps longer words out: create matches,
// created does not. execSql() uses the result to decide whether the statement needs the definition
// lock.
bool TRequestHandlers::isDefinition(const QByteArray& sql)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(create|alter|drop|recreate|comment|grant|revoke|declare|set\s+generator)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(QString::fromLatin1(sql)).hasMatch();
}

// One mutex for the whole process, so definitions sent over different connections run one after
// another. execSql() takes it and answer() gives it up on return, which means it also covers the
// commit and the InstallTableMachinery() calls after it.
static std::mutex& definitionMutex()
{
    static std::mutex m;
    return m;
}

void TRequestHandlers::checkStatement(const QByteArray& sql, const TStatementLimits& limits)
{
    // The length is that of the client's own bytes, before conversion. Testing it first spares the
    // conversion and the depth scan for a text that is refused anyway.
    if (sql.size() > limits.maxLength)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Текст запроса слишком длинный: %1 байт, допустимо не более %2.")
                                  .arg(sql.size())
                                  .arg(limits.maxLength));
    // What the engine gets, long IN lists split among others.
    const int depth = SqlNestingDepth(ClientSqlToFirebird(sql));
    if (depth > limits.maxDepth)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Запрос слишком сложный: вложенность выражений %1, допустимо не более %2.")
                                  .arg(depth)
                                  .arg(limits.maxDepth));
}

QByteArray TRequestHandlers::sqlParam(const TServerRequest& r, int index) const
{
    // The index counts from zero and the message from one: index 0 is reported as parameter 1. The
    // returned text has passed the length and depth limits but is still in the client's dialect;
    // callers convert it themselves.
    const TJValue& v = TRequestFamily::param(r, index);
    if (!v.isText() || v.bytes().trimmed().isEmpty())
        TRequestFamily::badParameters(r, QStringLiteral("параметр %1 должен быть текстом запроса").arg(index + 1));
    checkStatement(v.bytes(), m_limits);
    return v.bytes();
}

// Starts the batch transaction on the first call and returns the same one until m_tr is reset.
// answer() resets it after a commit or a failure, so a reference must not be kept across requests.
TFbTransaction& TRequestHandlers::transaction()
{
    if (!m_tr)
        m_tr.emplace(m_db.startTransaction());
    return *m_tr;
}

// Runs the batch in order and writes its answer. The first failure ends the batch: the requests
// behind it are not run. Both pointers kept in members belong to the caller and count for this
// call only.
void TRequestHandlers::answer(const std::vector<TServerRequest>& batch, TAnswerStream& out, TRawStream* raw)
{
    m_raw = raw;
    m_out = &out;
    m_setOpen = false;
    // Gives up the definition lock on each way out, exceptions included. The lock is taken deep
    // inside run(), so at this point it is normally not held yet, which is why the destructor
    // asks.
    struct TUnlock {
        std::unique_lock<std::mutex>& lock;
        ~TUnlock()
        {
            if (lock.owns_lock())
                lock.unlock();
        }
    } unlock{m_ddlLock};
    using enum TRequestFamily::TKind;
    // all_of is true for an empty batch, hence the separate test. Only a batch made of queries
    // alone may be streamed; one that also changes data is held, so that a failure can still
    // replace the answer.
    const bool queriesOnly = !batch.empty() && std::all_of(batch.begin(), batch.end(), [](const TServerRequest& r) {
        return r.kind == kSelect || r.kind == kSelectByVersion;
    });
    out.setStreamable(queriesOnly);
    // The batch transaction serves the plain queries only; queries by version
    // read in snapshots of their own.
    qsizetype lastPlainQuery = -1;
    // Stays at -1 for a mixed batch, which then commits once after the loop. For a select, a query
    // by version and another select it is 2; without the last select it is 0, and the transaction
    // ends before the query by version runs.
    for (qsizetype i = 0; queriesOnly && i < qsizetype(batch.size()); ++i)
        if (batch[size_t(i)].kind == kSelect)
            lastPlainQuery = i;

    m_pendingFurls.clear();
    // Undoes the open transaction first, then forgets what was waiting for its commit, so that no
    // roll-up is queued and no table machinery installed for work that was rolled back. An
    // interruption explains the failure better than the engine's message, so its text and code
    // take precedence.
    auto fail = [&](uint16_t code, const QString& message) {
        m_tr.reset(); // rolls back
        m_pendingFurls.clear();
        m_createdTables.clear();
        m_createdSql.clear();
        QString text = message.isEmpty() ? QStringLiteral("Ошибка сервера") : message;
        if (const QString why = m_interruption ? m_interruption() : QString(); !why.isEmpty()) {
            code = kResponseStatementFailed;
            text = why;
        }
        // Once bytes have been streamed the answer can no longer be turned into a failure, so the
        // error has to be written into the entry being sent.
        if (out.streaming())
            writeLateError(text);
        else
            out.fail(code, text);
        m_setOpen = false;
        out.finish();
    };
    try {
        for (size_t i = 0; i < batch.size(); ++i) {
            TEntry e;
            // Cleared for each entry. Were it left set from the entry before, an error at the
            // start of this one would be written without the head that the client expects.
            m_headWritten = false;
            run(batch[i], e);
            if (!m_headWritten)
                writeEntryHead(e, 0);
            // The commit comes before closeSet() on purpose: if it fails, the set is still open
            // and the error can be told inside it, where the closing status would otherwise
            // already have promised complete rows.
            if (qsizetype(i) == lastPlainQuery && m_tr) {
                m_tr->commit();
                m_tr.reset();
            }
            closeSet();
        }
        if (m_tr) {
            m_tr->commit();
            m_tr.reset();
        }
        // A table made by the client takes part in data versions like the
        // tables of the scripts.
        const QStringList created = std::exchange(m_createdTables, {});
        for (const QString& table : created)
            InstallTableMachinery(m_db, table);
        rememberNames(std::exchange(m_createdSql, {}));
    } catch (const TRequestFailure& e) {
        return fail(e.responseCode(), e.message());
    } catch (const ConvertError& e) {
        return fail(kResponseBadParameters, e.message());
    } catch (const Error& e) {
        // Takes each Error that the two handlers above did not. A handler also accepts derived
        // types, so this one has to stay behind those that give codes of their own.
        return fail(kResponseStatementFailed, e.message());
    } catch (...) {
        // The client left, or worse: nothing more is written.
        m_tr.reset();
        m_createdTables.clear();
        m_createdSql.clear();
        m_setOpen = false;
        m_pendingFurls.clear();
        throw;
    }
    // The saved roll-ups are committed: the background jobs run them, even
    // when the client leaves before it has the answer.
    std::vector<qint64> furls = std::exchange(m_pendingFurls, {});
    if (m_jobs) {
        for (const qint64 id : furls)
            // Refused only by a stopping server: the roll-up stays at status
            // 2 and the next start runs it.
            m_jobs->add(TDatabaseFurl::jobKey(id),
                        [id, folder = m_identity.dataFolder](TFbDatabase& db, const std::atomic<bool>& stopping) {
                            // The job may run after this call has returned, so it holds the id and
                            // the folder as copies and works on the database handed to it, not on
                            // this connection's m_db.
                            TDatabaseFurl::run(db, id, folder, &stopping);
                        });
        // Leaves nothing for the loop after finish(), which would otherwise run the queued
        // roll-ups a second time on this connection.
        furls.clear();
    }
    out.finish();
    // Without background jobs the connection runs them before it reads its
    // next request.
    for (const qint64 id : furls)
        TDatabaseFurl::run(m_db, id, m_identity.dataFolder);
}

// Writes the number of results, the results, then the number of sets that follow: two results and
// one set give 2, the two values, 1. The count is checked before anything is written, since it has
// to fit 16 bits and a refusal must not leave half a head behind.
void TRequestHandlers::writeEntryHead(const TEntry& e, int sets)
{
    if (e.results.size() > size_t(TRequestFamily::kMaxCount))
        throw TRequestFailure(kResponseBadParameters, QStringLiteral("Слишком много результатов запроса"));
    TWireWriter w(m_out->bytes());
    w.u16(uint16_t(e.results.size()));
    for (const TJValue& v : e.results)
        w.value(v);
    w.u16(uint16_t(sets));
    m_headWritten = true;
}

// Status 1 in the place where a row's status would stand ends the set. Does nothing for entries
// without a set, so answer() can call it after each request.
void TRequestHandlers::closeSet()
{
    if (!m_setOpen)
        return;
    TWireWriter(m_out->bytes()).value(TJValue(1));
    m_setOpen = false;
}

// Puts an error where the client is already reading an answer. Inside a set it takes the place of
// the next row's status, as 2; between sets it takes the place of the column count, as -1. The
// text follows in both cases.
void TRequestHandlers::writeLateError(const QString& message)
{
    TWireWriter w(m_out->bytes());
    if (m_setOpen) {
        w.value(TJValue(2));
    } else {
        // Between sets: the entry being run gets the one set that carries
        // the error.
        if (!m_headWritten) {
            w.u16(0);
            w.u16(1);
        }
        w.value(TJValue(-1));
    }
    w.value(TJValue(message));
}

QString TRequestHandlers::restore(const TServerRequest& r)
{
    const QString live = m_db.target();
    // The plan is made on this connection before anything is queued, so a request that the
    // planning refuses fails at once and never reaches the worker.
    const TRestoreRequests::TPlan plan = TRestoreRequests::plan(
        m_identity.dataFolder, live, TRequestFamily::param(r, 0).toString(), TRequestFamily::param(r, 1).toString());
    if (!m_jobs)
        return TRestoreRequests::run(live, plan);
    // The engine's restore of a large backup takes minutes: it runs on the
    // server's own worker, and this connection only waits for its end, as
    // its client does.
    struct TOutcome {
        // Shared by the waiting connection and the job. The mutex guards done, result and error;
        // the strings are filled in the same locked section that sets done, so a waiter who sees
        // done also sees them.
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        QString result;
        QString error;
        void finish(const QString& value, const QString& failure)
        {
            std::lock_guard lock(mutex);
            // The first outcome stands. The ticket's destructor calls finish() after a normal run
            // too, and without this test it would overwrite the real result with the message about
            // a stopping server.
            if (done)
                return;
            done = true;
            result = value;
            error = failure;
            changed.notify_all();
        }
    };
    // A job dropped before it ran (the server going down) still ends the wait.
    struct TTicket {
        std::shared_ptr<TOutcome> outcome;
        ~TTicket()
        {
            if (outcome)
                outcome->finish(QString(),
                            QStringLiteral("Восстановление БД не выполнено: сервер останавливается."));
        }
    };
    auto outcome = std::make_shared<TOutcome>();
    auto ticket = std::make_shared<TTicket>();
    ticket->outcome = outcome;
    const QString key = TRestoreRequests::jobKey(plan.targetFile);
    // Everything the job needs is captured by value, because the waiting call may give up and
    // return while the restore is still running.
    const bool added = m_jobs->add(key, [ticket, live, plan](TFbDatabase&, const std::atomic<bool>&) {
        // Exceptions are turned into the outcome's error text here, since they cannot cross to the
        // waiting thread by themselves. One of another type still ends the wait, through the
        // ticket.
        try {
            ticket->outcome->finish(TRestoreRequests::run(live, plan), QString());
        } catch (const Error& e) {
            ticket->outcome->finish(QString(), e.message());
        } catch (const std::exception& e) {
            ticket->outcome->finish(QString(), QString::fromLocal8Bit(e.what()));
        }
    });
    // Drops this thread's share, so that the job's copy is the last one. If it were kept here, a
    // job thrown away unrun would not destroy the ticket and the loop below would go on waiting.
    ticket.reset();
    if (!added) {
        // Asked only after a refusal, to tell a restore already under way for the same target file
        // from a worker that takes no job at present.
        if (m_jobs->has(key))
            throw Error(TRestoreRequests::busyText(TRequestFamily::param(r, 1).toString().trimmed()));
        throw Error(QStringLiteral("Сервер не может принять восстановление БД сейчас: повторите позже."));
    }
    std::unique_lock lock(outcome->mutex);
    while (!outcome->done) {
        // Wakes at the latest every 50 ms, because nothing signals the condition when the client
        // cancels. An outcome that is already there wins over a cancellation seen in the same
        // round.
        outcome->changed.wait_for(lock, std::chrono::milliseconds(50));
        // The restore goes on without its client; the file it makes is his.
        if (!outcome->done && m_cancelled && m_cancelled())
            throw Error(QStringLiteral("Ожидание восстановления БД прервано."));
    }
    if (!outcome->error.isEmpty())
        throw Error(outcome->error);
    return outcome->result;
}

// Carries out one request. Handlers leave their values in e.results for answer() to write;
// select() and selectByVersion() may write the head and one set themselves. The lambda hands out
// the batch transaction, so families that change data share it with the other requests of the
// batch.
void TRequestHandlers::run(const TServerRequest& r, TEntry& e)
{
    using enum TRequestFamily::TKind;
    // The families start the batch transaction only when a request needs it.
    const TRequestFamily::TTransactionSource tr = [this]() -> TFbTransaction& { return transaction(); };
    switch (r.kind) {
    case kLogout:
        break;
    case kSelect:
        select(r, e);
        break;
    case kExecSql:
        execSql(r, e);
        break;
    case kPrepare:
        prepare(r, e);
        break;
    case kEvaluate:
        evaluate(r, e);
        break;
    case kSelectByVersion:
        selectByVersion(r, e);
        break;
    case kServerInfo:
        e.results = session(tr).serverInfo();
        break;
    case kChangePassword:
        session(tr).changePassword(r);
        break;
    case kMaintenance:
        session(tr).maintenance();
        break;
    case kSchemaXml:
        e.results = session(tr).schemaXml();
        break;
    case kGetConsts:
        e.results = session(tr).getConsts(r);
        break;
    case kSetConsts:
        session(tr).setConsts(r);
        break;
    case kTableVersions:
        e.results = session(tr).tableVersions(r);
        break;
    case kCheckUpdate:
        e.results = session(tr).checkUpdate();
        break;
    case kRecordOperation:
        e.results = TRecordRequests(m_db, tr).recordOperation(r);
        break;
    case kPostArray: {
        TRecordRequests records(m_db, tr);
        e.results = records.postArray(r);
        // What follows from the saved records is done in the same transaction as the save: an
        // error in any of these steps makes answer() roll back the records too.
        ProcessSavedVmAudits(transaction(), records.savedMainRecords(), m_identity.dataFolder);
        if (m_kernel)
            m_kernel->recordsSaved(transaction(), records.savedMainRecords());
        TStepScheduler::afterPost(transaction(), records.savedMainRecords(), m_identity.serverId,
                                  m_tasks ? m_tasks->now() : QDateTime::currentDateTime());
        for (const qint64 id : TDatabaseFurl::toRun(m_db, transaction(), records.savedMainRecords())) {
            // Several saves in one batch can name the same roll-up. It is started once, and the
            // later ones must not reach the checks below again.
            if (std::find(m_pendingFurls.begin(), m_pendingFurls.end(), id) != m_pendingFurls.end())
                continue;
            if (m_jobs && m_jobs->has(TDatabaseFurl::jobKey(id)))
                throw TRequestFailure(kResponseStatementFailed,
                                      QStringLiteral("Свёртка базы данных %1 ещё выполняется на сервере: повторите "
                                                     "сохранение после её окончания.")
                                          .arg(id));
            // Counts the roll-ups this batch has already collected, which are not queued yet: with
            // two pending, room for three is asked. Refusing here is still possible, as nothing
            // has been committed.
            if (m_jobs && !m_jobs->canTake(m_pendingFurls.size() + 1))
                throw TRequestFailure(kResponseStatementFailed,
                                      QStringLiteral("Сервер уже выполняет слишком много свёрток базы данных: "
                                                     "повторите сохранение позже."));
            // Only the start is recorded inside the transaction. The roll-up itself has to wait
            // until answer() has committed, since the job uses a database connection of its own
            // and would not see uncommitted records.
            TDatabaseFurl::start(m_db, transaction(), id);
            m_pendingFurls.push_back(id);
        }
        break;
    }
    case kDeleteRecord:
        e.results = TRecordRequests(m_db, tr).deleteRecord(r);
        break;
    case kDeletedMark:
        TRecordRequests(m_db, tr).deletedMark(r);
        break;
    case kMoveToFolder:
        TRecordRequests(m_db, tr).moveToFolder(r);
        break;
    case kFileList:
        e.results = files().fileList(r);
        break;
    case kUploadFile:
        e.results = files().uploadFile(r);
        break;
    case kDownloadFile:
        files().downloadFile(r);
        break;
    case kDownloadUpdate:
        files().downloadUpdate(r);
        break;
    case kDeleteServerFile:
        files().deleteServerFile(r);
        break;
    case kApkInfo:
        e.results = files().apkInfo(r);
        break;
    case kServerThreads:
        e.results = TMonitorRequests(m_db, tr).serverThreads();
        break;
    case kInterruptThread:
        TMonitorRequests(m_db, tr).interruptThread(r);
        break;
    case kDbStatistics:
        e.results = TMonitorRequests(m_db, tr).dbStatistics();
        break;
    case kDbQueries:
        e.results = TMonitorRequests(m_db, tr).dbQueries();
        break;
    case kStartStep:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).startStep(r, m_db);
        break;
    case kLogRefresh:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).logRefresh(r);
        break;
    case kLogOlder:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).logOlder(r);
        break;
    case kLogNewer:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).logNewer(r);
        break;
    case kLogOldest:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).logOldest(r);
        break;
    case kStepParamValues:
        e.results = TJobRequests(m_identity.dataFolder, m_tasks).paramList(r, m_db, transaction());
        break;
    case kStopStep:
        TJobRequests(m_identity.dataFolder, m_tasks).stopStep(r, m_db);
        break;
    case kGetExchangePlan:
        e.results = {TJValue(ExchangePlanXml(m_db, transaction(), TRequestFamily::param(r, 0).toInt64()))};
        break;
    case kSetExchangePlan:
        // In the batch's transaction: a description refused halfway leaves
        // the plan as it was.
        SetExchangePlanXml(m_db, transaction(), TRequestFamily::param(r, 0).toInt64(),
                           TRequestFamily::param(r, 1).toString());
        break;
    case kSendUssd:
    case kSendTestEmail:
        // Without a kernel these kinds are answered just like an unknown one.
        if (!m_kernel)
            throw TRequestFailure(kResponseUnknownKind, QStringLiteral("Неизвестный тип запроса: %1").arg(r.kind));
        e.results = m_kernel->serviceCall(r.kind, r.params, transaction());
        break;
    case kRestoreDatabase:
        e.results = {TJValue(restore(r))};
        break;
    case kGetUrl:
        // The only site the development server reaches is the simulated
        // Vendista service, whose tokens it keeps.
        e.results = {TJValue(TVendistaTokenService::fetch(transaction(), TRequestFamily::param(r, 0).toString()))};
        break;
    case kSendSms:
        e.results = TSmsRequests(m_db, tr).sendSms(r);
        // Told only after sendSms() has accepted the message, with the number of parts worked out
        // from the length of its text.
        if (m_kernel)
            m_kernel->smsTaken(transaction(), TRequestFamily::param(r, 0).toString(),
                               TSmsRequests::partsOf(TRequestFamily::param(r, 1).toString().size()));
        break;
    case kStartReposting:
        e.results = TRepostingRequests(m_db, tr, m_limits).start(r);
        break;
    // Both kinds lead to the same call; the request is passed whole, so its kind is still there to
    // tell a cancellation from a question.
    case kCancelReposting:
    case kRepostingInfo:
        e.results = TRepostingRequests(m_db, tr, m_limits).progress(r);
        break;
    case kRepostingBadDate:
        e.results = TRepostingRequests(m_db, tr, m_limits).breakDate();
        break;
    case kStartMerge:
        e.results = TLinkRequests(m_db, tr).startMerge(r);
        break;
    case kMergeInfo:
    case kCancelMerge:
        e.results = TLinkRequests(m_db, tr).mergeProgress(r);
        break;
    case kDocSubordination:
        e.results = TLinkRequests(m_db, tr).docSubordination(r);
        break;
    // Settings written into stored documents are the server's own work, not
    // a device's: they are no commands of the users' action log either.
    case kernel::kStartVmSettingsApply:
        e.results = TVmSettingsApplyRequests(m_db, tr).start(r);
        break;
    case kernel::kGetVmSettingsApplyInfo:
    case kernel::kCancelVmSettingsApply:
        e.results = TVmSettingsApplyRequests(m_db, tr).progress(r);
        break;
    default:
        if (r.kind >= 1001 && m_kernel) {
            // Every command a user sends is logged with its outcome; the
            // refused ones too, which is why the row has a transaction of its own.
            const TUserAction action = TUserActionLog::describe(r.kind, r.params);
            try {
                e.results = m_kernel->call(r.kind, r.params, transaction());
            } catch (const Error& failure) {
                TUserActionLog::write(m_db, action,
                                      failure.message().isEmpty() ? QStringLiteral("Ошибка сервера") : failure.message());
                throw;
            }
            TUserActionLog::write(m_db, action, QString());
            break;
        }
        throw TRequestFailure(kResponseUnknownKind, QStringLiteral("Неизвестный тип запроса: %1").arg(r.kind));
    }
    // The same limit as in writeEntryHead(), but here the message can name the kind of the
    // request.
    if (e.results.size() > size_t(TRequestFamily::kMaxCount))
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Слишком много результатов запроса %1").arg(r.kind));
}

TSessionRequests TRequestHandlers::session(const std::function<TFbTransaction&()>& transaction)
{
    return TSessionRequests(m_db, transaction, m_identity, m_caller, m_sharedSwitch);
}

// Made anew for each request, because m_raw is the raw stream of the current answer() call and
// must not be kept beyond it.
TFileRequests TRequestHandlers::files()
{
    return TFileRequests(m_files, m_identity, m_raw);
}

// Reads a count at index from, followed by that many pairs of type number and value. With from 1
// and a count of 2 the list must have at least 6 elements, and the values are taken from indexes 3
// and 5. A list that ends before the count means no parameters.
std::vector<TJValue> TRequestHandlers::typedParams(const TServerRequest& r, int from)
{
    if (from >= int(r.params.size()))
        return {};
    const qint64 count = TRequestFamily::param(r, from).toInt64();
    if (count < 0 || from + 1 + 2 * count > qint64(r.params.size()))
        TRequestFamily::badParameters(r, QStringLiteral("число параметров %1 не сходится со списком").arg(count));
    std::vector<TJValue> values;
    values.reserve(size_t(count));
    // The type number sent with each value only repeats what the value's
    // own kind says; the engine converts it to what its marker expects.
    for (qint64 i = 0; i < count; ++i)
        values.push_back(r.params[size_t(from + 2 + 2 * i)]);
    return values;
}

// Writes the entry's head and one set: the column count, the columns, then each row behind a
// status 0. The closing status is left to closeSet(). Values already in e.results go out with the
// head, so a caller has to fill them in before.
void TRequestHandlers::writeQuery(TFbTransaction& tr, const QByteArray& clientSql,
                                  const std::vector<TJValue>& params, TEntry& e)
{
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    // Prepared before the first byte is written, so a statement that the engine refuses fails
    // while the entry has neither head nor set. The client's own text is still needed below, for
    // the written case of the column names.
    auto st = m_db.prepare(tr, sql);
    std::vector<TFbColumn> columns = st->columns();
    ApplyNameCase(columns, clientSql, m_names);

    writeEntryHead(e, 1);
    TAnswerStream& out = *m_out;
    TWireWriter w(out.bytes());
    w.value(TJValue(int(columns.size())));
    writeColumns(w, columns);
    // From here on a failure is told inside this set.
    m_setOpen = true;
    // A streaming answer shows the client the columns before the engine
    // starts on the rows, which may take it a while.
    out.flush();
    if (st->isSelect()) {
        auto cursor = st->open(tr, params);
        TAnswerTimings& timings = out.timings();
        const TStopwatch loop;
        // One row in kSampleEvery is timed on its own, which tells the
        // engine's part of the loop from the encoding's at the cost of a few
        // clock readings.
        for (qint64 row = 0;; ++row) {
            const bool sampled = row % TAnswerTimings::kSampleEvery == 0;
            const qint64 t0 = sampled ? TStopwatch::wallNs() : 0;
            if (!cursor->next())
                break;
            const qint64 t1 = sampled ? TStopwatch::wallNs() : 0;
            // rowDone() may wait for the sending queue. The wait so far is noted so that the part
            // added by this row can be taken out of its encoding time.
            const qint64 waited = timings.queueWaitNs;
            static constexpr char kRowFollows[2] = {4, 0}; // the status 0 as TJValue(0) goes on the wire
            out.bytes().append(kRowFollows, 2);
            cursor->writeRow(out.bytes());
            out.rowDone();
            if (sampled) {
                // The cost of reading the clock is taken off both times, and the result is kept
                // from going below zero. If 5000 ns pass after the fetch, 3000 of them waiting in
                // the queue and 50 reading the clock, 1950 count as encoding.
                const qint64 clock = TStopwatch::wallReadNs();
                timings.sampledFetchNs += std::max<qint64>(0, t1 - t0 - clock);
                timings.sampledEncodeNs +=
                    std::max<qint64>(0, TStopwatch::wallNs() - t1 - (timings.queueWaitNs - waited) - clock);
            }
            // A held answer lives whole in memory until it is sent.
            if (!out.streaming() && out.bytes().size() > m_limits.maxAnswerBytes)
                throw TRequestFailure(kResponseStatementFailed,
                                      QStringLiteral("Ответ на запрос больше %1 МБ: уточните условия отбора.")
                                          .arg(m_limits.maxAnswerBytes >> 20));
            ++timings.rows;
        }
        timings.rowLoop += loop.elapsed();
    } else {
        // EXECUTE PROCEDURE and RETURNING give one row; other statements none.
        TFbRow output;
        st->execute(tr, params, columns.empty() ? nullptr : &output);
        // A statement with columns may still give no row, for instance an UPDATE with RETURNING
        // that met no record. Then output does not match the columns and the set stays empty.
        if (!columns.empty() && output.size() == columns.size()) {
            w.value(TJValue(0));
            for (const TJValue& v : output)
                w.value(v);
        }
    }
}

// The order in which arguments are evaluated is not fixed, so the transaction may already be
// running when a parameter is refused; answer() rolls it back then.
void TRequestHandlers::select(const TServerRequest& r, TEntry& e)
{
    writeQuery(transaction(), sqlParam(r, 0), typedParams(r, 1), e);
}

// Runs a statement for its effect: the entry gets no results and no set. A statement that selects
// is opened, but its rows are not fetched.
void TRequestHandlers::execSql(const TServerRequest& r, TEntry&)
{
    const QByteArray clientSql = sqlParam(r, 0);
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    // Held until the end of the batch, so a second definition must not lock again: the mutex is
    // not recursive and the thread would wait for itself.
    if (isDefinition(sql) && !m_ddlLock.owns_lock())
        m_ddlLock = std::unique_lock(definitionMutex());
    TFbTransaction& tr = transaction();
    auto st = m_db.prepare(tr, sql);
    if (st->isSelect())
        st->open(tr);
    else
        st->execute(tr);
    // Noted only after the statement has succeeded. The table machinery and the names are dealt
    // with in answer() after the commit, and a failure later in the batch clears both lists.
    const QString created = createdTable(sql);
    if (!created.isEmpty()) {
        m_createdTables << created;
        m_createdSql << clientSql;
    }
}

// m_names learns the names at once, for the later queries of this connection, while fresh holds
// just the new ones to be stored. The batch is committed by now, so an Error while storing is
// dropped and does not turn its answer into a failure.
void TRequestHandlers::rememberNames(const QList<QByteArray>& createStatements)
{
    TNameCase fresh;
    for (const QByteArray& sql : createStatements) {
        m_names.addFromSql(sql);
        fresh.addFromSql(sql);
    }
    if (fresh.size() == 0)
        return;
    // Only the written case of names is at stake: a connection storing the
    // same names at the same moment may win, and that is as good.
    try {
        TFbTransaction tr = m_db.startTransaction({TFbIsolation::ReadCommitted, false, 0});
        fresh.store(m_db, tr);
        tr.commit();
    } catch (const Error&) {
    }
}

// Describes a statement as plain results: the column count, four values per column, the marker
// count, one type per marker. Two columns and one marker make 1 + 8 + 1 + 1 = 11 results.
void TRequestHandlers::prepare(const TServerRequest& r, TEntry& e)
{
    const QByteArray clientSql = sqlParam(r, 0);
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    TFbTransaction& tr = transaction();
    std::vector<TFbColumn> columns = m_db.describe(tr, sql);
    ApplyNameCase(columns, clientSql, m_names);
    const std::vector<int> markers = markerTypes(m_db, tr, sql);
    e.results.push_back(TJValue(int(columns.size())));
    for (const TFbColumn& c : columns) {
        e.results.push_back(TJValue(c.name));
        e.results.push_back(TJValue(c.typeNumber));
        e.results.push_back(TJValue(c.size));
        e.results.push_back(TJValue(c.scale));
    }
    e.results.push_back(TJValue(int(markers.size())));
    for (int t : markers)
        e.results.push_back(TJValue(t));
}

// Names of the tables that are neither system tables nor views. The engine pads the stored names
// with blanks, so without trim they would not equal the words found by tablesOfSql().
QSet<QString> TRequestHandlers::userTables(TFbTransaction& tr)
{
    QSet<QString> tables;
    for (const TFbRow& row : m_db.select(tr, "select trim(rdb$relation_name) from rdb$relations "
                                             "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"))
        tables.insert(row[0].toString());
    return tables;
}

// Sends the rows only if the client's version is out of date. With two tables at versions 12 and 5
// the answer carries 17; a client that sent 17 gets that value and no set, and once either table
// moves on the sum differs and the rows follow.
void TRequestHandlers::selectByVersion(const TServerRequest& r, TEntry& e)
{
    const QString sentVersion = TRequestFamily::param(r, 0).toString();
    const QByteArray clientSql = sqlParam(r, 1);
    const std::vector<TJValue> params = typedParams(r, 2);

    // Version and rows from one snapshot, so that they always agree.
    TFbTransaction tr = m_db.startTransaction({TFbIsolation::Snapshot, true});
    const QStringList tables = tablesOfSql(clientSql, userTables(tr));
    // Without a table of ours there is nothing to follow: no version, so the
    // client asks for the rows every time.
    QString version;
    if (!tables.isEmpty()) {
        qint64 sum = 0;
        for (const QString& t : tables)
            sum += DataVersion(m_db, tr, t);
        // Versions only grow, so the sum changes whenever one of them does.
        version = QString::number(sum);
    }
    // Has to be in the results before writeQuery(), which writes the entry's head. If the rows are
    // left out, answer() writes the head with no sets.
    e.results.push_back(TJValue(version));
    if (version.isEmpty() || sentVersion.trimmed() != version)
        writeQuery(tr, clientSql, params, e);
    tr.commit();
}

// Lets the engine compute an expression by selecting it from rdb$database, which holds exactly one
// row: 1+1 becomes select 1+1 from rdb$database and gives a single value.
void TRequestHandlers::evaluate(const TServerRequest& r, TEntry& e)
{
    const QByteArray expression = sqlParam(r, 0);
    e.results = {m_db.selectValue(transaction(), "select " + ClientSqlToFirebird(expression) + " from rdb$database")};
}

} // namespace zx
