// EVA-DTS audits of 20,000 lines, every figure a ratio to a peer measured in
// the same process on the same bytes:
//  - reading the report (decoding, line split, the index of first lines, the
//    financial elements) against a bare split of the same bytes into lines;
//  - rendering the whole sheet against that bare reading, once with the
//    sales counters by price list and once with the statistics by product.
// Runs are interleaved (peer, ours, peer, ours...) and the medians compared.
//
//   zx_bench_dtsaudit [--runs N] [--products N]
#include "audit/formats/AuditSheet.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/DtsReport.h"
#include "audit/formats/EvaDtsAudit.h"
#include "bench/DtsBenchReport.h"
#include "core/text/CodePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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


qsizetype bareSplit(const QByteArray& bytes)
{
    const QString text = fromCp1251(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.size();
}

qsizetype read(const QByteArray& bytes)
{
    const TDtsReport report(fromCp1251(bytes));
    qsizetype n = report.count();
    static const char* const elements[] = {"ID101", "ID102", "MA101", "ID401", "CA201", "CA202", "CA203", "CA204",
                                           "CA301", "CA302", "CA303", "CA304", "CA305", "CA306", "CA307", "CA308",
                                           "CA309", "CA310", "CA401", "CA402", "CA403", "CA404", "VA101", "VA102",
                                           "VA103", "VA104", "DA401", "DA402", "CA1101", "CA1501", "CA1703"};
    for (const char* e : elements)
        n += getDtsElement(report, QString::fromLatin1(e)).size();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int products = 2000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--products"))
            products = std::max(10, args[i + 1].toInt());
    }
    const QByteArray bytes = MakeBenchDtsReport(products);
    TDTSProtocol dictionary;
    dictionary.loadFromText("id\tname\tlocName\tdescr\tlocDescr\tdataType\tminLength\tmaxLength\n"
                            "MA501\tSetting\tПараметр ТА\t\t\tAN\t1\t20\n");
    TEvaDtsAudit lists;
    lists.auditFile = bytes;
    TEvaDtsAudit statistics = lists;
    statistics.model.ignore_LA1 = true;
    const auto dict = [&]() -> const TDTSProtocol& { return dictionary; };

    std::printf("report: %lld lines, %.2f MB\n", (long long)TDtsReport(fromCp1251(bytes)).count(),
                bytes.size() / 1048576.0);
    std::vector<double> splitMs, readMs, listsMs, statsMs;
    int cellsLists = 0, cellsStats = 0;
    QElapsedTimer t;
    for (int run = 0; run < runs; ++run) {
        t.restart();
        volatile qsizetype sink = bareSplit(bytes);
        splitMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink = read(bytes);
        readMs.push_back(t.nsecsElapsed() / 1e6);
        (void)sink;
        {
            TAuditSheet sheet;
            t.restart();
            showEvaDtsAudit(sheet, lists, dict);
            listsMs.push_back(t.nsecsElapsed() / 1e6);
            cellsLists = sheet.cellCount();
        }
        {
            TAuditSheet sheet;
            t.restart();
            showEvaDtsAudit(sheet, statistics, dict);
            statsMs.push_back(t.nsecsElapsed() / 1e6);
            cellsStats = sheet.cellCount();
        }
    }
    const double mb = bytes.size() / 1048576.0;
    const double s = median(splitMs), r = median(readMs), l = median(listsMs), st = median(statsMs);
    std::printf("sheets: %d cells by price list, %d cells of statistics\n", cellsLists, cellsStats);
    std::printf("\n%-44s %10s %10s %8s %8s\n", "", "peer ms", "ours ms", "ratio", "target");
    std::printf("%-44s %10.2f %10.2f %8.2f %8s   (%.0f vs %.0f MB/s)\n", "read vs bare line split", s, r, r / s,
                "<= 3.00", mb / (s / 1000), mb / (r / 1000));
    // The sheet costs by its cells, not by the report's bytes: the figures
    // per thousand cells say more than a target would.
    std::printf("%-44s %10.2f %10.2f %8.2f %8s   (%.2f ms per 1,000 cells)\n", "render by price list vs read", r, l,
                l / r, "-", l / (cellsLists / 1000.0));
    std::printf("%-44s %10.2f %10.2f %8.2f %8s   (%.2f ms per 1,000 cells)\n",
                "render statistics (ignore_LA1) vs read", r, st, st / r, "-", st / (cellsStats / 1000.0));
    return 0;
}
