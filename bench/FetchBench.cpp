// A whole list load as the user waits for it, beside the engine's own speed.
// zx-server runs as its own process over one database; ten mixed columns are
// fetched over loopback into client tables (TJTable). The peer is a raw
// reader of ours that fetches the same rows from the same database file with
// Firebird's object API in embedded mode and keeps nothing. The two run in
// turns, never together: the embedded engine holds the file for itself.
//
//   zx_bench_fetch [--runs K] [--small N] [--large N] [--clients C] [--server PATH] [--sql DIR] [--keep DIR]
//                  [--reuse DIR] [--only small|large|clients]
//
// --keep leaves the database in DIR; --reuse measures over the one an earlier
// --keep left there (same --small and --large) instead of making it again,
// which is what a profiling session wants; --only measures one scenario.
//
// For each of "N rows", "large N rows" and "C clients x N rows at once" it
// prints rows/s of both, the ratio, and the peak memory of client and server
// above their idle size, sampled from /proc while the rows come. Then where a
// row's time goes, so that a regression shows its place: the processor time
// per row of the server's fetches from the engine and their encoding (from
// zx-server --answer-timings), of its sending, of the client's socket reads
// and of the rest of its load (the decoding into columns), beside the raw
// reader's fetches; and the waits of each side for the other. On a machine
// busy with other work the processes share their fair part of it, so the
// processor time of all stages together decides the ratio as much as the
// slowest stage does.
//
// Internal mode, started by the program itself:
//   zx_bench_fetch --raw DB --table T --clients C

#include "bench/BenchKit.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/wire/Stopwatch.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;
const char* const kColumns = "id, qty, serial, weight, price, name, code, docDt, docDate, isActive";

// Resident set of a process in KiB (0 when it is gone).
qint64 residentKb(qint64 pid)
{
    QFile f(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int s_sampleMs = qEnvironmentVariableIntValue("ZX_BENCH_SAMPLE_MS") > 0
                     ? qEnvironmentVariableIntValue("ZX_BENCH_SAMPLE_MS")
                     : 10;

// Samples the resident size of processes every few milliseconds and keeps
// the highest reading of each.
class MemorySampler {
public:
    explicit MemorySampler(std::vector<qint64> pids) : m_pids(std::move(pids)), m_peak(m_pids.size(), 0)
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(s_sampleMs));
            }
            sample();
        });
    }
    ~MemorySampler() { stop(); }
    void stop()
    {
        if (m_thread.joinable()) {
            m_stop.store(true);
            m_thread.join();
        }
    }
    qint64 peakKb(size_t i) const { return m_peak[i]; }

private:
    void sample()
    {
        for (size_t i = 0; i < m_pids.size(); ++i)
            m_peak[i] = std::max(m_peak[i], residentKb(m_pids[i]));
    }
    std::vector<qint64> m_pids;
    std::vector<qint64> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---- The raw reader ------------------------------------------------------------------

