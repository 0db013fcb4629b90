/*
 * Keeps the journal tbDocJourn in step with the document tables and hands documents to the posting
 * procedure of the database. InstallDocumentMachinery reads the tables from the catalogue, writes
 * triggers fitted to the columns each one has, then fills and prunes the journal for what was
 * written without them. From there on the triggers do the work inside the saving transaction. They
 * take the user from a variable of the connection, so SetSessionUser has to run before the saves
 * whose author the journal should name. The posting calls work in the caller's transaction, except
 * RepostHistory, which opens its own.
 */
#include "appserver/DocumentJournal.h"

#include "appserver/Schema.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace zx {

namespace {

bool journalRelationExists(TFbDatabase& db, TFbTransaction& tr, const char* name)
{
    return !db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?", {TJValue(QString::fromLatin1(name))})
                .isNull();
}

struct TDocumentTable {
    int tableId = 0;
    QString relation; // as the catalogue keeps it
    int relationId = 0;
    QHash<QString, int> textLength; // character columns and their lengths
    QSet<QString> fields;
};

// The journal's values of a document row; row is "new" in a trigger, an
// alias in a statement.
struct TJournalValues {
    // Parallel lists: values[i] is the SQL expression for columns[i].
    QStringList columns;
    QStringList values;
};

// Each journal column gets an expression whatever the table holds, with a fallback for a missing
// field, so the same insert and update texts fit every document table. With row "new", a table
// that has DOCDATE but no DOCDT yields cast(new."DOCDATE" as timestamp) for docDt.
TJournalValues journalValues(const TDocumentTable& t, const QString& row)
{
    auto col = [&](const char* field) { return row + QLatin1Char('.') + FbQuotedName(QLatin1String(field)); };
    auto has = [&](const char* field) { return t.fields.contains(QLatin1String(field)); };
    TJournalValues v;
    auto add = [&](const char* column, const QString& value) {
        v.columns << QLatin1String(column);
        v.values << value;
    };
    add("docNo", has("DOCNO") ? QStringLiteral("substring(%1 from 1 for 50)").arg(col("DOCNO")) : QStringLiteral("null"));
    add("docDt", has("DOCDT")     ? col("DOCDT")
                 : has("DOCDATE") ? QStringLiteral("cast(%1 as timestamp)").arg(col("DOCDATE"))
                                  : QStringLiteral("null"));
    for (const char* key : {"firm_id", "client_id", "currency_id"}) {
        const QByteArray upper = QByteArray(key).toUpper();
        add(key, has(upper.constData()) ? col(upper.constData()) : QStringLiteral("null"));
    }
    add("amount", has("AMOUNT") ? col("AMOUNT") : QStringLiteral("null"));
    add("note", has("NOTE") ? QStringLiteral("cast(substring(%1 from 1 for 1000) as varchar(1000))").arg(col("NOTE"))
                            : QStringLiteral("null"));
    // A null flag counts as not posted, but a table without the column counts as posted
    // throughout, the same reading journalTriggerBody uses.
    add("isActual", has("ISACTUAL") ? QStringLiteral("coalesce(%1, 0)").arg(col("ISACTUAL")) : QStringLiteral("1"));
    add("isDeleted", has("ISDELETED") ? QStringLiteral("coalesce(%1, 0)").arg(col("ISDELETED")) : QStringLiteral("0"));
    add("hasActError", has("ACTERROR") ? QStringLiteral("iif(coalesce(%1, '') = '', 0, 1)").arg(col("ACTERROR"))
                                       : QStringLiteral("0"));
    add("sys_furl", has("SYS_FURL") ? QStringLiteral("coalesce(%1, 0)").arg(col("SYS_FURL")) : QStringLiteral("0"));
    return v;
}

// SQL for the journal's key: document 345 of table 12 becomes 12-345. The triggers and the filling
// in InstallDocumentMachinery find rows by this text, and stored rows carry it, so its form has to
// stay the same everywhere.
QString journalKey(const TDocumentTable& t, const QString& row)
{
    return QStringLiteral("'%1-' || %2.\"ID\"").arg(t.tableId).arg(row);
}

// The body of the trigger that moves a document's journal row.
QString journalTriggerBody(const TDocumentTable& t)
{
    const TJournalValues v = journalValues(t, QStringLiteral("new"));
    QStringList sets;
    for (qsizetype i = 0; i < v.columns.size(); ++i)
        sets << v.columns[i] + QStringLiteral(" = ") + v.values[i];
    // A document table without isActual has every document posted.
    const bool postable = t.fields.contains(QStringLiteral("ISACTUAL"));
    const auto posted = [postable](const QString& row) {
        return postable ? QStringLiteral("%1.\"ISACTUAL\" = 1").arg(row) : QStringLiteral("1 = 1");
    };
    const bool dated = t.fields.contains(QStringLiteral("DOCDT")) || t.fields.contains(QStringLiteral("DOCDATE"));
    const QString date = t.fields.contains(QStringLiteral("DOCDT")) ? QStringLiteral("%1.\"DOCDT\"")
                                                                    : QStringLiteral("cast(%1.\"DOCDATE\" as timestamp)");
    // What the server writes itself (posting errors and results, attachment
    // counts, a document a posting rule makes) is no save of the document:
    // it keeps its saving time and breaks no posting order.
    QStringList changes;
    QStringList fields = t.fields.values();
    // A QSet has no stable order. Sorted, the same columns give the same trigger text at every
    // run, and installTrigger can see that nothing changed.
    fields.sort();
    for (const QString& f : fields) {
        if (f != QLatin1String("ACTERROR") && f != QLatin1String("ATTACHMENT_COUNT")
            && f != QLatin1String("WORKDAYS"))
            changes << QStringLiteral("new.%1 is distinct from old.%1").arg(FbQuotedName(f));
    }
    QString body;
    // In the trigger, saved is 1 for an insert or delete outside a posting rule, and for an update
    // outside one that changes at least one of the columns listed above. d collects the earliest
    // posted date the save touches, and k is first the key of the old row, then that of the new
    // one.
    body += QStringLiteral("as\n"
                           "declare k varchar(40);\n"
                           "declare u integer;\n"
                           "declare d timestamp;\n"
                           "declare saved smallint;\n"
                           "begin\n"
                           "  d = null;\n"
                           "  saved = iif(rdb$get_context('USER_TRANSACTION', 'ZX_POSTING_RULE') is null, 1, 0);\n"
                           "  if (updating) then\n"
                           "    saved = iif((%2) and saved = 1, 1, 0);\n"
                           "  if (deleting or updating) then\n"
                           "  begin\n"
                           "    k = %1;\n")
                .arg(journalKey(t, QStringLiteral("old")), changes.isEmpty() ? QStringLiteral("1 = 0")
                                                                             : changes.join(QStringLiteral(" or ")));
    if (dated)
        body += QStringLiteral("    if (saved = 1 and %1) then\n      d = %2;\n").arg(posted(QStringLiteral("old")),
                                                                                    date.arg(QStringLiteral("old")));
    // A changed ID changes the key as well: the old journal row goes, and the update further down
    // finds none under the new key and inserts one.
    body += QStringLiteral("    if (deleting or old.\"ID\" <> new.\"ID\") then\n"
                           "      delete from tbDocJourn where id = :k;\n"
                           "  end\n"
                           "  if (not deleting) then\n"
                           "  begin\n"
                           "    k = %1;\n")
                .arg(journalKey(t, QStringLiteral("new")));
    // The earlier of the old and new dates wins. A posted document moved from 10 March to 5 March
    // gives 5 March; moved to 20 March it gives 10 March. Unposted before and after, it leaves d
    // null.
    if (dated)
        body += QStringLiteral("    if (saved = 1 and %1 and (d is null or %2 < d)) then\n      d = %2;\n")
                    .arg(posted(QStringLiteral("new")), date.arg(QStringLiteral("new")));
    // Updating first keeps the sys_user_id and sys_ins of an existing row, which the update does
    // not name. A row that has to be inserted gets the present time even when saved is 0, as there
    // is no earlier one to keep. The look-up in tbUser yields null when the session names no user
    // or one that table lacks.
    body += QStringLiteral("    update tbDocJourn set %1, postingDt = iif(:saved = 1, current_timestamp, postingDt) "
                           "where id = :k;\n"
                           "    if (row_count = 0) then\n"
                           "    begin\n"
                           "      u = (select id from tbUser where id = "
                           "cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer));\n"
                           "      insert into tbDocJourn (id, table_id, docId, %2, sys_user_id, sys_ins, postingDt)\n"
                           "        values (:k, %3, new.\"ID\", %4, :u, current_timestamp, current_timestamp);\n"
                           "    end\n"
                           "  end\n")
                .arg(sets.join(QStringLiteral(", ")), v.columns.join(QStringLiteral(", ")))
                .arg(t.tableId)
                .arg(v.values.join(QStringLiteral(", ")));
    // Reached on insert, update and delete alike, with d null when no posted date was touched.
    body += QStringLiteral("  execute procedure ZX_POSTING_SAVED(:k, :d);\n"
                           "end");
    return body;
}

// The body of the trigger that numbers a document inserted without a number.
QString numberTriggerBody(const TDocumentTable& t)
{
    const QString date = t.fields.contains(QStringLiteral("DOCDT"))     ? QStringLiteral("new.\"DOCDT\"")
                         : t.fields.contains(QStringLiteral("DOCDATE")) ? QStringLiteral("new.\"DOCDATE\"")
                                                                        : QStringLiteral("null");
    // The author is the session's user unless the client names one.
    const QString author = t.fields.contains(QStringLiteral("SYS_USER_ID"))
        ? QStringLiteral("  if (new.\"SYS_USER_ID\" is null) then\n"
                         "    new.\"SYS_USER_ID\" = (select id from tbUser where id = "
                         "cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer));\n")
        : QString();
    // The arg calls bind to the last literal alone, so the author part is joined in untouched. The
    // length of the DOCNO column goes along as third argument, and a null result leaves the
    // document without a new number.
    return QStringLiteral("as\n"
                          "declare n varchar(200);\n"
                          "begin\n")
        + author
        + QStringLiteral("  if (new.\"DOCNO\" is null or trim(new.\"DOCNO\") = '') then\n"
                          "  begin\n"
                          "    execute procedure ZX_NEXT_DOCNO(%1, %2, %3) returning_values :n;\n"
                          "    if (n is not null) then\n"
                          "      new.\"DOCNO\" = n;\n"
                          "  end\n"
                          "end")
        .arg(t.tableId)
        .arg(date)
        .arg(t.textLength.value(QStringLiteral("DOCNO")));
}

std::vector<TDocumentTable> documentTables(TFbDatabase& db, TFbTransaction& tr)
{
    std::vector<TDocumentTable> tables;
    const auto rows = db.select(tr, "select t.id, trim(r.rdb$relation_name), r.rdb$relation_id from tbTable t "
                                    "join rdb$relations r on r.rdb$relation_name = t.name "
                                    "or r.rdb$relation_name = upper(t.name) "
                                    "where t.tableType_id = 3 and r.rdb$view_blr is null order by t.id");
    // The join accepts a name as written or in upper case, so two entries of tbTable, say Orders
    // and ORDERS, can lead to one relation. The lower id wins through the order by, and the
    // relation gets one set of triggers.
    QSet<QString> seen;
    for (const TFbRow& row : rows) {
        TDocumentTable t;
        t.tableId = row[0].toInt();
        t.relation = row[1].toString();
        t.relationId = row[2].toInt();
        if (seen.contains(t.relation))
            continue;
        seen.insert(t.relation);
        bool integerKey = false;
        for (const TFbRow& f : db.select(tr,
                                         "select trim(rf.rdb$field_name), f.rdb$field_type, "
                                         "coalesce(f.rdb$character_length, f.rdb$field_length) "
                                         "from rdb$relation_fields rf "
                                         "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                         "where rf.rdb$relation_name = ?",
                                         {TJValue(t.relation)})) {
            const QString name = f[0].toString();
            const int type = f[1].toInt();
            t.fields.insert(name);
            if (type == 14 || type == 37) // CHAR, VARCHAR
                t.textLength.insert(name, f[2].toInt());
            if (name == QLatin1String("ID") && (type == 7 || type == 8 || type == 16))
                integerKey = true;
        }
        // The journal keeps integer document ids only.
        if (integerKey)
            tables.push_back(std::move(t));
    }
    return tables;
}

// Creates or alters a trigger unless its text is already the one wanted.
void installTrigger(TFbDatabase& db, const QString& name, const QString& relation, const QString& kind,
                    int position, const QString& body)
{
    {
        // The look-up sits in a block of its own so that its transaction is gone before the
        // trigger is altered. A disabled trigger is not found here and is therefore written again
        // as active.
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        const TJValue source = db.selectValue(
            tr, "select rdb$trigger_source from rdb$triggers where rdb$trigger_name = ? and rdb$relation_name = ? "
                "and coalesce(rdb$trigger_inactive, 0) = 0",
            {TJValue(name), TJValue(relation)});
        if (!source.isNull() && source.toString().trimmed() == body.trimmed())
            return;
    }
    // The body is filled in last, so that nothing within it can be taken for a place still to
    // fill.
    db.executeCommitted(toCp1251(QStringLiteral("create or alter trigger %1 for %2 active %3 position %4 %5")
                                     .arg(FbQuotedName(name), FbQuotedName(relation), kind)
                                     .arg(position)
                                     .arg(body)));
}

} // namespace

