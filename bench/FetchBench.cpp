// A whole list load as the user waits for it: zx-server started as its own
// process over a fresh database, N rows of ten mixed columns fetched over
// loopback into a client table. Prints rows/s and MB/s of the wire.
//
//   zx_bench_fetch [--rows N] [--runs K] [--data DIR] [--server PATH] [--sql DIR]
//
// With --data the database stays in DIR/zx.fdb after the run, so that a
// direct reader (bench/fetch runs isql-fb) can read the same rows.

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace zx;

namespace {

const QString kTable = QStringLiteral("tbBenchFetch");
// Rows written by one request: a statement the server runs in one go.
constexpr int kRowsPerBlock = 10000;
constexpr int kTimeoutSec = 3600;

QString defaultServer()
{
    const QString fromEnv = qEnvironmentVariable("ZX_SERVER_BINARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(ZX_BINARY_DIR "/appserver/main/zx-server");
}

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "zx_bench_fetch: %s\n", qPrintable(text));
    std::exit(1);
}

class Server {
public:
    Server(const QString& binary, const QString& dataDir, const QString& sqlDir)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary, {QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--demo"),
                                 QStringLiteral("--sql"), sqlDir});
        if (!m_process.waitForStarted(30000))
            fail(QStringLiteral("%1 did not start: %2").arg(binary, m_process.errorString()));
        static const QRegularExpression listening(QStringLiteral("listening on [^\\s]+:(\\d+)"));
        QByteArray output;
        const QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            output += m_process.readAll();
            const auto m = listening.match(QString::fromLocal8Bit(output));
            if (m.hasMatch()) {
                m_port = m.captured(1);
                return;
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(200);
        }
        fail(QStringLiteral("zx-server did not come up:\n") + QString::fromLocal8Bit(output));
    }
    ~Server() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    const QString& port() const { return m_port; }

private:
    QProcess m_process;
    QString m_port;
};

void prepare(TJClient& c, const QString& port)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setLogin(QStringLiteral("Admin"));
    c.setPassword(QString());
    c.setServerType(QStringLiteral("ZX"));
    c.setAppServerMinVersion(QStringLiteral("1.0.0"));
    c.setApplicationID(QStringLiteral("zx"));
    c.setClientVersion(QStringLiteral("5.12"));
}

void execSql(TJClient& c, const QString& sql)
{
    c.clearBatch();
    c.addRequest(2)->addParam(TJValue(sql));
    c.execute(kTimeoutSec);
}

// Integers of three widths, a double, a decimal, two texts (one Russian, one
// with every tenth row empty), a timestamp, a date and a flag.
void createRows(TJClient& c, int rows)
{
    execSql(c, QStringLiteral("create table %1 ("
                              "id integer not null primary key, qty integer, serial bigint, weight double precision, "
                              "price numeric(15, 2), name varchar(60), code varchar(20), docDt timestamp, "
                              "docDate date, isActive smallint)")
                   .arg(kTable));
    for (int first = 1; first <= rows; first += kRowsPerBlock) {
        const int last = std::min(rows, first + kRowsPerBlock - 1);
        execSql(c, QStringLiteral("execute block as declare n integer = %1; begin "
                                  "while (n <= %2) do begin "
                                  "insert into %3 (id, qty, serial, weight, price, name, code, docDt, docDate, isActive) "
                                  "values (:n, mod(:n, 1000), :n * 1000003, :n * 0.001, mod(:n, 100000) / 100.0, "
                                  "'Товар номер ' || :n, iif(mod(:n, 10) = 0, null, 'C' || lpad(:n, 10, '0')), "
                                  "dateadd(:n second to timestamp '2025-01-01 00:00:00'), "
                                  "dateadd(mod(:n, 365) day to date '2025-01-01'), mod(:n, 2)); "
                                  "n = n + 1; end end")
                       .arg(first)
                       .arg(last)
                       .arg(kTable));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    int runs = 3;
    QString dataDir;
    QString server = defaultServer();
    QString sqlDir = QStringLiteral(ZX_SOURCE_DIR "/appserver");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--rows") && hasValue)
            rows = args[++i].toInt();
        else if (a == QLatin1String("--runs") && hasValue)
            runs = args[++i].toInt();
        else if (a == QLatin1String("--data") && hasValue)
            dataDir = args[++i];
        else if (a == QLatin1String("--server") && hasValue)
            server = args[++i];
        else if (a == QLatin1String("--sql") && hasValue)
            sqlDir = args[++i];
        else
            fail(QStringLiteral("usage: zx_bench_fetch [--rows N] [--runs K] [--data DIR] [--server PATH] [--sql DIR]"));
    }
    if (rows < 1 || runs < 1)
        fail(QStringLiteral("--rows and --runs must be positive"));

    std::unique_ptr<QTemporaryDir> temp;
    if (dataDir.isEmpty()) {
        temp = std::make_unique<QTemporaryDir>();
        dataDir = temp->path();
    } else if (QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("zx.fdb")))) {
        fail(QStringLiteral("%1 already holds a database; the benchmark wants a fresh one").arg(dataDir));
    }
    QDir().mkpath(dataDir);

    try {
        Server process(server, dataDir, sqlDir);
        TJClient client;
        prepare(client, process.port());

        QElapsedTimer timer;
        timer.start();
        createRows(client, rows);
        std::printf("created %d rows in %.2f s\n", rows, timer.nsecsElapsed() / 1e9);

        const QString sql = QStringLiteral("select id, qty, serial, weight, price, name, code, docDt, docDate, isActive "
                                           "from %1")
                                .arg(kTable);
        double best = 0;
        qint64 bestBytes = 0;
        for (int run = 1; run <= runs; ++run) {
            TJTable table;
            table.JClient = &client;
            table.setSQL({sql});
            timer.restart();
            table.selectFromDB(kTimeoutSec);
            const double seconds = timer.nsecsElapsed() / 1e9;
            // counted from the start of the load's batch
            const qint64 bytes = client.bytesReceived();
            if (table.recordCount() != rows)
                fail(QStringLiteral("fetched %1 rows of %2").arg(table.recordCount()).arg(rows));
            std::printf("run %d: %d rows in %.3f s: %.0f rows/s, %.1f MB/s (%.1f MB on the wire)\n", run, rows,
                        seconds, rows / seconds, bytes / seconds / 1e6, bytes / 1e6);
            if (best == 0 || seconds < best) {
                best = seconds;
                bestBytes = bytes;
            }
        }
        std::printf("zx-server fetch best: %.0f rows/s, %.1f MB/s, %.3f s\n", rows / best, bestBytes / best / 1e6,
                    best);
        std::printf("query: %s\n", qPrintable(sql));
        std::fflush(stdout);
        client.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
