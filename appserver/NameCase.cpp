/*
 * Collects the written case of identifiers from SQL texts and gives it back for the upper-case
 * names the engine reports. One map holds it: addFromSql() and add() fill it from text, load() and
 * store() carry it through the table tbNameCase, and ApplyNameCase() asks the query's own names
 * before the schema's.
 */
#include "appserver/NameCase.h"

#include "appserver/SqlText.h"

namespace zx {

namespace {

bool isIdentStart(char c)
{
    // ASCII ranges only: the letters of Windows-1251 above 127 do not start a name, whatever the
    // locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

} // namespace

void TNameCase::addFromSql(const QByteArray& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            // A quoted name is kept exactly as written, upper case included.
            if (sql[i] == '"' && skipped - i > 2 && sql[skipped - 1] == '"') {
                // Drops the outer quotes and halves the doubled inner ones. The name is its own
                // key, not its upper-case form, because the engine reports a quoted name
                // unchanged.
                const QString name = QString::fromLatin1(sql.mid(i + 1, skipped - i - 2)).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                if (!m_map.contains(name))
                    m_map.insert(name, name);
            }
            i = skipped;
            continue;
        }
        if (!isIdentStart(sql[i])) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && isNameChar(sql[j]))
            ++j;
        add(QString::fromLatin1(sql.constData() + i, j - i));
        i = j;
    }
}

void TNameCase::add(const QString& written)
{
    // A name without small letters needs no entry, since written() returns an unknown name as it
    // is.
    if (written == written.toUpper())
        return;
    const QString key = written.toUpper();
    if (!m_map.contains(key))
        m_map.insert(key, written);
}

QString TNameCase::written(const QString& engineName) const
{
    return m_map.value(engineName, engineName);
}

bool TNameCase::contains(const QString& engineName) const
{
    return m_map.contains(engineName);
}

TNameCase TNameCase::load(TFbDatabase& db, TFbTransaction& tr)
{
    TNameCase names;
    for (const TFbRow& row : db.select(tr, "select upperName, name from tbNameCase"))
        names.m_map.insert(row[0].toString(), row[1].toString());
    return names;
}

void TNameCase::store(TFbDatabase& db, TFbTransaction& tr) const
{
    // Matching on upperName replaces a row already there, so storing twice is harmless; rows whose
    // names are not in the map stay.
    auto stmt = db.prepare(tr, "update or insert into tbNameCase (upperName, name) values (?, ?) matching (upperName)");
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        stmt->execute(tr, {TJValue(it.key()), TJValue(it.value())});
}

void ApplyNameCase(std::vector<TFbColumn>& columns, const QByteArray& sql, const TNameCase& schema)
{
    TNameCase query;
    query.addFromSql(sql);
    for (TFbColumn& c : columns) {
        if (c.name != c.name.toUpper())
            continue; // a quoted alias keeps the case it was given
        // For ISFOLDER, a query that wrote isFolder gives isFolder; one that wrote ISFOLDER left
        // no entry, and the schema decides.
        c.name = query.contains(c.name) ? query.written(c.name) : schema.written(c.name);
    }
}

} // namespace zx
