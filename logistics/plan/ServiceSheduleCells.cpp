/*
 * Builds the service plan: a row per point and an integer column per day whose bits tell what is
 * planned, done, late or not done. calculateCells gathers the bits in memory from the schedule,
 * trips, documents and requests, then rebuilds the plan table in one bulk load. Days are whole
 * numbers counted from 30 December 1899, shared by the schedule rules, the cells and the column
 * names. countServed fills a trip field that calculateCells reads, so it has to run first for its
 * counts to show. sheduleDays applies the same schedule rules to a single point.
 */
#include "logistics/plan/ServiceSheduleCells.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "reference/ReferenceServices.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace zx {

namespace {

// 30 December 1899, day 0 of the day counts, as a Julian day: a constant,
// so that other units may count days while statics are being made.
constexpr qint64 kDayZeroJulian = 2415019;
constexpr qint64 kMsPerDay = 86400000;

// Times are compared in whole milliseconds because fractions of a day are inexact as doubles;
// 45000.5 becomes 3888043200000.
qint64 daysToMs(double days) { return std::llround(days * double(kMsPerDay)); }

// Rounds down, not towards zero: -0.25 belongs to day -1, where a plain cast would give day 0.
int wholeDay(double days) { return int(std::floor(days)); }

const TField* fieldOf(const TDataSet& table, const char* name) { return table.findField(QLatin1String(name)); }

// Reads the table's current record; a missing field and Null both give 0, as in daysOf below.
int intOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? int(f->asLargeInt()) : 0;
}

double daysOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? f->asDays() : 0.0;
}

bool isNullField(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return !f || f->isNull();
}

QString textOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? f->asString() : QString();
}

