/*
 * Works out the stored nextStart of tasks from their timetables at two moments that treat an
 * unreadable timetable differently. After a save it works in the caller's transaction and turns
 * the error into a refusal of the request. At server start it uses a transaction of its own,
 * writes the error into the task's row and goes on to the next task. Both paths read rows of the
 * same select and compute the moment through nextOf.
 */
#include "appserver/StepScheduler.h"

#include "appserver/StepSchedule.h"
#include "appserver/base/RequestFailure.h"

#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <optional>

namespace zx {

namespace {

// nextOf and atStart read these columns by position (0 id, 1 isDeleted, 2 timetable, 3 nextStart),
// and afterPost appends a further condition, so keep the order and let the text end in its where
// clause.
constexpr QByteArrayView kTaskSelect = "select id, isDeleted, timetable, nextStart from tbStep where server_id = ?";

TJValue nextStartValue(const std::optional<QDateTime>& next)
{
    return next ? TJValue::fromDateTime(*next) : TJValue();
}

// None for a task marked deleted.
std::optional<QDateTime> nextOf(const TFbRow& row, const QDateTime& now)
{
    if (row[1].toInt64() != 0)
        return std::nullopt;
    return TStepSchedule::nextStart(row[2].toString(), now);
}

} // namespace

void TStepScheduler::afterPost(TFbTransaction& tr, const std::vector<std::pair<QString, qint64>>& saved, int serverId,
                               const QDateTime& now)
{
    for (const auto& [table, key] : saved) {
        if (table.compare(QLatin1String("tbStep"), Qt::CaseInsensitive) != 0)
            continue;
        const std::vector<TFbRow> rows = tr.database().select(
            tr, QByteArray(kTaskSelect.data(), kTaskSelect.size()) + " and id = ?",
            {TJValue(serverId), TJValue(key)});
        // The select also filters by server, so a saved task of another server finds no row here
        // and keeps its nextStart.
        if (rows.empty())
            continue;
        std::optional<QDateTime> next;
        try {
            next = nextOf(rows.front(), now);
        } catch (const Error& e) {
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Расписание задачи не сохранено: %1").arg(e.message()));
        }
        tr.database().execute(tr, "update tbStep set nextStart = ? where id = ?", {nextStartValue(next), TJValue(key)});
    }
}

int TStepScheduler::atStart(TFbDatabase& db, int serverId, const QDateTime& now)
{
    TFbTransaction tr = db.startTransaction();
    int scheduled = 0;
    for (const TFbRow& row : db.select(tr, kTaskSelect, {TJValue(serverId)})) {
        std::optional<QDateTime> next;
        try {
            next = nextOf(row, now);
        } catch (const Error& e) {
            db.execute(tr, "update tbStep set nextStart = null, lastErrorDescr = ? where id = ?",
                       {TJValue(QStringLiteral("Задача не запускается по расписанию: %1").arg(e.message())), row[0]});
            continue;
        }
        // Unchanged rows are not written: the data version of tbStep stays.
        const std::optional<QDateTime> stored =
            row[3].isNull() ? std::nullopt : std::optional<QDateTime>(row[3].toDateTime());
        // Two empty optionals compare equal, so a task that had no next start and still has none
        // is not written either.
        if (stored != next)
            db.execute(tr, "update tbStep set nextStart = ? where id = ?", {nextStartValue(next), row[0]});
        if (next)
            ++scheduled;
    }
    tr.commit();
    return scheduled;
}

} // namespace zx
