/*
 * Turns numbers, dates, byte strings and messages into text and back, under format settings read
 * from a Qt locale. A shared pair of settings records is built on first use and refilled by
 * InitFormatSettings; Format, PeriodToText and CleanFloatText read it at each call. Format hands a
 * pattern to a one-pass Formatter, which takes typed arguments through a cursor and throws
 * ConvertError on a mismatch. TranslateFmt sits above it: it translates the text, gives bare
 * placeholders a type letter, then formats, and the error raisers use the result. The remaining
 * functions are independent conversions, some of them working through code page 1251 bytes.
 */
#include "core/Common.h"

#include "core/CodePage.h"
#include "core/Error.h"
#include "core/Translator.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace zx {

// ---------------------------------------------------------------------------
// Format records

namespace {

// Qt's date and time patterns in the classic letters: "M" month becomes "m",
// "H" becomes "h", the AM/PM marks become "ampm", the time zone is dropped.
QString classicPattern(const QString& qtPattern)
{
    QString out;
    // Quoted text is copied untouched, quotes included. A doubled quote flips the flag twice, so
    // it leaves the state as it was.
    bool quoted = false;
    for (qsizetype i = 0; i < qtPattern.size(); ++i) {
        const QChar c = qtPattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u'M')
            out += u'm';
        else if (c == u'H')
            out += u'h';
        else if (c == u'a' || c == u'A') {
            // The mark may be one letter or two ("a" or "AP"). Swallowing the second letter makes
            // both forms give a single "ampm".
            if (i + 1 < qtPattern.size() && (qtPattern[i + 1] == u'p' || qtPattern[i + 1] == u'P'))
                ++i;
            out += QStringLiteral("ampm");
        } else if (c == u't')
            continue;
        else
            out += c;
    }
    // Dropping the time zone letter leaves its blank behind: "H:mm:ss t" has become "h:mm:ss " by
    // now, and the trim removes the tail.
    return out.trimmed();
}

// The first character of a pattern that is neither a letter nor quoted.
QChar patternSeparator(const QString& pattern, QChar fallback)
{
    // Quoted words are skipped because punctuation inside them is literal text. For "dd.MM.yyyy"
    // the answer is "."; a pattern made of letters alone gives the fallback.
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter())
            return c;
    }
    return fallback;
}

// The records keep one character per mark, so the rest of a longer string is dropped. The default
// fallback is a null character, which groupThousands takes as "no grouping".
QChar firstChar(const QString& s, QChar fallback = QChar())
{
    return s.isEmpty() ? fallback : s.front();
}

// The classic negative amount layouts, "$" standing for the currency string
// and "1" for the digits.
constexpr const char16_t* kNegCurrPatterns[16] = {
    u"($1)", u"-$1", u"$-1", u"$1-", u"(1$)", u"-1$", u"1-$", u"1$-",
    u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)",
};
// A position in these two tables is the value kept in currencyFormat or negCurrFormat, and
// currencyText uses it as an index. Reordering a table would also change what the fallback numbers
// in fromLocale select.
constexpr const char16_t* kCurrPatterns[4] = {u"$1", u"1$", u"$ 1", u"1 $"};

// Reads the locale's amount layout back from how it writes one unit: Qt offers
// no direct query, and any non-breaking space counts as a blank here.
int matchCurrencyPattern(QString sample, const QString& symbol, const QString& digits,
                         const char16_t* const* patterns, int count, int fallback)
{
    // Replacing an empty string would insert "$" between all characters of the sample, so a locale
    // without a symbol goes straight to the fallback.
    if (symbol.isEmpty())
        return fallback;
    // Each replacement brings the sample closer to table form. With symbol "€" and digits "1,00",
    // the sample "-1,00 €" becomes "-1,00 $", then "-1 $", which is entry 8 of the negative table.
    // The typographic minus is folded to "-" because the tables hold just that one.
    sample.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    sample.replace(symbol, QStringLiteral("$"));
    sample.replace(digits, QStringLiteral("1"));
    sample.replace(QChar(0x2212), u'-');
    for (int i = 0; i < count; ++i)
        if (sample == QStringView(patterns[i]))
            return i;
    // The comparison is exact, so one unexpected character left in the sample is enough to end
    // here.
    return fallback;
}

