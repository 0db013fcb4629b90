/*
 * Builds the SQL for folder trees by plain concatenation and turns a deleted flag into a picture
 * number. Both tree statements join the isFolder = 1 rows of a table with one constant root row
 * through union all, so the two halves must keep the same number and order of columns. Table names
 * and conditions enter the text as given and must be ready SQL, while captions go through
 * QuotedSqlString. SetupFolderSelection fills a TSelection for one folder instead of writing a
 * text.
 */
#include "framework/controls/FolderSql.h"

#include "core/query/Selection.h"

namespace zx {

QString QuotedSqlString(const QString& text)
{
    // The caption D'Or comes out as 'D''Or', and an empty text as two apostrophes.
    QString body = text;
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

QString FolderTreeSQL(const QString& updateTable, bool hasIsDeleted, const QString& tableCaption,
                      const QString& treeCondition)
{
    QString sql = QStringLiteral("select id, parent_id, ");
    if (hasIsDeleted)
        sql += QStringLiteral("isDeleted, ");
    // The alias Main is what treeCondition can use to name the table's fields.
    sql += QStringLiteral("name from ") + updateTable + QStringLiteral(" Main where isFolder = 1 ");
    if (!treeCondition.trimmed().isEmpty())
        sql += QStringLiteral(" and ") + treeCondition + QLatin1Char(' ');
    sql += QStringLiteral("union all ") + QStringLiteral("select null, null, ");
    // The root row needs a 0 exactly where the folders have isDeleted, or the halves of the union
    // no longer match.
    if (hasIsDeleted)
        sql += QStringLiteral(" 0, ");
    sql += QuotedSqlString(tableCaption) + QStringLiteral(" {F from RDB$DATABASE} {O from SYS.DUAL}");
    return sql;
}

QString FolderChooserSQL(const QString& tableName, const QString& rootCaption, bool showDeleted)
{
    QString sql = QStringLiteral("select id, parent_id, ");
    if (showDeleted)
        sql += QStringLiteral("isDeleted, ");
    sql += QStringLiteral("name ") + QStringLiteral("from ") + tableName + QLatin1Char(' ')
           + QStringLiteral("where isFolder = 1 ") + QStringLiteral("union all ") + QStringLiteral("select null, ")
           + QStringLiteral("null, ");
    if (showDeleted)
        sql += QStringLiteral("0, ");
    sql += QuotedSqlString(rootCaption) + QLatin1Char(' ') + QStringLiteral("{F from RDB$DATABASE} {O from SYS.DUAL}");
    return sql;
}

int FolderImageIndex(const TJValue& isDeleted)
{
    // Null and "0" give 0; any other non-empty text, such as "1", gives 1.
    const QString text = isDeleted.isNull() ? QString() : isDeleted.toString();
    return !text.isEmpty() && text != QLatin1String("0") ? 1 : 0;
}

void SetupFolderSelection(TSelection& selection, const QString& tableName, qint64 folderId)
{
    selection.clear();
    selection.tableName = tableName;
    selection.from = tableName + QStringLiteral(" Main");
    selection.addCol(QStringLiteral("Main.id"));
    selection.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("name"));
    selection.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("isFolder"));
    // A folder's parent is looked up in the same table, so the pair is built on tableName again.
    selection.AddModalColumn(QStringLiteral("Main.parent_id ") + tableName + QStringLiteral(" id name"),
                             QStringLiteral("parent"), QStringLiteral("parent_id"));
    selection.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
    // An empty id reads no row, so a new folder starts from an empty table
    // that still knows its fields.
    const QString id = folderId > 0 ? QString::number(folderId) : QStringLiteral("null");
    // For folderId 7 this reads Main.id = 7; for 0 it reads Main.id = null, a comparison that is
    // never true in SQL.
    selection.where = QStringLiteral("Main.id = ") + id + QStringLiteral(" and Main.isFolder = 1");
}

} // namespace zx
