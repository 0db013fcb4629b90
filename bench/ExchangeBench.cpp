// A full unloading of an exchange plan through zx-server: the plan's one
// element puts N goods items (100,000 unless given) through its template into
// a message file (task type 13, started as the plan card starts it and
// waited for), beside the bare fetch of the same rows into a client table on
// the same connection. zx-server runs as its own process over the demo
// database, the goods and a plan of their own added here.
//
//   zx_bench_exchange [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// A first unloading, not measured, makes and keeps every record's
// identifier; each run then times both sides in turns and prints the
// seconds and their ratio, the end the medians. An unloading that fetched
// each identifier or wrote each row on its own would show here.

#include "bench/BenchKit.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

// Beside the demo's plans, with the bit they leave free.
constexpr int kPlan = 1000;

const char* const kTemplate = "<Item>\r\n"
                              "  <Ref>#@id#</Ref>\r\n"
                              "  <DeletionMark>#isDeleted#</DeletionMark>\r\n"
                              "  <Name>#name#</Name>\r\n"
                              "  <Article>#marking#</Article>\r\n"
                              "  <FullName>#fullName#</FullName>\r\n"
                              "  <Weight>#base_weight#</Weight>\r\n"
                              "</Item>";

// The documents the plan card sends for "Полная выгрузка данных".
void unload(TJClient& client)
{
    const QString definitions = QStringLiteral(
        "<parameters><parameter><name>exchangePlan</name><type>modal</type><hidden>true</hidden>"
        "<isExpression>false</isExpression></parameter><parameter><name>unloading</name><type>checkBox</type>"
        "<value>2</value><isExpression>false</isExpression></parameter><parameter><name>loading</name>"
        "<type>checkBox</type><value>0</value><isExpression>false</isExpression></parameter></parameters>");
    const QString values =
        QStringLiteral("<params><parameter><name>exchangePlan</name><value>%1</value></parameter></params>").arg(kPlan);
    TSystemRequests requests(client);
    const int step = requests.startStepByType(13, QString(), definitions, values, false, 3600);
    const QString last = requests.getStepLastMessage(step);
    if (!last.isEmpty())
        fail(QStringLiteral("the unloading failed: %1").arg(last));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_exchange");
    int rows = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_exchange", rows);

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        fillInBlocks(client, rows, 5000, [](int first, int last) {
            return QStringLiteral("execute block as declare n integer = %1; begin "
                                  "while (n <= %2) do begin "
                                  "insert into tbNomenclature (id, isFolder, name, marking, fullName, base_weight) "
                                  "values (1000000 + :n, 0, 'Товар ' || :n || ' \"Бренд\" & Ко', 'A-' || lpad(:n, 6, '0'), "
                                  "'Товар номер ' || :n || ', полное наименование', "
                                  "iif(mod(:n, 10) = 0, null, mod(:n, 1000) / 100.0)); "
                                  "n = n + 1; end end")
                .arg(first)
                .arg(last);
        });
        execSql(client, QStringLiteral("insert into tbExchangePlan (id, name, thisNode, remoteNode, mask, outPath) "
                                       "values (%1, 'Склад', 'ZX', 'WMS', 4, 'Exchange/Out')")
                            .arg(kPlan));
        execSql(client, QStringLiteral("insert into tbExchangePlanTable (exchangePlan_id, table_id, caption, template) "
                                       "select %1, id, 'Номенклатура', '%2' from tbTable where name = 'tbNomenclature'")
                            .arg(kPlan)
                            .arg(QString::fromUtf8(kTemplate)));
        const QString out = QDir(temp.path()).absoluteFilePath(QStringLiteral("files/Exchange/Out"));
        const auto clearOut = [&] {
            for (const QFileInfo& f : QDir(out).entryInfoList(QDir::Files))
                QFile::remove(f.absoluteFilePath());
        };
        unload(client);
        qint64 bytes = 0;
        for (const QFileInfo& f : QDir(out).entryInfoList(QDir::Files))
            bytes += f.size();
        clearOut();
        std::printf("%d goods items, a message of %lld bytes\n\n", rows, qlonglong(bytes));

        // The goods the schema brings go out too: the bare fetch takes them all as well.
        const QString sql = QStringLiteral("select * from tbNomenclature");
        const int all = selectCount(client, QStringLiteral("select count(*) from tbNomenclature"));
        compareWithBareFetch(
            o.runs, "the full unloading", [&] { return timedFetch(client, sql, all); },
            [&] {
                QElapsedTimer t;
                t.start();
                unload(client);
                const double s = t.nsecsElapsed() / 1e9;
                clearOut();
                return s;
            },
            [](int run, double ours, double bare) {
                std::printf("run %d: unloading %.3f s, bare fetch %.3f s, x%.2f\n", run, ours, bare, ours / bare);
                std::fflush(stdout);
            });
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
