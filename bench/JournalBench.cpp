// Opening the document journal (fiDocJourn) as a user with limited rows waits
// for it: from the open call of its entity interface to the first paint of
// its rows, beside the bare fetch of the same SELECT the journal sent, into a
// client table (TJTable) on the same connection in the same run. zx-server
// runs as its own process.
//
//   zx_bench_journal [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The journal holds N rows (200,000 unless given) beside the demo ones, over
// 2,000 clients, both firms, three currencies and the demo users. The login is
// the demo's "petrova", who sees the first firm only and the clients of her
// own employee only, so the journal's statement carries both row filters on
// top of the client join and its lookups (table, firm, currency, author):
// about three rows in eight pass them.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "reference/DocJournInterfaces.h"

#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmTable.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;
// Clients take ids 10001..12000 and documents 100001 and on: clear of the
// demo rows.
constexpr int kClientBase = 10000;
constexpr int kClients = 2000;
constexpr int kDocBase = 100000;
// The demo's limited operator and her employee.
constexpr int kOwnEmployee = 4;
constexpr int kOtherEmployee = 2;

// Three clients in four are the operator's own; every twentieth document
// has no client and every one shows to her when of her firm. The documents
// fill the first 28 days of this month, where the journal opens.
void createJournal(TJClient& c, int rows)
{
    const QString monthStart = QDate::currentDate().addDays(1 - QDate::currentDate().day()).toString(Qt::ISODate)
                               + QStringLiteral(" 00:00:00");
    const int step = std::max(1, 28 * 24 * 3600 / rows);
    execSql(c, QStringLiteral("execute block as declare n integer = 1; begin "
                              "while (n <= %1) do begin "
                              "insert into tbClient (id, name, inn, employee_id) "
                              "values (%2 + :n, 'Покупатель ' || :n, lpad(:n, 10, '7'), "
                              "iif(mod(:n, 4) = 0, %3, %4)); "
                              "n = n + 1; end end")
                   .arg(kClients)
                   .arg(kClientBase)
                   .arg(kOtherEmployee)
                   .arg(kOwnEmployee));
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral(
                   "execute block as declare n integer = %1; declare t integer; "
                   "declare cur integer; declare usr integer; begin "
                   "select id from tbTable where upper(name) = 'TBDOCSALE' into :t; "
                   "select min(id) from tbCurrency into :cur; "
                   "select min(id) from tbUser into :usr; "
                   "while (n <= %2) do begin "
                   "insert into tbDocJourn (id, table_id, docId, docNo, docDt, firm_id, client_id, amount, "
                   "currency_id, note, isActual, isDeleted, hasActError, sys_furl, sys_user_id, sys_ins, postingDt) "
                   "values (:t || '-' || (%3 + :n), :t, %3 + :n, 'Р-' || lpad(:n, 6, '0'), "
                   "dateadd(:n * %6 second to timestamp '%7'), 1 + mod(:n, 2), "
                   "iif(mod(:n, 20) = 0, null, %4 + 1 + mod(:n / 2, %5)), mod(:n * 37, 100000) / 10.0, "
                   ":cur + mod(:n, 3), iif(mod(:n, 7) = 0, 'Доставка до точки ' || :n, null), "
                   "iif(mod(:n, 9) = 0, 0, 1), 0, iif(mod(:n, 50) = 0, 1, 0), iif(mod(:n, 1000) = 0, 2, 0), "
                   ":usr + mod(:n, 3), dateadd(:n * %6 second to timestamp '%7'), "
                   "dateadd(:n * %6 + 60 second to timestamp '%7')); "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kDocBase)
            .arg(kClientBase)
            .arg(kClients)
            .arg(step)
            .arg(monthStart);
    });
}

// The benchmark's rows the operator may see.
int countShown(TJClient& c)
{
    return selectCount(c, QStringLiteral("select count(*) from tbDocJourn Main left join tbClient Client on Client.id = "
                                         "Main.client_id where Main.docId > %1 and Main.firm_id = 1 and (Client.isFolder "
                                         "is null or Client.isFolder = 1 or Client.employee_id = %2)")
                              .arg(kDocBase)
                              .arg(kOwnEmployee));
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_journal");
    int rows = 200000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_journal", rows);

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        int shown = 0;
        {
            TJClient admin;
            prepare(admin, process.port());
            createJournal(admin, rows);
            shown = countShown(admin);
            admin.disconnect();
        }
        TJClient client;
        prepare(client, process.port());
        client.setLogin(QStringLiteral("petrova"));
        client.setPassword(QStringLiteral("123"));
        client.connect(kTimeoutSec);
        TCardContext::setConnection(&client);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TDocJournInterfaces journal(&owner, &client);
        TFmInterface& fi = *journal.fiDocJourn;

        // A first opening warms both sides and gives the statement the list
        // sends with the journal's date interval, this month as it opens.
        const ListLoad list = openListOnce(client, fi, QStringLiteral("journal"), [&](const TfmTable& form) {
            const QString& sql = form.table.sqlText();
            if (!sql.contains(QStringLiteral("FirmFilterUser")) || !sql.contains(QStringLiteral("ClientFilterUser")))
                fail(QStringLiteral("the journal's statement lacks a row filter: %1").arg(sql));
            if (form.table.recordCount() < shown)
                fail(QStringLiteral("the journal shows %1 rows, the operator's are %2")
                         .arg(form.table.recordCount())
                         .arg(shown));
        });
        shown = list.rows;
        const QString& sql = list.sql;
        const std::vector<TQueryParam>& params = list.params;

        compareWithBareFetch(
            o.runs, "journal", [&] { return timedFetch(client, sql, shown, params); },
            [&] { return openListUntilPainted(fi, QStringLiteral("journal")); },
            [&](int run, double l, double b) {
                std::printf("run %d, %d journal rows, %d shown: journal open to first paint %.3f s, bare fetch %.3f s, "
                            "ratio %.2f\n",
                            run, rows, shown, l, b, l / b);
            });
        TCardContext::setConnection(nullptr);
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