// Two views of one locale. `fixed` starts as a copy and has its decimal mark and its numeric date
// and time forms overwritten; month and day names, currency layout and thousand separator stay
// those of the locale.
struct FormatRecords {
    TFormatSettings locale;
    TFormatSettings fixed;

    FormatRecords() { fill(QLocale::system()); }

    void fill(const QLocale& l)
    {
        locale = TFormatSettings::fromLocale(l);
        // The copy has to come after `locale` is filled and before the overrides, or the fixed
        // record would keep values of the previous locale.
        fixed = locale;
        fixed.decimalSeparator = u'.';
        fixed.dateSeparator = u'.';
        fixed.timeSeparator = u':';
        fixed.shortDateFormat = QStringLiteral("dd.mm.yyyy");
        fixed.timeAMString.clear();
        fixed.timePMString.clear();
        fixed.shortTimeFormat = QStringLiteral("h:mm");
        fixed.longTimeFormat = QStringLiteral("h:mm:ss");
    }
};

// The records are built from the system locale at the first call, whichever function makes it.
// Later refills take no lock, so they must not run while another thread reads the settings.
FormatRecords& formatRecords()
{
    static FormatRecords records;
    return records;
}

} // namespace

// Reads what Qt offers directly and deduces the currency layout and decimals from two sample
// amounts, 1 and -1. The decimal mark has to be known before the samples are examined.
TFormatSettings TFormatSettings::fromLocale(const QLocale& l)
{
    TFormatSettings s;
    s.decimalSeparator = firstChar(l.decimalPoint(), u'.');
    s.thousandSeparator = firstChar(l.groupSeparator());
    const QString shortDate = l.dateFormat(QLocale::ShortFormat);
    s.shortDateFormat = classicPattern(shortDate);
    s.longDateFormat = classicPattern(l.dateFormat(QLocale::LongFormat));
    s.dateSeparator = patternSeparator(shortDate, u'/');
    const QString shortTime = l.timeFormat(QLocale::ShortFormat);
    s.shortTimeFormat = classicPattern(shortTime);
    s.longTimeFormat = classicPattern(l.timeFormat(QLocale::LongFormat));
    s.timeSeparator = patternSeparator(shortTime, u':');
    s.timeAMString = l.amText();
    s.timePMString = l.pmText();

    s.currencyString = l.currencySymbol(QLocale::CurrencySymbol);
    const QString one = l.toCurrencyString(1.0);
    // The number of decimals is the run of digits after the first decimal mark: "1,00 €" gives 2.
    // A sample without the mark counts as having none.
    const qsizetype point = one.indexOf(s.decimalSeparator);
    if (point >= 0) {
        qsizetype n = 0;
        while (point + 1 + n < one.size() && one[point + 1 + n].isDigit())
            ++n;
        s.currencyDecimals = int(n);
    } else {
        s.currencyDecimals = 0;
    }
    // Rebuilds the exact digits of the sample, such as "1,00", so that matchCurrencyPattern can
    // replace them as a whole by "1".
    const QString digits = s.currencyDecimals > 0
        ? QStringLiteral("1") + s.decimalSeparator + QString(s.currencyDecimals, u'0')
        : QStringLiteral("1");
    s.currencyFormat = matchCurrencyPattern(one, s.currencyString, digits, kCurrPatterns, 4, 1);
    // If the negative layout is not recognised, the symbol stays on the side it has in positive
    // amounts: even currencyFormat values put it first and lead to "-$1" (1), odd ones put it last
    // and lead to "-1$" (5). This needs currencyFormat to be set already.
    s.negCurrFormat = matchCurrencyPattern(l.toCurrencyString(-1.0), s.currencyString, digits,
                                           kNegCurrPatterns, 16, s.currencyFormat % 2 == 0 ? 1 : 5);

    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[m - 1] = l.standaloneMonthName(m, QLocale::ShortFormat);
        s.longMonthNames[m - 1] = l.standaloneMonthName(m, QLocale::LongFormat);
    }
    // Slot 0 of the day arrays is Sunday, which Qt numbers 7; slots 1 to 6 agree with Qt's
    // numbers.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt counts from Monday
        s.shortDayNames[d] = l.standaloneDayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[d] = l.standaloneDayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

