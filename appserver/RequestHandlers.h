#pragma once

#include "appserver/AnswerStream.h"
#include "appserver/NameCase.h"
#include "appserver/ServerFiles.h"
#include "appserver/base/FbDatabase.h"
#include "appserver/base/KernelService.h"
#include "appserver/base/RequestFailure.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <functional>
#include <optional>
#include <vector>

namespace zx {

class TBackgroundJobs;
class TTaskRunner;
class TFileRequests;
class TSessionRequests;
class TWireWriter;

// One decoded request of a batch.
struct TServerRequest {
    uint16_t kind = 0;
    std::vector<TJValue> params;
};

// What the server tells about itself (request kind 4) besides its database.
struct TServerIdentity {
    QString version;       // as announced, a trailing "+" included
    QString dataFolder;    // the folder holding Attachments, Firmware, MmWallpaper
    QString installationID;
    int dbPort = 0;        // 0 for the embedded engine
    bool sharedServer = false; // told by kind 4 also when the version has no "+"
    QString updateFile;    // the program update handed out by kind 57; empty: none
    QString updateVersion; // the version of that update, which kind 58 offers to older clients
    QString clientVersion; // the version the client logged in with (per connection)
    qint64 maxUploadBytes = 0; // a larger upload is refused; 0: no cap
    int serverId = 1;          // the server whose tasks (tbStep.server_id) this one runs
};

// What a statement text from a client may be before the engine sees it. The
// engine parses and compiles by recursion on the connection's stack, so the
// depth bounds the stack it needs (see TServerConfig::threadStackBytes); the
// length bounds the time and memory of its parse.
struct TStatementLimits {
    qsizetype maxLength = qsizetype(1) << 20;
    int maxDepth = 4000;
    // The rows of one request's answer, which is held whole before it goes out.
    qsizetype maxAnswerBytes = qsizetype(512) << 20;
};

// Carries out the system requests of one connection over its own database
// attachment. A batch runs in one transaction that is committed when every
// request succeeded and rolled back otherwise, so a failing request leaves
// no half of the batch behind.
//
// A batch of queries alone may stream its answer (see TAnswerStream). Once
// its header has gone out a failure can no longer be an error code: it is
// told where the client reads next, as the row status 2 with the text inside
// a result set, or as the column count -1 with the text where a set begins.
// The client raises either as the batch's error. The batch transaction is
// committed before the last set that used it is closed, so that a failing
// commit is told the same way and never passes for a success.
//
// The kinds come in families, each answered by a unit of its own (see
// TRequestFamily): the session, records, files, monitoring, jobs, reposting,
// links between records, and the kernel kinds handed to a TKernelService. The
// queries are answered here, as their rows go into the answer while the
// engine reads them.
class TRequestHandlers {
public:
    TRequestHandlers(TFbDatabase& db, TServerIdentity identity);

    // Writes the answer into out and sends it; raw carries the byte runs of
    // file transfers (without it they fail). Raises TConnectionEnded when the
    // client left while its answer went out.
    void answer(const std::vector<TServerRequest>& batch, TAnswerStream& out, TRawStream* raw = nullptr);
    // Asked when a batch fails: why the server itself ended its work, if it
    // did (the engine only says "cancelled"); empty when it did not.
    void setInterruption(std::function<QString()> why) { m_interruption = std::move(why); }

    // Kernel kinds go here; without a service they are unknown kinds.
    void setKernelService(TKernelService* kernel) { m_kernel = kernel; }
    // Where saved roll-ups are run; without it they run on this connection
    // once their batch is answered.
    void setBackgroundJobs(TBackgroundJobs* jobs) { m_jobs = jobs; }
    void setTaskRunner(TTaskRunner* tasks) { m_tasks = tasks; }
    // Asked while a request waits for work it handed to the background jobs
    // (a restore): true ends the wait, as when the client left.
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    void setStatementLimits(const TStatementLimits& limits) { m_limits = limits; }
    // The login the connection authenticated with: kind 10 changes only its
    // own password unless it is the administrator's.
    void setCaller(const QString& login) { m_caller = login; }
    // Asked by kind 4 besides the identity: a switch tests turn at run time.
    void setSharedServerSwitch(std::function<bool()> on) { m_sharedSwitch = std::move(on); }

