// The service plan's day cells over in-memory tables: the schedule's visit
// days with their holiday rules, the trips, documents and requests of a day,
// the overdue test, the state colours and the cell's picture, the footer
// counters, the month bands, the clipboard text and the statements by user
// and option. No server and no widget.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/wire/JValue.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDraw.h"
#include "logistics/plan/ServiceSheduleQueries.h"
#include "logistics/tests/ServiceShedulePlanKit.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace zx;
using namespace zx::test;

namespace {

// 1 June 2026 is a Monday.
const int kJune1 = DayNumber(QDate(2026, 6, 1));

TJValue planDays(double d) { return TJValue::fromDays(d); }
// The fraction of a day number is the time of day: 10:30 gives 37800 / 86400 = 0.4375.
TJValue planAt(int day, int h, int m, int s = 0) { return TJValue::fromDays(day + (h * 3600 + m * 60 + s) / 86400.0); }

// One point's schedule, by default a visit every day without limits. Tests also build it by
// position, as in TPlanShedule{0, 1, 0, ...}, so a change in the order of the fields changes those
// schedules without a compile error.
struct TPlanShedule {
    // In the cases below 1 is every so many days, 2 goes by week days and 3 by days of the month;
    // 0 and 4 plan nothing.
    int type = 1;
    int period = 1;
    // Bit 0 is Monday: a mask of 1 plans Mondays only.
    int weekDays = 0;
    // Bit n - 1 is day n of the month, so 1 << 14 is the 15th.
    int monthDays = 0;
    // A day number, with the time as its fraction; planAddPoint writes 0 as Null, and the same
    // goes for the end.
    double start = 0;
    double end = 0;
    int works = 0;
    int serve = 0;
    // Null unless a test sets it: the number of holidays between the start and the period, which
    // the server would supply.
    TJValue holidayCount;
};

// The field order here is the order in which planAddPoint lists its values; change both together,
// since the values are set by position.
void planDefinePoint(TJTable& point)
{
    DefinePlanTable(point, {{"id", TFieldType::Integer},
                   {"name", TFieldType::String},
                   {"shedule_type", TFieldType::Integer},
                   {"shedule_day_period", TFieldType::Integer},
                   {"shedule_week_days", TFieldType::Integer},
                   {"shedule_month_days", TFieldType::Integer},
                   {"shedule_start_dt", TFieldType::DateTime},
                   {"shedule_end_dt", TFieldType::DateTime},
                   {"shedule_works_on_holiday", TFieldType::Integer},
                   {"shedule_serve_on_holiday", TFieldType::Integer},
                   {"holiday_count", TFieldType::Integer}});
}

void planAddPoint(TJTable& point, int id, const QString& name, const TPlanShedule& s)
{
    AppendPlanRow(point, {TJValue(id), TJValue(name), TJValue(s.type), TJValue(s.period), TJValue(s.weekDays),
                TJValue(s.monthDays), s.start ? planDays(s.start) : TJValue(), s.end ? planDays(s.end) : TJValue(),
                TJValue(s.works), TJValue(s.serve), s.holidayCount});
}

// The planned days of one schedule over a period, as days of June (day 1 =
// 1 June 2026), holidays given likewise.
QList<int> planJuneDays(const TPlanShedule& s, int fromDay, int toDay, const QList<int>& holidayDays)
{
    // A table with a single point is enough, because sheduleDays works out one schedule and
    // returns one flag per day of the period.
    TJTable point;
    planDefinePoint(point);
    planAddPoint(point, 1, QStringLiteral("Точка"), s);
    // Day 1 is kJune1 itself, hence the - 1. Numbers above 30 simply run on into July.
    QList<int> holidays;
    for (int h : holidayDays)
        holidays << kJune1 + h - 1;
    const QList<bool> planned =
        TServiceSheduleCells::sheduleDays(point, kJune1 + fromDay - 1, kJune1 + toDay - 1, holidays);
    QList<int> result;
    // Flag 0 belongs to fromDay, not to June 1: with fromDay 10, flag 3 is the 13th.
    for (int i = 0; i < planned.size(); ++i)
        if (planned[i])
            result << fromDay + i;
    return result;
}

// The nine tables of a plan, defined with the fields the computation reads.
struct TPlanSources {
    TJTable point, vm, holiday, trip, vmService, placing, removal, request;
    TPlanSources()
    {
        planDefinePoint(point);
        DefinePlanTable(vm, {{"id", TFieldType::Integer},
                    {"point_id", TFieldType::Integer},
                    {"isConnected", TFieldType::Integer},
                    {"connection_tm", TFieldType::DateTime},
                    {"disconnection_tm", TFieldType::DateTime},
                    {"state_tm", TFieldType::DateTime},
                    {"err_descr", TFieldType::String},
                    {"vm_status", TFieldType::String},
                    {"terminal_status", TFieldType::String}});
        DefinePlanTable(holiday, {{"dt", TFieldType::DateTime}});
        DefinePlanTable(trip, {{"id", TFieldType::Integer},
                      {"point_id", TFieldType::Integer},
                      {"planned_vmService_count", TFieldType::Integer},
                      {"real_vmService_count", TFieldType::Integer},
                      {"served_vm_cnt", TFieldType::Integer},
                      {"planned_arrival_dt", TFieldType::DateTime},
                      {"hasVmPlacing", TFieldType::Integer},
                      {"vmPlacingDone", TFieldType::Integer},
                      {"hasVmRemoval", TFieldType::Integer},
                      {"vmRemovalDone", TFieldType::Integer}});
        // The three document tables need only a point and a date, so they share one definition.
        for (TJTable* t : {&vmService, &placing, &removal})
            DefinePlanTable(*t, {{"point_id", TFieldType::Integer}, {"docDate", TFieldType::DateTime}});
        DefinePlanTable(request, {{"point_id", TFieldType::Integer},
                         {"planned_arrival_dt", TFieldType::DateTime},
                         {"execDt", TFieldType::DateTime}});
    }
    TServiceSheduleSources sources()
    {
        // The result points at this object's members, so it must not be used after the object is
        // gone. The last source is passed as null.
        return {&point, &vm, &holiday, &trip, &vmService, &placing, &removal, &request, nullptr};
    }
    // The plan of June 1 ... lastJuneDay at now.
    void compute(TJTable& plan, double now, int lastJuneDay = 30, TServiceSheduleOptions options = {})
    {
        // The last day is included: lastJuneDay 3 covers June 1, 2 and 3 and gives three day
        // fields.
        TServiceSheduleCells::calculateCells(plan, kJune1, kJune1 + lastJuneDay - 1, sources(), options, now);
    }
};

// The cell of a point on a day of June.
int planCell(TJTable& plan, int pointId, int juneDay)
{
    // locate moves the plan's cursor, and the next line reads from the record it stands on.
    // ASSERT_TRUE cannot be used in a function that returns a value, so a missing point only
    // records a failure and the read still happens.
    EXPECT_TRUE(plan.locate(QStringLiteral("id"), TJValue(pointId)));
    return plan.fieldByName(QString::number(kJune1 + juneDay - 1))->asInteger();
}

} // namespace

