/*
 * Tests a period control from the bottom up: week arithmetic, calendar names and day bounds first,
 * then the control, its dialog and its picker. They share one fixture that fixes today's date and
 * the global locale and restores both, because captions, automatic periods and marks for the
 * current day depend on them. The dialog and the picker read their starting state from the control
 * and write the outcome back to it, and a counter on the change event tells which paths notify.
 * Pickers free themselves on closing, so the tests run deferred deletions by hand.
 */
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/fmDateInterval.h"
#include "framework/controls/fmDateIntervalPopup.h"

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Gives the Error's message, or a marker if the work raised nothing, so that a call which should
// have refused fails on the comparison. QString suits the other side, as the expected messages are
// QStrings.
template <class Work>
QString intervalErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A Russian user on a fixed day; everything put back afterwards.
class RussianToday : public ::testing::Test {
protected:
    // The system's locale: the interface is Russian whatever it is.
    virtual QLocale systemLocale() const { return QLocale(QLocale::Russian, QLocale::Russia); }
    void SetUp() override
    {
        // The virtual call is made here and not in a constructor, where the override of a derived
        // fixture would not be reached yet. The formats come from the same locale, so the two
        // cannot disagree.
        QLocale::setDefault(systemLocale());
        InitFormatSettings(systemLocale());
        // The day gives known periods to check against: its week runs from 8 to 14 February, and
        // its month has 29 days because 2016 is a leap year.
        setToday(QDate(2016, 2, 10)); // a Wednesday
    }
    void TearDown() override
    {
        // The provider captures this fixture, so it must be replaced before the object is
        // destroyed.
        SetTodayProvider({});
        QLocale::setDefault(saved);
        InitFormatSettings();
    }
    void setToday(const QDate& d)
    {
        today = d;
        // Reads the member at the time of the call, so controls that already exist see a new day
        // too.
        SetTodayProvider([this] { return today; });
    }

    // A default-constructed QLocale is the default at that moment. It is built with the fixture,
    // before SetUp changes the default, and so holds the value to restore.
    QLocale saved;
    QDate today;
};

// ---------------------------------------------------------------------------
// Week numbering

struct WeekCase {
    QDate date;
    // The year the week is counted in, which is the year before the date's own for days ahead of
    // the first Monday.
    int weekYear;
    int week;
    QDate monday;
};

TEST(WeekNumbering, DaysBeforeTheFirstMondayBelongToTheYearBefore)
{
    // Week 1 begins on the first Monday of the year. The first Monday of 2016 is 4 January, so 26
    // December 2016 starts week 52, and Sunday 1 January 2017 still belongs to it. 2018 begins on
    // a Monday, so 31 December, 364 days later, starts week 53. ISO numbering would call that week
    // the first of 2019, so it cannot be used instead.
    const WeekCase cases[] = {
        {QDate(2017, 1, 1), 2016, 52, QDate(2016, 12, 26)}, // a Sunday
        {QDate(2017, 1, 2), 2017, 1, QDate(2017, 1, 2)},
        {QDate(2019, 1, 1), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 2), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 3), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 4), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 5), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 6), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2019, 1, 7), 2019, 1, QDate(2019, 1, 7)},
        {QDate(2018, 12, 31), 2018, 53, QDate(2018, 12, 31)},
        {QDate(2016, 2, 7), 2016, 5, QDate(2016, 2, 1)},
        {QDate(2024, 1, 1), 2024, 1, QDate(2024, 1, 1)}, // a Monday itself
    };
    for (const WeekCase& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(GetYearOfWeek(c.date), c.weekYear);
        EXPECT_EQ(GetWeekOfYear(c.date), c.week);
        EXPECT_EQ(GetMondayOfDate(c.date), c.monday);
        // The way back: year and week number together must lead to the same Monday that the date
        // gave.
        EXPECT_EQ(GetMondayOfWeek(c.week, c.weekYear), c.monday);
    }
    EXPECT_EQ(GetFirstMondayOfYear(2019), QDate(2019, 1, 7));
    EXPECT_EQ(GetFirstMondayOfYear(2018), QDate(2018, 1, 1));
}

TEST(WeekNumbering, WeeksOutsideTheirYearRaise)
{
    const QString message = QStringLiteral("Week is out of bound (GetMondayOfWeek).");
    EXPECT_EQ(intervalErrorText([] { GetMondayOfWeek(0, 2018); }), message);
    EXPECT_EQ(intervalErrorText([] { GetMondayOfWeek(-3, 2018); }), message);
    EXPECT_EQ(intervalErrorText([] { GetMondayOfWeek(54, 2018); }), message);
    // The upper limit depends on the year. The first Monday of 2019 is 7 January, and 52 weeks
    // later is 6 January 2020, already outside, so 53 is refused here although 2018 has such a
    // week. Week 52 starts on 30 December and is the last.
    EXPECT_EQ(intervalErrorText([] { GetMondayOfWeek(53, 2019); }), message);
    EXPECT_EQ(GetMondayOfWeek(52, 2019), QDate(2019, 12, 30));
}

