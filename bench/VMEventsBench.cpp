// The events of one machine and of its terminal as their windows ask for
// them: one machine's month of events (its terminal's log) fetched into a
// client table, over a log that holds 10,000 rows of other terminals on one
// server and 1,000,000 on another, both over the same month. The rows are the
// same on both; if the log's keys serve them, a fetch takes about as long on
// both. zx-server runs as two processes of its own.
//
//   zx_bench_vmevents [--runs K] [--small N] [--large N] [--machines M] [--server PATH] [--sql DIR]
//
// --machines makes a fleet of M generated machines instead of 150 (four in
// five with a terminal), the other terminals' events spread over all of them.
//
// Four statements, each with the columns and lookups of the machine card's
// events page, over the month as the date filters send it:
//  - the machine card's events page: the FROM it binds, with the plan it
//    names by the log's unique key and the machine's column masked;
//  - the same without its plan, as the engine would choose;
//  - the terminal card's events page: the terminal's events;
//  - the event log filtered by the terminal (the terminal's own debugging
//    output left out, as outside the service mode).
// The servers are started again once their logs are filled: a server counts
// its indexes' selectivity when it starts, as it would find a log that grew
// while it was down (an index built on an empty table tells the engine
// nothing).
//
// Each run fetches each statement a few times on each server, in an order
// that flips every run, and prints the seconds and the ratios; the end gives
// the medians and the engine's plan of each statement over the large log.
//
//   zx_bench_vmevents --plan DB --sql-file FILE     (the plan's second mode)

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"
#include "bench/StatementPlan.h"

#include "fleet/terminal/TerminalEvents.h"
#include "fleet/machine/VMCardPageRules.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/SqlText.h"
#include "core/wire/JValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

// The machine whose card is open: the fleet's first, with its terminal.
constexpr int kVmEventsMachine = 1;
// Its month: an event every ten minutes; one in twelve came from the terminal
// before it was bound to the machine (no machine), which the page shows too.
constexpr int kVmEventsOwn = 30 * 24 * 6;
// Fetches per side in one run: a single fetch of the page is too short to
// time alone on a busy machine.
constexpr int kVmEventsFetchesPerRun = 10;
// The index the page's plan names, named as the clients derive it from the
// log's unique key.
const char* const kVmEventsUniqueIndex = "untbTerminalLog__3_7_1_2";

QString vmEventsOwnBlock(int first, int last)
{
    return QStringLiteral("execute block as declare k integer = %1; declare ev integer; begin "
                          "while (k <= %2) do begin "
                          "ev = decode(mod(k, 7), 0, 44, 1, 61, 2, 61, 3, 63, 4, 101, 5, 72, 45); "
                          "insert into tbTerminalLog (event_id, event_no, event_dt, delivery_dt, log_place, "
                          "terminal_id, vm_id, point_id, cell, nomenclature_id, amount, creditSource_id) values (:ev, "
                          ":k, dateadd(-:k * 600 second to current_timestamp), current_timestamp, 'bench', %3, "
                          "iif(mod(:k, 12) = 0, null, %4), (select point_id from tbVM where id = %4), "
                          "iif(:ev in (61, 63, 45), mod(:k, 24) + 1, null), iif(:ev in (61, 63, 45), 10 + mod(:k, 6), "
                          "null), iif(:ev in (61, 63, 45), 40 + mod(:k, 20) * 5, null), "
                          "iif(:ev in (61, 63, 45), 1 + mod(:k, 5), null)); "
                          "k = k + 1; end end")
        .arg(first)
        .arg(last)
        .arg(kFleetTerminalBase + kVmEventsMachine)
        .arg(kFleetVmBase + kVmEventsMachine);
}