// ---- The schedule's own plan

struct TSheduleCase {
    const char* what;
    TPlanShedule shedule;
    QList<int> holidays;
    // June days, both included, counted as in planJuneDays; the expected list uses the same count.
    int from, to;
    QList<int> expected;
};

// Carries one TSheduleCase per test. The cases are supplied by the INSTANTIATE_TEST_SUITE_P below,
// and a new rule of the schedule can be covered by adding a line there.
class SheduleDays : public testing::TestWithParam<TSheduleCase> {};

TEST_P(SheduleDays, PlanTheExpectedDays)
{
    const TSheduleCase& c = GetParam();
    EXPECT_EQ(planJuneDays(c.shedule, c.from, c.to, c.holidays), c.expected) << c.what;
}

namespace {
// Start is a day number and may carry a time. The end and the holiday count stay unset, so the
// plan is open-ended unless the case adds an end.
TPlanShedule planEvery(int n, double start, int works, int serve)
{
    TPlanShedule s;
    s.type = 1;
    s.period = n;
    s.start = start;
    s.works = works;
    s.serve = serve;
    return s;
}
// Start stays 0 and so becomes Null: a weekly schedule here has no first day.
TPlanShedule planWeekly(int mask, int serve = 0)
{
    TPlanShedule s;
    s.type = 2;
    s.weekDays = mask;
    s.serve = serve;
    return s;
}
} // namespace

// Three cases share a visit every 2 days from the 1st with a holiday on the 3rd. Closed and not
// served, the 3rd drops out of the count: the 1st, 2nd, 4th and 5th are working days 0 to 3, which
// gives 1, 4, 6, 8. Open but not served, the count runs by the calendar and only the visit moves:
// 1, 4, 5, 7, 9. Served, it stays on the 3rd. A start of exactly half a day rounds to the even day
// number: June 1 + 0.5 counts from the 1st, June 1 + 1.5 from the 3rd.
INSTANTIATE_TEST_SUITE_P(
    ServicePlan, SheduleDays,
    testing::Values(
        TSheduleCase{"no schedule type", [] { TPlanShedule s; s.type = 0; return s; }(), {}, 1, 10, {}},
        TSheduleCase{"an unknown type marks nothing", [] { TPlanShedule s; s.type = 4; s.weekDays = 127; return s; }(),
                     {}, 1, 7, {}},
        TSheduleCase{"every 2 days, no holidays", planEvery(2, kJune1, 0, 0), {}, 1, 9, {1, 3, 5, 7, 9}},
        TSheduleCase{"neither open nor served: the holiday is not counted", planEvery(2, kJune1, 0, 0), {3}, 1, 9,
                     {1, 4, 6, 8}},
        TSheduleCase{"open but not served: the 3rd moves to the 4th", planEvery(2, kJune1, 1, 0), {3}, 1, 9,
                     {1, 4, 5, 7, 9}},
        TSheduleCase{"served on holidays keeps the holiday", planEvery(2, kJune1, 1, 1), {3}, 1, 9, {1, 3, 5, 7, 9}},
        TSheduleCase{"a period below 1 counts as 1", planEvery(0, kJune1, 0, 0), {}, 1, 3, {1, 2, 3}},
        TSheduleCase{"days before the start are not planned", planEvery(2, kJune1 + 4, 0, 0), {}, 1, 9, {5, 7, 9}},
        TSheduleCase{"a start with a time of day excludes its own day", planEvery(1, kJune1 + 2 + 0.25, 0, 0), {}, 1, 6,
                     {4, 5, 6}},
        TSheduleCase{"an end with a time of day includes its own day",
                     [] { TPlanShedule s = planEvery(1, kJune1, 0, 0); s.end = kJune1 + 2 + 0.5; return s; }(), {}, 1, 6,
                     {1, 2, 3}},
        TSheduleCase{"an end on a whole date (midnight, as a date field holds it) includes its own day",
                     [] { TPlanShedule s = planEvery(1, kJune1, 0, 0); s.end = kJune1 + 2; return s; }(), {}, 1, 6,
                     {1, 2, 3}},
        TSheduleCase{"a start of .5 rounds to the even day", planEvery(2, kJune1 + 0.5, 0, 0), {}, 2, 6, {3, 5}},
        TSheduleCase{"a start of 1.5 rounds up to the even day", planEvery(2, kJune1 + 1.5, 0, 0), {}, 3, 8, {3, 5, 7}},
        TSheduleCase{"Monday on a holiday moves to Tuesday", planWeekly(1), {1}, 1, 7, {2}},
        TSheduleCase{"Monday and Tuesday holidays move it to Wednesday", planWeekly(1), {1, 2}, 1, 7, {3}},
        TSheduleCase{"a week day served on holidays stays", planWeekly(1, 1), {1}, 1, 7, {1}},
        TSheduleCase{"days 1 and 15 of the month", [] { TPlanShedule s; s.type = 3; s.monthDays = 1 | (1 << 14); return s; }(),
                     {}, 1, 30, {1, 15}},
        TSheduleCase{"a month day on a holiday moves on",
                     [] { TPlanShedule s; s.type = 3; s.monthDays = 1 << 14; return s; }(), {15, 16}, 1, 30, {17}}));

