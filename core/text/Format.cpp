/*
 * Turns a format text and its arguments into a string, and strings into integers. Formatter copies
 * plain text through and handles each "%" specifier in turn: it reads index, width and precision,
 * converts one argument by its type letter, then pads the result. The float conversions share two
 * sources of digits, a rounded scientific form and a fixed form, and leave only the layout to each
 * style. Malformed specifiers, missing arguments and wrong argument types raise ConvertError, so
 * no partial result is returned.
 */
#include "core/text/Format.h"

#include "core/text/Error.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zx {

// Number texts

namespace {

// QChar::isDigit() also accepts digits of other scripts, for which subtracting u'0' would give a
// wrong value.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

QString specialFloat(double v)
{
    // Must come before the sign test: every comparison with NaN is false, so it would come out as
    // "INF".
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool hasNonZeroDigit(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
}

QString groupThousands(const QString& digits, QChar separator)
{
    if (separator.isNull() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // The first group takes the remainder: "1234567" has lead 1, so separators go before indexes 1
    // and 4. With lead 0 the test for i > 0 prevents a separator at the front.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// Significant digits of |v| rounded to `precision` digits, and the decimal
// exponent of the first of them.
struct Scientific {
    QString digits;
    int exponent = 0;
};

Scientific scientific(double absValue, int precision)
{
    // The 'e' format puts one digit before the point, hence precision - 1 decimals. 1234.5 at
    // precision 3 gives "1.23e+03", so digits "123" and exponent 3. Reading the exponent from the
    // rounded text keeps it right when rounding carries: 9.99 at precision 2 becomes "1.0e+01".
    const QString s = QString::number(absValue, 'e', precision - 1);
    const qsizetype e = s.indexOf(u'e');
    Scientific r;
    r.digits = s.left(e);
    r.digits.remove(u'.');
    r.exponent = s.mid(e + 1).toInt();
    return r;
}

QString generalText(double v, int precision, QChar decimal)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    if (v == 0)
        return QStringLiteral("0");
    const int p = std::clamp(precision, 1, 18);
    const double a = std::fabs(v);
    Scientific sc = scientific(a, p);
    // Trailing zeros are not shown in this style; the size test keeps one digit for the code
    // below.
    while (sc.digits.size() > 1 && sc.digits.endsWith(u'0'))
        sc.digits.chop(1);
    QString out = v < 0 ? QStringLiteral("-") : QString();
    // Plain notation is used while the integer part fits the precision and the value is not tiny.
    // 1234567 at precision 3 has exponent 6 and becomes "1.23E6".
    if (sc.exponent < p && a >= 0.00001) {
        QString intPart, frac;
        if (sc.exponent >= 0) {
            intPart = sc.digits.left(sc.exponent + 1);
            // Puts back zeros that were stripped or lie beyond the digits: 1200 leaves "12" with
            // exponent 3, so two zeros are added.
            intPart += QString(sc.exponent + 1 - intPart.size(), u'0');
            frac = sc.digits.mid(sc.exponent + 1);
        } else {
            intPart = QStringLiteral("0");
            // 0.05 has digits "5" and exponent -2, so one zero goes in front and the result is
            // "0.05".
            frac = QString(-sc.exponent - 1, u'0') + sc.digits;
        }
        out += intPart;
        if (!frac.isEmpty())
            out += decimal + frac;
        return out;
    }
    out += sc.digits.front();
    if (sc.digits.size() > 1)
        out += decimal + sc.digits.mid(1);
    out += u'E';
    if (sc.exponent < 0)
        out += u'-';
    out += QString::number(std::abs(sc.exponent));
    return out;
}

QString exponentText(double v, int precision, QChar decimal)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    const int p = std::clamp(precision, 1, 18);
    const Scientific sc = scientific(std::fabs(v), p);
    QString out = v < 0 ? QStringLiteral("-") : QString();
    out += sc.digits.front();
    if (sc.digits.size() > 1)
        out += decimal + sc.digits.mid(1);
    out += u'E';
    out += sc.exponent < 0 ? u'-' : u'+';
    // The exponent has a sign and at least three digits, and trailing zeros of the mantissa stay:
    // 1200 at precision 3 gives "1.20E+003".
    out += QString::number(std::abs(sc.exponent)).rightJustified(3, u'0');
    return out;
}

// Unsigned fixed-point text of |v|; `negative` tells whether a sign is due
// (never for a value that rounds to zero).
QString fixedMagnitude(double v, int decimals, QChar decimal, QChar thousands, bool* negative)
{
    // The sign is decided on the rounded text: -0.004 at two decimals is "0.00", has no digit
    // other than zero and loses its minus.
    const QString s = QString::number(std::fabs(v), 'f', std::clamp(decimals, 0, 18));
    *negative = v < 0 && hasNonZeroDigit(s);
    const qsizetype dot = s.indexOf(u'.');
    QString out = groupThousands(dot < 0 ? s : s.left(dot), thousands);
    if (dot >= 0)
        out += decimal + s.mid(dot + 1);
    return out;
}

QString fixedText(double v, int decimals, QChar decimal, QChar thousands)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    // Past 18 integer digits a fixed text shows only noise.
    if (std::fabs(v) >= 1e18)
        return generalText(v, 18, decimal);
    bool negative = false;
    const QString magnitude = fixedMagnitude(v, decimals, decimal, thousands, &negative);
    return negative ? u'-' + magnitude : magnitude;
}

QString currencyText(double v, int decimals, const TFormatSettings& fs)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    // The exponent here is at least 18, so the general form switches to exponent notation: 1e18
    // gives "1E18", without grouping or currency text.
    if (std::fabs(v) >= 1e18)
        return generalText(v, 18, fs.decimalSeparator);
    bool negative = false;
    const QString magnitude = fixedMagnitude(v, decimals, fs.decimalSeparator, fs.thousandSeparator, &negative);
    // The sign belongs to the negative pattern, so the magnitude goes in unsigned. Clamping keeps
    // settings outside the expected range from indexing past the tables.
    const QStringView pattern = negative ? kNegCurrPatterns[std::clamp(fs.negCurrFormat, 0, 15)]
                                         : kCurrPatterns[std::clamp(fs.currencyFormat, 0, 3)];
    QString out;
    // The currency text goes to the output, not back into the pattern, so a "$" or "1" inside it
    // is not expanded again.
    for (QChar c : pattern) {
        if (c == u'$')
            out += fs.currencyString;
        else if (c == u'1')
            out += magnitude;
        else
            out += c;
    }
    return out;
}