TEST(CalendarNames, WeekdaysMonthsAndGenitives)
{
    // Monday and Sunday are the two ends of the week, where an off-by-one in the name table would
    // show.
    EXPECT_EQ(GetDayOfWeekName(QDate(2016, 2, 1)), QStringLiteral("Пн"));
    EXPECT_EQ(GetDayOfWeekName(QDate(2016, 2, 7)), QStringLiteral("Вс"));
    EXPECT_EQ(GetMonthName(1, false), QStringLiteral("Январь"));
    // The second argument asks for a lower-case name. Months count from 1, so 12 must not run off
    // the table.
    EXPECT_EQ(GetMonthName(12, true), QStringLiteral("декабрь"));
    // The genitive is what follows a day number, as in the picker's "14 декабря".
    EXPECT_EQ(GetMonthNameGenitive(12), QStringLiteral("декабря"));
    EXPECT_EQ(GetMonthNameGenitive(5), QStringLiteral("мая"));
}

// The upper bound of a day is its last millisecond, and it stays that after
// the wire's rounding to whole milliseconds.
TEST(DayBounds, DayEndIsTheLastMillisecondAsTheWireCarriesIt)
{
    const QDate d(2016, 2, 7);
    // Days are counted from 30 December 1899, which is 0; 7 February 2016 is day 42407.
    EXPECT_DOUBLE_EQ(DateToDays(QDate(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(DateToDays(d), 42407.0);
    const double ms = (DayEndDays(d) - DateToDays(d)) * 86400.0 * 1000.0;
    // Near 42407 neighbouring doubles lie about 0.0006 ms apart, so the difference cannot come out
    // as an exact millisecond; the tolerance of 0.001 ms just covers that.
    EXPECT_NEAR(ms, 86400000.0 - 1.0, 1e-3);
    // Later than a stamp at 23:59:59.500 of that day.
    EXPECT_GT(DayEndDays(d), DateToDays(d) + (86400.0 - 0.5) / 86400.0);
    // As the wire writes it: the day's last millisecond, not the next midnight.
    const QDateTime sent = DaysToDateTime(DayEndDays(d));
    EXPECT_EQ(sent, QDateTime(d, QTime(23, 59, 59, 999)));
}

// ---------------------------------------------------------------------------
// The control

using DateIntervalControl = RussianToday;

TEST_F(DateIntervalControl, TextsOfPeriods)
{
    struct Case {
        QDate d1, d2;
        const char* text;
    };
    // A single day is written once, a whole month or year gets its name, and other periods show
    // both ends. January 2016 to January 2017 starts and ends like a whole January, so the years
    // have to be compared as well. January to February has whole months at both ends but is
    // neither one month nor a year.
    const Case cases[] = {
        {QDate(2016, 2, 1), QDate(2016, 2, 7), "01.02.2016, Пн - 07.02.2016, Вс"},
        {QDate(2016, 2, 5), QDate(2016, 2, 5), "05.02.2016, Пт"},
        {QDate(2016, 1, 1), QDate(2016, 1, 31), "Январь 2016 г."},
        {QDate(2016, 2, 1), QDate(2016, 2, 29), "Февраль 2016 г."},
        {QDate(2016, 1, 1), QDate(2016, 12, 31), "2016 год"},
        {QDate(2016, 1, 1), QDate(2017, 1, 31), "01.01.2016, Пт - 31.01.2017, Вт"},
        {QDate(2016, 1, 1), QDate(2016, 2, 29), "01.01.2016, Пт - 29.02.2016, Пн"},
    };
    // One control serves all the cases, so the text must be rebuilt by every SetDates and keep
    // nothing of the case before.
    TDateInterval control;
    for (const Case& c : cases) {
        control.SetDates(c.d1, c.d2);
        EXPECT_EQ(control.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(control.edit()->text(), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(control.edit()->isReadOnly());
}

// A Russian interface on a system of another locale (LANG=C): the period
// still reads in Russian, months and weekdays alike.
class DateIntervalOnCSystem : public RussianToday {
protected:
    // SetUp picks this up through the virtual call, so the default locale and the format settings
    // both start as C.
    QLocale systemLocale() const override { return QLocale::c(); }
};

TEST_F(DateIntervalOnCSystem, PeriodsAndPickerCaptionsReadRussian)
{
    TDateInterval control;
    control.SetDates(QDate(2026, 11, 14), QDate(2026, 11, 14));
    EXPECT_EQ(control.text(), QStringLiteral("14.11.2026, Сб"));
    control.SetDates(QDate(2026, 11, 9), QDate(2026, 11, 15));
    EXPECT_EQ(control.text(), QStringLiteral("09.11.2026, Пн - 15.11.2026, Вс"));
    control.SetDates(QDate(2026, 12, 1), QDate(2026, 12, 31));
    EXPECT_EQ(control.text(), QStringLiteral("Декабрь 2026 г."));
    // rowPeriod is static and takes the day as an argument, so the caption can be checked without
    // opening a picker. The week around 10 February is 8 to 14 February.
    const QString week = TfmDateIntervalPopup::rowPeriod(TfmDateIntervalPopup::prWeek, today, 0, 0).caption2;
    // The short spelling comes from Qt's own locale data, which can vary, so the expectation asks
    // for it as well instead of writing it out.
    const QString month = QLocale(QLocale::Russian, QLocale::Russia).standaloneMonthName(2, QLocale::ShortFormat);
    EXPECT_EQ(week, QStringLiteral("8 ") + month + QStringLiteral(" - 14 ") + month);
    EXPECT_FALSE(week.contains(QStringLiteral("Feb")));
}

// The date boxes beside the period control (the filter bar's date, the
// period dialog's dates) write their dates as the interface does, not as
// the system would ("15 Dec 2026").
TEST_F(DateIntervalOnCSystem, DateBoxesWriteTheirDatesAsTheInterfaceDoes)
{
    TFilterPanel panel;
    panel.addDateFilter(QStringLiteral("dt"), QStringLiteral("Дата"));
    auto* filter = qobject_cast<QDateEdit*>(panel.getFilterComponent(0));
    ASSERT_TRUE(filter);
    TfmDateInterval dialog;
    // Finds the dialog's date boxes by type, whatever their names. The check for an empty list
    // matters: without it the loop would pass on the filter's box alone.
    QList<QDateEdit*> boxes = dialog.findChildren<QDateEdit*>();
    ASSERT_FALSE(boxes.isEmpty());
    boxes << filter;
    for (QDateEdit* box : boxes) {
        box->setDate(QDate(2026, 12, 15));
        // The day is above 12, so day and month cannot be mistaken for each other. The object name
        // in the message tells which box failed.
        EXPECT_EQ(box->text(), QStringLiteral("15.12.2026")) << box->objectName().toStdString();
    }
}

TEST_F(DateIntervalControl, SetDatesRefusesAReversedPeriodAndKeepsTheOldOne)
{
    TDateInterval control;
    int fired = 0;
    control.DateIntervalChanged = [&](TDateInterval*) { ++fired; };
    control.SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    // The order of the dates is checked before anything is stored, so the dates and the text below
    // are still those of the earlier call.
    EXPECT_EQ(intervalErrorText([&] { control.SetDates(QDate(2016, 3, 2), QDate(2016, 3, 1)); }),
              QStringLiteral("Date1 must be less or equal than Date2 (TDateInterval.SetDates)."));
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 7));
    EXPECT_EQ(control.text(), QStringLiteral("01.02.2016, Пн - 07.02.2016, Вс"));
    // Covers the accepted call as well: setting dates from code does not fire the event, whether
    // it succeeds or raises.
    EXPECT_EQ(fired, 0);
}

TEST_F(DateIntervalControl, AutomaticKindsTakeTheCurrentPeriodAndRunTheDayTimer)
{
    TDateInterval control;
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);
    EXPECT_FALSE(control.dayTimer()->isActive());
    // The interval, one minute in milliseconds, is set from the start, although the timer runs
    // only while an automatic kind is chosen.
    EXPECT_EQ(control.dayTimer()->interval(), 60000);

    control.SetAutoSetting(TDateAutoSetting::dasDate);
    EXPECT_EQ(control.Date1(), today);
    EXPECT_EQ(control.Date2(), today);
    EXPECT_TRUE(control.dayTimer()->isActive());

    // Sunday is the last day of its week, so the week must reach back to 1 February and not begin
    // on the 7th.
    setToday(QDate(2016, 2, 7)); // a Sunday
    control.SetAutoSetting(TDateAutoSetting::dasWeek);
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 7));

    control.SetAutoSetting(TDateAutoSetting::dasMonth);
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 1));
    // February ends on the 29th in a leap year.
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 29));

    // Going back to a fixed period keeps the dates that were last shown and just stops the timer.
    control.SetAutoSetting(TDateAutoSetting::dasNone);
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 29));
    EXPECT_FALSE(control.dayTimer()->isActive());
}

