/*
 * Merges two records of a table and lists the tree of documents linked to a given one, learning
 * tables, columns and foreign keys from the engine's catalogue. A merge takes two requests:
 * startMerge checks the pair and registers a job with TServerJobs, and mergeProgress carries the
 * job out once the job list hands it over. For the tree, docSubordination climbs tbDocLink to the
 * roots, walks down again from them, and then reads what each document shows from the document's
 * own table.
 */
#include "appserver/LinkRequests.h"

#include "appserver/Schema.h"
#include "appserver/ServerJobs.h"
#include "appserver/base/RequestFailure.h"
#include "core/text/CodePage.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <optional>

namespace zx {

namespace {

// Being [[noreturn]], it lets the code after a failed check rely on the check having passed.
[[noreturn]] void refuseStatement(const QString& message)
{
    throw TRequestFailure(kResponseStatementFailed, message);
}

// The user table whose tbTable id this is, as the engine names it; empty
// when there is none.
QString relationOfTable(TFbDatabase& db, TFbTransaction& tr, int tableId)
{
    // The name is tried as written and in upper case, because the engine stores unquoted names in
    // upper case: tbClient is found as TBCLIENT. System tables and views are left out, so neither
    // can be merged.
    const auto rows = db.select(tr,
                                "select first 1 trim(r.rdb$relation_name) from tbTable t "
                                "join rdb$relations r on r.rdb$relation_name = t.name "
                                " or r.rdb$relation_name = upper(t.name) "
                                "where t.id = ? and coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null",
                                {TJValue(tableId)});
    return rows.empty() ? QString() : rows[0][0].toString();
}

// The engine names of a table's columns.
QSet<QString> columnsOf(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    // Names come back as the catalogue stores them, so callers must ask in upper case, as in
    // "ISFOLDER".
    QSet<QString> columns;
    for (const TFbRow& row :
         db.select(tr, "select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = ?",
                   {TJValue(relation)}))
        columns.insert(row[0].toString());
    return columns;
}

bool hasRelation(TFbDatabase& db, TFbTransaction& tr, const char* relation)
{
    // The comparison is exact, so the name must be given in upper case for a table created without
    // quotes.
    return !db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?",
                           {TJValue(QString::fromLatin1(relation))})
                .isNull();
}

// A column of another table that refers to a table's key by a foreign key
// of one field.
struct TReference {
    QString table;
    QString column;
};

std::vector<TReference> referencesTo(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    std::vector<TReference> refs;
    // Goes from each foreign key to the constraint it refers to, keeps those whose constraint
    // belongs to this table, and takes the column from the key's index. The segment count drops
    // compound keys, which a single id could not replace.
    const auto rows = db.select(tr,
                                "select trim(fk.rdb$relation_name), trim(s.rdb$field_name) "
                                "from rdb$relation_constraints fk "
                                "join rdb$ref_constraints rc on rc.rdb$constraint_name = fk.rdb$constraint_name "
                                "join rdb$relation_constraints pk on pk.rdb$constraint_name = rc.rdb$const_name_uq "
                                "join rdb$index_segments s on s.rdb$index_name = fk.rdb$index_name "
                                "where fk.rdb$constraint_type = 'FOREIGN KEY' and pk.rdb$relation_name = ? "
                                "and (select count(*) from rdb$index_segments s2 "
                                "     where s2.rdb$index_name = fk.rdb$index_name) = 1 "
                                "order by 1, 2",
                                {TJValue(relation)});
    for (const TFbRow& row : rows)
        refs.push_back({row[0].toString(), row[1].toString()});
    return refs;
}

using TDocKey = QPair<int, qint64>; // table id, record id

// Table 12, record 345 gives "12-345", the same form docSubordination accepts, so a key from its
// answer can be sent back as a request.
QString docKeyText(const TDocKey& key)
{
    return QStringLiteral("%1-%2").arg(key.first).arg(key.second);
}

} // namespace

// ---- Merging records -----------------------------------------------------------

