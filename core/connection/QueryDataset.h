#pragma once

#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"
#include "core/wire/Wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// One SQL parameter, as a client dataset and a selection hold it: a value and
// its field kind (the classic codes; 36 time-stamp and 37 FMT-BCD lie beyond
// the named kinds). Unknown as the kind: the type number comes from the value.
struct TJParameter {
    TJValue value;
    TFieldType fieldType = TFieldType::Unknown;
};

// The field kind a parameter given without one takes from its value.
TFieldType ParamFieldTypeOf(const TJValue& value);
// A non-null value converted to the parameter's field kind (integers to 32
// bits, 64-bit kinds whole, floats and money to double, dates to date-time);
// raises ConvertError.
TJValue ParamValueOfType(const TJValue& value, TFieldType fieldType);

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
    // The current record's value of the field; null when there is no current
    // record. An unknown field may raise: ask fieldKind first where the field
    // may be missing.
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

} // namespace zx
