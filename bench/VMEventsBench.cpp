// The events page of the machine card as its statement reaches the server:
// one machine's month of events (its terminal's log, FROM as the page binds
// it) fetched into a client table, over a log that holds 10,000 rows of other
// terminals on one server and 1,000,000 on another, both over the same month.
// The page's rows are the same on both; if an index serves them, the fetch
// takes about as long on both. zx-server runs as two processes of its own.
//
//   zx_bench_vmevents [--runs K] [--small N] [--large N] [--server PATH] [--sql DIR]
//
// Beside the page's own statement it fetches, on both servers, the same rows
// through the log's indexes of the terminal and of the machine (no plan
// given, the machine's column not masked), to show what the page's forced
// plan costs over a busy month.
//
// Each run fetches the page's rows a few times on each server, in an order
// that flips every run, and prints the seconds of each and their ratio; the
// end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"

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
// The unique key's index, named as the clients derive it.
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

// Events of the other terminals over the same month: event k on terminal
// j = k mod (T - 1) of the T - 1 others (machine n = j + j / 4 + 2 carries
// one; every fifth machine has none).
QString vmEventsOthersBlock(int first, int last, int terminals)
{
    return QStringLiteral("execute block as declare k integer = %1; declare j integer; declare n integer; "
                          "declare ev integer; begin while (k <= %2) do begin "
                          "j = mod(k, %3); n = j + 1; n = n + n / 4 + 1; "
                          "ev = decode(mod(k * 13, 9), 0, 44, 1, 61, 2, 61, 3, 63, 4, 101, 5, 72, 6, 32, 7, 87, 45); "
                          "insert into tbTerminalLog (event_id, event_no, event_dt, delivery_dt, log_place, "
                          "terminal_id, vm_id, cell, amount) values (:ev, 1000000 + :k, "
                          "dateadd(-mod(:k * 7919, 2592000) second to current_timestamp), current_timestamp, 'bench', "
                          "%4 + :n, %5 + :n, iif(:ev in (61, 63, 45), mod(:k, 24) + 1, null), "
                          "iif(:ev in (61, 63, 45), 40 + mod(:k, 20) * 5, null)); "
                          "k = k + 1; end end")
        .arg(first)
        .arg(last)
        .arg(terminals - 1)
        .arg(kFleetTerminalBase)
        .arg(kFleetVmBase);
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
                 [&](int first, int last) { return vmEventsOthersBlock(first, last, fleet.withTerminal); });
    std::printf("%s; the machine's %d events beside %d of the other terminals\n", qPrintable(describeFleet(fleet)),
                kVmEventsOwn, others);
    std::fflush(stdout);
}

