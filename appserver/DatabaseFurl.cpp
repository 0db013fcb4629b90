#include "appserver/DatabaseFurl.h"

#include "appserver/DocumentJournal.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <utility>

namespace zx {

namespace {

QString furlQuoted(const QString& name)
{
    return QStringLiteral("\"") + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The server's own work on roll-ups, which the guard triggers of the
// roll-up tables let through (ZX_FURL_RUN).
void markFurlRun(TFbDatabase& db, TFbTransaction& tr, bool on)
{
    db.selectValue(tr, "select rdb$set_context('USER_TRANSACTION', 'ZX_FURL_RUN', cast(? as varchar(1))) "
                       "from rdb$database",
                   {on ? TJValue(QStringLiteral("1")) : TJValue()});
}

QByteArray furlSql(const QString& text)
{
    return toCp1251(text);
}

bool furlRelationExists(TFbDatabase& db, TFbTransaction& tr, const char* name)
{
    return !db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?",
                           {TJValue(QString::fromLatin1(name))})
                .isNull();
}

// The engine's name of the table the catalogue lists under that id; empty
// when there is none.
QString furlRelationOf(TFbDatabase& db, TFbTransaction& tr, int tableId, QString* caption = nullptr)
{
    const auto rows = db.select(tr,
                                "select first 1 trim(r.rdb$relation_name), t.caption from tbTable t "
                                "join rdb$relations r on r.rdb$relation_name = t.name "
                                "or r.rdb$relation_name = upper(t.name) where t.id = ?",
                                {TJValue(tableId)});
    if (rows.empty())
        return {};
    if (caption)
        *caption = rows[0][1].toString();
    return rows[0][0].toString();
}

// Stored columns in their order; computed ones are left out, and with
// nullableOnly those that refuse null.
QStringList furlColumns(TFbDatabase& db, TFbTransaction& tr, const QString& relation, bool nullableOnly = false)
{
    QByteArray sql = "select trim(f.rdb$field_name) from rdb$relation_fields f "
                     "join rdb$fields d on d.rdb$field_name = f.rdb$field_source "
                     "where f.rdb$relation_name = ? and d.rdb$computed_blr is null ";
    if (nullableOnly)
        sql += "and coalesce(f.rdb$null_flag, 0) = 0 and coalesce(d.rdb$null_flag, 0) = 0 ";
    sql += "order by f.rdb$field_position";
    QStringList names;
    for (const TFbRow& r : db.select(tr, sql, {TJValue(relation)}))
        names << r[0].toString();
    return names;
}

// One table whose documents are rolled up: the ids of those documents are
// "select id from <table> where <cond>" with params; of them, those the
// roll-up deletes are goneSql with goneParams.
struct TFurlTable {
    qint64 lineId = 0;
    int tableId = 0;
    QString relation;
    QString caption;
    bool deleteDocuments = false;
    bool hasDocuments = false; // a table without firm or date has none of the firm's
    QString idsSql;
    std::vector<TJValue> idsParams;
    QString goneSql;
    std::vector<TJValue> goneParams;
};

// A foreign key of one column that points at a table's key.
struct TFurlReference {
    QString relation;
    QString column;
    QString rule; // the engine's delete rule: RESTRICT, NO ACTION, CASCADE, SET NULL, SET DEFAULT
};

std::vector<TFurlReference> furlReferencesTo(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    std::vector<TFurlReference> refs;
    for (const TFbRow& r :
         db.select(tr,
                   "select trim(fk.rdb$relation_name), trim(min(s.rdb$field_name)), trim(min(rc.rdb$delete_rule)) "
                   "from rdb$ref_constraints rc "
                   "join rdb$relation_constraints fk on fk.rdb$constraint_name = rc.rdb$constraint_name "
                   "join rdb$relation_constraints pk on pk.rdb$constraint_name = rc.rdb$const_name_uq "
                   "join rdb$index_segments s on s.rdb$index_name = fk.rdb$index_name "
                   "where pk.rdb$relation_name = ? "
                   "group by fk.rdb$relation_name, fk.rdb$constraint_name having count(*) = 1 "
                   "order by 1, 2",
                   {TJValue(relation)}))
        refs.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    return refs;
}

// The catalogue's id and caption of a table by its engine name.
std::pair<int, QString> furlTableOf(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    const auto rows = db.select(tr, "select first 1 id, caption from tbTable where upper(name) = ? order by id",
                                {TJValue(relation)});
    if (rows.empty())
        return {0, relation};
    const QString caption = rows[0][1].toString();
    return {rows[0][0].toInt(), caption.isEmpty() ? relation : caption};
}

// "документ "<caption>" № <number> от <date>", or the record's table and
// key where it is no document.
QString furlRecordName(TFbDatabase& db, TFbTransaction& tr, const QString& relation, const TJValue& id)
{
    const QString caption = furlTableOf(db, tr, relation).second;
    const QStringList columns = furlColumns(db, tr, relation);
    if (!columns.contains(QStringLiteral("DOCDT")))
        return QStringLiteral("запись %1 таблицы \"%2\"").arg(id.toString(), caption);
    const QString no = columns.contains(QStringLiteral("DOCNO")) ? QStringLiteral("DOCNO")
                                                                : QStringLiteral("cast(null as varchar(1))");
    const auto rows = db.select(tr,
                                furlSql(QStringLiteral("select %1, DOCDT from %2 where ID = ?")
                                            .arg(no, furlQuoted(relation))),
                                {id});
    const QString number = rows.empty() || rows[0][0].isNull() ? QStringLiteral("б/н") : rows[0][0].toString();
    const QString date = rows.empty() || rows[0][1].isNull()
                             ? QString()
                             : QStringLiteral(" от ") + rows[0][1].toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("документ \"%1\" № %2%3").arg(caption, number, date);
}

struct TFurlHeader {
    qint64 id = 0;
    TJValue firmId;
    TJValue furlDt;
    TJValue docNo;
    int furlTableId = 0;
};

// The movements of a register owned by the documents being rolled up.
void furlOwnedCondition(const std::vector<TFurlTable>& tables, QString& sql, std::vector<TJValue>& params)
{
    QStringList parts;
    for (const TFurlTable& t : tables) {
        if (!t.hasDocuments)
            continue;
        parts << QStringLiteral("(TABLE_ID = ? and DOCID in (%1))").arg(t.idsSql);
        params.push_back(TJValue(t.tableId));
        params.insert(params.end(), t.idsParams.begin(), t.idsParams.end());
    }
    sql = parts.isEmpty() ? QStringLiteral("1 = 0") : parts.join(QStringLiteral(" or "));
}

void furlRegister(TFbDatabase& db, TFbTransaction& tr, const TFurlHeader& h, int registerId,
                  const std::vector<TFurlTable>& tables)
{
    const QString relation = furlRelationOf(db, tr, registerId);
    if (relation.isEmpty())
        throw Error(QStringLiteral("Регистр %1 не найден в базе данных.").arg(registerId));
    const TRegisterShape shape = RegisterShape(db, tr, relation);
    const QString rel = furlQuoted(shape.relation);

    QString owned;
    std::vector<TJValue> ownedParams;
    furlOwnedCondition(tables, owned, ownedParams);

    const qint64 deleted =
        db.selectValue(tr, furlSql(QStringLiteral("select count(*) from %1 where %2").arg(rel, owned)), ownedParams)
            .toInt64();
    qint64 inserted = 0;
    if (deleted > 0) {
        QStringList target{QStringLiteral("TABLE_ID"), QStringLiteral("DOCID"), QStringLiteral("DOCDT")};
        QStringList select{QStringLiteral("cast(? as integer)"), QStringLiteral("cast(? as integer)"),
                           QStringLiteral("cast(? as timestamp)")};
        std::vector<TJValue> params{TJValue(h.furlTableId), TJValue(h.id), h.furlDt};
        if (shape.hasDocNo) {
            target << QStringLiteral("DOCNO");
            select << QStringLiteral("cast(? as varchar(50))");
            params.push_back(h.docNo);
        }
        QStringList dims;
        for (const QString& d : shape.dimensions)
            dims << furlQuoted(d);
        target << dims;
        select << dims;
        QStringList nonZero;
        // The side a net does not take stays empty as the register keeps it:
        // null where the column takes null (a register may insist that a
        // movement fills one side only), else zero.
        const auto empty = [&](const QString& column) {
            return shape.nullable.contains(column) ? QStringLiteral("null") : QStringLiteral("0");
        };
        for (const QString& r : shape.resources) {
            const QString in = r + QStringLiteral("_IN"), out = r + QStringLiteral("_OUT");
            const QString net =
                QStringLiteral("sum(coalesce(%1, 0) - coalesce(%2, 0))").arg(furlQuoted(in), furlQuoted(out));
            target << furlQuoted(in) << furlQuoted(out);
            select << QStringLiteral("iif(%1 > 0, %1, %2)").arg(net, empty(in))
                   << QStringLiteral("iif(%1 < 0, -%1, %2)").arg(net, empty(out));
            nonZero << net + QStringLiteral(" <> 0");
        }
        params.insert(params.end(), ownedParams.begin(), ownedParams.end());
        QString sql = QStringLiteral("insert into %1 (%2) select %3 from %1 where %4")
                          .arg(rel, target.join(QStringLiteral(", ")), select.join(QStringLiteral(", ")), owned);
        if (!dims.isEmpty())
            sql += QStringLiteral(" group by ") + dims.join(QStringLiteral(", "));
        // A set whose movements cancel out leaves nothing behind.
        sql += QStringLiteral(" having ") + nonZero.join(QStringLiteral(" or "));
        inserted = db.execute(tr, furlSql(sql), params);
        // The rows just added belong to the roll-up, which the condition
        // never takes in, so only the old movements go.
        const qint64 gone =
            db.execute(tr, furlSql(QStringLiteral("delete from %1 where %2").arg(rel, owned)), ownedParams);
        if (gone != deleted)
            throw Error(QStringLiteral("Движения регистра %1 изменились во время свёртки.").arg(shape.relation));
        // The roll-up's card offers its movements like any document's.
        db.execute(tr,
                   "insert into tbTableRegister (table_id, register_id) select cast(? as integer), cast(? as integer) "
                   "from rdb$database where not exists (select 1 from tbTableRegister where table_id = ? "
                   "and register_id = ?)",
                   {TJValue(h.furlTableId), TJValue(registerId), TJValue(h.furlTableId), TJValue(registerId)});
    }
    db.execute(tr, "insert into tbDocFurlReg (docFurl_id, table_id, del_cnt, ins_cnt) values (?, ?, ?, ?)",
               {TJValue(h.id), TJValue(registerId), TJValue(deleted), TJValue(inserted)});
}

// Deletes the documents of a table the roll-up deletes, with their
// attachments and those of their lines (the files of the data folder they
// name go into files, to be removed once all of it is committed); returns how
// many went. A document that something staying still needs is refused by
// name; a chain of documents of one table, each naming an earlier one, goes
// from its latest end.
qint64 furlDelete(TFbDatabase& db, TFbTransaction& tr, const TFurlTable& t, bool attachments, QStringList& files)
{
    const std::vector<TFurlReference> refs = furlReferencesTo(db, tr, t.relation);
    for (const TFurlReference& ref : refs) {
        if (ref.rule != QLatin1String("RESTRICT") && ref.rule != QLatin1String("NO ACTION"))
            continue;
        const bool hasId = furlColumns(db, tr, ref.relation).contains(QStringLiteral("ID"));
        QString sql = QStringLiteral("select first 1 r.%1, %2 from %3 r where r.%1 in (%4)")
                          .arg(furlQuoted(ref.column), hasId ? QStringLiteral("r.ID") : QStringLiteral("null"),
                               furlQuoted(ref.relation), t.goneSql);
        std::vector<TJValue> params = t.goneParams;
        if (ref.relation == t.relation) {
            sql += QStringLiteral(" and r.ID not in (%1)").arg(t.goneSql);
            params.insert(params.end(), t.goneParams.begin(), t.goneParams.end());
        }
        const auto held = db.select(tr, furlSql(sql), params);
        if (held.empty())
            continue;
        const QString by = hasId ? furlRecordName(db, tr, ref.relation, held[0][1])
                                 : QStringLiteral("таблица \"%1\"").arg(furlTableOf(db, tr, ref.relation).second);
        QString what = furlRecordName(db, tr, t.relation, held[0][0]);
        what[0] = what[0].toUpper();
        throw Error(QStringLiteral("%1 не может быть удалён свёрткой: на него ссылается %2. Снимите отметку "
                                   "\"Удалять\" у таблицы \"%3\" или выберите другую дату свёртки.")
                        .arg(what, by, t.caption));
    }

    if (attachments) {
        // The document's own, then those of its lines, which go with it.
        struct TOwners {
            int tableId;
            QString idsSql;
        };
        std::vector<TOwners> owners{{t.tableId, t.goneSql}};
        for (const TFurlReference& ref : refs) {
            if (ref.rule != QLatin1String("CASCADE") || ref.relation == t.relation ||
                !furlColumns(db, tr, ref.relation).contains(QStringLiteral("ID")))
                continue;
            const int lineTable = furlTableOf(db, tr, ref.relation).first;
            if (lineTable != 0)
                owners.push_back({lineTable, QStringLiteral("select ID from %1 where %2 in (%3)")
                                                 .arg(furlQuoted(ref.relation), furlQuoted(ref.column), t.goneSql)});
        }
        for (const TOwners& o : owners) {
            std::vector<TJValue> params{TJValue(o.tableId)};
            params.insert(params.end(), t.goneParams.begin(), t.goneParams.end());
            const QString where = QStringLiteral("where table_id = ? and parent_id in (%1)").arg(o.idsSql);
            for (const TFbRow& r : db.select(tr,
                                             furlSql(QStringLiteral("select distinct storageFileName from tbAttachment "
                                                                    "%1 and storageFileName > ''")
                                                         .arg(where)),
                                             params))
                files << r[0].toString();
            db.execute(tr, furlSql(QStringLiteral("delete from tbAttachment ") + where), params);
        }
    }

    try {
        return db.execute(tr,
                          furlSql(QStringLiteral("delete from %1 where ID in (%2) order by DOCDT desc, ID desc")
                                      .arg(furlQuoted(t.relation), t.goneSql)),
                          t.goneParams);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Документы таблицы \"%1\" не удалось удалить: %2").arg(t.caption, e.message()));
    }
}