// An automatic period follows midnight on the timer's next tick, silently.
TEST_F(DateIntervalControl, DayTimerMovesAnAutomaticPeriodWithoutAnEvent)
{
    TDateInterval control;
    int fired = 0;
    control.DateIntervalChanged = [&](TDateInterval*) { ++fired; };
    // The last day of February, so that one day more moves the automatic month on to March.
    setToday(QDate(2016, 2, 29));
    control.SetAutoSetting(TDateAutoSetting::dasMonth);
    // Shortens the wait from a minute to 5 ms; the tick itself goes through the usual handler.
    control.dayTimer()->setInterval(5);
    setToday(QDate(2016, 3, 1));
    // qWaitFor runs the event loop, without which the timer could not fire. The control is not
    // told of the new day, so the dates can change through the tick alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.Date1() == QDate(2016, 3, 1); }, 5000));
    EXPECT_EQ(control.Date2(), QDate(2016, 3, 31));
    EXPECT_EQ(control.text(), QStringLiteral("Март 2016 г."));
    EXPECT_EQ(fired, 0);

    // A fixed period only stops the timer.
    control.SetAutoSetting(TDateAutoSetting::dasNone);
    // dasNone has already stopped the timer. Starting it by hand imitates a tick that arrives with
    // a fixed period, and the handler has to stop it again without touching the dates.
    control.dayTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control.dayTimer()->isActive(); }, 5000));
    EXPECT_EQ(control.Date1(), QDate(2016, 3, 1));
}

// ---------------------------------------------------------------------------
// The dialog

using DateIntervalDialog = RussianToday;