// Tests the look-back from both sides: a visit carried 31 days on is kept, one that would go 41
// days on is lost.
TEST(ServicePlanShedule, CarryOverLooksBackAMonthAtMost)
{
    // Every 45 days, open but not served on holidays, planned on the 1st,
    // which starts a run of 41 holidays: the working day after the run is
    // 41 days on, beyond the month the carry-over looks back.
    const TPlanShedule s = planEvery(45, kJune1, 1, 0);
    QList<int> run;
    for (int d = 1; d <= 41; ++d)
        run << d;
    // The period ends on the 44th, after the first working day (the 42nd) and before the
    // schedule's next visit on the 46th, so nothing else can fill the list.
    EXPECT_EQ(planJuneDays(s, 1, 44, run), QList<int>{});
    // A run of 31 holidays still carries the visit to the 32nd.
    EXPECT_EQ(planJuneDays(s, 1, 40, run.mid(0, 31)), QList<int>{32});
}

TEST(ServicePlanShedule, WorkingDayCountDoesNotDependOnThePeriodStart)
{
    // A point neither open nor served on holidays counts working days from
    // its start: seen from the 10th, the server's count of the holidays
    // before the period stands in for those the computation passed.
    const QList<int> holidays{3, 6, 7};
    // Without the holidays 3, 6 and 7 the working days run 1, 2, 4, 5, 8, 9, 10, and each third
    // one from the start is a visit: 1, 5, 10, 13, 16, 19.
    const QList<int> whole = planJuneDays(planEvery(3, kJune1, 0, 0), 1, 20, holidays);
    TPlanShedule later = planEvery(3, kJune1, 0, 0);
    // The 10th is 9 days after the start; less these 3 holidays that leaves 6 working days, a
    // multiple of 3, so the 10th is a visit day again.
    later.holidayCount = TJValue(3);
    const QList<int> fromTenth = planJuneDays(later, 10, 20, holidays);
    // Compares the tail of the whole plan, from the first day found in the later period on, with
    // the later period's own plan.
    EXPECT_EQ(whole.mid(whole.indexOf(fromTenth.value(0))), fromTenth);
    EXPECT_FALSE(fromTenth.isEmpty());

    // A point closed on holidays but served on them gets no count from the
    // server; it must not count them within the period either, or its days
    // would move with the period's start.
    TPlanShedule served = planEvery(3, kJune1, 0, 1);
    // The count goes by the calendar here, so the 7th stays a visit day although it is a holiday.
    const QList<int> servedWhole = planJuneDays(served, 1, 20, holidays);
    EXPECT_EQ(servedWhole, (QList<int>{1, 4, 7, 10, 13, 16, 19}));
    // The holiday count is still Null, and the days must be those of the longer period from the
    // 5th on.
    EXPECT_EQ(planJuneDays(served, 5, 20, holidays), (QList<int>{7, 10, 13, 16, 19}));
}

TEST(ServicePlanShedule, ShowSheduleOffPlansNothing)
{
    TPlanSources s;
    // This schedule would mark each of the five days, so the zeros below can only come from the
    // option.
    planAddPoint(s.point, 1, QStringLiteral("А"), planEvery(1, kJune1, 0, 0));
    TJTable plan;
    TServiceSheduleOptions options;
    options.showShedule = false;
    s.compute(plan, kJune1, 5, options);
    for (int d = 1; d <= 5; ++d)
        EXPECT_EQ(planCell(plan, 1, d), 0);
}

// ---- Plan structure

TEST(ServicePlanCells, PlanHasPointFieldsOperatorsAndOneFieldPerDay)
{
    TPlanSources s;
    // A start of 0 is stored as Null. The ids and names are both added in descending order, so a
    // plan sorted by either would fail the order check below.
    planAddPoint(s.point, 7, QStringLiteral("Б"), planEvery(1, 0, 0, 0));
    planAddPoint(s.point, 3, QStringLiteral("А"), planEvery(1, 0, 0, 0));
    TJTable plan;
    s.compute(plan, kJune1, 3);
    // The point's fields come first, then the two operator fields, then one field for each of the
    // 3 days. The check is an ASSERT because the lines after it index fields by these counts.
    ASSERT_EQ(plan.fieldCount(), s.point.fieldCount() + 2 + 3);
    EXPECT_EQ(plan.field(s.point.fieldCount())->fieldName(), QStringLiteral("operators1"));
    EXPECT_EQ(plan.field(s.point.fieldCount() + 1)->fieldName(), QStringLiteral("operators2"));
    // A day's field is named by its day number; June 3, the last of the period, is kJune1 + 2.
    EXPECT_EQ(plan.field(plan.fieldCount() - 1)->fieldName(), QString::number(kJune1 + 2));
    plan.first();
    EXPECT_EQ(plan.fieldByName(QStringLiteral("id"))->asInteger(), 7) << "the point query's order";
    EXPECT_EQ(plan.recordCount(), 2);
}

