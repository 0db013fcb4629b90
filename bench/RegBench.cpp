// The register form's wait, beside the engine's own speed: a register of a
// million movements grouped by two dimensions into about ten thousand rows.
// The zx side builds the register's statement, runs it through zx-server
// into a client table and turns the rows into the balance tree; the peer is
// a raw reader of ours that runs the same statement on the same database
// file with Firebird's object API in embedded mode and keeps nothing. They
// run in turns (the embedded engine holds the file for itself), the order
// flipping every run.
//
//   zx_bench_reg [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// Internal mode, started by the program itself:
//   zx_bench_reg --raw DB --sql-file FILE

#include "bench/BenchKit.h"

#include "framework/forms/RegBalanceTree.h"
#include "framework/forms/RegColumns.h"
#include "framework/forms/RegQuery.h"

#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 20000;

// ---- The raw reader ------------------------------------------------------------------

int runRaw(const QString& database, const QString& sqlFile)
{
    using namespace Firebird;
    QFile f(sqlFile);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + sqlFile);
    const QByteArray sql = f.readAll();
    IMaster* master = fb_get_master_interface();
    IUtil* util = master->getUtilInterface();
    IStatus* status = master->getStatus();
    ThrowStatusWrapper st(status);
    try {
        IProvider* provider = master->getDispatcher();
        IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
        const QByteArray path = database.toLocal8Bit();
        IAttachment* att = provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        provider->release();
        ITransaction* tra = att->startTransaction(&st, 0, nullptr);
        QElapsedTimer timer;
        timer.start();
        IStatement* stmt = att->prepare(&st, tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = stmt->getOutputMetadata(&st);
        std::vector<unsigned char> buffer(meta->getMessageLength(&st));
        IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
        qint64 rows = 0;
        quint64 sum = 0;
        while (rs->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
            ++rows;
            for (size_t i = 0; i < buffer.size(); i += 8)
                sum += buffer[i];
        }
        rs->close(&st);
        const double seconds = timer.nsecsElapsed() / 1e9;
        meta->release();
        stmt->free(&st);
        tra->commit(&st);
        att->detach(&st);
        std::printf("raw rows=%lld seconds=%.6f sum=%llu\n", (long long)rows, seconds, (unsigned long long)sum);
    } catch (const FbException& e) {
        char text[1024];
        util->formatStatus(text, sizeof text, e.getStatus());
        fail(QString::fromLocal8Bit(text));
    }
    status->dispose();
    return 0;
}

// Movements of 100 firms x 100 warehouses over two years: about 10,000
// combinations, every one with movements before and inside the period.
void createRows(TJClient& c, int rows)
{
    execSql(c, QStringLiteral("create table tbRegBench (id integer not null primary key, table_id integer, "
                              "docId integer, docNo varchar(20), docDt timestamp, docDt_ timestamp, firm_id integer, "
                              "warehouse_id integer, quantity_in numeric(15, 3), quantity_out numeric(15, 3), "
                              "primeCost numeric(15, 4))"));
    fillInBlocks(c, rows, kRowsPerBlock, [](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; begin while (n <= %2) do begin "
                              "insert into tbRegBench (id, table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                              "quantity_in, quantity_out, primeCost) values (:n, 1, :n, 'N' || :n, "
                              "dateadd(mod(:n * 7919, 730 * 1440) minute to timestamp '2023-01-01 00:00:00'), "
                              "mod(:n, 100), mod(:n / 100, 100), iif(mod(:n, 3) = 0, 0, mod(:n, 17) + 0.5), "
                              "iif(mod(:n, 3) = 0, mod(:n, 5) + 0.25, 0), 10.5); n = n + 1; end end")
            .arg(first)
            .arg(last);
    });
}

// The statement a register form with firm and warehouse as its vertical
// grouping sends for the year 2024.
struct RegStatement {
    QStringList dims = {QStringLiteral("firm_id"), QStringLiteral("warehouse_id")};
    TRegColumns none{&dims}, vert{&dims}, res{&dims};
    TSelection sel;
    TRegQueryInput in;