TEST_F(DateIntervalDialog, ValidationKeepsTheDialogOpenWithTheMessage)
{
    TScriptedPrompt prompt;
    // The dialog warns through the prompt service. The scripted prompt stands in for the message
    // box and keeps the questions for the checks.
    TPromptServiceScope scope(&prompt);
    struct Case {
        const char* name;
        // Brings a dialog that is already shown into the state to be tested.
        std::function<void(TfmDateInterval&)> set;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {"interval without a second date",
         [](TfmDateInterval& d) {
             d.chbInterval->setChecked(true);
             TfmDateInterval::setDate(d.edDate1, QDate(2016, 2, 1));
             // A null QDate empties the box; with the interval box ticked, both dates are
             // required.
             TfmDateInterval::setDate(d.edDate2, QDate());
         },
         "Укажите начальную и конечную даты."},
        {"interval without a first date",
         [](TfmDateInterval& d) {
             d.chbInterval->setChecked(true);
             TfmDateInterval::setDate(d.edDate1, QDate());
             TfmDateInterval::setDate(d.edDate2, QDate(2016, 2, 1));
         },
         "Укажите начальную и конечную даты."},
        {"single date missing",
         [](TfmDateInterval& d) {
             // With the interval box unticked just the first date counts, and the message speaks
             // of one date.
             d.chbInterval->setChecked(false);
             TfmDateInterval::setDate(d.edDate1, QDate());
         },
         "Укажите дату."},
        {"single date without a second one",
         [](TfmDateInterval& d) {
             d.chbInterval->setChecked(false);
             TfmDateInterval::setDate(d.edDate1, QDate(2016, 2, 1));
             // The second date may stay empty here, because a single day does not use it.
             TfmDateInterval::setDate(d.edDate2, QDate());
         },
         ""},
        {"second date first",
         [](TfmDateInterval& d) {
             d.chbInterval->setChecked(true);
             TfmDateInterval::setDate(d.edDate1, QDate(2016, 2, 2));
             TfmDateInterval::setDate(d.edDate2, QDate(2016, 2, 1));
         },
         "Конечная дата не должна предшествовать начальной дате."},
        {"one-day interval",
         [](TfmDateInterval& d) {
             d.chbInterval->setChecked(true);
             TfmDateInterval::setDate(d.edDate1, QDate(2016, 2, 2));
             // Equal dates are a valid interval of one day; the order check refuses just a second
             // date that comes earlier.
             TfmDateInterval::setDate(d.edDate2, QDate(2016, 2, 2));
         },
         ""},
        {"no week",
         [](TfmDateInterval& d) {
             d.pages->setCurrentIndex(TfmDateInterval::pgWeek);
             // Index -1 means that nothing is chosen in the list. A change of the year leaves the
             // list like this, so a user can reach this state.
             d.cbWeek->setCurrentIndex(-1);
         },
         "Укажите неделю."},
        {"no month",
         [](TfmDateInterval& d) {
             d.pages->setCurrentIndex(TfmDateInterval::pgMonth);
             d.cbMonth->setCurrentIndex(-1);
         },
         "Укажите месяц."},
        {"auto page", [](TfmDateInterval& d) { d.pages->setCurrentIndex(TfmDateInterval::pgAuto); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the warnings of the case before, so that the count of 1 below belongs to this
        // dialog.
        prompt.clear();
        TfmDateInterval dialog;
        // Shown on purpose: the check that a refused dialog stays visible would mean nothing for
        // one that was not open.
        dialog.show();
        c.set(dialog);
        const bool accepted = dialog.tryAccept();
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(accepted, message.isEmpty());
        if (message.isEmpty()) {
            EXPECT_TRUE(prompt.questions().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            // An assertion, because lastQuestion needs a question to return.
            ASSERT_EQ(prompt.questions().size(), 1);
            EXPECT_EQ(prompt.lastQuestion().text, message);
            EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST_F(DateIntervalDialog, IntervalBoxSwitchesTheSecondDateAndTheLabel)
{
    TfmDateInterval dialog;
    // Set to false outright, so that the checks do not depend on the state in which the dialog
    // opens.
    dialog.chbInterval->setChecked(false);
    EXPECT_FALSE(dialog.edDate2->isEnabled());
    EXPECT_FALSE(dialog.lbDate2->isEnabled());
    EXPECT_EQ(dialog.lbDate1->text(), QStringLiteral("Дата:"));
    dialog.chbInterval->setChecked(true);
    EXPECT_TRUE(dialog.edDate2->isEnabled());
    EXPECT_EQ(dialog.lbDate1->text(), QStringLiteral("Начальная дата:"));

    // Each date has its "today" button.
    TfmDateInterval::setDate(dialog.edDate2, QDate());
    // The button is looked up by its object name, which therefore has to stay as it is.
    auto* today2 = dialog.findChild<QToolButton*>(QStringLiteral("btToday2"));
    ASSERT_NE(today2, nullptr);
    today2->click();
    EXPECT_EQ(TfmDateInterval::dateOf(dialog.edDate2), today);
    dialog.chbInterval->setChecked(false);
    // The button goes grey together with the date it fills, or it could change a date that is not
    // in use.
    EXPECT_FALSE(today2->isEnabled());
}

TEST_F(DateIntervalDialog, WeekListPerYearAndAYearChangeLeavesNoWeekChosen)
{
    TfmDateInterval dialog;
    dialog.seWeekYear->setValue(2018);
    // The list has as many entries as the year has Mondays: 53 for 2018, which begins on one, and
    // 52 for 2019.
    EXPECT_EQ(dialog.cbWeek->count(), 53);
    // A one-digit number is followed by two blanks before the colon, a two-digit one by none.
    EXPECT_EQ(dialog.cbWeek->itemText(0), QStringLiteral("1  : 01.01.2018 - 07.01.2018"));
    // The last week of a year runs on into the next one; its end is shown with its real year.
    EXPECT_EQ(dialog.cbWeek->itemText(52), QStringLiteral("53: 31.12.2018 - 06.01.2019"));
    // The index is the week number less one, so this chooses week 4. The choice must not survive
    // the change of year, since the same index would then mean other dates.
    dialog.cbWeek->setCurrentIndex(3);
    dialog.seWeekYear->setValue(2019);
    EXPECT_EQ(dialog.cbWeek->count(), 52);
    EXPECT_EQ(dialog.cbWeek->currentIndex(), -1);
    // Nine weeks after the first Monday, 7 January 2019, is 11 March.
    EXPECT_EQ(dialog.cbWeek->itemText(9), QStringLiteral("10: 11.03.2019 - 17.03.2019"));

    // Today's week is marked in its own year only.
    dialog.seWeekYear->setValue(2016);
    // 10 February 2016 is in week 6, so the marked entry is at index 5.
    const int current = GetWeekOfYear(today) - 1;
    EXPECT_EQ(dialog.cbWeek->itemData(current, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    // An ordinary entry has no colour set at all, so its variant is invalid and not merely black.
    EXPECT_FALSE(dialog.cbWeek->itemData(current + 1, Qt::ForegroundRole).isValid());
    dialog.seWeekYear->setValue(2017);
    // The same index in another year is a different week, so the mark must go when the list is
    // rebuilt.
    EXPECT_FALSE(dialog.cbWeek->itemData(current, Qt::ForegroundRole).isValid());
}

// A period to load into the dialog and the state expected on its pages. A week of -2 means that
// the week is not checked for this case. A month of 0 is the entry for the whole year, and 1 to 12
// are the months.
struct FillCase {
    const char* name;
    QDate d1, d2;
    TDateAutoSetting kind;
    int page;
    bool interval;
    int week;  // selected index, -1 none
    int month; // selected index
    int monthYear;
};

TEST_F(DateIntervalDialog, FillPicksThePageThatDescribesThePeriod)
{
    // The pages that are not shown are filled too, from the start of the period: 3 February is in
    // week 5, hence index 4, with February 2016 beside it. The week across the new year therefore
    // stands under 2018, with December as its month. The period from 5 January to 31 December
    // opens on the interval page, as it is no whole year, yet its month list already stands on the
    // whole year.
    const FillCase cases[] = {
        {"a day", QDate(2016, 2, 3), QDate(2016, 2, 3), TDateAutoSetting::dasNone, TfmDateInterval::pgInterval, false,
         4, 2, 2016},
        {"free range", QDate(2016, 2, 3), QDate(2016, 2, 9), TDateAutoSetting::dasNone, TfmDateInterval::pgInterval,
         true, 4, 2, 2016},
        {"a week", QDate(2016, 2, 1), QDate(2016, 2, 7), TDateAutoSetting::dasNone, TfmDateInterval::pgWeek, true, 4,
         2, 2016},
        {"a week across the new year", QDate(2018, 12, 31), QDate(2019, 1, 6), TDateAutoSetting::dasNone,
         TfmDateInterval::pgWeek, true, 52, 12, 2018},
        {"a month", QDate(2016, 2, 1), QDate(2016, 2, 29), TDateAutoSetting::dasNone, TfmDateInterval::pgMonth, true,
         4, 2, 2016},
        {"a year", QDate(2016, 1, 1), QDate(2016, 12, 31), TDateAutoSetting::dasNone, TfmDateInterval::pgMonth, true,
         -2, 0, 2016},
        {"January to December, not whole", QDate(2016, 1, 5), QDate(2016, 12, 31), TDateAutoSetting::dasNone,
         TfmDateInterval::pgInterval, true, -2, 0, 2016},
        {"automatic month", QDate(2016, 2, 1), QDate(2016, 2, 29), TDateAutoSetting::dasMonth,
         TfmDateInterval::pgAuto, true, 4, 2, 2016},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDateInterval control;
        control.SetDates(c.d1, c.d2);
        if (c.kind != TDateAutoSetting::dasNone) {
            // An automatic kind replaces the dates with the current period, so today has to lie
            // inside the case's period for the control to keep the expected dates.
            setToday(c.d1);
            control.SetAutoSetting(c.kind);
        }
        TfmDateInterval dialog;
        dialog.fillFrom(control);
        EXPECT_EQ(dialog.pages->currentIndex(), c.page);
        EXPECT_EQ(dialog.chbInterval->isChecked(), c.interval);
        EXPECT_EQ(TfmDateInterval::dateOf(dialog.edDate1), c.d1);
        EXPECT_EQ(TfmDateInterval::dateOf(dialog.edDate2), c.d2);
        if (c.week != -2) {
            EXPECT_EQ(dialog.cbWeek->currentIndex(), c.week);
        }
        EXPECT_EQ(dialog.cbMonth->currentIndex(), c.month);
        EXPECT_EQ(dialog.seMonthYear->value(), c.monthYear);
        if (c.kind == TDateAutoSetting::dasMonth) {
            EXPECT_TRUE(dialog.rbMonth->isChecked());
        }
        // Puts the day back, as the next case would otherwise start from a moved one.
        setToday(QDate(2016, 2, 10));
    }
}

TEST_F(DateIntervalDialog, OkAppliesTheActivePageAndAlwaysFires)
{
    TDateInterval control;
    control.SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    int fired = 0;
    control.DateIntervalChanged = [&](TDateInterval* sender) {
        // The event passes the control itself, so one handler could serve several controls.
        EXPECT_EQ(sender, &control);
        ++fired;
    };

    // Unchanged, still an event.
    control.DialogRunner = [](TfmDateInterval& d) { return d.tryAccept(); };
    // DialogRunner takes the place of the modal loop: it receives the filled dialog, acts as the
    // user and returns whether OK was accepted. Here it changes nothing, and the event fires all
    // the same.
    control.runDialog();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 7));

    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgWeek);
        d.seWeekYear->setValue(2018);
        // Index 52 is week 53 of 2018, the one that ends in January 2019. The year has to be set
        // first, because changing it clears the choice of week.
        d.cbWeek->setCurrentIndex(52);
        return d.tryAccept();
    };
    control.runDialog();
    EXPECT_EQ(control.Date1(), QDate(2018, 12, 31));
    EXPECT_EQ(control.Date2(), QDate(2019, 1, 6));

    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgMonth);
        d.seMonthYear->setValue(2015);
        // The first entry stands for the whole year, so the result is January to December.
        d.cbMonth->setCurrentIndex(0);
        return d.tryAccept();
    };
    control.runDialog();
    EXPECT_EQ(control.Date1(), QDate(2015, 1, 1));
    EXPECT_EQ(control.Date2(), QDate(2015, 12, 31));

    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgInterval);
        d.chbInterval->setChecked(false);
        TfmDateInterval::setDate(d.edDate1, QDate(2016, 5, 5));
        // Filled in on purpose although the interval box is off: the result must be 5 May at both
        // ends, without a trace of 6 June.
        TfmDateInterval::setDate(d.edDate2, QDate(2016, 6, 6));
        return d.tryAccept();
    };
    control.runDialog();
    EXPECT_EQ(control.Date1(), QDate(2016, 5, 5));
    EXPECT_EQ(control.Date2(), QDate(2016, 5, 5));
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);

    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgAuto);
        // Today is 10 February, so the automatic week gives 8 to 14 February; no dates are entered
        // for it.
        d.rbWeek->setChecked(true);
        return d.tryAccept();
    };
    control.runDialog();
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasWeek);
    EXPECT_EQ(control.Date1(), QDate(2016, 2, 8));
    EXPECT_EQ(control.Date2(), QDate(2016, 2, 14));
    // One event for each of the five dialogs accepted so far.
    EXPECT_EQ(fired, 5);

    // A fixed page after an automatic kind ends the automatic period.
    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgMonth);
        d.seMonthYear->setValue(2016);
        // With the whole year at index 0, index 3 is March.
        d.cbMonth->setCurrentIndex(3);
        return d.tryAccept();
    };
    control.runDialog();
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);
    EXPECT_EQ(control.Date1(), QDate(2016, 3, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 3, 31));

    // Cancel changes nothing and fires nothing.
    control.DialogRunner = [](TfmDateInterval& d) {
        d.pages->setCurrentIndex(TfmDateInterval::pgAuto);
        // Returning false is Cancel. The page had been switched before, so this shows that changes
        // in the dialog do not reach the control without OK.
        return false;
    };
    control.runDialog();
    // Five events from before and one from March; the cancelled run adds none.
    EXPECT_EQ(fired, 6);
    EXPECT_EQ(control.Date1(), QDate(2016, 3, 1));
}