// calculateCells also writes texts into the machine table it is given as a source. No point is
// added here, so the texts do not depend on the plan having rows.
TEST(ServicePlanCells, MachineStateTexts)
{
    TPlanSources s;
    const QDateTime t(QDate(2026, 6, 2), QTime(9, 15, 0));
    // The first machine is connected and has an empty error text, which should read as a working
    // state; the second is disconnected and its error text takes that place; the third has no
    // connection data at all.
    AppendPlanRow(s.vm, {TJValue(1), TJValue(1), TJValue(1), TJValue::fromDateTime(t), TJValue(), TJValue::fromDateTime(t),
               TJValue(QString()), TJValue(), TJValue()});
    AppendPlanRow(s.vm, {TJValue(2), TJValue(1), TJValue(0), TJValue(), TJValue::fromDateTime(t), TJValue::fromDateTime(t),
               TJValue(QStringLiteral("Нет сдачи")), TJValue(), TJValue()});
    AppendPlanRow(s.vm, {TJValue(3), TJValue(1), TJValue(0), TJValue(), TJValue(), TJValue(), TJValue(), TJValue(), TJValue()});
    TJTable plan;
    s.compute(plan, kJune1, 1);
    s.vm.first();
    // Only the beginning is compared, up to the date, so the way the time is written stays open.
    EXPECT_TRUE(s.vm.fieldByName(QStringLiteral("terminal_status"))->asString().startsWith(QStringLiteral("Подключен к серверу 02.06.2026")));
    EXPECT_TRUE(s.vm.fieldByName(QStringLiteral("vm_status"))->asString().startsWith(QStringLiteral("Рабочее состояние (02.06.2026")));
    s.vm.next();
    EXPECT_TRUE(s.vm.fieldByName(QStringLiteral("terminal_status"))->asString().startsWith(QStringLiteral("Отключен от сервера")));
    EXPECT_TRUE(s.vm.fieldByName(QStringLiteral("vm_status"))->asString().startsWith(QStringLiteral("Нет сдачи (02.06.2026")));
    s.vm.next();
    // With neither a connection nor a disconnection time there is nothing to say, and the field
    // stays Null.
    EXPECT_TRUE(s.vm.fieldByName(QStringLiteral("terminal_status"))->isNull());
}

// ---- Trips, documents, requests

TEST(ServicePlanCells, TripServicesAgainstWhatWasServed)
{
    struct TCase {
        const char* what;
        // All three are counts of one trip. Reaching the planned number through the served
        // machines is enough to drop pcServiceNotDone: 3 of 3 does, 2 of 3 leaves it beside
        // pcServiceDone.
        int planned, real, served;
        int expected;
    } cases[] = {
        {"3 planned, 1 real, 3 served: the plan is reached", 3, 1, 3, pcServicePlanned | pcServiceDone},
        {"3 planned, 1 real, 2 served: not all done", 3, 1, 2, pcServicePlanned | pcServiceNotDone | pcServiceDone},
        {"nothing done", 2, 0, 0, pcServicePlanned | pcServiceNotDone},
        {"done without a plan", 0, 1, 0, pcServiceDone},
    };
    for (const TCase& c : cases) {
        TPlanSources s;
        // Type 0 keeps the schedule's own mark out of the cell, so the whole cell can be compared
        // with the trip's bits.
        planAddPoint(s.point, 1, QStringLiteral("А"), TPlanShedule{0, 1, 0, 0, 0, 0, 0, 0, TJValue()});
        // kJune1 + 4 is June 5, the day read back below.
        AppendPlanRow(s.trip, {TJValue(1), TJValue(1), TJValue(c.planned), TJValue(c.real), TJValue(c.served),
                     planAt(kJune1 + 4, 10, 0), TJValue(0), TJValue(0), TJValue(0), TJValue(0)});
        TJTable plan;
        s.compute(plan, kJune1); // long before the trip: not overdue
        EXPECT_EQ(planCell(plan, 1, 5), c.expected) << c.what;
    }
}

// The served count of each trip, made from the period's visits: machines at
// the trip's point on its day, each machine once.
TEST(ServicePlanCells, TripsCountTheMachinesServedAtTheirPointOnTheirDay)
{
    // countServed needs no plan, so two small tables do. It changes the trips in place, and the
    // checks read them afterwards.
    TJTable trip, visit;
    DefinePlanTable(trip, {{"id", TFieldType::Integer},
                  {"point_id", TFieldType::Integer},
                  {"served_vm_cnt", TFieldType::Largeint},
                  {"planned_arrival_dt", TFieldType::DateTime}});
    DefinePlanTable(visit, {{"point_id", TFieldType::Integer},
                   {"docDate", TFieldType::Date},
                   {"vm_id", TFieldType::Integer}});
    // Point 1 on day 5: machines 10 (twice) and 11; point 2 on day 5: 12;
    // point 1 on day 6: 10.
    const struct {
        // The day is a day of June. The repeated visit to machine 10 must not raise the count of
        // point 1 on day 5 above 2.
        int point, day, vm;
    } visits[] = {{1, 5, 10}, {1, 5, 10}, {1, 5, 11}, {2, 5, 12}, {1, 6, 10}};
    for (const auto& v : visits)
        AppendPlanRow(visit, {TJValue(v.point), planDays(kJune1 + v.day - 1), TJValue(v.vm)});
    struct TCase {
        const char* what;
        int point, day, hour;
        // The count stored before the call. It must be replaced or cleared, never added to: 1
        // becomes 2, and a 4 without visits becomes Null.
        TJValue was;
        TJValue expected;
    } cases[] = {
        {"two machines, one served twice", 1, 5, 10, TJValue(), TJValue(2)},
        {"the same point the next day, late in it", 1, 6, 23, TJValue(), TJValue(1)},
        {"another point the same day", 2, 5, 0, TJValue(), TJValue(1)},
        {"no visit that day: no count", 1, 7, 10, TJValue(), TJValue()},
        {"a point without visits", 3, 5, 10, TJValue(), TJValue()},
        {"a count left from visits since gone", 1, 8, 10, TJValue(4), TJValue()},
        {"a count that moved", 1, 5, 12, TJValue(1), TJValue(2)},
    };
    int id = 0;
    for (const TCase& c : cases)
        AppendPlanRow(trip, {TJValue(++id), TJValue(c.point), c.was, planAt(kJune1 + c.day - 1, c.hour, 0)});
    TServiceSheduleCells::countServed(trip, visit);
    // Trip r belongs to cases[r] because the trips were appended in that order, and countServed
    // must keep it.
    for (int r = 0; r < trip.recordCount(); ++r) {
        const TField* served = trip.fieldByName(QStringLiteral("served_vm_cnt"));
        const TBookmark rec = trip.recordAt(r);
        // Null is kept apart from 0, since a trip without visits must have no count rather than a
        // count of 0.
        const TJValue count = served->isNullAt(rec) ? TJValue() : TJValue(served->intAt(rec));
        EXPECT_EQ(count.isNull(), cases[r].expected.isNull()) << cases[r].what;
        if (!count.isNull() && !cases[r].expected.isNull())
            EXPECT_EQ(count.toInt64(), cases[r].expected.toInt64()) << cases[r].what;
    }

    // Without visits (switched off, or none in the period) no trip keeps a count.
    visit.emptyTable();
    // The trips still hold the counts of the first call, such as 2 for the first one, so Null here
    // shows that they were really cleared.
    TServiceSheduleCells::countServed(trip, visit);
    for (int r = 0; r < trip.recordCount(); ++r)
        EXPECT_TRUE(trip.fieldByName(QStringLiteral("served_vm_cnt"))->isNullAt(trip.recordAt(r))) << cases[r].what;
}

