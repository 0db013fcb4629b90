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
    lists.auditFile = makeReport(products);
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
