// The encoding of a point's service schedule that the service plan reads
// (masks, the month-day text, arrival times as the time dialog leaves them,
// the day test), and the dialogs over a record of their own, without a
// server: what the month-day dialog gives back and how the two point dialogs
// write into a point record, never making one.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "logistics/LogisticsServices.h"
#include "logistics/field/fmOperators.h"
#include "logistics/field/fmPointSheduleTime.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Checks the schedule's rules by calling them directly, and then the dialogs on in-memory
// datasets, with no window shown. The encoding functions come first, since the day test reads the
// masks they make: PointSheduleDaysOf turns a record into a TPointSheduleDays, and
// IsPointServiceDay tests a date against it. The two point dialogs take a record with setRecord,
// hold the edits in values of their own and write them back in saveValues. Dates are written as
// ISO text, and an empty QDate stands for a missing one.
QDate D(const char* iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

} // namespace

TEST(PointSheduleMasks, WeekDaysAreBitsFromMondayToSunday)
{
    // Day n sets bit n - 1: Monday is 1 and Sunday is 64, together 65. Saturday alone is 32.
    EXPECT_EQ(WeekDaysMask({1, 7}), 65);
    EXPECT_EQ(WeekDaysMask({1, 2, 3, 4, 5, 6, 7}), 127);
    EXPECT_EQ(WeekDaysMask({6}), 32);
    EXPECT_EQ(WeekDaysMask({0, 8, -1}), 0) << "no bit 7 and up";
}

TEST(PointSheduleMasks, MonthDaysKeepDay31InBit30AndReadBackAsText)
{
    struct Case {
        QList<int> days;
        int mask;
        const char* text;
    };
    // Days are combined as bits, so order and repetition do not matter: with 15 given twice the
    // mask still holds 16384 once. Days 0 and 32 lie outside the month and set nothing.
    const Case cases[] = {
        {{1, 15, 31}, 1073758209, "1, 15, 31"},
        {{31, 1, 15, 15}, 1073758209, "1, 15, 31"},
        {{}, 0, ""},
        {{2}, 2, "2"},
        {{0, 32}, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonthDaysMask(c.days), c.mask) << c.text;
        EXPECT_EQ(MonthDaysText(c.mask), QString::fromUtf8(c.text));
    }
    // A mask read from elsewhere with bit 31 set (a negative number) names
    // no day 32.
    EXPECT_EQ(MonthDaysOf(-1).size(), 31);
    // The days come in ascending order, so the last one shows where reading the mask stops.
    EXPECT_EQ(MonthDaysOf(-1).last(), 31);
    // All 31 days fill bits 0 to 30, which is 2147483647, the largest positive 32-bit int. The
    // sign bit stays free, so a full month never turns negative.
    EXPECT_GT(MonthDaysMask({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                             26, 27, 28, 29, 30, 31}),
              0);
}

