// Audit timetables: the strings of four-digit groups, their readable text,
// the dialog's two modes and its checks, and the profile's XML.

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "fleet/settings/VMTimetableXml.h"
#include "fleet/settings/fmAuditTime.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Russian separators, as the operators' desktops have them.
class AuditTimeRu : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so it is saved before the change and
    // restored in TearDown; otherwise later tests would run with Russian separators.
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

    // Takes the values as a user would type them, so the hours need a decimal comma. "0,5" becomes
    // a step of 30 minutes before the groups are generated.
    static QString generate(const char* start, const char* stop, const char* hours)
    {
        return TfmAuditTime::periodicTimetable(TfmAuditTime::minutesOf(QString::fromLatin1(start)),
                                               TfmAuditTime::minutesOf(QString::fromLatin1(stop)),
                                               TfmAuditTime::periodStep(QString::fromUtf8(hours)));
    }

    // Returns an empty string when nothing was thrown, which then fails the comparison with the
    // expected message. Exceptions of other types pass through and fail the test themselves.
    static QString raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }

    QLocale m_saved;
};

} // namespace

// Both ends of a range count when the step reaches them: 09:00 to 18:00 is 540 minutes, six steps
// of 90, hence seven groups. 22:00 to 06:00 runs over midnight, eight hourly steps and nine
// groups. With 23:59 as the stop, steps of two hours end at 22:00, the last one that fits.
TEST_F(AuditTimeRu, PeriodsGenerateTheirGroupsAndReadBack)
{
    struct Case {
        const char* start;
        const char* stop;
        const char* hours;
        int groups;
        const char* first;
        const char* last;
        const char* text;
    };
    const Case cases[] = {
        {"00:00", "23:59", "2", 12, "0000", "2200", "Каждые 2,00 ч. с 00:00 до 22:00"},
        // The same start and stop are a whole day; the start is not repeated.
        {"08:00", "08:00", "1", 24, "0800", "0700", "Каждый час с 08:00 до 07:00"},
        {"22:00", "06:00", "1", 9, "2200", "0600", "Каждый час с 22:00 до 06:00"},
        {"00:00", "23:59", "0,5", 48, "0000", "2330", "Каждые 0,50 ч. с 00:00 до 23:30"},
        {"09:00", "18:00", "1,5", 7, "0900", "1800", "Каждые 1,50 ч. с 09:00 до 18:00"},
        // 1/60 hour is one minute: the whole day minute by minute.
        {"00:00", "00:00", "0,0166666667", 1440, "0000", "2359", "Каждую минуту с 00:00 до 23:59"},
        // 0.25 h is 15 minutes: read back as minutes.
        {"10:00", "11:00", "0,25", 5, "1000", "1100", "Каждые 15 мин. с 10:00 до 11:00"},
        // A step longer than the range gives the start alone.
        {"10:00", "11:00", "1000", 1, "1000", "1000", "10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString s = generate(c.start, c.stop, c.hours);
        // Four characters per group, so 12 groups make 48. A wrong length ends the test here,
        // before the first and last groups are compared.
        ASSERT_EQ(s.size(), c.groups * 4);
        EXPECT_EQ(s.left(4), QLatin1String(c.first));
        EXPECT_EQ(s.right(4), QLatin1String(c.last));
        // The text is worked out from the generated string alone, so this also checks that the
        // step can be recovered from it.
        EXPECT_EQ(TfmAuditTime::timetableText(s), QString::fromUtf8(c.text));
    }
    const QString halfHours = generate("00:00", "23:59", "0,5");
    EXPECT_TRUE(halfHours.contains(QLatin1String("1000")));
    EXPECT_TRUE(halfHours.contains(QLatin1String("2000")));
}

// Hours are multiplied by 60 and exact halves go to the even minute: 0,075 h is 4.5 minutes and
// gives 4, while 0,125 h is 7.5 and gives 8. Rounding halves up would give 5 for the first.
TEST_F(AuditTimeRu, StepsRoundHalfToEvenAndNothingIsRefused)
{
    struct Case {
        const char* hours;
        int minutes;
    };
    // 1.5 -> 2, 4.5 -> 4, 7.5 -> 8, 2.25 -> 2, 30 -> 30.
    for (const Case c : {Case{"0,025", 2}, Case{"0,075", 4}, Case{"0,125", 8}, Case{"0,0375", 2}, Case{"0,5", 30}}) {
        SCOPED_TRACE(c.hours);
        EXPECT_EQ(TfmAuditTime::periodStep(QString::fromLatin1(c.hours)), c.minutes);
    }
    // Half a minute rounds to the even 0: refused, so generation always advances.
    for (const char* bad : {"", "abc", "0", "-1", "0,0083333", "1.5", "inf", "nan"}) {
        SCOPED_TRACE(bad);
        // "1.5" fails because the Russian locale separates decimals with a comma. "inf" and "nan"
        // are here because number parsers can accept these words, though neither is a usable step.
        EXPECT_EQ(raised([&] { TfmAuditTime::periodStep(QString::fromUtf8(bad)); }), QStringLiteral("Неверный период."));
    }
}

// A period needs at least three times with equal steps above zero; two times, such as 08:00 and
// 20:00, stay a list. The step is counted across midnight, so 22:00, 23:00, 00:00 is hourly. In
// "0800120" the incomplete last group is shown as it stands.
TEST(AuditTimetableStrings, PeriodicOnlyWithThreeEvenStepsOfSomething)
{
    struct Case {
        const char* hhmm;
        bool periodic;
        int period;
        const char* text;
    };
    const Case cases[] = {
        {"08002000", false, 0, "08:00 20:00"},
        {"080012001600", true, 240, "Каждые 4,00 ч. с 08:00 до 16:00"},
        {"220023000000", true, 60, "Каждый час с 22:00 до 00:00"},
        {"080008200840", true, 20, "Каждые 20 мин. с 08:00 до 08:40"},
        {"080009001100", false, 0, "08:00 09:00 11:00"},
        // Equal times are fixed times, never a period of nothing.
        {"080008000800", false, 0, "08:00 08:00 08:00"},
        {"", false, 0, ""},
        // Malformed strings read as lists without stopping anywhere.
        {"0800120", false, 0, "08:00 120"},
        {"259925992599", false, 0, "25:99 25:99 25:99"},
        {"ab12cd34ef56", false, 0, "ab:12 cd:34 ef:56"},
        {"2599", false, 0, "25:99"},
    };
    // These tests run without the fixture, so the locale is passed explicitly and the process
    // default does not matter.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hhmm);
        const TPeriodicTimetable p = TfmAuditTime::parsePeriodic(QString::fromLatin1(c.hhmm));
        EXPECT_EQ(p.periodic, c.periodic);
        // The period is compared only for periodic strings; for the others the test expects
        // nothing of its value.
        if (c.periodic) {
            EXPECT_EQ(p.period, c.period);
        }
        EXPECT_EQ(TfmAuditTime::timetableText(QString::fromLatin1(c.hhmm), ru), QString::fromUtf8(c.text));
    }
}