// Events of the other terminals over the same month, oldest first as a log
// grows: event k of N at k * 30 days / N after the month's start, on
// terminal j = k mod (T - 1) of the T - 1 others (machine n = j + j / 4 + 2
// carries one; every fifth machine has none). Written in the order of time,
// each index takes its rows near its last ones: a million take two or three
// minutes, where scattered over the month they took ten to eighteen.
QString vmEventsOthersBlock(int first, int last, int terminals, int count)
{
    return QStringLiteral("execute block as declare k integer = %1; declare j integer; declare n integer; "
                          "declare ev integer; declare base timestamp; begin "
                          "base = dateadd(-2592000 second to current_timestamp); "
                          "while (k <= %2) do begin "
                          "j = mod(k, %3); n = j + 1; n = n + n / 4 + 1; "
                          "ev = decode(mod(k * 13, 9), 0, 44, 1, 61, 2, 61, 3, 63, 4, 101, 5, 72, 6, 32, 7, 87, 45); "
                          "insert into tbTerminalLog (event_id, event_no, event_dt, delivery_dt, log_place, "
                          "terminal_id, vm_id, cell, amount) values (:ev, 1000000 + :k, "
                          "dateadd(cast(:k as bigint) * 2592000000 / %6 millisecond to :base), current_timestamp, "
                          "'bench', %4 + :n, %5 + :n, iif(:ev in (61, 63, 45), mod(:k, 24) + 1, null), "
                          "iif(:ev in (61, 63, 45), 40 + mod(:k, 20) * 5, null)); "
                          "k = k + 1; end end")
        .arg(first)
        .arg(last)
        .arg(terminals - 1)
        .arg(kFleetTerminalBase)
        .arg(kFleetVmBase)
        .arg(count);
}

// The page's statement: its columns and lookups over the FROM it binds.
QString vmEventsStatement(const QString& from)
{
    return QStringLiteral("select Main.id, ") + terminalEventImageExpression()
        + QStringLiteral(" as event_icon, Main.event_no, Main.event_dt, Ev.name as event_name, Main.event_descr, "
                         "Main.delivery_dt, Main.log_place, Main.cell, Nom.name as nomenclature, Main.amount, "
                         "Cs.name as creditSource, Cp.name as cardProject, Main.card_no from ")
        + from
        + QStringLiteral(" left join tbEvent Ev on Ev.id = Main.event_id "
                         "left join tbNomenclature Nom on Nom.id = Main.nomenclature_id "
                         "left join tbCreditSource Cs on Cs.id = Main.creditSource_id "
                         "left join tbCardProject Cp on Cp.id = Main.cardProject_id");
}

// One server with the fleet, the machine's month and `others` events of the
// other terminals, and a client logged in to it.
struct VmEventsSide {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<TJClient> client;
    int others = 0;
};

void vmEventsFill(VmEventsSide& s, const CommonOptions& o, int machines, int others)
{
    s.others = others;
    s.dir = std::make_unique<QTemporaryDir>();
    s.server = std::make_unique<Server>(o.server, s.dir->path(), o.sqlDir);
    s.client = std::make_unique<TJClient>();
    prepare(*s.client, s.server->port());
    const FleetCounts fleet = createFleet(*s.client, machines);
    fillInBlocks(*s.client, kVmEventsOwn, 20000, vmEventsOwnBlock);
    fillInBlocks(*s.client, others, 20000,
                 [&](int first, int last) { return vmEventsOthersBlock(first, last, fleet.withTerminal, others); });
    std::printf("%s; the machine's %d events beside %d of the other terminals\n", qPrintable(describeFleet(fleet)),
                kVmEventsOwn, others);
    std::fflush(stdout);
    // As a server finds the log when it starts.
    s.client->disconnect();
    s.server->restart();
    prepare(*s.client, s.server->port());
}

double vmEventsFetches(TJClient& c, const QString& sql, int rows, const std::vector<TQueryParam>& params)
{
    double seconds = 0;
    for (int i = 0; i < kVmEventsFetchesPerRun; ++i)
        seconds += timedFetch(c, sql, rows, params);
    return seconds;
}

} // namespace