// A blank position counts as 0, so " 9:3 " becomes 09:30 and "1 :5 " becomes 10:50. Hours and
// minutes are then limited separately, to 23 and 59: "24:00" gives 23:00 and not 23:59, and
// "00:60" gives 00:59. With no digit at all the result is empty, which means no time and not
// midnight.
TEST(PointSheduleTimes, LeavingAnEditorMakesATimeOfWhatWasTyped)
{
    const struct {
        const char* typed;
        const char* time;
    } cases[] = {
        {" 9:3 ", "09:30"}, {"25:61", "23:59"}, {"99:99", "23:59"}, {"23:59", "23:59"}, {"24:00", "23:00"},
        {"00:60", "00:59"}, {"1 :5 ", "10:50"}, {"  :  ", ""},      {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateSheduleTime(QLatin1String(c.typed)), QLatin1String(c.time)) << c.typed;
}

// ---- The day test

TEST(PointSheduleDayTest, EveryNDaysCountsFromTheStartAcrossMonthsAndLeapDays)
{
    // A day is served when its distance from the start is a multiple of the period. From 27
    // February 2024 to 1 January 2025 there are 309 days, or 103 periods of three, while 31
    // December is day 308 and falls between two visits.
    TPointSheduleDays s;
    s.type = pstDayPeriod;
    s.dayPeriod = 3;
    s.start = D("2024-02-27");
    // 2024 is a leap year: 27 February + 3 days is 1 March.
    const struct {
        const char* day;
        bool served;
    } leap[] = {{"2024-02-26", false}, {"2024-02-27", true}, {"2024-02-28", false}, {"2024-02-29", false},
                {"2024-03-01", true},  {"2024-03-04", true}, {"2024-12-31", false}, {"2025-01-01", true},
                {"2025-01-02", false}};
    for (const auto& c : leap)
        EXPECT_EQ(IsPointServiceDay(s, D(c.day)), c.served) << c.day;
    // Without the leap day it would be 2 March.
    s.start = D("2023-02-27");
    EXPECT_TRUE(IsPointServiceDay(s, D("2023-03-02")));
    EXPECT_FALSE(IsPointServiceDay(s, D("2023-03-01")));

    // Nothing to count from, or by.
    s.start = QDate();
    EXPECT_FALSE(IsPointServiceDay(s, D("2023-03-02")));
    s.start = D("2023-02-27");
    // A period of 0 serves no day, not even the start date itself, so the function must not divide
    // by it.
    s.dayPeriod = 0;
    EXPECT_FALSE(IsPointServiceDay(s, D("2023-02-27")));
    s.dayPeriod = 1;
    EXPECT_TRUE(IsPointServiceDay(s, D("2023-02-28")));
}

// The start and end dates both count as inside the range. Within it only the bit of the weekday or
// of the day of the month decides.
TEST(PointSheduleDayTest, WeekAndMonthDaysTestTheirBitsWithinTheDates)
{
    TPointSheduleDays week;
    week.type = pstWeekDays;
    week.weekDays = 65; // Monday and Sunday
    week.start = D("2024-02-26");
    week.end = D("2024-03-10");
    const struct {
        const char* day;
        bool served;
    } weekCases[] = {
        {"2024-02-25", false}, // a Sunday before the start
        {"2024-02-26", true},  // the Monday it starts
        {"2024-02-27", false}, // Tuesday
        {"2024-03-03", true},  // Sunday, over the month's end
        {"2024-03-10", true},  // the Sunday it ends
        {"2024-03-11", false}, // a Monday after the end
    };
    for (const auto& c : weekCases)
        EXPECT_EQ(IsPointServiceDay(week, D(c.day)), c.served) << c.day;

    // No start or end is set here, and days are still served: for month days a missing date means
    // no limit, whereas the every-N-days kind needs a start to count from.
    TPointSheduleDays month;
    month.type = pstMonthDays;
    month.monthDays = MonthDaysMask({1, 29, 31});
    // A day the month does not have is skipped and not moved to its last day: with 29 and 31
    // chosen, neither 28 February 2023 nor 30 April 2024 is served.
    const struct {
        const char* day;
        bool served;
    } monthCases[] = {
        {"2024-02-29", true}, {"2023-02-28", false}, {"2023-03-01", true}, {"2024-01-31", true},
        {"2024-04-30", false}, {"2024-05-31", true}, {"2024-03-02", false},
    };
    for (const auto& c : monthCases)
        EXPECT_EQ(IsPointServiceDay(month, D(c.day)), c.served) << c.day;
    month.end = D("2024-05-30");
    EXPECT_FALSE(IsPointServiceDay(month, D("2024-05-31")));
}

// Both masks are filled while the type is still 0, so the first check shows that the type decides
// before any mask is read.
TEST(PointSheduleDayTest, NoKindServesNothingAndNonWorkingDaysNeedBothFlags)
{
    TPointSheduleDays s;
    s.weekDays = 127;
    s.monthDays = -1;
    EXPECT_FALSE(IsPointServiceDay(s, D("2024-03-04"))) << "type 0 keeps its masks but serves no day";
    s.type = pstWeekDays;
    // A Sunday is not taken as non-working by itself. The caller says so with the third argument,
    // and without it the weekday bit is enough.
    const QDate sunday = D("2024-03-03");
    EXPECT_TRUE(IsPointServiceDay(s, sunday));
    EXPECT_FALSE(IsPointServiceDay(s, sunday, true));
    // Working on such a day is not enough by itself; the visit takes place only once serving is
    // allowed too.
    s.worksOnHoliday = true;
    EXPECT_FALSE(IsPointServiceDay(s, sunday, true));
    s.serveOnHoliday = true;
    EXPECT_TRUE(IsPointServiceDay(s, sunday, true));
    EXPECT_FALSE(IsPointServiceDay(s, QDate()));
}

TEST(PointSheduleDayTest, TheFieldsOfAPointRecordReadAsTheyAreStored)
{
    TDataSet t;
    for (const char* name : {"shedule_type", "shedule_day_period", "shedule_week_days", "shedule_month_days",
                             "shedule_works_on_holiday", "shedule_serve_on_holiday"})
        t.addField(QLatin1String(name), TFieldType::Integer);
    t.addField(QStringLiteral("shedule_start_dt"), TFieldType::DateTime);
    t.addField(QStringLiteral("shedule_end_dt"), TFieldType::DateTime);
    t.open();
    t.append();
    t.fieldByName(QStringLiteral("shedule_type"))->setAsInteger(3);
    // 16385 is 1 + 16384, that is the 1st and the 15th.
    t.fieldByName(QStringLiteral("shedule_month_days"))->setAsInteger(16385);
    t.fieldByName(QStringLiteral("shedule_start_dt"))->setAsDateTime(D("2024-01-10").startOfDay());
    t.fieldByName(QStringLiteral("shedule_works_on_holiday"))->setAsInteger(1);
    t.post();
    const TPointSheduleDays s = PointSheduleDaysOf(t);
    EXPECT_EQ(s.type, 3);
    EXPECT_EQ(s.monthDays, 16385);
    // The period and the end date were never set. A null number reads as 0 and a null date as an
    // invalid QDate, which the day test takes as no end.
    EXPECT_EQ(s.dayPeriod, 0);
    EXPECT_EQ(s.start, D("2024-01-10"));
    EXPECT_FALSE(s.end.isValid());
    EXPECT_TRUE(s.worksOnHoliday);
    EXPECT_FALSE(s.serveOnHoliday);
    // The 1st is in the mask, but the schedule starts on 10 January. The first day served is
    // therefore the 15th, and the 1st counts from February on.
    EXPECT_FALSE(IsPointServiceDay(s, D("2024-01-01"))) << "before the start";
    EXPECT_TRUE(IsPointServiceDay(s, D("2024-01-15")));
    EXPECT_TRUE(IsPointServiceDay(s, D("2024-02-01")));
}

// ---- The dialogs over records of their own

TEST(PointSheduleDialogs, TheMonthDayDialogShowsAndGivesBackTheMask)
{
    TfmMonthDays d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Дни месяца"));
    d.setMask(1073758209);
    QStringList ticked;
    for (QCheckBox* c : d.c)
        if (c->isChecked())
            ticked << c->objectName() + u'=' + c->text();
    // Each ticked box is listed with its object name and its caption, so the check also covers
    // that day n has both the name c<n> and the text n.
    EXPECT_EQ(ticked, (QStringList{"c1=1", "c15=15", "c31=31"}));
    // Rows of ten: 31 alone on the fourth.
    auto* grid = d.findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(d.c[30]), &row, &column, &rs, &cs);
    // Row and column are folded into one number: with ten boxes to a row it equals the box's
    // index. Day 31 sits at row 3, column 0, and day 11 at row 1, column 0.
    EXPECT_EQ(row * 10 + column, 30);
    grid->getItemPosition(grid->indexOf(d.c[10]), &row, &column, &rs, &cs);
    EXPECT_EQ(row * 10 + column, 10);

    d.c[1]->setChecked(true);
    // Day 2 is bit 1, so the mask grows by 2.
    EXPECT_EQ(d.mask(), 1073758211);
    d.lbClear->linkActivated(QStringLiteral("clear"));
    EXPECT_EQ(d.mask(), 0);
}