    RegStatement()
    {
        vert.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm"), QStringLiteral("Фирма"));
        vert.addColumn(QStringLiteral("Main.warehouse_id"), QStringLiteral("warehouse"), QStringLiteral("Склад"));
        for (const char* n : {"quantity", "amount"}) {
            const QString s = QLatin1String(n);
            for (const char* suffix : {"_0", "_in", "_out"})
                res.addColumn(QStringLiteral("Main.") + s + QLatin1String(suffix), QString(), s);
            res.addColumn(QStringLiteral("Round(Main.") + s + QStringLiteral("_0 + Main.") + s
                              + QStringLiteral("_in - Main.") + s + QStringLiteral("_out, 6)"),
                          s + QStringLiteral("_1"), s);
        }
        in.sourceTable = QStringLiteral("tbRegBench");
        in.resources = {{QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity")},
                        {QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"),
                         QStringLiteral("amount")}};
        in.horzColumns = &none;
        in.vertColumns = &vert;
        in.additionalColumns = &none;
        in.resourceColumns = &res;
        in.login = QStringLiteral("Admin");
        const TRegQuery q = BuildRegQuery(in, sel);
        sel.addParam(QStringLiteral("dt0_1"), TJValue::fromDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0))),
                     TFieldType::DateTime);
        sel.addParam(QStringLiteral("dt0_2"),
                     TJValue::fromDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))),
                     TFieldType::DateTime);
        sel.additionalWhere = QStringLiteral("(") + q.keepCondition + u')';
        sel.timeout = kTimeoutSec;
    }
    // The same text with the period written in, for the raw reader.
    QString literalSql() const
    {
        QString sql = sel.getSQL();
        sql.replace(QStringLiteral("?dt0_1"), QStringLiteral("timestamp '2024-01-01 00:00:00'"));
        sql.replace(QStringLiteral("?dt0_2"), QStringLiteral("timestamp '2024-12-31 23:59:59.9990'"));
        return sql;
    }
};

struct Measure {
    double seconds = 0;
    qint64 rows = 0;
};

Measure runZx(const QString& serverBinary, const QString& dataDir, const QString& sqlDir)
{
    Server server(serverBinary, dataDir, sqlDir);
    TJClient client;
    prepare(client, server.port());
    client.connect(kTimeoutSec);
    RegStatement s;
    TJTable table;
    table.JClient = &client;
    s.sel.setTable(&table);
    TDataSet result;
    QElapsedTimer timer;
    timer.start();
    s.sel.selectFromDB();
    TRegTreeInput in;
    in.table = &table;
    in.horzColumns = &s.none;
    in.vertColumns = &s.vert;
    in.additionalColumns = &s.none;
    in.resourceColumns = &s.res;
    BuildRegTree(in, result);
    Measure m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.rows = table.recordCount();
    s.sel.setTable(nullptr);
    return m;
}

Measure runRawProcess(const QString& self, const QString& database, const QString& sqlFile)
{
    static const QRegularExpression line(QStringLiteral("raw rows=(\\d+) seconds=([0-9.]+)"));
    const auto m = bench::runRawProcess(
        self, {QStringLiteral("--raw"), database, QStringLiteral("--sql-file"), sqlFile}, line, 3600000);
    return {m.captured(2).toDouble(), m.captured(1).toLongLong()};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_reg");
    CommonOptions o;
    int rows = 1000000;
    QString rawDb;
    QString sqlFile;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--raw", &rawDb}, {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_reg [--runs K] [--rows N] [--server PATH] [--sql DIR]"));
    if (!rawDb.isEmpty())
        return runRaw(rawDb, sqlFile);
    if (o.runs < 1 || rows < 1)
        fail(QStringLiteral("--runs and --rows must be positive"));

    QTemporaryDir temp;
    const QString dataDir = temp.path();
    const QString database = QDir(dataDir).filePath(QStringLiteral("zx.fdb"));
    const QString statementFile = QDir(dataDir).filePath(QStringLiteral("register.sql"));
    std::vector<double> ratios;
    try {
        {
            Server process(o.server, dataDir, o.sqlDir);
            TJClient client;
            prepare(client, process.port());
            QElapsedTimer timer;
            timer.start();
            createRows(client, rows);
            std::printf("created %d movements in %.1f s\n", rows, timer.nsecsElapsed() / 1e9);
            client.disconnect();
        }
        RegStatement s;
        QFile f(statementFile);
        if (!f.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + statementFile);
        f.write(s.literalSql().toUtf8());
        f.close();
        const QString self = QCoreApplication::applicationFilePath();
        for (int run = 1; run <= o.runs; ++run) {
            Measure z, r;
            inTurns(
                run, [&] { r = runRawProcess(self, database, statementFile); },
                [&] { z = runZx(o.server, dataDir, o.sqlDir); });
            if (z.rows != r.rows)
                fail(QStringLiteral("zx got %1 rows, the raw reader %2").arg(z.rows).arg(r.rows));
            ratios.push_back(z.seconds / r.seconds);
            std::printf("run %d: %lld result rows; zx (query and tree) %.3f s, raw %.3f s, ratio %.2f\n", run,
                        (long long)z.rows, z.seconds, r.seconds, ratios.back());
            std::fflush(stdout);
        }
    } catch (const Error& e) {
        fail(e.message());
    }
    std::printf("\n== %d interleaved runs: time ratio zx / raw median %.2f (min %.2f, max %.2f); target <= 1.5\n",
                o.runs, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