// Can be run repeatedly: triggers that already have the wanted text stay, and the journal
// statements touch just the rows out of step. Without tbTable or tbDocJourn it does nothing. The
// triggers come before the filling, so that documents saved from then on keep their own rows while
// older ones are added.
void InstallDocumentMachinery(TFbDatabase& db)
{
    std::vector<TDocumentTable> tables;
    QStringList stale;
    {
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        if (!journalRelationExists(db, tr, "TBTABLE") || !journalRelationExists(db, tr, "TBDOCJOURN"))
            return;
        tables = documentTables(db, tr);
        // The trigger names the present tables call for. A trigger with one of the two prefixes
        // that is not among them is dropped below, so the prefixes are reserved for triggers made
        // here.
        QSet<QString> wanted;
        for (const TDocumentTable& t : tables) {
            wanted.insert(FbObjectName(QStringLiteral("ZXDJ$"), t.relation, t.relationId));
            wanted.insert(FbObjectName(QStringLiteral("ZXDN$"), t.relation, t.relationId));
        }
        for (const TFbRow& row : db.select(tr, "select trim(rdb$trigger_name) from rdb$triggers "
                                               "where rdb$trigger_name starting with 'ZXDJ$' "
                                               "or rdb$trigger_name starting with 'ZXDN$'")) {
            if (!wanted.contains(row[0].toString()))
                stale << row[0].toString();
        }
    }
    for (const QString& name : stale)
        db.executeCommitted(toCp1251(QStringLiteral("drop trigger %1").arg(FbQuotedName(name))));

    for (const TDocumentTable& t : tables) {
        installTrigger(db, FbObjectName(QStringLiteral("ZXDJ$"), t.relation, t.relationId), t.relation,
                       QStringLiteral("after insert or update or delete"), 31000, journalTriggerBody(t));
        const QString numbering = FbObjectName(QStringLiteral("ZXDN$"), t.relation, t.relationId);
        // textLength holds character columns alone, so a DOCNO of another type gets no numbering
        // trigger.
        if (t.textLength.contains(QStringLiteral("DOCNO")))
            installTrigger(db, numbering, t.relation, QStringLiteral("before insert"), 10, numberTriggerBody(t));
    }

    // Rows for documents written while no trigger kept them, and none for
    // documents or tables that are gone.
    TFbTransaction tr = db.startTransaction();
    QStringList ids;
    for (const TDocumentTable& t : tables) {
        ids << QString::number(t.tableId);
        TJournalValues v = journalValues(t, QStringLiteral("d"));
        // No session saw these written: their author is the one the
        // document names, as the journal would have had it.
        if (t.fields.contains(QStringLiteral("SYS_USER_ID"))) {
            v.columns << QStringLiteral("sys_user_id");
            v.values << QStringLiteral("(select id from tbUser where id = d.\"SYS_USER_ID\")");
        }
        // The not exists test leaves the rows written by the triggers alone. The key expression
        // fills both places marked %2, so the id inserted and the id tested agree.
        db.execute(tr, toCp1251(QStringLiteral("insert into tbDocJourn (id, table_id, docId, %1, sys_ins, postingDt) "
                                               "select %2, %3, d.\"ID\", %4, current_timestamp, current_timestamp "
                                               "from %5 d where not exists "
                                               "(select 1 from tbDocJourn j where j.id = %2)")
                                    .arg(v.columns.join(QStringLiteral(", ")), journalKey(t, QStringLiteral("d")))
                                    .arg(t.tableId)
                                    .arg(v.values.join(QStringLiteral(", ")), FbQuotedName(t.relation))));
        db.execute(tr, toCp1251(QStringLiteral("delete from tbDocJourn j where j.table_id = %1 and not exists "
                                               "(select 1 from %2 d where d.\"ID\" = j.docId)")
                                    .arg(t.tableId)
                                    .arg(FbQuotedName(t.relation))));
    }
    // With no document tables the list would be empty, and "not in ()" is not valid SQL; every
    // journal row is then an orphan anyway.
    db.execute(tr, toCp1251(ids.isEmpty() ? QStringLiteral("delete from tbDocJourn")
                                          : QStringLiteral("delete from tbDocJourn where table_id not in (%1)")
                                                .arg(ids.join(QStringLiteral(", ")))));
    tr.commit();
}

