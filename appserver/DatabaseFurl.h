#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

namespace zx {

// A register of documents as the roll-up reads it: its movements are owned
// by documents through the columns table_id and docId and dated docDt (docNo
// is optional); resources are the pairs X_in / X_out; every other column but
// the key id is a dimension. Names are the engine's.
struct TRegisterShape {
    QString relation;
    bool hasDocNo = false;
    QStringList dimensions;
    QStringList resources; // X of each pair X_in / X_out
    QStringList nullable;  // the columns X_IN, X_OUT that take null
};

// Raises, naming the table, when it is not shaped like a register.
TRegisterShape RegisterShape(TFbDatabase& db, TFbTransaction& tr, const QString& relation);

// The database roll-up. A posted roll-up saved below status 2 is taken up
// by the server's background jobs (TBackgroundJobs), away from the saving
// connection:
// - the save itself sets status 2, so that the card the client reloads is
//   read-only and nobody starts the roll-up twice (the guard triggers of
//   tbDocFurl refuse every client's change from status 2 on);
// - once the save is committed the job runs, in one transaction: for every
//   line that rolls up, the documents of that table of the roll-up's firm
//   dated before furlDt (never the roll-up itself) are counted; the
//   movements they own in every register their tables move
//   (tbTableRegister) are replaced by one movement per set of dimensions,
//   resources netted, dated furlDt and owned by the roll-up; the documents
//   are deleted or marked rolled up (tbDocJourn.sys_furl 2); the counters
//   go into the lines and tbDocFurlReg, and the status to 3;
// - a roll-up condenses the past, never the present: the triggers that
//   derive a machine's state from its documents leave it as it is when the
//   run deletes them (they see ZX_FURL_RUN), and the documents the present
//   points at or is derived from (a table's function <table>_furlKeep(id,
//   furlDt) says which) are rolled up but not deleted;
// - a deleted document takes its attachments and those of its lines along,
//   and their files in the data folder's Attachments once the run is
//   committed; a chain of documents of one table goes from its latest end;
//   a document that a record left standing still names is refused by name;
// - a failure rolls all of it back and leaves status 1 with the reason in
//   actError, so the roll-up can be corrected and saved again;
// - a run cut short by the server going down leaves status 2, and the next
//   start takes it up again.
class TDatabaseFurl {
public:
    // The saved records among those (table, key) that are roll-ups to run.
    static std::vector<qint64> toRun(TFbDatabase& db, TFbTransaction& tr,
                                     const std::vector<std::pair<QString, qint64>>& saved);
    // In the saving transaction: the roll-up is being run from now on.
    static void start(TFbDatabase& db, TFbTransaction& tr, qint64 furlId);
    // Runs a roll-up at status 2. Never raises: the outcome is in the
    // roll-up's status. While stopping is set a failure is not written: the
    // roll-up stays at 2 for the next start. dataFolder holds Attachments;
    // empty, the files of deleted attachments are left where they are.
    static void run(TFbDatabase& db, qint64 furlId, const QString& dataFolder,
                    const std::atomic<bool>* stopping = nullptr);
    // Roll-ups at status 2, which a server that went down left unfinished.
    static std::vector<qint64> unfinished(TFbDatabase& db);
    // The background job's key of a roll-up.
    static QString jobKey(qint64 furlId) { return QStringLiteral("furl:") + QString::number(furlId); }

    static constexpr int kStatusNew = 0;
    static constexpr int kStatusFailed = 1;
    static constexpr int kStatusRunning = 2;
    static constexpr int kStatusDone = 3;
};

} // namespace zx
