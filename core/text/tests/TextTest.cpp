#include "core/text/DocumentLink.h"
#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/PasswordScrambling.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace zx;

namespace {

// Puts the format records on a given locale for one test and back on the
// system's afterwards.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { InitFormatSettings(locale); }
    ~LocaleScope() { InitFormatSettings(); }
};

QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }
QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// A global translator over a language file written for the test.
class TranslatorScope {
public:
    explicit TranslatorScope(const QList<std::pair<QString, QString>>& entries)
    {
        QByteArray bytes("\xEF\xBB\xBF" "English\r\n");
        for (const auto& [source, translation] : entries)
            bytes += source.toUtf8() + '\t' + translation.toUtf8() + "\r\n";
        QFile file(m_dir.filePath(QStringLiteral("en.lng")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        m_translator.setLanguageFolder(m_dir.path());
        m_translator.setLanguage(QStringLiteral("en"));
        m_previous = globalTranslator;
        globalTranslator = &m_translator;
    }
    ~TranslatorScope() { globalTranslator = m_previous; }

private:
    QTemporaryDir m_dir;
    TTranslator m_translator;
    TTranslator* m_previous = nullptr;
};

// Digits and marks for the tests; the decimal separator is deliberately neither
// "," nor "." so that a test sees which mark the routine chose.
TFormatSettings testSettings()
{
    TFormatSettings s;
    s.decimalSeparator = u'#';
    s.thousandSeparator = u' ';
    s.currencyString = QStringLiteral("р.");
    s.currencyFormat = 3;
    s.negCurrFormat = 8;
    s.currencyDecimals = 2;
    return s;
}

// ---------------------------------------------------------------------------
// Format

struct FormatCase {
    const char* fmt;
    QList<TFmtArg> args;
    QString expected;
};

int pointee = 0;

const FormatCase kFormatCases[] = {
    {"%d", {42}, "42"},
    {"%5d|", {42}, "   42|"},
    {"%-5d|", {42}, "42   |"},
    {"%.4d", {-42}, "-0042"},
    {"%d", {qint64(123456789012)}, "123456789012"},
    {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
    {"%u", {-1}, "4294967295"},
    {"%u", {qint64(-1)}, "18446744073709551615"},
    {"%x", {255}, "FF"},
    {"%.4x", {255}, "00FF"},
    {"%x", {-1}, "FFFFFFFF"},
    {"%s", {"abc"}, "abc"},
    {"%.2s|%5s|%-5s|", {"abc", "ab", "ab"}, "ab|   ab|ab   |"},
    {"%s", {QChar(u'я')}, "я"},
    {"%S %D %X", {"a", 1, 10}, "a 1 A"},
    {"%f", {3.14159}, "3#14"},
    {"%.3f", {2.5}, "2#500"},
    {"%f", {-0.001}, "0#00"},
    {"%f", {-1.5}, "-1#50"},
    {"%n", {1234567.891}, "1 234 567#89"},
    {"%.0n", {999.0}, "999"},
    {"%e", {1234.5}, "1#23450000000000E+003"},
    {"%.3e", {-0.00012345}, "-1#23E-004"},
    {"%g", {0.5}, "0#5"},
    {"%g", {123456.0}, "123456"},
    {"%g", {1e20}, "1E20"},
    {"%g", {1.5e-7}, "1#5E-7"},
    {"%g", {0.0}, "0"},
    {"%.3g", {1234.0}, "1#23E3"},
    {"%m", {1234.5}, "1 234#50 р."},
    {"%m", {-5.0}, "-5#00 р."},
    {"%f|%g", {std::nan(""), std::numeric_limits<double>::infinity()}, "NAN|INF"},
    {"%p", {static_cast<const void*>(nullptr)}, QString(int(sizeof(void*) * 2), u'0')},
    {"100%%", {}, "100%"},
    {"%1:s %0:s", {"a", "b"}, "b a"},
    {"%1:s %s", {"a", "b", "c"}, "b c"},
    {"%*d|", {5, 42}, "   42|"},
    {"%-*d|", {4, 7}, "7   |"},
    {"%.*f", {1, 2.26}, "2#3"},
    {"%*:s", {1, "x"}, "x"},
    {"%d", {1, 2, 3}, "1"},
    {"", {1}, ""},
};

TEST(Format, ProducesTheClassicTexts)
{
    const TFormatSettings settings = testSettings();
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args, settings), c.expected);
    }
}

