/*
 * Gives the registered tables the column and triggers by which exchange plans know what they still
 * have to send. It lists the tables that lack the column in one transaction, then alters each and
 * adds two triggers. The triggers compute the plans' bits when they fire, so a plan added later is
 * counted without reinstalling them.
 */
#include "appserver/ExchangeSync.h"

#include "appserver/Schema.h"
#include "core/text/CodePage.h"

#include <QString>

namespace zx {

void InstallSyncMachinery(TFbDatabase& db)
{
    struct TTable {
        qint64 id;
        QString name;
        int relationId;
    };
    std::vector<TTable> tables;
    {
        TFbTransaction tr = db.startTransaction();
        // A schema of a test may have no table register or no exchange at all.
        for (const char* needed : {"TBTABLE", "TBEXCHANGEPLAN", "TBSYNCDELETION"})
            if (db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?",
                               {TJValue(QLatin1String(needed))})
                    .isNull())
                return;
        // Only plain names: they go into the statements below as they are.
        for (const TFbRow& r : db.select(tr,
                                         "select t.id, trim(r.rdb$relation_name), r.rdb$relation_id from tbTable t "
                                         "join rdb$relations r on r.rdb$relation_name = upper(t.name) "
                                         "where t.isSynchronized = 1 and r.rdb$view_blr is null "
                                         "and exists(select 1 from rdb$relation_fields f where f.rdb$relation_name = "
                                         "r.rdb$relation_name and f.rdb$field_name = 'ID') "
                                         "and not exists(select 1 from rdb$relation_fields f where f.rdb$relation_name = "
                                         "r.rdb$relation_name and f.rdb$field_name = 'SYNC_UNLOAD')"))
            tables.push_back({r[0].toInt64(), r[1].toString(), r[2].toInt()});
        tr.commit();
    }
    // As long as each plan has a bit of its own, the sum of the masks is their union: 1, 2 and 4
    // give 7. With no plans it is 0.
    static const QString kPlansBits =
        QStringLiteral("coalesce((select sum(mask) from tbExchangePlan where mask > 0), 0)");
    for (const TTable& t : tables) {
        bool plain = !t.name.isEmpty();
        // The system tables hold unquoted names in upper case, so a lower-case letter means a
        // quoted name, and the table is skipped.
        for (const QChar c : t.name)
            plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
        if (!plain)
            continue;
        db.executeCommitted(
            toCp1251(QStringLiteral("alter table %1 add sync_unload bigint default 0 not null").arg(t.name)));
        // An update that leaves sync_unload alone marks the record for each plan again; one that
        // changes it is kept. With old bits 7, an unloading that writes 5 leaves 5, and the next
        // ordinary save makes it 7.
        db.executeCommitted(toCp1251(
            QStringLiteral("create or alter trigger %1 for %2 active before insert or update position 20 as\n"
                           "begin\n"
                           "  if (inserting or new.sync_unload is not distinct from old.sync_unload) then\n"
                           "    new.sync_unload = %3;\n"
                           "end")
                .arg(FbQuotedName(FbObjectName(QStringLiteral("ZXSU$"), t.name, t.relationId)), t.name, kPlansBits)));
        // With no plan to tell, a deletion leaves no row.
        db.executeCommitted(toCp1251(
            QStringLiteral("create or alter trigger %1 for %2 active after delete position 20 as\n"
                           "begin\n"
                           "  insert into tbSyncDeletion (table_id, rec_id, sync_unload)\n"
                           "    select %4, old.id, b.bits from (select %3 as bits from rdb$database) b "
                           "where b.bits <> 0;\n"
                           "end")
                .arg(FbQuotedName(FbObjectName(QStringLiteral("ZXSD$"), t.name, t.relationId)), t.name, kPlansBits)
                .arg(t.id)));
    }
}

} // namespace zx