// Returns the files of the data folder's attachments that the deleted
// records took along.
QStringList furlIn(TFbDatabase& db, TFbTransaction& tr, qint64 furlId)
{
    QStringList files;
    const auto head = db.select(tr, "select firm_id, furlDt, docNo from tbDocFurl where id = ?", {TJValue(furlId)});
    if (head.empty())
        throw Error(QStringLiteral("Документ свёртки %1 не найден.").arg(furlId));
    TFurlHeader h;
    h.id = furlId;
    h.firmId = head[0][0];
    h.furlDt = head[0][1];
    h.docNo = head[0][2];
    if (h.firmId.isNull())
        throw Error(QStringLiteral("Не указана организация."));
    if (h.furlDt.isNull())
        throw Error(QStringLiteral("Не указана дата свёртки."));
    h.furlTableId = DocumentTableId(db, tr, QStringLiteral("tbDocFurl"));

    db.execute(tr, "update tbDocFurlDetail set furl_cnt = null, del_cnt = null where docFurl_id = ?",
               {TJValue(furlId)});
    db.execute(tr, "delete from tbDocFurlReg where docFurl_id = ?", {TJValue(furlId)});

    std::vector<TFurlTable> tables;
    for (const TFbRow& r : db.select(tr,
                                     "select d.id, d.table_id, d.deleteDocuments, t.tableType_id from tbDocFurlDetail d "
                                     "join tbTable t on t.id = d.table_id "
                                     "where d.docFurl_id = ? and d.furlDocuments = 1 order by d.id",
                                     {TJValue(furlId)})) {
        TFurlTable t;
        t.lineId = r[0].toInt64();
        t.tableId = r[1].toInt();
        t.deleteDocuments = r[2].toInt() == 1;
        QString caption;
        t.relation = furlRelationOf(db, tr, t.tableId, &caption);
        if (r[3].toInt() != 3 || t.relation.isEmpty())
            throw Error(QStringLiteral("Таблица \"%1\" не является таблицей документов.")
                            .arg(caption.isEmpty() ? QString::number(t.tableId) : caption));
        // A table twice would have its documents rolled up twice and its
        // condition repeated in every register's statement.
        for (const TFurlTable& seen : tables)
            if (seen.tableId == t.tableId)
                throw Error(QStringLiteral("Таблица \"%1\" указана в свёртке более одного раза.")
                                .arg(caption.isEmpty() ? QString::number(t.tableId) : caption));
        const QStringList columns = furlColumns(db, tr, t.relation);
        // Documents are the firm's through their own firm: a table without
        // one, or without dates, has none to roll up.
        t.hasDocuments = columns.contains(QStringLiteral("ID")) && columns.contains(QStringLiteral("FIRM_ID")) &&
                         columns.contains(QStringLiteral("DOCDT"));
        if (t.hasDocuments) {
            t.idsSql = QStringLiteral("select ID from %1 where FIRM_ID = ? and DOCDT < ?").arg(furlQuoted(t.relation));
            t.idsParams = {h.firmId, h.furlDt};
            if (t.tableId == h.furlTableId) {
                t.idsSql += QStringLiteral(" and ID <> ?");
                t.idsParams.push_back(TJValue(furlId));
            }
            t.goneSql = t.idsSql;
            t.goneParams = t.idsParams;
            // The table's <table>_furlKeep(id, furlDt) names the documents the
            // present rests on (where a machine stands, what it was last
            // loaded with, its settings): they are rolled up but stay.
            const TJValue keep = db.selectValue(
                tr, "select first 1 trim(rdb$function_name) from rdb$functions where rdb$function_name = ? "
                    "and rdb$package_name is null",
                {TJValue(t.relation.toUpper() + QStringLiteral("_FURLKEEP"))});
            if (!keep.isNull()) {
                t.goneSql += QStringLiteral(" and %1(ID, ?) = 0").arg(furlQuoted(keep.toString()));
                t.goneParams.push_back(h.furlDt);
            }
        }
        t.caption = caption.isEmpty() ? t.relation : caption;
        tables.push_back(std::move(t));
    }

    // The registers are condensed while the documents that own the
    // movements are still there.
    QStringList ids;
    for (const TFurlTable& t : tables)
        ids << QString::number(t.tableId);
    if (!ids.isEmpty() && furlRelationExists(db, tr, "TBTABLEREGISTER")) {
        const auto registers =
            db.select(tr, furlSql(QStringLiteral("select distinct register_id from tbTableRegister where table_id in "
                                                 "(%1) order by register_id")
                                      .arg(ids.join(u','))));
        for (const TFbRow& r : registers)
            furlRegister(db, tr, h, r[0].toInt(), tables);
    }

    const bool attachments = furlRelationExists(db, tr, "TBATTACHMENT");
    for (const TFurlTable& t : tables) {
        qint64 count = 0, deleted = 0;
        if (t.hasDocuments) {
            count = db.selectValue(tr, furlSql(QStringLiteral("select count(*) from (%1) x").arg(t.idsSql)), t.idsParams)
                        .toInt64();
            if (t.deleteDocuments)
                deleted = furlDelete(db, tr, t, attachments, files);
            // What stays of them, kept by choice or because the present rests
            // on it, shows rolled up.
            std::vector<TJValue> params{TJValue(t.tableId)};
            params.insert(params.end(), t.idsParams.begin(), t.idsParams.end());
            db.execute(tr,
                       furlSql(QStringLiteral("update tbDocJourn set sys_furl = 2 where table_id = ? and docId in (%1)")
                                   .arg(t.idsSql)),
                       params);
        }
        db.execute(tr, "update tbDocFurlDetail set furl_cnt = ?, del_cnt = ? where id = ?",
                   {TJValue(count), TJValue(deleted), TJValue(t.lineId)});
    }
    // A file goes with the last attachment that names it.
    if (attachments) {
        QStringList named;
        for (const QString& f : std::as_const(files))
            if (db.selectValue(tr, "select first 1 1 from tbAttachment where storageFileName = ?", {TJValue(f)}).isNull())
                named << f;
        files = named;
    }
    db.execute(tr, "update tbDocFurlDetail set furl_cnt = 0, del_cnt = 0 where docFurl_id = ? and furlDocuments <> 1",
               {TJValue(furlId)});
    db.execute(tr, "update tbDocFurl set furlStatus_id = 3, actError = null where id = ?", {TJValue(furlId)});
    return files;
}

} // namespace