TEST(Format, PointerIsItsAddressInHex)
{
    const QString text = Format(QStringLiteral("%p"), {static_cast<const void*>(&pointee)});
    EXPECT_EQ(text.toULongLong(nullptr, 16), quintptr(&pointee));
}

struct BadFormatCase {
    const char* fmt;
    QList<TFmtArg> args;
};

const BadFormatCase kBadFormats[] = {
    {"%d", {"x"}},
    {"%d", {2.5}},
    {"%s", {3}},
    {"%f", {3}},
    {"%x", {1.0}},
    {"%p", {1}},
    {"%d", {true}},
    {"%s", {false}},
    {"%d", {}},
    {"%d %d", {1}},
    {"%1:d", {1}},
    {"abc %", {1}},
    {"%5", {1}},
    {"% d", {1}},
    {"%q", {1}},
    {"%*d", {"x", 1}},
    {"%99999d", {1}},
};

TEST(Format, RefusesMismatchedOrMissingArguments)
{
    for (const BadFormatCase& c : kBadFormats) {
        SCOPED_TRACE(c.fmt);
        EXPECT_THROW(Format(QString::fromUtf8(c.fmt), c.args), ConvertError);
    }
}

TEST(Format, FloatsUseTheLocaleDecimalSeparator)
{
    {
        LocaleScope ru(russian());
        EXPECT_EQ(Format(QStringLiteral("%f"), {2.5}), QStringLiteral("2,50"));
    }
    {
        LocaleScope en(english());
        EXPECT_EQ(Format(QStringLiteral("%f"), {2.5}), QStringLiteral("2.50"));
    }
}

// ---------------------------------------------------------------------------
// Format records

TEST(FormatSettings, FixedRecordOverridesTheLocale)
{
    LocaleScope ru(russian());
    const TFormatSettings& locale = LocaleFormatSettings();
    const TFormatSettings& fixed = FixedFormatSettings();
    EXPECT_EQ(locale.decimalSeparator, QChar(u','));
    EXPECT_EQ(fixed.decimalSeparator, QChar(u'.'));
    EXPECT_EQ(fixed.dateSeparator, QChar(u'.'));
    EXPECT_EQ(fixed.timeSeparator, QChar(u':'));
    EXPECT_EQ(fixed.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(fixed.shortTimeFormat, QStringLiteral("h:mm"));
    EXPECT_EQ(fixed.longTimeFormat, QStringLiteral("h:mm:ss"));
    EXPECT_TRUE(fixed.timeAMString.isEmpty());
    EXPECT_TRUE(fixed.timePMString.isEmpty());
    // What the fixed record does not override stays the locale's.
    EXPECT_EQ(fixed.thousandSeparator, locale.thousandSeparator);
    EXPECT_EQ(fixed.longMonthNames, locale.longMonthNames);
    EXPECT_EQ(fixed.currencyString, locale.currencyString);
}

TEST(FormatSettings, LocaleRecordFollowsTheLocale)
{
    LocaleScope en(english());
    const TFormatSettings& s = LocaleFormatSettings();
    EXPECT_EQ(s.decimalSeparator, QChar(u'.'));
    EXPECT_EQ(s.thousandSeparator, QChar(u','));
    EXPECT_EQ(s.dateSeparator, QChar(u'/'));
    EXPECT_EQ(s.timeSeparator, QChar(u':'));
    EXPECT_EQ(s.shortDateFormat, QStringLiteral("m/d/yy"));
    EXPECT_EQ(s.longMonthNames[0], QStringLiteral("January"));
    EXPECT_EQ(s.shortDayNames[0], QStringLiteral("Sun"));
    EXPECT_EQ(s.currencyString, QStringLiteral("$"));
    EXPECT_EQ(s.currencyFormat, 0);
    EXPECT_EQ(s.currencyDecimals, 2);
    EXPECT_EQ(FixedFormatSettings().shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}), QStringLiteral("$1,234.50"));
}

// ---------------------------------------------------------------------------
// TranslateFmt

struct TranslateFmtCase {
    const char* text;
    QList<TFmtArg> args;
    const char* expected;
};