// Halves go to the even neighbour, as the schedule's start was rounded when
// the plan was designed.
double roundHalfEven(double x)
{
    const double low = std::floor(x);
    const double rest = x - low;
    if (rest > 0.5)
        return low + 1;
    if (rest < 0.5)
        return low;
    // Exactly a half: 45000.5 stays at 45000, which is even, and 45001.5 goes up to 45002.
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

// A copy of one point's schedule, so the day loop need not look up fields. A start or end of 0
// sets no limit. worksOnHolidayValue keeps the raw number because one rule asks whether it is
// nonzero and another whether it is exactly 1.
struct TShedule {
    int type = 0;
    int period = 1;
    int weekDays = 0;
    int monthDays = 0;
    double start = 0;
    double end = 0;
    bool worksOnHoliday = false;
    bool serveOnHoliday = false;
    int worksOnHolidayValue = 0;
    qint64 holidayCount = 0;
};

// Reads the current record, so the caller must be standing on the point.
TShedule sheduleOf(const TDataSet& point)
{
    TShedule s;
    s.type = intOf(point, "shedule_type");
    // Null, zero or a negative period becomes 1, a visit daily; a zero would make the remainder in
    // patternPlans divide by zero.
    s.period = std::max(1, intOf(point, "shedule_day_period"));
    s.weekDays = intOf(point, "shedule_week_days");
    s.monthDays = intOf(point, "shedule_month_days");
    s.start = daysOf(point, "shedule_start_dt");
    s.end = daysOf(point, "shedule_end_dt");
    s.worksOnHolidayValue = intOf(point, "shedule_works_on_holiday");
    s.worksOnHoliday = s.worksOnHolidayValue != 0;
    s.serveOnHoliday = intOf(point, "shedule_serve_on_holiday") != 0;
    s.holidayCount = intOf(point, "holiday_count");
    return s;
}

// The pattern alone, without the holidays counted since the start.
bool patternPlans(const TShedule& s, int day, qint64 shift)
{
    // For a period, shift takes out holidays that do not count as days. With start 45000 and
    // period 7, day 45007 is planned at shift 0; at shift 2 it is day 45009, since 45009 - 45000 -
    // 2 = 7. The two masks ignore shift.
    switch (s.type) {
    case 1: {
        // The remainder keeps the dividend's sign: a day before the start
        // that is a multiple of the period away is planned too.
        const qint64 offset = qint64(day) - qint64(roundHalfEven(s.start)) - shift;
        return offset % s.period == 0;
    }
    case 2: {
        // dayOfWeek() runs from 1 for Monday to 7, hence the minus one: a mask of 5 plans Monday
        // and Wednesday.
        const int weekDay = DayDate(day).dayOfWeek();
        return (s.weekDays >> (weekDay - 1)) & 1;
    }
    case 3: {
        // Bit 0 is the 1st. A mask holding just the 31st plans nothing in a shorter month.
        const int monthDay = DayDate(day).day();
        return (s.monthDays >> (monthDay - 1)) & 1;
    }
    default:
        return false;
    }
}

// The visit days of one schedule; holidays as a set of day numbers.
void sheduleDaysInto(const TShedule& s, int firstDay, int lastDay, const QSet<int>& holidays,
                     const std::function<void(int)>& planned)
{
    // Another type plans nothing; leaving here also skips the search for moved visits.
    if (s.type < 1 || s.type > 3)
        return;
    // Only a point neither open nor served on holidays counts working days;
    // the server counted those before the period under the same rule.
    const bool countsWorkingDays = s.type == 1 && !s.worksOnHoliday && !s.serveOnHoliday;
    // Starts from the holidays counted before firstDay, so the rhythm does not depend on which
    // period is shown.
    qint64 h = countsWorkingDays ? s.holidayCount : 0;
    for (int d = firstDay; d <= lastDay; ++d) {
        // The limits are compared with their time of day: a start of 45000.5 admits days from
        // 45001, an end of 45010.5 still admits 45010. Days skipped here never reach the holiday
        // count below.
        if (s.start > 0 && double(d) < s.start)
            continue;
        if (s.end > 0 && double(d) > s.end)
            continue;
        const bool holiday = holidays.contains(d);
        // The holiday is counted before it is skipped, which pushes later visits back a day. With
        // start 45000, period 3 and a holiday on 45002, day 45003 has offset 2 and is not planned;
        // 45004 has offset 3 and is.
        if (holiday && countsWorkingDays)
            ++h;
        if (holiday && !s.serveOnHoliday)
            continue;
        if (patternPlans(s, d, h)) {
            planned(d);
            continue;
        }
        // Visits move only when holidays are not served. A period schedule must also have the
        // works value at exactly 1; one that counts working days has already shifted its rhythm
        // and would be moved twice.
        if (s.serveOnHoliday || (s.type == 1 && s.worksOnHolidayValue != 1))
            continue;
        // A visit that fell on a run of holidays moves to the first working
        // day after it, looking back a month at most.
        for (int i = d - 1; i >= d - 31; --i) {
            // The walk back ends at the first working day, so only an unbroken run of holidays
            // directly before d counts. With Saturday and Sunday as holidays and Saturday in the
            // mask, Monday is planned. Several visits inside one run become one. The set must also
            // hold holidays before firstDay, or a visit moved into the period is lost.
            if (!holidays.contains(i))
                break;
            // Shift 0, because schedules that count working days never get this far.
            if (patternPlans(s, i, 0)) {
                planned(d);
                break;
            }
        }
    }
}

// No table, a closed one or one without dt gives an empty set. The loop moves the table's current
// record and leaves it past the end.
QSet<int> holidaysOf(TDataSet* holiday)
{
    QSet<int> days;
    if (!holiday || !holiday->active())
        return days;
    const TField* dt = holiday->findField(QStringLiteral("dt"));
    if (!dt)
        return days;
    // dt stays the same object while the record changes, so it reads each row's value in turn; the
    // time of day is dropped.
    for (holiday->first(); !holiday->eof(); holiday->next())
        if (!dt->isNull())
            days.insert(wholeDay(dt->asDays()));
    return days;
}

// Fills the two status texts of the machines from their connection, error and time fields. Does
// nothing if either target field is missing.
void writeMachineTexts(TDataSet& vm)
{
    if (!vm.active())
        return;
    TField* vmStatus = vm.findField(QStringLiteral("vm_status"));
    TField* terminalStatus = vm.findField(QStringLiteral("terminal_status"));
    if (!vmStatus || !terminalStatus)
        return;
    const bool filtered = vm.filtered();
    vm.disableControls();
    // The filter comes off so that hidden rows get their texts too; its former state is put back
    // on both ways out.
    vm.setFiltered(false);
    const auto dtText = [&](const char* name) {
        const TField* f = fieldOf(vm, name);
        return f && !f->isNull() ? DateTimeText(DaysToDateTime(f->asDays())) : QString();
    };
    try {
        for (vm.first(); !vm.eof(); vm.next()) {
            QString terminal;
            // A live connection wins over an old disconnection time. With neither, the text stays
            // empty and the field is set to Null below.
            if (intOf(vm, "isConnected") == 1)
                terminal = TranslateFmt(QStringLiteral("Подключен к серверу %"), {dtText("connection_tm")});
            else if (!isNullField(vm, "disconnection_tm"))
                terminal = TranslateFmt(QStringLiteral("Отключен от сервера %"), {dtText("disconnection_tm")});
            const QString error = textOf(vm, "err_descr");
            const QString state = error.isEmpty()
                                      ? TranslateFmt(QStringLiteral("Рабочее состояние (%)"), {dtText("state_tm")})
                                      : error + QStringLiteral(" (") + dtText("state_tm") + QLatin1Char(')');
            vm.edit();
            if (terminal.isEmpty())
                terminalStatus->clear();
            else
                terminalStatus->setAsString(terminal);
            vmStatus->setAsString(state);
            vm.post();
        }
    } catch (...) {
        // A row left half written is cancelled before the filter and the controls are restored,
        // and the error then goes on to the caller.
        if (vm.isEditing())
            vm.cancel();
        vm.setFiltered(filtered);
        vm.enableControls();
        throw;
    }
    vm.setFiltered(filtered);
    vm.enableControls();
}

// The day cells of every point, kept apart from the plan while they are
// worked out: each action only ORs its bits into its point's day, and the
// plan's rows are then written once, with their final values.
class TPlanCells {
public:
    // A last day before the first gives zero days, not a negative size.
    TPlanCells(int firstDay, int lastDay) : m_first(firstDay), m_days(std::max(0, lastDay - firstDay + 1)) {}
    // A new row for a point; the first row of an id is the one its actions
    // mark, as a search by id would find it.
    int addRow(const TField* id)
    {
        // The cells lie row after row, so the size gives the next row: 14 cells at 7 days make row
        // 2. The divisor is at least 1 for an empty period, where each point gets row 0 and orDay
        // accepts no day.
        const int row = int(m_cells.size() / size_t(std::max(1, m_days)));
        m_cells.resize(m_cells.size() + size_t(m_days), 0);
        // A repeated id still gets a row with its schedule marks, but rowOf leads its actions to
        // the first one.
        if (id && !id->isNull() && !m_rows.contains(id->asLargeInt()))
            m_rows.insert(id->asLargeInt(), row);
        return row;
    }
    // The row of a point, -1 for none shown.
    int rowOf(const TField* pointId, TBookmark rec) const
    {
        if (!pointId || pointId->isNullAt(rec))
            return -1;
        return m_rows.value(pointId->intAt(rec), -1);
    }
    // Drops a row of -1 and days outside the period, so callers may pass dates they have not
    // checked.
    void orDay(int row, int day, int bits)
    {
        if (row < 0 || day < m_first || day >= m_first + m_days)
            return;
        m_cells[size_t(row) * size_t(m_days) + size_t(day - m_first)] |= bits;
    }
    // Makes no range check: row must come from addRow and index must be below days().
    int cell(int row, int index) const { return m_cells[size_t(row) * size_t(m_days) + size_t(index)]; }
    int days() const { return m_days; }

private:
    int m_first;
    int m_days;
    std::vector<int> m_cells;
    QHash<qint64, int> m_rows;
};

// A source's fields, looked up once for all its rows; a missing field reads
// as null.
class TSourceRow {
public:
    // Reads through a bookmark, so the source table's current record does not move.
    explicit TSourceRow(TBookmark rec) : m_rec(rec) {}
    bool isNull(const TField* f) const { return !f || f->isNullAt(m_rec); }
    int intOf(const TField* f) const { return isNull(f) ? 0 : int(f->intAt(m_rec)); }
    // Null reads as 0.0, which is day 0; callers that must tell the two apart ask isNull first.
    double daysOf(const TField* f) const { return isNull(f) ? 0.0 : f->floatAt(m_rec); }

private:
    TBookmark m_rec;
};

} // namespace

