// The task monitor over 2,000 tasks, driven by its own refresh thread against
// zx-server as its own process, offscreen. Each run measures, in an order
// that flips every run:
//  - a pass without change: the thread asks the data version of tbStep,
//    finds it as it was and loads nothing (checked by its counters); beside
//    it the bare kind 56 of the same table on the bench's connection;
//  - a reload after one change: from the commit of a change to one task to
//    the end of the grid's next paint (the thread's version, the list's
//    SELECT, the hand-over to the interface thread and the paint); beside it
//    the bare fetch of the same SELECT into a client table (TJTable).
//
//   zx_bench_stepmonitor [--runs K] [--rows N] [--passes P] [--server PATH] [--sql DIR]
//
// The thread runs without a pause between its rounds, so that passes follow
// one another; a pass without change is the time of P of them divided by P.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/grid/GridView.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepMonitor.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

// Tasks 100001 and on, clear of the demo's.
constexpr int kTaskBase = 100000;
constexpr int kRowsPerBlock = 2000;

void createTasks(TJClient& c, int rows)
{
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n <= %2) do begin "
                              "insert into tbStep (id, name, stepGroup_id, stepType_id, errorRepeatCount, errorPause, "
                              "lastStarted, lastFinished, lastErrorDescr, stepStatus) values (%3 + :n, "
                              "'Задача ' || :n, 1 + mod(:n, 3), 1 + mod(:n, 5), mod(:n, 4), 30, "
                              "dateadd(-:n minute to current_timestamp), dateadd(-:n + 1 minute to current_timestamp), "
                              "iif(mod(:n, 9) = 0, 'Ошибка выполнения ' || :n, null), 0); "
                              "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kTaskBase);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_stepmonitor");
    int rows = 2000;
    int passes = 200;
    CommonOptions o;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--passes", &passes}},
              QStringLiteral("usage: zx_bench_stepmonitor [--runs K] [--rows N] [--passes P] [--server PATH] "
                             "[--sql DIR]"));
    if (o.runs < 1 || rows < 1 || passes < 1)
        fail(QStringLiteral("--runs, --rows and --passes must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir, {QStringLiteral("--no-timetables")});
        TJClient client;
        prepare(client, process.port());
        createTasks(client, rows);
        const int shown = selectCount(client, QStringLiteral("select count(*) from tbStep where isDeleted = 0"));
        TJClient bench;
        prepare(bench, process.port());
        TCardContext::setConnection(&client);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        TdmSync dm;
        dm.installInterfaces(nullptr);
        TfmStepMonitor::refreshPeriodMs() = 0;
        QWidget* opened = dm.fiStepMonitor->open({}, QStringLiteral("0"), false);
        auto* monitor = qobject_cast<TfmStepMonitor*>(opened);
        if (!monitor)
            fail(QStringLiteral("the monitor did not open"));
        monitor->resize(1200, 800);
        monitor->show();
        const TStepRefreshThread* thread = monitor->refreshThread();
        QObject idle;
        processEventsUntil(&idle, [&] { return thread->counters().merged.load() >= 1; },
                           QStringLiteral("the monitor's first round did not load the list"));
        if (monitor->table.recordCount() != shown)
            fail(QStringLiteral("the monitor shows %1 tasks of %2").arg(monitor->table.recordCount()).arg(shown));
        const QString sql = monitor->table.sqlText();

        std::printf("%d tasks shown; %d passes a run\n\n", shown, passes);
        compareWithBareFetch(
            o.runs, "a pass without change",
            [&] {
                QElapsedTimer t;
                t.start();
                for (int i = 0; i < passes; ++i)
                    TSystemRequests(bench).getTableVersion(QStringLiteral("tbStep"), kTimeoutSec);
                return t.nsecsElapsed() / 1e9 / passes;
            },
            [&] {
                const int loads = thread->counters().loads.load();
                const int from = thread->counters().rounds.load();
                QElapsedTimer t;
                t.start();
                processEventsUntil(&idle, [&] { return thread->counters().rounds.load() >= from + passes; },
                                   QStringLiteral("the thread stopped its rounds"));
                const double seconds = t.nsecsElapsed() / 1e9 / (thread->counters().rounds.load() - from);
                if (thread->counters().loads.load() != loads)
                    fail(QStringLiteral("a pass without change loaded the list"));
                return seconds;
            },
            [](int run, double form, double bare) {
                std::printf("run %d: a pass %.3f ms, bare kind 56 %.3f ms, ratio %.2f\n", run, form * 1e3,
                            bare * 1e3, form / bare);
            });

        int change = 0;
        compareWithBareFetch(
            o.runs, "a reload after one change",
            [&] { return timedFetch(bench, sql, shown); },
            [&] {
                const int merged = thread->counters().merged.load();
                ++change;
                execSql(bench, QStringLiteral("update tbStep set errorPause = %1 where id = %2")
                                   .arg(30 + change)
                                   .arg(kTaskBase + 1 + change % rows));
                QElapsedTimer t;
                t.start();
                QWidget* viewport = monitor->grid->pane(TGridPaneSide::Center)->viewport();
                ViewportPainted painted(viewport, [&] { return thread->counters().merged.load() > merged; });
                processEventsUntil(&painted, [&] {
                    if (thread->counters().merged.load() > merged && !painted.painted)
                        viewport->update();
                    return painted.painted;
                }, QStringLiteral("the change did not reach the grid"));
                return t.nsecsElapsed() / 1e9;
            },
            [](int run, double form, double bare) {
                std::printf("run %d: reload to paint %.3f s, bare fetch %.3f s, ratio %.2f\n", run, form, bare,
                            form / bare);
            });

        monitor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm.uninstallInterfaces();
        TCardContext::setConnection(nullptr);
        client.disconnect();
        bench.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