// One trip sets the bits of service, placing and removal in a single cell, each with its own done
// state but with the same arrival time for the overdue test.
TEST(ServicePlanCells, PlacingRemovalAndOverdueFromTheSameTrip)
{
    TPlanSources s;
    planAddPoint(s.point, 1, QStringLiteral("А"), TPlanShedule{0, 1, 0, 0, 0, 0, 0, 0, TJValue()});
    // A placing not delivered and a removal delivered on the 5th at 10:00.
    AppendPlanRow(s.trip, {TJValue(1), TJValue(1), TJValue(1), TJValue(0), TJValue(0), planAt(kJune1 + 4, 10, 0), TJValue(1),
                 TJValue(0), TJValue(1), TJValue(1)});
    // A trip of a point not in the plan is skipped.
    AppendPlanRow(s.trip, {TJValue(2), TJValue(99), TJValue(1), TJValue(0), TJValue(0), planAt(kJune1 + 4, 10, 0), TJValue(0),
                 TJValue(0), TJValue(0), TJValue(0)});
    TJTable plan;
    // At 10:31 the arrival is 31 minutes past, which the default options already treat as overdue.
    s.compute(plan, (planAt(kJune1 + 4, 10, 31)).toDays());
    // The delivered removal gets no pcRemovalNotDone, yet it is overdue like the rest: that bit
    // follows the time and not the delivery.
    EXPECT_EQ(planCell(plan, 1, 5), pcServicePlanned | pcServiceOverdue | pcServiceNotDone | pcPlacingPlanned
                                    | pcPlacingOverdue | pcPlacingNotDone | pcRemovalPlanned | pcRemovalOverdue);

    TServiceSheduleOptions noPlacing;
    noPlacing.showPlacing = false;
    // The plan filled above is passed again, so the bits of the first run must not survive in it.
    s.compute(plan, (planAt(kJune1 + 4, 10, 31)).toDays(), 30, noPlacing);
    EXPECT_EQ(planCell(plan, 1, 5) & (pcPlacingPlanned | pcPlacingOverdue | pcPlacingNotDone), 0);
}

// Documents need no trip to mark a day, and each kind sets only its done bit.
TEST(ServicePlanCells, DocumentsMarkTheirDay)
{
    TPlanSources s;
    planAddPoint(s.point, 1, QStringLiteral("А"), TPlanShedule{0, 1, 0, 0, 0, 0, 0, 0, TJValue()});
    planAddPoint(s.point, 2, QStringLiteral("Б"), TPlanShedule{0, 1, 0, 0, 0, 0, 0, 0, TJValue()});
    AppendPlanRow(s.vmService, {TJValue(1), planDays(kJune1 + 1)});
    // A second service of the same day must leave the cell as it is: the bit is set, not added, or
    // the exact comparison below would fail.
    AppendPlanRow(s.vmService, {TJValue(1), planDays(kJune1 + 1)});
    AppendPlanRow(s.placing, {TJValue(2), planDays(kJune1 + 2)});
    AppendPlanRow(s.removal, {TJValue(2), planDays(kJune1 + 2)});
    // Point 5 is not in the plan, so its document has no cell to mark and must be passed over.
    AppendPlanRow(s.removal, {TJValue(5), planDays(kJune1 + 2)});
    TJTable plan;
    s.compute(plan, kJune1);
    EXPECT_EQ(planCell(plan, 1, 2), pcServiceDone);
    EXPECT_EQ(planCell(plan, 2, 3), pcPlacingDone | pcRemovalDone);
    EXPECT_EQ(planCell(plan, 1, 3), 0);
}

