// The point state board (fiPointState) over the generated fleet, grouped by
// point with every line on (the operators, the loadings, the sales), through
// zx-server in the same run:
//  - a full refresh until every box in view is painted, beside the bare fetch
//    of its five statements in one batch on the same connection;
//  - the interface thread's part of a thread update (model build and
//    drawing of the rows the thread loaded);
//  - an idle round of the refresh thread (the data versions, one request,
//    nothing loaded: checked by the thread's counters);
//  - one tick of the state alternation (every box's tiles redrawn);
// the last three as ratios to the full refresh.
//
//   zx_bench_pointstate [--runs K] [--machines M] [--server PATH] [--sql DIR]
//
// The boxes lie on a grid of 25 columns, as a user lays them out.

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"
#include "bench/FormBenchKit.h"

#include "logistics/board/fmPointState.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/DateInterval.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kColumns = 25;

std::vector<int> paintCounts(const TfmPointState& b)
{
    std::vector<int> counts;
    for (const TPointStateBox* box : b.boxes)
        counts.push_back(box->paints);
    return counts;
}

// Every box in view has painted since its count was taken.
bool boardPainted(const TfmPointState& b, const std::vector<int>& before)
{
    if (b.boxes.size() != int(before.size()))
        return false;
    for (int i = 0; i < b.boxes.size(); ++i)
        if (!b.boxes[i]->visibleRegion().isEmpty() && b.boxes[i]->paints <= before[size_t(i)])
            return false;
    return true;
}