    // Kind 70: the tree of documents made from and into a document is at
    // most this deep on either side of it and holds at most this many rows.
    static constexpr int kMaxLinkDepth = 50;
    static constexpr int kMaxLinkedDocuments = 1000;

    // Raises TRequestFailure when a statement text passes the limits.
    static void checkStatement(const QByteArray& sql, const TStatementLimits& limits);

    // The encoded entries of a failed batch: one empty entry per request, as
    // the client reads one entry for each request it sent.
    static QByteArray emptyEntries(int count);

    // Tables whose names stand in a SQL text (outside literals and comments),
    // in the engine's upper case, among the given user tables.
    static QStringList tablesOfSql(const QByteArray& sql, const QSet<QString>& userTables);
    // Tables created by a statement ("create table X"), engine names.
    static QString createdTable(const QByteArray& sql);
    // A statement that changes the database's definitions.
    static bool isDefinition(const QByteArray& sql);

private:
    struct TEntry {
        std::vector<TJValue> results;
    };

    TFbTransaction& transaction();
    void run(const TServerRequest& request, TEntry& entry);

    // The queries.
    void select(const TServerRequest& r, TEntry& e);          // 1
    void execSql(const TServerRequest& r, TEntry& e);         // 2
    void prepare(const TServerRequest& r, TEntry& e);         // 12
    void evaluate(const TServerRequest& r, TEntry& e);        // 42
    void selectByVersion(const TServerRequest& r, TEntry& e); // 64
    // The families that need more of the connection than its database.
    TSessionRequests session(const std::function<TFbTransaction&()>& transaction);
    TFileRequests files();

    // Reads the parameter list "count; per value type number, value" from from.
    static std::vector<TJValue> typedParams(const TServerRequest& r, int from);
    void writeQuery(TFbTransaction& tr, const QByteArray& clientSql, const std::vector<TJValue>& params,
                    TEntry& e);
    // The entry's result values and its number of result sets.
    void writeEntryHead(const TEntry& e, int sets);
    // Ends the result set being written.
    void closeSet();
    // A failure after the answer's header went out, told where the client
    // reads next.
    void writeLateError(const QString& message);
    QSet<QString> userTables(TFbTransaction& tr);
    // Keeps the written case of the names a client's CREATE statements used.
    void rememberNames(const QList<QByteArray>& createStatements);

    QByteArray sqlParam(const TServerRequest& r, int index) const;
    // Kind 63, on the background jobs when there are any.
    QString restore(const TServerRequest& r);

    TFbDatabase& m_db;
    TServerIdentity m_identity;
    TKernelService* m_kernel = nullptr;
    TBackgroundJobs* m_jobs = nullptr;
    TTaskRunner* m_tasks = nullptr;
    TStatementLimits m_limits;
    QString m_caller;
    TServerFiles m_files;
    TRawStream* m_raw = nullptr;
    TAnswerStream* m_out = nullptr;
    std::function<QString()> m_interruption;
    std::function<bool()> m_cancelled;
    std::function<bool()> m_sharedSwitch;
    bool m_headWritten = false; // of the entry being run
    bool m_setOpen = false;     // a result set whose end is not written yet
    TNameCase m_names;
    std::optional<TFbTransaction> m_tr;
    QStringList m_createdTables;
    QList<QByteArray> m_createdSql;
    // Held from a batch's first definition statement to its end: the engine
    // fails definitions of two connections that commit at the same moment.
    std::unique_lock<std::mutex> m_ddlLock;
    // Roll-ups saved by the batch, handed to the background jobs once it is
    // answered.
    std::vector<qint64> m_pendingFurls;
};

} // namespace zx
