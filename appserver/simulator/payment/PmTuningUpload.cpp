/*
 * Carries new payment module settings from a document to the terminal in two steps.
 * PmTuningsWaiting lists the pairs that are due, in a short transaction of its own, and
 * PmTuningApply builds an action that does the writing later, in whatever transaction it is
 * handed. The state may change between the two, so the action checks it again as it writes.
 */
#include "appserver/simulator/payment/PmTuningUpload.h"

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

namespace zx {

std::vector<std::pair<int, int>> PmTuningsWaiting(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    std::vector<std::pair<int, int>> waiting;
    for (const TFbRow& r :
         db.select(tr, "select d.id, t.id from tbVM v join tbDocPmTuning d on d.id = v.docPmTuning_id "
                       "join tbTerminal t on t.id = v.terminal_id where v.isDeleted = 0 and t.isDeleted = 0 "
                       "and t.isConnected = 1 and d.uploading_dt is null order by v.id"))
        waiting.emplace_back(int(r[0].toInt64()), int(r[1].toInt64()));
    tr.commit();
    return waiting;
}

TKernelSimulator::TDeviceAction PmTuningApply(int docId, int terminalId, const TJValue& at)
{
    return [docId, terminalId, at](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        // The update is both the check and the claim: it sets uploading_dt only while that is
        // null, so a second action for the same document changes no row and logs nothing.
        const qint64 taken = db.execute(
            tr,
            "update tbDocPmTuning d set d.uploading_dt = cast(? as timestamp) where d.id = ? and d.uploading_dt is null "
            "and exists (select 1 from tbVM v join tbTerminal t on t.id = v.terminal_id where v.docPmTuning_id = d.id "
            "and t.id = ? and t.isConnected = 1)",
            {at, TJValue(docId), TJValue(terminalId)});
        if (taken <= 0)
            return;
        // Event numbers run per terminal: the highest so far plus one, or 1 when its log is empty.
        db.execute(tr,
                   "insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, "
                   "terminal_id) select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = t.id), "
                   "0) + 1, cast(? as timestamp), cast(? as varchar(100)) || coalesce(d.docNo, ''), "
                   "cast(? as timestamp), 'kernel', t.id from tbTerminal t cross join tbDocPmTuning d "
                   "where t.id = ? and d.id = ?",
                   {TJValue(kPmTuningAppliedEvent), at, TJValue(QStringLiteral("Настройка платёжного модуля ")), at,
                    TJValue(terminalId), TJValue(docId)});
    };
}

} // namespace zx
