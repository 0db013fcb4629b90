#pragma once

#include "core/data/ColumnStore.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace zx {

// A date, time or date-time day count as a cell shows it.
QString FieldDaysText(TFieldType kind, double days);


class TDataSet;
struct TWireCell;

// How a field keeps its column in memory.
enum class TStorageClass : uint8_t { Int32, Int64, Double, Text };
TStorageClass storageClassOf(TFieldType kind);

// One column of a dataset. The field owns the column's cells: one typed
// vector indexed by record number, texts in one byte arena (Windows-1251 bytes
// as they crossed the wire) and a null bit per record. Reading the current
// record is O(1) and allocates nothing for numbers and text views.
class TField {
public:
    using TChangeHandler = std::function<void(TField&)>;

    TField(TDataSet* dataSet, const QString& name, TFieldType kind, int size = 0);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* dataSet() const { return m_dataSet; }
    int index() const { return m_index; }
    const QString& fieldName() const { return m_name; }
    TFieldType dataType() const { return m_kind; }
    TStorageClass storageClass() const { return m_class; }
    bool isNumeric() const;

    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    int precision() const { return m_precision; }
    void setPrecision(int precision) { m_precision = precision; }
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    const QString& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }
    const QString& editFormat() const { return m_editFormat; }
    void setEditFormat(const QString& format) { m_editFormat = format; }
    bool calculated() const { return m_calculated; }
    void setCalculated(bool on) { m_calculated = on; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    // A field whose every write is a choice its handlers answer, the value
    // being the same or not (an operation kind chosen again clears what
    // depends on it): a write of an equal value fires the change too. Off,
    // an equal write changes nothing and fires nothing.
    bool changesOnEveryWrite() const { return m_changesOnEveryWrite; }
    void setChangesOnEveryWrite(bool on) { m_changesOnEveryWrite = on; }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    // A value looked up in another dataset for display: rows are not ordered by it.
    bool lookup() const { return m_lookup; }
    void setLookup(bool on) { m_lookup = on; }
    // Rows can be ordered by the field: not a blob, memo, graphic or lookup field.
    bool canSort() const { return !m_lookup && !isBlobField(m_kind); }

    // Fired after the value of the field changed in the record being edited.
    TChangeHandler OnChange;

    // ---- The current record (the edit buffer while editing or inserting).
    bool isNull() const;
    qint64 asLargeInt() const;
    int asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    double asDays() const; // date-time as days since 1899-12-30
    QDateTime asDateTime() const;
    QString asString() const;
    QByteArray asBytes() const;
    // The raw text bytes without copying; valid until the column changes.
    // Empty for non-text fields.
    QByteArrayView textView() const;
    TJValue value() const;
    // The value shown to the user: numbers through the display format.
    QString displayText() const;
    // The value stored for the record being edited before this edit began;
    // null while inserting.
    TJValue oldValue() const;

    // ---- Any record by its record number (bookmark), for models and sorting.
    bool isNullAt(int64_t rec) const { return (m_nulls[size_t(rec) >> 6] >> (rec & 63)) & 1u; }
    qint64 intAt(int64_t rec) const;
    double floatAt(int64_t rec) const;
    QByteArrayView textAt(int64_t rec) const;
    TJValue valueAt(int64_t rec) const;

    // ---- Writing the current record: only in edit or insert state (or from
    // the calculation of calculated fields).
    void clear();
    void setValue(const TJValue& value);
    // Writes the value back as it stands: the change event fires although
    // nothing changed, so that handlers work the row out again. Raises where
    // setValue would.
    void reassign();
    void setAsString(const QString& text);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsBoolean(bool value);
    void setAsDays(double days);
    void setAsDateTime(const QDateTime& dt);
    void setAsBytes(const QByteArray& bytes);

    // Bytes of the column (cells, texts, null bits); for memory reports.
    size_t memoryBytes() const;

private:
    friend class TDataSet;

    struct TTextRef {
        uint32_t offset;
        uint32_t length;
    };

    // The value converted to this field's kind; raises ConvertError.
    TJValue coerce(const TJValue& value) const;
    const TJValue* bufferValue() const; // non-null while the edit buffer holds this record
    int64_t readRecord() const;         // record number the getters read, -1 for none

    // Column operations used by the dataset.
    void appendNull();
    void appendCell(const TWireCell& cell);
    void storeValue(int64_t rec, const TJValue& value);
    void clearColumn();
    void truncate(size_t records);
    // Where the column's chunks come from: the memory of the table's columns.
    void setColumnMemory(TChunkMemory* memory);

    TDataSet* m_dataSet = nullptr;
    int m_index = -1;
    QString m_name;
    TFieldType m_kind = TFieldType::Unknown;
    TStorageClass m_class = TStorageClass::Text;
    int m_size = 0;
    int m_precision = 0;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_editFormat;
    bool m_calculated = false;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_changesOnEveryWrite = false;
    bool m_visible = true;
    bool m_lookup = false;

    TChunkedArray<int32_t> m_i32;
    TChunkedArray<int64_t> m_i64;
    TChunkedArray<double> m_dbl;
    TChunkedArray<TTextRef> m_text;
    TTextArena m_arena;
    TChunkedArray<uint64_t, 10> m_nulls;
    size_t m_count = 0;
};

// Formats a number by a display format of the "###,##0.00" family: "0" is a
// required digit, "#" an optional one, "," (or a blank among the digits, as
// in "### ###.##") anywhere before the point asks for thousands grouping. Uses
// the locale's separators.
QString FormatFloat(const QString& format, double value);
// A number's stored text ("1200.5") with the interface language's decimal
// mark, for a number shown without a display format.
QString LocaleNumberText(QString pointText);

} // namespace zx