// A request can mark two cells, one on its planned day and one on the day it was executed.
// pcRequestNotDone stays on the planned day unless the execution falls on that same day.
TEST(ServicePlanCells, DepartureRequests)
{
    struct TCase {
        const char* what;
        double planned;
        TJValue executed;
        std::vector<std::pair<int, int>> expected; // June day, bits
    } cases[] = {
        {"planned the 5th, executed the 7th", kJune1 + 4 + 0.5, planDays(kJune1 + 6 + 0.25),
         {{5, pcRequestPlanned | pcRequestOverdue | pcRequestNotDone}, {7, pcRequestDone}, {6, 0}}},
        {"executed on its planned day", kJune1 + 4 + 0.5, planDays(kJune1 + 4 + 0.6),
         {{5, pcRequestPlanned | pcRequestOverdue | pcRequestDone}}},
        {"not executed", kJune1 + 4 + 0.5, TJValue(), {{5, pcRequestPlanned | pcRequestOverdue | pcRequestNotDone}}},
        {"planned before the period, executed inside", kJune1 - 3.0, planDays(kJune1 + 1), {{2, pcRequestDone}}},
    };
    for (const TCase& c : cases) {
        TPlanSources s;
        planAddPoint(s.point, 1, QStringLiteral("А"), TPlanShedule{0, 1, 0, 0, 0, 0, 0, 0, TJValue()});
        AppendPlanRow(s.request, {TJValue(1), planDays(c.planned), c.executed});
        TJTable plan;
        // June 21 is well after the planned 5th, so pcRequestOverdue is expected there even for a
        // request already executed.
        s.compute(plan, kJune1 + 20);
        // Only the listed days are checked. The 0 for the 6th shows that the days between plan and
        // execution stay empty.
        for (const auto& [day, bits] : c.expected)
            EXPECT_EQ(planCell(plan, 1, day), bits) << c.what << ", day " << day;
    }
}

// The arguments are the delay in minutes, the current moment and the planned one. For 10:00 and a
// delay of 30, exactly 10:30:00 is still in time and one second later is not.
TEST(ServicePlanCells, OverdueAfterTheClosingDelayOrFromTheNextDay)
{
    const double ten = planAt(kJune1, 10, 0).toDays();
    EXPECT_FALSE(TServiceSheduleCells::isOverdue(30, planAt(kJune1, 10, 30, 0).toDays(), ten));
    EXPECT_TRUE(TServiceSheduleCells::isOverdue(30, planAt(kJune1, 10, 30, 1).toDays(), ten));
    // A planned moment at midnight counts as a date without a time, so the delay does not apply:
    // the whole day passes, and the next midnight is overdue.
    EXPECT_FALSE(TServiceSheduleCells::isOverdue(30, planAt(kJune1, 23, 59, 59).toDays(), kJune1));
    EXPECT_TRUE(TServiceSheduleCells::isOverdue(30, kJune1 + 1, kJune1));
    EXPECT_FALSE(TServiceSheduleCells::isOverdue(30, kJune1 - 1, kJune1 + 0.5));
}

// ---- Drawing

TEST(ServicePlanDraw, StateColours)
{
    const QColor done(0, 119, 0), waiting(166, 202, 240), partWaiting(221, 221, 0), notDone(255, 0, 0),
        part(119, 0, 0), unplanned(0, 221, 0), black(0, 0, 0);
    // The index is a state of four bits. Adding 2 turns waiting (5) into not done (7) and partly
    // waiting (13) into part (15), while 1 and 3, or 9 and 11, share a colour. Among the even
    // states only 8 has a colour of its own; the others are black.
    const QColor expected[16] = {black, done, black, done, black, waiting, black, notDone,
                                 unplanned, done, black, done, black, partWaiting, black, part};
    for (int state = 0; state < 16; ++state)
        EXPECT_EQ(GetPlanStateColor(state), expected[state]) << state;
}

// The picture is a list of lines and pixels around a centre point, so it can be checked without
// painting. The thirteen lines go from y = 20 - 6 = 14 to y = 20 + 6 = 26.
TEST(ServicePlanDraw, ServiceSquareIsThirteenShadedLines)
{
    const TPlanCellPicture p = PlanCellPicture(pcServicePlanned | pcServiceNotDone, QPoint(50, 20));
    ASSERT_EQ(p.lines.size(), 13u);
    EXPECT_TRUE(p.pixels.empty());
    EXPECT_EQ(p.lines.front(), (TPlanLine{QPoint(44, 14), QPoint(57, 14), QColor(166, 202, 240)}));
    // Each colour part loses 7: 166, 202, 240 becomes 159, 195, 233.
    EXPECT_EQ(p.lines[1].color, QColor(159, 195, 233)) << "darkened by 7 after each line";
    EXPECT_EQ(p.lines.back().from, QPoint(44, 26));
}

// Both arrows have seven lines and lie beside the centre: placing to the left, pointing down, and
// removal to the right, pointing up.
TEST(ServicePlanDraw, ArrowsAndCog)
{
    const TPlanCellPicture placing = PlanCellPicture(pcPlacingDone, QPoint(50, 20));
    ASSERT_EQ(placing.lines.size(), 7u);
    EXPECT_EQ(placing.lines[0], (TPlanLine{QPoint(38, 20), QPoint(41, 20), QColor(0, 221, 0)}));
    EXPECT_EQ(placing.lines[3], (TPlanLine{QPoint(36, 23), QPoint(43, 23), QColor(0, 179, 0)}));
    EXPECT_EQ(placing.lines[6].from, QPoint(39, 26));
    EXPECT_EQ(placing.lines[6].to, QPoint(40, 26));

    const TPlanCellPicture removal = PlanCellPicture(pcRemovalPlanned | pcRemovalNotDone, QPoint(50, 20));
    ASSERT_EQ(removal.lines.size(), 7u);
    EXPECT_EQ(removal.lines[0], (TPlanLine{QPoint(61, 14), QPoint(62, 14), QColor(166, 202, 240)}));
    EXPECT_EQ(removal.lines[3], (TPlanLine{QPoint(58, 17), QPoint(65, 17), QColor(124, 160, 198)}));
    // Below the head, this line is given from right to left, so its two ends are compared one by
    // one in that order.
    EXPECT_EQ(removal.lines[4].from, QPoint(62, 18));
    EXPECT_EQ(removal.lines[4].to, QPoint(59, 18));

    const TPlanCellPicture cog = PlanCellPicture(pcServicePlanned | pcRequestPlanned | pcRequestNotDone, QPoint(50, 20));
    EXPECT_EQ(cog.lines.size(), 13u) << "the square under the cog";
    EXPECT_EQ(cog.pixels.size(), 60u) << "corners and the hole untouched";
    // The pixel at the centre must be missing, so that the square shows through the middle of the
    // cog.
    bool hole = false;
    for (const TPlanPixel& px : cog.pixels)
        hole = hole || px.at == QPoint(50, 20);
    EXPECT_FALSE(hole);
    EXPECT_EQ(cog.pixels.front(), (TPlanPixel{QPoint(49, 16), QColor(0, 0, 0)}));
}