// Returns 0 when the name is no registered document table, which PostSavedDocuments reads as
// nothing to post. Case is ignored.
int DocumentTableId(TFbDatabase& db, TFbTransaction& tr, const QString& table)
{
    const TJValue id = db.selectValue(tr, "select first 1 id from tbTable where tableType_id = 3 "
                                          "and (name = ? or upper(name) = upper(?))",
                                      {TJValue(table), TJValue(table)});
    return id.isNull() ? 0 : id.toInt();
}

void PostDocument(TFbDatabase& db, TFbTransaction& tr, int tableId, qint64 docId)
{
    db.execute(tr, "execute procedure ZX_POST_DOCUMENT(?, ?)", {TJValue(tableId), TJValue(docId)});
}

// Posts those of the saved records that are documents, in the order given. A database without the
// posting procedure is passed over silently.
void PostSavedDocuments(TFbDatabase& db, TFbTransaction& tr,
                        const std::vector<std::pair<QString, qint64>>& tableAndKey)
{
    if (tableAndKey.empty())
        return;
    if (db.selectValue(tr, "select 1 from rdb$procedures where rdb$procedure_name = 'ZX_POST_DOCUMENT'").isNull())
        return;
    // Table ids by name, with 0 kept for tables that hold no documents, so each name is looked up
    // once however many records it brings.
    QHash<QString, int> ids;
    for (const auto& [table, key] : tableAndKey) {
        auto it = ids.find(table);
        if (it == ids.end())
            it = ids.insert(table, DocumentTableId(db, tr, table));
        if (*it > 0 && key > 0)
            PostDocument(db, tr, *it, key);
    }
}