TRegisterShape RegisterShape(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    TRegisterShape shape;
    shape.relation = relation;
    const QStringList columns = furlColumns(db, tr, relation);
    const auto has = [&](const char* name) { return columns.contains(QLatin1String(name)); };
    if (!has("ID") || !has("TABLE_ID") || !has("DOCID") || !has("DOCDT"))
        throw Error(QStringLiteral("Таблица %1 не является регистром документов: нет полей владельца движения.")
                        .arg(relation));
    shape.hasDocNo = has("DOCNO");
    const QStringList nullable = furlColumns(db, tr, relation, true);
    static const QStringList owner{QStringLiteral("ID"), QStringLiteral("TABLE_ID"), QStringLiteral("DOCID"),
                                   QStringLiteral("DOCNO"), QStringLiteral("DOCDT")};
    for (const QString& c : columns) {
        if (owner.contains(c))
            continue;
        if (c.endsWith(QLatin1String("_IN")) || c.endsWith(QLatin1String("_OUT"))) {
            const QString base = c.left(c.lastIndexOf(u'_'));
            if (!columns.contains(base + QStringLiteral("_IN")) || !columns.contains(base + QStringLiteral("_OUT")))
                throw Error(QStringLiteral("Ресурс %1 регистра %2 не имеет пары приход/расход.").arg(base, relation));
            if (c.endsWith(QLatin1String("_IN")))
                shape.resources << base;
            if (nullable.contains(c))
                shape.nullable << c;
            continue;
        }
        shape.dimensions << c;
    }
    if (shape.resources.isEmpty())
        throw Error(QStringLiteral("У регистра %1 нет ресурсов.").arg(relation));
    return shape;
}

