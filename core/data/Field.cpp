/*
 * Implements one dataset column: typed cells indexed by record number, with null bits beside them
 * and texts in a byte arena. Getters look in the dataset's edit buffer first, when the record
 * being read is the one it holds, and otherwise in the column. Setters convert the value to the
 * field's kind and put it in that buffer, then tell the dataset; the column itself changes through
 * the append, store and truncate operations, or directly while fields are being calculated. The
 * cell vector, the null bits and the record count must advance together, since a record number
 * indexes them all. Number formatting for display stands at the end.
 */
#include "core/data/Field.h"

#include "core/data/DataSet.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/wire/Wire.h"

#include <cmath>
#include <limits>

namespace zx {

// Decides which one of the typed vectors holds the cells. Booleans are kept as integers, currency
// and BCD as doubles, and dates as a day count; any kind not listed falls back to text. A kind
// moved to another class here needs matching care in valueAt, coerce and storeValue, which switch
// on the class or the kind.
TStorageClass storageClassOf(TFieldType kind)
{
    switch (kind) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Boolean:
    case TFieldType::AutoInc:
        return TStorageClass::Int32;
    case TFieldType::Largeint:
        return TStorageClass::Int64;
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
        return TStorageClass::Double;
    default:
        return TStorageClass::Text;
    }
}

namespace {

bool isDateKind(TFieldType kind)
{
    return kind == TFieldType::Date || kind == TFieldType::Time || kind == TFieldType::DateTime;
}

} // namespace

// A day count that gives no valid date-time is shown as a plain number with up to 15 significant
// digits, so the cell still shows what is stored.
QString FieldDaysText(TFieldType kind, double days)
{
    const QDateTime dt = DaysToDateTime(days);
    if (!dt.isValid())
        return QString::number(days, 'g', 15);
    if (kind == TFieldType::Date)
        return dt.toString(QStringLiteral("dd.MM.yyyy"));
    if (kind == TFieldType::Time)
        return dt.toString(QStringLiteral("hh:mm:ss"));
    return TJValue::fromDays(days).toString();
}


TField::TField(TDataSet* dataSet, const QString& name, TFieldType kind, int size)
    : m_dataSet(dataSet), m_name(name), m_kind(kind), m_class(storageClassOf(kind)), m_size(size)
{
}

bool TField::isNumeric() const
{
    return isNumericField(m_kind);
}

// Gives the edit buffer's slot for this field only if a buffer is active and the record being read
// is the buffered one. While another record is being read, the result is null and the getters go
// to the column, even during an edit.
const TJValue* TField::bufferValue() const
{
    const TDataSet* ds = m_dataSet;
    if (ds->m_bufferRec >= 0 && ds->m_readRec == ds->m_bufferRec)
        return &ds->m_buffer[size_t(m_index)];
    return nullptr;
}

int64_t TField::readRecord() const
{
    return m_dataSet->m_readRec;
}

// Having no current record counts as null, and the test on rec must come first because isNullAt
// indexes the bits without a range check.
bool TField::isNull() const
{
    if (const TJValue* v = bufferValue())
        return v->isNull();
    const int64_t rec = readRecord();
    return rec < 0 || isNullAt(rec);
}

// rec must be an existing record. Setting a numeric cell to null leaves its old number in the
// vector, so callers check isNullAt first; only the text branch does that here. Doubles are
// rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 TField::intAt(int64_t rec) const
{
    switch (m_class) {
    case TStorageClass::Int32:
        return m_i32[size_t(rec)];
    case TStorageClass::Int64:
        return m_i64[size_t(rec)];
    case TStorageClass::Double:
        return qint64(std::llround(m_dbl[size_t(rec)]));
    case TStorageClass::Text:
        return isNullAt(rec) ? 0 : valueAt(rec).toInt64();
    }
    return 0;
}

double TField::floatAt(int64_t rec) const
{
    switch (m_class) {
    case TStorageClass::Int32:
        return m_i32[size_t(rec)];
    case TStorageClass::Int64:
        return double(m_i64[size_t(rec)]);
    case TStorageClass::Double:
        return m_dbl[size_t(rec)];
    case TStorageClass::Text:
        return isNullAt(rec) ? 0 : valueAt(rec).toDouble();
    }
    return 0;
}