namespace {

// A point record with the fields the two dialogs edit, and the number of
// rows it has.
class PointRecord {
public:
    explicit PointRecord(bool withRow)
    {
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        // Index 0 gives shedule_time, the general time, and 1 to 7 give the days' own. The names
        // come from the dialog, so the record has just the fields it looks for.
        for (int i = 0; i < 8; ++i)
            t.addField(TfmPointSheduleTime::fieldName(i), TFieldType::String, 20);
        for (const char* prefix : {"operator1", "operator2"}) {
            const QString p = QLatin1String(prefix);
            t.addField(p + QStringLiteral("_employee_id"), TFieldType::Integer);
            t.addField(p + QStringLiteral("_employee"), TFieldType::String, 150);
            for (int day = 1; day <= 7; ++day) {
                t.addField(p + QStringLiteral("_%1_employee_id").arg(day), TFieldType::Integer);
                t.addField(p + QStringLiteral("_%1_employee").arg(day), TFieldType::String, 150);
            }
        }
        t.open();
        // Without a row the dataset is open but empty, the case in which a dialog must write
        // nothing. With one, the first operator has a general employee and another for Saturday,
        // while the second operator's fields stay null.
        if (withRow) {
            t.append();
            t.fieldByName(QStringLiteral("id"))->setAsInteger(7);
            t.fieldByName(QStringLiteral("shedule_time"))->setAsString(QStringLiteral("10:00"));
            t.fieldByName(QStringLiteral("operator1_employee_id"))->setAsInteger(2);
            t.fieldByName(QStringLiteral("operator1_employee"))->setAsString(QStringLiteral("Иванов Иван Петрович"));
            t.fieldByName(QStringLiteral("operator1_6_employee_id"))->setAsInteger(5);
            t.fieldByName(QStringLiteral("operator1_6_employee"))
                ->setAsString(QStringLiteral("Смирнов Олег Викторович"));
            // Posted so that the record is only being browsed; the tests can then tell from
            // isEditing() whether a dialog has touched it.
            t.post();
        }
    }
    TDataSet t;
};

} // namespace

