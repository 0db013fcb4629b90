// The service priority workspace (fiPointServicePriority) over a generated
// fleet through zx-server in the same run:
//  - a refresh (F5) from the call until the tree has painted its new rows,
//    beside the bare fetch of its nine statements in one batch on the same
//    connection, and beside the bare fetch of the rate window's own sale and
//    container lines, ungrouped (the least the rates must read; the goal is
//    a refresh of at most 2 x that, whatever the history kept), in
//    interleaved runs;
//  - the client's forecast pass (the loaded sets read into the forecast's
//    input, the stock stepped to its moment, the tree rolled up to machines
//    and points) as a share of the refresh;
//  - with the server stopped, the engine's plans of the intervals and sale lines statements.
//
//   zx_bench_priority [--runs K] [--machines M] [--points P] [--days D]
//                     [--statistics 1] [--server PATH] [--sql DIR]
//
// The fleet is FleetGenerator's machines (1,000 unless given), placed by a
// placing document each at P points (300), round the points in turn. Every
// machine is visited once a day for D days (45), the newest visit today; the
// machines of every fifth number are not visited on Saturdays and Sundays,
// so that their Friday-to-Monday intervals cross a weekend and the rates
// count its days off. A visit names the one before as its previous, sells
// from four snack cells (one product in two cells for three machines in
// five) and two drinks taking from three containers (coffee and milk in
// grams, chocolate in portions), lists the three containers, and moves the
// machine's goods register as posting it would: the sales out, the refill in.
// The first visit only loads; a cell loaded with nothing sells nothing, so
// its stock stays 0.
//
// The database is made empty and filled at once, so the engine plans by the
// selectivities its indexes had empty; with `--statistics 1` they are worked
// out anew over the generated rows first, as a database maintained with SET
// STATISTICS (or restored from a backup) has them.
//
//   zx_bench_priority --plan DB --sql-file FILE     (the plans' second mode)

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"
#include "bench/FormBenchKit.h"
#include "bench/StatementPlan.h"

#include "logistics/priority/ServicePriorityRules.h"
#include "logistics/priority/fmPointServicePriority.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/grid/TreeListView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

// Keys of the generated documents and lines, clear of the demo's and of
// FleetGenerator's.
constexpr int kPriorityDocBase = 6000000;
constexpr int kPriorityLineBase = 6000000;
constexpr int kPriorityPlacingBase = 6000000;
constexpr int kSaleLinesPerVisit = 6; // four snack cells, two drinks
constexpr int kFillerLinesPerVisit = 3;

// Machines per execute block of visits: some 50,000 inserts.
constexpr int kVisitMachinesPerBlock = 50;

bool skipsDaysOff(int n)
{
    return n % 5 == 0;
}

// The visits the blocks below make, worked out by the same rules.
int expectedVisits(int machines, int days)
{
    const QDate today = QDate::currentDate();
    int visits = 0;
    for (int n = 1; n <= machines; ++n)
        for (int k = 0; k < days; ++k) {
            const QDate day = today.addDays(k - (days - 1));
            const bool weekend = day.dayOfWeek() >= 6;
            visits += !(skipsDaysOff(n) && k > 0 && weekend);
        }
    return visits;
}

// Points beyond those createFleet made, copies of them under new numbers.
QString morePointsBlock(int from, int to, int made)
{
    return QStringLiteral(
               "execute block as declare p integer = %1; begin "
               "while (p <= %2) do begin "
               "  insert into tbPoint (id, name, subdivision_id, pointType_id, town, address, operator1_employee_id) "
               "  select %3 + :p, 'Точка ' || (%3 + :p) || substring(name from position(',' in name)), subdivision_id, "
               "    pointType_id, town, address, operator1_employee_id from tbPoint where id = %3 + 1 + mod(:p - 1, %4); "
               "  p = p + 1; "
               "end end")
        .arg(from)
        .arg(to)
        .arg(kFleetPointBase)
        .arg(made);
}