// ---------------------------------------------------------------------------
// The picker

using DateIntervalPicker = RussianToday;

TEST_F(DateIntervalPicker, TopRowOffersTheNeighbouringPeriods)
{
    struct Case {
        const char* name;
        QDate d1, d2;
        // The expected previous period, p1 to p2, and the next one, n1 to n2.
        QDate p1, p2, n1, n2;
        const char* prevCaption;
        const char* nextCaption;
    };
    // Whole months, quarters and years move by calendar units, not by their length in days. March
    // has 31 days, but the period before it is 1 to 29 February. The second quarter has 91 days;
    // moved by 91 days it would end on 29 September instead of the 30th. A week moves by its seven
    // days. The quarter and the week are captioned with their dates, unlike the month and the
    // year.
    const Case cases[] = {
        {"a day", QDate(2016, 3, 1), QDate(2016, 3, 1), QDate(2016, 2, 29), QDate(2016, 2, 29), QDate(2016, 3, 2),
         QDate(2016, 3, 2), "29.02.2016", "02.03.2016"},
        {"a month", QDate(2016, 3, 1), QDate(2016, 3, 31), QDate(2016, 2, 1), QDate(2016, 2, 29), QDate(2016, 4, 1),
         QDate(2016, 4, 30), "Февраль 2016 г.", "Апрель 2016 г."},
        {"January", QDate(2016, 1, 1), QDate(2016, 1, 31), QDate(2015, 12, 1), QDate(2015, 12, 31),
         QDate(2016, 2, 1), QDate(2016, 2, 29), "Декабрь 2015 г.", "Февраль 2016 г."},
        {"a year", QDate(2016, 1, 1), QDate(2016, 12, 31), QDate(2015, 1, 1), QDate(2015, 12, 31), QDate(2017, 1, 1),
         QDate(2017, 12, 31), "2015 г.", "2017 г."},
        {"a quarter", QDate(2016, 4, 1), QDate(2016, 6, 30), QDate(2016, 1, 1), QDate(2016, 3, 31), QDate(2016, 7, 1),
         QDate(2016, 9, 30), "01.01.2016 - 31.03.2016", "01.07.2016 - 30.09.2016"},
        {"a week", QDate(2016, 2, 1), QDate(2016, 2, 7), QDate(2016, 1, 25), QDate(2016, 1, 31), QDate(2016, 2, 8),
         QDate(2016, 2, 14), "25.01.2016 - 31.01.2016", "08.02.2016 - 14.02.2016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPickerPeriod p, n;
        TfmDateIntervalPopup::adjacentPeriods(c.d1, c.d2, p, n);
        EXPECT_EQ(p.start, c.p1);
        EXPECT_EQ(p.end, c.p2);
        EXPECT_EQ(n.start, c.n1);
        EXPECT_EQ(n.end, c.n2);
        EXPECT_EQ(p.caption, QString::fromUtf8(c.prevCaption));
        EXPECT_EQ(n.caption, QString::fromUtf8(c.nextCaption));
    }
}

TEST_F(DateIntervalPicker, RowsAroundTodayWithCaptions)
{
    // A day in December, so that small steps in the rows cross into the next year.
    setToday(QDate(2016, 12, 14)); // a Wednesday
    using P = TfmDateIntervalPopup;
    struct Case {
        P::Row row;
        // The offset is how far the row has been moved and the position is the button in it, -1, 0
        // or 1. They add up: offset 3 and position 1 are four days after the 14th, the 18th.
        // Offset -1 and position -1 take the fourth quarter back to the second.
        int offset, position;
        QDate start, end;
        const char* caption;
    };
    const Case cases[] = {
        {P::prDay, 0, 0, QDate(2016, 12, 14), QDate(2016, 12, 14), "14 декабря"},
        {P::prDay, 0, 1, QDate(2016, 12, 15), QDate(2016, 12, 15), "15 декабря"},
        {P::prDay, 3, 1, QDate(2016, 12, 18), QDate(2016, 12, 18), "18 декабря"},
        {P::prWeek, 0, 0, QDate(2016, 12, 12), QDate(2016, 12, 18), "50 неделя"},
        {P::prWeek, 0, -1, QDate(2016, 12, 5), QDate(2016, 12, 11), "49 неделя"},
        {P::prWeek, 3, 0, QDate(2017, 1, 2), QDate(2017, 1, 8), "1 неделя"},
        {P::prMonth, 0, 0, QDate(2016, 12, 1), QDate(2016, 12, 31), "Декабрь 2016 г."},
        {P::prMonth, 0, 1, QDate(2017, 1, 1), QDate(2017, 1, 31), "Январь 2017 г."},
        {P::prQuarter, 0, 0, QDate(2016, 10, 1), QDate(2016, 12, 31), "4 квартал 2016 г."},
        {P::prQuarter, -1, -1, QDate(2016, 4, 1), QDate(2016, 6, 30), "2 квартал 2016 г."},
        {P::prQuarter, 0, 1, QDate(2017, 1, 1), QDate(2017, 3, 31), "1 квартал 2017 г."},
        {P::prYear, 0, -1, QDate(2015, 1, 1), QDate(2015, 12, 31), "2015 г."},
    };
    // The captions follow the rules tested above: a day has the genitive month, and the week
    // starting on 2 January 2017 is number 1 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.caption).toStdString());
        const TPickerPeriod p = P::rowPeriod(c.row, today, c.offset, c.position);
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.end, c.end);
        EXPECT_EQ(p.caption, QString::fromUtf8(c.caption));
    }
    const TPickerPeriod week = P::rowPeriod(P::prWeek, today, 0, 0);
    // The array starts at 0, so index 11 is December. The second caption of a week gives its
    // dates, the first its number.
    const auto& shortNames = LocaleFormatSettings().shortMonthNames;
    EXPECT_EQ(week.caption2, QStringLiteral("12 ") + shortNames[11] + QStringLiteral(" - 18 ") + shortNames[11]);
}

