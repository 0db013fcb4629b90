/*
 * A value of the wire protocol: a type tag plus either cp1251 bytes or a number. Factories set the
 * tag and fill the matching slot, and conversions switch on the tag to pick the slot to read:
 * m_num.i for integers and Bool, m_num.d for floats and dates. Text is parsed only when a
 * conversion asks for it, and ConvertError reports text that does not fit. Null converts to zero,
 * false or an empty result. Dates travel as fractional days counted from 30.12.1899.
 */
#include "core/wire/JValue.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

namespace zx {

namespace {

constexpr qint64 kMsPerDay = 86400000;

QDate dayZero()
{
    return QDate(1899, 12, 30);
}

// Fractional-day encoding of the classic date-time: before day zero the time
// of day is subtracted, so -1.25 is 29.12.1899 06:00 rather than 28.12 18:00.
double encodeDays(qint64 dayNumber, qint64 msOfDay)
{
    const double frac = double(msOfDay) / double(kMsPerDay);
    return dayNumber < 0 ? double(dayNumber) - frac : double(dayNumber) + frac;
}

QString textForError(const QByteArray& bytes)
{
    return fromCp1251(bytes);
}

// Integer texts as the server and the SQL helpers write them: optional sign,
// decimal digits, blanks around tolerated.
bool parseInt64(const QByteArray& bytes, qint64& out)
{
    bool ok = false;
    // Empty text and numbers beyond 64 bits clear ok. Base 10 is fixed, so "010" is 10 and "0x10"
    // is refused.
    out = bytes.trimmed().toLongLong(&ok, 10);
    return ok;
}

bool parseDouble(const QByteArray& bytes, double& out)
{
    const QByteArray t = bytes.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = t.toDouble(&ok); // C locale: "." is the decimal separator
    return ok;
}

bool roundToInt64(double d, qint64& out)
{
    // NaN and infinities have no integer value, and casting them would be undefined behaviour.
    if (!std::isfinite(d))
        return false;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d); // to even on ties, as the classic Round
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    out = qint64(r);
    return true;
}

QString doubleText(double d, int digits)
{
    if (std::isnan(d))
        return QStringLiteral("NAN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (d == 0)
        return QStringLiteral("0"); // no "-0"
    // The digits are significant ones, so large numbers switch to exponent form: 12345678 with 7
    // digits is "1.234568e+07".
    return QString::number(d, 'g', digits);
}

bool parseDateTimeText(const QByteArray& bytes, double& days)
{
    const QString s = QString::fromLatin1(bytes.trimmed());
    static const char* const formats[] = {
        "dd.MM.yyyy hh:mm:ss.zzz", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy",
        "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz",
        "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd",
    };
    for (const char* f : formats) {
        const QString fmt = QString::fromLatin1(f);
        // Formats without an hour go through QDate and count as midnight: "15.01.2024" gives
        // 45306. With "12:00" added, the branch below gives 45306.5.
        if (!fmt.contains(QLatin1Char('h'))) {
            const QDate d = QDate::fromString(s, fmt);
            if (d.isValid()) {
                days = encodeDays(dayZero().daysTo(d), 0);
                return true;
            }
            continue;
        }
        const QDateTime dt = QDateTime::fromString(s, fmt);
        if (dt.isValid()) {
            days = DateTimeToDays(dt);
            return true;
        }
    }
    return false;
}

} // namespace

// An invalid date gives 0, which is also the value of day zero at midnight; callers that must tell
// them apart check validity first, as fromDateTime does.
double DateTimeToDays(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    return encodeDays(dayZero().daysTo(dt.date()), dt.time().msecsSinceStartOfDay());
}

QDateTime DaysToDateTime(double days)
{
    // The bound also keeps the day count well inside the range of the integer casts below.
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return QDateTime();
    // Truncation toward zero mirrors encodeDays: -1.25 splits into day -1 and 0.25 of a day,
    // 29.12.1899 06:00. Rounding down would give day -2 instead.
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        // 23:59:59.9996 rounds up into the next day
        ms -= kMsPerDay;
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = dayZero().addDays(qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

QString encodingMessage(char32_t character, const QString& field)
{
    // Padding never shortens: U+0100 is shown as 0100, U+1F600 keeps its five digits.
    const QString code = QString::number(uint(character), 16).toUpper().rightJustified(4, u'0');
    const QString what = QStringLiteral("символ «%1» (U+%2) нельзя передать на сервер: его нет в кодировке Windows-1251.")
                             .arg(QString::fromUcs4(&character, 1), code);
    // Without a field the text opens the sentence and needs a capital letter; with one it follows
    // the colon.
    if (field.isEmpty())
        return what.at(0).toUpper() + what.mid(1);
    return QStringLiteral("Поле «%1»: ").arg(field) + what;
}

} // namespace

TEncodingError::TEncodingError(char32_t character, const QString& field)
    : Error(encodingMessage(character, field)), m_character(character)
{
}

// The TJValue constructor does not know which field the text belongs to, so its error is caught
// here and thrown again with the field name.
TJValue WireTextOf(const QString& text, const QString& field)
{
    try {
        return TJValue(text);
    } catch (const TEncodingError& e) {
        throw e.forField(field);
    }
}

// The result is Text even for an empty or null string, never Null. The text is encoded first and
// searched only if the counts of "?" differ: "Ā?" has one but encodes to two, so the loop looks
// for the character to name.
TJValue::TJValue(const QString& text) : m_type(TJValueType::Text), m_text(toCp1251(text))
{
    // The encoder writes "?" for what it lacks: more "?" than the text had
    // means a character would be lost.
    if (m_text.count('?') == text.count(u'?'))
        return;
    // Going through UCS-4 joins surrogate pairs, so the error names the whole character and not
    // half of it.
    for (const uint c : text.toUcs4()) {
        if (c > 0xFFFF) // outside the basic plane: never in a single-byte page
            throw TEncodingError(c);
        const QChar ch{char16_t(c)};
        if (!fitsCp1251(QStringView(&ch, 1)))
            throw TEncodingError(c);
    }
}

// Takes the bytes as they are, without the check the QString constructor makes; toString() will
// decode them as cp1251.
TJValue TJValue::fromBytes(QByteArray bytes)
{
    TJValue v;
    v.m_type = TJValueType::Text;
    v.m_text = std::move(bytes);
    return v;
}

TJValue TJValue::fromInt8(int8_t v)
{
    TJValue r;
    r.m_type = TJValueType::Int8;
    r.m_num.i = v;
    return r;
}

TJValue TJValue::fromInt16(int16_t v)
{
    TJValue r;
    r.m_type = TJValueType::Int16;
    r.m_num.i = v;
    return r;
}

TJValue TJValue::fromUInt32(uint32_t v)
{
    TJValue r;
    r.m_type = TJValueType::UInt32;
    r.m_num.i = v;
    return r;
}

TJValue TJValue::fromSingle(float v)
{
    TJValue r;
    r.m_type = TJValueType::Single;
    r.m_num.d = v;
    return r;
}

TJValue TJValue::fromCurrency(double v)
{
    TJValue r;
    r.m_type = TJValueType::Currency;
    r.m_num.d = v;
    return r;
}

TJValue TJValue::fromDays(double days)
{
    TJValue r;
    r.m_type = TJValueType::DateTime;
    r.m_num.d = days;
    return r;
}

TJValue TJValue::fromDateTime(const QDateTime& dt)
{
    // An invalid date becomes Null, so it does not turn into 30.12.1899.
    if (!dt.isValid())
        return TJValue();
    return fromDays(DateTimeToDays(dt));
}

// Bool is left out although it uses the integer slot, so a Bool never equals an integer in
// operator==.
bool TJValue::isInteger() const
{
    switch (m_type) {
    case TJValueType::Int8:
    case TJValueType::Int16:
    case TJValueType::Int32:
    case TJValueType::Int64:
    case TJValueType::UInt32:
        return true;
    default:
        return false;
    }
}

bool TJValue::isFloat() const
{
    return m_type == TJValueType::Single || m_type == TJValueType::Double
           || m_type == TJValueType::Currency;
}

qint64 TJValue::toInt64() const
{
    switch (m_type) {
    case TJValueType::Null:
        return 0;
    case TJValueType::Text: {
        qint64 v = 0;
        // The integer parse comes first because a double keeps only 53 bits: 9007199254740993
        // would lose its last digit. The second attempt accepts texts such as "1e3", and rounds
        // "2.5" to 2.
        if (parseInt64(m_text, v))
            return v;
        double d = 0;
        if (parseDouble(m_text, d) && roundToInt64(d, v))
            return v;
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(textForError(m_text)));
    }
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
    case TJValueType::DateTime: {
        qint64 v = 0;
        if (!roundToInt64(m_num.d, v))
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(doubleText(m_num.d, 15)));
        return v;
    }
    default:
        return m_num.i;
    }
}