std::vector<qint64> TDatabaseFurl::toRun(TFbDatabase& db, TFbTransaction& tr,
                                         const std::vector<std::pair<QString, qint64>>& saved)
{
    std::vector<qint64> ids;
    for (const auto& [table, key] : saved) {
        if (key <= 0 || table.compare(QLatin1String("tbDocFurl"), Qt::CaseInsensitive) != 0)
            continue;
        const TJValue due = db.selectValue(
            tr, "select 1 from tbDocFurl where id = ? and isActual = 1 and isDeleted = 0 and furlStatus_id < 2",
            {TJValue(key)});
        if (!due.isNull() && std::find(ids.begin(), ids.end(), key) == ids.end())
            ids.push_back(key);
    }
    return ids;
}

void TDatabaseFurl::start(TFbDatabase& db, TFbTransaction& tr, qint64 furlId)
{
    // Only this statement of the client's transaction passes the guard.
    markFurlRun(db, tr, true);
    db.execute(tr, "update tbDocFurl set furlStatus_id = 2, actError = null where id = ?", {TJValue(furlId)});
    markFurlRun(db, tr, false);
}

void TDatabaseFurl::run(TFbDatabase& db, qint64 furlId, const QString& dataFolder, const std::atomic<bool>* stopping)
{
    QString error;
    try {
        TFbTransaction tr = db.startTransaction();
        markFurlRun(db, tr, true);
        MarkReposting(db, tr);
        // The row is taken first: a second run of it (another server over
        // the same database) waits here, then finds it no longer running.
        qint64 claimed = 0;
        try {
            claimed = db.execute(tr, "update tbDocFurl set actError = null where id = ? and furlStatus_id = 2",
                                 {TJValue(furlId)});
        } catch (const Error&) {
            return;
        }
        if (claimed == 0)
            return;
        const QStringList files = furlIn(db, tr, furlId);
        tr.commit();
        if (!dataFolder.isEmpty()) {
            const QDir folder(QDir(dataFolder).filePath(QStringLiteral("Attachments")));
            for (const QString& stored : files) {
                // Only a name, never a way out of the folder.
                const QString name = stored.mid(std::max(stored.lastIndexOf(u'/'), stored.lastIndexOf(u'\\')) + 1);
                if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
                    QFile::remove(folder.filePath(name));
            }
        }
        return;
    } catch (const Error& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("Неизвестная ошибка.");
    }
    if (stopping && stopping->load())
        return;
    try {
        TFbTransaction tr = db.startTransaction();
        markFurlRun(db, tr, true);
        MarkReposting(db, tr);
        db.execute(tr, "update tbDocFurl set furlStatus_id = 1, actError = ? where id = ? and furlStatus_id = 2",
                   {TJValue(error.left(4000)), TJValue(furlId)});
        tr.commit();
    } catch (...) {
        // The roll-up stays "Выполняется" until the next start runs it again;
        // nothing of this run was kept.
    }
}

std::vector<qint64> TDatabaseFurl::unfinished(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
    std::vector<qint64> ids;
    if (!furlRelationExists(db, tr, "TBDOCFURL"))
        return ids;
    for (const TFbRow& r : db.select(tr, "select id from tbDocFurl where furlStatus_id = 2 order by id"))
        ids.push_back(r[0].toInt64());
    return ids;
}

} // namespace zx
