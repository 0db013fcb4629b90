#pragma once

#include "core/text/FormatSettings.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstddef>
#include <initializer_list>

namespace zx {

// One typed argument of Format and TranslateFmt. The type matters: it decides
// which letter a bare "%" of a translated text gets, and Format refuses an
// argument that does not suit its format directive ("%d" given a text).
class TFmtArg {
public:
    enum class Kind { Int32, Int64, Double, String, Char, Bool, Pointer };

    TFmtArg(int v) : m_kind(Kind::Int32) { m_int = v; }
    TFmtArg(unsigned v) : m_kind(Kind::Int64) { m_int = v; }
    TFmtArg(long v) : m_kind(Kind::Int64) { m_int = v; }
    TFmtArg(unsigned long v) : m_kind(Kind::Int64) { m_int = qint64(v); }
    TFmtArg(long long v) : m_kind(Kind::Int64) { m_int = v; }
    TFmtArg(unsigned long long v) : m_kind(Kind::Int64) { m_int = qint64(v); }
    TFmtArg(double v) : m_kind(Kind::Double) { m_double = v; }
    TFmtArg(bool v) : m_kind(Kind::Bool) { m_bool = v; }
    TFmtArg(QChar v) : m_kind(Kind::Char) { m_char = v.unicode(); }
    TFmtArg(char v) : m_kind(Kind::Char) { m_char = char16_t(uchar(v)); }
    TFmtArg(char16_t v) : m_kind(Kind::Char) { m_char = v; }
    TFmtArg(const QString& v) : m_kind(Kind::String), m_text(v) {}
    TFmtArg(const char* utf8) : m_kind(Kind::String), m_text(QString::fromUtf8(utf8)) {}
    TFmtArg(const char16_t* v) : m_kind(Kind::String), m_text(QString::fromUtf16(v)) {}
    // Without it a u8"" literal would quietly become a pointer.
    TFmtArg(const char8_t* utf8) : m_kind(Kind::String), m_text(QString::fromUtf8(utf8)) {}
    TFmtArg(const void* v) : m_kind(Kind::Pointer) { m_pointer = v; }
    TFmtArg(std::nullptr_t) : m_kind(Kind::Pointer) { m_pointer = nullptr; }

    Kind kind() const { return m_kind; }
    bool isInteger() const { return m_kind == Kind::Int32 || m_kind == Kind::Int64; }
    qint64 toInt64() const { return m_int; }
    double toDouble() const { return m_double; }
    bool toBool() const { return m_bool; }
    QChar toChar() const { return QChar(m_char); }
    const QString& text() const { return m_text; }
    const void* pointer() const { return m_pointer; }

private:
    Kind m_kind;
    union {
        qint64 m_int;
        double m_double;
        bool m_bool;
        char16_t m_char;
        const void* m_pointer;
    };
    QString m_text;
};

// The argument list of a call: `Format("%d of %d", {3, 10})`. It only views the
// caller's list, so it is a parameter type, never a variable that outlives the call.
class TFmtArgs {
public:
    TFmtArgs() = default;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// The list lives to the end of the caller's full expression, which is as long
// as a parameter is used.
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    TFmtArgs(std::initializer_list<TFmtArg> list) : m_data(list.begin()), m_size(qsizetype(list.size())) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    TFmtArgs(const QList<TFmtArg>& list) : m_data(list.constData()), m_size(list.size()) {}

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const TFmtArg& operator[](qsizetype i) const { return m_data[i]; }
    const TFmtArg* begin() const { return m_data; }
    const TFmtArg* end() const { return m_data + m_size; }

private:
    const TFmtArg* m_data = nullptr;
    qsizetype m_size = 0;
};

// The classic "%" format: %[index:][-][width][.prec]type with the types
// d u e f g n m p s x (any case), "*" taking a width, precision or index from the
// arguments, "%%" a literal percent. An argument of the wrong type, a missing
// argument or a malformed format directive raises ConvertError.
QString Format(const QString& fmt, TFmtArgs args);
QString Format(const QString& fmt, TFmtArgs args, const TFormatSettings& settings);

// The number as the "g" format directive writes it, with up to precision
// significant digits.
QString GeneralFloatText(double v, int precision, QChar decimal);

// Decimal integer with an optional sign; ConvertError for anything else.
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);

} // namespace zx