// A posted placing of each machine at its point, before the first visit; the
// placing's trigger moves the machine there. The machine takes its point's firm.
QString placingsBlock(int machines, int points, int days)
{
    return QStringLiteral(
               "execute block as declare n integer = 1; declare p integer; declare firm integer; begin "
               "while (n <= %1) do begin "
               "  p = %2 + 1 + mod(n - 1, %3); "
               "  select s.firm_id from tbPoint pt join tbSubdivision s on s.id = pt.subdivision_id where pt.id = :p "
               "    into :firm; "
               "  update tbVM set firm_id = :firm where id = %4 + :n; "
               "  insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id) "
               "  values (%5 + :n, 1, 'УС-' || lpad(:n, 6, '0'), dateadd(-%6 day to cast(current_date as timestamp)) "
               "    + 0.375, %4 + :n, :p, 'Холл', :firm); "
               "  n = n + 1; "
               "end end")
        .arg(machines)
        .arg(kFleetPointBase)
        .arg(points)
        .arg(kFleetVmBase)
        .arg(kPriorityPlacingBase)
        .arg(days + 15);
}

// The calendar's days off over the window and the horizon, where no row
// says otherwise: Saturdays and Sundays.
QString calendarBlock(int back, int ahead)
{
    return QStringLiteral(
               "execute block as declare d date; begin "
               "d = dateadd(-%1 day to current_date); "
               "while (d <= dateadd(%2 day to current_date)) do begin "
               "  if (not exists(select 1 from tbWorkday where dt = :d)) then "
               "    insert into tbWorkday (dt, isWorkday) values (:d, iif(extract(weekday from :d) in (0, 6), 0, 1)); "
               "  d = dateadd(1 day to d); "
               "end end")
        .arg(back)
        .arg(ahead);
}