// No question may be asked in this test: saveValues is called directly, and the scripted prompt is
// installed to prove that none comes.
TEST(PointSheduleDialogs, TheTimeDialogCopiesBackOnlyWhatChangedAndNeverMakesAPoint)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    {
        PointRecord point(true);
        TfmPointSheduleTime d;
        d.setRecord(&point.t);
        EXPECT_EQ(d.ed[0]->text(), "10:00");
        EXPECT_FALSE(d.changed());
        // OK without a change leaves the record browsing.
        d.saveValues();
        EXPECT_FALSE(point.t.isEditing());

        d.ed[3]->setText(QStringLiteral("25:61"));
        EXPECT_TRUE(d.changed());
        d.saveValues();
        // saveValues puts the record into edit mode and leaves it there unposted, so saving or
        // cancelling stays with the record's owner.
        EXPECT_TRUE(point.t.isEditing());
        EXPECT_EQ(point.t.fieldByName(QStringLiteral("shedule_time_3"))->asString(), "23:59")
            << "typed without leaving the editor, still validated";
        EXPECT_EQ(point.t.fieldByName(QStringLiteral("shedule_time"))->asString(), "10:00");
        EXPECT_EQ(point.t.recordCount(), 1);
    }
    {
        // A record without a row: nothing is appended.
        PointRecord point(false);
        TfmPointSheduleTime d;
        d.setRecord(&point.t);
        // The dialog can be filled even though the point has no row, because the text goes into
        // its own values first. saveValues then finds no row to write to and leaves the dataset as
        // it was.
        d.ed[0]->setText(QStringLiteral("08:15"));
        d.saveValues();
        EXPECT_EQ(point.t.recordCount(), 0);
        EXPECT_FALSE(point.t.isEditing());
    }
    EXPECT_TRUE(prompt.questions().isEmpty());
}

// Calls edButtonClick(row, button) directly in place of the buttons. Button 0 is left out, since
// choosing an employee needs the chooser.
TEST(PointSheduleDialogs, TheOperatorsDialogClearsBothFieldsAndNeverMakesAPoint)
{
    {
        PointRecord point(true);
        TfmOperators d;
        d.setRecord(&point.t, QStringLiteral("operator1"));
        EXPECT_EQ(d.ed[0]->text(), "Иванов Иван Петрович");
        EXPECT_EQ(d.ed[6]->text(), "Смирнов Олег Викторович");
        EXPECT_TRUE(d.ed[6]->isReadOnly());
        // Clearing an empty editor changes nothing.
        d.edButtonClick(1, 2);
        EXPECT_FALSE(d.changed());
        // The card of nobody is not opened (no interface is needed for it).
        d.edButtonClick(1, 1);
        // Saturday is the one day with an employee of its own. Clearing it has to empty both the
        // number and the name, or the record would show a person it no longer refers to, and the
        // general operator 2 must stay.
        d.edButtonClick(6, 2);
        EXPECT_TRUE(d.changed());
        EXPECT_EQ(d.ed[6]->text(), "");
        d.saveValues();
        EXPECT_TRUE(point.t.fieldByName(QStringLiteral("operator1_6_employee_id"))->isNull());
        EXPECT_TRUE(point.t.fieldByName(QStringLiteral("operator1_6_employee"))->isNull());
        EXPECT_EQ(point.t.fieldByName(QStringLiteral("operator1_employee_id"))->asInteger(), 2);
    }
    {
        PointRecord point(false);
        TfmOperators d;
        d.setRecord(&point.t, QStringLiteral("operator2"));
        EXPECT_EQ(d.nameField(3), "operator2_3_employee");
        // Sets the employee's number in the dialog's values by hand, in place of a choice, so that
        // saveValues has a change to write and still adds no row.
        d.values.edit();
        d.values.fieldByName(QStringLiteral("operator2_employee_id"))->setAsInteger(4);
        d.saveValues();
        EXPECT_EQ(point.t.recordCount(), 0);
    }
}
