#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <array>

namespace zx {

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

// The classic negative amount layouts, "$" standing for the currency string
// and "1" for the digits.
inline constexpr const char16_t* kNegCurrPatterns[16] = {
    u"($1)", u"-$1", u"$-1", u"$1-", u"(1$)", u"-1$", u"1-$", u"1$-",
    u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)",
};
inline constexpr const char16_t* kCurrPatterns[4] = {u"$1", u"1$", u"$ 1", u"1 $"};

// The interface locale (InterfaceLocale()), unchanged: what the user types
// and reads, whatever the system locale says.
const TFormatSettings& LocaleFormatSettings();
// The same locale with "." decimals and fixed date and time formats: what is
// exchanged with the server or stored.
const TFormatSettings& FixedFormatSettings();

// Both records are filled from the interface locale on first use; start-up
// (through ApplyInterfaceLocale) and a test that needs a particular locale
// fill them explicitly. Not thread-safe: call it before any worker thread runs.
void InitFormatSettings();
void InitFormatSettings(const QLocale& locale);

// The user's locale with "." as decimal separator: numbers written into SQL
// and stored texts.
TFormatSettings PointFormatSettings();

} // namespace zx
