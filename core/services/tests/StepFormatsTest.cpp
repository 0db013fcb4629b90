// The texts of server tasks: flags, parameter layouts, value encodings,
// display texts and the timetable's attributes.

#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace zx;

namespace {

// ---- flags ----------------------------------------------------------------

struct FlagCase {
    const char* text;
    bool flag;       // the flag reader
    bool hidden;     // the `hidden` element
    bool expression; // the stored `isExpression`
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// FlagCase; without it a failing case is reported as raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class StepFlags : public ::testing::TestWithParam<FlagCase> {};

// The same text goes through three readers that disagree on purpose, so merging any two of them
// breaks a row. "1" is a set flag and leaves the parameter hidden, yet is no expression.
TEST_P(StepFlags, EachReaderHasItsOwnRule)
{
    const FlagCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(StepFlag(text), c.flag);
    EXPECT_EQ(StepHiddenFlag(text), c.hidden);
    EXPECT_EQ(StepExpressionFlag(text), c.expression);
}

// The hidden reader answers false only for the word "false" in either case shown: "0", "" and even
// " false" with its leading blank all stay hidden. The flag reader also takes numbers, where "-2"
// is true and "0.0" is false, while the expression reader takes just the word "true".
INSTANTIATE_TEST_SUITE_P(Texts, StepFlags,
                         ::testing::Values(FlagCase{"true", true, true, true}, FlagCase{"TRUE", true, true, true},
                                           FlagCase{"false", false, false, false},
                                           FlagCase{"FALSE", false, false, false}, FlagCase{"", false, true, false},
                                           FlagCase{"1", true, true, false}, FlagCase{"-2", true, true, false},
                                           FlagCase{"0", false, true, false}, FlagCase{"0.0", false, true, false},
                                           FlagCase{"yes", false, true, false},
                                           FlagCase{" false", false, true, false}));

// ---- metadata, values, the server's list -----------------------------------

const char* const kMetadata = R"(<anything>
  <p>
    <name>Folder</name>
    <caption>Папка</caption>
    <group>Файлы</group>
    <type>folder</type>
    <value>Backup</value>
    <hidden>FALSE</hidden>
    <descr>
      Куда писать копии
    </descr>
    <mask>!aaa</mask>
    <maxLength>x</maxLength>
    <tags><t><caption>Дата</caption><name>%date%</name></t></tags>
  </p>
  <q>
    <name>Copies</name>
    <type>INTEGER</type>
    <value>3</value>
    <minValue>1,5</minValue>
    <maxValue>30</maxValue>
    <isExpression>1</isExpression>
  </q>
  <r>
    <name>Kind</name>
    <type>combobox</type>
    <useID>1</useID>
    <dataset><i><id>f</id><value>Полная</value></i><i><id>F</id><value>Другая</value></i></dataset>
  </r>
</anything>)";

// The root and the parameter elements of the sample carry arbitrary names (anything, p, q, r), so
// parameters are found by their position under the root and not by element name.
TEST(StepMetadata, ReadsEveryElementByItsRule)
{
    const std::vector<TStepParam> p = ReadStepMetadata(QString::fromUtf8(kMetadata));
    ASSERT_EQ(p.size(), 3u);
    // The index counts from 0 in document order; the third parameter below has index 2.
    EXPECT_EQ(p[0].index, 0);
    EXPECT_EQ(p[0].name, QStringLiteral("Folder"));
    EXPECT_EQ(p[0].group, QStringLiteral("Файлы"));
    EXPECT_FALSE(p[0].hidden) << "\"FALSE\" shows the parameter";
    // The sample puts line breaks and indentation around this text, so the reader has to trim it.
    EXPECT_EQ(p[0].descr, QStringLiteral("Куда писать копии"));
    // A maxLength of "x" is no number and reads as -1, the value hasMaxLength() reports as no
    // limit; it does not make the whole text fail.
    EXPECT_EQ(p[0].maxLength, -1);
    EXPECT_FALSE(p[0].hasMaxLength());
    ASSERT_EQ(p[0].tags.size(), 1u);
    EXPECT_EQ(p[0].tags[0].name, QStringLiteral("%date%"));
    EXPECT_FALSE(p[0].hasRange()) << "two absent bounds give no range";

    EXPECT_TRUE(p[1].hidden) << "no hidden element: hidden";
    EXPECT_FALSE(p[1].isExpression) << "the metadata takes only \"true\"";
    // The sample holds "1,5". Bounds are read leniently, whereas StepNumberFromText throws on the
    // same comma.
    EXPECT_DOUBLE_EQ(p[1].minValue, 1.5) << "a bound with a comma still reads";
    EXPECT_TRUE(p[1].hasRange());
    EXPECT_EQ(p[2].index, 2);
    EXPECT_TRUE(p[2].useID) << "useID goes by the flag reader";
    // The two ids are "f" and "F". Both must be kept as separate items, because the combo lookup
    // below tells them apart by case.
    ASSERT_EQ(p[2].dataset.size(), 2u);
}

TEST(StepMetadata, ABlankTextHasNoParametersAndBrokenOnesAreRefused)
{
    EXPECT_TRUE(ReadStepMetadata(QString()).empty());
    EXPECT_TRUE(ReadStepMetadata(QStringLiteral("  \r\n")).empty());
    EXPECT_THROW(ReadStepMetadata(QStringLiteral("<a><b></a>")), Error);
    // This text is all blanks, which would otherwise mean no parameters. That it throws shows that
    // the length limit is applied before the blank check.
    EXPECT_THROW(ReadStepMetadata(QString(kMaxStepTextChars + 1, QLatin1Char(' '))), Error);
    QString many = QStringLiteral("<r>");
    // The loop runs up to and including kMaxStepParams, which makes one element more than the
    // limit.
    for (int i = 0; i <= kMaxStepParams; ++i)
        many += QStringLiteral("<p/>");
    many += QStringLiteral("</r>");
    EXPECT_THROW(ReadStepMetadata(many), Error);
}

// Here isExpression goes by the flag reader, so "-1" is true; the metadata reader accepts only the
// word "true" for the same element. Swapping the two readers would change which parameters count
// as expressions.
TEST(StepParamList, ReadsFlagsWithTheFlagReader)
{
    const QString xml = QStringLiteral("<root><x><name>A</name><isExpression>-1</isExpression><required>True</required>"
                                       "</x><x><name>B</name><isExpression>0</isExpression><required>0</required></x>"
                                       "</root>");
    const auto p = ReadStepParamList(xml);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(p[0].isExpression);
    EXPECT_TRUE(p[0].required);
    EXPECT_FALSE(p[1].isExpression);
    EXPECT_FALSE(p[1].required);
}

// Writes one parameter and reads it back, with values picked for what XML tends to damage: a line
// break, markup characters and Cyrillic text.
TEST(StepParamList, WhatTheServerWritesReadsBackWhole)
{
    TStepParam p;
    p.name = QStringLiteral("Профили");
    p.type = QStringLiteral("sqllist");
    // An XML parser turns a literal CR LF into a single LF, so the writer has to encode the CR for
    // the value to come back unchanged.
    p.value = QStringLiteral("1\r\n2");
    // The less-than sign, the ampersand and the quotes must be escaped on writing and restored on
    // reading.
    p.expression = QStringLiteral("a < b & \"c\"");
    p.isExpression = true;
    p.hidden = false;
    p.required = true;
    p.minValue = 0.5;
    p.maxValue = 2;
    p.dataset = {{QStringLiteral("1"), QStringLiteral("Один")}};
    const auto back = ReadStepParamList(WriteStepParamList({p}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].value, p.value) << "a CR LF inside a value survives";
    EXPECT_EQ(back[0].expression, p.expression);
    EXPECT_TRUE(back[0].isExpression);
    EXPECT_FALSE(back[0].hidden);
    EXPECT_TRUE(back[0].required);
    EXPECT_DOUBLE_EQ(back[0].minValue, 0.5);
    ASSERT_EQ(back[0].dataset.size(), 1u);
    EXPECT_EQ(back[0].dataset[0].value, QStringLiteral("Один"));
}

TEST(StepValues, AreWrittenInTheirLayout)
{
    // The fields of the initializer are name, value, expression, isExpression and hidden, in that
    // order.
    const QString xml = WriteStepValues({{QStringLiteral("A"), QString(), QStringLiteral("x<1"), true, false}});
    // The comparison is with the exact text: two blanks per level, CR LF after every line
    // including the last, an empty value as a self-closed element, and flags as the words "true"
    // and "false".
    EXPECT_EQ(xml, QStringLiteral("<params>\r\n"
                                  "  <parameter>\r\n"
                                  "    <name>A</name>\r\n"
                                  "    <value/>\r\n"
                                  "    <expression>x&lt;1</expression>\r\n"
                                  "    <isExpression>true</isExpression>\r\n"
                                  "    <hidden>false</hidden>\r\n"
                                  "  </parameter>\r\n"
                                  "</params>\r\n"));
}

TEST(StepValues, NoneAreWrittenInTheEmptyForm)
{
    // With nothing to write the root is self-closed but still ends in CR LF. The two writers use
    // different root names, params and parameters.
    EXPECT_EQ(WriteStepValues({}), QStringLiteral("<params/>\r\n"));
    EXPECT_EQ(WriteStepParamList({}), QStringLiteral("<parameters/>\r\n"));
}

TEST(StepValues, JoinTheMetadataByNameInAnyCase)
{
    auto params = ReadStepMetadata(QString::fromUtf8(kMetadata));
    const QString stored = QStringLiteral("<params><parameter><name>copies</name><value>7</value>"
                                          "<isExpression>1</isExpression><hidden>False</hidden></parameter>"
                                          "<parameter><name>Gone</name><value>1</value></parameter></params>");
    // ApplyStepValues changes the parameters in place: the stored "copies" finds "Copies" and
    // replaces its value 3 with 7, and "Gone" matches nothing.
    ApplyStepValues(params, ReadStepValues(stored));
    EXPECT_EQ(params[1].value, QStringLiteral("7"));
    EXPECT_FALSE(params[1].hidden);
    EXPECT_FALSE(params[1].isExpression) << "a stored \"1\" is no expression";
    EXPECT_EQ(params.size(), 3u) << "a value of no parameter is dropped";

    // The start dialog writes isExpression as a number: read by the flag.
    ApplyStepValues(params, ReadStepStartValues(stored));
    // The stored text is the same as before, and only the reader differs: its "1" now counts as
    // true and overwrites the false that the first pass left.
    EXPECT_TRUE(params[1].isExpression);
}

// ---- numbers and dates -----------------------------------------------------

TEST(StepNumbers, AreWrittenWithPointsAndFifteenDigits)
{
    // The point is used whatever the interface's decimal separator is, since this is the stored
    // form and not the displayed one.
    EXPECT_EQ(StepNumberText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(StepNumberText(-1234567.25), QStringLiteral("-1234567.25"));
    // The sum is 0.30000000000000004 in a double; fifteen significant digits round it to 0.3.
    EXPECT_EQ(StepNumberText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(StepNumberText(1e20), QStringLiteral("1E20"));
    // A date is stored as days since 30 December 1899 with the time as a fraction: noon on the
    // 31st is 1 day and a half, 1.5. In the same way 45000.25 is 15 March 2023 plus a quarter of a
    // day, 06:00.
    EXPECT_EQ(StepDateTimeText(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), QStringLiteral("1.5"));
    EXPECT_EQ(StepDateTimeFromText(QStringLiteral("45000.25")), QDateTime(QDate(2023, 3, 15), QTime(6, 0)));
}

TEST(StepNumbers, OnlyThePointNotationReads)
{
    EXPECT_DOUBLE_EQ(StepNumberFromText(QStringLiteral("2.5")), 2.5);
    // "1,000" must be refused and not read as 1 or as 1000; the empty text, "inf" and "nan" throw
    // as well and do not slip through as numbers.
    for (const char* bad : {"2,5", "1,000", "", "abc", "inf", "nan"})
        EXPECT_THROW(StepNumberFromText(QString::fromLatin1(bad)), ConvertError) << bad;
    // A count of 1e12 days lies some 2.7 billion years ahead. It has to throw, not come back as an
    // invalid date.
    EXPECT_THROW(StepDateTimeFromText(QStringLiteral("1e12")), ConvertError);
    EXPECT_DOUBLE_EQ(StepBoundFromText(QStringLiteral("1.5")), 1.5);
    // A bound that is no number reads as 0 and does not throw, so one bad bound does not stop the
    // metadata from being read.
    EXPECT_DOUBLE_EQ(StepBoundFromText(QStringLiteral("x")), 0);
}

// ---- display texts ---------------------------------------------------------

struct DisplayCase {
    const char* type;
    const char* value;
    // The text already looked up for the stored ids; the rows for modal, ComboBox and sqlList show
    // it in place of the value.
    const char* modalValue;
    const char* shown;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.type << " \"" << c.value << '"';
}

class StepDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(StepDisplay, ShowsEachTypeByItsRule)
{
    const DisplayCase& c = GetParam();
    // The decimal separator is passed in as a comma, so the expected "1,5" does not depend on the
    // machine's locale.
    EXPECT_EQ(StepParamDisplayText(QString::fromUtf8(c.type), QString::fromUtf8(c.value),
                                   QString::fromUtf8(c.modalValue), QLatin1Char(',')),
              QString::fromUtf8(c.shown));
}

// Type names match in any case ("Folder", "ComboBox", "sqlList"). A checkbox goes by the number,
// so "1" shows the mark and "true" shows nothing, unlike in StepFlag. A memo or script turns line
// breaks into blanks, a string keeps them, and an sqlList joins its lines with a comma and a
// blank.
INSTANTIATE_TEST_SUITE_P(
    Types, StepDisplay,
    ::testing::Values(DisplayCase{"string", "a\r\nb", "", "a\r\nb"}, DisplayCase{"Folder", "/x", "", "/x"},
                      DisplayCase{"integer", "12", "", "12"}, DisplayCase{"double", "1.5", "", "1,5"},
                      DisplayCase{"double", "", "", ""}, DisplayCase{"checkbox", "1", "", "   v"},
                      DisplayCase{"checkbox", "0", "", ""}, DisplayCase{"checkbox", "true", "", ""},
                      DisplayCase{"checkbox", "", "", ""}, DisplayCase{"memo", "a\r\nb\r\nc", "", "a b c"},
                      DisplayCase{"script", "x\r\ny", "", "x y"}, DisplayCase{"modal", "7", "Склад", "Склад"},
                      DisplayCase{"ComboBox", "f", "Полная", "Полная"},
                      DisplayCase{"sqlList", "1\r\n2", "МТС\r\n<Элемент не найден>", "МТС, <Элемент не найден>"},
                      DisplayCase{"time", "", "", ""}, DisplayCase{"date", "", "", ""}));

// Expected texts are built with DateText and TimeText, so the test fixes how date and time are
// combined and not the date pattern itself.
TEST(StepDisplayDates, ShowTheTimeOnlyWhenThereIsOne)
{
    const QDateTime noon(QDate(2026, 3, 1), QTime(12, 30));
    EXPECT_EQ(StepParamDisplayText(QStringLiteral("date"), StepDateTimeText(noon.date().startOfDay()), {}, u'.'),
              DateText(noon.date()));
    // 12:30 is no finite fraction of a day: the stored text is 46082.5208333333. The ten decimals
    // that fifteen digits leave here are accurate to microseconds, enough to get the minute back.
    EXPECT_EQ(StepParamDisplayText(QStringLiteral("datetime"), StepDateTimeText(noon), {}, u'.'),
              DateText(noon.date()) + QLatin1Char(' ') + TimeText(noon.time()));
    EXPECT_EQ(StepParamDisplayText(QStringLiteral("time"), QStringLiteral("0.5"), {}, u'.'), TimeText(QTime(12, 0)));
}

TEST(StepDisplayErrors, AnUnknownTypeAndAForeignNumberAreRefused)
{
    // EXPECT_THROW checks only the type, so the exception is caught by hand to compare its
    // message. FAIL() ends the test if nothing was thrown.
    try {
        StepParamDisplayText(QStringLiteral("colour"), QStringLiteral("1"), {}, u'.');
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown field type colour (TfmStepCard.tbParamBeforePost)."));
    }
    // A stored double must use the point; the comma belongs to the displayed text only.
    EXPECT_THROW(StepParamDisplayText(QStringLiteral("double"), QStringLiteral("1,5"), {}, u'.'), ConvertError);
}

TEST(StepExpressionText, IsOneLineInBracketsCutAbove250)
{
    // CR LF, a lone CR and a lone LF each become one blank; CR LF must not give two.
    EXPECT_EQ(StepExpressionText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("[a b c d]"));
    const QString exact(250, QLatin1Char('x'));
    // Exactly 250 characters stay whole. The next check adds one more, and the result keeps the
    // first 250 followed by three dots; brackets and dots do not count towards the limit.
    EXPECT_EQ(StepExpressionText(exact), QLatin1Char('[') + exact + QLatin1Char(']'));
    EXPECT_EQ(StepExpressionText(exact + QLatin1Char('y')), QLatin1Char('[') + exact + QStringLiteral("...]"));
}

TEST(StepCombo, LooksItemsUpExactly)
{
    auto params = ReadStepMetadata(QString::fromUtf8(kMetadata));
    // A reference into params, so clearing useID below changes the parameter that both lookups
    // read.
    TStepParam& kind = params[2];
    EXPECT_EQ(StepComboText(kind, QStringLiteral("F")), QStringLiteral("Другая")) << "ids are case-sensitive";
    // While useID is set, an id that is not in the dataset gives an empty text and not the id
    // itself.
    EXPECT_EQ(StepComboText(kind, QStringLiteral("x")), QString());
    EXPECT_EQ(StepComboText(kind, QString()), QString());
    EXPECT_EQ(StepComboId(kind, QStringLiteral("Полная")), QStringLiteral("f"));
    // The way back from text to id is case-sensitive too: "полная" does not find "Полная".
    EXPECT_EQ(StepComboId(kind, QStringLiteral("полная")), QString());
    // Without useID the value is the text itself, so both directions hand "x" through although the
    // dataset has no such item.
    kind.useID = false;
    EXPECT_EQ(StepComboText(kind, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(StepComboId(kind, QStringLiteral("x")), QStringLiteral("x"));
}

TEST(StepListIds, TakesWholeNumbersOnly)
{
    // Commas and line breaks both separate ids, blanks around an id are ignored, and the line
    // break at the end adds no empty entry.
    EXPECT_EQ(StepListIds(QStringLiteral("P"), QStringLiteral("1\r\n 2,3\n")), (std::vector<qint64>{1, 2, 3}));
    EXPECT_TRUE(StepListIds(QStringLiteral("P"), QString()).empty());
    // One piece that is not a whole number refuses the whole text; "1) or (1=1" must not be read
    // as its leading 1.
    for (const char* bad : {"1) or (1=1", "1.5", "x"})
        EXPECT_THROW(StepListIds(QStringLiteral("P"), QString::fromLatin1(bad)), Error) << bad;
}

// ---- timetable -------------------------------------------------------------

TEST(StepTimetable, IsWrittenInItsAttributeOrder)
{
    TStepTimetable t;
    t.startup = true;
    t.dayPeriod = TStepTimetable::TDayPeriod::Week;
    // Index 0 is day 1, so the set entries 0, 4 and 6 are written as "1,5,7".
    t.week = {true, false, false, false, true, false, true};
    t.timePeriod = TStepTimetable::TTimePeriod::Interval;
    // Minutes in memory, seconds in the attribute: 240 * 60 = 14400.
    t.intervalMinutes = 240;
    t.intervalBegin = QStringLiteral("08:00");
    t.intervalEnd = QStringLiteral("20:00");
    t.endDate = QDate(2026, 2, 3);
    // The order of the attributes is part of the comparison. Day, Month and Time are written even
    // though the test leaves them unset, while StartDate, also unset, is left out.
    EXPECT_EQ(WriteStepTimetable(t),
              QStringLiteral("<timetable Startup=\"1\" DayPeriod=\"week\" Day=\"1\" Week=\"1,5,7\" Month=\"\" "
                             "TimePeriod=\"interval\" Time=\"\" IntervalStep=\"14400\" IntervalBegin=\"08:00\" "
                             "IntervalEnd=\"20:00\" EndDate=\"03.02.2026\"/>\r\n"));
    // Unset rules leave their conditional attributes out.
    const QString plain = WriteStepTimetable(TStepTimetable{});
    for (const char* absent : {"DayPeriod", "IntervalBegin", "IntervalEnd", "StartDate", "EndDate"})
        EXPECT_FALSE(plain.contains(QLatin1String(absent))) << absent;
}

TEST(StepTimetable, StoresTheIntervalInWholeSeconds)
{
    struct Case {
        double minutes;
        qint64 step;
    };
    // The step is minutes * 60 rounded to the nearest second: 0.0125 gives 0.75 and so 1, 0.0375
    // gives 2.25 and so 2. A huge value is capped at 1e15, because 6e301 does not fit a qint64 and
    // converting it would be undefined.
    for (const Case c : {Case{1.5, 90}, Case{1, 60}, Case{0.0125, 1}, Case{0.0375, 2}, Case{1440, 86400},
                         Case{1e300, qint64(1e15)}}) {
        TStepTimetable t;
        t.intervalMinutes = c.minutes;
        EXPECT_EQ(t.intervalStep(), c.step) << c.minutes;
    }
}

struct ReadCase {
    const char* name;
    const char* xml;
    // Each case brings its own checks, so a row looks only at the fields its attributes affect.
    std::function<void(const TStepTimetable&)> check;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepTimetableRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StepTimetableRead, FollowsTheReadingRules)
{
    GetParam().check(ReadStepTimetable(QString::fromUtf8(GetParam().xml)));
}

using TT = TStepTimetable;

// Each row feeds one small element to ReadStepTimetable. Together they fix what an absent, odd or
// wrongly cased attribute turns into; none of these rows may throw.
INSTANTIATE_TEST_SUITE_P(
    Attributes, StepTimetableRead,
    ::testing::Values(
        ReadCase{"WeekDigitsAnywhere", R"(<t Week="7,1,8,0"/>)",
                 [](const TT& t) {
                     // The order of the digits does not matter, and 8 and 0 name no weekday and
                     // are dropped. Writing the result gives the remaining days in ascending
                     // order, "1,7".
                     EXPECT_EQ(t.week, (std::array<bool, 7>{true, false, false, false, false, false, true}));
                     EXPECT_EQ(WriteStepTimetable(t).contains(QLatin1String("Week=\"1,7\"")), true);
                 }},
        ReadCase{"IntervalBackToMinutes", R"(<t IntervalStep="90"/>)",
                 [](const TT& t) { EXPECT_DOUBLE_EQ(t.intervalMinutes, 1.5); }},
        ReadCase{"NoDayPeriodNoTimePeriod", R"(<t Day="3"/>)",
                 [](const TT& t) {
                     // An absent DayPeriod means no day rule, while an absent TimePeriod falls
                     // back to Time. The day is still read without a period.
                     EXPECT_EQ(t.dayPeriod, TT::TDayPeriod::None);
                     EXPECT_EQ(t.timePeriod, TT::TTimePeriod::Time);
                     EXPECT_EQ(t.day, 3);
                 }},
        ReadCase{"PeriodsAreCaseSensitive", R"(<t DayPeriod="Week" TimePeriod="Interval"/>)",
                 [](const TT& t) {
                     // The writer uses lower case ("week", "interval"); any other spelling counts
                     // as absent and is not an error.
                     EXPECT_EQ(t.dayPeriod, TT::TDayPeriod::None);
                     EXPECT_EQ(t.timePeriod, TT::TTimePeriod::Time);
                 }},
        ReadCase{"AbsentIntegersReadMinusOne", R"(<t DayPeriod="month"/>)",
                 [](const TT& t) {
                     EXPECT_EQ(t.dayPeriod, TT::TDayPeriod::Month);
                     // An absent Day reads as -1, although a new TStepTimetable writes Day="1";
                     // reading an element without Day therefore does not give the defaults of a
                     // new object.
                     EXPECT_EQ(t.day, -1);
                     // The absent step also comes out as -1, so the conversion between seconds and
                     // minutes must let negative values through.
                     EXPECT_EQ(t.intervalStep(), -1);
                     EXPECT_FALSE(t.startup);
                 }},
        ReadCase{"StartupOnlyForExactlyOne", R"(<t Startup="2"/>)", [](const TT& t) { EXPECT_FALSE(t.startup); }},
        ReadCase{"StartupNotANumber", R"(<t Startup="yes"/>)", [](const TT& t) { EXPECT_FALSE(t.startup); }},
        ReadCase{"StartupOne", R"(<t Startup="1"/>)", [](const TT& t) { EXPECT_TRUE(t.startup); }},
        ReadCase{"Dates", R"(<t StartDate="01.02.2026" EndDate="5.3.2026"/>)",
                 [](const TT& t) {
                     EXPECT_EQ(t.startDate, QDate(2026, 2, 1));
                     // Day and month may lack their leading zero on reading; the writer pads them,
                     // as in "03.02.2026".
                     EXPECT_EQ(t.endDate, QDate(2026, 3, 5));
                 }},
        ReadCase{"BlankIsAnEmptyTimetable", "",
                 [](const TT& t) {
                     EXPECT_EQ(t.dayPeriod, TT::TDayPeriod::None);
                     EXPECT_FALSE(t.startDate.isValid());
                 }}));

TEST(StepTimetable, RefusesBrokenDatesAndXml)
{
    // The text has the right shape but names no existing day. It is refused, not moved into March
    // or read as no date.
    EXPECT_THROW(ReadStepTimetable(QStringLiteral("<t StartDate=\"31.02.2026\"/>")), ConvertError);
    EXPECT_THROW(ReadStepTimetable(QStringLiteral("<t EndDate=\"2026-01-01\"/>")), ConvertError);
    EXPECT_THROW(ReadStepTimetable(QStringLiteral("<t Day=\"1\"")), Error);
}

TEST(StepTimetable, RoundTripsEveryAttribute)
{
    TStepTimetable t;
    t.dayPeriod = TStepTimetable::TDayPeriod::Month;
    t.day = 14;
    t.month = QStringLiteral("1,15,31");
    t.time = QStringLiteral("03:00,15:30");
    // 2.5 minutes are 150 whole seconds, so the value survives. One that needs rounding would not:
    // 0.0125 is stored as 1 second and comes back as about 0.0167.
    t.intervalMinutes = 2.5;
    t.startDate = QDate(2026, 1, 1);
    const TStepTimetable back = ReadStepTimetable(WriteStepTimetable(t));
    EXPECT_EQ(back.dayPeriod, t.dayPeriod);
    EXPECT_EQ(back.day, 14);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.time, t.time);
    EXPECT_DOUBLE_EQ(back.intervalMinutes, 2.5);
    EXPECT_EQ(back.startDate, t.startDate);
    // The end date was never set, so its attribute is left out and reads back as an invalid date.
    EXPECT_FALSE(back.endDate.isValid());
}

TEST(StepTimetableLists, ShowWithBlanksAndParseStrictly)
{
    // The blanks after the commas exist only in the displayed form; StepListStored takes them out
    // again before the list is saved.
    EXPECT_EQ(StepListShown(QStringLiteral("1,15,31")), QStringLiteral("1, 15, 31"));
    EXPECT_EQ(StepListStored(QStringLiteral("1, 15, 31")), QStringLiteral("1,15,31"));
    EXPECT_EQ(StepMonthDays(QStringLiteral("1,31")), (std::vector<int>{1, 31}));
    // An hour of one digit is accepted, so "9:30" reads like "09:30".
    EXPECT_EQ(StepTimes(QStringLiteral("08:00,9:30")), (std::vector<QTime>{QTime(8, 0), QTime(9, 30)}));
    EXPECT_TRUE(StepMonthDays(QString()).empty());
    // Days run from 1 to 31. An empty text is an empty list, but an empty piece between two commas
    // is an error.
    for (const char* bad : {"0", "32", "1,,2", "x"})
        EXPECT_THROW(StepMonthDays(QString::fromLatin1(bad)), Error) << bad;
    // "24:00" is past the last hour, 23, and a bare "8" has no minutes.
    for (const char* bad : {"24:00", "8", "08:60,", "ab:cd"})
        EXPECT_THROW(StepTimes(QString::fromLatin1(bad)), Error) << bad;
}

} // namespace