// Slots are 40 wide and keep their places: the last count is drawn in slot 3 at 100 + 3 * 40 + 4 =
// 224 although slots 1 and 2 are empty. The count 3 is shown as -3.
TEST(ServicePlanDraw, MachineStateSlotsShowOnlyCountsThatFit)
{
    const QRect cell(100, 40, 4 * 40, 20); // right edge 259
    const std::vector<TPlanStateSlot> placed = PlanStateSlots(cell, 40, 14, {"3", "", "0", "2"});
    ASSERT_EQ(placed.size(), 2u) << "no slot for an empty count or a 0";
    EXPECT_EQ(placed[0], (TPlanStateSlot{0, QPoint(104, 41), QPoint(122, 42), QStringLiteral("-3")}));
    EXPECT_EQ(placed[1].kind, 3);
    EXPECT_EQ(placed[1].picture, QPoint(224, 41));

    // A narrow cell keeps the placed whose picture still fits.
    const QRect narrow(100, 40, 61, 20); // right edge 160: slot 1 starts at 140
    EXPECT_EQ(PlanStateSlots(narrow, 40, 14, {"1", "1", "1", "1"}).size(), 1u);
    // A single pixel more brings slot 1 in, which pins the edge of the fit.
    const QRect justOver(100, 40, 62, 20); // right edge 161
    EXPECT_EQ(PlanStateSlots(justOver, 40, 14, {"1", "1", "1", "1"}).size(), 2u);
}

// ---- Footers, bands, clipboard

TEST(ServicePlanGridText, FooterCountsPlannedAndDone)
{
    TJTable plan;
    // The day fields are named 100 to 102, as a plan names them by day number; PlanDayCounters
    // finds them by these names.
    DefinePlanTable(plan, {{"id", TFieldType::Integer}, {"name", TFieldType::String}, {"100", TFieldType::Integer},
                  {"101", TFieldType::Integer}, {"102", TFieldType::Integer}});
    // Day 100: 3 planned, 2 of them done. Day 101: 3 planned, none done.
    // Day 102: a service done without a trip.
    AppendPlanRow(plan, {TJValue(1), TJValue(QStringLiteral("А")), TJValue(pcServicePlanned | pcServiceDone),
               TJValue(pcServicePlanned | pcServiceNotDone), TJValue(pcServiceDone)});
    AppendPlanRow(plan, {TJValue(2), TJValue(QStringLiteral("Б")), TJValue(pcPlacingPlanned),
               TJValue(pcPlacingPlanned | pcPlacingNotDone), TJValue(pcShedule)});
    AppendPlanRow(plan, {TJValue(3), TJValue(QStringLiteral("В")), TJValue(pcRemovalPlanned | pcRemovalNotDone),
               TJValue(pcRemovalPlanned | pcRemovalNotDone), TJValue(pcRequestDone)});
    // The counters start at the first day, so index 0 is day 100. There the removal is not done,
    // and the placing, planned without a not-done bit, counts as done: 2 of 3. The schedule's mark
    // and a request on day 102 count in neither number.
    const TPlanDayCounters c = PlanDayCounters(plan, 100, 102);
    EXPECT_EQ(PlanFooterText(c.done[0], c.planned[0]), QStringLiteral("2/3"));
    // With nothing done the footer shows the planned number alone, without a slash.
    EXPECT_EQ(PlanFooterText(c.done[1], c.planned[1]), QStringLiteral("3"));
    EXPECT_EQ(PlanFooterText(c.done[2], c.planned[2]), QStringLiteral("1/0"));
    EXPECT_EQ(PlanFooterText(0, 0), QString());
}

// Both ends count: January 28 to 31 is 4 days and February 1 to 5 is 5.
TEST(ServicePlanGridText, MonthBandsSplitAtTheMonth)
{
    const int jan28 = DayNumber(QDate(2024, 1, 28));
    const int feb5 = DayNumber(QDate(2024, 2, 5));
    EXPECT_EQ(PlanMonthBands(jan28, feb5),
              (QList<TPlanMonthBand>{{QStringLiteral("Январь 2024"), 4}, {QStringLiteral("Февраль 2024"), 5}}));
    EXPECT_EQ(PlanDayCaption(DayNumber(QDate(2024, 2, 5))), QStringLiteral("5\nПн"));
}

TEST(ServicePlanGridText, ClipboardMarksDoneOverPlanned)
{
    const int d = DayNumber(QDate(2026, 1, 5)); // a Monday
    TJTable plan;
    // The toLatin1() temporaries live until the end of this statement, so the name pointers hold
    // during the call. Keeping the columns in a variable first would leave those pointers
    // dangling.
    DefinePlanTable(plan, {{"id", TFieldType::Integer}, {"name", TFieldType::String},
                  {QString::number(d).toLatin1().constData(), TFieldType::Integer},
                  {QString::number(d + 1).toLatin1().constData(), TFieldType::Integer}});
    AppendPlanRow(plan, {TJValue(1), TJValue(QStringLiteral("Вокзал")), TJValue(pcServicePlanned | pcServiceDone),
               TJValue(pcServicePlanned)});
    AppendPlanRow(plan, {TJValue(2), TJValue(QStringLiteral("Школа")), TJValue(pcShedule), TJValue(pcServiceDone)});
    // The header starts with a tab because the name column has no caption. A day with the done bit
    // gives +, a day only planned gives -, and the schedule's own mark gives an empty cell.
    EXPECT_EQ(PlanClipboardText(plan, d, d + 1),
              QStringLiteral("\t5, Пн\t6, Вт\nВокзал\t+\t-\nШкола\t\t+"));
}