// One statement measured on both servers, its markers blanked and its
// values in the markers' order.
struct VmEventsStatement {
    const char* what;
    QString sql;
    std::vector<TQueryParam> params;
    std::vector<double> ratios;
    std::vector<double> larges;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_vmevents");
    int small = 10000;
    int large = 1000000;
    int machines = 150;
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o,
              {{"--small", &small},
               {"--large", &large},
               {"--machines", &machines},
               {"--plan", &planDb},
               {"--sql-file", &sqlFile}},
              QStringLiteral("zx_bench_vmevents [--runs K] [--small N] [--large N] [--machines M] [--server PATH] "
                             "[--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    // The fleet's first machine is the one whose card is open; with fewer
    // than ten there is no other terminal to log the other events.
    if (small <= 0 || large <= 0 || o.runs <= 0 || machines < 10)
        fail(QStringLiteral("--small, --large and --runs must be positive, --machines at least 10"));

    try {
        VmEventsSide a, b;
        vmEventsFill(a, o, machines, small);
        vmEventsFill(b, o, machines, large);

        // The period: the month up to now, as the date filters send it.
        const QDateTime now = QDateTime::currentDateTime().addSecs(60);
        const std::vector<TQueryParam> period{
            {QStringLiteral("dt0_1"), TJValue::fromDays(DateTimeToDays(now.addDays(-31))), TFieldType::DateTime},
            {QStringLiteral("dt0_2"), TJValue::fromDays(DateTimeToDays(now)), TFieldType::DateTime}};
        const int terminal = kFleetTerminalBase + kVmEventsMachine;
        const QString from = vmEventsFrom(terminal, kFleetVmBase + kVmEventsMachine,
                                          QString::fromLatin1(kVmEventsUniqueIndex));
        const QString plan =
            QStringLiteral("PLAN JOIN (M INDEX (") + QString::fromLatin1(kVmEventsUniqueIndex) + QStringLiteral(")) ");
        if (!from.contains(plan))
            fail(QStringLiteral("the page's FROM changed: %1").arg(from));
        QString unplannedFrom = from;
        unplannedFrom.remove(plan);
        const QString filter = QStringLiteral(" and Main.event_dt between ?dt0_1  and ?dt0_2");
        std::vector<VmEventsStatement> statements = {
            {"the machine card's events page", vmEventsStatement(from), {}, {}, {}},
            {"the same without its plan", vmEventsStatement(unplannedFrom), {}, {}, {}},
            {"the terminal card's events page",
             vmEventsStatement(QStringLiteral("tbTerminalLog Main")) + QStringLiteral(" where Main.terminal_id = ")
                 + QString::number(terminal) + filter,
             {}, {}, {}},
            {"the event log of the terminal",
             vmEventsStatement(QStringLiteral("tbTerminalLog Main"))
                 + QStringLiteral(" where Main.event_id <> 1 and Main.terminal_id = ") + QString::number(terminal)
                 + filter,
             {}, {}, {}},
        };
        for (VmEventsStatement& st : statements) {
            st.sql = BlankParamMarkers(st.sql, [&](const QString& name) {
                for (const TQueryParam& p : period)
                    if (p.name == name)
                        st.params.push_back(p);
            });
            if (st.params.size() != period.size())
                fail(QStringLiteral("%1 names other parameters: %2").arg(QLatin1String(st.what), st.sql));
            for (VmEventsSide* side : {&a, &b}) {
                const int rows = selectCount(*side->client,
                                             QStringLiteral("select count(*) from (") + st.sql + QStringLiteral(")"),
                                             st.params);
                if (rows != kVmEventsOwn)
                    fail(QStringLiteral("%1 lists %2 rows over %3 other events, the machine has %4")
                             .arg(QLatin1String(st.what))
                             .arg(rows)
                             .arg(side->others)
                             .arg(kVmEventsOwn));
            }
        }
        std::printf("each statement lists the %d events; each side of a run is %d fetches\n\n", kVmEventsOwn,
                    kVmEventsFetchesPerRun);

        for (int run = 1; run <= o.runs; ++run) {
            std::printf("run %d:", run);
            for (VmEventsStatement& st : statements) {
                double s = 0, l = 0;
                inTurns(
                    run, [&] { s = vmEventsFetches(*a.client, st.sql, kVmEventsOwn, st.params); },
                    [&] { l = vmEventsFetches(*b.client, st.sql, kVmEventsOwn, st.params); });
                st.ratios.push_back(l / s);
                st.larges.push_back(l / kVmEventsFetchesPerRun);
                std::printf(" %s %.4f s, %.4f s, %.2f;", st.what, s / kVmEventsFetchesPerRun,
                            l / kVmEventsFetchesPerRun, l / s);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("\n== %d interleaved runs, medians of one fetch over %d other events against over %d:\n", o.runs,
                    b.others, a.others);
        for (const VmEventsStatement& st : statements)
            std::printf("%-34s %.4f s, ratio %.2f (min %.2f, max %.2f)\n", st.what, median(st.larges),
                        median(st.ratios), *std::min_element(st.ratios.begin(), st.ratios.end()),
                        *std::max_element(st.ratios.begin(), st.ratios.end()));
        a.client->disconnect();
        b.client->disconnect();
        a.server->stop();
        b.server->stop();
        // The server is gone, so the engine in the second mode has the
        // database to itself.
        int n = 0;
        for (const VmEventsStatement& st : statements)
            printPlanOfStoppedServer(b.dir->path(), QStringLiteral("events%1.sql").arg(++n), st.sql,
                                     QStringLiteral("%1 over %2 other events").arg(QLatin1String(st.what)).arg(b.others));
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