// Fetches every row of the table through the engine into one message buffer
// per reader and folds the bytes into a sum, so that nothing is skipped.
int runRaw(const QString& database, const QString& table, int clients)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IUtil* util = master->getUtilInterface();
    struct Reader {
        IAttachment* att = nullptr;
        ITransaction* tra = nullptr;
        IStatement* stmt = nullptr;
        IMessageMetadata* meta = nullptr;
        qint64 rows = 0;
        quint64 sum = 0;
        qint64 cpuNs = 0;
    };
    std::vector<Reader> readers(static_cast<size_t>(clients));
    const QByteArray path = database.toLocal8Bit();
    const QByteArray sql = QStringLiteral("select %1 from %2").arg(QLatin1String(kColumns), table).toLatin1();
    IStatus* status = master->getStatus();
    ThrowStatusWrapper st(status);
    try {
        IProvider* provider = master->getDispatcher();
        for (Reader& r : readers) {
            IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
            dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
            r.att = provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
            dpb->dispose();
            r.tra = r.att->startTransaction(&st, 0, nullptr);
            r.stmt = r.att->prepare(&st, r.tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            r.meta = r.stmt->getOutputMetadata(&st);
        }
        provider->release();
        const qint64 idle = residentKb(0);
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> threads;
        std::mutex failureMutex;
        QString failure;
        for (Reader& r : readers) {
            threads.emplace_back([&, rp = &r] {
                IStatus* s = master->getStatus();
                ThrowStatusWrapper w(s);
                const TStopwatch watch;
                try {
                    std::vector<unsigned char> buffer(rp->meta->getMessageLength(&w));
                    IResultSet* rs = rp->stmt->openCursor(&w, rp->tra, nullptr, nullptr, rp->meta, 0);
                    while (rs->fetchNext(&w, buffer.data()) == IStatus::RESULT_OK) {
                        ++rp->rows;
                        for (size_t i = 0; i < buffer.size(); i += 8)
                            rp->sum += buffer[i];
                    }
                    rs->close(&w);
                    rp->cpuNs = watch.elapsed().cpuNs;
                } catch (const FbException& e) {
                    char text[1024];
                    util->formatStatus(text, sizeof text, e.getStatus());
                    std::lock_guard lock(failureMutex);
                    failure = QString::fromLocal8Bit(text);
                }
                s->dispose();
            });
        }
        for (std::thread& t : threads)
            t.join();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!failure.isEmpty())
            fail(failure);
        qint64 rows = 0;
        quint64 sum = 0;
        qint64 cpuNs = 0;
        for (Reader& r : readers) {
            rows += r.rows;
            sum += r.sum;
            cpuNs += r.cpuNs;
            r.meta->release();
            r.stmt->free(&st);
            r.tra->commit(&st);
            r.att->detach(&st);
        }
        qint64 peak = 0;
        QFile f(QStringLiteral("/proc/self/status"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        std::printf("raw rows=%lld seconds=%.6f idle_kb=%lld peak_kb=%lld cpu_ns=%lld sum=%llu\n", (long long)rows,
                    seconds, (long long)idle, (long long)peak, (long long)cpuNs, (unsigned long long)sum);
    } catch (const FbException& e) {
        char text[1024];
        util->formatStatus(text, sizeof text, e.getStatus());
        fail(QString::fromLocal8Bit(text));
    }
    status->dispose();
    return 0;
}

// ---- zx-server and its client ----------------------------------------------------------

// Integers of three widths, a double, a decimal, two texts (one Russian, one
// with every tenth row empty), a timestamp, a date and a flag.
void createRows(TJClient& c, const QString& table, int rows)
{
    execSql(c, QStringLiteral("create table %1 ("
                              "id integer not null primary key, qty integer, serial bigint, weight double precision, "
                              "price numeric(15, 2), name varchar(60), code varchar(20), docDt timestamp, "
                              "docDate date, isActive smallint)")
                   .arg(table));
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n <= %2) do begin "
                              "insert into %3 (%4) "
                              "values (:n, mod(:n, 1000), :n * 1000003, :n * 0.001, mod(:n, 100000) / 100.0, "
                              "'Товар номер ' || :n, iif(mod(:n, 10) = 0, null, 'C' || lpad(:n, 10, '0')), "
                              "dateadd(:n second to timestamp '2025-01-01 00:00:00'), "
                              "dateadd(mod(:n, 365) day to date '2025-01-01'), mod(:n, 2)); "
                              "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(table, QLatin1String(kColumns));
    });
}

struct Measure {
    double seconds = 0;
    qint64 rows = 0;
    qint64 wireBytes = 0;
    qint64 clientKb = 0; // peak above idle
    qint64 serverKb = 0; // peak above idle
    // Where the rows' time went, nanoseconds summed over the clients: the
    // processor time of each stage and the waits of each side for the other.
    // The raw reader fills fetchCpu alone.
    qint64 fetchCpu = 0;
    qint64 encodeCpu = 0;
    qint64 sendCpu = 0;
    qint64 receiveCpu = 0;
    qint64 decodeCpu = 0;
    qint64 serverWait = 0; // the server's rows waiting for the client to take chunks
    qint64 clientWait = 0; // the client waiting for bytes
};

