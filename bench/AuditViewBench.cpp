// The audit page's first paint of a 20,000-line EVA-DTS sheet, as a ratio to
// building the sheet from the report in the same process: the view takes the
// written sheet (its rows, widths and title heights) and paints its first
// screen offscreen. Runs are interleaved (build, paint, build, paint...) and
// the medians compared; once with the sales counters by price list and once
// with the statistics by product, the larger sheet.
//
//   zx_bench_auditview [--runs N] [--products N]
#include "audit/AuditSheetView.h"
#include "audit/formats/AuditFormatsServices.h"
#include "bench/DtsBenchReport.h"
#include "core/text/CodePage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}


} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    int products = 2000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--products"))
            products = std::max(10, args[i + 1].toInt());
    }
    TDTSProtocol dictionary;
    dictionary.loadFromText("id\tname\tlocName\tdescr\tlocDescr\tdataType\tminLength\tmaxLength\n"
                            "MA501\tSetting\tПараметр ТА\t\t\tAN\t1\t20\n");
    const auto dict = [&]() -> const TDTSProtocol& { return dictionary; };
    TEvaDtsAudit lists;
    lists.auditFile = MakeBenchDtsReport(products);
    TEvaDtsAudit statistics = lists;
    statistics.model.ignore_LA1 = true;
    std::printf("report: %lld lines, %.2f MB\n", (long long)TDtsReport(fromCp1251(lists.auditFile)).count(),
                lists.auditFile.size() / 1048576.0);

    std::printf("\n%-40s %10s %10s %8s %8s\n", "", "build ms", "paint ms", "ratio", "target");
    for (const TEvaDtsAudit* audit : {&lists, &statistics}) {
        std::vector<double> buildMs, paintMs;
        int cells = 0, rows = 0;
        QElapsedTimer t;
        for (int run = 0; run < runs; ++run) {
            TAuditSheet sheet;
            t.restart();
            showEvaDtsAudit(sheet, *audit, dict);
            buildMs.push_back(t.nsecsElapsed() / 1e6);
            cells = sheet.cellCount();
            rows = sheet.usedRows();

            TAuditSheetView view(&sheet);
            view.resize(1400, 800);
            t.restart();
            view.reload();
            const QImage first = view.grab().toImage();
            paintMs.push_back(t.nsecsElapsed() / 1e6);
            if (first.isNull())
                return 1;
        }
        const double b = median(buildMs), p = median(paintMs);
        char label[80];
        std::snprintf(label, sizeof label, "%s (%d rows, %d cells)", audit == &lists ? "by price list" : "statistics",
                      rows, cells);
        std::printf("%-40s %10.2f %10.2f %8.2f %8s\n", label, b, p, p / b, "<= 1.00");
    }
    return 0;
}