// Null and empty texts both have length 0 and come back as an empty view, without the null bits
// being read. The view points into the arena and is not a copy.
QByteArrayView TField::textAt(int64_t rec) const
{
    if (m_class != TStorageClass::Text)
        return {};
    const TTextRef& r = m_text[size_t(rec)];
    if (r.length == 0)
        return QByteArrayView("", 0);
    return QByteArrayView(m_arena.at(r.offset), r.length);
}

// Rebuilds a typed value from the bare cell: the storage class alone can't tell a Boolean from an
// integer, or a date or currency from a plain double, so the field's kind decides. A negative
// record number gives a null value.
TJValue TField::valueAt(int64_t rec) const
{
    if (rec < 0 || isNullAt(rec))
        return TJValue();
    switch (m_class) {
    case TStorageClass::Int32:
        if (m_kind == TFieldType::Boolean)
            return TJValue(m_i32[size_t(rec)] != 0);
        return TJValue(int(m_i32[size_t(rec)]));
    case TStorageClass::Int64:
        return TJValue(qint64(m_i64[size_t(rec)]));
    case TStorageClass::Double:
        if (isDateKind(m_kind))
            return TJValue::fromDays(m_dbl[size_t(rec)]);
        if (m_kind == TFieldType::Currency)
            return TJValue::fromCurrency(m_dbl[size_t(rec)]);
        return TJValue(m_dbl[size_t(rec)]);
    case TStorageClass::Text: {
        const QByteArrayView t = textAt(rec);
        return TJValue::fromBytes(QByteArray(t.data(), t.size()));
    }
    }
    return TJValue();
}

// Null and no record both read as 0 from the column; a caller that must tell them from a real 0
// asks isNull.
qint64 TField::asLargeInt() const
{
    if (const TJValue* v = bufferValue())
        return v->toInt64();
    const int64_t rec = readRecord();
    return rec < 0 || isNullAt(rec) ? 0 : intAt(rec);
}

// Raises for a number outside the int range instead of cutting off its high bits: a Largeint of
// 3000000000 throws ConvertError.
int TField::asInteger() const
{
    const qint64 v = asLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return int(v);
}

double TField::asFloat() const
{
    if (const TJValue* v = bufferValue())
        return v->toDouble();
    const int64_t rec = readRecord();
    return rec < 0 || isNullAt(rec) ? 0 : floatAt(rec);
}

// Text and buffered values go through the value's own conversion; a numeric cell in the column is
// true when it isn't 0.
bool TField::asBoolean() const
{
    if (m_class == TStorageClass::Text || bufferValue())
        return value().toBool();
    return asFloat() != 0;
}

double TField::asDays() const
{
    if (m_class == TStorageClass::Text || bufferValue())
        return value().toDays();
    return asFloat();
}

// The null test has to come first: a null date in the column reads as 0 days, which would
// otherwise turn into 1899-12-30.
QDateTime TField::asDateTime() const
{
    if (isNull())
        return QDateTime();
    return DaysToDateTime(asDays());
}

QString TField::asString() const
{
    // Column text is decoded straight from the arena bytes; fromRawData wraps them without a copy,
    // which holds because the conversion is done before the column can change. Null text gives an
    // empty string here, as its length is 0.
    if (m_class == TStorageClass::Text && !bufferValue()) {
        const int64_t rec = readRecord();
        if (rec < 0)
            return QString();
        const QByteArrayView t = textAt(rec);
        return fromCp1251(QByteArray::fromRawData(t.data(), t.size()));
    }
    const TJValue v = value();
    if (v.isNull())
        return QString();
    if (isDateKind(m_kind))
        return FieldDaysText(m_kind, v.toDays());
    return v.toString();
}

// Text leaves as its stored bytes. Other kinds are written out and encoded as Windows-1251; dates
// take the value's own text here, not the cell form that asString gets from FieldDaysText.
QByteArray TField::asBytes() const
{
    const TJValue v = value();
    if (v.isText())
        return v.bytes();
    return toCp1251(v.toString());
}

QByteArrayView TField::textView() const
{
    if (m_class != TStorageClass::Text)
        return {};
    if (const TJValue* v = bufferValue())
        return QByteArrayView(v->bytes());
    const int64_t rec = readRecord();
    return rec < 0 ? QByteArrayView() : textAt(rec);
}

TJValue TField::value() const
{
    if (const TJValue* v = bufferValue())
        return *v;
    return valueAt(readRecord());
}