const TFormatSettings& LocaleFormatSettings() { return formatRecords().locale; }
const TFormatSettings& FixedFormatSettings() { return formatRecords().fixed; }

// Refills the records in place, so references obtained earlier from LocaleFormatSettings or
// FixedFormatSettings stay valid and show the new values.
void InitFormatSettings() { formatRecords().fill(QLocale::system()); }
void InitFormatSettings(const QLocale& locale) { formatRecords().fill(locale); }

// ---------------------------------------------------------------------------
// Number texts

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Expects a value that is not finite. NaN is tested first because it compares false with
// everything and would otherwise come out as "INF".
QString specialFloat(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool hasNonZeroDigit(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
}

// The first group takes the remainder of the length by three. "1234567" has a lead of 1, so
// separators go before positions 1 and 4: "1,234,567".
QString groupThousands(const QString& digits, QChar separator)
{
    if (separator.isNull() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // With a length divisible by three the lead is 0, and without the test on `i` the text
        // would begin with a separator.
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

// In 'e' notation the precision counts digits after the mark, hence one less than asked for. 1500
// with precision 3 gives "1.50e+03", so the digits are "150" and the exponent 3. Callers clamp the
// precision to at least 1.
Scientific scientific(double absValue, int precision)
{
    const QString s = QString::number(absValue, 'e', precision - 1);
    const qsizetype e = s.indexOf(u'e');
    Scientific r;
    r.digits = s.left(e);
    r.digits.remove(u'.');
    r.exponent = s.mid(e + 1).toInt();
    return r;
}

// Shortest form with up to `precision` significant digits: plain notation while the integer part
// fits into them and |v| is at least 0.00001, otherwise an exponent. Zero is handled apart, so a
// negative zero has no sign.
QString generalText(double v, int precision, QChar decimal)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    if (v == 0)
        return QStringLiteral("0");
    const int p = std::clamp(precision, 1, 18);
    const double a = std::fabs(v);
    Scientific sc = scientific(a, p);
    // One digit must remain, because the exponent branch reads the first one.
    while (sc.digits.size() > 1 && sc.digits.endsWith(u'0'))
        sc.digits.chop(1);
    QString out = v < 0 ? QStringLiteral("-") : QString();
    if (sc.exponent < p && a >= 0.00001) {
        QString intPart, frac;
        if (sc.exponent >= 0) {
            intPart = sc.digits.left(sc.exponent + 1);
            // Puts back integer zeros removed with the trailing ones: 1500 is held as "15" with
            // exponent 3, and two zeros bring it to four digits.
            intPart += QString(sc.exponent + 1 - intPart.size(), u'0');
            frac = sc.digits.mid(sc.exponent + 1);
        } else {
            intPart = QStringLiteral("0");
            // 0.00012 is held as "12" with exponent -4, so three zeros go before the digits.
            frac = QString(-sc.exponent - 1, u'0') + sc.digits;
        }
        out += intPart;
        if (!frac.isEmpty())
            out += decimal + frac;
        return out;
    }
    // Here the exponent has no plus sign and no padding, so 1e20 reads "1E20"; exponentText would
    // write "E+020".
    out += sc.digits.front();
    if (sc.digits.size() > 1)
        out += decimal + sc.digits.mid(1);
    out += u'E';
    if (sc.exponent < 0)
        out += u'-';
    out += QString::number(std::abs(sc.exponent));
    return out;
}

// Unlike generalText, this keeps trailing zeros and pads the exponent to three digits: 1500 with
// precision 3 gives "1.50E+003".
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
    out += QString::number(std::abs(sc.exponent)).rightJustified(3, u'0');
    return out;
}

// Unsigned fixed-point text of |v|; `negative` tells whether a sign is due
// (never for a value that rounds to zero).
QString fixedMagnitude(double v, int decimals, QChar decimal, QChar thousands, bool* negative)
{
    // Qt writes this text with "." whatever the locale, so the search below looks for that mark
    // and the caller's own is put in afterwards.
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
    // The sign is decided on the rounded text: -0.001 with two decimals gives "0.00", not "-0.00".
    bool negative = false;
    const QString magnitude = fixedMagnitude(v, decimals, decimal, thousands, &negative);
    return negative ? u'-' + magnitude : magnitude;
}

QString currencyText(double v, int decimals, const TFormatSettings& fs)
{
    if (!std::isfinite(v))
        return specialFloat(v);
    // Same limit as in fixedText; such an amount is written without the currency string.
    if (std::fabs(v) >= 1e18)
        return generalText(v, 18, fs.decimalSeparator);
    bool negative = false;
    const QString magnitude = fixedMagnitude(v, decimals, fs.decimalSeparator, fs.thousandSeparator, &negative);
    // Settings can be filled by a caller, so the layout numbers are clamped to the table bounds
    // before use.
    const QStringView pattern = negative ? kNegCurrPatterns[std::clamp(fs.negCurrFormat, 0, 15)]
                                         : kCurrPatterns[std::clamp(fs.currencyFormat, 0, 3)];
    QString out;
    // Only the pattern's own characters are tested, so a currency string that itself contains "$"
    // or "1" goes in whole. With entry 8, -5.5 and "€" give "-5,50 €" under a decimal comma.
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

// The sign is kept out of the digit count: -5 with a minimum of 3 gives "-005". A minimum of -1,
// meaning no precision was given, adds nothing.
QString integerText(quint64 magnitude, bool negative, int minDigits)
{
    QString digits = QString::number(magnitude);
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

// Interprets one format string in a single pass. `m_next` is the argument cursor and `m_specStart`
// marks the current "%" for error texts. The pattern and settings are held by reference and the
// cursor is not rewound, so an object serves one run while both are still alive.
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
            if (i < n && m_fmt[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            // spec moves `i` past the whole directive, which is what lets the loop go on with the
            // text after it.
            out += spec(i);
        }
        return out;
    }

private:
    [[noreturn]] void invalid(qsizetype end) const
    {
        throw ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument")
                               .arg(m_fmt.mid(m_specStart, end - m_specStart)));
    }

    const TFmtArg& nextArg(qsizetype end)
    {
        // Also the bounds check for explicit indexes, since spec stores them in the cursor without
        // comparing them with the argument count.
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
            // "*" uses up an argument ahead of the value itself: "%*d" with 6 and 42 pads 42 to
            // six places. The sign is kept, because spec reads a negative width as left alignment.
            const TFmtArg& a = nextArg(i);
            if (!a.isInteger())
                invalid(i);
            const qint64 v = a.toInt64();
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
            // Checking after each digit stops `v` at five digits at most, so a long run of digits
            // cannot overflow it.
            if (v > kMaxWidth)
                invalid(i);
        }
        return v;
    }

    // Reads index, "-", width, "." with precision, and type letter, in that order. "%1:-6.3d"
    // takes argument 1, counted from zero, and turns 42 into "042" followed by three blanks.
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
            // The look-ahead has found digits or "*", so number returns a value here. The index
            // moves the cursor for later directives too: after "%1:s" a plain "%s" takes argument
            // 2.
            const int index = *number(i);
            if (index < 0)
                invalid(i);
            m_next = index;
            ++i;
        }
        bool left = false;
        if (i < n && m_fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = number(i).value_or(0);
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (i < n && m_fmt[i] == u'.') {
            ++i;
            // A lone "." means precision 0, and a negative value from "*" is raised to 0. This
            // keeps -1 free to mean that no precision was given.
            precision = std::max(0, number(i).value_or(0));
        }
        if (i >= n)
            invalid(i);
        // Type letters work in either case, so "%D" equals "%d".
        const char16_t type = char16_t(QChar::toLower(char32_t(m_fmt[i].unicode())));
        // Moving past the letter first makes the end passed to convert include it, and error texts
        // then quote the full directive.
        ++i;
        QString text = convert(type, precision, i);
        // Width only pads; a longer text is never cut to it.
        if (width > text.size())
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        return text;
    }

    // Picks the conversion by letter and checks the argument's kind before reading it. What the
    // precision means depends on the letter: minimum digits for integers, significant digits or
    // decimals for floating values, maximum length for strings.
    QString convert(char16_t type, int precision, qsizetype end)
    {
        switch (type) {
        case u'd': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            const qint64 v = a.toInt64();
            // The negation is done on the unsigned value because the lowest 64-bit integer has no
            // positive signed counterpart.
            return integerText(v < 0 ? 0 - quint64(v) : quint64(v), v < 0, precision);
        }
        case u'u': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            // A 32-bit argument is cut to 32 bits before widening, so -1 prints as 4294967295 and
            // not as the 64-bit 18446744073709551615.
            const quint64 v = a.kind() == TFmtArg::Kind::Int32 ? quint64(quint32(a.toInt64())) : quint64(a.toInt64());
            return integerText(v, false, precision);
        }
        case u'x': {
            const TFmtArg& a = nextArg(end);
            if (!a.isInteger())
                invalid(end);
            // The same narrowing gives -1 eight F digits as a 32-bit argument and sixteen as a
            // 64-bit one.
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
            // Integers are not converted: "%f" with an integer argument is an error.
            if (a.kind() != TFmtArg::Kind::Double)
                invalid(end);
            const double v = a.toDouble();
            // Defaults when no precision is given: 15 significant digits for "e" and "g", two
            // decimals for "f" and "n", the settings' own count for "m".
            switch (type) {
            case u'e': return exponentText(v, precision < 0 ? 15 : precision, m_fs.decimalSeparator);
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
            if (precision >= 0 && s.size() > precision)
                s.truncate(precision);
            return s;
        }
        case u'p': {
            const TFmtArg& a = nextArg(end);
            if (a.kind() != TFmtArg::Kind::Pointer)
                invalid(end);
            // Two hexadecimal digits per byte of a pointer, so the text has the same length for
            // every address on a platform.
            return QString::number(quintptr(a.pointer()), 16).toUpper().rightJustified(int(sizeof(void*) * 2), u'0');
        }
        default:
            invalid(end);
        }
    }

    const QString& m_fmt;
    TFmtArgs m_args;
    const TFormatSettings& m_fs;
    qsizetype m_next = 0;
    qsizetype m_specStart = 0;
};

} // namespace

