// The temperature chart of a terminal as the user waits for it: from the
// request to the first paint of the chart with the year's readings drawn,
// beside the bare fetch of the same log rows into a client table (TJTable)
// on the same connection in the same run. zx-server runs as its own process.
//
//   zx_bench_thermode [--runs K] [--server PATH] [--sql DIR]
//
// Terminal 310's demo readings give way to a year of readings five minutes
// apart from ten sensors (0 to 9), with an hour and a half of silence every
// two days: some 1,030,000 rows, each sensor's line broken into about 180 runs.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "fleet/link/fmThermodeGraph.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "framework/controls/DateInterval.h"

#include <QChartView>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kTgTerminal = 310;
constexpr int kTgSteps = 365 * 24 * 12;

// Opens the chart over the year, waits for its painted rows, and closes it:
// the seconds from the request on.
double openThermodeChart(TJClient& client, const std::function<void(TfmThermodeGraph&)>& check = {})
{
    TfmThermodeGraph form(&client);
    form.Timer1->stop();
    form.terminalId = kTgTerminal;
    form.edDate->SetAutoSetting(TDateAutoSetting::dasNone);
    form.edDate->SetDates(QDate::currentDate().addDays(-366), QDate::currentDate());
    form.resize(1000, 600);
    form.show();
    QElapsedTimer timer;
    timer.start();
    ViewportPainted watch(form.chartView->viewport(), [&form] { return form.tbLog.active(); });
    form.buildChart();
    form.chartView->viewport()->update();
    processEventsUntil(&watch, [&] { return watch.painted; }, QStringLiteral("the chart was not painted"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (check)
        check(form);
    form.reject();
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_thermode");
    CommonOptions o;
    parseArgs(app.arguments(), o, {}, QStringLiteral("zx_bench_thermode [--runs K] [--server PATH] [--sql DIR]"));
    if (o.runs <= 0)
        fail(QStringLiteral("--runs must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        execSql(client, QStringLiteral("delete from tbThermodeLog where terminal_id = %1").arg(kTgTerminal));
        // Step k of the year for each sensor, unless it falls in the silence
        // of its two days.
        fillInBlocks(client, kTgSteps, 5000, [](int first, int last) {
            return QStringLiteral("execute block as declare k integer = %1; declare s integer; declare base "
                                  "timestamp; begin base = dateadd(-365 day to current_timestamp); "
                                  "while (k <= %2) do begin "
                                  "if (mod(k, 576) >= 18) then begin s = 0; while (s < 10) do begin "
                                  "insert into tbThermodeLog (terminal_id, event_dt, thermode_no, temperature) values "
                                  "(%3, dateadd(:k * 5 minute to :base), :s, :s * 3 + mod(:k, 40) / 10.0); "
                                  "s = s + 1; end end "
                                  "k = k + 1; end end")
                .arg(first)
                .arg(last)
                .arg(kTgTerminal);
        });
        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));

        QString sql;
        std::vector<TQueryParam> params;
        int rows = 0;
        size_t runsDrawn = 0;
        openThermodeChart(client, [&](TfmThermodeGraph& form) {
            sql = form.tbLog.sqlText();
            params = form.tbLog.queryParams();
            rows = form.tbLog.recordCount();
            for (const TChartRuns::TLine& line : form.runs->lines())
                runsDrawn += line.runs.size();
        });
        if (rows < kTgSteps * 9 || runsDrawn < 1000)
            fail(QStringLiteral("the chart drew %1 rows in %2 runs").arg(rows).arg(runsDrawn));
        timedFetch(client, sql, rows, params);
        std::printf("the chart draws %d rows in %zu runs\n", rows, runsDrawn);

        compareWithBareFetch(
            o.runs, "temperature chart", [&] { return timedFetch(client, sql, rows, params); },
            [&] { return openThermodeChart(client); },
            [&](int run, double form, double bare) {
                std::printf("run %d, %d rows: request to painted chart %.3f s, bare fetch %.3f s, ratio %.2f\n", run,
                            rows, form, bare, form / bare);
            });
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