// Counts are taken modulo 1440: 1565 leaves 125, or 02:05. -60 must become 1380, or 23:00, which
// the C++ remainder alone does not give, as it keeps the minus sign.
TEST(AuditTimetableStrings, GroupsOfMinuteCountsWrapIntoADay)
{
    EXPECT_EQ(TfmAuditTime::formatHHMM(0), QStringLiteral("0000"));
    EXPECT_EQ(TfmAuditTime::formatHHMM(61), QStringLiteral("0101"));
    EXPECT_EQ(TfmAuditTime::formatHHMM(1439), QStringLiteral("2359"));
    EXPECT_EQ(TfmAuditTime::formatHHMM(1440 + 125), QStringLiteral("0205"));
    EXPECT_EQ(TfmAuditTime::formatHHMM(-60), QStringLiteral("2300"));
}

// Being periodic is not enough to open in period mode: steps of 30 minutes open as "0,5", but the
// 20-minute timetable opens as a list of its times, although timetableText describes it as a
// period.
TEST_F(AuditTimeRu, TheDialogOpensInTheModeTheStringAllows)
{
    struct Case {
        const char* hhmm;
        bool listMode;
        const char* period;
        QStringList times;
    };
    const Case cases[] = {
        {"000002000400060008001000120014001600180020002200", false, "2", {}},
        {"000000300100", false, "0,5", {}},
        {"080008200840", true, "", {"08:00", "08:20", "08:40"}},
        {"08002000", true, "", {"08:00", "20:00"}},
        // Groups that are no time are dropped rather than offered as rows.
        {"0800259912", true, "", {"08:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hhmm);
        TfmAuditTime d;
        d.setTimetable(QStringLiteral("List 2"), QString::fromLatin1(c.hhmm));
        EXPECT_EQ(d.programName(), QStringLiteral("List 2"));
        EXPECT_EQ(d.chbHand->isChecked(), c.listMode);
        // The grid and the period box exclude each other: the mode enables one and disables the
        // other.
        EXPECT_EQ(d.Grid->isEnabled(), c.listMode);
        EXPECT_EQ(d.edPeriod->isEnabled(), !c.listMode);
        if (c.listMode) {
            EXPECT_EQ(d.times(), c.times);
        } else {
            EXPECT_EQ(d.edPeriod->currentText(), QString::fromLatin1(c.period));
            // What opened periodic comes back unchanged.
            EXPECT_EQ(d.getTimetable(), QString::fromLatin1(c.hhmm));
        }
    }
}

// The order is period, program, times. The first case breaks both the period and the program and
// must report only the period; the other two satisfy the earlier checks so that the next one is
// reached.
TEST_F(AuditTimeRu, OkChecksInOrderAndLeavesTheDialogOpen)
{
    struct Case {
        const char* name;
        std::function<void(TfmAuditTime&)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"bad period before missing program", [](TfmAuditTime& d) { d.edPeriod->setEditText(QStringLiteral("abc")); },
         "Неверный период."},
        {"missing program",
         [](TfmAuditTime& d) { d.edPeriod->setEditText(QStringLiteral("2")); }, "Не указана программа."},
        {"empty list",
         [](TfmAuditTime& d) {
             d.edProgramName->setCurrentIndex(0);
             d.chbHand->setChecked(true);
         },
         "Время выполнения программы не указано."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the question count starts from zero. The prompt is
        // declared before the scope and the dialog and therefore outlives both.
        TScriptedPrompt prompt;
        TPromptServiceScope scope(&prompt);
        TfmAuditTime d;
        c.setUp(d);
        d.btOk->click();
        // Rejected is also the result a QDialog starts with, so this shows that accept() was not
        // reached.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.message));
    }
}

// The rows are entered out of order, with one time twice and one half typed. After OK they are
// sorted, the duplicate is kept and " 8:  " has become 08:00.
TEST_F(AuditTimeRu, FixedTimesArePostedSortedAndBadOnesRefused)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmAuditTime d;
    d.edProgramName->setCurrentIndex(1);
    d.chbHand->setChecked(true);
    for (const char* t : {"20:00", " 8:  ", "12:30", "12:30"}) {
        d.btInsertClick();
        // Setting the item's text stands in for typing into the cell and sets off the grid's own
        // check. The last row is taken to be the one just inserted.
        d.Grid->item(d.Grid->rowCount() - 1, 0)->setText(QString::fromLatin1(t));
    }
    // 25:00 is refused and the row keeps its time.
    d.Grid->item(0, 0)->setText(QStringLiteral("25:00"));
    // Exactly one question also shows that the half-typed " 8:  " was accepted without complaint.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Неверное время."));
    EXPECT_EQ(d.Grid->item(0, 0)->text(), QStringLiteral("20:00"));
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.times(), (QStringList{"08:00", "12:30", "12:30", "20:00"}));
    EXPECT_EQ(d.getTimetable(), QStringLiteral("0800123012302000"));
}

