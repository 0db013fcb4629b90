// The history of a goods batch as the user waits for it: from the open call
// of its entity interface to the painted tree, for an outgoing row whose
// item, batch and warehouse carry N earlier movements, beside the bare fetch
// of the trace statement the form sends into a client table (TJTable) on the
// same connection in the same run. zx-server runs as its own process over
// the demo database.
//
//   zx_bench_batchhistory [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "stock/registers/BatchHistory.h"
#include "stock/registers/RegMovingInterfaces.h"
#include "stock/registers/fmRegMovingHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;
constexpr int kWarehouse = 9990;

// A warehouse of its own whose chips of one batch came in and went out in
// turns, a movement a minute: odd rows bring 3 in, even rows take 2 out, so
// the open batches pile up as the replay goes. The traced row, the last,
// takes 10.
qint64 createMovements(TJClient& c, int rows)
{
    execSql(c, QStringLiteral("insert into tbWarehouse (id, name) values (%1, 'Склад замера')").arg(kWarehouse));
    const QString entrance = QStringLiteral("(select id from tbTable where name = 'tbDocEntrance')");
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; declare t integer; begin "
                              "select id from tbTable where name = 'tbDocEntrance' into :t; "
                              "while (n <= %2) do begin "
                              "insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                              "nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, "
                              "quantity_out) values (:t, 990000 + :n, 'З-' || :n, dateadd(:n minute to timestamp "
                              "'2024-01-01 00:00:00'), 1, %3, 14, 1, null, 'B-1', 10, "
                              "iif(mod(:n, 2) = 1, 3, null), iif(mod(:n, 2) = 0, 2, null)); "
                              "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kWarehouse);
    });
    execSql(c, QStringLiteral("insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                              "nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, "
                              "quantity_out) values (%1, 999999, 'З-последний', dateadd(%2 minute to timestamp "
                              "'2024-01-01 00:00:00'), 1, %3, 14, 1, null, 'B-1', 10, null, 10)")
                   .arg(entrance)
                   .arg(rows + 1)
                   .arg(kWarehouse));
    return selectCount(c, QStringLiteral("select max(id) from tbRegWarehouse where warehouse_id = %1").arg(kWarehouse));
}

QVariantList historyValues(qint64 rowId)
{
    return {QStringLiteral("parentFmInterface"), QStringLiteral("fiRegMoving"),
            QStringLiteral("source_regTableName"), QStringLiteral("tbRegWarehouse"),
            QStringLiteral("posting_docJourn_id"), QStringLiteral("B-1"),
            QStringLiteral("source_doc_id"), QString(),
            QStringLiteral("source_reg_id"), rowId,
            QStringLiteral("edGoods.Text"), QStringLiteral("Чипсы"),
            QStringLiteral("source_action_out"), true,
            QStringLiteral("edDocument.Text"), QStringLiteral("Поступления товаров №З-последний"),
            QStringLiteral("edRegister.Text"), QStringLiteral("Товары на складах"),
            QStringLiteral("edDescr.Text"), QStringLiteral("Списание 10 шт")};
}

// Opens the history, waits for the end of the paint of its built tree and
// closes it: the seconds from the open call to that paint.
double openHistoryUntilPainted(TFmInterface& fi, qint64 rowId)
{
    QElapsedTimer timer;
    timer.start();
    auto* form = qobject_cast<TfmRegMovingHistory*>(fi.open(historyValues(rowId), QStringLiteral("0-0"), false));
    if (!form)
        fail(QStringLiteral("the history did not open"));
    form->show();
    ViewportPainted painted(form->tree->viewport(),
                            [form] { return form->loaded() && form->tree->topLevelItemCount() > 0; });
    form->tree->viewport()->installEventFilter(&painted);
    QCoreApplication::instance()->installEventFilter(&painted);
    processEventsUntil(&painted, [&] { return painted.painted; }, QStringLiteral("the history's tree was not painted"));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (form->tree->topLevelItem(0)->childCount() == 0)
        fail(QStringLiteral("the traced row took no batch"));
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_batchhistory");
    int rows = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_batchhistory", rows);

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir, {QStringLiteral("--demo")});
        TJClient client;
        prepare(client, process.port());
        const qint64 rowId = createMovements(client, rows);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        TCardContext::setConnection(&client);
        QObject owner;
        auto* interfaces = new TRegMovingInterfaces(&owner);
        const QString sql = BatchTraceSql(QStringLiteral("tbRegWarehouse"), rowId);

        // A first opening warms both sides.
        openHistoryUntilPainted(*interfaces->fiRegMovingHistory, rowId);
        timedFetch(client, sql, rows + 1);

        compareWithBareFetch(
            o.runs, "history", [&] { return timedFetch(client, sql, rows + 1); },
            [&] { return openHistoryUntilPainted(*interfaces->fiRegMovingHistory, rowId); },
            [&](int run, double form, double bare) {
                std::printf("run %d, %d earlier movements: history open to painted tree %.3f s, bare fetch %.3f s, "
                            "ratio %.2f\n",
                            run, rows, form, bare, form / bare);
            });
        TCardContext::setConnection(nullptr);
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
