// The GSM chart of a terminal as the user waits for it: from creating the
// window to the first paint of the chart with the month's rows drawn, beside
// the bare fetch of the same SELECT into a client table (TJTable) on the same
// connection in the same run. zx-server runs as its own process.
//
//   zx_bench_gsm [--runs K] [--server PATH] [--sql DIR]
//
// Terminal 301's demo rows give way to a month of rows a minute apart, with
// a silence of 62 minutes every 144 minutes: some 24,600 rows and 300 breaks,
// so the chart draws about 300 runs of each measure.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "fleet/link/fmGSMSignal.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QChartView>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kGsmTerminal = 301;
constexpr int kGsmMinutes = 30 * 24 * 60;

// Opens the chart, waits for its painted rows, and closes it: the seconds.
double openChart(TJClient& client, const std::function<void(TfmGSMSignal&)>& check = {})
{
    QElapsedTimer timer;
    timer.start();
    TfmGSMSignal form(&client);
    form.terminalId = kGsmTerminal;
    form.resize(1000, 600);
    form.show();
    ViewportPainted watch(form.chartView->viewport(), [&form] { return form.table.active(); });
    processEventsUntil(&watch, [&] { return watch.painted; }, QStringLiteral("the chart was not painted"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (check)
        check(form);
    form.close();
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_gsm");
    CommonOptions o;
    parseArgs(app.arguments(), o, {}, QStringLiteral("zx_bench_gsm [--runs K] [--server PATH] [--sql DIR]"));
    if (o.runs <= 0)
        fail(QStringLiteral("--runs must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        execSql(client, QStringLiteral("delete from tbGSMLog where terminal_id = %1").arg(kGsmTerminal));
        // Minute k of the month, unless it falls in the silence of its stretch.
        fillInBlocks(client, kGsmMinutes, 20000, [](int first, int last) {
            return QStringLiteral("execute block as declare k integer = %1; declare base timestamp; begin "
                                  "base = dateadd(-30 day to current_timestamp); "
                                  "while (k <= %2) do begin "
                                  "if (mod(k, 144) >= 62) then "
                                  "insert into tbGSMLog (terminal_id, event_dt, signal, echo_interval) values "
                                  "(%3, dateadd(:k minute to :base), iif(mod(:k, 97) = 5, null, -60 - mod(:k, 40)), "
                                  "1 + mod(:k, 30) / 10.0); "
                                  "k = k + 1; end end")
                .arg(first)
                .arg(last)
                .arg(kGsmTerminal);
        });
        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        // The window's month ends where the rows do, for both sides.
        const QDateTime now = QDateTime::currentDateTime().addSecs(120);
        TfmGSMSignal::nowProvider() = [now] { return now; };

        // A first opening warms both sides and gives the statement the chart sends.
        QString sql;
        std::vector<TQueryParam> params;
        int rows = 0;
        size_t runsDrawn = 0;
        openChart(client, [&](TfmGSMSignal& form) {
            sql = form.table.sqlText();
            params = form.table.queryParams();
            rows = form.table.recordCount();
            runsDrawn = form.signalRuns().size();
        });
        if (rows < kGsmMinutes / 2 || runsDrawn < 250)
            fail(QStringLiteral("the chart drew %1 rows in %2 runs").arg(rows).arg(runsDrawn));
        timedFetch(client, sql, rows, params);
        std::printf("the chart draws %d rows in %zu runs of the signal\n", rows, runsDrawn);

        compareWithBareFetch(
            o.runs, "GSM chart", [&] { return timedFetch(client, sql, rows, params); },
            [&] { return openChart(client); },
            [&](int run, double form, double bare) {
                std::printf("run %d, %d rows: chart open to first paint %.3f s, bare fetch %.3f s, ratio %.2f\n", run,
                            rows, form, bare, form / bare);
            });
        TfmGSMSignal::nowProvider() = nullptr;
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
