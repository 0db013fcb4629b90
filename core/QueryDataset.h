#pragma once

#include "core/FieldType.h"
#include "core/JValue.h"
#include "core/Wire.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TSelection;

// One parameter of a dataset's statement, in the order its "?" marker stands.
// Unknown as the field kind: the type number comes from the value itself.
struct TQueryParam {
    QString name;
    TJValue value;
    TFieldType fieldType = TFieldType::Unknown;
};

// An in-memory table that the connection can rebuild row by row (server
// threads, document subordination) and keep positioned on a record.
class TMemoryTable : public TResultSetSink {
public:
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // The current record's value of the field; null when the table has no such
    // field or no current record.
    virtual TJValue fieldValue(const QString& fieldName) const = 0;
    // Unknown when the table has no such field.
    virtual TFieldType fieldKind(const QString& fieldName) const = 0;
    // Makes the first record holding the value current; false when none does.
    virtual bool locate(const QString& fieldName, const TJValue& value) = 0;
};

// What the batched dataset queries need of a client dataset. The client
// dataset implements it; the connection never sees more of it than this.
class TQueryDataset : public TMemoryTable {
public:
    virtual QString sqlText() const = 0;
    virtual void setSqlText(const QString& sql) = 0;
    // In marker order.
    virtual std::vector<TQueryParam> queryParams() const = 0;
    virtual void clearQueryParams() = 0;
    virtual void addQueryParam(const TQueryParam& param) = 0;

    virtual void setTableName(const QString& tableName) = 0;
    virtual void setKeyField(const QString& keyField) = 0;
    virtual void setPostedFields(const QStringList& fields) = 0;

    // The change tracking is switched off while rows load and its record of
    // changes dropped afterwards: loaded rows are not edits.
    virtual bool trackChanges() const = 0;
    virtual void setTrackChanges(bool on) = 0;
    virtual void resetChanges() = 0;

    // ---- Data versions: the server sends rows only when the data changed
    // since the version the dataset holds.
    const QString& dataVersion() const { return m_dataVersion; }
    void setDataVersion(const QString& version) { m_dataVersion = version; }
    // The statement and parameter values sent last by a data-version query; a
    // change of either makes the held version meaningless.
    const QString& lastSentSql() const { return m_lastSentSql; }
    const QString& lastSentParams() const { return m_lastSentParams; }
    void setLastSent(const QString& sql, const QString& params)
    {
        m_lastSentSql = sql;
        m_lastSentParams = params;
    }

private:
    QString m_dataVersion;
    QString m_lastSentSql;
    QString m_lastSentParams;
};

// A selection and the dataset that receives its rows.
struct TSelectionTarget {
    const TSelection* selection = nullptr;
    TQueryDataset* dataset = nullptr;
};

// Binds the dataset to the selection: table name, key field, the statement
// with each "?name" outside quoted literals reduced to a bare "?", the named
// parameters in marker order, and the posted fields.
void PrepareSelectionTable(const TSelection& selection, TQueryDataset& dataset);

} // namespace zx