QString Format(const QString& fmt, TFmtArgs args, const TFormatSettings& settings)
{
    return Formatter(fmt, args, settings).run();
}

QString Format(const QString& fmt, TFmtArgs args)
{
    return Format(fmt, args, LocaleFormatSettings());
}

// Accepts decimal digits with an optional sign. Empty text, other characters and values outside
// the range of int all throw ConvertError with the text quoted.
int StrToInt(const QString& text)
{
    bool ok = false;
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

// ---------------------------------------------------------------------------
// Application title

namespace {

// The mutex covers each read and write of the title, which may then come from different threads.
struct TitleHolder {
    std::mutex mutex;
    QString title = QStringLiteral("Zorvix");
};

TitleHolder& titleHolder()
{
    static TitleHolder holder;
    return holder;
}

} // namespace

QString ApplicationTitle()
{
    TitleHolder& h = titleHolder();
    std::lock_guard lock(h.mutex);
    // The copy is made before the lock is released, so a later SetApplicationTitle does not affect
    // the text a caller holds.
    return h.title;
}

void SetApplicationTitle(const QString& title)
{
    TitleHolder& h = titleHolder();
    std::lock_guard lock(h.mutex);
    h.title = title;
}

// ---------------------------------------------------------------------------
// Translation front ends

QString Translate(const QString& text)
{
    // Without an installed translator the source text comes back unchanged. Reading the global
    // once makes the test and the call use the same pointer.
    const TTranslator* translator = globalTranslator;
    return translator ? translator->translate(text) : text;
}

namespace {

// What follows a "%" of an explicit format directive; any other "%" is a bare
// placeholder of a translated text.
bool startsFormatDirective(QChar c)
{
    switch (c.unicode()) {
    case u'*': case u'd': case u'e': case u'f': case u'g': case u'm':
    case u'n': case u'p': case u's': case u'u': case u'x':
        return true;
    default:
        return isAsciiDigit(c);
    }
}

// The letter follows from the argument's type, which spares translated texts from naming it.
QChar placeholderLetter(const TFmtArg& arg)
{
    switch (arg.kind()) {
    case TFmtArg::Kind::Int32:
    case TFmtArg::Kind::Int64: return u'd';
    case TFmtArg::Kind::String:
    case TFmtArg::Kind::Char: return u's';
    case TFmtArg::Kind::Double: return u'f';
    default: return QChar();  // booleans and pointers have no letter: formatting then fails
    }
}

} // namespace

// Adds the missing letters and then formats. "Row % of %" with the integers 3 and 10 becomes "Row
// %d of %d" and then "Row 3 of 10". Explicit directives are passed on as written.
QString TranslateFmt(const QString& text, TFmtArgs args)
{
    const QString work = Translate(text);
    QString lettered;
    lettered.reserve(work.size() + 8);
    qsizetype bare = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QChar c = work[i];
        lettered += c;
        if (c != u'%')
            continue;
        if (i + 1 < work.size()) {
            // "%%" is the escaped per-cent sign: no placeholder, no argument.
            if (work[i + 1] == u'%') {
                lettered += u'%';
                ++i;
                continue;
            }
            if (startsFormatDirective(work[i + 1]))
                continue;
        }
        // A placeholder beyond the last argument gets no letter but is still counted.
        if (bare < args.size()) {
            const QChar letter = placeholderLetter(args[bare]);
            if (!letter.isNull())
                lettered += letter;
        }
        ++bare;
    }
    try {
        // A mismatch between text and arguments yields the unformatted text, inserted letters
        // included. Letting ConvertError out would make RaiseErrorFmt throw that in place of the
        // message it was asked to raise.
        return Format(lettered, args);
    } catch (const ConvertError&) {
        return lettered;
    }
}

