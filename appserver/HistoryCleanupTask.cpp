/*
 * Deletes history rows up to the end of a given day. The date is checked first, then the existing
 * history tables of marked tables are listed, and each is cleared in a transaction of its own, so
 * a failure part way keeps the deletions already committed.
 */
#include "appserver/HistoryCleanupTask.h"

#include "appserver/Schema.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QStringList>

namespace zx {

void THistoryCleanupTask::run(TStepRun& run)
{
    const QDateTime upTo = run.dateTime(QStringLiteral("UpTo"));
    if (!upTo.isValid())
        throw Error(QStringLiteral("Не указана дата, по которую удаляется история."));
    // The whole day named is cleared.
    const QDateTime before(upTo.date().addDays(1), QTime(0, 0));
    // The bound is the midnight after the named day. Yesterday gives today 00:00 and passes; today
    // gives tomorrow 00:00 and is refused.
    if (before > run.now())
        throw Error(QStringLiteral("История удаляется только по прошедший день, а указано %1.")
                        .arg(upTo.date().toString(QStringLiteral("dd.MM.yyyy"))));
    QStringList tables;
    {
        TFbTransaction tr = run.db().startTransaction();
        // The inner join leaves out marked tables that have no history table yet.
        for (const TFbRow& row : run.db().select(
                 tr, "select trim(r.rdb$relation_name) from tbTable t join rdb$relations r "
                     "on upper(r.rdb$relation_name) = upper('H' || t.name) where t.hasHistoryTable = 1 order by 1"))
            tables << row[0].toString();
        tr.commit();
    }
    qint64 total = 0;
    for (const QString& table : tables) {
        run.step(QStringLiteral("Таблица %1").arg(table));
        TFbTransaction tr = run.db().startTransaction();
        // The comparison is strict, so a row stamped exactly at the bounding midnight stays.
        const qint64 n = run.db().execute(
            tr, toCp1251(QStringLiteral("delete from %1 where tm < ?").arg(FbQuotedName(table))),
            {TJValue::fromDateTime(before)});
        tr.commit();
        total += n;
        if (n > 0)
            run.log(QStringLiteral("%1: удалено записей %2").arg(table).arg(n));
    }
    run.log(QStringLiteral("Удалено записей истории по %1: %2")
                .arg(upTo.date().toString(QStringLiteral("dd.MM.yyyy")))
                .arg(total));
}

} // namespace zx