std::vector<TJValue> TLinkRequests::startMerge(const TServerRequest& r)
{
    const int tableId = param(r, 0).toInt();
    const qint64 firstId = param(r, 1).toInt64();
    const qint64 secondId = param(r, 2).toInt64();
    if (firstId <= 0)
        refuseStatement(QStringLiteral("Выберите первый элемент."));
    if (secondId <= 0)
        refuseStatement(QStringLiteral("Выберите второй элемент."));
    // Equal ids must stop here: the merge would point the references at the same record and then
    // delete it.
    if (firstId == secondId)
        refuseStatement(QStringLiteral("Второй элемент совпадает с первым элементом."));
    TFbTransaction& tr = transaction();
    const QString table = relationOfTable(m_db, tr, tableId);
    if (table.isEmpty())
        refuseStatement(QStringLiteral("Таблица с кодом %1 не найдена.").arg(tableId));
    const QSet<QString> columns = columnsOf(m_db, tr, table);
    if (!columns.contains(QStringLiteral("ID")))
        refuseStatement(QStringLiteral("Записи таблицы %1 нельзя объединять: у неё нет поля id.").arg(table));
    const QString nameExpr = columns.contains(QStringLiteral("NAME")) ? QStringLiteral("cast(name as varchar(250))")
                                                                      : QStringLiteral("cast(id as varchar(20))");
    const QString folderExpr = columns.contains(QStringLiteral("ISFOLDER")) ? QStringLiteral("isFolder")
                                                                            : QStringLiteral("0");
    QString subject;
    for (const qint64 id : {firstId, secondId}) {
        const auto rows = m_db.select(tr,
                                      toCp1251(QStringLiteral("select %1, %2 from %3 where id = ?")
                                                   .arg(nameExpr, folderExpr, FbQuotedName(table))),
                                      {TJValue(id)});
        if (rows.empty())
            refuseStatement(QStringLiteral("Элемент %1 не найден в таблице %2.").arg(id).arg(table));
        if (rows[0][1].toInt() != 0)
            refuseStatement(QStringLiteral("Папки нельзя объединять."));
        // The second id is read last, so subject ends up as the name of the record that will be
        // deleted.
        subject = rows[0][0].toString();
    }
    // Counts the rows that would have to be moved: 3 in one table, 2 in another and 1 attachment
    // give 6.
    qint64 refCount = 0;
    for (const TReference& ref : referencesTo(m_db, tr, table))
        refCount += m_db.selectValue(tr,
                                     toCp1251(QStringLiteral("select count(*) from %1 where %2 = ?")
                                                  .arg(FbQuotedName(ref.table), FbQuotedName(ref.column))),
                                     {TJValue(secondId)})
                        .toInt64();
    // An attachment names its owner by table id and record id together, which a foreign key of one
    // field cannot express, so it is counted apart. The table may also be absent from the
    // database.
    if (hasRelation(m_db, tr, "TBATTACHMENT"))
        refCount += m_db.selectValue(tr, "select count(*) from tbAttachment where table_id = ? and parent_id = ?",
                                     {TJValue(tableId), TJValue(secondId)})
                        .toInt64();
    // This request changes no records; it only hands the job over. The count is capped before
    // narrowing, so 3000000000 becomes INT_MAX instead of wrapping to a negative number.
    const int processId = TServerJobs::instance().startMerge({tableId, table, firstId, secondId},
                                                             int(std::min<qint64>(refCount, INT_MAX)), subject);
    return {TJValue(processId)};
}

std::vector<TJValue> TLinkRequests::mergeProgress(const TServerRequest& r)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int processId = param(r, 0).toInt();
    // The job is handed over only on the call that has to do the work, and the merge then runs
    // inside that call on this connection. On other calls the request just reports the state.
    if (const auto job = jobs.advanceMerge(processId, r.kind == kCancelMerge)) {
        // Whatever happens the run must not stay half done.
        QString error = QStringLiteral("Объединение прервано: соединение с клиентом закрыто.");
        // The destructor reports the end of the job on each way out of the block, exceptions
        // included. It holds error by reference and so passes on the text assigned below; the
        // preset text remains only if carryOutMerge throws. It must be declared after error, so
        // that it is destroyed first.
        struct TFinish {
            TServerJobs& jobs;
            int id;
            QString& error;
            ~TFinish() { jobs.finishMerge(id, error); }
        } finish{jobs, processId, error};
        error = carryOutMerge(job->tableId, job->table, job->firstId, job->secondId);
    }
    // Read after the block has closed, so a merge done in this call has already been reported as
    // finished.
    return jobs.mergeInfo(processId);
}