const TranslateFmtCase kTranslateFmtCases[] = {
    {"Проведено % из % документов", {3, 10}, "Проведено 3 из 10 документов"},
    {"Осталось %", {5}, "Осталось 5"},
    {"Сумма %", {2.5}, "Сумма 2,50"},
    {"Буква %", {QChar(u'Ж')}, "Буква Ж"},
    {"Файл % (%)", {"a.txt", qint64(1) << 40}, "Файл a.txt (1099511627776)"},
    // An explicit format directive is not counted: the bare "%" takes the letter of
    // the first argument, the text, and formatting then fails on the integer.
    {"%s: %", {"x", 3}, "%s: %s"},
    {"%5d|%", {7, "a"}, "%5d|%d"},
    // A boolean has no letter; formatting fails and the other placeholders keep theirs.
    {"% и %", {true, 3}, "% и %d"},
    // More placeholders than arguments: the rest get no letter.
    {"% из %", {3}, "%d из %"},
    // "%%" is a per-cent sign, not a placeholder.
    {"Скидка 5%%", {}, "Скидка 5%"},
    {"% из %%", {3}, "3 из %"},
    {"%%%", {4}, "%4"},
    {"Без аргументов", {}, "Без аргументов"},
};

TEST(TranslateFmt, LettersBarePlaceholdersByArgumentType)
{
    LocaleScope ru(russian());
    for (const TranslateFmtCase& c : kTranslateFmtCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TranslateFmt(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected));
    }
}

TEST(TranslateFmt, TranslatesBeforeLettering)
{
    TranslatorScope tr({{QStringLiteral("Осталось %"), QStringLiteral("% left")},
                        {QStringLiteral("Открыть"), QStringLiteral("Open")}});
    EXPECT_EQ(TranslateFmt(QStringLiteral("Осталось %"), {5}), QStringLiteral("5 left"));
    EXPECT_EQ(Translate(QStringLiteral("Открыть")), QStringLiteral("Open"));
    EXPECT_EQ(Translate(QStringLiteral("Закрыть")), QStringLiteral("Закрыть"));
}

TEST(Translate, PassesTextUnchangedWithoutTranslator)
{
    TTranslator* previous = globalTranslator;
    globalTranslator = nullptr;
    const QString text = QStringLiteral("  Строка 1\r\nСтрока 2: ");
    EXPECT_EQ(Translate(text), text);
    EXPECT_EQ(TranslateFmt(QStringLiteral("Осталось %"), {5}), QStringLiteral("Осталось 5"));
    globalTranslator = previous;
}

