#pragma once

#include "core/FieldType.h"
#include "core/JValue.h"
#include "core/Wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TJTable;
class TSelection;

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

// A calculated field of a table built by a selection, created after the
// result-set columns.
struct TCalcField {
    QString name;
    TFieldType fieldType = TFieldType::Unknown;
    int size = 0;
    int precision = 0;
    QString displayFormat;
    // The table fills it with "<table> №<no> от <date> (<amount> <currency>)".
    bool docWithAmount = false;
    // The table fills it with "№<no> от <date>".
    bool docNoAndDate = false;
};

// A column default of a selection: the field alias and its default text.
struct TSelectionDefault {
    QString alias;
    QString value;
};

// What a table reads from the selection that built it (the SELECT builder
// implements it). Not owned by the table.
class TTableSelection {
public:
    virtual ~TTableSelection() = default;
    // Columns with a non-empty default value, in column order.
    virtual QList<TSelectionDefault> columnDefaults() const = 0;
    virtual const std::vector<TCalcField>& calcFields() const = 0;
    // The database column behind a column alias; raises when the alias is
    // unknown or the expression is not a plain column.
    virtual QString columnField(const QString& alias) const = 0;
    // The table bound to the selection is going away.
    virtual void tableDestroyed(const TJTable* /*table*/) {}
};

// The current record of a dataset, as lookup conditions read it ("@field",
// "@@field" of its master).
class TModalWhereRecord {
public:
    virtual ~TModalWhereRecord() = default;
    // The field's value; null without a current record; an unknown field raises.
    virtual TJValue fieldValue(const QString& fieldName) const = 0;
    // The record of the master dataset, or nullptr when there is no master source.
    virtual const TModalWhereRecord* masterRecord() const = 0;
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

// A selection and the dataset that receives its rows.
struct TSelectionTarget {
    const TSelection* selection = nullptr;
    TQueryDataset* dataset = nullptr;
};

struct TPreparedSelect;

// Binds the dataset to the selection: table name, key field, the statement
// with each "?name" outside quoted literals reduced to a bare "?", the named
// parameters in marker order, and the posted fields.
void PrepareSelectionTable(const TSelection& selection, TQueryDataset& dataset);
// The same from a statement the selection prepared already.
void PrepareSelectionTable(const TPreparedSelect& statement, TQueryDataset& dataset);

} // namespace zx
