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

// 2,000 products in three price lists and with their statistics, machine
// events and settings: about 20,000 lines, as a large snack machine reports.
QByteArray makeReport(int products)
{
    QString r = QStringLiteral("DXS*RST0000001*VA*V0/6*1\r\nST*001*0001\r\nID1*ZXA000001*Bench*0*Hall**1\r\n"
                               "ID4*2*643*RUB\r\nVA1*421350*610*41000*58\r\nCA2*351200*512*38000*51\r\n"
                               "CA3*360000*210000*40000*110000*2960000*1710000*320000*930000\r\n"
                               "CA11*1000*40*12*28*310*95*215\r\nCA14*5000*6*6*48*48\r\nCA15*163000*0\r\n"
                               "CA17*00*1000*85\r\nCA17*01*500*40\r\n");
    static const int lists[] = {1, 2, 10};
    for (int p = 0; p < products; ++p) {
        for (int l : lists)
            r += QStringLiteral("LA1*%1*%2*%3*%4*%5\r\n").arg(l).arg(p + 1).arg(5000 + p).arg(p % 17).arg(p * 3);
        r += QStringLiteral("PA1*%1*%2*Товар %1*10*8*150*0\r\nPA2*%3*%4*%5*%6\r\nPA3*1*0*4*0\r\nPA4*0*0*9*0\r\n"
                            "PA7*%1*CA*0*%2*%3*%4*%5*%6\r\n")
                 .arg(p + 1)
                 .arg(5000 + p)
                 .arg(p * 7)
                 .arg(p * 70000)
                 .arg(p * 5)
                 .arg(p * 50000);
        r += QStringLiteral("EA1*EJJ*260301*1200\r\nMA5*SLOT%1*%2*ON\r\n").arg(p).arg(p % 9);
    }
    r += QStringLiteral("EA3*17*260307*0905*TERM01\r\nG85*A1B2\r\nSE*20000*0001\r\nDXE*1*1\r\n");
    return toCp1251(r);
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
    const QByteArray bytes = makeReport(products);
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