// Translates the text itself, so callers pass the source text. It does not return; neither does
// RaiseErrorFmt.
void RaiseError(const QString& text)
{
    throw Error(Translate(text));
}

void RaiseErrorFmt(const QString& text, TFmtArgs args)
{
    throw Error(TranslateFmt(text, args));
}

bool IsSameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool SameTranslatedText(const QString& a, const QString& b)
{
    return IsSameText(Translate(a), Translate(b));
}

bool IsTextInList(const QString& text, const QStringList& list)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------
// Conversions

QString DateTimeToSQL(const QDateTime& dateTime)
{
    // A missing date-time is day zero of the stored date numbers, as the server
    // reads it, rather than an empty literal that breaks the statement.
    const QDateTime dt = dateTime.isValid() ? dateTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // The C locale keeps digits and separators independent of the user's settings. The quotes
    // belong to the result: an invalid date-time gives '1899-12-30 00:00:00.000'.
    return u'\'' + QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'\'';
}

QString PeriodToText(double days)
{
    // Written as a negated comparison so that NaN ends up here along with negative periods.
    if (!(days >= 0) || days > 1460)
        return QStringLiteral("...");
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    // Rounds to one decimal, and generalText then drops a zero fraction: 2.04 reads "2" and 2.06
    // reads "2.1" with a point as the mark.
    const auto oneDecimal = [decimal](double v) { return generalText(std::round(v * 10) / 10, 15, decimal); };
    // Each threshold lies where the larger unit already rounds to 1: 360 / 365 is 0.986 and shows
    // as "1". The same holds for 0.99 of a day or an hour further down.
    if (days >= 360)
        return oneDecimal(days / 365) + Translate(QStringLiteral(" г."));
    if (days >= 30)
        return oneDecimal(days / 30) + Translate(QStringLiteral(" мес."));
    if (days < 0.99) {
        const double hours = days * 24;
        if (hours >= 0.99)
            return oneDecimal(hours) + Translate(QStringLiteral(" ч."));
        const double minutes = hours * 60;
        if (minutes < 0.99)
            return QStringLiteral("0") + Translate(QStringLiteral(" мин."));
        // Minutes are cut, not rounded: 59.3 minutes show as 59.
        return QString::number(qint64(std::trunc(minutes))) + Translate(QStringLiteral(" мин."));
    }
    return oneDecimal(days) + Translate(QStringLiteral(" д."));
}