QString integerText(quint64 magnitude, bool negative, int minDigits)
{
    QString digits = QString::number(magnitude);
    // Zeros count digits only, without the sign: -5 with minDigits 3 gives "-005". A precision of
    // -1, meaning none given, adds nothing.
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

QString notInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Widths and precisions beyond this are treated as malformed rather than
// allocating whatever a damaged text asks for.
constexpr int kMaxWidth = 9999;

// Serves one pass over one format text. The position i is handed down by reference, and each step
// leaves it behind what it consumed; m_next moves with every argument taken, including those used
// up by "*".
class Formatter {
public:
    Formatter(const QString& fmt, TFmtArgs args, const TFormatSettings& fs) : m_fmt(fmt), m_args(args), m_fs(fs) {}

    QString run()
    {
        QString out;
        out.reserve(m_fmt.size() + 16);
        qsizetype i = 0;
        const qsizetype n = m_fmt.size();
        while (i < n) {
            const qsizetype pct = m_fmt.indexOf(u'%', i);
            if (pct < 0) {
                out += QStringView(m_fmt).mid(i);
                break;
            }
            out += QStringView(m_fmt).mid(i, pct - i);
            m_specStart = pct;
            i = pct + 1;
            // "%%" prints one percent sign and takes no argument.
            if (i < n && m_fmt[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            out += spec(i);
        }
        return out;
    }

private:
    // The message quotes the specifier from its "%" up to, but not including, end.
    [[noreturn]] void invalid(qsizetype end) const
    {
        throw ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument")
                               .arg(m_fmt.mid(m_specStart, end - m_specStart)));
    }

    const TFmtArg& nextArg(qsizetype end)
    {
        if (m_next >= m_args.size())
            throw ConvertError(QStringLiteral("No argument for format '%1'")
                                   .arg(m_fmt.mid(m_specStart, end - m_specStart)));
        return m_args[m_next++];
    }

    // Digits, or "*" taking the value from the arguments; nothing when neither is there.
    std::optional<int> number(qsizetype& i)
    {
        const qsizetype n = m_fmt.size();
        if (i < n && m_fmt[i] == u'*') {
            ++i;
            const TFmtArg& a = nextArg(i);
            if (!a.isInteger())
                invalid(i);
            const qint64 v = a.toInt64();
            // A negative value is let through here; the callers decide what it means for an index,
            // a width or a precision.
            if (v > kMaxWidth || v < -kMaxWidth)
                invalid(i);
            return int(v);
        }
        if (i >= n || !isAsciiDigit(m_fmt[i]))
            return std::nullopt;
        int v = 0;
        while (i < n && isAsciiDigit(m_fmt[i])) {
            v = v * 10 + (m_fmt[i].unicode() - u'0');
            ++i;
            // Checked after each digit, so v never exceeds 99999 and cannot overflow, however long
            // the run of digits.
            if (v > kMaxWidth)
                invalid(i);
        }
        return v;
    }

    QString spec(qsizetype& i)
    {
        const qsizetype n = m_fmt.size();
        // An index is digits or "*" followed by ":"; anything else there is the width.
        qsizetype j = i;
        while (j < n && isAsciiDigit(m_fmt[j]))
            ++j;
        if (j == i && j < n && m_fmt[j] == u'*')
            ++j;
        if (j > i && j < n && m_fmt[j] == u':') {
            // The look-ahead found digits or "*", so number() returns a value here and stops at
            // the ":".
            const int index = *number(i);
            if (index < 0)
                invalid(i);
            // Later specifiers continue from here: "%1:s %s" takes arguments 1 and 2, and "%0:d
            // %0:x" shows the same one twice.
            m_next = index;
            ++i;
        }
        bool left = false;
        if (i < n && m_fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = number(i).value_or(0);
        // Only "*" can give a negative width, as a written minus was consumed above; it means left
        // alignment, so -8 pads to 8 on the right.
        if (width < 0) {
            left = true;
            width = -width;
        }
        // -1 stands for no precision and lets each type use its own default, whereas a bare "."
        // means 0.
        int precision = -1;
        if (i < n && m_fmt[i] == u'.') {
            ++i;
            precision = std::max(0, number(i).value_or(0));
        }
        if (i >= n)
            invalid(i);
        const char16_t type = char16_t(QChar::toLower(char32_t(m_fmt[i].unicode())));
        // Moved past the type letter before converting, so that error messages include it.
        ++i;
        QString text = convert(type, precision, i);
        // Width is a minimum; longer text is never cut.
        if (width > text.size())
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        return text;
    }

    QString convert(char16_t type, int precision, qsizetype end)
    {
        switch (type) {
        case u'd': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            const qint64 v = a.toInt64();
            // Negating in unsigned arithmetic also covers the smallest qint64, whose magnitude
            // does not fit the signed type.
            return integerText(v < 0 ? 0 - quint64(v) : quint64(v), v < 0, precision);
        }
        case u'u': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            // A 32-bit argument is cut to 32 bits first, or sign extension would show: -1 gives
            // 4294967295, but 18446744073709551615 when passed as 64-bit.
            const quint64 v = a.kind() == TFmtArg::Kind::Int32 ? quint64(quint32(a.toInt64())) : quint64(a.toInt64());
            return integerText(v, false, precision);
        }
        case u'x': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            const quint64 v = a.kind() == TFmtArg::Kind::Int32 ? quint64(quint32(a.toInt64())) : quint64(a.toInt64());
            QString digits = QString::number(v, 16).toUpper();
            if (digits.size() < precision)
                digits.prepend(QString(precision - digits.size(), u'0'));
            return digits;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            const TFmtArg& a = nextArg(end);
            // Integers are not converted to floating point, so "%f" with an integer argument
            // raises.
            if (a.kind() != TFmtArg::Kind::Double)
                invalid(end);
            const double v = a.toDouble();
            switch (type) {
            case u'e': return exponentText(v, precision < 0 ? 15 : precision, m_fs.decimalSeparator);
            // A null separator switches grouping off, the only difference from "n".
            case u'f': return fixedText(v, precision < 0 ? 2 : precision, m_fs.decimalSeparator, QChar());
            case u'g': return generalText(v, precision < 0 ? 15 : precision, m_fs.decimalSeparator);
            case u'n': return fixedText(v, precision < 0 ? 2 : precision, m_fs.decimalSeparator, m_fs.thousandSeparator);
            default: return currencyText(v, precision < 0 ? m_fs.currencyDecimals : precision, m_fs);
            }
        }
        case u's': {
            const TFmtArg& a = nextArg(end);
            QString s;
            if (a.kind() == TFmtArg::Kind::String)
                s = a.text();
            else if (a.kind() == TFmtArg::Kind::Char)
                s = QString(a.toChar());
            else
                invalid(end);
            // Precision is a maximum length here: "%5.3s" with "abcdef" is cut to "abc", then
            // padded to five.
            if (precision >= 0 && s.size() > precision)
                s.truncate(precision);
            return s;
        }
        case u'p': {
            const TFmtArg& a = nextArg(end);
            if (a.kind() != TFmtArg::Kind::Pointer)
                invalid(end);
            // Two hex digits for each byte of a pointer, so 16 on a 64-bit platform.
            return QString::number(quintptr(a.pointer()), 16).toUpper().rightJustified(int(sizeof(void*) * 2), u'0');
        }
        default:
            invalid(end);
        }
    }

    // Held by reference, like the settings, so both must outlive the Formatter.
    const QString& m_fmt;
    TFmtArgs m_args;
    const TFormatSettings& m_fs;
    qsizetype m_next = 0;
    qsizetype m_specStart = 0;
};

} // namespace

QString GeneralFloatText(double v, int precision, QChar decimal)
{
    return generalText(v, precision, decimal);
}

QString Format(const QString& fmt, TFmtArgs args, const TFormatSettings& settings)
{
    return Formatter(fmt, args, settings).run();
}

QString Format(const QString& fmt, TFmtArgs args)
{
    return Format(fmt, args, LocaleFormatSettings());
}

int StrToInt(const QString& text)
{
    bool ok = false;
    // Values outside the range of int fail as malformed text does: "2147483648" raises here but
    // passes StrToInt64. Base 10 is fixed, so "0x10" is refused.
    const int v = text.toInt(&ok, 10);
    if (!ok)
        throw ConvertError(notInteger(text));
    return v;
}

qint64 StrToInt64(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        throw ConvertError(notInteger(text));
    return v;
}

} // namespace zx
