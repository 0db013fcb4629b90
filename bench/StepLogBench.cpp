// A page of a long task log through zx-server: the newest page (request kind
// 37, as the task monitor's first load asks it) and a page from the middle
// (kind 38, paging back from a line half way down), beside reading the same
// 100 lines straight from the log file in this process, seeking to them and
// decoding them. zx-server runs as its own process over a data folder whose
// log of one task holds N lines (1,000,000 unless given).
//
//   zx_bench_steplog [--runs K] [--rows N] [--pages P] [--server PATH] [--sql DIR]
//
// Each run asks P pages (200 unless given) of each kind on each side, in an
// order that flips every run, and prints the seconds and ratios; the end
// gives the medians. A server that read the whole file for a page would
// show a ratio growing with N.

#include "bench/BenchKit.h"

#include "core/connection/JClient.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "core/wire/Request.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kTask = 1;
constexpr int kPage = 100;

// Every line is as long as every other, so line k starts at k * length.
QByteArray logLine(const QByteArray& head, int k)
{
    return head + toCp1251(QStringLiteral("Строка %1").arg(k, 7, 10, QLatin1Char('0'))) + "\r\n";
}

// The page a client gets: kind 37 without a position, or kind 38 before one.
QString serverPage(TJClient& client, int kind, qint64 shift)
{
    TRequest* r = client.addRequest(uint16_t(kind));
    r->addParam(TJValue(kTask));
    r->addParam(TJValue(kind == 37 ? QString() : QStringLiteral("step%1.log").arg(kTask)));
    r->addParam(TJValue(shift));
    const auto batch = client.execute(kTimeoutSec);
    return batch->request(0)->resultParam(0).toString();
}

// The same 100 lines read straight from the file.
QStringList filePage(QFile& file, qint64 from, qint64 length)
{
    file.seek(from);
    const QByteArray bytes = file.read(length * kPage);
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            lines << fromCp1251(line.chopped(1));
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_steplog");
    int rows = 1000000;
    int pages = 200;
    CommonOptions o;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--pages", &pages}},
              QStringLiteral("zx_bench_steplog [--runs K] [--rows N] [--pages P] [--server PATH] [--sql DIR]"));
    if (rows < 2 * kPage || pages <= 0 || o.runs <= 0)
        fail(QStringLiteral("--rows must be at least 200, --pages and --runs positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        const QString logs = QDir(temp.path()).absoluteFilePath(QStringLiteral("files/Logs"));
        QDir().mkpath(logs);
        QFile file(QDir(logs).absoluteFilePath(QStringLiteral("step%1.log").arg(kTask)));
        const QByteArray head =
            QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")).toLatin1() + "\ti\t\t\t\t\t";
        const qint64 length = logLine(head, 0).size();
        {
            if (!file.open(QIODevice::WriteOnly))
                fail(QStringLiteral("cannot write %1").arg(file.fileName()));
            QByteArray block;
            for (int k = 0; k < rows; ++k) {
                block += logLine(head, k);
                if (block.size() > (1 << 20)) {
                    file.write(block);
                    block.clear();
                }
            }
            file.write(block);
            file.close();
        }
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        TJClient client;
        prepare(client, process.port());

        const qint64 middle = qint64(rows / 2) * length;
        const auto check = [&](const QString& page, int firstLine) {
            const QStringList lines = page.split(QStringLiteral("\r\n"));
            const QString first = QStringLiteral("Строка %1").arg(firstLine, 7, 10, QLatin1Char('0'));
            if (lines.size() != kPage || !lines.front().endsWith(first))
                fail(QStringLiteral("the server's page does not start at line %1: %2").arg(firstLine).arg(lines.front()));
        };
        check(serverPage(client, 37, 0), rows - kPage);
        check(serverPage(client, 38, middle), rows / 2 - kPage);
        std::printf("a log of %d lines, %lld bytes; %d pages of each kind a run\n\n", rows,
                    qlonglong(qint64(rows) * length), pages);

        std::vector<double> newest, back, fileNewest, fileBack;
        for (int run = 1; run <= o.runs; ++run) {
            double sNewest = 0, sBack = 0, sFileNewest = 0, sFileBack = 0;
            QElapsedTimer t;
            inTurns(
                run,
                [&] {
                    t.start();
                    for (int i = 0; i < pages; ++i)
                        filePage(file, qint64(rows - kPage) * length, length);
                    sFileNewest = t.nsecsElapsed() / 1e9;
                    t.start();
                    for (int i = 0; i < pages; ++i)
                        filePage(file, middle - kPage * length, length);
                    sFileBack = t.nsecsElapsed() / 1e9;
                },
                [&] {
                    t.start();
                    for (int i = 0; i < pages; ++i)
                        serverPage(client, 37, 0);
                    sNewest = t.nsecsElapsed() / 1e9;
                    t.start();
                    for (int i = 0; i < pages; ++i)
                        serverPage(client, 38, middle);
                    sBack = t.nsecsElapsed() / 1e9;
                });
            std::printf("run %d: newest page %.4f s (file %.4f s, x%.1f), middle page %.4f s (file %.4f s, x%.1f)\n",
                        run, sNewest, sFileNewest, sNewest / sFileNewest, sBack, sFileBack, sBack / sFileBack);
            std::fflush(stdout);
            newest.push_back(sNewest);
            back.push_back(sBack);
            fileNewest.push_back(sFileNewest);
            fileBack.push_back(sFileBack);
        }
        std::printf("\nmedian: newest page %.4f s against the file's %.4f s (x%.1f); middle page %.4f s against "
                    "%.4f s (x%.1f)\n",
                    median(newest), median(fileNewest), median(newest) / median(fileNewest), median(back),
                    median(fileBack), median(back) / median(fileBack));
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