// Strips everything up to and including the blank, control characters too. A non-breaking space
// lies above that range and stays, which differs from QString::trimmed. Text made of blanks alone
// gives an empty result.
QString TrimBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= u' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= u' ')
        --e;
    return text.mid(b, e - b);
}

QString CleanFloatText(const QString& text)
{
    QString s = TrimBlanks(text);
    // A unit typed after the number ("12,5 р.") must not lend its "." as the
    // decimal mark, so whatever follows the last digit goes first.
    qsizetype lastDigit = s.size() - 1;
    while (lastDigit >= 0 && !isAsciiDigit(s[lastDigit]))
        --lastDigit;
    if (lastDigit >= 0)
        s.truncate(lastDigit + 1);

    // The result is written with the locale's decimal mark, whichever mark was typed, so it has to
    // be read back with the same settings.
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    QString reversed;
    reversed.reserve(s.size());
    bool markUsed = false;
    // Going from the right makes the last mark the decimal one and drops earlier ones as grouping.
    // With a decimal comma "1.234,56" becomes "1234,56".
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s[i];
        if (isAsciiDigit(c) || c == u'e') {
            reversed += c;
        } else if (c == u',' || c == u'.' || (c == u'-' && i > 0)) {
            // A "-" inside the text counts as a decimal mark, so "12-50" reads as twelve and a
            // half; at the very start it is the sign.
            if (!markUsed) {
                reversed += decimal;
                markUsed = true;
            }
        } else if (c == u'-') {
            reversed += c;
        }
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

// Keeps digits and "-" wherever they stand, so "1 234" gives "1234". A decimal mark is dropped
// like any other character, so the input has to be a whole number. The order of the characters is
// not checked: "12-5" passes through and StrToInt rejects it.
QString CleanIntText(const QString& text)
{
    QString out;
    for (QChar c : TrimBlanks(text))
        if (isAsciiDigit(c) || c == u'-')
            out += c;
    return out;
}

QString StrToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToStr(const QString& hex)
{
    // An odd number of digits gets a leading zero, so "F0A" is read as "0F0A". The even length is
    // also what makes `s[i + 1]` valid below.
    const QString s = hex.size() % 2 ? u'0' + hex : hex;
    QByteArray out;
    out.reserve(s.size() / 2);
    const auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]);
        const int lo = nibble(s[i + 1]);
        // One bad character rejects the whole text; the error quotes the pair it was found in.
        if (hi < 0 || lo < 0)
            throw ConvertError(notInteger(s.mid(i, 2)));
        out.append(char(hi * 16 + lo));
    }
    return out;
}

