#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>
#include <QStringList>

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
};

// Raises, naming the table, when it is not shaped like a register.
TRegisterShape RegisterShape(TFbDatabase& db, TFbTransaction& tr, const QString& relation);

// The database roll-up. A posted roll-up saved below status 2 is run once
// the batch that saved it is committed, on the saving connection, before it
// reads its next request:
// - status 2 is committed first, so that nobody starts it twice and the card
//   is read-only meanwhile;
// - then, in one transaction, for every line that rolls up, the documents of
//   that table of the roll-up's firm dated before furlDt (never the roll-up
//   itself) are counted; the movements they own in every register their
//   tables move (tbTableRegister) are replaced by one movement per set of
//   dimensions, resources netted, dated furlDt and owned by the roll-up;
//   the documents are deleted or marked rolled up (tbDocJourn.sys_furl 2);
//   the counters go into the lines and tbDocFurlReg, and the status to 3;
// - a failure rolls all of it back and leaves status 1 with the reason in
//   actError.
class TDatabaseFurl {
public:
    // The saved records among those (table, key) that are roll-ups to run.
    static std::vector<qint64> toRun(TFbDatabase& db, TFbTransaction& tr,
                                     const std::vector<std::pair<QString, qint64>>& saved);
    // Never raises: the outcome is in the roll-up's status.
    static void run(TFbDatabase& db, qint64 furlId);

    static constexpr int kStatusNew = 0;
    static constexpr int kStatusFailed = 1;
    static constexpr int kStatusRunning = 2;
    static constexpr int kStatusDone = 3;
};

} // namespace zx