QString TField::displayText() const
{
    if (isNull())
        return QString();
    // The display format applies to numbers but not to Booleans, and it takes precedence over the
    // plain text with the locale's decimal mark.
    if (!m_displayFormat.isEmpty() && isNumeric() && m_kind != TFieldType::Boolean)
        return FormatFloat(m_displayFormat, asFloat());
    // The value's own text has the point of the stored form; the user reads
    // the interface language's decimal mark.
    if (m_class == TStorageClass::Double && !isDateKind(m_kind))
        return LocaleNumberText(asString());
    return asString();
}

// Works because setValue changes only the buffer during an edit, so the column still holds the
// value from before. A record being inserted has no earlier value, hence the null.
TJValue TField::oldValue() const
{
    const TDataSet* ds = m_dataSet;
    if (ds->m_state == TDataSetState::Insert && ds->m_bufferRec >= 0 && ds->m_readRec == ds->m_bufferRec)
        return TJValue();
    return valueAt(readRecord());
}

// ---- Writing --------------------------------------------------------------

TJValue TField::coerce(const TJValue& v) const
{
    // Null passes through unconverted, so every kind of field can be cleared.
    if (v.isNull())
        return v;
    switch (m_kind) {
    case TFieldType::Boolean:
        return TJValue(v.toBool());
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
        return TJValue(v.toInt());
    case TFieldType::Largeint:
        return TJValue(v.toInt64());
    case TFieldType::Float:
    case TFieldType::BCD:
        return TJValue(v.toDouble());
    case TFieldType::Currency:
        return TJValue::fromCurrency(v.toDouble());
    // A date keeps only whole days and a time only the fraction: 45000.75 becomes 45000 as a date
    // and 0.75 as a time. Using floor keeps the time fraction at or above 0 for negative day
    // counts too: -1.25 gives -1.25 - (-2) = 0.75.
    case TFieldType::Date:
        return TJValue::fromDays(std::floor(v.toDays()));
    case TFieldType::Time: {
        const double d = v.toDays();
        return TJValue::fromDays(d - std::floor(d));
    }
    case TFieldType::DateTime:
        return TJValue::fromDays(v.toDays());
    default:
        return v.isText() ? v : TJValue(v.toString());
    }
}

void TField::setValue(const TJValue& value)
{
    TDataSet* ds = m_dataSet;
    // During calculation the rules are reversed: only calculated fields may be written, no edit
    // state is needed and no change is reported. The result goes to the buffer if it holds the
    // record being read, otherwise straight into the column.
    if (ds->m_inCalc) {
        if (!m_calculated)
            throw Error(QStringLiteral("Field '%1' cannot be modified").arg(m_name));
        const TJValue v = coerce(value);
        if (const TJValue* b = bufferValue())
            const_cast<TJValue&>(*b) = v;
        else if (ds->m_readRec >= 0)
            storeValue(ds->m_readRec, v);
        return;
    }
    if (m_readOnly || m_calculated)
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(m_name));
    if (!ds->isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    // Conversion comes before the comparison, so writing the text "5" to an integer field that
    // holds 5 counts as an equal write. The types are compared as well, so an equal value of
    // another type still replaces the slot and fires the change.
    TJValue v = coerce(value);
    TJValue& slot = ds->m_buffer[size_t(m_index)];
    if (slot == v && slot.type() == v.type()) {
        if (m_changesOnEveryWrite)
            ds->fieldChanged(*this);
        return;
    }
    slot = std::move(v);
    ds->fieldChanged(*this);
}

// Calculated fields are refused here even during calculation, unlike in setValue.
void TField::reassign()
{
    TDataSet* ds = m_dataSet;
    if (m_readOnly || m_calculated)
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(m_name));
    if (!ds->isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    ds->fieldChanged(*this);
}

void TField::clear()
{
    setValue(TJValue());
}

// Empty input means null for numbers, dates and Booleans, while a text field stores it as text.
void TField::setAsString(const QString& text)
{
    if (text.isEmpty() && m_class != TStorageClass::Text) {
        clear();
        return;
    }
    setValue(WireTextOf(text, displayLabel()));
}

void TField::setAsInteger(qint64 value)
{
    setValue(TJValue(value));
}

void TField::setAsFloat(double value)
{
    setValue(TJValue(value));
}

void TField::setAsBoolean(bool value)
{
    setValue(TJValue(value));
}

void TField::setAsDays(double days)
{
    setValue(TJValue::fromDays(days));
}

// An invalid date-time is written as null.
void TField::setAsDateTime(const QDateTime& dt)
{
    setValue(dt.isValid() ? TJValue::fromDateTime(dt) : TJValue());
}