// Sets the flag in the document's own table, so that the table's triggers run. For the journal's
// trigger the step from 0 to 1 is a save like any other outside a posting rule, and d becomes the
// document's date. A table without ISACTUAL is left alone, and a document already at 1 is not
// written again.
void SetDocumentPosted(TFbDatabase& db, TFbTransaction& tr, int tableId, qint64 docId)
{
    const TJValue relation = db.selectValue(
        tr, "select first 1 trim(r.rdb$relation_name) from tbTable t "
            "join rdb$relations r on r.rdb$relation_name = t.name or r.rdb$relation_name = upper(t.name) "
            "join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name and f.rdb$field_name = 'ISACTUAL' "
            "where t.id = ?",
        {TJValue(tableId)});
    if (relation.isNull())
        return;
    db.execute(tr, toCp1251(QStringLiteral("update %1 set \"ISACTUAL\" = 1 where \"ID\" = ? and \"ISACTUAL\" = 0")
                                .arg(FbQuotedName(relation.toString()))),
               {TJValue(docId)});
}

// The variable is in the USER_SESSION space and so outlives this transaction, serving the later
// saves of the connection. An id of 0 or below clears it, and the triggers then find no user.
void SetSessionUser(TFbDatabase& db, int userId)
{
    TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
    db.selectValue(tr, "select rdb$set_context('USER_SESSION', 'ZX_USER_ID', cast(? as varchar(20))) from rdb$database",
                   {userId > 0 ? TJValue(QString::number(userId)) : TJValue()});
    tr.commit();
}

// The mark is in the USER_TRANSACTION space and ends with tr: it needs no clearing, but has to be
// set in the same transaction as the posting it is meant for.
void MarkReposting(TFbDatabase& db, TFbTransaction& tr)
{
    db.selectValue(tr, "select rdb$set_context('USER_TRANSACTION', 'ZX_REPOSTING', '1') from rdb$database");
}

// Works in one transaction, committed after the last document, so an error on the way leaves the
// commit undone.
void RepostHistory(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    if (!journalRelationExists(db, tr, "TBDOCJOURN")
        || db.selectValue(tr, "select 1 from rdb$procedures where rdb$procedure_name = 'ZX_POST_DOCUMENT'").isNull())
        return;
    MarkReposting(db, tr);
    // Date comes first, so that a document is posted after those dated before it; table and
    // document id settle equal dates and make the order repeatable. Documents of tables without
    // ISACTUAL take part, as their journal rows hold 1.
    const auto docs = db.select(tr, "select table_id, docId from tbDocJourn where isActual = 1 and isDeleted = 0 "
                                    "order by docDt, table_id, docId");
    for (const TFbRow& doc : docs)
        PostDocument(db, tr, doc[0].toInt(), doc[1].toInt64());
    tr.commit();
}

} // namespace zx
