// The machine monitor over a generated fleet, driven by its own refresh
// thread against zx-server as its own process. Each run measures, in an order
// that flips every run:
//  - a full load: from the start of the thread's pass that finds a data
//    version changed to the end of the tree's next paint: the versions asked,
//    the tree's and the counters' SELECTs in one batch, the shaping, the
//    hand-over to the interface thread with the tree model's reset, and the
//    paint; beside it the bare fetch of the same two SELECTs in one batch
//    into two client tables (TJTable) on the bench's connection, and the
//    interface thread's part of the load (from the hand-over's start to the
//    paint's end);
//  - passes without change: the thread asks the data versions, finds them
//    as they were and rebuilds nothing (checked by its counters); a pass's
//    cost as a part of the full load's.
//
//   zx_bench_monitor [--runs K] [--rows N] [--passes P] [--server PATH] [--sql DIR]
//
// The fleet holds N generated machines (5,000 unless given) beside the demo's
// (FleetGenerator); the login is Admin, who sees every machine; the tree shows
// the points with their machines, as the monitor opens by default.
//
// The thread runs with a period of 1 ms, so that passes follow one another;
// a pass is seen on the interface thread, where it starts with its
// synchronised reading of the monitor's filter. A pass without change is the
// time between the starts of two such passes less the thread's 1 ms sleep,
// whose own length is measured beside it (the median of as many sleeps).

#include "bench/BenchKit.h"
#include "bench/FleetGenerator.h"
#include "bench/FormBenchKit.h"

#include "fleet/kit/MonitorModel.h"
#include "fleet/machine/fmMonitor.h"

#include "framework/base/fmManager.h"
#include "framework/grid/TreeListView.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

QElapsedTimer s_monitorClock;

double monitorNow()
{
    return s_monitorClock.nsecsElapsed() / 1e9;
}

// Sees the monitor's side of its thread's passes: every synchronised call
// the thread makes arrives at the monitor as a queued call, either the
// reading of the filter that starts a pass or a hand-over (counted by the
// monitor), and the tree's paints after a hand-over.
class TMonitorPassWatch : public QObject {
public:
    explicit TMonitorPassWatch(TfmMonitor& monitor) : m_monitor(monitor) {}

    struct TStart {
        double at = 0;
        int versionRequests = 0;
    };
    std::vector<TStart> starts;
    // The last hand-over and the first paint of the tree after it.
    double handOverBegin = 0, handOverEnd = 0;
    double paintBegin = 0, paintEnd = 0;
    bool painted = false;

    void forgetHandOver()
    {
        handOverBegin = handOverEnd = paintBegin = paintEnd = 0;
        painted = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_inside)
            return false;
        if (watched == &m_monitor && event->type() == QEvent::MetaCall) {
            const int handOvers = m_monitor.handOvers();
            const int refused = m_monitor.refusedHandOvers();
            const TRefreshThread* thread = m_monitor.refreshThread();
            // The thread counts a pass's request right after this call returns.
            const int asked = thread ? thread->versionRequests() : 0;
            const double begin = monitorNow();
            pass(watched, event);
            const double end = monitorNow();
            if (m_monitor.handOvers() != handOvers) {
                handOverBegin = begin;
                handOverEnd = end;
                painted = false;
            } else if (m_monitor.refusedHandOvers() == refused) {
                starts.push_back({begin, asked});
            }
            return true;
        }
        if (event->type() == QEvent::Paint && handOverEnd > 0 && !painted) {
            QAbstractItemView* pane = m_monitor.treeList->pane(TGridPaneSide::Center);
            if (!pane || watched != pane->viewport())
                return false;
            paintBegin = monitorNow();
            pass(watched, event);
            paintEnd = monitorNow();
            painted = true;
            return true;
        }
        return false;
    }

private:
    // Delivers the event as the loop would, past this filter.
    void pass(QObject* watched, QEvent* event)
    {
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
    }

    TfmMonitor& m_monitor;
    bool m_inside = false;
};

struct TMonitorRun {
    double fullLoad = 0;
    double interfacePart = 0; // from the hand-over's start to the paint's end
    double handOver = 0;
    double paint = 0;
    double bareFetch = 0;
    double idlePass = 0;
};

class TMonitorBench {
public:
    TMonitorBench(TJClient& client, TfmMonitor& monitor, TMonitorPassWatch& watch, int machines)
        : m_client(client), m_monitor(monitor), m_watch(watch), m_machines(machines)
    {
    }

