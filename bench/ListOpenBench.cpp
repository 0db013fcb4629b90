// Opening a list as the user waits for it: from the open call of the entity
// interface to the first paint of the list's rows, beside the bare fetch of
// the same SELECT into a client table (TJTable) on the same connection in the
// same run. zx-server runs as its own process; the table is flat, of N rows.
//
//   zx_bench_list [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmTable.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;

// A document journal's shape: key, deletion mark, number, date, a Russian
// name, a code with every tenth row empty, a quantity and an amount.
void createRows(TJClient& c, int rows)
{
    execSql(c, QStringLiteral("create table tbBenchList (id integer not null primary key, "
                              "isDeleted integer default 0 not null, docNo varchar(20), docDt timestamp, "
                              "name varchar(60), code varchar(20), qty integer, amount numeric(15, 2))"));
    fillInBlocks(c, rows, kRowsPerBlock, [](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n <= %2) do begin "
                              "insert into tbBenchList (id, isDeleted, docNo, docDt, name, code, qty, amount) "
                              "values (:n, 0, 'Д-' || :n, dateadd(:n second to timestamp '2025-01-01 00:00:00'), "
                              "'Товар номер ' || :n, iif(mod(:n, 10) = 0, null, 'C' || lpad(:n, 10, '0')), "
                              "mod(:n, 1000), mod(:n, 100000) / 100.0); "
                              "n = n + 1; end end")
            .arg(first)
            .arg(last);
    });
}

void configure(TFmCreateArgs& a)
{
    TSelection& sel = *a.sel;
    auto& list = *static_cast<TfmTable*>(a.fm);
    sel.tableName = QStringLiteral("tbBenchList");
    sel.from = QStringLiteral("tbBenchList Main");
    sel.addCol(QStringLiteral("Main.id"));
    sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    const char* shown[][2] = {{"docNo", "№ | Документ"},   {"docDt", "Дата | Документ"}, {"name", "Наименование"},
                              {"code", "Код"},             {"qty", "Кол-во"},            {"amount", "Сумма"}};
    for (const auto& c : shown) {
        sel.addCol(QStringLiteral("Main.") + QLatin1String(c[0]), QString(), QStringLiteral("*"));
        TCoverColumnSpec spec;
        spec.alias = QLatin1String(c[0]);
        spec.caption = QString::fromUtf8(c[1]);
        spec.format = QStringLiteral("###,###,##0.##");
        static_cast<TCoverTarget&>(list).addCoverColumn(spec);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_list");
    int rows = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_list", rows);

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        createRows(client, rows);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TFmInterface fi(&owner, QStringLiteral("fiBenchList"));
        fi.FormClass = QLatin1String(TfmTable::kFormClass);
        fi.Caption = QStringLiteral("Журнал");
        fi.OnFormCreate = configure;

        // A first opening warms both sides and gives the statement the list sends.
        QString sql;
        {
            auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
            form->Timer->stop();
            form->timerTick();
            sql = form->table.sqlText();
            if (form->table.recordCount() != rows)
                fail(QStringLiteral("the list shows %1 rows of %2").arg(form->table.recordCount()).arg(rows));
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            timedFetch(client, sql, rows);
        }

        compareListWithBareFetch(client, fi, {sql, {}, rows}, o.runs, "list", "rows", "list");
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