TEST(RaiseError, RaisesTheTranslatedMessage)
{
    TranslatorScope tr({{QStringLiteral("Нет доступа"), QStringLiteral("Access denied")},
                        {QStringLiteral("Не найдено % записей"), QStringLiteral("% records not found")}});
    try {
        RaiseError(QStringLiteral("Нет доступа"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Access denied"));
    }
    try {
        RaiseErrorFmt(QStringLiteral("Не найдено % записей"), {7});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("7 records not found"));
    }
}

TEST(TextComparison, IgnoresCaseAndComparesTranslations)
{
    EXPECT_TRUE(IsSameText(QStringLiteral("Привет Ёж"), QStringLiteral("ПРИВЕТ ёЖ")));
    EXPECT_FALSE(IsSameText(QStringLiteral("Привет"), QStringLiteral("Привет ")));
    EXPECT_TRUE(IsTextInList(QStringLiteral("КОЛОНКИ"), {QStringLiteral("Группы"), QStringLiteral("Колонки")}));
    EXPECT_FALSE(IsTextInList(QStringLiteral("Кол"), {QStringLiteral("Колонки")}));
    EXPECT_FALSE(IsTextInList(QStringLiteral("x"), {}));

    TranslatorScope tr({{QStringLiteral("Открыть"), QStringLiteral("Open")}});
    // A handler registered "Открыть" and receives the caption as shown.
    EXPECT_TRUE(SameTranslatedText(QStringLiteral("OPEN"), QStringLiteral("Открыть")));
    EXPECT_TRUE(SameTranslatedText(QStringLiteral("Открыть"), QStringLiteral("открыть")));
    EXPECT_FALSE(SameTranslatedText(QStringLiteral("Закрыть"), QStringLiteral("Открыть")));
}

// ---------------------------------------------------------------------------
// PeriodToText

struct PeriodCase {
    double days;
    const char* expected;
};

TEST(PeriodToText, WritesTheNearestUnit)
{
    LocaleScope ru(russian());
    const PeriodCase cases[] = {
        {0.0005, "0 мин."},
        {0.0, "0 мин."},
        {0.02, "28 мин."},
        {0.05, "1,2 ч."},
        {0.5, "12 ч."},
        {0.999, "1 д."},
        {2.0, "2 д."},
        {29.96, "30 д."},
        {45.0, "1,5 мес."},
        {359.0, "12 мес."},
        {400.0, "1,1 г."},
        {1460.0, "4 г."},
        {1461.0, "..."},
        {-1.0, "..."},
        {std::nan(""), "..."},
        {std::numeric_limits<double>::infinity(), "..."},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(PeriodToText(c.days), QString::fromUtf8(c.expected));
    }
}

TEST(PeriodToText, UsesTheLocaleSeparator)
{
    LocaleScope en(english());
    EXPECT_EQ(PeriodToText(45), QStringLiteral("1.5 мес."));
}

// ---------------------------------------------------------------------------
// Typed numbers

struct CleanCase {
    const char* input;
    const char* expected;  // "#" stands for the locale's decimal separator
};

const CleanCase kCleanFloat[] = {
    {"1 234,56", "1234#56"},
    {"1.2.3,4", "123#4"},
    {"-5", "-5"},
    {"  -1,5  ", "-1#5"},
    {"1-5", "1#5"},
    {"12,5 р.", "12#5"},
    {"1.234,56 р.", "1234#56"},
    {"-5 р.", "-5"},
    {"р. 12,5", "12#5"},
    {"5.", "5"},
    {"1e5", "1e5"},
    {"", ""},
    {"abc", ""},
};

TEST(CleanFloatText, KeepsDigitsAndOneDecimalMark)
{
    for (const QLocale& locale : {russian(), english()}) {
        LocaleScope scope(locale);
        const QString separator(LocaleFormatSettings().decimalSeparator);
        for (const CleanCase& c : kCleanFloat) {
            SCOPED_TRACE(std::string(c.input) + " in " + locale.name().toStdString());
            EXPECT_EQ(CleanFloatText(QString::fromUtf8(c.input)),
                      QString::fromUtf8(c.expected).replace(u'#', separator));
        }
    }
}

// A Russian bookkeeper types "1 200,50"; a number pasted from elsewhere
// reads "1200.50": both are the same amount.
TEST(TypedNumber, ReadsTheInterfaceFormAndThePointForm)
{
    const struct {
        const char* typed;
        bool ok;
        double value;
    } cases[] = {
        {"1 200,50", true, 1200.5},
        {"1\u00A0200,50", true, 1200.5},
        {"1\u202F200,50", true, 1200.5},
        {"1200.50", true, 1200.5},
        {"1200,5", true, 1200.5},
        {"-3,25", true, -3.25},
        {"1 200", true, 1200},
        {"  42  ", true, 42},
        {"", false, 0},
        {"abc", false, 0},
    };
    for (const QLocale& locale : {russian(), english()}) {
        LocaleScope scope(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " in " + locale.name().toStdString());
            bool ok = !c.ok;
            const double v = TypedNumber(QString::fromUtf8(c.typed), &ok);
            EXPECT_EQ(ok, c.ok);
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(CleanIntText, KeepsDigitsAndMinus)
{
    const CleanCase cases[] = {
        {" 1 234 ", "1234"}, {"-12р", "-12"}, {"1,5", "15"}, {"abc", ""}, {"", ""}, {"1-2", "1-2"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CleanIntText(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(StrToInt, ParsesDecimalsAndRefusesTheRest)
{
    EXPECT_EQ(StrToInt(QStringLiteral("-123")), -123);
    EXPECT_EQ(StrToInt64(QStringLiteral("9000000000")), 9000000000LL);
    try {
        StrToInt(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    EXPECT_THROW(StrToInt(QString()), ConvertError);
    EXPECT_THROW(StrToInt(QStringLiteral("9000000000")), ConvertError);
}

// ---------------------------------------------------------------------------
// Hex, Base64, keyed scrambling

TEST(Hex, WritesUpperCasePairs)
{
    EXPECT_EQ(StrToHex(QByteArray("\x0A\xBC", 2)), QStringLiteral("0ABC"));
    EXPECT_EQ(StrToHex(QByteArray()), QString());
    EXPECT_EQ(HexToStr(QStringLiteral("ABC")), QByteArray("\x0A\xBC", 2));
    EXPECT_EQ(HexToStr(QStringLiteral("0ABC")), QByteArray("\x0A\xBC", 2));
    EXPECT_EQ(HexToStr(QStringLiteral("ff00")), QByteArray("\xFF\x00", 2));
    EXPECT_EQ(HexToStr(QString()), QByteArray());

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(HexToStr(StrToHex(all)), all);
}

TEST(Hex, RefusesAPairThatIsNotHex)
{
    for (const char* bad : {"ZZ", "0G", "1 ", "+1", "-1", "ABCDEFGH", "AB\xD0\x96"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(HexToStr(QString::fromUtf8(bad)), ConvertError);
    }
}

TEST(Base64, EncodesWithPadding)
{
    EXPECT_EQ(EncodeBase64(QByteArray("abc")), QStringLiteral("YWJj"));
    EXPECT_EQ(EncodeBase64(QByteArray("ab")), QStringLiteral("YWI="));
    EXPECT_EQ(EncodeBase64(QByteArray("a")), QStringLiteral("YQ=="));
    EXPECT_EQ(EncodeBase64(QByteArray()), QString());
    EXPECT_EQ(EncodeBase64(QByteArray("\xFB\xFF", 2)), QStringLiteral("+/8="));
    EXPECT_EQ(EncodeBase64(QByteArray(100, 'x')).size(), 136);
    EXPECT_FALSE(EncodeBase64(QByteArray(100, 'x')).contains(u'\n'));
}

TEST(KeyedScrambling, MatchesKnownBytes)
{
    EXPECT_EQ(EncodeWithKey(QByteArray("A"), QByteArray()), QByteArray("\x26"));
    EXPECT_EQ(EncodeWithKey(QByteArray("A"), QByteArray("K")), QByteArray("\x27"));
    EXPECT_EQ(EncodeWithKey(QByteArray("AB"), QByteArray("xy")), QByteArray("\xAD\x08"));
    EXPECT_EQ(StrToHex(EncodeWithKey(QStringLiteral("пароль"), QStringLiteral("0123456789012345678901234"))),
              QStringLiteral("FCECC325C121"));
    EXPECT_EQ(EncodeWithKey(QByteArray(), QByteArray("key")), QByteArray());
}

TEST(KeyedScrambling, DecodesEveryTextWithEveryKey)
{
    QRandomGenerator rng(20240305);
    const auto randomBytes = [&rng](int size) {
        QByteArray b(size, Qt::Uninitialized);
        for (char& c : b)
            c = char(rng.bounded(256));
        return b;
    };
    QList<QByteArray> keys = {QByteArray(), QByteArray("k"), QByteArray("0123456789012345678901234"),
                              randomBytes(300)};
    QList<QByteArray> texts = {QByteArray(), QByteArray("a"), QByteArray("password"), QByteArray(255, '\0'),
                               QByteArray(256, '\xFF')};
    for (int size : {1, 2, 3, 24, 25, 26, 127, 300, 1000})
        texts += randomBytes(size);
    for (const QByteArray& key : keys) {
        for (const QByteArray& text : texts) {
            SCOPED_TRACE(QString("key %1 bytes, text %2 bytes").arg(key.size()).arg(text.size()).toStdString());
            const QByteArray scrambled = EncodeWithKey(text, key);
            EXPECT_EQ(scrambled.size(), text.size());
            EXPECT_EQ(DecodeWithKey(scrambled, key), text);
            if (text.size() > 1) {
                EXPECT_NE(scrambled, text);
                EXPECT_NE(DecodeWithKey(scrambled, key + 'x'), text);
            }
        }
    }
}

TEST(KeyedScrambling, TextsGoThroughWindows1251)
{
    const QString key = QStringLiteral("ключ-25-символов-ровно!!!");
    for (const QString& text : {QString(), QStringLiteral("пароль Ёё №1"), QStringLiteral("mail@host.ru")}) {
        const QByteArray scrambled = EncodeWithKey(text, key);
        EXPECT_EQ(scrambled, EncodeWithKey(toCp1251(text), toCp1251(key)));
        EXPECT_EQ(scrambled.size(), text.size());
        // Stored settings keep the scrambled password as hex.
        EXPECT_EQ(DecodeWithKey(HexToStr(StrToHex(scrambled)), key), text);
    }
}

// ---------------------------------------------------------------------------
// Document links, modalSD, line breaks, SQL dates, OEM

TEST(DocumentLink, SplitsAtTheFirstDash)
{
    EXPECT_EQ(ExtractDocTableId(QStringLiteral("12-3456")), 12);
    EXPECT_EQ(ExtractDocRecId(QStringLiteral("12-3456")), 3456);
    EXPECT_EQ(ExtractDocTableId(QStringLiteral("123")), 0);
    EXPECT_EQ(ExtractDocRecId(QStringLiteral("123")), 0);
    EXPECT_EQ(ExtractDocRecId(QString()), 0);
    EXPECT_THROW(ExtractDocTableId(QStringLiteral("-5")), ConvertError);
    EXPECT_THROW(ExtractDocTableId(QStringLiteral("a-1")), ConvertError);
    EXPECT_THROW(ExtractDocRecId(QStringLiteral("1-x")), ConvertError);
    EXPECT_THROW(ExtractDocRecId(QStringLiteral("1-")), ConvertError);
    EXPECT_EQ(ExtractDocTableId(QStringLiteral("12-34-56")), 12);
    EXPECT_THROW(ExtractDocRecId(QStringLiteral("12-34-56")), ConvertError);
}

TEST(ParseModalSD, SplitsSourcesAndDestinations)
{
    QStringList sources{QStringLiteral("stale")}, destinations;
    ParseModalSD(QStringLiteral("name,goods_name; price ,price;code;code"), &sources, &destinations);
    EXPECT_EQ(sources, QStringList({"name", "price", "code"}));
    EXPECT_EQ(destinations, QStringList({"goods_name", "price", "code"}));

    ParseModalSD(QString(), &sources, &destinations);
    EXPECT_TRUE(sources.isEmpty());
    EXPECT_TRUE(destinations.isEmpty());

    EXPECT_NO_THROW(ParseModalSD(QStringLiteral("a;b")));
    try {
        ParseModalSD(QStringLiteral("a,b;c"), &sources, &destinations);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Incorrect number of fields in modalSD parameter."));
    }
}

TEST(ReplaceLineBreaks, ReplacesOnlyCrLfPairs)
{
    EXPECT_EQ(ReplaceLineBreaks(QStringLiteral("a\r\nb\nc\rd\r\n\r\n")), QStringLiteral("a b\nc\rd  "));
}

TEST(DateTimeToSQL, QuotesAFullTimestamp)
{
    EXPECT_EQ(DateTimeToSQL(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120))),
              QStringLiteral("'2024-03-05 14:07:09.120'"));
    EXPECT_EQ(DateTimeToSQL(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("'1999-12-31 23:59:59.999'"));
    EXPECT_EQ(DateTimeToSQL(QDateTime(QDate(2024, 1, 1), QTime(0, 0))), QStringLiteral("'2024-01-01 00:00:00.000'"));
    EXPECT_EQ(DateTimeToSQL(QDateTime()), QStringLiteral("'1899-12-30 00:00:00.000'"));
}

TEST(AnsiToOem, ConvertsByteForByte)
{
    EXPECT_EQ(AnsiToOem(QStringLiteral("АБВ абв Ёё№")), QByteArray("\x80\x81\x82 \xA0\xA1\xA2 \xF0\xF1\xFC"));
    EXPECT_EQ(AnsiToOem(toCp1251(QStringLiteral("Чек №5"))), AnsiToOem(QStringLiteral("Чек №5")));
    EXPECT_EQ(AnsiToOem(QString()), QByteArray());
    const QByteArray ansi = toCp1251(QStringLiteral("Итого: 1 234,56 ₽ — «ок»"));
    EXPECT_EQ(AnsiToOem(ansi).size(), ansi.size());
}

// ---------------------------------------------------------------------------
// Application title

TEST(ApplicationTitle, DefaultsAndChanges)
{
    const QString saved = ApplicationTitle();
    SetApplicationTitle(QStringLiteral("[Тест] Zorvix"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("[Тест] Zorvix"));
    SetApplicationTitle(saved);
}

} // namespace