QString EncodeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

namespace {

// Two values mixed into every byte: the sum of the key bytes and the text length, both modulo 256,
// so 300 bytes count as 44. Encoding keeps the length, which lets the decoder arrive at the same
// values.
struct KeyState {
    uchar sum = 0;
    uchar length = 0;

    KeyState(const QByteArray& key, qsizetype textLength) : length(uchar(textLength))
    {
        for (char b : key)
            sum = uchar(sum + uchar(b));
    }
};

// `i` runs from 1 to `length`, so the index before the remainder is at least `length` and cannot
// be negative. With length 5, i = 1 and a four-byte key it is 13 % 4 = 1. An empty key takes the
// position instead, which avoids a remainder by zero.
uchar keyByte(const QByteArray& key, qsizetype length, qsizetype i)
{
    if (key.isEmpty())
        return uchar(i);
    return uchar(key[(3 * length - 2 * i) % key.size()]);
}

} // namespace

// Each byte depends on the encoded byte before it, starting from 0x12. For the single byte 0x41
// and the key byte 0x6B: 0x41 - 0x12 - 1 = 0x2E, the position term 9 makes it 0x27, and the key
// sum and key byte, both 0x6B, cancel out, leaving 0x27.
QByteArray EncodeWithKey(const QByteArray& text, const QByteArray& key)
{
    const qsizetype len = text.size();
    const KeyState ks(key, len);
    QByteArray out(len, Qt::Uninitialized);
    uchar prev = 0x12;
    for (qsizetype i = 1; i <= len; ++i) {
        const uchar p = uchar(text[i - 1]);
        const uchar c = uchar(uchar(p - prev - ks.length) ^ uchar(9 * i) ^ ks.sum ^ keyByte(key, len, i));
        out[i - 1] = char(c);
        prev = c;
    }
    return out;
}

