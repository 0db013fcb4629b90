// When a timetable starts its task next: each day rule and time rule, the
// edges of a window, days a month lacks, the date bounds.

#include "appserver/StepSchedule.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>
#include <ostream>

using namespace zx;

namespace {

// A Monday ahead of today, and a February: the rules are calendar rules, so
// the cases are told from days of a known weekday and month.
QDate Monday()
{
    // Starts a week ahead and walks at most six days on, so the result is 7 to 13 days from today.
    QDate d = QDate::currentDate().addDays(7);
    while (d.dayOfWeek() != Qt::Monday)
        d = d.addDays(1);
    return d;
}

QDate FirstOfFebruary()
{
    // Taken from next year, so it is ahead of today whatever the current month. The year may be a
    // leap one; the rows that use it count from the first of a month or stay within the first 15
    // days.
    return QDate(QDate::currentDate().year() + 1, 2, 1);
}

QDateTime At(const QDate& day, int h, int m = 0)
{
    // Local time with zero seconds.
    return QDateTime(day, QTime(h, m));
}

QString Stored(const QDate& d)
{
    // The form in which StartDate and EndDate are written in a timetable.
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// One row: the first start expected after the given moment, where an empty next means that the
// timetable has no further start.
struct ScheduleCase {
    const char* name;
    QString timetable;
    QDateTime after;
    std::optional<QDateTime> next;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of ScheduleCase;
// without it a failure would print the raw bytes of the row.
void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ScheduleCase> Cases()
{
    // Taken once, so that the moment given and the moment expected in a row rest on the same day.
    const QDate mon = Monday();
    const QDate fri = mon.addDays(-3);
    const QDate feb = FirstOfFebruary();
    const QString daily = QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"03:00\"/>");
    // The step is in seconds: 14400 is four hours, which from 08:00 gives starts at 08:00, 12:00,
    // 16:00 and 20:00, the end of the window included.
    const QString workHours = QStringLiteral("<timetable DayPeriod=\"week\" Week=\"1,2,3,4,5\" TimePeriod=\"interval\" "
                                             "IntervalStep=\"14400\" IntervalBegin=\"08:00\" IntervalEnd=\"20:00\"/>");
    // The start must be later than the given moment, not equal to it: at 03:00 a daily 03:00 task
    // moves to the next day. Without a window the steps count from midnight, so 5400 seconds gives
    // 01:30. A month without the chosen day is passed over: from 1 February, day 31 leads to 1
    // March plus 30 days, 31 March.
    return {
        {"DailyBeforeItsTime", daily, At(mon, 2, 59), At(mon, 3)},
        {"DailyAtItsTimeMovesToTheNextDay", daily, At(mon, 3), At(mon.addDays(1), 3)},
        {"TimesInAnyOrder", QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"15:30,03:00\"/>"),
         At(mon, 4), At(mon, 15, 30)},
        {"EveryThirdDayFromTheStartDate",
         QStringLiteral("<timetable DayPeriod=\"day\" Day=\"3\" Time=\"09:00\" StartDate=\"%1\"/>").arg(Stored(mon)),
         At(mon, 10), At(mon.addDays(3), 9)},
        {"ChosenWeekdays", QStringLiteral("<timetable DayPeriod=\"week\" Week=\"3,1\" Time=\"01:30\"/>"), At(mon, 2),
         At(mon.addDays(2), 1, 30)},
        {"WindowBeforeItOpens", workHours, At(mon, 7), At(mon, 8)},
        {"WindowInside", workHours, At(mon, 12), At(mon, 16)},
        {"WindowEndIncluded", workHours, At(mon, 19, 59), At(mon, 20)},
        {"WindowClosedOverTheWeekend", workHours, At(fri, 20), At(mon, 8)},
        {"IntervalWithoutWindow", QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" TimePeriod=\"interval\" "
                                                 "IntervalStep=\"5400\"/>"),
         At(mon, 0), At(mon, 1, 30)},
        {"NoThirtyFirstInFebruary", QStringLiteral("<timetable DayPeriod=\"month\" Month=\"31\" Time=\"06:00\"/>"),
         At(feb, 0), At(feb.addMonths(1).addDays(30), 6)},
        {"NextMonthsFirst", QStringLiteral("<timetable DayPeriod=\"month\" Month=\"1,15\" Time=\"06:00\"/>"),
         At(feb.addDays(14), 6), At(feb.addMonths(1), 6)},
        {"EndDatePassed",
         QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"03:00\" EndDate=\"%1\"/>").arg(Stored(mon)),
         At(mon, 3), std::nullopt},
        {"EndDateItsLastDay",
         QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"03:00\" EndDate=\"%1\"/>").arg(Stored(mon)),
         At(mon, 2), At(mon, 3)},
        {"StartDateAhead",
         QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"03:00\" StartDate=\"%1\"/>")
             .arg(Stored(mon.addDays(10))),
         At(mon, 5), At(mon.addDays(10), 3)},
        {"NoDayRuleOnlyAtStartup", QStringLiteral("<timetable Startup=\"1\" Time=\"03:00\"/>"), At(mon, 0),
         std::nullopt},
        {"NoTimes", QStringLiteral("<timetable DayPeriod=\"day\" Day=\"1\" Time=\"\"/>"), At(mon, 0), std::nullopt},
    };
}

class StepScheduleNext : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(StepScheduleNext, IsTheFirstMomentAfter)
{
    const ScheduleCase& c = GetParam();
    EXPECT_EQ(TStepSchedule::nextStart(c.timetable, c.after), c.next);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, StepScheduleNext, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A rule that is wrong in itself raises an error, unlike a well-formed one that has no start to
// offer, such as an empty Time, which gives an empty result.
TEST(StepScheduleErrors, RefuseRulesThatCannotRun)
{
    const QDateTime now = At(Monday(), 0);
    // Each row has one fault: a day step outside its range at either end, a zero interval, a
    // window that ends before it begins, an hour without minutes, and a time, day of the month or
    // date that does not exist.
    for (const char* bad : {
             R"(<timetable DayPeriod="day" Day="0" Time="03:00"/>)",
             R"(<timetable DayPeriod="day" Day="1001" Time="03:00"/>)",
             R"(<timetable DayPeriod="day" Day="1" TimePeriod="interval" IntervalStep="0"/>)",
             R"(<timetable DayPeriod="day" Day="1" TimePeriod="interval" IntervalStep="60" IntervalBegin="20:00" IntervalEnd="08:00"/>)",
             R"(<timetable DayPeriod="day" Day="1" TimePeriod="interval" IntervalStep="60" IntervalBegin="8"/>)",
             R"(<timetable DayPeriod="day" Day="1" Time="25:00"/>)",
             R"(<timetable DayPeriod="month" Month="32" Time="03:00"/>)",
             R"(<timetable DayPeriod="day" Day="1" Time="03:00" StartDate="99.99.9999"/>)",
         }) {
        EXPECT_THROW(TStepSchedule::nextStart(QString::fromUtf8(bad), now), Error) << bad;
    }
}

} // namespace