QString TLinkRequests::carryOutMerge(int tableId, const QString& table, qint64 firstId, qint64 secondId)
{
    try {
        // One transaction covers the checks, the moves and the deletion, and the commit is reached
        // only when all of them went through.
        TFbTransaction tr = m_db.startTransaction();
        const QString relation = FbQuotedName(table);
        // The records were checked when the merge was started, but that was an earlier request,
        // and either may have been deleted since.
        for (const qint64 id : {firstId, secondId}) {
            if (m_db.selectValue(tr, toCp1251(QStringLiteral("select 1 from %1 where id = ?").arg(relation)),
                                 {TJValue(id)})
                    .isNull())
                return QStringLiteral("Элемент %1 не найден в таблице %2: он удалён другим пользователем.")
                    .arg(id)
                    .arg(table);
        }
        // References are looked up again rather than kept from the start. Merging 7 into 3 turns
        // each client_id of 7 into 3, for example; a table that refers to itself is covered too,
        // since its own key is in the list.
        for (const TReference& ref : referencesTo(m_db, tr, table))
            m_db.execute(tr,
                         toCp1251(QStringLiteral("update %1 set %2 = ? where %2 = ?")
                                      .arg(FbQuotedName(ref.table), FbQuotedName(ref.column))),
                         {TJValue(firstId), TJValue(secondId)});
        if (hasRelation(m_db, tr, "TBATTACHMENT"))
            m_db.execute(tr, "update tbAttachment set parent_id = ? where table_id = ? and parent_id = ?",
                         {TJValue(firstId), TJValue(tableId), TJValue(secondId)});
        // Comes after the moves: while rows still refer to the second record, a foreign key could
        // block the deletion or carry it over to them.
        m_db.execute(tr, toCp1251(QStringLiteral("delete from %1 where id = ?").arg(relation)), {TJValue(secondId)});
        tr.commit();
        return QString();
    } catch (const Error& e) {
        return QStringLiteral("Не удалось объединить элементы: %1").arg(e.message());
    }
}

// ---- Document subordination ------------------------------------------------------

