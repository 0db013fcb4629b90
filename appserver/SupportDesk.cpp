/*
 * Answers new support requests in a single transaction. It reads the staff who are not locked,
 * then the requests no one has answered, and for each of these writes an outgoing message and
 * moves the status on. Messages and status changes are committed together at the end.
 */
#include "appserver/SupportDesk.h"

#include "appserver/base/FbDatabase.h"

#include <QString>

#include <vector>

namespace zx {

int AnswerNewSupportRequests(TFbDatabase& db, const QDateTime& olderThan)
{
    TFbTransaction tr = db.startTransaction();
    // The customers' own login is no member of the staff.
    std::vector<int> staff;
    for (const TFbRow& row : db.select(tr, "select id from tbUser where lower(login) <> 'zx-support' "
                                           "and coalesce(isLocked, 0) = 0 order by id"))
        staff.push_back(row.at(0).toInt());
    // Without staff the modulo below would divide by zero, so the requests stay new for a later
    // run.
    if (staff.empty()) {
        tr.commit();
        return 0;
    }
    const std::vector<TFbRow> fresh = db.select(
        tr,
        "select T.id, T.task_no, T.name from tbBTTask T where T.btTaskStatus_id = 1 and T.task_dt < ? "
        "and not exists (select 1 from tbBTTaskMessage M where M.btTask_id = T.id and M.isIncoming = 0) "
        "order by T.id",
        {TJValue::fromDateTime(olderThan)});
    for (const TFbRow& row : fresh) {
        const int taskId = row.at(0).toInt();
        // With three members, request 7 goes to index 7 % 3 = 1, the second by id. A change in the
        // staff list shifts the choice.
        const int answerer = staff.at(size_t(taskId) % staff.size());
        const QString text =
            QStringLiteral("Здравствуйте! Заявка № %1 «%2» принята в работу. Мы ответим в течение рабочего дня.")
                .arg(row.at(1).toInt())
                .arg(row.at(2).toString());
        db.execute(tr,
                   "insert into tbBTTaskMessage (btTask_id, message, isIncoming, user_id) values (?, ?, 0, ?)",
                   {TJValue(taskId), TJValue(text), TJValue(answerer)});
        db.execute(tr, "update tbBTTask set btTaskStatus_id = 2 where id = ?", {TJValue(taskId)});
    }
    tr.commit();
    return int(fresh.size());
}

} // namespace zx