double NowDays() { return DateTimeToDays(QDateTime::currentDateTime()); }

// The reverse of DayDate: 15 March 2023 is day 45000.
int DayNumber(const QDate& date) { return int(date.toJulianDay() - kDayZeroJulian); }

QDate DayDate(int dayNumber) { return QDate::fromJulianDay(dayNumber + kDayZeroJulian); }

// Stores in each trip how many different machines were served at its point on its planned day.
// Needs the three trip fields, otherwise nothing changes.
void TServiceSheduleCells::countServed(TDataSet& trip, const TDataSet& vmService)
{
    TField* served = trip.active() ? trip.findField(QStringLiteral("served_vm_cnt")) : nullptr;
    const TField* tripPoint = trip.active() ? trip.findField(QStringLiteral("point_id")) : nullptr;
    const TField* planned = trip.active() ? trip.findField(QStringLiteral("planned_arrival_dt")) : nullptr;
    if (!served || !tripPoint || !planned)
        return;
    // (point, day, machine) of every visit, then the machines of each point
    // and day counted once.
    std::vector<std::array<qint64, 3>> visits;
    const TField* point = vmService.active() ? vmService.findField(QStringLiteral("point_id")) : nullptr;
    const TField* date = vmService.active() ? vmService.findField(QStringLiteral("docDate")) : nullptr;
    const TField* vm = vmService.active() ? vmService.findField(QStringLiteral("vm_id")) : nullptr;
    // Without usable service records the list stays empty, and the loop over the trips then clears
    // old counts.
    if (point && date && vm) {
        visits.reserve(size_t(vmService.recordCount()));
        for (int r = 0; r < vmService.recordCount(); ++r) {
            const TBookmark rec = vmService.recordAt(r);
            if (!point->isNullAt(rec) && !date->isNullAt(rec) && !vm->isNullAt(rec))
                visits.push_back({point->intAt(rec), qint64(std::floor(date->floatAt(rec))), vm->intAt(rec)});
        }
    }
    // unique drops only neighbouring repeats, so the sort must come first. Machine 11 recorded
    // twice and machine 12 once, at one point on one day, give a count of 2.
    std::sort(visits.begin(), visits.end());
    visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
    std::map<std::pair<qint64, qint64>, qint64> machines;
    for (const auto& v : visits)
        ++machines[{v[0], v[1]}];

    // The guard's destructor turns the controls on again even when a row fails to post.
    trip.disableControls();
    struct TEnable {
        TDataSet& t;
        ~TEnable() { t.enableControls(); }
    } enable{trip};
    // The loop moves the current record, so its place is kept and restored at the end; -1 means
    // there was no row to return to.
    const TBookmark current = trip.isEmpty() ? -1 : trip.getBookmark();
    for (trip.first(); !trip.eof(); trip.next()) {
        qint64 count = 0;
        if (!tripPoint->isNull() && !planned->isNull()) {
            const auto found = machines.find({tripPoint->asLargeInt(), qint64(std::floor(planned->asDays()))});
            if (found != machines.end())
                count = found->second;
        }
        // No visits is stored as Null, not 0, so a stored 0 is cleared. Rows already right are
        // skipped and never put into edit state.
        if (count == 0 ? served->isNull() : !served->isNull() && served->asLargeInt() == count)
            continue;
        trip.edit();
        if (count == 0)
            served->clear();
        else
            served->setAsInteger(count);
        trip.post();
    }
    if (current >= 0)
        trip.gotoBookmark(current);
}

