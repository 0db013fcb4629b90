/*
 * Carries out three kinds of plan step against the database: closing past waybills, refreshing the
 * low stock marks of vending machines and reporting overdue service visits. The factory turns a
 * step type id into a task, whose run method then works through the TStepRun it is given for the
 * database, the clock, the log and the stop check. Each task first reads its list in a short
 * transaction and commits it, then goes through the list in memory, asking for a stop before each
 * item. The tasks that change data open a separate transaction per item, so what is already
 * committed stays when a later item fails.
 */
#include "appserver/ServicePlanTasks.h"

#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zx {

namespace {

QString planTaskText(const TJValue& v) { return v.isNull() ? QString() : v.toString(); }

QString planTaskMoment(const TJValue& v)
{
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

} // namespace

// An unknown step type gives a null pointer instead of an error, so the caller has to test the
// result.
std::unique_ptr<TStepTask> TServicePlanTasks::create(int stepTypeId)
{
    switch (stepTypeId) {
    case kWaybillClosing:
        return std::make_unique<TWaybillClosingTask>();
    case kVmLowStock:
        return std::make_unique<TVmLowStockTask>();
    case kOverdueRequests:
        return std::make_unique<TOverdueRequestsTask>();
    default:
        return nullptr;
    }
}

void TWaybillClosingTask::run(TStepRun& run)
{
    // Midnight at the start of the current day is the limit, and the latest planned arrival of a
    // waybill must lie before it. An arrival at 23:30 yesterday qualifies; one at 08:00 today does
    // not, even if the task runs at noon.
    const QDateTime today(run.now().date(), QTime(0, 0));
    struct TWaybill {
        qint64 id = 0;
        QString docNo;
    };
    std::vector<TWaybill> waybills;
    TJValue tableId;
    {
        TFbTransaction tr = run.db().startTransaction();
        tableId = run.db().selectValue(tr, "select id from tbTable where name = 'tbDocWaybill'");
        for (const TFbRow& row : run.db().select(
                 tr,
                 "select W.id, W.docNo from tbDocWaybill W "
                 "where W.isActual = 1 and W.isDeleted = 0 and W.waybillStatus_id = 1 "
                 "and exists (select 1 from tbDocWaybillTrip T where T.docWaybill_id = W.id) "
                 "and (select max(T.planned_arrival_dt) from tbDocWaybillTrip T where T.docWaybill_id = W.id) < ? "
                 "order by W.docDt, W.id",
                 {TJValue::fromDateTime(today)}))
            waybills.push_back({row[0].toInt64(), planTaskText(row[1])});
        tr.commit();
    }
    // Posting needs the table's id for each document, so its absence stops the task before any
    // waybill is touched.
    if (tableId.isNull())
        throw Error(QStringLiteral("Таблица путевых листов не найдена."));
    run.log(QStringLiteral("Путевых листов к закрытию: %1").arg(waybills.size()));
    int closed = 0;
    int failed = 0;
    QString lastError;
    for (const TWaybill& w : waybills) {
        // Stands outside the try block, so anything it raises ends the task instead of being
        // counted as one more waybill that could not be closed.
        run.checkStop();
        try {
            // The context variable set below belongs to this transaction and vanishes with it, so
            // it has to be set anew for each waybill.
            TFbTransaction tr = run.db().startTransaction();
            // Closing changes no movement of the documents before it: it
            // breaks no posting order.
            run.db().selectValue(tr, "select rdb$set_context('USER_TRANSACTION', 'ZX_REPOSTING', '1') from rdb$database");
            // Someone may have closed or changed it since it was listed.
            if (run.db().execute(tr,
                                 "update tbDocWaybill set waybillStatus_id = 2 "
                                 "where id = ? and waybillStatus_id = 1 and isActual = 1",
                                 {TJValue(w.id)})
                == 0) {
                // No updated row means the waybill no longer has the expected status. It is
                // skipped, counting neither as closed nor as failed.
                tr.rollback();
                run.log(QStringLiteral("Путевой лист %1 уже не запланирован: пропущен.").arg(w.docNo));
                continue;
            }
            run.db().execute(tr, "execute procedure ZX_POST_DOCUMENT(?, ?)", {tableId, TJValue(w.id)});
            // The posting procedure can leave its failure as text in the document rather than
            // raise it, so the text is read back in the same transaction, before the commit.
            // Rolling back then undoes the status change along with the posting.
            const QString error =
                planTaskText(run.db().selectValue(tr, "select actError from tbDocWaybill where id = ?", {TJValue(w.id)}))
                    .trimmed();
            if (!error.isEmpty()) {
                tr.rollback();
                throw Error(error);
            }
            tr.commit();
            ++closed;
            run.log(QStringLiteral("Путевой лист %1 закрыт и перепроведён.").arg(w.docNo));
        } catch (const Error& e) {
            // One failure does not hold up the remaining waybills; it is logged and remembered for
            // the final error.
            ++failed;
            lastError = QStringLiteral("Путевой лист %1 не закрыт: %2").arg(w.docNo, e.message());
            run.logError(lastError);
        }
    }
    run.log(QStringLiteral("Закрыто путевых листов: %1 из %2").arg(closed).arg(waybills.size()));
    // Raised only after the whole list has been tried, so the step is reported as failed although
    // the other waybills stay closed. Of 10 listed with 2 failed and 1 skipped, the log says 7 of
    // 10 and the error names 2, quoting the last one.
    if (failed > 0)
        throw Error(QStringLiteral("Не закрыто путевых листов: %1. %2").arg(failed).arg(lastError));
}

void TVmLowStockTask::run(TStepRun& run)
{
    std::vector<std::pair<qint64, QString>> machines;
    {
        TFbTransaction tr = run.db().startTransaction();
        for (const TFbRow& row : run.db().select(tr, "select id, name from tbVM where isDeleted = 0 order by id"))
            machines.emplace_back(row[0].toInt64(), planTaskText(row[1]));
        tr.commit();
    }
    run.log(QStringLiteral("Торговых автоматов: %1").arg(machines.size()));
    int changed = 0;
    for (const auto& machine : machines) {
        const qint64 id = machine.first;
        const QString& name = machine.second;
        run.checkStop();
        TFbTransaction tr = run.db().startTransaction();
        // Reads the machine's current marks, through the same transaction as the procedure, so
        // that the second call sees what the procedure has just written. A machine deleted since
        // the listing gives a blank pair both times and so counts as unchanged.
        const auto marks = [&] {
            const std::vector<TFbRow> rows =
                run.db().select(tr, "select low_fillers, coalesce(low_snack, 0) from tbVM where id = ?", {TJValue(id)});
            return rows.empty() ? std::make_pair(QString(), 0)
                                : std::make_pair(planTaskText(rows[0][0]), rows[0][1].toInt());
        };
        const auto before = marks();
        run.db().execute(tr, "execute procedure ZX_VM_LOW_STOCK(?)", {TJValue(id)});
        const auto after = marks();
        tr.commit();
        // Only a change is logged: a machine that was short before and is short in the same way
        // now stays silent on repeated runs.
        if (before == after)
            continue;
        ++changed;
        // Both shortages are joined by a semicolon when they apply together. An empty text here
        // means the marks have been cleared, which is logged as enough goods.
        QString what;
        if (!after.first.isEmpty())
            what = QStringLiteral("не хватает ингредиентов в контейнерах %1").arg(after.first);
        if (after.second != 0)
            what += (what.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("не хватает товаров в ячейках");
        run.log(QStringLiteral("%1: %2").arg(name, what.isEmpty() ? QStringLiteral("товаров достаточно") : what));
    }
    run.log(QStringLiteral("Изменилась нехватка товаров у автоматов: %1").arg(changed));
}

void TOverdueRequestsTask::run(TStepRun& run)
{
    const QDateTime now = run.now();
    std::vector<TFbRow> rows;
    {
        TFbTransaction tr = run.db().startTransaction();
        // The left joins keep requests without a point or an employee in the report; a missing
        // point leaves its name blank, and a missing employee drops the bracketed part.
        rows = run.db().select(tr,
                               "select R.docNo, R.planned_dt, P.name, E.name from tbDocServiceRequest R "
                               "left join tbPoint P on P.id = R.point_id "
                               "left join tbEmployee E on E.id = R.employee_id "
                               "where R.isActual = 1 and R.isDeparture = 1 and R.real_dt is null "
                               "and R.planned_dt < ? order by R.planned_dt, R.id",
                               {TJValue::fromDateTime(now)});
        tr.commit();
    }
    int late = 0;
    for (const TFbRow& row : rows) {
        run.checkStop();
        const QDateTime planned = row[1].toDateTime();
        // Whole days, rounded down: a visit 95 hours late is 342000 seconds, which gives 3.
        const qint64 days = planned.secsTo(now) / 86400;
        const QString text = QStringLiteral("Заявка %1, %2: выезд был запланирован на %3%4")
                                 .arg(planTaskText(row[0]), planTaskText(row[2]), planTaskMoment(row[1]),
                                      row[3].isNull() ? QString() : QStringLiteral(" (") + planTaskText(row[3]) + QLatin1Char(')'));
        // The test compares moments, not the rounded day count, so a visit is late as soon as it
        // is more than kLateDays past its planned time, even by minutes. Late visits go to the
        // error log, but the task itself still ends normally.
        if (planned.addDays(TOverdueRequestsTask::kLateDays) < now) {
            ++late;
            run.logError(text + QStringLiteral(", просрочена на %1 дн.").arg(days));
        } else {
            run.log(text);
        }
    }
    run.log(QStringLiteral("Просроченных выездов: %1, из них более трёх дней: %2").arg(rows.size()).arg(late));
}

} // namespace zx