    // Waits for the first hand-over and checks the tree holds every machine.
    void waitForFirstLoad()
    {
        processEventsUntil(
            &m_watch, [&] { return m_monitor.handOvers() > 0 && m_watch.painted; },
            QStringLiteral("the monitor never showed its first load"));
        const TField* id = m_monitor.table.findField(QStringLiteral("id"));
        int machines = 0;
        for (int i = 0; id && i < m_monitor.table.recordCount(); ++i)
            machines += id->textAt(m_monitor.table.recordAt(i)).startsWith('v');
        if (machines != m_machines)
            fail(QStringLiteral("the monitor's tree holds %1 machines, not %2").arg(machines).arg(m_machines));
    }

    // The thread's pass that finds the changed version, until the tree is
    // painted again.
    void fullLoad(TMonitorRun& run)
    {
        TRefreshThread& thread = *m_monitor.refreshThread();
        pause();
        // A change the tree does not show, so every load reads the same rows.
        execSql(m_client, QStringLiteral("update tbSubdivision set name = name where id = 1"));
        const int loads = thread.loads();
        const int handOvers = m_monitor.handOvers();
        const size_t firstStart = m_watch.starts.size();
        m_watch.forgetHandOver();
        m_monitor.refreshing = false;
        processEventsUntil(
            &m_watch, [&] { return m_watch.painted; }, QStringLiteral("the monitor never painted the changed tree"));
        if (thread.loads() != loads + 1 || m_monitor.handOvers() != handOvers + 1)
            fail(QStringLiteral("a changed version gave %1 loads and %2 hand-overs, not one each")
                     .arg(thread.loads() - loads)
                     .arg(m_monitor.handOvers() - handOvers));
        // The pass that loaded is the first one let go; the loop may have
        // served the next one's start after the paint.
        size_t before = 0;
        for (size_t i = firstStart; i < m_watch.starts.size(); ++i)
            before += m_watch.starts[i].at < m_watch.handOverBegin;
        if (before != 1)
            fail(QStringLiteral("%1 passes started before the hand-over, not one").arg(before));
        const double start = m_watch.starts[firstStart].at;
        run.fullLoad = m_watch.paintEnd - start;
        run.interfacePart = m_watch.paintEnd - m_watch.handOverBegin;
        run.handOver = m_watch.handOverEnd - m_watch.handOverBegin;
        run.paint = m_watch.paintEnd - m_watch.paintBegin;
        checkTreeRows();
    }

    // The monitor's two SELECTs in one batch on the bench's connection,
    // while the thread stands.
    void bareFetch(TMonitorRun& run)
    {
        pause();
        const TMonitorFilter filter = m_monitor.filterState();
        TJTable tree, count;
        tree.JClient = &m_client;
        count.JClient = &m_client;
        const double start = monitorNow();
        tree.setSqlText(MonitorTreeSql(m_client.login(), m_client.getUserID(), filter));
        count.setSqlText(MonitorCountSql(m_client.login(), m_client.getUserID()));
        TSystemRequests(m_client).selectTables({&tree, &count}, kTimeoutSec);
        run.bareFetch = monitorNow() - start;
        m_monitor.refreshing = false;
        if (tree.recordCount() != m_machines || count.field(0)->asInteger() != m_machines)
            fail(QStringLiteral("the bare fetch read %1 machines counted as %2, not %3")
                     .arg(tree.recordCount())
                     .arg(count.field(0)->asInteger())
                     .arg(m_machines));
    }

    // passes passes in a row that find nothing changed; the median of their
    // lengths less the median of as many of the thread's sleeps.
    void idlePasses(TMonitorRun& run, int passes)
    {
        const TRefreshThread& thread = *m_monitor.refreshThread();
        m_monitor.refreshing = false;
        const int loads = thread.loads();
        const int handOvers = m_monitor.handOvers();
        const size_t first = m_watch.starts.size();
        processEventsUntil(
            &m_watch, [&] { return m_watch.starts.size() >= first + size_t(passes) + 1; },
            QStringLiteral("the monitor's thread stopped passing"));
        if (thread.loads() != loads || m_monitor.handOvers() != handOvers)
            fail(QStringLiteral("passes without change loaded %1 times and handed over %2 times")
                     .arg(thread.loads() - loads)
                     .arg(m_monitor.handOvers() - handOvers));
        std::vector<double> lengths;
        for (size_t i = first; i < first + size_t(passes); ++i) {
            const TMonitorPassWatch::TStart& a = m_watch.starts[i];
            const TMonitorPassWatch::TStart& b = m_watch.starts[i + 1];
            if (b.versionRequests != a.versionRequests + 1)
                fail(QStringLiteral("a pass without change asked the versions %1 times, not once")
                         .arg(b.versionRequests - a.versionRequests));
            lengths.push_back(b.at - a.at);
        }
        pause();
        std::vector<double> sleeps;
        for (int i = 0; i < passes; ++i) {
            const double start = monitorNow();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sleeps.push_back(monitorNow() - start);
        }
        m_monitor.refreshing = false;
        run.idlePass = median(lengths) - median(sleeps);
    }

private:
    // Holds the thread: its passes find the monitor refreshing and do
    // nothing. Returns once a pass has so started, so that none that
    // started before is still running.
    void pause()
    {
        m_monitor.refreshing = true;
        const size_t seen = m_watch.starts.size();
        processEventsUntil(
            &m_watch, [&] { return m_watch.starts.size() > seen; },
            QStringLiteral("the monitor's thread stopped passing"));
    }

