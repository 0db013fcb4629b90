// A large file sent through the transfer window as the user waits for it,
// beside the bare upload of the same file over the same connection in the
// same run. The window moves the bytes on a worker over a copy of the
// connection and hands its progress to the dialog through the event queue;
// this tells what that costs. zx-server runs as its own process.
//
//   zx_bench_upload [--runs K] [--mb N] [--server PATH] [--sql DIR]
//
// Each run uploads the file both ways, in an order that flips every run, into
// the server's wallpaper folder (each copy deleted again), and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "fleet/kit/fmFileProgress.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

// Bytes that do not repeat in short runs, so nothing on the way can make
// the file smaller than it is.
void writeUploadFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& ch : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ch = char(x);
    }
    for (qint64 written = 0; written < bytes;) {
        const qint64 n = qMin<qint64>(block.size(), bytes - written);
        if (f.write(block.constData(), n) != n)
            fail(QStringLiteral("cannot write %1").arg(path));
        written += n;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_upload");
    CommonOptions o;
    int megabytes = 200;
    parseArgs(app.arguments(), o, {{"--mb", &megabytes}},
              QStringLiteral("zx_bench_upload [--runs K] [--mb N] [--server PATH] [--sql DIR]"));
    if (o.runs <= 0 || megabytes <= 0)
        fail(QStringLiteral("--runs and --mb must be positive"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        TAppServerInfo info;
        TSystemRequests(client).getAppServerInfo(info, 30);
        const QString local = temp.filePath(QStringLiteral("upload.bin"));
        const qint64 bytes = qint64(megabytes) << 20;
        writeUploadFile(local, bytes);
        int copy = 0;
        const auto timed = [&](bool window) {
            const QString remote = JoinServerPath(
                info, {info.dataFolder, QStringLiteral("MmWallpaper"), QStringLiteral("bench_%1.bin").arg(++copy)});
            QElapsedTimer t;
            t.start();
            const QString stored = window ? TfmFileProgress::upload(client, local, remote, false)
                                          : TFileTransfer(client).uploadFile(local, remote, kTimeoutSec, nullptr, false);
            const double seconds = double(t.nsecsElapsed()) / 1e9;
            TSystemRequests(client).deleteServerFile(stored, 30);
            return seconds;
        };
        // A first pair warms the disk cache and the server's folder.
        timed(false);
        timed(true);
        std::vector<double> windowTimes;
        std::vector<double> bareTimes;
        for (int run = 1; run <= o.runs; ++run) {
            double window = 0;
            double bare = 0;
            inTurns(run, [&] { bare = timed(false); }, [&] { window = timed(true); });
            windowTimes.push_back(window);
            bareTimes.push_back(bare);
            std::printf("run %d: window %.3f s, bare upload %.3f s, ratio %.2f\n", run, window, bare, window / bare);
            std::fflush(stdout);
        }
        const double w = median(windowTimes);
        const double b = median(bareTimes);
        std::printf("median of %d runs, %d MB: window %.3f s (%.1f MB/s), bare upload %.3f s (%.1f MB/s), "
                    "ratio %.2f\n",
                    o.runs, megabytes, w, megabytes / w, b, megabytes / b, w / b);
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