void TField::setAsBytes(const QByteArray& bytes)
{
    setValue(TJValue::fromBytes(bytes));
}

// ---- Column operations ------------------------------------------------------

void TField::clearColumn()
{
    m_i32.clear();
    m_i64.clear();
    m_dbl.clear();
    m_text.clear();
    m_arena.clear();
    m_nulls.clear();
    m_count = 0;
}

void TField::setColumnMemory(TChunkMemory* memory)
{
    m_i32.setMemory(memory);
    m_i64.setMemory(memory);
    m_dbl.setMemory(memory);
    m_text.setMemory(memory);
    m_arena.setMemory(memory);
    m_nulls.setMemory(memory);
}

void TField::truncate(size_t records)
{
    if (records >= m_count)
        return;
    switch (m_class) {
    case TStorageClass::Int32: m_i32.truncate(records); break;
    case TStorageClass::Int64: m_i64.truncate(records); break;
    case TStorageClass::Double: m_dbl.truncate(records); break;
    case TStorageClass::Text:
        m_text.truncate(records); // the arena keeps the dropped bytes until the column is cleared
        break;
    }
    // The null words are rounded up to cover the remaining records, then the bits past the end are
    // cleared in the last word. appendCell does not clear bits itself, so a leftover bit would
    // make a later value read as null. For 70 records, two words stay and the second is masked
    // with 63, keeping bits 0 to 5 for records 64 to 69.
    m_nulls.truncate((records + 63) / 64);
    if (records & 63)
        m_nulls[records >> 6] &= (uint64_t(1) << (records & 63)) - 1;
    m_count = records;
}

// A null still takes a placeholder cell, so that later cells stay at their record numbers. A new
// word of null bits is added at each multiple of 64 records, before the bit is set.
void TField::appendNull()
{
    switch (m_class) {
    case TStorageClass::Int32: m_i32.push_back(0); break;
    case TStorageClass::Int64: m_i64.push_back(0); break;
    case TStorageClass::Double: m_dbl.push_back(0); break;
    case TStorageClass::Text: m_text.push_back({0, 0}); break;
    }
    if ((m_count & 63) == 0)
        m_nulls.push_back(0);
    m_nulls[m_count >> 6] |= uint64_t(1) << (m_count & 63);
    ++m_count;
}

// Appends a cell from the wire as the next record. If its type doesn't suit the column it is
// converted: text and reals for integer columns go through coerce, text for double columns
// likewise, and numbers for text columns become Windows-1251 text. Its null bit needs no write,
// because new words start at 0 and truncate clears what it drops.
void TField::appendCell(const TWireCell& cell)
{
    if (cell.type == TJValueType::Null) {
        appendNull();
        return;
    }
    if ((m_count & 63) == 0)
        m_nulls.push_back(0);
    const bool isText = cell.type == TJValueType::Text;
    const bool isReal = cell.type == TJValueType::Double || cell.type == TJValueType::Single
                        || cell.type == TJValueType::DateTime || cell.type == TJValueType::Currency;
    switch (m_class) {
    case TStorageClass::Int32:
        if (isText || isReal)
            m_i32.push_back(coerce(cell.toValue()).toInt());
        else
            m_i32.push_back(int32_t(cell.i));
        break;
    case TStorageClass::Int64:
        if (isText || isReal)
            m_i64.push_back(coerce(cell.toValue()).toInt64());
        else
            m_i64.push_back(cell.i);
        break;
    case TStorageClass::Double:
        if (isReal)
            m_dbl.push_back(cell.d);
        else if (isText)
            m_dbl.push_back(coerce(cell.toValue()).toDays());
        else
            m_dbl.push_back(double(cell.i));
        break;
    case TStorageClass::Text:
        if (isText) {
            const uint32_t off = m_arena.add(cell.text.data(), size_t(cell.text.size()));
            m_text.push_back({off, uint32_t(cell.text.size())});
        } else {
            const QByteArray t = toCp1251(cell.toValue().toString());
            const uint32_t off = m_arena.add(t.constData(), size_t(t.size()));
            m_text.push_back({off, uint32_t(t.size())});
        }
        break;
    }
    ++m_count;
}