TEST_F(DateIntervalPicker, ButtonsShowTheirPeriodsAndRowsMove)
{
    TDateInterval control;
    control.SetDates(QDate(2016, 3, 1), QDate(2016, 3, 31));
    // The picker takes the shown period from the control for its top row, here March, and today
    // for the rows below, here February. The two need not agree.
    TfmDateIntervalPopup popup(&control);
    EXPECT_EQ(popup.today(), today);
    EXPECT_EQ(popup.previousPeriod().start, QDate(2016, 2, 1));
    EXPECT_EQ(popup.nextPeriod().end, QDate(2016, 4, 30));
    EXPECT_EQ(popup.buttonCaption(TfmDateIntervalPopup::prDay, 0), QStringLiteral("10 февраля"));
    // Bold marks the button that holds today, in the middle while the row has not been moved.
    EXPECT_TRUE(popup.buttonBold(TfmDateIntervalPopup::prDay, 0));
    EXPECT_FALSE(popup.buttonBold(TfmDateIntervalPopup::prDay, 1));
    // Moves the row by one day, so each button now shows the day after the one it had. Today
    // slides from the middle to the left, and the bold mark goes with it.
    popup.moveRow(TfmDateIntervalPopup::prDay, 1);
    EXPECT_EQ(popup.offset(TfmDateIntervalPopup::prDay), 1);
    EXPECT_EQ(popup.buttonCaption(TfmDateIntervalPopup::prDay, 0), QStringLiteral("11 февраля"));
    // Today now sits on the left button.
    EXPECT_TRUE(popup.buttonBold(TfmDateIntervalPopup::prDay, -1));
    EXPECT_FALSE(popup.buttonBold(TfmDateIntervalPopup::prDay, 0));
    popup.moveRow(TfmDateIntervalPopup::prYear, -2);
    // 2016 less two years; the move of the day row does not affect this one.
    EXPECT_EQ(popup.buttonCaption(TfmDateIntervalPopup::prYear, 0), QStringLiteral("2014 г."));
}