double vmEventsFetches(TJClient& c, const QString& sql, int rows, const std::vector<TQueryParam>& params)
{
    double seconds = 0;
    for (int i = 0; i < kVmEventsFetchesPerRun; ++i)
        seconds += timedFetch(c, sql, rows, params);
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_vmevents");
    int small = 10000;
    int large = 1000000;
    CommonOptions o;
    parseArgs(app.arguments(), o, {{"--small", &small}, {"--large", &large}},
              QStringLiteral("zx_bench_vmevents [--runs K] [--small N] [--large N] [--server PATH] [--sql DIR]"));
    if (small <= 0 || large <= 0 || o.runs <= 0)
        fail(QStringLiteral("--small, --large and --runs must be positive"));
    constexpr int machines = 150;

    try {
        VmEventsSide a, b;
        vmEventsFill(a, o, machines, small);
        vmEventsFill(b, o, machines, large);

        // The page's period: the month up to now, as its date filter sends it.
        const QDateTime now = QDateTime::currentDateTime().addSecs(60);
        const std::vector<TQueryParam> period{
            {QStringLiteral("dt0_1"), TJValue::fromDays(DateTimeToDays(now.addDays(-31))), TFieldType::DateTime},
            {QStringLiteral("dt0_2"), TJValue::fromDays(DateTimeToDays(now)), TFieldType::DateTime}};
        const QString from = vmEventsFrom(kFleetTerminalBase + kVmEventsMachine, kFleetVmBase + kVmEventsMachine,
                                          QString::fromLatin1(kVmEventsUniqueIndex));
        // The same rows through the indexes of the terminal and the machine.
        QString indexedFrom = from;
        indexedFrom.replace(QStringLiteral("vm_id+0"), QStringLiteral("vm_id"));
        indexedFrom.replace(QStringLiteral("PLAN JOIN (M INDEX (") + QString::fromLatin1(kVmEventsUniqueIndex)
                                + QStringLiteral(")) "),
                            QString());
        if (indexedFrom.contains(QStringLiteral("PLAN")))
            fail(QStringLiteral("the page's FROM changed: %1").arg(from));
        // As the page's selection sends them: the markers' names blanked, the
        // values in the markers' order.
        std::vector<TQueryParam> params;
        const QString page = BlankParamMarkers(vmEventsStatement(from), [&](const QString& name) {
            for (const TQueryParam& p : period)
                if (p.name == name)
                    params.push_back(p);
        });
        const QString indexed = BlankParamMarkers(vmEventsStatement(indexedFrom), nullptr);
        if (params.size() != period.size())
            fail(QStringLiteral("the page's FROM names other parameters: %1").arg(from));

        const int rows = selectCount(*a.client, QStringLiteral("select count(*) from (") + page + QStringLiteral(")"),
                                     params);
        for (VmEventsSide* s : {&a, &b})
            for (const QString* sql : {&page, &indexed})
                if (selectCount(*s->client, QStringLiteral("select count(*) from (") + *sql + QStringLiteral(")"),
                                params)
                    != rows)
                    fail(QStringLiteral("the page's rows differ between the servers or the statements"));
        if (rows != kVmEventsOwn)
            fail(QStringLiteral("the page shows %1 rows, the machine has %2 events").arg(rows).arg(kVmEventsOwn));
        std::printf("the page lists %d events; each side of a run is %d fetches\n\n", rows, kVmEventsFetchesPerRun);

        std::vector<double> smalls, larges, ratios, indexedRatios, indexedLarges;
        for (int run = 1; run <= o.runs; ++run) {
            double s = 0, l = 0, si = 0, li = 0;
            inTurns(
                run,
                [&] {
                    s = vmEventsFetches(*a.client, page, rows, params);
                    si = vmEventsFetches(*a.client, indexed, rows, params);
                },
                [&] {
                    l = vmEventsFetches(*b.client, page, rows, params);
                    li = vmEventsFetches(*b.client, indexed, rows, params);
                });
            smalls.push_back(s);
            larges.push_back(l);
            ratios.push_back(l / s);
            indexedLarges.push_back(li);
            indexedRatios.push_back(li / si);
            std::printf("run %d: the page's statement %.4f s over %d other rows, %.4f s over %d, ratio %.2f; "
                        "through the terminal and machine indexes %.4f s, %.4f s, ratio %.2f\n",
                        run, s / kVmEventsFetchesPerRun, a.others, l / kVmEventsFetchesPerRun, b.others, l / s,
                        si / kVmEventsFetchesPerRun, li / kVmEventsFetchesPerRun, li / si);
            std::fflush(stdout);
        }
        std::printf("\n== %d interleaved runs, medians of one fetch: the page's statement %.4f s over %d other rows, "
                    "%.4f s over %d, ratio %.2f (min %.2f, max %.2f); through the terminal and machine indexes "
                    "%.4f s over %d, ratio %.2f\n",
                    o.runs, median(smalls) / kVmEventsFetchesPerRun, a.others,
                    median(larges) / kVmEventsFetchesPerRun, b.others, median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    median(indexedLarges) / kVmEventsFetchesPerRun, b.others, median(indexedRatios));
        a.client->disconnect();
        b.client->disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