// The visits of machines first..last with their lines and movements.
QString visitsBlock(int first, int last, int days)
{
    const QString movement = QStringLiteral(
        "insert into tbRegVMGoods (table_id, docId, docNo, docDt, firm_id, vm_id, point_id, subdivision_id, "
        "productType_id, cell_container, nomenclature_id, primeCost, quantity_in, quantity_out) "
        "values (:t, :doc, :docNo, :dt, :firm, :vm, :point, :sub, %1, :c, :nmk, %2, %3); ");
    return QStringLiteral(
               "execute block as declare n integer = %1; declare k integer; declare ago integer; "
               "declare part numeric(9, 4); declare vm integer; declare point integer; declare sub integer; "
               "declare firm integer; declare t integer; declare doc integer; declare prev integer; "
               "declare dt timestamp; declare docNo varchar(50); declare c integer; declare nmk integer; "
               "declare sold integer; declare load_ integer; declare d1 integer; declare d2 integer; "
               "declare line integer; declare qty numeric(18, 6); begin "
               "select first 1 id from tbTable where upper(name) = 'TBDOCVMSERVICE' into :t; "
               "while (n <= %2) do begin "
               "  vm = %3 + n; "
               "  select v.point_id, p.subdivision_id, s.firm_id from tbVM v join tbPoint p on p.id = v.point_id "
               "    join tbSubdivision s on s.id = p.subdivision_id where v.id = :vm into :point, :sub, :firm; "
               "  prev = null; k = 0; "
               "  while (k < %4) do begin "
               "    ago = %4 - 1 - k; part = (30 + mod(n * 7 + k * 13, 50)) / 100.0; "
               "    dt = iif(ago = 0, current_timestamp - (current_timestamp - cast(current_date as timestamp)) * part, "
               "      dateadd(-ago day to cast(current_date as timestamp)) + part); "
               "    if (mod(n, 5) <> 0 or k = 0 or extract(weekday from dt) not in (0, 6)) then begin "
               "    doc = %5 + (n - 1) * %4 + k + 1; docNo = 'ОБ-' || lpad(doc - %5, 8, '0'); "
               "    d1 = iif(k = 0, 0, 5 + mod(n + k * 3, 20)); d2 = iif(k = 0, 0, 3 + mod(n * 2 + k, 12)); "
               "    insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
               "      prev_docVMService_id, docVmPlacing_id, employee_id, maintenance_time) "
               "    values (:doc, :vm, :firm, :docNo, :dt, 1, iif(mod(:k, 7) = 3, 4, 2), :prev, %6 + :n, 1 + mod(:n, 3), "
               "      15); "
               "    line = %7 + (doc - %5 - 1) * %8; c = 1; "
               "    while (c <= 4) do begin "
               "      nmk = decode(mod(n + c, 5), 0, 14, 1, 15, 2, 12, 3, 13, 14); "
               "      load_ = mod(n * 7 + c * 11, 45); "
               "      sold = iif(k = 0, 0, minvalue(1 + mod(n * 3 + c * 5 + k * 7, 9), load_)); "
               "      if (k > 0) then load_ = sold; "
               "      insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, "
               "        new_nomenclature_id, snack_volume, normal_quantity, normal_price, total_quantity, "
               "        sale_total_amount, snack_in_quantity) "
               "      values (:line + :c, :doc, :c, 1, :nmk, :nmk, 45, :sold, 60, :sold, :sold * 60, nullif(:load_, 0)); "
               "      if (sold > 0) then %10"
               "      if (load_ > 0) then %11"
               "      c = c + 1; "
               "    end "
               "    insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
               "      sale_total_amount, bev_container_1) values (:line + 5, :doc, 5, 0, :d1, :d1 * 80, 8); "
               "    insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
               "      sale_total_amount, bev_container_1, bev_container_2, bev_container_3) "
               "      values (:line + 6, :doc, 6, 0, :d2, :d2 * 100, 7, 12, 1); "
               "    line = %7 + (doc - %5 - 1) * %9; c = 1; "
               "    while (c <= 3) do begin "
               "      nmk = decode(c, 1, 17, 2, 6037, 11); "
               "      insert into tbDocVMServiceFiller (id, docVMService_id, container_no, containerType_id, "
               "        new_containerType_id, gram_receipt, new_gram_receipt) "
               "      values (:line + :c, :doc, :c, :c, :c, iif(:c = 3, 0, 1), iif(:c = 3, 0, 1)); "
               "      qty = iif(k = 0, decode(c, 1, (1 + mod(n, 4)) * 0.5, 2, 1 + mod(n * 3, 5), 10 + mod(n, 30)), "
               "        decode(c, 1, (d1 * 8 + d2 * 7) / 1000.0, 2, d2 * 12 / 200.0, d2)); "
               "      if (k > 0 and qty > 0) then %12"
               "      if (qty > 0) then %13"
               "      c = c + 1; "
               "    end "
               "    prev = doc; "
               "    end "
               "    k = k + 1; "
               "  end "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kFleetVmBase)
        .arg(days)
        .arg(kPriorityDocBase)
        .arg(kPriorityPlacingBase)
        .arg(kPriorityLineBase)
        .arg(kSaleLinesPerVisit)
        .arg(kFillerLinesPerVisit)
        .arg(movement.arg(QStringLiteral("1"), QStringLiteral("30"), QStringLiteral("null, :sold")),
             movement.arg(QStringLiteral("1"), QStringLiteral("30"), QStringLiteral(":load_, null")),
             movement.arg(QStringLiteral("2"), QStringLiteral("500"), QStringLiteral("null, :qty")),
             movement.arg(QStringLiteral("2"), QStringLiteral("500"), QStringLiteral(":qty, null")));
}

struct PriorityCounts {
    int points = 0;
    int machines = 0;
    int visits = 0;
    int saleLines = 0;
    int fillerLines = 0;
    int movements = 0;
};

