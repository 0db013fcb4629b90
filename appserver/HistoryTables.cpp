/*
 * Installs change history for the tables marked in tbTable. One pass over the catalogue collects
 * the usable tables with their fields and sets aside refusals; triggers that no longer belong to
 * such a table are then dropped. After that each table gets its creation columns and creation
 * trigger, its history table or the columns that one lacks, and last the trigger that writes
 * history rows. The order matters, because the trigger texts name columns that must already exist.
 * Names are compared in the catalogue's form, while the written spelling is used for new columns
 * and tables and recorded in TNameCase.
 */
#include "appserver/HistoryTables.h"

#include "appserver/NameCase.h"
#include "appserver/Schema.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QSet>

namespace zx {

namespace {

// Firebird 3 limits object names to 31 characters.
constexpr int kHistoryMaxName = 31;

struct THistoryField {
    QString name;    // as the catalogue keeps it
    QString type;    // SQL type text of its history columns
};

struct THistorySource {
    QString written;   // tbTable.name
    QString relation;  // as the catalogue keeps it
    int relationId = 0;
    // Type of the table's ID column, reused for rec_id; empty when no usable ID was found, which
    // refuses the table.
    QString keyType;
    bool hasSysIns = false;
    bool hasSysUser = false;
    std::vector<THistoryField> fields;
};

// The SQL type of a column from its catalogue description; empty when the
// history cannot keep such a column.
QString historyTypeText(const TFbRow& f)
{
    // The indexes follow the select list in InstallHistoryMachinery: 0 is the field name, 1 to 6
    // describe the type, 7 is the computed expression. Change both together.
    const int blr = f[1].toInt();
    const int subType = f[2].isNull() ? 0 : f[2].toInt();
    const int charLength = f[3].isNull() ? 0 : f[3].toInt();
    const int precision = f[4].isNull() ? 0 : f[4].toInt();
    const int scale = f[5].isNull() ? 0 : f[5].toInt();
    const QString charset = f[6].isNull() ? QString() : f[6].toString().trimmed();
    const QString withCharset = charset.isEmpty() ? QString() : QStringLiteral(" character set ") + charset;
    switch (blr) {
    case 7:
    case 8:
    case 16:
        // The catalogue keeps decimals as a negative scale: precision 10 with scale -2 becomes
        // numeric(10, 2), and an unknown precision becomes 18.
        if (scale < 0)
            return QStringLiteral("numeric(%1, %2)").arg(precision > 0 ? precision : 18).arg(-scale);
        return blr == 7 ? QStringLiteral("smallint") : blr == 8 ? QStringLiteral("integer") : QStringLiteral("bigint");
    case 10: return QStringLiteral("float");
    case 27: return scale < 0 ? QStringLiteral("numeric(%1, %2)").arg(precision > 0 ? precision : 15).arg(-scale)
                              : QStringLiteral("double precision");
    case 12: return QStringLiteral("date");
    case 13: return QStringLiteral("time");
    case 35: return QStringLiteral("timestamp");
    case 23: return QStringLiteral("boolean");
    case 14: return QStringLiteral("char(%1)").arg(qMax(charLength, 1)) + withCharset;
    case 37: return QStringLiteral("varchar(%1)").arg(qMax(charLength, 1)) + withCharset;
    case 261:
        // A character set is added for text blobs (sub_type 1) alone; other blobs hold no
        // characters.
        return QStringLiteral("blob sub_type %1").arg(subType) + (subType == 1 ? withCharset : QString());
    // The empty text makes the installer skip such a column, or refuse the table when the column
    // is its ID.
    default: return QString();
    }
}

bool historyRelationExists(TFbDatabase& db, TFbTransaction& tr, const QString& name)
{
    return !db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?", {TJValue(name)}).isNull();
}

// By name, the fields a history keeps: not the key, which is rec_id, nor
// secrets, nor the record's creation, which every history row carries in
// columns of its own. (Computed fields, which follow from the others, are
// left out by their definition.)
bool historyKeepsField(const QString& name)
{
    // The comparison is case-sensitive and expects the upper case in which the catalogue keeps
    // unquoted names.
    return name != QLatin1String("ID") && name != QLatin1String("PASSWORD") && name != QLatin1String("SYS_INS")
           && name != QLatin1String("SYS_USER_ID");
}

// The user logged in on the changing connection, when he still exists.
QString historySessionUser()
{
    // Yields null when the session variable is unset or names a deleted user, so the change is
    // still recorded, without a user.
    return QStringLiteral("(select id from tbUser where id = "
                          "cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer))");
}

// The moment of the transaction's changes: a card saved with its lines in one
// transaction is one moment of its history, whatever the time its
// statements took.
QString historyMomentText()
{
    // The first trigger to fire in a transaction stores the time and later ones read it back. The
    // fragment needs the variables t and c declared by the body around it; c merely receives the
    // result of rdb$set_context.
    return QStringLiteral("  t = cast(rdb$get_context('USER_TRANSACTION', 'ZX_HISTORY_TM') as timestamp);\n"
                          "  if (t is null) then\n"
                          "  begin\n"
                          "    t = current_timestamp;\n"
                          "    c = rdb$set_context('USER_TRANSACTION', 'ZX_HISTORY_TM', t);\n"
                          "  end\n");
}

QString historyTableOf(const QString& relation)
{
    return QStringLiteral("H") + relation;
}

// Builds the body of the trigger that writes history rows. An update inserts a row when at least
// one kept field differs; with no kept fields the condition becomes 1 = 0, so updates write
// nothing. Column names and values are built as parallel lists, so their order has to stay the
// same on both sides.
QString historyTriggerBody(const THistorySource& t, const QString& history)
{
    auto q = [](const QString& n) { return FbQuotedName(n); };
    const QString h = q(history);
    QStringList oldCols, newCols, chCols;
    for (const THistoryField& f : t.fields) {
        oldCols << q(QStringLiteral("OLD_") + f.name);
        newCols << q(QStringLiteral("NEW_") + f.name);
        chCols << q(QStringLiteral("CH_") + f.name);
    }
    // The creation columns are copied from the changed record itself: from new on an update, from
    // old on a deletion.
    auto rowOf = [](const QString& row) { return QStringLiteral("%1.\"SYS_INS\", %1.\"SYS_USER_ID\"").arg(row); };
    QStringList updValues, delValues, changed;
    for (const THistoryField& f : t.fields) {
        const QString n = q(f.name);
        // "is distinct from" treats null as a value: null to 5 counts as a change, null to null
        // does not. A plain <> would miss the first. For a change from 1 to 2 the three values are
        // 1, 2, 1.
        updValues << QStringLiteral("old.%1, new.%1, iif(new.%1 is distinct from old.%1, 1, 0)").arg(n);
        delValues << QStringLiteral("old.%1").arg(n);
        changed << QStringLiteral("new.%1 is distinct from old.%1").arg(n);
    }
    QStringList updCols;
    // Interleaved as old, new, ch for each field, matching the triples in updValues.
    for (qsizetype i = 0; i < newCols.size(); ++i)
        updCols << oldCols[i] << newCols[i] << chCols[i];
    const QString sep = QStringLiteral(",\n      ");
    QString body = QStringLiteral("as\n"
                                  "declare u integer;\n"
                                  "declare t timestamp;\n"
                                  "declare c integer;\n"
                                  "begin\n"
                                  "  u = %1;\n")
                       .arg(historySessionUser())
                   + historyMomentText();
    // A record's creation is its own sys_ins and sys_user_id: the history
    // keeps what happened to it afterwards.
    body += QStringLiteral("  if (updating) then\n"
                           "  begin\n"
                           "    if (%1) then\n"
                           "      insert into %2 (\"TM\", \"SYS_INS\", \"SYS_USER_ID\", \"USER_ID\", \"REC_ID\", \"ISDELETED\"%3)\n"
                           "        values (:t, %4, :u, new.\"ID\", 0%5);\n"
                           "  end\n")
                .arg(changed.isEmpty() ? QStringLiteral("1 = 0") : changed.join(QStringLiteral("\n      or ")), h,
                     updCols.isEmpty() ? QString() : QStringLiteral(", ") + updCols.join(QStringLiteral(", ")),
                     rowOf(QStringLiteral("new")),
                     updValues.isEmpty() ? QString() : sep + updValues.join(sep));
    // The else branch takes whatever is not an update as a deletion, so this body must not be
    // installed for inserts. Only the OLD_ columns are named: NEW_ stays null and CH_ takes its
    // default 0.
    body += QStringLiteral("  else\n"
                           "    insert into %1 (\"TM\", \"SYS_INS\", \"SYS_USER_ID\", \"USER_ID\", \"REC_ID\", \"ISDELETED\"%2)\n"
                           "      values (:t, %3, :u, old.\"ID\", 1%4);\n"
                           "end")
                .arg(h, oldCols.isEmpty() ? QString() : QStringLiteral(", ") + oldCols.join(QStringLiteral(", ")),
                     rowOf(QStringLiteral("old")),
                     delValues.isEmpty() ? QString() : sep + delValues.join(sep));
    return body;
}

// Fills the creation of a new record where the statement left it empty.
QString historyCreationBody()
{
    // Assigns to new, so it works only in a before trigger. Values given by the statement are kept
    // because each assignment is guarded by a null test.
    return QStringLiteral("as\n"
                          "declare t timestamp;\n"
                          "declare c integer;\n"
                          "begin\n")
           + historyMomentText()
           + QStringLiteral("  if (new.\"SYS_INS\" is null) then\n"
                          "    new.\"SYS_INS\" = t;\n"
                          "  if (new.\"SYS_USER_ID\" is null) then\n"
                          "    new.\"SYS_USER_ID\" = %1;\n"
                          "end")
        .arg(historySessionUser());
}

// Creates the trigger or replaces it when its text differs, so a repeated start changes no
// metadata without need. An inactive trigger, or one of that name on another table, does not count
// as present.
void historyInstallTrigger(TFbDatabase& db, const QString& name, const QString& relation, const QString& body,
                           const char* kind = "after insert or update or delete position 31500")
{
    {
        // The block ends this transaction before the trigger is altered below.
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        const TJValue source = db.selectValue(
            tr, "select rdb$trigger_source from rdb$triggers where rdb$trigger_name = ? and rdb$relation_name = ? "
                "and coalesce(rdb$trigger_inactive, 0) = 0",
            {TJValue(name), TJValue(relation)});
        if (!source.isNull() && source.toString().trimmed() == body.trimmed())
            return;
    }
    db.executeCommitted(toCp1251(QStringLiteral("create or alter trigger %1 for %2 active %3 %4")
                                     .arg(FbQuotedName(name), FbQuotedName(relation), QLatin1String(kind), body)));
}

} // namespace

bool IsHistoryTableName(const QString& engineName, const QStringList& userTables)
{
    // "HTBUSER" is a history table when "TBUSER" is in the list; a user table "HOUSE" is not one
    // unless "OUSE" exists too. A bare "H" is ruled out by the size.
    return engineName.size() > 1 && engineName.startsWith(QLatin1Char('H')) && userTables.contains(engineName.mid(1));
}

QStringList InstallHistoryMachinery(TFbDatabase& db, TNameCase* givenNames)
{
    QStringList refusals;
    std::vector<THistorySource> sources;
    QStringList stale;
    {
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        // TBUSER is required as well, because the generated triggers select from tbUser.
        if (!historyRelationExists(db, tr, QStringLiteral("TBTABLE"))
            || !historyRelationExists(db, tr, QStringLiteral("TBUSER")))
            return refusals;
        // tbTable may hold a name exactly as the catalogue does or in mixed case, so both forms
        // are tried. Views and system tables are left out.
        const auto rows = db.select(tr, "select t.name, trim(r.rdb$relation_name), r.rdb$relation_id from tbTable t "
                                        "join rdb$relations r on r.rdb$relation_name = t.name "
                                        "or r.rdb$relation_name = upper(t.name) "
                                        "where t.hasHistoryTable = 1 and r.rdb$view_blr is null "
                                        "and coalesce(r.rdb$system_flag, 0) = 0 order by t.id");
        QSet<QString> seen;
        for (const TFbRow& row : rows) {
            THistorySource t;
            t.written = row[0].toString().trimmed();
            t.relation = row[1].toString();
            t.relationId = row[2].toInt();
            // Two tbTable rows, or both forms of one name, can lead to the same relation; the
            // first by t.id wins.
            if (seen.contains(t.relation))
                continue;
            seen.insert(t.relation);
            QStringList tooLong;
            const QString history = historyTableOf(t.relation);
            // A 30-character table name gives exactly 31 with the H and fits; one of 31 does not.
            if (history.size() > kHistoryMaxName)
                tooLong << QStringLiteral("h") + t.written;
            const auto fields = db.select(
                tr,
                "select trim(rf.rdb$field_name), f.rdb$field_type, f.rdb$field_sub_type, f.rdb$character_length, "
                "f.rdb$field_precision, f.rdb$field_scale, trim(cs.rdb$character_set_name), f.rdb$computed_blr "
                "from rdb$relation_fields rf "
                "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
                "where rf.rdb$relation_name = ? order by rf.rdb$field_position",
                {TJValue(t.relation)});
            for (const TFbRow& f : fields) {
                const QString name = f[0].toString();
                // ID is not a history field, but its type is needed for rec_id.
                if (name == QLatin1String("ID")) {
                    t.keyType = historyTypeText(f);
                    continue;
                }
                // Noted before the filter below, which drops both creation columns from the kept
                // fields.
                if (name == QLatin1String("SYS_INS"))
                    t.hasSysIns = true;
                if (name == QLatin1String("SYS_USER_ID"))
                    t.hasSysUser = true;
                if (!historyKeepsField(name) || !f[7].isNull())
                    continue;
                const QString type = historyTypeText(f);
                if (type.isEmpty())
                    continue;
                // OLD_ and NEW_ are the longest prefixes, so checking one covers all three: a
                // 27-character field gives 31 and fits, 28 does not. Names are collected so that
                // one refusal lists them all.
                if (QStringLiteral("OLD_").size() + name.size() > kHistoryMaxName)
                    tooLong << QStringLiteral("old_") + name;
                t.fields.push_back({name, type});
            }
            if (t.keyType.isEmpty()) {
                refusals << QStringLiteral("Таблица %1 не ведёт историю изменений: у неё нет поля id.").arg(t.written);
                continue;
            }
            if (!tooLong.isEmpty()) {
                refusals << QStringLiteral("Таблица %1 не ведёт историю изменений: имена %2 длиннее %3 символов.")
                                .arg(t.written, tooLong.join(QStringLiteral(", ")))
                                .arg(kHistoryMaxName);
                continue;
            }
            sources.push_back(std::move(t));
        }
        // Built from the accepted tables alone, so triggers of tables switched off or refused
        // above are found stale and dropped. The relation id is part of the name's input, as it is
        // at installation; the two calls must agree.
        QSet<QString> wanted;
        for (const THistorySource& t : sources) {
            wanted.insert(FbObjectName(QStringLiteral("ZXHI$"), t.relation, t.relationId));
            wanted.insert(FbObjectName(QStringLiteral("ZXHS$"), t.relation, t.relationId));
        }
        for (const TFbRow& row : db.select(tr, "select trim(rdb$trigger_name) from rdb$triggers "
                                               "where rdb$trigger_name starting with 'ZXHI$' "
                                               "or rdb$trigger_name starting with 'ZXHS$'")) {
            if (!wanted.contains(row[0].toString()))
                stale << row[0].toString();
        }
    }
    for (const QString& name : stale)
        db.executeCommitted(toCp1251(QStringLiteral("drop trigger %1").arg(FbQuotedName(name))));

    // Declared outside the branch because names may refer to it until the end. It stays empty when
    // there are no sources, and then nothing reads it.
    TNameCase storedNames;
    if (!givenNames && !sources.empty()) {
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        storedNames = TNameCase::load(db, tr);
    }
    TNameCase& names = givenNames ? *givenNames : storedNames;
    bool namesChanged = false;
    for (const THistorySource& t : sources) {
        const QString history = historyTableOf(t.relation);
        auto written = [&](const QString& field) { return names.written(field); };
        // Both triggers refer to SYS_INS and SYS_USER_ID, so missing ones are added first. When
        // both are missing the statement reads: add sys_ins timestamp, add sys_user_id integer.
        if (!t.hasSysIns || !t.hasSysUser) {
            QStringList creation;
            if (!t.hasSysIns)
                creation << QStringLiteral("sys_ins timestamp");
            if (!t.hasSysUser)
                creation << QStringLiteral("sys_user_id integer");
            const QByteArray bytes = toCp1251(QStringLiteral("alter table %1 add %2")
                                                  .arg(FbQuotedName(t.relation), creation.join(QStringLiteral(", add "))));
            db.executeCommitted(bytes);
            names.addFromSql(bytes);
            namesChanged = true;
        }
        // The high position lets before-insert triggers with lower positions run first, so
        // creation values they set are kept.
        historyInstallTrigger(db, FbObjectName(QStringLiteral("ZXHS$"), t.relation, t.relationId), t.relation,
                              historyCreationBody(), "before insert position 31500");
        // Stays empty for a history table that does not exist yet, so the list below then holds
        // all its columns.
        QSet<QString> present;
        bool exists = false;
        {
            TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
            exists = historyRelationExists(db, tr, history);
            if (exists) {
                for (const TFbRow& row : db.select(tr, "select trim(rdb$field_name) from rdb$relation_fields "
                                                       "where rdb$relation_name = ?",
                                                   {TJValue(history)}))
                    present.insert(row[0].toString());
            }
        }
        QStringList columns;
        for (const THistoryField& f : t.fields) {
            // The written spelling goes into the new column's name, while presence is tested with
            // the catalogue's name.
            const QString w = written(f.name);
            if (!present.contains(QStringLiteral("OLD_") + f.name))
                columns << QStringLiteral("old_%1 %2").arg(w, f.type);
            if (!present.contains(QStringLiteral("NEW_") + f.name))
                columns << QStringLiteral("new_%1 %2").arg(w, f.type);
            // The default is what fills this column in deletion rows, whose insert does not name
            // it.
            if (!present.contains(QStringLiteral("CH_") + f.name))
                columns << QStringLiteral("ch_%1 smallint default 0 not null").arg(w);
        }
        // Used unquoted, so Firebird folds it to upper case: "htbUser" is stored as HTBUSER, the
        // name that history holds for TBUSER.
        const QString writtenHistory = QStringLiteral("h") + t.written;
        if (!exists) {
            QString sql = QStringLiteral("create table %1 (\n"
                                         "  id bigint not null primary key,\n"
                                         "  tm timestamp not null,\n"
                                         "  sys_ins timestamp,\n"
                                         "  user_id integer,\n"
                                         "  sys_user_id integer,\n"
                                         "  rec_id %2 not null,\n"
                                         "  isDeleted smallint default 0 not null")
                              .arg(writtenHistory, t.keyType);
            for (const QString& c : columns)
                sql += QStringLiteral(",\n  ") + c;
            sql += QStringLiteral("\n)");
            const QByteArray bytes = toCp1251(sql);
            // Committed at once, because the index statements below need the table to exist.
            db.executeCommitted(bytes);
            names.addFromSql(bytes);
            namesChanged = true;
            // Reference names at the time of a change and the period filter
            // both look rows up by these.
            db.executeCommitted(toCp1251(QStringLiteral("create index %1 on %2 (rec_id, tm)")
                                             .arg(FbQuotedName(FbObjectName(QStringLiteral("ZXHR$"), t.relation,
                                                                                  t.relationId)),
                                                  FbQuotedName(history))));
            db.executeCommitted(toCp1251(QStringLiteral("create index %1 on %2 (tm)")
                                             .arg(FbQuotedName(FbObjectName(QStringLiteral("ZXHT$"), t.relation,
                                                                                  t.relationId)),
                                                  FbQuotedName(history))));
            // The history triggers insert without naming id, which is not null, so the key has to
            // be supplied on the table's side.
            InstallTableMachinery(db, history);
        } else if (!columns.isEmpty()) {
            // Fields added to the table since the last start get their columns here; existing
            // history rows are kept.
            const QByteArray bytes = toCp1251(QStringLiteral("alter table %1 add %2")
                                                  .arg(FbQuotedName(history), columns.join(QStringLiteral(", add "))));
            db.executeCommitted(bytes);
            names.addFromSql(bytes);
            namesChanged = true;
        }
        // Installed last, since its text names every history column. The event list is passed
        // explicitly because the default one includes inserts, which the body would record as
        // deletions.
        historyInstallTrigger(db, FbObjectName(QStringLiteral("ZXHI$"), t.relation, t.relationId), t.relation,
                              historyTriggerBody(t, history), "after update or delete position 31500");
    }
    // Stored once after all tables, and only when a statement added names. With givenNames the
    // caller does the storing.
    if (namesChanged && !givenNames) {
        TFbTransaction tr = db.startTransaction();
        names.store(db, tr);
        tr.commit();
    }
    return refusals;
}

} // namespace zx
