// Opening the document journal (fiDocJourn) as a user with limited rows waits
// for it: from the open call of its entity interface to the first paint of
// its rows, beside the bare fetch of the same SELECT the journal sent, into a
// client table (TJTable) on the same connection in the same run. zx-server
// runs as its own process.
//
//   zx_bench_journal [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The journal holds N rows (200,000 unless given) beside the demo ones, over
// 2,000 clients, both firms, three currencies and the demo users. One row in
// four is a cash order, income and expense in turn, with its row in
// tbDocCashIncome or tbDocCashExpense; one order in five names an employee
// instead of a client. The login is
// the demo's "petrova", who sees the first firm only and the clients of her
// own employee only, so the journal's statement carries both row filters on
// top of the client join and its lookups (table, firm, currency, author):
// about one row in four passes them.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians. Then the cash
// journal (fiCashDocJourn) is measured the same way over the same rows as
// the same operator (it filters by her firm alone) and, with the server
// stopped, the program starts itself again to ask the engine for its plan of
// the cash journal's statement and prints it.
//
//   zx_bench_journal --plan DB --sql-file FILE     (that second mode)

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"

#include "bench/StatementPlan.h"

#include "reference/DocJournInterfaces.h"
#include "trade/money/CashSaleJournInterfaces.h"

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
                   "execute block as declare n integer = %1; declare t integer; declare ti integer; "
                   "declare te integer; declare tab integer; declare f integer; declare cl integer; "
                   "declare cur integer; declare usr integer; declare dt timestamp; begin "
                   "select id from tbTable where upper(name) = 'TBDOCSALE' into :t; "
                   "select id from tbTable where upper(name) = 'TBDOCCASHINCOME' into :ti; "
                   "select id from tbTable where upper(name) = 'TBDOCCASHEXPENSE' into :te; "
                   "select min(id) from tbCurrency into :cur; "
                   "select min(id) from tbUser into :usr; "
                   "while (n <= %2) do begin "
                   "tab = :t; f = 1 + mod(:n, 2); "
                   "cl = iif(mod(:n, 20) = 0, null, %4 + 1 + mod(:n / 2, %5)); "
                   "dt = dateadd(:n * %6 second to timestamp '%7'); "
                   "if (mod(:n, 4) = 0) then begin "
                   "f = 1 + mod(:n / 8, 2); "
                   "if (mod(:n, 8) = 0) then begin "
                   "tab = :ti; "
                   "insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, note, cash_id, "
                   "cashIncomeKind_id, cashFlowType_id, client_id, employee_id, amount, currency_id, currencyRate, "
                   "sys_user_id) values (%3 + :n, iif(mod(:n, 9) = 0, 0, 1), 'ПКО-' || lpad(:n, 6, '0'), :dt, :f, "
                   "iif(mod(:n, 7) = 0, 'Инкассация точки ' || :n, null), iif(:f = 1, 1 + mod(:n / 8, 2), 3), "
                   "1 + mod(:n / 8, 6), 1 + mod(:n / 4, 11), :cl, iif(:cl is null, %8, null), "
                   "mod(:n * 37, 100000) / 10.0, :cur + mod(:n, 3), iif(mod(:n, 3) = 0, 1, 90.5), "
                   ":usr + mod(:n, 3)); end "
                   "else begin "
                   "tab = :te; "
                   "insert into tbDocCashExpense (id, isActual, docNo, docDt, firm_id, note, cash_id, "
                   "cashExpenseKind_id, cashFlowType_id, client_id, employee_id, amount, currency_id, currencyRate, "
                   "sys_user_id) values (%3 + :n, iif(mod(:n, 9) = 0, 0, 1), 'РКО-' || lpad(:n, 6, '0'), :dt, :f, "
                   "iif(mod(:n, 7) = 0, 'Размен на точку ' || :n, null), iif(:f = 1, 1 + mod(:n / 8, 2), 3), "
                   "1 + mod(:n / 8, 4), 1 + mod(:n / 4, 11), :cl, iif(:cl is null, %8, null), "
                   "mod(:n * 37, 100000) / 10.0, :cur + mod(:n, 3), iif(mod(:n, 3) = 0, 1, 90.5), "
                   ":usr + mod(:n, 3)); end end "
                   "update or insert into tbDocJourn (id, table_id, docId, docNo, docDt, firm_id, client_id, amount, "
                   "currency_id, note, isActual, isDeleted, hasActError, sys_furl, sys_user_id, sys_ins, postingDt) "
                   "values (:tab || '-' || (%3 + :n), :tab, %3 + :n, decode(:tab, :t, 'Р-', :ti, 'ПКО-', 'РКО-') || lpad(:n, 6, '0'), :dt, :f, :cl, "
                   "mod(:n * 37, 100000) / 10.0, "
                   ":cur + mod(:n, 3), iif(mod(:n, 7) = 0, 'Доставка до точки ' || :n, null), "
                   "iif(mod(:n, 9) = 0, 0, 1), 0, iif(mod(:n, 50) = 0, 1, 0), iif(mod(:n, 1000) = 0, 2, 0), "
                   ":usr + mod(:n, 3), :dt, dateadd(60 second to :dt)) matching (id); "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kDocBase)
            .arg(kClientBase)
            .arg(kClients)
            .arg(step)
            .arg(monthStart)
            .arg(kOwnEmployee);
    });
}

// The benchmark's cash orders of the first firm, all the cash journal may
// show the operator.
int countCashShown(TJClient& c)
{
    return selectCount(c, QStringLiteral("select count(*) from tbDocJourn where docId > %1 and mod(docId - %1, 4) = 0 "
                                         "and firm_id = 1")
                              .arg(kDocBase));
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
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--plan", &planDb}, {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_journal [--runs K] [--rows N] [--server PATH] [--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    if (o.runs < 1 || rows < 1)
        fail(QStringLiteral("--runs and --rows must be positive"));

    QTemporaryDir temp;
    QString cashSql;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        int shown = 0;
        int cashShown = 0;
        {
            TJClient admin;
            prepare(admin, process.port());
            createJournal(admin, rows);
            shown = countShown(admin);
            cashShown = countCashShown(admin);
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

        // The cash journal over the same rows, as the same operator: its
        // statement reaches each order through nine left joins, six of them
        // on a coalesce of the income's and the expense's column.
        TCashSaleJournInterfaces cash(&owner, &client);
        TFmInterface& cashFi = *cash.fiCashDocJourn;
        const ListLoad cashList = openListOnce(client, cashFi, QStringLiteral("cash journal"), [&](const TfmTable& form) {
            const QString& text = form.table.sqlText();
            if (!text.contains(QStringLiteral("tbDocCashIncome")) || !text.contains(QStringLiteral("tbDocCashExpense")))
                fail(QStringLiteral("the cash journal's statement lacks its orders: %1").arg(text));
            if (requireAllStatementRows(client, form, QStringLiteral("the cash journal")) < cashShown)
                fail(QStringLiteral("the cash journal shows fewer rows than the operator's %1 cash orders")
                         .arg(cashShown));
        });
        cashSql = cashList.sql;
        std::printf("\n");
        compareListWithBareFetch(client, cashFi, cashList, o.runs, "cash journal", "cash orders shown",
                                 "cash journal");
        TCardContext::setConnection(nullptr);
        client.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }

    printPlanOfStoppedServer(temp.path(), QStringLiteral("cashjournal.sql"), cashSql,
                             QStringLiteral("the cash journal's statement"));
    return 0;
}