PriorityCounts countGenerated(TJClient& c)
{
    PriorityCounts f;
    f.points = selectCount(c, QStringLiteral("select count(distinct point_id) from tbVM where id > %1").arg(kFleetVmBase));
    f.machines = selectCount(c, QStringLiteral("select count(*) from tbVM where id > %1 and last_docVmService_id > %2")
                                    .arg(kFleetVmBase)
                                    .arg(kPriorityDocBase));
    f.visits = selectCount(c, QStringLiteral("select count(*) from tbDocVmService where id > %1").arg(kPriorityDocBase));
    f.saleLines =
        selectCount(c, QStringLiteral("select count(*) from tbDocVMServiceSale where id > %1").arg(kPriorityLineBase));
    f.fillerLines =
        selectCount(c, QStringLiteral("select count(*) from tbDocVMServiceFiller where id > %1").arg(kPriorityLineBase));
    f.movements = selectCount(c, QStringLiteral("select count(*) from tbRegVMGoods where docId > %1 and vm_id > %2")
                                     .arg(kPriorityDocBase)
                                     .arg(kFleetVmBase));
    return f;
}

PriorityCounts createVisits(TJClient& c, int machines, int points, int days)
{
    const int made = (machines + kFleetMachinesPerPoint - 1) / kFleetMachinesPerPoint;
    if (points > made)
        execSql(c, morePointsBlock(made + 1, points, made));
    execSql(c, placingsBlock(machines, points, days));
    execSql(c, calendarBlock(days + 20, 60));
    withoutVisitBookkeeping(c, [&] {
        fillInBlocks(c, machines, kVisitMachinesPerBlock,
                     [days](int first, int last) { return visitsBlock(first, last, days); });
    });
    fillInBlocks(c, machines, 1000, [](int first, int last) {
        return QStringLiteral("execute block as declare v integer; begin for select id from tbVM where id between "
                              "%1 and %2 into :v do execute procedure ZX_VMSRV_MACHINE(:v, 0); end")
            .arg(kFleetVmBase + first)
            .arg(kFleetVmBase + last);
    });
    const PriorityCounts f = countGenerated(c);
    const int visits = expectedVisits(machines, days);
    if (f.points != points || f.machines != machines || f.visits != visits || f.saleLines != visits * kSaleLinesPerVisit
        || f.fillerLines != visits * kFillerLinesPerVisit)
        fail(QStringLiteral("generated %1 machines with a last visit at %2 points, %3 visits, %4 sale and %5 container "
                            "lines; expected %6 at %7, %8 visits")
                 .arg(f.machines)
                 .arg(f.points)
                 .arg(f.visits)
                 .arg(f.saleLines)
                 .arg(f.fillerLines)
                 .arg(machines)
                 .arg(points)
                 .arg(visits));
    return f;
}

int countImage(const TfmPointServicePriority& form, int img)
{
    int n = 0;
    for (const TServicePriorityRow& r : form.rows())
        n += r.img == img;
    return n;
}