TEST_F(AuditTimeRu, LeavingATimeEditWithAnImpossibleTimeBlanksIt)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmAuditTime d;
    d.edStart->setText(QStringLiteral("24:00"));
    // Emitted by hand, because setText does not send this signal and no focus change takes place
    // in the test.
    emit d.edStart->editingFinished();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Неверное время."));
    EXPECT_EQ(d.edStart->displayText(), QStringLiteral("  :  "));
    d.edStop->setText(QStringLiteral("07:3"));
    // The edit shows a blank for the digit not typed yet. Leaving the field turns that blank into
    // a zero, so 07:3 becomes 07:30, not 07:03.
    ASSERT_EQ(d.edStop->displayText(), QStringLiteral("07:3 "));
    emit d.edStop->editingFinished();
    EXPECT_EQ(d.edStop->displayText(), QStringLiteral("07:30"));
}

TEST(VMTimetableXml, EmptyTextAndForeignElementsSurviveARoundTrip)
{
    TVMTimetableXml x;
    x.read(QString());
    EXPECT_TRUE(x.eva().rows.isEmpty());
    // Empty text is accepted as an empty timetable, and writing it creates both sections with
    // their three settings as empty elements.
    EXPECT_EQ(x.text(), QStringLiteral("<root><eva><startup_prg/><button_prg/><check_period/></eva>"
                                       "<saeco><startup_prg/><button_prg/><check_period/></saeco></root>"));

    // Holds an element outside the timetable's own, a program element in capitals and a list
    // numbered 3, all of which reading has to accept.
    x.read(QStringLiteral("<root><vendor a=\"1\">x</vendor><eva><check_period>600</check_period>"
                          "<PRG><name>2</name><hhmm>0800</hhmm></PRG><prg><name>3</name><hhmm>0900</hhmm></prg>"
                          "</eva></root>"));
    const TVMTimetableSection eva = x.eva();
    EXPECT_EQ(eva.checkPeriod, QStringLiteral("600"));
    ASSERT_EQ(eva.rows.size(), 2);
    EXPECT_EQ(eva.rows[0].prgName, QStringLiteral("List 2"));
    EXPECT_EQ(eva.rows[1].prgName, QStringLiteral("List 3"));
    // A third list is nothing a terminal runs: refused, the section untouched.
    try {
        // Reading tolerates "List 3" but writing does not. The section must still have its two
        // rows afterwards, so the names have to be checked before old rows are replaced.
        x.setEva(eva);
        FAIL() << "List 3 written";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown program \"List 3\"."));
    }
    EXPECT_EQ(x.eva().rows.size(), 2);

    TVMTimetableSection s;
    s.startupPrg = QStringLiteral("1");
    s.checkPeriod = QStringLiteral("300");
    // "list 2" in lower case must be written as 2 and come back as "List 2". The nine-digit time
    // string must pass through unchanged, which shows that the XML layer does not check the
    // groups.
    s.rows = {{QStringLiteral("list 2"), QStringLiteral("000012000")}, {QStringLiteral("List 1"), QStringLiteral("1800")}};
    x.setEva(s);
    TVMTimetableSection saeco;
    saeco.buttonPrg = QStringLiteral("Total Counters");
    saeco.rows = {{QStringLiteral("Сервисная"), QStringLiteral("0600")}};
    x.setSaeco(saeco);
    const QString text = x.text();
    // Compares the text up to the first program: the vendor element keeps its place and attribute,
    // and the settings left unset become an empty element.
    EXPECT_TRUE(text.startsWith(QLatin1String("<root><vendor a=\"1\">x</vendor><eva><startup_prg>1</startup_prg>"
                                              "<button_prg/><check_period>300</check_period>"
                                              "<prg><name>2</name><hhmm>000012000</hhmm></prg>")))
        << text.toStdString();

    TVMTimetableXml back;
    back.read(text);
    EXPECT_EQ(back.eva().rows[0].prgName, QStringLiteral("List 2"));
    EXPECT_EQ(back.eva().rows[1].hhmm, QStringLiteral("1800"));
    EXPECT_EQ(back.saeco().buttonPrg, QStringLiteral("Total Counters"));
    EXPECT_EQ(back.saeco().rows[0].prgName, QStringLiteral("Сервисная"));
    // Writing what was just read must give the same text, so repeated loading and saving does not
    // alter a profile.
    EXPECT_EQ(back.text(), text);
}

// Three kinds of bad input: plain times without any element, elements left open, and an end tag
// that does not match its start.
TEST(VMTimetableXml, TextThatIsNoXmlIsAClearError)
{
    for (const char* bad : {"06:00\n18:00", "<root><eva>", "<a></b>"}) {
        SCOPED_TRACE(bad);
        TVMTimetableXml x;
        try {
            x.read(QString::fromLatin1(bad));
            // Reached only when read() accepted the text, so a missing exception fails the test.
            FAIL();
        } catch (const Error& e) {
            // Only the beginning of the message is fixed; the detail after it may differ from case
            // to case.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка чтения расписания:"))) << e.message().toStdString();
        }
    }
}