// What zx-server --answer-timings prints for an answer of so many rows (the
// warm-up's one row and the log-in's own statements print theirs too).
QRegularExpression timingLine(int rows)
{
    return QRegularExpression(
        QStringLiteral("answer timings: rows=%1 bytes=\\d+ loop_wall_ns=\\d+ loop_cpu_ns=\\d+ fetch_cpu_ns=(\\d+) "
                       "encode_cpu_ns=(\\d+) queue_wait_ns=(\\d+) send_wall_ns=\\d+ send_cpu_ns=(\\d+)")
            .arg(rows));
}

// One client load per thread, each with its own connection, all started
// together once every client has logged in.
Measure runZx(const QString& serverBinary, const QString& dataDir, const QString& sqlDir, const QString& table,
              int expectedRows, int clients)
{
    Server server(serverBinary, dataDir, sqlDir, {QStringLiteral("--answer-timings")});
    const QString sql = QStringLiteral("select %1 from %2").arg(QLatin1String(kColumns), table);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<qint64> wire(static_cast<size_t>(clients), 0);
    std::vector<TStopwatch::TSpan> load(static_cast<size_t>(clients)), receive(static_cast<size_t>(clients));
    std::vector<QString> failures(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            try {
                TJClient client;
                prepare(client, server.port());
                client.connect(kTimeoutSec);
                TJTable warm;
                warm.JClient = &client;
                warm.setSQL({QStringLiteral("select 1 from rdb$database")});
                warm.selectFromDB(kTimeoutSec);
                ++ready;
                while (!go.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                auto table = std::make_unique<TJTable>();
                table->JClient = &client;
                table->setSQL({sql});
                const TStopwatch watch;
                table->selectFromDB(kTimeoutSec);
                load[size_t(i)] = watch.elapsed();
                receive[size_t(i)] = client.receiveTimes();
                wire[size_t(i)] = client.bytesReceived();
                if (table->recordCount() != expectedRows)
                    failures[size_t(i)] = QStringLiteral("fetched %1 rows of %2").arg(table->recordCount()).arg(expectedRows);
                ++done;
                // the rows stay until every client has its own, as on screen
                while (done.load() < clients)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                client.disconnect();
            } catch (const Error& e) {
                failures[size_t(i)] = e.message();
                ++ready;
                ++done;
            }
        });
    }
    while (ready.load() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // What earlier runs freed goes back to the system first, or the rows of
    // this run would fill it unseen.
    malloc_trim(0);
    const qint64 clientIdle = residentKb(0);
    const qint64 serverIdle = residentKb(server.pid());
    MemorySampler sampler({0, server.pid()});
    QElapsedTimer timer;
    timer.start();
    go.store(true);
    while (done.load() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Measure m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    sampler.stop();
    for (std::thread& t : threads)
        t.join();
    for (const QString& f : failures)
        if (!f.isEmpty())
            fail(f);
    m.rows = qint64(expectedRows) * clients;
    for (qint64 w : wire)
        m.wireBytes += w;
    m.clientKb = sampler.peakKb(0) - clientIdle;
    m.serverKb = sampler.peakKb(1) - serverIdle;
    for (const QRegularExpressionMatch& t : server.takeLines(timingLine(expectedRows), clients, 60000)) {
        m.fetchCpu += t.captured(1).toLongLong();
        m.encodeCpu += t.captured(2).toLongLong();
        m.serverWait += t.captured(3).toLongLong();
        m.sendCpu += t.captured(4).toLongLong();
    }
    for (size_t i = 0; i < size_t(clients); ++i) {
        m.receiveCpu += receive[i].cpuNs;
        m.clientWait += receive[i].wallNs - receive[i].cpuNs;
        m.decodeCpu += load[i].cpuNs - receive[i].cpuNs;
    }
    server.stop();
    return m;
}

Measure runRawProcess(const QString& self, const QString& database, const QString& table, int clients)
{
    static const QRegularExpression line(
        QStringLiteral("raw rows=(\\d+) seconds=([0-9.]+) idle_kb=(\\d+) peak_kb=(\\d+) cpu_ns=(\\d+)"));
    const auto m = bench::runRawProcess(self,
                                 {QStringLiteral("--raw"), database, QStringLiteral("--table"), table,
                                  QStringLiteral("--clients"), QString::number(clients)},
                                 line, 600000);
    Measure r;
    r.rows = m.captured(1).toLongLong();
    r.seconds = m.captured(2).toDouble();
    r.serverKb = m.captured(4).toLongLong() - m.captured(3).toLongLong();
    r.fetchCpu = m.captured(5).toLongLong();
    return r;
}

struct Scenario {
    QString name;
    QString table;
    int rows = 0;
    int clients = 1;
    std::vector<Measure> zx;
    std::vector<Measure> raw;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_fetch");
    CommonOptions o;
    int small = 100000;
    int large = 1000000;
    int clients = 16;
    QString keep;
    QString reuse;
    QString only;
    QString rawDb;
    QString rawTable;
    parseArgs(app.arguments(), o,
              {{"--small", &small},
               {"--large", &large},
               {"--clients", &clients},
               {"--keep", &keep},
               {"--reuse", &reuse},
               {"--only", &only},
               {"--raw", &rawDb},
               {"--table", &rawTable}},
              QStringLiteral("usage: zx_bench_fetch [--runs K] [--small N] [--large N] [--clients C] "
                             "[--server PATH] [--sql DIR] [--keep DIR] [--reuse DIR] [--only small|large|clients]"));
    if (!rawDb.isEmpty())
        return runRaw(rawDb, rawTable, std::max(1, clients));
    if (o.runs < 1 || small < 1 || large < 1 || clients < 1)
        fail(QStringLiteral("--runs, --small, --large and --clients must be positive"));

    if (!only.isEmpty() && only != QLatin1String("small") && only != QLatin1String("large")
        && only != QLatin1String("clients"))
        fail(QStringLiteral("--only takes small, large or clients"));

    QTemporaryDir temp;
    const QString dataDir = !reuse.isEmpty() ? reuse : keep.isEmpty() ? temp.path() : keep;
    const bool fresh = reuse.isEmpty();
    if (fresh && QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("zx.fdb"))))
        fail(QStringLiteral("%1 already holds a database; the benchmark wants a fresh one").arg(dataDir));
    if (!fresh && !QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("zx.fdb"))))
        fail(QStringLiteral("%1 holds no database to reuse").arg(dataDir));
    QDir().mkpath(dataDir);
    const QString database = QDir(dataDir).filePath(QStringLiteral("zx.fdb"));

    std::vector<Scenario> scenarios = {
        {QStringLiteral("%1 rows").arg(small), QStringLiteral("tbBenchSmall"), small, 1, {}, {}},
        {QStringLiteral("%1 rows").arg(large), QStringLiteral("tbBenchLarge"), large, 1, {}, {}},
        {QStringLiteral("%1 clients x %2 rows").arg(clients).arg(small), QStringLiteral("tbBenchSmall"), small,
         clients, {}, {}},
    };
    if (!only.isEmpty()) {
        const int keepIndex = only == QLatin1String("small") ? 0 : only == QLatin1String("large") ? 1 : 2;
        scenarios = {scenarios[size_t(keepIndex)]};
    }
    try {
        if (fresh) {
            Server process(o.server, dataDir, o.sqlDir);
            TJClient client;
            prepare(client, process.port());
            QElapsedTimer timer;
            timer.start();
            createRows(client, QStringLiteral("tbBenchSmall"), small);
            createRows(client, QStringLiteral("tbBenchLarge"), large);
            std::printf("created %d + %d rows in %.1f s\n", small, large, timer.nsecsElapsed() / 1e9);
            client.disconnect();
        }
        const QString self = QCoreApplication::applicationFilePath();
        for (int run = 1; run <= o.runs; ++run) {
            for (Scenario& s : scenarios) {
                inTurns(
                    run, [&] { s.raw.push_back(runRawProcess(self, database, s.table, s.clients)); },
                    [&] { s.zx.push_back(runZx(o.server, dataDir, o.sqlDir, s.table, s.rows, s.clients)); });
                const Measure& z = s.zx.back();
                const Measure& r = s.raw.back();
                std::printf("run %d, %s: zx %.0f rows/s, raw %.0f rows/s, ratio %.2f; server +%.1f MB, client "
                            "+%.1f MB, %.1f MB on the wire\n",
                            run, qPrintable(s.name), z.rows / z.seconds, r.rows / r.seconds,
                            (z.rows / z.seconds) / (r.rows / r.seconds), z.serverKb / 1024.0, z.clientKb / 1024.0,
                            z.wireBytes / 1e6);
                std::fflush(stdout);
            }
        }
    } catch (const Error& e) {
        fail(e.message());
    }

    std::printf("\n== %d interleaved runs, medians; %d cores (%s)\n", o.runs, QThread::idealThreadCount(),
                "other work on the machine shows in both columns alike");
    std::printf("%-26s %12s %12s %7s %9s %9s %11s %11s %9s\n", "", "zx rows/s", "raw rows/s", "ratio", "min", "max",
                "server MB", "client MB", "raw MB");
    double cost100k = 0;
    double cost1m = 0;
    for (const Scenario& s : scenarios) {
        std::vector<double> zr, rr, ratio, server, clientMb, rawMb, bytesRatio;
        for (size_t i = 0; i < s.zx.size(); ++i) {
            zr.push_back(s.zx[i].rows / s.zx[i].seconds);
            rr.push_back(s.raw[i].rows / s.raw[i].seconds);
            ratio.push_back(zr.back() / rr.back());
            server.push_back(s.zx[i].serverKb / 1024.0);
            clientMb.push_back(s.zx[i].clientKb / 1024.0);
            rawMb.push_back(s.raw[i].serverKb / 1024.0);
            if (s.zx[i].wireBytes > 0)
                bytesRatio.push_back(double(s.zx[i].clientKb) * 1024.0 / double(s.zx[i].wireBytes));
        }
        std::printf("%-26s %12.0f %12.0f %7.2f %9.2f %9.2f %11.1f %11.1f %9.1f\n", qPrintable(s.name), median(zr),
                    median(rr), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()), *std::max_element(server.begin(), server.end()),
                    *std::max_element(clientMb.begin(), clientMb.end()), *std::max_element(rawMb.begin(), rawMb.end()));
        // Memory that earlier runs freed may serve a later one unseen: the
        // highest reading is the one that shows the rows' cost.
        if (s.clients == 1)
            std::printf("%-26s client memory / wire bytes: %.2f\n", "",
                        *std::max_element(bytesRatio.begin(), bytesRatio.end()));
        if (s.clients == 1 && s.rows == small)
            cost100k = 1.0 / median(zr);
        if (s.clients == 1 && s.rows == large)
            cost1m = 1.0 / median(zr);
    }
    std::printf("\nwhere a row's time goes, microseconds per row (medians of the runs): processor time of each "
                "stage;\nthe waits are the server's rows waiting for the client to take its chunks and the client "
                "waiting for bytes\n");
    std::printf("%-26s %7s %7s %7s %8s %7s %10s %12s %12s\n", "", "fetch", "encode", "send", "receive", "decode",
                "raw fetch", "server wait", "client wait");
    for (const Scenario& s : scenarios) {
        auto perRow = [&](const std::vector<Measure>& ms, qint64 Measure::*field) {
            std::vector<double> v;
            for (const Measure& m : ms)
                v.push_back(double(m.*field) / 1000.0 / double(std::max<qint64>(1, m.rows)));
            return median(v);
        };
        std::printf("%-26s %7.2f %7.2f %7.2f %8.2f %7.2f %10.2f %12.2f %12.2f\n", qPrintable(s.name),
                    perRow(s.zx, &Measure::fetchCpu), perRow(s.zx, &Measure::encodeCpu),
                    perRow(s.zx, &Measure::sendCpu), perRow(s.zx, &Measure::receiveCpu),
                    perRow(s.zx, &Measure::decodeCpu), perRow(s.raw, &Measure::fetchCpu),
                    perRow(s.zx, &Measure::serverWait), perRow(s.zx, &Measure::clientWait));
    }
    if (cost100k > 0 && cost1m > 0)
        std::printf("cost per row at %d rows / at %d rows: %.2f\n", large, small, cost1m / cost100k);
    std::printf("server and client MB: peak resident size above idle (highest of the runs)\n");
    return 0;
}