// A full refresh until every box in view is painted, all its rows fetched
// anew: its seconds.
double refreshUntilPainted(TfmPointState& b)
{
    QElapsedTimer t;
    t.start();
    std::vector<int> before = paintCounts(b);
    // Every row travels, as for the bare peer: held versions would make the
    // server answer "unchanged".
    for (TJTable* t : {&b.tbSubdivision, &b.tbPoint, &b.tbVM, &b.tbSale, &b.tbEmployee})
        t->setDataVersion(QString());
    b.fullRefresh();
    // Boxes made by this build have painted nothing yet.
    before.resize(size_t(b.boxes.size()), 0);
    QObject idle;
    processEventsUntil(&idle, [&] { return boardPainted(b, before); },
                       QStringLiteral("the board never painted its boxes"));
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_pointstate");
    int machines = 5000;
    CommonOptions o;
    parseArgs(app.arguments(), o, {{"--machines", &machines}},
              QStringLiteral("usage: zx_bench_pointstate [--runs K] [--machines M] [--server PATH] [--sql DIR]"));
    if (o.runs < 1 || machines < 1)
        fail(QStringLiteral("--runs and --machines must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        QElapsedTimer making;
        making.start();
        const FleetCounts fleet = createFleet(client, machines);
        const FleetSalesCounts sales = createFleetSales(client, machines);
        client.disconnect();
        process.restart();
        prepare(client, process.port());
        std::printf("%s\n%s (made in %.0f s)\n\n", qPrintable(describeFleet(fleet)),
                    qPrintable(describeFleetSales(sales)), making.nsecsElapsed() / 1e9);
        std::fflush(stdout);

        TJClient bench;
        prepare(bench, process.port());
        TCardContext::setConnection(&client);
        {
            FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
            QObject owner;
            // The board alone: the rest of its subsystem plays no part here.
            TFmInterface& fi = *registerPointState(&owner);
            QString map;
            for (int p = 1; p <= fleet.points; ++p) {
                const int k = p - 1;
                map += QStringLiteral("%1;%2;%3;200;150\r\n")
                           .arg(kFleetPointBase + p)
                           .arg(10 + (k % kColumns) * 210)
                           .arg(10 + (k / kColumns) * 160);
            }
            fi.putValue(QStringLiteral("point_map"), map);
            fi.putValue(QStringLiteral("show_operator"), true);
            fi.putValue(QStringLiteral("show_operator_phone"), true);
            // The thread stays idle while the refreshes are measured.
            TfmPointState::refreshPeriodMs() = 3600 * 1000;

            auto* b = qobject_cast<TfmPointState*>(fi.open({}, QString(), false));
            if (!b)
                fail(QStringLiteral("the board did not open"));
            b->resize(1600, 1000);
            b->show();
            QObject idle;
            processEventsUntil(&idle, [&] { return b->refreshThread() != nullptr; },
                               QStringLiteral("the board never made its first load"));
            if (b->containers.size() < fleet.points)
                fail(QStringLiteral("the board shows %1 boxes of %2 points").arg(b->containers.size()).arg(fleet.points));

            // The bare peer: the same five statements in one batch.
            TJTable s, p, v, sale, e;
            for (TJTable* t : {&s, &p, &v, &sale, &e})
                t->JClient = &bench;
            const auto bareFetch = [&] {
                const std::vector<TJTable*> batch = b->buildQueries(s, p, v, sale, e, Today());
                for (TJTable* t : batch)
                    t->setDataVersion(QString());
                QElapsedTimer t;
                t.start();
                TSystemRequests(bench).selectTablesByVersion(std::vector<TQueryDataset*>(batch.begin(), batch.end()),
                                                             kTimeoutSec);
                const double seconds = t.nsecsElapsed() / 1e9;
                if (v.recordCount() != b->tbVM.recordCount())
                    fail(QStringLiteral("the bare fetch gave %1 machines, the board %2")
                             .arg(v.recordCount())
                             .arg(b->tbVM.recordCount()));
                return seconds;
            };
            bareFetch();
            refreshUntilPainted(*b);

            std::vector<double> refreshes;
            compareWithBareFetch(
                o.runs, "full refresh", bareFetch,
                [&] {
                    const double seconds = refreshUntilPainted(*b);
                    refreshes.push_back(seconds);
                    return seconds;
                },
                [](int run, double form, double bareSeconds) {
                    std::printf("run %d: full refresh to painted boxes %.3f s, bare fetch of its five statements "
                                "%.3f s, ratio %.2f\n",
                                run, form, bareSeconds, form / bareSeconds);
                });
            const double refresh = median(refreshes);

            // The interface thread's part of an update: the rows as the thread hands them over.
            std::vector<double> updates;
            for (int run = 1; run <= o.runs; ++run) {
                TPointStateRows rows = TfmPointState::readRows(s, p, v, sale, e);
                QElapsedTimer t;
                t.start();
                if (!b->applyThreadRound(rows))
                    fail(QStringLiteral("the board refused the thread's rows"));
                updates.push_back(t.nsecsElapsed() / 1e9);
            }

            // An idle round: what the thread sends, on the same connection, and the
            // thread's own counters over rounds of its own.
            std::vector<double> idles;
            QStringList names;
            for (TJTable* t : {&s, &p, &v, &sale, &e})
                GetSQLTables(t->sqlText(), names);
            names.removeDuplicates();
            names.sort();
            for (int run = 1; run <= o.runs; ++run) {
                QElapsedTimer t;
                t.start();
                TSystemRequests(bench).getTableVersionsText(names, kTimeoutSec);
                idles.push_back(t.nsecsElapsed() / 1e9);
            }

            // One tick of the alternation.
            std::vector<double> ticks;
            for (int run = 1; run <= o.runs; ++run) {
                QElapsedTimer t;
                t.start();
                b->blinkTick();
                ticks.push_back(t.nsecsElapsed() / 1e9);
            }
            b->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            // The thread's idle rounds: versions asked, nothing loaded after the first.
            TfmPointState::refreshPeriodMs() = 50;
            auto* watched = qobject_cast<TfmPointState*>(fi.open({}, QString(), false));
            if (!watched)
                fail(QStringLiteral("the board did not open again"));
            processEventsUntil(&idle, [&] {
                return watched->refreshThread() && watched->refreshThread()->counters().rounds.load() >= 6;
            }, QStringLiteral("the thread never went round"));
            const int loads = watched->refreshThread()->counters().loads.load();
            const int rounds = watched->refreshThread()->counters().rounds.load();
            watched->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (loads > 1)
                fail(QStringLiteral("%1 idle rounds loaded %2 times").arg(rounds).arg(loads));

            const double update = median(updates), idleRound = median(idles), tick = median(ticks);
            std::printf("\nfull refresh (median) %.3f s over %d boxes\n", refresh, int(fleet.points));
            std::printf("interface thread's part of an update %.3f s, ratio to the full refresh %.3f\n", update,
                        update / refresh);
            std::printf("idle round (the versions) %.4f s, ratio %.4f; the thread went %d rounds with %d load(s)\n",
                        idleRound, idleRound / refresh, rounds, loads);
            std::printf("alternation tick %.3f s, ratio %.3f\n", tick, tick / refresh);
        }
        TCardContext::setConnection(nullptr);
        client.disconnect();
        bench.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