QByteArray DecodeWithKey(const QByteArray& bytes, const QByteArray& key)
{
    const qsizetype len = bytes.size();
    const KeyState ks(key, len);
    QByteArray out(len, Qt::Uninitialized);
    uchar prev = 0x12;
    for (qsizetype i = 1; i <= len; ++i) {
        const uchar c = uchar(bytes[i - 1]);
        // Undoes the encoder in reverse order, the XOR terms first and the subtraction last. The
        // starting value, position term and key index must match the encoder's exactly.
        const uchar p = uchar((c ^ uchar(9 * i) ^ ks.sum ^ keyByte(key, len, i)) + prev + ks.length);
        out[i - 1] = char(p);
        // The chain runs over encoded bytes, so the input byte is carried on, not the decoded one.
        prev = c;
    }
    return out;
}

// Text and key are both turned into code page 1251 bytes first, one byte per character. The
// decoding overload must use the same page for the key and the result.
QByteArray EncodeWithKey(const QString& text, const QString& key)
{
    return EncodeWithKey(toCp1251(text), toCp1251(key));
}

QString DecodeWithKey(const QByteArray& bytes, const QString& key)
{
    return fromCp1251(DecodeWithKey(bytes, toCp1251(key)));
}

// A link is a table number and a record number joined by a dash: "12-345" gives 12 here and 345 in
// ExtractDocRecId. Without a dash both return 0; a part that is not a number throws ConvertError.
int ExtractDocTableId(const QString& link)
{
    const qsizetype dash = link.indexOf(u'-');
    return dash < 0 ? 0 : StrToInt(link.left(dash));
}

int ExtractDocRecId(const QString& link)
{
    const qsizetype dash = link.indexOf(u'-');
    // The split is at the first dash, so a further one goes to the record number: "12--3" gives
    // -3.
    return dash < 0 ? 0 : StrToInt(link.mid(dash + 1));
}

QString ReplaceLineBreaks(const QString& text)
{
    // QString::replace changes its object, so it works on a copy. Only the "\r\n" pair becomes a
    // blank; a lone "\n" stays.
    QString out = text;
    return out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

// Splits a list of alternating source and destination names, with "," and ";" treated alike.
// "A,B;C,D;" gives the sources A, C and the destinations B, D. Either output may be null when it
// is not needed.
void ParseModalSD(const QString& text, QStringList* sources, QStringList* destinations)
{
    QStringList items;
    for (const QString& part : QString(text).replace(u';', u',').split(u',')) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items += item;
    }
    // Empty items are already gone, so a trailing separator does not upset the count. The check
    // comes before the lists are cleared, so a failed call leaves them as they were; it also
    // guarantees a partner for each source below.
    if (items.size() % 2)
        throw Error(QStringLiteral("Incorrect number of fields in modalSD parameter."));
    if (sources)
        sources->clear();
    if (destinations)
        destinations->clear();
    for (qsizetype i = 0; i < items.size(); i += 2) {
        if (sources)
            *sources += items[i];
        if (destinations)
            *destinations += items[i + 1];
    }
}

QByteArray AnsiToOem(const QByteArray& ansi)
{
    return cp1251ToCp866(ansi);
}

QByteArray AnsiToOem(const QString& text)
{
    // Goes through the code page 1251 bytes, so both overloads share one conversion to the OEM
    // page.
    return cp1251ToCp866(toCp1251(text));
}

} // namespace zx