bool TServiceSheduleCells::isOverdue(int delayMinutes, double now, double planned)
{
    const qint64 plannedMs = daysToMs(planned);
    const qint64 nowMs = daysToMs(now);
    // A plan at exactly midnight is taken as a date without an hour: it is late from the next day
    // on and the delay plays no part. With an hour, noon and a delay of 30 minutes is late after
    // 12:30, not at 12:30 itself.
    if (plannedMs % kMsPerDay == 0)
        return wholeDay(now) > wholeDay(planned);
    return plannedMs + qint64(delayMinutes) * 60000 < nowMs;
}

QList<bool> TServiceSheduleCells::sheduleDays(const TDataSet& point, int firstDay, int lastDay,
                                              const QList<int>& holidays)
{
    // Index 0 is firstDay; a reversed range gives an empty list. sheduleDaysInto reports only days
    // inside the range, so the index below always fits.
    QList<bool> days(std::max(0, lastDay - firstDay + 1), false);
    const QSet<int> set(holidays.begin(), holidays.end());
    sheduleDaysInto(sheduleOf(point), firstDay, lastDay, set, [&](int d) { days[d - firstDay] = true; });
    return days;
}

// sources.point must be set, while the other tables may be null and then add nothing. now is
// passed in so that all lateness is judged at one moment.
void TServiceSheduleCells::calculateCells(TDataSet& plan, int firstDay, int lastDay,
                                          const TServiceSheduleSources& sources,
                                          const TServiceSheduleOptions& options, double now)
{
    if (sources.vm)
        writeMachineTexts(*sources.vm);

    TDataSet& point = *sources.point;
    TPlanCells cells(firstDay, lastDay);
    const QSet<int> holidays = holidaysOf(sources.holiday);
    if (point.active()) {
        const TField* id = point.findField(QStringLiteral("id"));
        for (point.first(); !point.eof(); point.next()) {
            // The row is added whether or not the schedule is shown: actions need it, and the load
            // at the end expects one per point in this order.
            const int row = cells.addRow(id);
            if (options.showShedule)
                sheduleDaysInto(sheduleOf(point), firstDay, lastDay, holidays,
                                [&](int d) { cells.orDay(row, d, pcShedule); });
        }
    }

    // Runs body for each row whose point has a row in the plan. Rows are reached by bookmark, so
    // the tables' current records stay put.
    const auto each = [&](TDataSet* table, const std::function<void(TBookmark, int)>& body) {
        if (!table || !table->active())
            return;
        const TField* pointId = table->findField(QStringLiteral("point_id"));
        if (!pointId)
            return;
        for (int r = 0; r < table->recordCount(); ++r) {
            const TBookmark rec = table->recordAt(r);
            const int row = cells.rowOf(pointId, rec);
            if (row >= 0)
                body(rec, row);
        }
    };
    const auto field = [](const TDataSet* table, const char* name) {
        return table ? table->findField(QLatin1String(name)) : nullptr;
    };

    if (options.showVmService || options.showPlacing || options.showRemoval) {
        const TDataSet* t = sources.trip;
        const TField* plannedDt = field(t, "planned_arrival_dt");
        const TField* plannedCount = field(t, "planned_vmService_count");
        const TField* realCount = field(t, "real_vmService_count");
        const TField* servedCount = field(t, "served_vm_cnt");
        const TField* hasPlacing = field(t, "hasVmPlacing");
        const TField* placingDone = field(t, "vmPlacingDone");
        const TField* hasRemoval = field(t, "hasVmRemoval");
        const TField* removalDone = field(t, "vmRemovalDone");
        each(sources.trip, [&](TBookmark rec, int row) {
            const TSourceRow r(rec);
            // Without a planned date there is no day to mark, even if the trip has counts.
            if (r.isNull(plannedDt))
                return;
            const double planned = r.daysOf(plannedDt);
            int flags = 0;
            if (options.showVmService) {
                const int plannedVisits = r.intOf(plannedCount);
                const int realVisits = r.intOf(realCount);
                const int served = r.intOf(servedCount);
                if (plannedVisits >= 1) {
                    flags |= pcServicePlanned;
                    // Late means just that the planned time has passed; it is set for finished
                    // work too, and the separate not-done bit tells them apart.
                    if (isOverdue(options.closingDelay, now, planned))
                        flags |= pcServiceOverdue;
                    // Each count is held against the plan by itself, not their sum: with 3
                    // planned, 1 real and 2 served the day is marked not done, and the next test
                    // marks it done as well.
                    if (realVisits < plannedVisits && served < plannedVisits)
                        flags |= pcServiceNotDone;
                }
                if (realVisits + served > 0)
                    flags |= pcServiceDone;
            }
            // Only the plan side is marked here; the done bit comes from the placing documents, on
            // their own dates. Removal works the same way.
            if (options.showPlacing && r.intOf(hasPlacing) > 0) {
                flags |= pcPlacingPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcPlacingOverdue;
                if (r.intOf(placingDone) == 0)
                    flags |= pcPlacingNotDone;
            }
            if (options.showRemoval && r.intOf(hasRemoval) > 0) {
                flags |= pcRemovalPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcRemovalOverdue;
                if (r.intOf(removalDone) == 0)
                    flags |= pcRemovalNotDone;
            }
            cells.orDay(row, wholeDay(planned), flags);
        });
    }

    // A document marks the day it was made on, so work done on another day than planned shows
    // there and not on the planned day.
    const auto documents = [&](TDataSet* table, int bit) {
        const TField* docDate = field(table, "docDate");
        each(table, [&](TBookmark rec, int row) {
            const TSourceRow r(rec);
            if (!r.isNull(docDate))
                cells.orDay(row, wholeDay(r.daysOf(docDate)), bit);
        });
    };
    if (options.showVmService)
        documents(sources.vmService, pcServiceDone);
    if (options.showPlacing)
        documents(sources.placing, pcPlacingDone);
    if (options.showRemoval)
        documents(sources.removal, pcRemovalDone);

    if (options.showServiceReq) {
        const TField* plannedDt = field(sources.serviceRequest, "planned_arrival_dt");
        const TField* execDt = field(sources.serviceRequest, "execDt");
        each(sources.serviceRequest, [&](TBookmark rec, int row) {
            const TSourceRow r(rec);
            const double planned = r.daysOf(plannedDt);
            // A request not yet executed reads as day 0, so it differs from any other planned day
            // and is marked not done.
            const double executed = r.daysOf(execDt);
            const int plannedDay = wholeDay(planned);
            const int executedDay = wholeDay(executed);
            if (!r.isNull(plannedDt) && plannedDay >= firstDay && plannedDay <= lastDay) {
                int flags = pcRequestPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcRequestOverdue;
                // Execution on another day leaves the planned day not done: planned 45000 and
                // executed 45002 marks 45000 as not done and 45002 as done.
                if (plannedDay != executedDay)
                    flags |= pcRequestNotDone;
                cells.orDay(row, plannedDay, flags);
            }
            if (executedDay >= firstDay && executedDay <= lastDay)
                cells.orDay(row, executedDay, pcRequestDone);
        });
    }

    // The plan: the point's fields, the operators, the days, one row per
    // point in the point table's order, loaded in one go.
    plan.disableControls();
    struct TEnable {
        TDataSet& t;
        ~TEnable() { t.enableControls(); }
    } enable{plan};
    // The columns depend on the period, so the table is closed and its fields are built anew on
    // each call.
    plan.close();
    plan.clearFields();
    const int pointFields = point.fieldCount();
    // The point's fields come first and in the same order, so index i means the same column in
    // both tables during the load.
    for (int i = 0; i < pointFields; ++i) {
        const TField* f = point.field(i);
        plan.addField(f->fieldName(), f->dataType(), f->size());
    }
    plan.addField(QStringLiteral("operators1"), TFieldType::String, 1000);
    plan.addField(QStringLiteral("operators2"), TFieldType::String, 1000);
    // The column's name is the day number itself, such as "45000".
    for (int d = firstDay; d <= lastDay; ++d)
        plan.addField(QString::number(d), TFieldType::Integer);
    plan.beginBulkLoad(point.active() ? size_t(point.recordCount()) : 0);
    try {
        if (point.active()) {
            int row = 0;
            // This second pass must meet the points in the same order as the first, because row is
            // only counted here and not looked up by id.
            for (point.first(); !point.eof(); point.next(), ++row) {
                for (int i = 0; i < pointFields; ++i) {
                    const TField* f = point.field(i);
                    plan.bulkAppendValue(i, f->isNull() ? TJValue() : f->value());
                }
                plan.bulkAppendValue(pointFields, TJValue(getPointOperatorsText(point, QStringLiteral("operator1_"))));
                plan.bulkAppendValue(pointFields + 1,
                                     TJValue(getPointOperatorsText(point, QStringLiteral("operator2_"))));
                // Day columns follow the point's fields and the two operator columns: with 10
                // point fields, the first day is column 12.
                for (int d = 0; d < cells.days(); ++d)
                    plan.bulkAppendValue(pointFields + 2 + d, TJValue(cells.cell(row, d)));
                plan.bulkEndRecord();
            }
        }
    } catch (...) {
        // The bulk load is ended before the error goes on; the guard above then enables the
        // controls.
        plan.abortBulkLoad();
        throw;
    }
    plan.endBulkLoad();
    plan.first();
}

} // namespace zx