// ---- Statements

namespace {
// Counts the positional parameter markers, one for each value that must be bound.
int planMarkers(const QString& sql) { return int(sql.count(QLatin1Char('?'))); }
} // namespace

// A chosen subdivision wins over everything else. Without one, admin in any letter case gets no
// condition, and other users are held to their own list.
TEST(ServicePlanQueries, SubdivisionConditionByUser)
{
    struct TCase {
        const char* login;
        int chosen;
        // An empty list must give in (0) and not an empty condition, which would lift the limit
        // altogether.
        QList<int> pick;
        QString expected;
    } cases[] = {
        {"admin", 0, {1, 2}, QString()},
        {"ADMIN", 0, {}, QString()},
        {"admin", 5, {5}, QStringLiteral(" and S.id = 5 ")},
        {"petrova", 0, {3, 4}, QStringLiteral(" and S.id in (3,4) ")},
        {"petrova", 0, {}, QStringLiteral(" and S.id in (0) ")},
        {"petrova", 4, {3, 4}, QStringLiteral(" and S.id = 4 ")},
    };
    for (const TCase& c : cases) {
        TServiceSheduleQueryInput in;
        in.login = QLatin1String(c.login);
        in.subdivisionId = c.chosen;
        in.pickIds = c.pick;
        EXPECT_EQ(TServiceSheduleQueryBuilder::subdivisionCondition(in, QStringLiteral("S.id")), c.expected)
            << c.login << " " << c.chosen;
    }
    // The admin's list does without the join to the user table; for others the user's id is
    // written into the join itself.
    EXPECT_FALSE(TServiceSheduleQueryBuilder::subdivisionListSql(QStringLiteral("Admin"), 1).contains(QStringLiteral("tbUser")));
    EXPECT_TRUE(TServiceSheduleQueryBuilder::subdivisionListSql(QStringLiteral("petrova"), 7)
                    .contains(QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = 7 \n")));
}

TEST(ServicePlanQueries, ParametersFollowThePeriod)
{
    TServiceSheduleQueryInput in;
    in.login = QStringLiteral("admin");
    in.date1 = kJune1;
    in.date2 = kJune1 + 29;
    const TServiceSheduleQueries q = TServiceSheduleQueryBuilder::queries(in);
    // A marker without a value, or a value without a marker, would shift the parameters that
    // follow, so the two counts must agree in every statement.
    for (const TServiceSheduleQuery& one : q)
        EXPECT_EQ(planMarkers(one.sql), one.params.size()) << one.sql.toStdString();
    EXPECT_EQ(q[0].params, QList<double>{kJune1 - 1.0});
    // This statement starts 31 days before the period, on May 1, and ends with the last day, June
    // 30.
    EXPECT_EQ(q[2].params, (QList<double>{kJune1 - 31.0, kJune1 + 29.0}));
    ASSERT_EQ(q[3].params.size(), 2);
    EXPECT_EQ(q[3].params[0], kJune1);
    // The period's end is the last second of June 30, so records with a time on that day are still
    // inside. It is compared as a date and time, not as a fraction of a day.
    EXPECT_EQ(QDateTime(DayDate(kJune1 + 29), QTime(23, 59, 59)), DaysToDateTime(q[3].params[1]));
    EXPECT_EQ(q[7].params[1], q[3].params[1]);
    EXPECT_TRUE(q[1].sql.contains(QStringLiteral("inner join tbPoint P on P.id = Main.point_id  where Main.isDeleted = 0")));

    // The tables whose saved records wake the plan: not those only the
    // machine and task statements read.
    const QStringList tables = TServiceSheduleQueryBuilder::listenedTables(q);
    for (const char* t : {"tbpoint", "tbworkday", "tbdocwaybilltrip", "tbdocvmservice", "tbdocvmplacing",
                          "tbdocvmremoval", "tbdocservicerequest", "tbdocwaybillorder"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    for (const char* t : {"tbvmmodel", "tbstep", "tbsteptype"})
        EXPECT_FALSE(tables.contains(QLatin1String(t))) << t;
}

TEST(ServicePlanQueries, OptionsSwitchTheirTermsOff)
{
    TServiceSheduleQueryInput in;
    in.login = QStringLiteral("admin");
    // Set by position: the four terms are off, and the order must follow the fields of
    // TServiceSheduleOptions.
    in.options = {false, false, false, false, true, 30};
    const TServiceSheduleQueries q = TServiceSheduleQueryBuilder::queries(in);
    // Every term of the trip condition is off, and the request join is too:
    // no trip comes.
    EXPECT_TRUE(q[3].sql.contains(QStringLiteral("left join tbDocWaybillServiceReq WSR on  0=1 and  WSR.docWaybill_id")));
    // A term is switched off by putting a false condition in front of it, so the rest of the
    // statement stays as it was.
    EXPECT_EQ(q[3].sql.count(QStringLiteral(" 0=1 and ")), 5) << "the request join, four terms";
    EXPECT_TRUE(q[3].sql.contains(QStringLiteral(" and ( 0=1 and  Main.planned_vmService_count > 0 or ")));
    // This term has no switch of its own. With the false condition in the left join, WSR.id is
    // Null in each row, so the term is false as well.
    EXPECT_TRUE(q[3].sql.contains(QStringLiteral(" or       WSR.id is not null) ")));
    for (int i : {4, 5, 6, 7})
        EXPECT_TRUE(q[size_t(i)].sql.contains(QStringLiteral("where  0=1 and "))) << i;

    // Turning requests on must take the false condition out of the join, which brings the term on
    // WSR.id back to life.
    in.options.showServiceReq = true;
    const TServiceSheduleQueries withRequests = TServiceSheduleQueryBuilder::queries(in);
    EXPECT_TRUE(withRequests[3].sql.contains(QStringLiteral("left join tbDocWaybillServiceReq WSR on  WSR.docWaybill_id")));
}