std::vector<TJValue> TLinkRequests::docSubordination(const TServerRequest& r)
{
    // The digit limits keep the conversions below from overflowing: 9 digits fit an int and 18 fit
    // a qint64.
    static const QRegularExpression keyPattern(QStringLiteral("^\\s*(\\d{1,9})-(\\d{1,18})\\s*$"));
    const TJValue& keyValue = param(r, 0);
    const QString key = keyValue.isNull() ? QString() : keyValue.toString();
    // A key over 64 characters is not matched at all and is refused like a malformed one; the
    // message quotes only its start.
    const auto m = key.size() <= 64 ? keyPattern.match(key) : QRegularExpressionMatch();
    if (!m.hasMatch())
        badParameters(r, QStringLiteral("неверный ключ документа \"%1\"").arg(key.left(64)));
    const TDocKey start{m.captured(1).toInt(), m.captured(2).toLongLong()};
    // A missing depth means 5, and one out of range is pulled in: 0 becomes 1, and a larger one
    // becomes kMaxLinkDepth.
    const int depth = std::clamp(r.params.size() > 1 ? param(r, 1).toInt() : 5, 1, kMaxLinkDepth);

    TFbTransaction& tr = transaction();
    if (relationOfTable(m_db, tr, start.first).isEmpty())
        refuseStatement(QStringLiteral("Таблица с кодом %1 не найдена.").arg(start.first));
    // Both statements below take a table id and a document id and return such a pair, so one
    // helper serves the way up and the way down.
    auto linked = [&](const char* sql, const TDocKey& doc) {
        std::vector<TDocKey> keys;
        for (const TFbRow& row : m_db.select(tr, sql, {TJValue(doc.first), TJValue(doc.second)}))
            keys.emplace_back(row[0].toInt(), row[1].toInt64());
        return keys;
    };
    // No document shows more than the whole tree may hold.
    const char* parentsSql = "select first 1000 parent_table_id, parent_doc_id from tbDocLink "
                             "where table_id = ? and doc_id = ? order by 1, 2";
    const char* childrenSql = "select first 1000 table_id, doc_id from tbDocLink "
                              "where parent_table_id = ? and parent_doc_id = ? order by 1, 2";
    // Ties the literal 1000 in the statements to the limit: with a higher limit they would cut a
    // list short before the limit was reached.
    static_assert(kMaxLinkedDocuments <= 1000);

    // Up to the documents the start was made from, directly or not: those
    // made from nothing, or as far as the depth goes, are the roots.
    std::vector<TDocKey> roots;
    QSet<TDocKey> seen{start};
    std::vector<TDocKey> level{start};
    int upLevels = 0;
    // Climbs one level per turn. If C was made from B and B from A, the turns find B, then A, then
    // that A has no parents: A becomes the root and upLevels is 2. The seen set keeps circular
    // links from being followed again.
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<TDocKey> next;
        for (const TDocKey& doc : level) {
            const std::vector<TDocKey> parents = linked(parentsSql, doc);
            if (parents.empty())
                roots.push_back(doc);
            for (const TDocKey& p : parents) {
                if (!seen.contains(p) && seen.size() < kMaxLinkedDocuments) {
                    seen.insert(p);
                    next.push_back(p);
                }
            }
        }
        if (!next.empty())
            upLevels = d + 1;
        level = std::move(next);
    }
    // Documents are left in level only when the depth ran out. With depth 1 in the example above,
    // B is left and becomes the root, although it was made from A.
    roots.insert(roots.end(), level.begin(), level.end());
    if (roots.empty()) // the links go round in a circle
        roots.push_back(start);

    // Down from the roots; a document made from several is shown once.
    struct TRow {
        TDocKey doc;
        std::optional<TDocKey> parent;
    };
    // Filled level by level, so a parent's row stands before the rows of its children. A document
    // reached from several parents keeps the first one that led to it.
    std::vector<TRow> rows;
    QSet<TDocKey> listed;
    std::vector<TDocKey> frontier;
    for (const TDocKey& root : roots) {
        if (!listed.contains(root) && listed.size() < kMaxLinkedDocuments) {
            listed.insert(root);
            rows.push_back({root, std::nullopt});
            frontier.push_back(root);
        }
    }
    // The farthest roots lie upLevels above the start, so the sum still leaves depth levels below
    // it: 2 up with depth 5 makes 7 turns.
    for (int d = 0; d < upLevels + depth && !frontier.empty(); ++d) {
        std::vector<TDocKey> next;
        for (const TDocKey& doc : frontier) {
            for (const TDocKey& child : linked(childrenSql, doc)) {
                if (!listed.contains(child) && listed.size() < kMaxLinkedDocuments) {
                    listed.insert(child);
                    rows.push_back({child, doc});
                    next.push_back(child);
                }
            }
        }
        frontier = std::move(next);
    }
    // The limit may be used up before the walk reaches the requested document; it is then added
    // without a parent, so that the answer still contains it.
    if (!listed.contains(start))
        rows.push_back({start, std::nullopt});

    // What each document shows, read from its own table as far as it has
    // the columns.
    struct TShown {
        TJValue docNo, docDt, isActual, amount, client;
    };
    QHash<TDocKey, TShown> shown;
    QHash<int, QString> captions;
    // Grouped by table, so that the catalogue is read once per table and the documents are fetched
    // together instead of one by one.
    QHash<int, std::vector<qint64>> idsOfTable;
    for (const TRow& row : rows)
        idsOfTable[row.doc.first].push_back(row.doc.second);
    const bool haveClients = hasRelation(m_db, tr, "TBCLIENT");
    for (auto it = idsOfTable.cbegin(); it != idsOfTable.cend(); ++it) {
        const int tableId = it.key();
        const auto names = m_db.select(tr, "select caption, name from tbTable where id = ?", {TJValue(tableId)});
        // A blank caption gives way to the table's name.
        if (!names.empty())
            captions[tableId] = names[0][0].toString().trimmed().isEmpty() ? names[0][1].toString()
                                                                           : names[0][0].toString();
        const QString table = relationOfTable(m_db, tr, tableId);
        // The documents of such a table stay in the answer, only without the values read below.
        if (table.isEmpty())
            continue;
        const QSet<QString> columns = columnsOf(m_db, tr, table);
        if (!columns.contains(QStringLiteral("ID")))
            continue;
        // A missing column is replaced by a null of the same type, so the select has the same six
        // columns in the same order for each table, and the reads by position below hold.
        auto column = [&](const char* name, const QString& expr, const QString& none) {
            return columns.contains(QString::fromLatin1(name)) ? expr : none;
        };
        const QString dtColumn = columns.contains(QStringLiteral("DOCDT")) ? QStringLiteral("Main.docDt")
                                 : columns.contains(QStringLiteral("DOCDATE")) ? QStringLiteral("Main.docDate")
                                                                               : QString();
        // The join needs both the client table and the CLIENT_ID column. Being a left join, it
        // keeps documents that have no client.
        const bool withClient = haveClients && columns.contains(QStringLiteral("CLIENT_ID"));
        const QString select =
            QStringLiteral("select Main.id, %1, %2, %3, %4, %5 from %6 Main%7 where Main.id in (")
                .arg(column("DOCNO", QStringLiteral("cast(Main.docNo as varchar(50))"),
                            QStringLiteral("cast(null as varchar(50))")),
                     dtColumn.isEmpty() ? QStringLiteral("cast(null as timestamp)")
                                        : QStringLiteral("cast(%1 as timestamp)").arg(dtColumn),
                     column("ISACTUAL", QStringLiteral("cast(Main.isActual as integer)"),
                            QStringLiteral("cast(null as integer)")),
                     column("AMOUNT", QStringLiteral("cast(Main.amount as double precision)"),
                            QStringLiteral("cast(null as double precision)")),
                     withClient ? QStringLiteral("cast(C.name as varchar(300))")
                                : QStringLiteral("cast(null as varchar(300))"),
                     FbQuotedName(table),
                     withClient ? QStringLiteral(" left join tbClient C on C.id = Main.client_id") : QString());
        const std::vector<qint64>& ids = it.value();
        // Firebird bounds the length of an "in" list, so the ids go in portions: 1200 of them make
        // queries of 500, 500 and 200.
        constexpr size_t kChunk = 500;
        for (size_t from = 0; from < ids.size(); from += kChunk) {
            QStringList list;
            for (size_t i = from; i < std::min(ids.size(), from + kChunk); ++i)
                list << QString::number(ids[i]);
            for (const TFbRow& row : m_db.select(tr, toCp1251(select + list.join(QLatin1Char(',')) + QLatin1Char(')'))))
                shown.insert({tableId, row[0].toInt64()}, {row[1], row[2], row[3], row[4], row[5]});
        }
    }

    // The answer is one flat list with eight values per document, in the order pushed here;
    // changing their number or order shifts what the client reads. A null parent key marks a
    // document at the top, and a document without a fetched row gets a default TShown.
    std::vector<TJValue> results;
    for (const TRow& row : rows) {
        const TShown s = shown.value(row.doc);
        results.push_back(TJValue(docKeyText(row.doc)));
        results.push_back(row.parent ? TJValue(docKeyText(*row.parent)) : TJValue());
        results.push_back(TJValue(captions.value(row.doc.first)));
        results.push_back(s.docNo);
        results.push_back(s.docDt);
        results.push_back(s.isActual);
        results.push_back(s.amount);
        results.push_back(s.client);
    }
    return results;
}

} // namespace zx
