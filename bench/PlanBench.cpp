// The service plan (fiServiceShedule) over a generated business through
// zx-server, in the same run:
//  - refreshPlan until the grid has painted, beside the bare fetch of the
//    same nine statements in one versioned batch on the same connection;
//  - the interface thread's share of a thread hand-over after a posted
//    visit was changed (the statements read from the form, the versions
//    compared, the changed visits copied in and the trips' served counts
//    made again, the grid rebuilt from the plan the thread computed and
//    painted), beside the thread's own part (the batch, the counts and the
//    computation);
//  - an idle cycle: the statements read from the form, the nine kind-64
//    requests answered "unchanged" and the versions compared, with the bytes
//    of its answer;
// the last two as ratios to the full load. Then the form's own thread is let
// go round with nothing changed, and its counters must show one batch a
// cycle and nothing computed or handed over; the engine's plan of the trip
// statement is printed once the server has stopped.
//
//   zx_bench_plan [--runs K] [--days D] [--points N] [--server PATH] [--sql DIR]
//
// The business: 1,000 points in 20 subdivisions (every N days, on week days,
// on month days; some open or served on holidays, some with an end date),
// three machines at each, placed 90 days ago; a waybill a subdivision a day
// over 31 days (20 days back to 10 ahead) with a trip to half its points,
// about 15,500 trips, some carrying a placing or a removal order or a
// departure service request; and a posted visit to each point's machines in
// turn on each of the 20 past days, 20,000 visits. The plan shows D days
// (31 unless given, at most the form's cap of 100) from the first of them.
// --points N makes N points (1,000 unless given, at most 2,000) with their
// machines, trips and visits in proportion, to show that the load grows with
// the business, not with trips times visits.
//
//   zx_bench_plan --plan DB --sql-file FILE     (the engine's plan, second mode)

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"
#include "bench/FormBenchKit.h"
#include "bench/StatementPlan.h"

#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/fmServiceShedule.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

// Keys of the generated rows start above this, clear of the demo's and of
// the fleet generator's.
constexpr int kBase = 200000;
constexpr int kSubdivisions = 20;
constexpr int kPoints = 1000;
constexpr int kMachinesPerPoint = 3;
// Trips from this many days back to as many ahead; visits on the past days.
constexpr int kPastDays = 20;
constexpr int kAheadDays = 10;
constexpr int kTripDays = kPastDays + 1 + kAheadDays;

// Subdivisions of both firms, and points of the three schedule kinds by the
// point's number: every 2 to 4 days, on week days (Monday to Friday, every
// day, Monday-Wednesday-Friday), on the 1st and 15th or the 1st, 10th and
// 20th; one in four open on holidays, one in eight served on them, one in 50
// with its schedule ending in five days.
QString pointsBlock(int points)
{
    return QStringLiteral(
               "execute block as declare s integer = 1; declare p integer = 1; declare kind integer; "
               "declare v integer; begin "
               "while (s <= %1) do begin "
               "  insert into tbSubdivision (id, name, firm_id) values (%3 + :s, 'Район ' || lpad(:s, 2, '0'), "
               "  1 + mod(:s, 2)); "
               "  s = s + 1; "
               "end "
               "while (p <= %2) do begin "
               "  kind = 1 + mod(p, 3); v = mod(p / 3, 3); "
               "  insert into tbPoint (id, name, subdivision_id, pointType_id, operator1_employee_id, "
               "  operator2_employee_id, town, address, shedule_type, shedule_day_period, shedule_week_days, "
               "  shedule_month_days, shedule_start_dt, shedule_end_dt, shedule_works_on_holiday, "
               "  shedule_serve_on_holiday, shedule_time) "
               "  values (%3 + :p, 'Точка ' || lpad(:p, 4, '0') || ', ' || trim(decode(mod(:p, 6), 0, 'ТЦ «Радуга»', "
               "  1, 'бизнес-центр', 2, 'поликлиника', 3, 'вокзал', 4, 'университет', 'завод')), "
               "  %3 + 1 + mod(:p, %1), 1 + mod(:p, 3), 1 + mod(:p, 3), 1 + mod(:p + 1, 3), 'Москва', "
               "  'Москва г, Садовая ул, дом ' || (1 + mod(:p, 120)), :kind, "
               "  iif(:kind = 1, 2 + :v, null), iif(:kind = 2, iif(:v = 0, 31, iif(:v = 1, 127, 21)), null), "
               "  iif(:kind = 3, iif(:v = 0, 16385, 524801), null), "
               "  dateadd(-(120 + mod(:p, 30)) day to current_date), "
               "  iif(mod(:p, 50) = 0, dateadd(5 day to current_date), null), "
               "  iif(mod(:p, 4) = 0, 1, 0), iif(mod(:p, 8) = 0, 1, 0), '09:00'); "
               "  p = p + 1; "
               "end end")
        .arg(kSubdivisions)
        .arg(points)
        .arg(kBase);
}