// Overwrites an existing record, which must already have its cell and null bit; nothing is
// appended to the vectors. The value is expected in the form coerce gives, because numbers are
// converted here without a range check.
void TField::storeValue(int64_t rec, const TJValue& value)
{
    const size_t r = size_t(rec);
    uint64_t& bits = m_nulls[r >> 6];
    const uint64_t bit = uint64_t(1) << (r & 63);
    if (value.isNull()) {
        bits |= bit;
        // Readers of the raw text do not look at the null bits: a cleared
        // text must not show what it held before.
        if (m_class == TStorageClass::Text)
            m_text[r].length = 0;
        return;
    }
    bits &= ~bit;
    switch (m_class) {
    case TStorageClass::Int32: m_i32[r] = int32_t(value.toInt64()); break;
    case TStorageClass::Int64: m_i64[r] = value.toInt64(); break;
    case TStorageClass::Double: m_dbl[r] = value.toDays(); break;
    case TStorageClass::Text: {
        const QByteArray bytes = value.isText() ? value.bytes() : toCp1251(value.toString());
        // Room is judged by the present length, not by what the place once held. Replacing 6 bytes
        // with 3 reuses the place and sets the length to 3; going back to 6 bytes then takes a new
        // place in the arena, as does any non-empty text written after a null.
        TTextRef& ref = m_text[r];
        // An edit that fits keeps its place, so rewriting a text column does not grow the arena.
        if (uint32_t(bytes.size()) <= ref.length) {
            m_arena.overwrite(ref.offset, bytes.constData(), size_t(bytes.size()));
        } else {
            ref.offset = m_arena.add(bytes.constData(), size_t(bytes.size()));
        }
        ref.length = uint32_t(bytes.size());
        break;
    }
    }
}

size_t TField::memoryBytes() const
{
    return m_i32.memoryBytes() + m_i64.memoryBytes() + m_dbl.memoryBytes() + m_text.memoryBytes()
           + m_arena.memoryBytes() + m_nulls.memoryBytes();
}

// ---- Display formats ----------------------------------------------------------

QString LocaleNumberText(QString pointText)
{
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    if (decimal != u'.')
        pointText.replace(u'.', decimal);
    return pointText;
}

// Splits the format at its first point, rounds to the most decimals allowed, then trims, pads,
// groups and adds the sign, in that order. With "###,##0.00", 1234.5 becomes "1234.50" and then
// "1,234.50" where the separators are a comma and a point.
QString FormatFloat(const QString& format, double value)
{
    const int point = int(format.indexOf(u'.'));
    const QString intPart = point < 0 ? format : format.left(point);
    const QString fracPart = point < 0 ? QString() : format.mid(point + 1);
    // A blank among the digits ("### ###.##") groups them as a comma does.
    const bool group = intPart.contains(u',') || intPart.trimmed().contains(u' ');
    const int minInt = int(intPart.count(u'0'));
    const int minFrac = int(fracPart.count(u'0'));
    const int maxFrac = minFrac + int(fracPart.count(u'#'));

    // The sign is left off until the end, because the grouping counts characters: with "-123456" a
    // separator would land right after the minus. QString::number writes a point in any locale, so
    // the split below can rely on it.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString whole = digits;
    QString frac;
    if (const auto dot = digits.indexOf(u'.'); dot >= 0) {
        whole = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    // Drops the zeros that only optional digits asked for: 1.5 under "0.##" is first "1.50", then
    // "1.5".
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    // Without a required integer digit a lone 0 disappears, so 0.5 under "#.##" shows no digit
    // before the decimal mark, and 0 itself gives an empty string.
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 5 under "0,000"
    // becomes "0005", then "0,005" with a comma as separator.
    while (whole.size() < minInt)
        whole.prepend(u'0');

    const TFormatSettings& fs = LocaleFormatSettings();
    if (group && !fs.thousandSeparator.isNull()) {
        QString grouped;
        const int n = int(whole.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes wherever a multiple of three digits is left: for 1234567, before
            // the digits at positions 1 and 4, giving 1,234,567.
            if (i > 0 && (n - i) % 3 == 0)
                grouped += fs.thousandSeparator;
            grouped += whole[i];
        }
        whole = grouped;
    }
    QString out = whole;
    if (!frac.isEmpty())
        out += fs.decimalSeparator + frac;
    // The minus depends on the rounded digits, not on the value alone: -0.001 under "0.00" shows
    // as zero without a sign.
    const bool zero = std::all_of(out.begin(), out.end(), [](QChar c) { return !c.isDigit() || c == u'0'; });
    if (value < 0 && !zero)
        out.prepend(u'-');
    return out;
}

} // namespace zx
