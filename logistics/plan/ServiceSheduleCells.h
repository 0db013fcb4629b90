#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace zx {

class TDataSet;

// The bits of a day cell of the service plan. Bit 0 is the schedule's own
// plan; then four groups of four, one per kind of action, each ordered
// planned, overdue, not done, done: the group shifted down is the action's
// state (1 planned, 2 overdue, 4 not done, 8 done).
enum TPlanCellBit : int {
    pcShedule = 1,
    pcServicePlanned = 2,
    pcServiceOverdue = 4,
    pcServiceNotDone = 8,
    pcServiceDone = 16,
    pcPlacingPlanned = 32,
    pcPlacingOverdue = 64,
    pcPlacingNotDone = 128,
    pcPlacingDone = 256,
    pcRemovalPlanned = 512,
    pcRemovalOverdue = 1024,
    pcRemovalNotDone = 2048,
    pcRemovalDone = 4096,
    pcRequestPlanned = 8192,
    pcRequestOverdue = 16384,
    pcRequestNotDone = 32768,
    pcRequestDone = 65536,
};

// The group shifts of the four action kinds.
enum TPlanActionKind : int { pakService = 1, pakPlacing = 5, pakRemoval = 9, pakRequest = 13 };

inline int PlanActionState(int cell, TPlanActionKind kind) { return (cell >> int(kind)) & 15; }

// What the user chose to see, and after how many minutes a visit planned
// with a time of day is late.
struct TServiceSheduleOptions {
    bool showVmService = true;
    bool showPlacing = true;
    bool showRemoval = true;
    bool showServiceReq = true;
    bool showShedule = true;
    int closingDelay = 30;
};

// The nine data sets of the plan, as the workspace loads them.
struct TServiceSheduleSources {
    TDataSet* point = nullptr;
    TDataSet* vm = nullptr;
    TDataSet* holiday = nullptr;
    TDataSet* trip = nullptr;
    TDataSet* vmService = nullptr;
    TDataSet* placing = nullptr;
    TDataSet* removal = nullptr;
    TDataSet* serviceRequest = nullptr;
    TDataSet* step = nullptr;
};

// The plan computed from the sources alone, so that the interface thread
// and the refresh thread run the same code, each on its own tables.
class TServiceSheduleCells {
public:
    // Rebuilds plan: the point fields, operators1 and operators2, then one
    // integer field per day named by its day number (days since 1899-12-30),
    // one row per point in the point table's order. Writes the state texts of
    // the machine table's rows. now is a day count; every overdue test of the
    // computation uses it.
    static void calculateCells(TDataSet& plan, int firstDay, int lastDay, const TServiceSheduleSources& sources,
                               const TServiceSheduleOptions& options, double now);
    // Writes each trip's served_vm_cnt: the machines (distinct vm_id) of the
    // visits at the trip's point on the day of its planned arrival, null for
    // none. The visits are the period's, as the plan's visit statement reads
    // them: actual, of the kinds that visit the goods, in the subdivisions the
    // user sees, none when visits are switched off. Rows already holding
    // their count are left alone, so a recount after a change edits only the
    // trips it moved.
    static void countServed(TDataSet& trip, const TDataSet& vmService);
    // Whether an action planned at planned (a day count) is late at now:
    // without a time of day from the next day on, else once the closing
    // delay in minutes has passed, to the millisecond.
    static bool isOverdue(int delayMinutes, double now, double planned);
    // The visit days of a point's schedule over a period, bit 0 of each day:
    // the current row of point, the holidays as day numbers. Index 0 is
    // firstDay.
    static QList<bool> sheduleDays(const TDataSet& point, int firstDay, int lastDay, const QList<int>& holidays);
};

// The current moment as a day count (days since 1899-12-30, local time).
double NowDays();
// The day number of a date.
int DayNumber(const QDate& date);
QDate DayDate(int dayNumber);

} // namespace zx