// Machines first..last, three to a point in point order, with their placing
// 90 days ago; one in seven reports a fault (every other one the machine's
// own), one in eleven is low on snacks, one in thirteen on a container.
QString machinesBlock(int first, int last)
{
    return QStringLiteral(
               "execute block as declare n integer = %1; declare p integer; begin "
               "while (n <= %2) do begin "
               "  p = 1 + (n - 1) / %3; "
               "  insert into tbVM (id, name, vmModel_id, serialNumber, point_id, location, firm_id, err_descr, "
               "  has_vm_error, state_tm, low_snack, low_fillers) "
               "  values (%4 + :n, 'ТА-П' || lpad(:n, 5, '0'), 5 + mod(:n, 6), 'PSN-' || lpad(:n, 6, '0'), %4 + :p, "
               "  'Холл', 1 + mod(1 + mod(:p, %5), 2), iif(mod(:n, 7) = 0, 'Ошибка мотора ' || mod(:n, 40), null), "
               "  iif(mod(:n, 14) = 0, 1, 0), current_timestamp, iif(mod(:n, 11) = 0, 1, 0), "
               "  iif(mod(:n, 13) = 0, '2, 3', null)); "
               "  insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id, location) "
               "  values (%4 + :n, 1, 'УС-' || lpad(:n, 6, '0'), dateadd(-90 day to cast(current_date as timestamp)) "
               "  + 0.4, 1 + mod(1 + mod(:p, %5), 2), %4 + :n, %4 + :p, 'Холл'); "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kMachinesPerPoint)
        .arg(kBase)
        .arg(kSubdivisions);
}

