#pragma once

#include "core/text/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace zx {

// Kinds of the value that carries every parameter and result over the wire.
// (Our own tagged union; QVariant is deliberately not used on the wire path.)
enum class TJValueType : uint8_t {
    Null,
    Text,     // single-byte (Windows-1251) bytes, kept as they crossed the wire
    Int8,
    Int16,
    Int32,
    Int64,
    UInt32,
    Bool,
    Single,   // written as tag 6; read values arrive as Double
    Double,
    Currency, // written as a double (tag 5)
    DateTime, // days since 1899-12-30, time of day as the fraction
};

// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Local date-time <-> day count since 1899-12-30 (no time-zone conversion:
// the local date and time are counted as they stand).
double DateTimeToDays(const QDateTime& dt);
QDateTime DaysToDateTime(double days);

// A text that holds a character Windows-1251 lacks. Sent as "?", the
// character would be lost for good, so such a text is refused before anything
// leaves: the message names the character, and the field when it is known.
class TEncodingError : public Error {
public:
    explicit TEncodingError(char32_t character, const QString& field = QString());
    char32_t character() const { return m_character; }
    // The same refusal, told of the field the text was meant for.
    TEncodingError forField(const QString& field) const { return TEncodingError(m_character, field); }

private:
    char32_t m_character;
};

class TJValue;
// The text as the wire carries it; a character Windows-1251 lacks raises
// TEncodingError naming the field the text was meant for.
TJValue WireTextOf(const QString& text, const QString& field);

class TJValue {
public:
    TJValue() = default; // null
    TJValue(int v) : m_type(TJValueType::Int32) { m_num.i = v; }
    TJValue(qint64 v) : m_type(TJValueType::Int64) { m_num.i = v; }
    TJValue(bool v) : m_type(TJValueType::Bool) { m_num.i = v ? 1 : 0; }
    TJValue(double v) : m_type(TJValueType::Double) { m_num.d = v; }
    // Encoded to Windows-1251; a character it cannot hold raises TEncodingError.
    TJValue(const QString& text);
    TJValue(const char*) = delete; // say fromBytes or QString explicitly

    static TJValue fromBytes(QByteArray bytes);  // text value from wire bytes
    static TJValue fromInt8(int8_t v);
    static TJValue fromInt16(int16_t v);
    static TJValue fromUInt32(uint32_t v);
    static TJValue fromSingle(float v);
    static TJValue fromCurrency(double v);
    static TJValue fromDays(double days);        // date-time as a day count
    static TJValue fromDateTime(const QDateTime& dt);

    TJValueType type() const { return m_type; }
    bool isNull() const { return m_type == TJValueType::Null; }
    bool isText() const { return m_type == TJValueType::Text; }
    bool isInteger() const;
    bool isFloat() const; // Single, Double, Currency

    // Conversions. A text is parsed ("." decimal separator); a failed parse
    // raises ConvertError; null reads as 0 / false / empty.
    qint64 toInt64() const;
    int toInt() const;
    double toDouble() const;
    bool toBool() const;
    double toDays() const;            // date-time day count (numbers pass through)
    QDateTime toDateTime() const;     // invalid for null
    QString toString() const;         // text decoded from 1251; numbers in "." format
    const QByteArray& bytes() const { return m_text; } // raw text bytes; empty for non-text

    bool operator==(const TJValue& o) const;
    bool operator!=(const TJValue& o) const { return !(*this == o); }

private:
    TJValueType m_type = TJValueType::Null;
    union {
        qint64 i;
        double d;
    } m_num{0};
    QByteArray m_text;
};

// For test failure messages.
QString DescribeValue(const TJValue& v);

} // namespace zx