int TJValue::toInt() const
{
    const qint64 v = toInt64();
    // A value outside int throws and is not wrapped: 2147483648 is refused.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return int(v);
}

double TJValue::toDouble() const
{
    switch (m_type) {
    case TJValueType::Null:
        return 0;
    case TJValueType::Text: {
        double d = 0;
        if (parseDouble(m_text, d))
            return d;
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(textForError(m_text)));
    }
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
    case TJValueType::DateTime:
        return m_num.d;
    default:
        return double(m_num.i);
    }
}

// Text may be true or false in any case, or a number, where anything but zero is true. "0.5" is
// therefore true here although toInt64() rounds it to 0. Empty text is neither and throws.
bool TJValue::toBool() const
{
    switch (m_type) {
    case TJValueType::Null:
        return false;
    case TJValueType::Text: {
        const QByteArray t = m_text.trimmed().toLower();
        if (t == "true")
            return true;
        if (t == "false")
            return false;
        double d = 0;
        if (parseDouble(t, d))
            return d != 0;
        throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(textForError(m_text)));
    }
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
    case TJValueType::DateTime:
        return m_num.d != 0;
    default:
        return m_num.i != 0;
    }
}

double TJValue::toDays() const
{
    if (m_type == TJValueType::Text) {
        double d = 0;
        // A number is tried before the date formats, so "45306.5" is taken as a day count. Types
        // other than Text use their number as days, and Null gives 0.
        if (parseDouble(m_text, d) || parseDateTimeText(m_text, d))
            return d;
        throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(textForError(m_text)));
    }
    return toDouble();
}

