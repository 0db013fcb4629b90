#include "core/text/FormatSettings.h"

#include "core/text/InterfaceLocale.h"

#include <QDate>
#include <QTime>

#include <mutex>
#include <optional>

namespace zx {

// Format records

namespace {

// Qt's date and time patterns in the classic letters: "M" month becomes "m",
// "H" becomes "h", the AM/PM marks become "ampm", the time zone is dropped.
QString classicPattern(const QString& qtPattern)
{
    QString out;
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
            if (i + 1 < qtPattern.size() && (qtPattern[i + 1] == u'p' || qtPattern[i + 1] == u'P'))
                ++i;
            out += QStringLiteral("ampm");
        } else if (c == u't')
            continue;
        else
            out += c;
    }
    return out.trimmed();
}

// The first character of a pattern that is neither a letter nor quoted.
QChar patternSeparator(const QString& pattern, QChar fallback)
{
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter())
            return c;
    }
    return fallback;
}

QChar firstChar(const QString& s, QChar fallback = QChar())
{
    return s.isEmpty() ? fallback : s.front();
}

// Reads the locale's amount layout back from how it writes one unit: Qt offers
// no direct query, and any non-breaking space counts as a blank here.
int matchCurrencyPattern(QString sample, const QString& symbol, const QString& digits,
                         const char16_t* const* patterns, int count, int fallback)
{
    if (symbol.isEmpty())
        return fallback;
    sample.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    sample.replace(symbol, QStringLiteral("$"));
    sample.replace(digits, QStringLiteral("1"));
    sample.replace(QChar(0x2212), u'-');
    for (int i = 0; i < count; ++i)
        if (sample == QStringView(patterns[i]))
            return i;
    return fallback;
}

struct FormatRecords {
    TFormatSettings locale;
    TFormatSettings fixed;

    FormatRecords() { fill(InterfaceLocale()); }

    void fill(const QLocale& l)
    {
        locale = TFormatSettings::fromLocale(l);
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

FormatRecords& formatRecords()
{
    static FormatRecords records;
    return records;
}

} // namespace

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
    const qsizetype point = one.indexOf(s.decimalSeparator);
    if (point >= 0) {
        qsizetype n = 0;
        while (point + 1 + n < one.size() && one[point + 1 + n].isDigit())
            ++n;
        s.currencyDecimals = int(n);
    } else {
        s.currencyDecimals = 0;
    }
    const QString digits = s.currencyDecimals > 0
        ? QStringLiteral("1") + s.decimalSeparator + QString(s.currencyDecimals, u'0')
        : QStringLiteral("1");
    s.currencyFormat = matchCurrencyPattern(one, s.currencyString, digits, kCurrPatterns, 4, 1);
    s.negCurrFormat = matchCurrencyPattern(l.toCurrencyString(-1.0), s.currencyString, digits,
                                           kNegCurrPatterns, 16, s.currencyFormat % 2 == 0 ? 1 : 5);

    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[m - 1] = l.standaloneMonthName(m, QLocale::ShortFormat);
        s.longMonthNames[m - 1] = l.standaloneMonthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt counts from Monday
        s.shortDayNames[d] = l.standaloneDayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[d] = l.standaloneDayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

const TFormatSettings& LocaleFormatSettings() { return formatRecords().locale; }
const TFormatSettings& FixedFormatSettings() { return formatRecords().fixed; }

void InitFormatSettings() { formatRecords().fill(InterfaceLocale()); }
void InitFormatSettings(const QLocale& locale) { formatRecords().fill(locale); }

TFormatSettings PointFormatSettings()
{
    TFormatSettings s = LocaleFormatSettings();
    s.decimalSeparator = u'.';
    // A "." grouping beside a "." decimal point would make numbers unreadable.
    if (s.thousandSeparator == u'.')
        s.thousandSeparator = QChar();
    return s;
}

} // namespace zx
