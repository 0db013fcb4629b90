#pragma once

#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QList>
#include <QString>

#include <vector>

namespace zx {

class TJTable;

// A calculated field of a table built by a selection, created after the
// result-set columns.
struct TCalcField {
    QString name;
    TFieldType fieldType = TFieldType::Unknown;
    int size = 0;
    int precision = 0;
    QString displayFormat;
    // The caption a form gave it (without its band); the loaded field shows
    // it in grid headers.
    QString caption;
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
    // The caption a form gave the column (without its band); empty when none.
    // The loaded field shows it in grid headers.
    virtual QString columnCaption(const QString& /*alias*/) const { return {}; }
    // True for a column whose loaded field fires its change on every write,
    // an equal value's too (TField::setChangesOnEveryWrite).
    virtual bool columnChangesOnEveryWrite(const QString& /*alias*/) const { return false; }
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

} // namespace zx