QDateTime TJValue::toDateTime() const
{
    // Without this check Null would pass through toDays() as 0 and come out as 30.12.1899.
    if (isNull())
        return QDateTime();
    return DaysToDateTime(toDays());
}

QString TJValue::toString() const
{
    switch (m_type) {
    case TJValueType::Null:
        return QString();
    case TJValueType::Text:
        return fromCp1251(m_text);
    case TJValueType::Bool:
        return m_num.i ? QStringLiteral("True") : QStringLiteral("False");
    case TJValueType::Single:
        // Seven digits hide the widening from float: 0.1f is held as 0.10000000149 and still
        // prints as "0.1".
        return doubleText(m_num.d, 7);
    case TJValueType::Double:
        return doubleText(m_num.d, 15);
    case TJValueType::Currency:
        // four decimals at most, as the currency type holds
        return doubleText(std::round(m_num.d * 10000.0) / 10000.0, 15);
    case TJValueType::DateTime: {
        const QDateTime dt = DaysToDateTime(m_num.d);
        // Day counts that DaysToDateTime refuses are printed as plain numbers.
        if (!dt.isValid())
            return doubleText(m_num.d, 15);
        const QTime t = dt.time();
        // The time is shown only when there is one: 45306 gives "15.01.2024" and 45306.25 gives
        // "15.01.2024 06:00:00".
        if (t.msecsSinceStartOfDay() == 0)
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (t.msec() != 0)
            return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    default:
        return QString::number(m_num.i);
    }
}

bool TJValue::operator==(const TJValue& o) const
{
    // Integers of every width are one kind, and so are the floats: the wire
    // narrows or widens them (an Int32 128 comes back as a 16-bit integer).
    if (isInteger() && o.isInteger())
        return m_num.i == o.m_num.i;
    // Two NaN values count as equal here, unlike in plain floating-point comparison. A Single 0.1
    // still differs from a Double 0.1, since widening keeps the float's rounding error.
    if (isFloat() && o.isFloat())
        return m_num.d == o.m_num.d || (std::isnan(m_num.d) && std::isnan(o.m_num.d));
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case TJValueType::Null:
        return true;
    case TJValueType::Text:
        return m_text == o.m_text;
    case TJValueType::DateTime:
        return m_num.d == o.m_num.d;
    default:
        return m_num.i == o.m_num.i;
    }
}

QString DescribeValue(const TJValue& v)
{
    // Indexed by the numeric value of the tag, so the order must follow TJValueType; a tag past
    // the end is shown as its number.
    static const char* const names[] = {"Null", "Text", "Int8", "Int16", "Int32", "Int64",
                                        "UInt32", "Bool", "Single", "Double", "Currency", "DateTime"};
    const auto t = size_t(v.type());
    const QString name = t < std::size(names) ? QString::fromLatin1(names[t]) : QString::number(t);
    if (v.isNull())
        return name;
    // Seventeen digits identify a double exactly, so values that toString() prints alike can be
    // told apart. Dates are shown as their day count for the same reason.
    if (v.type() == TJValueType::DateTime)
        return name + QStringLiteral("(") + QString::number(v.toDays(), 'g', 17) + QStringLiteral(")");
    if (v.isFloat())
        return name + QStringLiteral("(") + QString::number(v.toDouble(), 'g', 17) + QStringLiteral(")");
    return name + QStringLiteral("(") + v.toString() + QStringLiteral(")");
}

} // namespace zx
