#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace zx {

// Keeps tbStep.nextStart in step with the timetables of this server's tasks
// (tbStep.server_id): after every save of a task and when the server starts.
// A task marked deleted, or one that runs by no day rule, has none.
class TStepScheduler {
public:
    // The saved rows of tbStep among the records of a post array: their next
    // starts, in the post's transaction. A timetable that cannot run refuses
    // the save with its reason, so that a task never sits silently unscheduled.
    static void afterPost(TFbTransaction& tr, const std::vector<std::pair<QString, qint64>>& saved, int serverId,
                          const QDateTime& now);
    // Every task of the server, at its start; a timetable that cannot run
    // leaves its task without a next start and says why in lastErrorDescr.
    // Returns how many tasks have a next start.
    static int atStart(TFbDatabase& db, int serverId, const QDateTime& now);
};

} // namespace zx
