#pragma once

#include "appserver/base/FbDatabase.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace zx {

// Firebird keeps unquoted names in upper case, while the client and the
// schema scripts write "tbDocSale" and "isFolder" and compare names as they
// wrote them. Tables are therefore created with unquoted names, so that the
// client's own SQL ("select id from tbUser") finds them, and the written form
// of every name is remembered to report names back in the client's case:
// the schema document and the column names of results use it.
class TNameCase {
public:
    // Remembers the written form of every identifier of a SQL text (outside
    // literals and comments) that has a small letter, and every quoted name as
    // it stands; the first form seen wins. sql: Windows-1251 bytes.
    void addFromSql(const QByteArray& sql);
    void add(const QString& written);

    // The written form of a name as the engine reports it, or the name itself.
    QString written(const QString& engineName) const;
    bool contains(const QString& engineName) const;
    int size() const { return int(m_map.size()); }

    // Kept in the database so that a server started on an existing database
    // knows them without the scripts.
    static TNameCase load(TFbDatabase& db, TFbTransaction& tr);
    void store(TFbDatabase& db, TFbTransaction& tr) const;

private:
    QHash<QString, QString> m_map; // upper case -> written
};

// Renames the result columns that the engine reported in upper case to the
// case in which the query itself, or else the schema, wrote them.
void ApplyNameCase(std::vector<TFbColumn>& columns, const QByteArray& sql, const TNameCase& schema);

} // namespace zx
