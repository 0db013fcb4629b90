// The binary audits at machine sizes and far beyond, every figure a ratio to
// a peer measured in the same process on the same bytes:
//  - the GPE listing against a bare pass over the records (their lengths
//    followed, their values summed), in MB/s;
//  - payment-module parsing against a bare pass over its blocks, in MB/s;
//  - rendering a parameter audit against its conversion to text alone.
// Runs are interleaved (peer, ours, peer, ours...) and the medians compared.
//
//   zx_bench_machineaudit [--runs N] [--records N]
#include "audit/formats/AuditSheet.h"
#include "audit/formats/GpeProtocol.h"
#include "audit/formats/PaymentModuleAudit.h"
#include "audit/formats/VMProtocol.h"
#include "audit/formats/VmpAudit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;

namespace {

double machineBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray machineBenchGpe(int records)
{
    QByteArray b;
    b.reserve(records * 7);
    for (int i = 0; i < records; ++i) {
        const int id = i % 3 == 0 ? 20012 + i % 72 : i % 900;
        b.append(char(id & 0xFF));
        b.append(char(id >> 8));
        b.append(char(4));
        for (int k = 0; k < 4; ++k)
            b.append(char((i >> (8 * k)) & 0xFF));
    }
    return b;
}

// GPE records: a 2-byte id and a 1-byte length; payment-module blocks: a type,
// a 2-byte length and two separator bytes after the data.
quint64 machineBenchBareRecords(const QByteArray& b, bool blocks)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b.constData());
    quint64 sum = 0;
    qsizetype p = 0;
    while (p + 3 <= b.size()) {
        const int n = blocks ? (u[p + 1] | u[p + 2] << 8) : u[p + 2];
        const qsizetype end = std::min<qsizetype>(b.size(), p + 3 + n);
        for (qsizetype i = p + 3; i < end; ++i)
            sum += u[i];
        p += 3 + n + (blocks ? 2 : 0);
    }
    return sum;
}

QByteArray machineBenchPm(int products)
{
    QByteArray out;
    for (const int type : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11}) {
        const int n = std::min(products, 16000);
        const int length = n * 4;
        out.append(char(type));
        out.append(char(length & 0xFF));
        out.append(char(length >> 8));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                out.append(char(((i * 7 + type) >> (8 * k)) & 0xFF));
        out.append("\r\n", 2);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int records = 200000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--records"))
            records = std::max(100, args[i + 1].toInt());
    }
    const QByteArray gpe = machineBenchGpe(records);
    const QByteArray pm = machineBenchPm(records / 10);

    // A description of the blocks the parameter audit carries.
    const QString s = QStringLiteral("x");
    QStringList lines;
    lines << ValuesToStr({1, 2, 2, s});
    lines << ValuesToStr({1, 1, s, s, 1});
    lines << ValuesToStr({30, s, s, s});
    lines << ValuesToStr({125, s, s, s});
    lines << ValuesToStr({30, QStringLiteral("Price"), s, 1, 0, 2, s, 1, 1});
    lines << ValuesToStr({125, QStringLiteral("Money"), s, 1, 0, 2, s, 1, 1});
    TVMProtocol protocol;
    protocol.loadFromText(lines.join(QStringLiteral("\r\n")));
    QByteArray vmp("\x01\x01\x00\x00\x01\x02\x00", 7);
    for (int i = 0; i < records / 10; ++i) {
        const char par = i % 2 ? char(125) : char(30);
        vmp.append(par);
        vmp.append(char(1));
        vmp.append(char(2));
        vmp.append(char((i >> 8) & 0xFF));
        vmp.append(char(i & 0xFF));
    }

    const TGpeProtocol table;
    std::vector<double> bareGpeMs, gpeMs, barePmMs, pmMs, textMs, renderMs;
    QElapsedTimer t;
    for (int run = 0; run < runs; ++run) {
        t.restart();
        volatile quint64 sink = machineBenchBareRecords(gpe, false);
        bareGpeMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink = quint64(table.decodeAudit(gpe).size());
        gpeMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink = machineBenchBareRecords(pm, true);
        barePmMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            TPaymentModuleAudit audit;
            audit.parse(pm);
            sink = audit.products.size();
        }
        pmMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const QString text = VmpAuditToText(vmp, QDateTime());
        textMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            TAuditSheet sheet;
            showVmpAudit(sheet, VmpAuditToText(vmp, QDateTime()), protocol, {});
            sink = quint64(sheet.cellCount());
        }
        renderMs.push_back(t.nsecsElapsed() / 1e6);
        (void)sink;
        (void)text;
    }
    const double gpeMb = gpe.size() / 1048576.0, pmMb = pm.size() / 1048576.0;
    const double bg = machineBenchMedian(bareGpeMs), g = machineBenchMedian(gpeMs);
    const double bp = machineBenchMedian(barePmMs), p = machineBenchMedian(pmMs);
    const double tx = machineBenchMedian(textMs), r = machineBenchMedian(renderMs);
    std::printf("GPE %.2f MB, payment module %.2f MB, parameter audit %lld bytes\n", gpeMb, pmMb,
                (long long)vmp.size());
    std::printf("\n%-40s %10s %10s %8s\n", "", "peer ms", "ours ms", "ratio");
    std::printf("%-40s %10.2f %10.2f %8.2f   (%.0f vs %.0f MB/s)\n", "GPE listing vs bare pass", bg, g, g / bg,
                gpeMb / (bg / 1000), gpeMb / (g / 1000));
    std::printf("%-40s %10.2f %10.2f %8.2f   (%.0f vs %.0f MB/s)\n", "payment module parse vs bare pass", bp, p,
                p / bp, pmMb / (bp / 1000), pmMb / (p / 1000));
    std::printf("%-40s %10.2f %10.2f %8.2f\n", "parameter sheet vs text alone", tx, r, r / tx);
    return 0;
}