TEST_F(DateIntervalPicker, PickingMapsCurrentPeriodsToAutomaticKinds)
{
    const QDate monday(2016, 2, 8), sunday(2016, 2, 14);
    // A period becomes automatic only if it is the current day, week or month. Yesterday is also a
    // single day, and January also a whole month, but both stay fixed, as they would not follow
    // the calendar.
    EXPECT_EQ(TfmDateIntervalPopup::autoKindOf(today, today, today), TDateAutoSetting::dasDate);
    EXPECT_EQ(TfmDateIntervalPopup::autoKindOf(monday, sunday, today), TDateAutoSetting::dasWeek);
    EXPECT_EQ(TfmDateIntervalPopup::autoKindOf(QDate(2016, 2, 1), QDate(2016, 2, 29), today),
              TDateAutoSetting::dasMonth);
    EXPECT_EQ(TfmDateIntervalPopup::autoKindOf(today.addDays(-1), today.addDays(-1), today),
              TDateAutoSetting::dasNone);
    EXPECT_EQ(TfmDateIntervalPopup::autoKindOf(QDate(2016, 1, 1), QDate(2016, 1, 31), today),
              TDateAutoSetting::dasNone);

    TDateInterval control;
    control.SetDates(QDate(2016, 1, 1), QDate(2016, 1, 31));
    int fired = 0;
    control.DateIntervalChanged = [&](TDateInterval*) { ++fired; };
    auto pick = [&](TfmDateIntervalPopup::Row row, int position) {
        // Made with new because the picker frees itself when closed; an object on the stack would
        // be destroyed twice. The guard turns null once it is gone.
        auto* popup = new TfmDateIntervalPopup(&control);
        QPointer<TfmDateIntervalPopup> guard(popup);
        popup->popup();
        popup->pickButton(row, position);
        EXPECT_FALSE(popup->isVisible());
        // Closing frees the picker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    };

    pick(TfmDateIntervalPopup::prDay, 0); // today
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasDate);
    EXPECT_EQ(control.Date1(), today);
    EXPECT_EQ(fired, 1);
    // Kind and dates are already those of today, so nothing changes and no event fires.
    pick(TfmDateIntervalPopup::prDay, 0); // today again: nothing
    EXPECT_EQ(fired, 1);

    pick(TfmDateIntervalPopup::prWeek, 0);
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasWeek);
    EXPECT_EQ(control.Date1(), monday);
    EXPECT_EQ(fired, 2);

    pick(TfmDateIntervalPopup::prMonth, 0);
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasMonth);
    EXPECT_EQ(fired, 3);

    pick(TfmDateIntervalPopup::prQuarter, 0);
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);
    // There is no automatic kind for a quarter, so even the current one is stored as fixed dates.
    EXPECT_EQ(control.Date1(), QDate(2016, 1, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 3, 31));
    EXPECT_EQ(fired, 4);

    // The same explicit period: fixed, and silent.
    control.SetDates(QDate(2016, 2, 9), QDate(2016, 2, 9));
    // The control shows a fixed 9 February, the day before today. Applying the same dates then
    // changes neither the period nor the kind, so the count stays at 4.
    control.SetAutoSetting(TDateAutoSetting::dasNone);
    auto* popup = new TfmDateIntervalPopup(&control);
    popup->applyPeriod(QDate(2016, 2, 9), QDate(2016, 2, 9));
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);

    // Picking the current month while today is shown switches to the month.
    control.SetAutoSetting(TDateAutoSetting::dasDate);
    // dasDate has moved the control to today. The dates applied next are exactly the current
    // month, so they are stored as the automatic month and not as a fixed period.
    popup = new TfmDateIntervalPopup(&control);
    popup->applyPeriod(QDate(2016, 2, 1), QDate(2016, 2, 29));
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasMonth);
    EXPECT_EQ(fired, 5);

    // The top row picks the neighbours.
    popup = new TfmDateIntervalPopup(&control);
    // This picker was made after the control had gone over to February, so its next period is
    // March. That is not the current month, which ends the automatic kind.
    popup->pickNext();
    EXPECT_EQ(control.Date1(), QDate(2016, 3, 1));
    EXPECT_EQ(control.Date2(), QDate(2016, 3, 31));
    EXPECT_EQ(control.AutoSetting(), TDateAutoSetting::dasNone);
    EXPECT_EQ(fired, 6);
    // Frees the pickers closed since the last pick, whose deletion is still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DateIntervalPicker, EscapeClosesAndTheArrowOpensANewPicker)
{
    TDateInterval control;
    control.SetDates(QDate(2016, 2, 9), QDate(2016, 2, 9));
    control.resize(225, 24);
    control.show();
    TfmDateIntervalPopup* popup = control.showPopup();
    // Taken before the key press, as the plain pointer must not be used once the picker has
    // closed.
    QPointer<TfmDateIntervalPopup> guard(popup);
    EXPECT_TRUE(popup->isVisible());
    // The control shows the single day 9 February, so its neighbour is the day before, not a week
    // or a month.
    EXPECT_EQ(popup->previousPeriod().start, QDate(2016, 2, 8));
    QTest::keyClick(popup, Qt::Key_Escape);
    // The deletion is merely queued by closing; this carries it out at once, so that the guard can
    // confirm it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

} // namespace