    void checkTreeRows()
    {
        if (m_monitor.table.recordCount() < m_machines)
            fail(QStringLiteral("the monitor's tree has %1 rows for %2 machines")
                     .arg(m_monitor.table.recordCount())
                     .arg(m_machines));
    }

    TJClient& m_client;
    TfmMonitor& m_monitor;
    TMonitorPassWatch& m_watch;
    int m_machines;
};

struct TMonitorFigure {
    double median, min, max;
};

TMonitorFigure monitorFigure(const std::vector<double>& v)
{
    return {zx::bench::median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_monitor");
    s_monitorClock.start();
    int machines = 5000;
    int passes = 20;
    CommonOptions o;
    parseArgs(app.arguments(), o, {{"--rows", &machines}, {"--passes", &passes}},
              QStringLiteral("usage: zx_bench_monitor [--runs K] [--rows N] [--passes P] [--server PATH] [--sql DIR]"));
    if (o.runs < 1 || machines < 1 || passes < 1)
        fail(QStringLiteral("--runs, --rows and --passes must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        const FleetCounts fleet = createFleet(client, machines);
        std::printf("%s\n", qPrintable(describeFleet(fleet)));
        // The undeleted machines not at a deleted point.
        const int shown = selectCount(client, QStringLiteral("select count(*) from tbVM V left join tbPoint P on P.id = V.point_id "
                                         "where V.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0"));
        std::printf("the monitor shows %d machines; %d passes without change per run\n\n", shown, passes);
        std::fflush(stdout);

        // The monitor reads its buttons' stored state through the form manager.
        TfmManager manager(nullptr, nullptr, temp.filePath(QStringLiteral("zx.xml")));
        TfmMonitor::setRefreshPeriodMs(1);
        TfmMonitor monitor(&client);
        TMonitorPassWatch watch(monitor);
        TMonitorBench bench(client, monitor, watch, shown);
        monitor.resize(320, 800);
        monitor.show();
        bench.waitForFirstLoad();
        // A first round warms both sides.
        {
            TMonitorRun warm;
            bench.fullLoad(warm);
            bench.bareFetch(warm);
        }

        std::vector<double> loads, bares, ratios, shares, idles, idleRatios;
        std::printf("run | full load s | interface s (hand-over, paint) | bare fetch s | load / fetch | "
                    "interface share | idle pass ms | idle / load\n");
        for (int run = 1; run <= o.runs; ++run) {
            TMonitorRun r;
            inTurns(run, [&] { bench.bareFetch(r); }, [&] { bench.fullLoad(r); });
            bench.idlePasses(r, passes);
            loads.push_back(r.fullLoad);
            bares.push_back(r.bareFetch);
            ratios.push_back(r.fullLoad / r.bareFetch);
            shares.push_back(r.interfacePart / r.fullLoad);
            idles.push_back(r.idlePass);
            idleRatios.push_back(r.idlePass / r.fullLoad);
            std::printf("%3d | %11.3f | %.3f (%.3f, %.3f) | %12.3f | %12.2f | %14.0f%% | %12.2f | %.4f\n", run,
                        r.fullLoad, r.interfacePart, r.handOver, r.paint, r.bareFetch, r.fullLoad / r.bareFetch,
                        100 * r.interfacePart / r.fullLoad, 1000 * r.idlePass, r.idlePass / r.fullLoad);
            std::fflush(stdout);
        }
        const TMonitorFigure ratio = monitorFigure(ratios), share = monitorFigure(shares),
                             idleRatio = monitorFigure(idleRatios);
        std::printf("\n== %d interleaved runs, medians: full load %.3f s, bare fetch %.3f s, ratio %.2f (min %.2f, "
                    "max %.2f); interface thread %.0f%% of the load (%.0f%%-%.0f%%); a pass without change %.2f ms, "
                    "%.4f of a full load (%.4f-%.4f)\n",
                    o.runs, median(loads), median(bares), ratio.median, ratio.min, ratio.max, 100 * share.median,
                    100 * share.min, 100 * share.max, 1000 * median(idles), idleRatio.median, idleRatio.min,
                    idleRatio.max);
        std::fflush(stdout);
        monitor.close();
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