// The waybills of days first..last (0 the earliest, kPastDays today): one a
// subdivision a day, done on past days, with a trip to every other point of
// the subdivision (the other half the next day), a quarter hour apart from
// 9:00. Past trips served one machine of three, or of one
// planned where a single one was; every 50th trip also brings a machine
// (a placing order), every 70th takes one away (a removal order), every 40th
// carries a departure service request, delivered on past days.
QString tripsBlock(int first, int last, int points)
{
    return QStringLiteral(
               "execute block as declare d integer = %1; declare s integer; declare p integer; "
               "declare w integer; declare trip integer; declare tno integer; declare ago integer; "
               "declare dt timestamp; declare day0 timestamp; declare planned integer; declare st integer; "
               "declare o integer; begin "
               "trip = %3 + 1000 * %1; "
               "while (d <= %2) do begin "
               "  ago = %5 - d; day0 = dateadd(-:ago day to cast(current_date as timestamp)); "
               "  st = iif(ago > 0, 2, 1); s = 1; "
               "  while (s <= %4) do begin "
               "    w = %3 + d * %4 + s; "
               "    insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id) "
               "    values (:w, 1, 'ПЛ-' || lpad(:w - %3, 5, '0'), :day0 - 0.25, 1 + mod(:s, 2), :st, 1 + mod(:s, 3)); "
               "    tno = 0; p = iif(s = 1, %4, s - 1); "
               "    while (p <= %6) do begin "
               "      if (mod(p / 20 + d, 2) = 0) then begin "
               "        tno = tno + 1; trip = trip + 1; dt = :day0 + (540 + 15 * :tno) / 1440.0000; "
               "        planned = iif(mod(p + d, 4) = 0, 3, 1); "
               "        insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, point_id, planned_arrival_dt, "
               "        planned_vmService_count, real_vmService_count, real_arrival_dt) "
               "        values (:trip, :w, :tno, %3 + :p, :dt, :planned, iif(:ago > 0, 1, 0), "
               "        iif(:ago > 0, dateadd(10 minute to :dt), null)); "
               "        if (mod(trip, 50) = 0) then begin "
               "          o = trip; "
               "          insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, "
               "          to_point_id, to_docWaybill_id, to_planned_dt) values (:o, 1, 'НД-' || (:o - %3), "
               "          :day0 - 2, 1 + mod(:s, 2), 1, %3 + :p, :w, :dt); "
               "          insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, to_trip_no, "
               "          to_deliveryStatus_id) values (:o, :w, :o, :tno, :st); "
               "        end "
               "        if (mod(trip, 70) = 0) then begin "
               "          o = trip + 1000000; "
               "          insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, "
               "          from_point_id, from_docWaybill_id, from_planned_dt) values (:o, 1, 'НД-' || (:o - %3), "
               "          :day0 - 2, 1 + mod(:s, 2), 2, %3 + :p, :w, :dt); "
               "          insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, "
               "          from_deliveryStatus_id) values (:o, :w, :o, :tno, :st); "
               "        end "
               "        if (mod(trip, 40) = 0) then begin "
               "          insert into tbDocServiceRequest (id, isActual, docNo, docDt, firm_id, isDeparture, point_id, "
               "          vm_id, docWaybill_id, planned_dt, real_dt) values (:trip, 1, 'СЗ-' || (:trip - %3), "
               "          :day0 - 3, 1 + mod(:s, 2), 1, %3 + :p, %3 + 3 * :p, :w, :dt, "
               "          iif(:ago > 0, dateadd(20 minute to :dt), null)); "
               "          insert into tbDocWaybillServiceReq (id, docWaybill_id, docServiceRequest_id, trip_no, "
               "          deliveryStatus_id) values (:trip, :w, :trip, :tno, :st); "
               "        end "
               "      end "
               "      p = p + %4; "
               "    end "
               "    s = s + 1; "
               "  end "
               "  d = d + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kBase)
        .arg(kSubdivisions)
        .arg(kPastDays)
        .arg(points);
}

// The posted visits of machines first..last: on each past day the one of
// its point's three whose number and the day agree modulo 3, loadings,
// collections and both in turn, at the point's placing.
QString visitsBlock(int first, int last)
{
    return QStringLiteral(
               "execute block as declare n integer = %1; declare ago integer; declare p integer; "
               "declare doc integer; begin "
               "while (n <= %2) do begin "
               "  p = 1 + (n - 1) / %3; ago = 1; "
               "  while (ago <= %4) do begin "
               "    if (mod(n + ago, 3) = 0) then begin "
               "      doc = %5 + (n - 1) * %4 + ago; "
               "      insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
               "      employee_id, docVmPlacing_id) values (:doc, %5 + :n, 1 + mod(1 + mod(:p, %6), 2), "
               "      'ОБП-' || lpad(:doc - %5, 6, '0'), dateadd(-:ago day to cast(current_date as timestamp)) "
               "      + (570 + mod(:n * 7, 300)) / 1440.0000, 1, 2 + mod(:n + :ago, 3), 1 + mod(:p, 3), %5 + :n); "
               "    end "
               "    ago = ago + 1; "
               "  end "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kMachinesPerPoint)
        .arg(kPastDays)
        .arg(kBase)
        .arg(kSubdivisions);
}

struct PlanData {
    int subdivisions = 0, points = 0, machines = 0, waybills = 0, trips = 0, placingOrders = 0, removalOrders = 0,
        requests = 0, visits = 0;
};

PlanData countPlanData(TJClient& c)
{
    const QString above = QStringLiteral(" where id > %1").arg(kBase);
    PlanData d;
    d.subdivisions = selectCount(c, QStringLiteral("select count(*) from tbSubdivision") + above);
    d.points = selectCount(c, QStringLiteral("select count(*) from tbPoint") + above);
    d.machines = selectCount(c, QStringLiteral("select count(*) from tbVM") + above);
    d.waybills = selectCount(c, QStringLiteral("select count(*) from tbDocWaybill") + above);
    d.trips = selectCount(c, QStringLiteral("select count(*) from tbDocWaybillTrip") + above);
    d.placingOrders = selectCount(c, QStringLiteral("select count(*) from tbDocDeliveryOrder") + above
                                         + QStringLiteral(" and deliveryOrderType_id = 1"));
    d.removalOrders = selectCount(c, QStringLiteral("select count(*) from tbDocDeliveryOrder") + above
                                         + QStringLiteral(" and deliveryOrderType_id = 2"));
    d.requests = selectCount(c, QStringLiteral("select count(*) from tbDocServiceRequest") + above);
    d.visits = selectCount(c, QStringLiteral("select count(*) from tbDocVmService") + above
                                  + QStringLiteral(" and isActual = 1"));
    return d;
}

PlanData createPlanData(TJClient& c, int points)
{
    const int machines = points * kMachinesPerPoint;
    execSql(c, pointsBlock(points));
    fillInBlocks(c, machines, 1500, [](int first, int last) { return machinesBlock(first, last); });
    // Days are counted from 0 in the blocks.
    fillInBlocks(c, kTripDays, 8, [&](int first, int last) { return tripsBlock(first - 1, last - 1, points); });
    withoutVisitBookkeeping(c, [&] {
        fillInBlocks(c, machines, 750, [](int first, int last) { return visitsBlock(first, last); });
    });
    const PlanData d = countPlanData(c);
    if (d.subdivisions != kSubdivisions || d.points != points || d.machines != machines
        || d.waybills != kSubdivisions * kTripDays || d.visits != machines * kPastDays / kMachinesPerPoint)
        fail(QStringLiteral("the generated business is not as made: %1 subdivisions, %2 points, %3 machines, "
                            "%4 waybills, %5 visits")
                 .arg(d.subdivisions)
                 .arg(d.points)
                 .arg(d.machines)
                 .arg(d.waybills)
                 .arg(d.visits));
    return d;
}

QString describePlanData(const PlanData& d)
{
    return QStringLiteral("%1 points in %2 subdivisions, %3 machines; %4 waybills over %5 days with %6 trips "
                          "(%7 placing and %8 removal orders, %9 departure requests); %10 posted visits")
        .arg(d.points)
        .arg(d.subdivisions)
        .arg(d.machines)
        .arg(d.waybills)
        .arg(kTripDays)
        .arg(d.trips)
        .arg(d.placingOrders)
        .arg(d.removalOrders)
        .arg(d.requests)
        .arg(d.visits);
}

// Runs work, then the event loop until the grid's scrolling pane has painted
// after it: the seconds of both.
double untilGridPainted(TfmServiceShedule& plan, const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    // The pane is taken once the work is done: a rebuilt layout may make it anew.
    QAbstractItemView* pane = plan.grPointSummary->pane(TGridPaneSide::Center);
    if (!pane)
        fail(QStringLiteral("the plan's grid has no scrolling pane"));
    ViewportPainted watch(pane->viewport(), [] { return true; });
    processEventsUntil(&watch, [&] { return watch.painted; }, QStringLiteral("the plan's grid never painted"));
    return t.nsecsElapsed() / 1e9;
}

using Tables = std::array<TJTable, 9>;

constexpr const char* kStatementNames[9] = {"points",   "machines", "holidays", "trips", "visits",
                                            "placings", "removals", "requests", "tasks"};

std::array<TJTable*, 9> pointersOf(Tables& tables)
{
    std::array<TJTable*, 9> p{};
    for (size_t i = 0; i < tables.size(); ++i)
        p[i] = &tables[i];
    return p;
}

std::vector<TQueryDataset*> batchOf(const std::array<TJTable*, 9>& tables)
{
    return std::vector<TQueryDataset*>(tables.begin(), tables.end());
}

void attach(Tables& tables, TJClient& c)
{
    for (TJTable& t : tables) {
        t.setTrackChanges(false);
        t.JClient = &c;
    }
}

int rowsOf(const std::array<TJTable*, 9>& tables)
{
    int rows = 0;
    for (const TJTable* t : tables)
        rows += t->active() ? t->recordCount() : 0;
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_plan");
    int days = kTripDays;
    int points = kPoints;
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o,
              {{"--days", &days}, {"--points", &points}, {"--plan", &planDb}, {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_plan [--runs K] [--days D] [--points N] [--server PATH] [--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    if (o.runs < 1 || days < 1 || days > 100 || points < kSubdivisions || points > 2000)
        fail(QStringLiteral("--runs must be positive, --days between 1 and 100, --points between %1 and 2000")
                 .arg(kSubdivisions));

    QTemporaryDir temp;
    QString tripSql;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        QElapsedTimer making;
        making.start();
        const PlanData data = createPlanData(client, points);
        // The visits' journal rows come with the server's next start.
        client.disconnect();
        process.restart();
        prepare(client, process.port());
        std::printf("%s (made in %.0f s)\n", qPrintable(describePlanData(data)), making.nsecsElapsed() / 1e9);
        std::fflush(stdout);

        // The connection the thread would have: its batches and the idle
        // cycle's answer are measured on it.
        TJClient bench;
        prepare(bench, process.port());
        TCardContext::setConnection(&client);
        {
            FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
            QObject owner;
            // The plan alone: the rest of its subsystem plays no part here.
            TfmServiceShedule::registerClass();
            auto* fi = new TFmInterface(&owner, QStringLiteral("fiServiceShedule"));
            fi->FormClass = QLatin1String(TfmServiceShedule::kFormClass);
            fi->Caption = QStringLiteral("План-график обслуживания");
            const QDate first = QDate::currentDate().addDays(-kPastDays);
            // A period of its own, not the calendar month the form follows by default.
            fi->putValue(QStringLiteral("dt_AutoSetting"), 0);
            // The thread stays idle while the loads are measured.
            TfmServiceShedule::refreshPeriodMs() = 3600 * 1000;

            auto* plan = qobject_cast<TfmServiceShedule*>(fi->open({}, QString(), false));
            if (!plan)
                fail(QStringLiteral("the plan did not open"));
            plan->resize(1600, 1000);
            plan->show();
            QObject idle;
            processEventsUntil(&idle, [&] {
                return plan->fullLoads() > 0 && plan->refreshThread() && plan->refreshThread()->started();
            }, QStringLiteral("the plan never made its first load"));
            // The period the user picks, loaded as his pick loads it.
            const int loadsBefore = plan->fullLoads();
            plan->diPoint->SetDates(first, first.addDays(days - 1));
            if (plan->fullLoads() == loadsBefore)
                plan->refreshPlan();
            if (plan->diPoint->Date1() != first || plan->lastDay() - plan->firstDay() + 1 != days)
                fail(QStringLiteral("the plan shows %1 days from %2, not %3 from %4")
                         .arg(plan->lastDay() - plan->firstDay() + 1)
                         .arg(plan->diPoint->Date1().toString(Qt::ISODate))
                         .arg(days)
                         .arg(first.toString(Qt::ISODate)));
            if (plan->tbPoint.recordCount() < points)
                fail(QStringLiteral("the plan shows %1 points of %2").arg(plan->tbPoint.recordCount()).arg(points));
            const int pointRows = plan->tbPointSummary.recordCount();
            std::printf("the plan shows %d points over %d days: %d trips, %d visits, %d requests in its tables\n\n",
                        pointRows, days, plan->tbDocWaybillTrip.recordCount(), plan->tbVmService.recordCount(),
                        plan->tbServiceRequest.recordCount());
            std::fflush(stdout);
            tripSql = plan->tbDocWaybillTrip.sqlText();

            // The full load: every row travels, on both sides.
            Tables bare;
            attach(bare, client);
            const std::array<TJTable*, 9> bareTables = pointersOf(bare);
            const auto bareFetch = [&] {
                plan->prepareQueries(bareTables);
                for (TJTable* t : bareTables)
                    t->setDataVersion(QString());
                QElapsedTimer t;
                t.start();
                TSystemRequests(client).selectTablesByVersion(batchOf(bareTables), kTimeoutSec);
                const double seconds = t.nsecsElapsed() / 1e9;
                if (bare[3].recordCount() != plan->tbDocWaybillTrip.recordCount()
                    || bare[4].recordCount() != plan->tbVmService.recordCount())
                    fail(QStringLiteral("the bare fetch gave %1 trips and %2 visits, the plan %3 and %4")
                             .arg(bare[3].recordCount())
                             .arg(bare[4].recordCount())
                             .arg(plan->tbDocWaybillTrip.recordCount())
                             .arg(plan->tbVmService.recordCount()));
                return seconds;
            };
            const auto fullLoad = [&] {
                return untilGridPainted(*plan, [&] {
                    for (TJTable* t : plan->sourceTables())
                        t->setDataVersion(QString());
                    plan->refreshPlan();
                });
            };
            // The least the plan must read: the period's own rows, ungrouped,
            // in one batch on the same connection.
            const QList<double> periodDays = {double(DayNumber(first)), double(DayNumber(first.addDays(days - 1))),
                                              DayNumber(first.addDays(days)) - 1.0 / 86400};
            const std::vector<std::pair<QString, QList<int>>> periodStatements = {
                {QStringLiteral("select id, vm_id, docNo, docDate, docDt, docVmPlacing_id, vmServiceKind_id, "
                                "employee_id, isActual from tbDocVmService where docDate between ? and ?"),
                 {0, 1}},
                {QStringLiteral("select id, docWaybill_id, trip_no, point_id, planned_arrival_dt, real_arrival_dt, "
                                "planned_vmService_count, real_vmService_count from tbDocWaybillTrip "
                                "where planned_arrival_dt between ? and ?"),
                 {0, 2}},
                {QStringLiteral("select id, docNo, docDt, docDate, point_id, vm_id, location, isActual "
                                "from tbDocVmPlacing where docDate between ? and ?"),
                 {0, 1}},
                {QStringLiteral("select id, docNo, docDt, docDate, point_id, vm_id, warehouse_id, isActual "
                                "from tbDocVmRemoval where docDate between ? and ?"),
                 {0, 1}},
                {QStringLiteral("select id, docNo, docDt, docDate, point_id, employee_id, planned_dt, real_dt, "
                                "execDt, serviceWorkType_id, docWaybill_id, isActual, isDeparture "
                                "from tbDocServiceRequest where coalesce(real_dt, execDt) between ? and ? "
                                "or planned_dt between ? and ?"),
                 {0, 2, 0, 2}},
            };
            std::vector<TJTable> periodTables(periodStatements.size());
            int periodRows = 0;
            const auto periodFetch = [&] {
                std::vector<TQueryDataset*> batch;
                for (size_t i = 0; i < periodStatements.size(); ++i) {
                    TJTable& t = periodTables[i];
                    t.close();
                    t.setTrackChanges(false);
                    t.JClient = &client;
                    t.setSqlText(periodStatements[i].first);
                    t.clearParams();
                    for (int p : periodStatements[i].second)
                        t.addParam(TJValue::fromDays(periodDays[p]), TFieldType::DateTime);
                    t.setDataVersion(QString());
                    batch.push_back(&t);
                }
                QElapsedTimer t;
                t.start();
                TSystemRequests(client).selectTablesByVersion(batch, kTimeoutSec);
                const double seconds = t.nsecsElapsed() / 1e9;
                periodRows = 0;
                for (const TJTable& table : periodTables)
                    periodRows += table.recordCount();
                return seconds;
            };
            bareFetch();
            periodFetch();
            fullLoad();
            std::vector<double> loads, bares, periods, bareRatios, periodRatios;
            for (int run = 1; run <= o.runs; ++run) {
                double form = 0, bareSeconds = 0, periodSeconds = 0;
                inTurns(
                    run,
                    [&] {
                        bareSeconds = bareFetch();
                        periodSeconds = periodFetch();
                    },
                    [&] { form = fullLoad(); });
                loads.push_back(form);
                bares.push_back(bareSeconds);
                periods.push_back(periodSeconds);
                bareRatios.push_back(form / bareSeconds);
                periodRatios.push_back(form / periodSeconds);
                std::printf("run %d: refreshPlan to the painted grid %.3f s; bare fetch of its nine statements "
                            "%.3f s (ratio %.2f); the period's own rows %.3f s (ratio %.2f)\n",
                            run, form, bareSeconds, form / bareSeconds, periodSeconds, form / periodSeconds);
                std::fflush(stdout);
            }
            const auto range = [](const std::vector<double>& v) {
                return QStringLiteral("%1-%2")
                    .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
                    .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
            };
            std::printf("\n== %d interleaved runs, medians: refreshPlan %.3f s; bare fetch of its nine statements "
                        "%.3f s, ratio %.2f (%s); the period's own rows (%d visits, trips and documents, "
                        "ungrouped) %.3f s, ratio %.2f (%s), goal at most 2\n",
                        o.runs, median(loads), median(bares), median(bareRatios), qPrintable(range(bareRatios)),
                        periodRows, median(periods), median(periodRatios), qPrintable(range(periodRatios)));
            std::fflush(stdout);
            const double load = median(loads);

            // Each statement alone, once: where the load's time goes.
            {
                Tables single;
                attach(single, client);
                const std::array<TJTable*, 9> singleTables = pointersOf(single);
                plan->prepareQueries(singleTables);
                std::printf("each statement alone:");
                for (size_t i = 0; i < single.size(); ++i) {
                    single[i].setDataVersion(QString());
                    QElapsedTimer t;
                    t.start();
                    TSystemRequests(client).selectTablesByVersion({&single[i]}, kTimeoutSec);
                    std::printf(" %s %.3f s (%d rows)%s", kStatementNames[i], t.nsecsElapsed() / 1e9,
                                single[i].recordCount(), i + 1 < single.size() ? "," : "\n");
                }
                std::fflush(stdout);
            }

            // A hand-over as the thread makes it: a visit changed on the
            // server, the thread's tables (in step with the form's) asked by
            // their versions on the thread's connection.
            Tables own;
            attach(own, bench);
            const std::array<TJTable*, 9> ownTables = pointersOf(own);
            TfmServiceShedule::TThreadState state;
            if (!plan->prepareThreadQueries(ownTables, state))
                fail(QStringLiteral("the plan refused the thread's statements"));
            TSystemRequests(bench).selectTablesByVersion(batchOf(ownTables), kTimeoutSec);
            TServiceSheduleCells::countServed(own[3], own[4]);
            if (plan->threadTablesDiffer(ownTables))
                fail(QStringLiteral("the thread's tables differ from the form's with nothing changed"));
            std::vector<double> shares, threadParts;
            QString statementsRead;
            int statementsReadCount = 0;
            TJTable computed;
            computed.setTrackChanges(false);
            const int handOversBefore = plan->handOvers();
            for (int run = 1; run <= o.runs; ++run) {
                execSql(bench, QStringLiteral("update tbDocVmService set note = 'run %1' where id = %2")
                                   .arg(run)
                                   .arg(kBase + kPastDays));
                QElapsedTimer t;
                t.start();
                if (!plan->prepareThreadQueries(ownTables, state))
                    fail(QStringLiteral("the plan refused the thread's statements"));
                double ui = t.nsecsElapsed() / 1e9;

                std::array<QString, 9> versionsBefore;
                for (size_t i = 0; i < own.size(); ++i)
                    versionsBefore[i] = own[i].dataVersion();
                t.start();
                TSystemRequests(bench).selectTablesByVersion(batchOf(ownTables), kTimeoutSec);
                // As the thread does: the served counts follow the visits read.
                TServiceSheduleCells::countServed(own[3], own[4]);
                double worker = t.nsecsElapsed() / 1e9;
                // The server runs a statement only when its tables' version moved.
                QStringList read;
                for (size_t i = 0; i < own.size(); ++i)
                    if (own[i].dataVersion() != versionsBefore[i])
                        read << QString::fromLatin1(kStatementNames[i]);
                statementsRead = read.join(QStringLiteral(", "));
                statementsReadCount = int(read.size());

                t.start();
                const bool changed = plan->threadTablesDiffer(ownTables);
                ui += t.nsecsElapsed() / 1e9;
                if (!changed)
                    fail(QStringLiteral("a changed visit left every version as it was"));

                t.start();
                TfmServiceShedule::calculateCells(computed, state.firstDay, state.lastDay,
                                                  TfmServiceShedule::sourcesOf(ownTables), state.options);
                worker += t.nsecsElapsed() / 1e9;

                bool dropped = false;
                ui += untilGridPainted(*plan, [&] { plan->applyThreadResult(ownTables, computed, state, dropped); });
                if (dropped)
                    fail(QStringLiteral("the plan dropped the thread's result"));
                shares.push_back(ui);
                threadParts.push_back(worker);
            }
            if (plan->handOvers() != handOversBefore + o.runs)
                fail(QStringLiteral("%1 hand-overs shown of %2").arg(plan->handOvers() - handOversBefore).arg(o.runs));

            // An idle cycle: the same, nothing changed. Tables with the
            // versions and none of the rows show that no row came.
            std::vector<double> idles;
            qint64 answerBytes = 0;
            for (int run = 1; run <= o.runs; ++run) {
                Tables empty;
                attach(empty, bench);
                const std::array<TJTable*, 9> emptyTables = pointersOf(empty);
                QElapsedTimer t;
                t.start();
                if (!plan->prepareThreadQueries(emptyTables, state))
                    fail(QStringLiteral("the plan refused the thread's statements"));
                // As the thread's own tables hold them from its last cycle.
                for (size_t i = 0; i < empty.size(); ++i) {
                    empty[i].setLastSent(own[i].lastSentSql(), own[i].lastSentParams());
                    empty[i].setDataVersion(own[i].dataVersion());
                }
                TSystemRequests(bench).selectTablesByVersion(batchOf(emptyTables), kTimeoutSec);
                answerBytes = bench.bytesReceived();
                const bool changed = plan->threadTablesDiffer(emptyTables);
                idles.push_back(t.nsecsElapsed() / 1e9);
                if (changed || rowsOf(emptyTables) != 0)
                    fail(QStringLiteral("an idle cycle brought %1 rows").arg(rowsOf(emptyTables)));
            }

            // The form's own thread, let go round with nothing changed.
            TServiceSheduleRefreshThread* thread = plan->refreshThread();
            TfmServiceShedule::refreshPeriodMs() = 100;
            const int batchesAtStart = thread->batches();
            thread->refreshNow();
            // Its first cycle finds the visits changed since it loaded; the
            // second starts once that one has handed over.
            processEventsUntil(&idle, [&] { return thread->batches() >= batchesAtStart + 2; },
                               QStringLiteral("the plan's thread never went round"));
            const int computations = thread->computations(), handOvers = plan->handOvers();
            const int batches = thread->batches(), sent = thread->sent();
            constexpr int kIdleCycles = 5;
            processEventsUntil(&idle, [&] { return thread->batches() >= batches + kIdleCycles; },
                               QStringLiteral("the plan's thread stopped going round"));
            const int idleBatches = thread->batches() - batches;
            const int idleSent = thread->sent() - sent;
            if (thread->computations() != computations || plan->handOvers() != handOvers || thread->dropped() != 0)
                fail(QStringLiteral("%1 idle cycles computed %2 times and handed over %3 times")
                         .arg(idleBatches)
                         .arg(thread->computations() - computations)
                         .arg(plan->handOvers() - handOvers));
            plan->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            const double share = median(shares), threadPart = median(threadParts), idleCycle = median(idles);
            std::printf("\nrefreshPlan to the painted grid (median) %.3f s over %d points and %d days\n", load,
                        pointRows, days);
            std::printf("interface thread's share of a hand-over (a visit changed) %.3f s, ratio to the full load "
                        "%.3f; the thread's own part (batch and computation) %.3f s\n",
                        share, share / load, threadPart);
            std::printf("statements the hand-over's batch read (their tables changed): %d of 9 (%s)\n",
                        statementsReadCount, qPrintable(statementsRead));
            std::printf("idle cycle %.4f s, ratio to the full load %.4f; its answer %lld bytes for 9 kind-64 "
                        "requests, 0 rows\n",
                        idleCycle, idleCycle / load, static_cast<long long>(answerBytes));
            std::printf("the form's thread: %d idle cycles, one versioned batch of the nine statements each "
                        "(%d answered, %d sent meanwhile), 0 computations, 0 hand-overs\n",
                        idleBatches, idleBatches, idleSent);
        }
        TCardContext::setConnection(nullptr);
        client.disconnect();
        bench.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }

    // The server is gone, so the engine in the second mode has the database
    // to itself.
    printPlanOfStoppedServer(temp.path(), QStringLiteral("trips.sql"), tripSql,
                             QStringLiteral("the trip statement"));
    return 0;
}
