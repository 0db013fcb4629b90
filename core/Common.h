#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <initializer_list>

namespace zx {

// ---------------------------------------------------------------------------
// Format arguments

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

// ---------------------------------------------------------------------------
// Format records

// A number and date format record. Date and time formats are written in the
// classic letters of the stored texts ("dd.mm.yyyy", "h:mm", "nn" for minutes).
struct TFormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';  // null when the locale groups no digits
    QChar dateSeparator = u'.';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("h:mm");
    QString longTimeFormat = QStringLiteral("h:mm:ss");
    QString timeAMString;
    QString timePMString;
    QString currencyString;
    // Position of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int currencyFormat = 1;
    // Layout of a negative amount, 0 "($1)" to 15 "(1 $)" in the classic order.
    int negCurrFormat = 5;
    int currencyDecimals = 2;
    std::array<QString, 12> shortMonthNames;
    std::array<QString, 12> longMonthNames;
    std::array<QString, 7> shortDayNames;  // Sunday first
    std::array<QString, 7> longDayNames;

    static TFormatSettings fromLocale(const QLocale& locale);
};

// The user's locale, unchanged: what the user types and reads.
const TFormatSettings& LocaleFormatSettings();
// The same locale with "." decimals and fixed date and time formats: what is
// exchanged with the server or stored.
const TFormatSettings& FixedFormatSettings();

// Both records are filled from the system locale on first use; start-up (and a
// test that needs a particular locale) fills them explicitly. Not thread-safe:
// call it before any worker thread runs.
void InitFormatSettings();
void InitFormatSettings(const QLocale& locale);

// ---------------------------------------------------------------------------
// Formatting

// The classic "%" format: %[index:][-][width][.prec]type with the types
// d u e f g n m p s x (any case), "*" taking a width, precision or index from the
// arguments, "%%" a literal percent. An argument of the wrong type, a missing
// argument or a malformed format directive raises ConvertError.
QString Format(const QString& fmt, TFmtArgs args);
QString Format(const QString& fmt, TFmtArgs args, const TFormatSettings& settings);

// Decimal integer with an optional sign; ConvertError for anything else.
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);

// ---------------------------------------------------------------------------
// Application title: the caption of every message box. The translator keeps it
// in the current language.

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// ---------------------------------------------------------------------------
// Translation front ends

QString Translate(const QString& text);
// Translates, gives each bare "%" the letter of its argument's type and formats.
// Never raises: when formatting fails the translated, lettered text is returned.
QString TranslateFmt(const QString& text, TFmtArgs args);

[[noreturn]] void RaiseError(const QString& text);
[[noreturn]] void RaiseErrorFmt(const QString& text, TFmtArgs args);

bool SameTranslatedText(const QString& a, const QString& b);
bool IsSameText(const QString& a, const QString& b);
bool IsTextInList(const QString& text, const QStringList& list);

// ---------------------------------------------------------------------------
// Conversions

// 'yyyy-mm-dd hh:nn:ss.zzz' in single quotes, for SQL text.
QString DateTimeToSQL(const QDateTime& dateTime);
// A duration in days as a short text ("12 ч.", "1,5 мес.", "..." when out of range).
QString PeriodToText(double days);

// Trims as the stored texts were always trimmed: every control character
// counts as a blank, not only Unicode white space.
QString TrimBlanks(const QString& text);

QString CleanFloatText(const QString& text);
QString CleanIntText(const QString& text);

QString StrToHex(const QByteArray& bytes);
QByteArray HexToStr(const QString& hex);
QString EncodeBase64(const QByteArray& bytes);

// The keyed scrambling of stored passwords. The scrambled bytes have the
// length of the text. The QString forms go through Windows-1251.
QByteArray EncodeWithKey(const QByteArray& text, const QByteArray& key);
QByteArray DecodeWithKey(const QByteArray& bytes, const QByteArray& key);
QByteArray EncodeWithKey(const QString& text, const QString& key);
QString DecodeWithKey(const QByteArray& bytes, const QString& key);

// Document links "tableId-docId".
int ExtractDocTableId(const QString& link);
int ExtractDocRecId(const QString& link);

QString ReplaceLineBreaks(const QString& text);

// Splits a "modalSD" list (source, destination, source, ...; "," or ";"
// between items) into its two halves; with no lists given it only checks.
void ParseModalSD(const QString& text, QStringList* sources = nullptr, QStringList* destinations = nullptr);

// Windows-1251 to cp866, byte for byte.
QByteArray AnsiToOem(const QString& text);
QByteArray AnsiToOem(const QByteArray& ansi);

} // namespace zx