// The generated points or machines among the tree's rows ("p100001", "v100001").
int countGeneratedNodes(const TfmPointServicePriority& form, int img, int base)
{
    int n = 0;
    for (const TServicePriorityRow& r : form.rows())
        n += r.img == img && r.id.mid(1).toInt() > base;
    return n;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_priority");
    int machines = 1000;
    int points = 300;
    int days = 45;
    int statistics = 0;
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o,
              {{"--machines", &machines}, {"--points", &points}, {"--days", &days}, {"--statistics", &statistics},
               {"--plan", &planDb},
               {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_priority [--runs K] [--machines M] [--points P] [--days D] "
                             "[--statistics 1] [--server PATH] [--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    if (o.runs < 1 || machines < 1 || points < 1 || days < 2)
        fail(QStringLiteral("--runs, --machines and --points must be positive, --days at least 2"));
    if (points > machines)
        fail(QStringLiteral("more points than machines"));

    QTemporaryDir temp;
    TServicePriorityStatements statements;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        QElapsedTimer making;
        making.start();
        const FleetCounts fleet = createFleet(client, machines);
        const PriorityCounts made = createVisits(client, machines, points, days);
        // The visits' journal rows come with the server's next start.
        client.disconnect();
        process.restart();
        prepare(client, process.port());
        std::printf("%d machines at %d points (%d of them made by the fleet generator), %d visits over %d days "
                    "(%d cell and drink lines, %d container lines), %d goods movements (made in %.0f s)\n\n",
                    made.machines, made.points, fleet.points, made.visits, days, made.saleLines, made.fillerLines,
                    made.movements, making.nsecsElapsed() / 1e9);
        if (statistics)
            recomputeIndexStatistics(client);
        std::fflush(stdout);

        TCardContext::setConnection(&client);
        {
            FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
            QObject owner;
            // The workspace alone: the rest of its subsystem plays no part here.
            TFmInterface& fi = *registerPointServicePriority(&owner);
            auto* form = qobject_cast<TfmPointServicePriority*>(fi.open({}, QString(), false));
            if (!form)
                fail(QStringLiteral("the workspace did not open"));
            form->resize(1200, 800);
            form->show();
            QObject idle;
            processEventsUntil(&idle, [&] { return form->refreshCount() > 0; },
                               QStringLiteral("the workspace never made its first load"));
            statements = form->statements();
            std::printf("the tree (with the demo's): %d points, %d machines, %d snack rows, %d container rows\n",
                        countImage(*form, spiPoint), countImage(*form, spiVM), countImage(*form, spiSnack),
                        countImage(*form, spiContainer));
            int red = 0, yellow = 0, green = 0;
            for (const TServicePriorityRow& r : form->rows()) {
                if (!r.isGoods())
                    continue;
                const QColor colour = ServicePriorityRowColour(r, form->today());
                red += colour == QColor(0xFF, 0xCC, 0xCC);
                yellow += colour == QColor(0xEE, 0xEE, 0x00);
                green += colour == QColor(0x99, 0xFF, 0x99);
            }
            std::printf("goods running out today or out already %d, tomorrow %d, the day after %d\n\n", red, yellow,
                        green);
            std::fflush(stdout);
            if (countGeneratedNodes(*form, spiPoint, kFleetPointBase) != made.points
                || countGeneratedNodes(*form, spiVM, kFleetVmBase) != made.machines)
                fail(QStringLiteral("the tree shows %1 generated points and %2 machines, not %3 and %4")
                         .arg(countGeneratedNodes(*form, spiPoint, kFleetPointBase))
                         .arg(countGeneratedNodes(*form, spiVM, kFleetVmBase))
                         .arg(made.points)
                         .arg(made.machines));

            // The bare peer: the nine statements in one batch, with the
            // window start the workspace gives them, on the same connection.
            TJTable point, vm, rest, snack, filler, intervals, saleLines, fillerLines, daysOff;
            const std::vector<std::pair<TJTable*, QString>> sets = {
                {&point, statements.point},         {&vm, statements.vm},
                {&rest, statements.rest},           {&snack, statements.snack},
                {&filler, statements.filler},       {&intervals, statements.intervals},
                {&saleLines, statements.saleLines}, {&fillerLines, statements.fillerLines},
                {&daysOff, statements.daysOff}};
            const auto windowed = [&](const TJTable* t) {
                return t == &intervals || t == &saleLines || t == &fillerLines;
            };
            const auto bareFetch = [&] {
                const QDateTime windowStart(QDate::fromJulianDay(qint64(form->today()) - form->SALE_RATE_INTERVAL),
                                            QTime(0, 0));
                for (const auto& [t, sql] : sets) {
                    t->close();
                    t->JClient = &client;
                    t->SQL = {sql};
                    t->clearParams();
                    if (windowed(t))
                        t->addParam(TJValue::fromDateTime(windowStart), TFieldType::DateTime);
                }
                QElapsedTimer t;
                t.start();
                TSystemRequests(client).selectTables(
                    {&point, &vm, &rest, &snack, &filler, &intervals, &saleLines, &fillerLines, &daysOff}, 600);
                const double seconds = t.nsecsElapsed() / 1e9;
                const std::pair<const TJTable*, const TJTable*> same[] = {
                    {&point, &form->tbPoint},          {&vm, &form->tbVM},
                    {&rest, &form->tbRest},            {&snack, &form->tbSnack},
                    {&filler, &form->tbFiller},        {&daysOff, &form->tbDaysOff}};
                // The window's intervals and lines the workspace lets go once
                // it has worked its rates out: their rates are compared below.
                for (const auto& [bare, ours] : same)
                    if (bare->recordCount() != ours->recordCount())
                        fail(QStringLiteral("the bare fetch gave %1 rows where the workspace loaded %2")
                                 .arg(bare->recordCount())
                                 .arg(ours->recordCount()));
                return seconds;
            };

            // F5 until the tree has painted what it loaded.
            std::vector<double> refreshes, passes, builds;
            const auto refreshUntilPainted = [&] {
                const int before = form->refreshCount();
                ViewportPainted painted(form->treeList->pane(TGridPaneSide::Center)->viewport(), [&] { return form->refreshCount() > before; });
                QElapsedTimer t;
                t.start();
                form->refreshData();
                processEventsUntil(&painted, [&] { return painted.painted; },
                                   QStringLiteral("the tree never painted its rows"));
                const double seconds = t.nsecsElapsed() / 1e9;
                // The forecast pass over the same load, apart: the rates
                // weighed from the bare fetch's lines (the workspace lets its
                // own go once weighed), the loaded sets read, the tree built.
                QElapsedTimer pass;
                pass.start();
                const auto lineIntervals = ServicePriorityIntervalsOf(intervals, daysOff);
                const auto lineSales = ServicePrioritySaleLinesOf(saleLines);
                const size_t weighed = ServicePrioritySnackRates(lineIntervals, lineSales).size()
                    + ServicePriorityContainerRates(lineIntervals, lineSales, ServicePriorityFillerLinesOf(fillerLines))
                          .size();
                const TServicePriorityInput input = form->loadedInput();
                if (weighed != input.snackHistory.size() + input.fillerHistory.size())
                    fail(QStringLiteral("the bare fetch's lines gave %1 rates where the workspace worked out %2")
                             .arg(weighed)
                             .arg(input.snackHistory.size() + input.fillerHistory.size()));
                QElapsedTimer build;
                build.start();
                const std::vector<TServicePriorityRow> rows =
                    BuildServicePriorityTree(input, form->now(), form->MAX_CALCULATED_DELAY);
                builds.push_back(build.nsecsElapsed() / 1e9);
                passes.push_back(pass.nsecsElapsed() / 1e9);
                if (rows.size() != form->rows().size())
                    fail(QStringLiteral("the forecast pass made %1 rows, the refresh %2")
                             .arg(rows.size())
                             .arg(form->rows().size()));
                refreshes.push_back(seconds);
                return seconds;
            };
            // The least the rates must read: the window's own sale and
            // container lines, ungrouped, in one batch on the same connection.
            QString bevColumns;
            for (int n = 1; n <= 17; ++n)
                bevColumns += QStringLiteral(", Line.bev_container_%1").arg(n);
            TJTable windowSales, windowFillers;
            const std::vector<std::pair<TJTable*, QString>> windowSets = {
                {&windowSales,
                 QStringLiteral("select Line.docVmService_id, Line.cell, Line.isSnack, Line.nomenclature_id, "
                                "Line.total_quantity")
                     + bevColumns
                     + QStringLiteral(" from tbDocVMService Doc inner join tbDocVMServiceSale Line on "
                                      "Line.docVmService_id = Doc.id where Doc.docDt >= ? and Doc.isActual = 1")},
                {&windowFillers,
                 QStringLiteral("select Line.docVmService_id, Line.container_no, Line.containerType_id "
                                "from tbDocVMService Doc inner join tbDocVMServiceFiller Line on "
                                "Line.docVmService_id = Doc.id where Doc.docDt >= ? and Doc.isActual = 1")}};
            const auto windowFetch = [&] {
                const QDateTime windowStart(QDate::fromJulianDay(qint64(form->today()) - form->SALE_RATE_INTERVAL),
                                            QTime(0, 0));
                for (const auto& [t, sql] : windowSets) {
                    t->close();
                    t->JClient = &client;
                    t->SQL = {sql};
                    t->clearParams();
                    t->addParam(TJValue::fromDateTime(windowStart), TFieldType::DateTime);
                }
                QElapsedTimer t;
                t.start();
                TSystemRequests(client).selectTables({&windowSales, &windowFillers}, 600);
                return t.nsecsElapsed() / 1e9;
            };

            bareFetch();
            windowFetch();
            refreshUntilPainted();
            refreshes.clear();
            passes.clear();
            builds.clear();

            std::vector<double> bares, windows, bareRatios, windowRatios;
            for (int run = 1; run <= o.runs; ++run) {
                double ours = 0, bare = 0, window = 0;
                inTurns(
                    run,
                    [&] {
                        bare = bareFetch();
                        window = windowFetch();
                    },
                    [&] { ours = refreshUntilPainted(); });
                bares.push_back(bare);
                windows.push_back(window);
                bareRatios.push_back(ours / bare);
                windowRatios.push_back(ours / window);
                std::printf("run %d: refresh to painted tree %.3f s; bare fetch of its nine statements %.3f s "
                            "(ratio %.2f); the window's own lines %.3f s (ratio %.2f, goal <= 2 x); forecast pass "
                            "%.3f s\n",
                            run, ours, bare, ours / bare, window, ours / window, passes.back());
                std::fflush(stdout);
            }
            const auto range = [](const std::vector<double>& v) {
                return QStringLiteral("%1-%2")
                    .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
                    .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
            };
            std::printf("\n== %d interleaved runs over %d days, medians: refresh %.3f s; bare fetch of its nine "
                        "statements %.3f s, ratio %.2f (%s); the window's own lines (%d sale and %d container lines "
                        "of the last %d days, ungrouped) %.3f s, ratio %.2f (%s), goal <= 2 x\n",
                        o.runs, days, median(refreshes), median(bares), median(bareRatios),
                        qPrintable(range(bareRatios)), windowSales.recordCount(), windowFillers.recordCount(),
                        form->SALE_RATE_INTERVAL, median(windows), median(windowRatios),
                        qPrintable(range(windowRatios)));
            std::fflush(stdout);
            const double refresh = median(refreshes), pass = median(passes), build = median(builds);
            std::printf("forecast pass (median) %.3f s, share of the refresh %.3f; of it the stepping and roll-up "
                        "%.3f s, weighing the rates and reading the loaded sets %.3f s; %zu rows\n",
                        pass, pass / refresh, build, pass - build, form->rows().size());
            std::fflush(stdout);

            // Where the bare fetch's time goes: each statement alone.
            const char* const names[] = {"points",     "machines",  "stock",      "snack cells",
                                         "containers", "intervals", "sale lines", "container lines",
                                         "days off"};
            std::printf("\neach statement fetched alone (median of %d):\n", o.runs);
            for (size_t i = 0; i < sets.size(); ++i) {
                std::vector<double> alone;
                for (int run = 1; run <= o.runs; ++run) {
                    TJTable* t = sets[i].first;
                    const QDateTime windowStart(
                        QDate::fromJulianDay(qint64(form->today()) - form->SALE_RATE_INTERVAL), QTime(0, 0));
                    t->close();
                    t->clearParams();
                    if (windowed(t))
                        t->addParam(TJValue::fromDateTime(windowStart), TFieldType::DateTime);
                    QElapsedTimer timer;
                    timer.start();
                    TSystemRequests(client).selectTables({t}, 600);
                    alone.push_back(timer.nsecsElapsed() / 1e9);
                }
                std::printf("  %-16s %7d rows %8.3f s\n", names[i], sets[i].first->recordCount(), median(alone));
            }
            std::fflush(stdout);
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TCardContext::setConnection(nullptr);
        client.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }

    // The server is gone, so the engine in the second mode has the database
    // to itself.
    printPlanOfStoppedServer(temp.path(), QStringLiteral("intervals.sql"), statements.intervals,
                             QStringLiteral("the intervals statement"));
    printPlanOfStoppedServer(temp.path(), QStringLiteral("sale-lines.sql"), statements.saleLines,
                             QStringLiteral("the sale lines statement"));
    return 0;
}
