#pragma once

#include "framework/dialogs/fmMonthDays.h"

#include <QDate>
#include <QList>
#include <QString>

namespace zx {

class TDataSet;

// What other parts of the program use of the transport, field service and
// CRM windows. They include this header and nothing else of logistics/.

// Registers the delivery orders, machine removals, service requests and
// waybills with the main window's installer registry, and their pages on the
// machine placing card; called once before the main window is made.
void InstallLogisticsSubsystem();

// ---- Service schedule of a point of sale. The service plan computes its
// visit days from exactly these values, so their encoding is binding.

// The kinds of shedule_type.
enum TPointSheduleType {
    pstNone = 0,      // not set automatically
    pstDayPeriod = 1, // once every shedule_day_period days from shedule_start_dt
    pstWeekDays = 2,  // on the days of shedule_week_days
    pstMonthDays = 3, // on the days of shedule_month_days
};

// The schedule fields of a point record.
struct TPointSheduleDays {
    int type = pstNone;
    int dayPeriod = 0;
    int weekDays = 0;  // bit n - 1 for ISO weekday n (1 Monday ... 64 Sunday)
    int monthDays = 0; // bit d - 1 for day d of the month (day 31 is bit 30)
    QDate start, end;  // either may be invalid: no limit on that side
    bool worksOnHoliday = false;
    bool serveOnHoliday = false;
};

// Reads the schedule fields of the current row (missing or Null fields
// count as 0 and no date).
TPointSheduleDays PointSheduleDaysOf(const TDataSet& point);

// Whether the schedule serves the point on day: never before its start or
// after its end, never for type 0; type 1 on the start day and every
// dayPeriod days after it (a type 1 schedule without a start or a period
// serves no day); type 2 when the bit of the ISO weekday is set; type 3 when
// the bit of the day of the month is set. A non-working day is served only
// when the point both works and is served on such days.
bool IsPointServiceDay(const TPointSheduleDays& shedule, const QDate& day, bool nonWorkingDay = false);

// Week days 1 (Monday) ... 7 (Sunday) as the mask of shedule_week_days;
// other numbers are ignored.
int WeekDaysMask(const QList<int>& days);
// Days 1 ... 31 as the mask of shedule_month_days (bit d - 1; bit 31 is
// never set); other numbers are ignored.
int MonthDaysMask(const QList<int>& days);
// The days of a month mask, ascending.
QList<int> MonthDaysOf(int mask);
// "1, 15, 31"; empty for an empty mask.
QString MonthDaysText(int mask);

// An arrival time as the time dialog leaves it when the user leaves its
// editor ("hh:mm" with blanks): every blank becomes "0", hours above "23"
// become "23" and minutes above "59" become "59", compared as texts of two
// digits. " 9:3 " gives "09:30", "25:61" gives "23:59". A text with no digit
// at all is no time and comes back empty.
QString ValidateSheduleTime(const QString& text);

} // namespace zx
