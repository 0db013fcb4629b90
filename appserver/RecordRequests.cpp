#include "appserver/RecordRequests.h"

#include "appserver/DocumentJournal.h"
#include "appserver/PostArray.h"
#include "appserver/base/RequestFailure.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zx {

namespace {

QByteArray sqlOf(const QString& text)
{
    return text.toLatin1();
}

} // namespace

std::vector<TJValue> TRecordRequests::recordOperation(const TServerRequest& r)
{
    const QString table = identifier(r, 0);
    const QString keyColumn = identifier(r, 1);
    const TJValue key = param(r, 3);
    if ((r.params.size() - 4) % 3 != 0)
        badParameters(r, QStringLiteral("поля должны идти тройками: имя, тип, значение"));
    QStringList names;
    std::vector<TJValue> values;
    for (int i = 4; i + 2 < int(r.params.size()); i += 3) {
        names << identifier(r, i);
        values.push_back(r.params[size_t(i + 2)]);
    }
    TFbTransaction& tr = transaction();
    if (key.isNull()) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql = names.isEmpty()
                                ? QStringLiteral("insert into %1 default values returning %2").arg(table, keyColumn)
                                : QStringLiteral("insert into %1 (%2) values (%3) returning %4")
                                      .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                           keyColumn);
        TFbRow output;
        m_db.prepare(tr, sqlOf(sql))->execute(tr, values, &output);
        const bool inserted = !output.empty() && !output[0].isNull();
        return {TJValue(inserted ? 1 : 0), inserted ? output[0] : TJValue()};
    }
    if (names.isEmpty())
        return {TJValue(0)};
    QStringList sets;
    for (const QString& n : names)
        sets << n + QStringLiteral(" = ?");
    values.push_back(key);
    const qint64 changed = m_db.execute(
        tr,
        sqlOf(QStringLiteral("update %1 set %2 where %3 = ?").arg(table, sets.join(QStringLiteral(", ")), keyColumn)),
        values);
    return {TJValue(int(changed))};
}

std::vector<TJValue> TRecordRequests::postArray(const TServerRequest& r)
{
    TPostArray post(m_db, transaction());
    std::vector<TJValue> answer = post.post(r.params);
    // The card reloads what it saved: the posting errors are there by then.
    PostSavedDocuments(m_db, transaction(), post.mainRecords());
    m_saved = post.mainRecords();
    return answer;
}

std::vector<TJValue> TRecordRequests::deleteRecord(const TServerRequest& r)
{
    const QString table = identifier(r, 0);
    const QString keyColumn = identifier(r, 1);
    const qint64 count = m_db.execute(transaction(),
                                      sqlOf(QStringLiteral("delete from %1 where %2 = ?").arg(table, keyColumn)),
                                      {param(r, 3)});
    return {TJValue(int(count))};
}

void TRecordRequests::deletedMark(const TServerRequest& r)
{
    const int mark = param(r, 0).toInt() != 0 ? 1 : 0;
    const TJValue key = param(r, 1);
    const QString table = identifier(r, 2);
    if (m_db.execute(transaction(), sqlOf(QStringLiteral("update %1 set isDeleted = ? where id = ?").arg(table)),
                     {TJValue(mark), key})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Запись %1 не найдена в таблице %2.").arg(key.toString(), table));
    QSet<qint64> seen{key.toInt64()};
    markBranch(table, mark, seen);
    // A document marked deleted leaves the registers as an unposted one
    // does, and unmarked it is posted again: both in the mark's transaction,
    // so that no one reads the registers with a deleted document in them.
    if (DocumentTableId(m_db, transaction(), table) > 0) {
        QList<qint64> ids = seen.values();
        std::sort(ids.begin(), ids.end());
        std::vector<std::pair<QString, qint64>> marked;
        for (const qint64 id : ids)
            marked.emplace_back(table, id);
        PostSavedDocuments(m_db, transaction(), marked);
    }
}

// A folder's mark covers everything inside it, in the same transaction; the
// rows marked are added to seen.
void TRecordRequests::markBranch(const QString& table, int mark, QSet<qint64>& seen)
{
    const auto hasParent =
        m_db.select(transaction(),
                    "select 1 from rdb$relation_fields where rdb$relation_name = upper(?) "
                    "and rdb$field_name = 'PARENT_ID'",
                    {TJValue(table)});
    if (hasParent.empty())
        return;
    const QByteArray children = sqlOf(QStringLiteral("select id from %1 where parent_id = ?").arg(table));
    const QByteArray markChildren =
        sqlOf(QStringLiteral("update %1 set isDeleted = ? where parent_id = ?").arg(table));
    // A table that holds a loop ends the walk where it comes round; the
    // rows walked are bounded.
    constexpr qsizetype kMaxRows = 1000000;
    QList<qint64> pending = seen.values();
    while (!pending.isEmpty() && seen.size() < kMaxRows) {
        const qint64 folder = pending.takeLast();
        const auto rows = m_db.select(transaction(), children, {TJValue(folder)});
        if (rows.empty())
            continue;
        m_db.execute(transaction(), markChildren, {TJValue(mark), TJValue(folder)});
        for (const auto& row : rows) {
            if (row.empty() || row[0].isNull())
                continue;
            const qint64 child = row[0].toInt64();
            if (!seen.contains(child)) {
                seen.insert(child);
                pending.push_back(child);
            }
        }
    }
}

// The target must be a folder of the table, and not one that lies below the
// moved row: a folder put under its own descendant would leave the whole
// branch hanging in a loop that no tree can show.
void TRecordRequests::checkMoveTarget(const QString& table, qint64 key, qint64 folder)
{
    const QByteArray sql = sqlOf(QStringLiteral("select parent_id, isFolder from %1 where id = ?").arg(table));
    const auto target = m_db.select(transaction(), sql, {TJValue(folder)});
    if (target.empty() || target.front().size() < 2 || target.front()[1].toInt() == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Папка %1 не найдена в таблице %2.").arg(folder).arg(table));
    // A table that already holds a loop ends the walk when it comes round.
    constexpr int kMaxDepth = 10000;
    QSet<qint64> seen{folder};
    TJValue up = target.front()[0];
    for (int depth = 0; !up.isNull() && depth < kMaxDepth; ++depth) {
        if (seen.contains(up.toInt64()))
            break;
        seen.insert(up.toInt64());
        if (up.toInt64() == key)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Папку нельзя переместить во вложенную в неё папку."));
        const auto rows = m_db.select(transaction(), sql, {up});
        up = rows.empty() || rows.front().empty() ? TJValue() : rows.front()[0];
    }
}

void TRecordRequests::moveToFolder(const TServerRequest& r)
{
    const QString table = identifier(r, 0);
    const TJValue key = param(r, 1);
    const qint64 folder = param(r, 2).toInt64();
    if (folder != 0 && folder == key.toInt64())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Папку нельзя переместить в саму себя."));
    if (folder != 0)
        checkMoveTarget(table, key.toInt64(), folder);
    if (m_db.execute(transaction(), sqlOf(QStringLiteral("update %1 set parent_id = ? where id = ?").arg(table)),
                     {folder == 0 ? TJValue() : TJValue(folder), key})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Запись %1 не найдена в таблице %2.").arg(key.toString(), table));
}

} // namespace zx
