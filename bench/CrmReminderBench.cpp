// The reminder thread's load of one user's due reminders (TCrmReminders::load,
// the statement built for the login and the computer, read into its client
// table on its connection) beside the bare fetch of the same statement into
// a client table on the same connection in the same run. zx-server runs as
// its own process.
//
//   zx_bench_crmreminder [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The server holds N tasks (200,000 unless given) of 300 employees, planned
// from 150 days back to 150 days on, one in three with the on-screen
// reminder, a few hundred marks of shown reminders. The login is the demo's
// "ivanov", made the first of those employees. Each run measures both, in an
// order that flips every run, and prints the seconds of each and their
// ratio; the end gives the medians. Then, with the server stopped, the
// program starts itself again to ask the engine for its plan of the
// statement, which must read the executor's tasks by
// IX_TBCRMTASK_EXEC_START.
//
//   zx_bench_crmreminder --plan DB --sql-file FILE     (that second mode)

#include "bench/BenchKit.h"
#include "bench/StatementPlan.h"

#include "logistics/crm/CrmReminders.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;
// Employees 10001..10300 and tasks 100001 and on: clear of the demo rows.
constexpr int kEmployeeBase = 10000;
constexpr int kEmployees = 300;
constexpr int kTaskBase = 100000;
constexpr int kUser = kEmployeeBase + 1;
const char* const kMac = "0A-1B-2C-3D-4E-5F";

void createStaff(TJClient& c)
{
    execSql(c, QStringLiteral("execute block as declare n integer = 1; begin "
                              "while (n <= %1) do begin "
                              "insert into tbEmployee (id, name) values (%2 + :n, 'Сотрудник ' || :n); "
                              "n = n + 1; end end")
                   .arg(kEmployees)
                   .arg(kEmployeeBase));
    execSql(c, QStringLiteral("update tbUser set employee_id = %1 where login = 'ivanov'").arg(kUser));
}

// Executors go round the employees, planned starts round 300 days around
// today at every half hour of the working day; statuses round 1..6.
void createTasks(TJClient& c, int rows)
{
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral(
                   "execute block as declare n integer = %1; begin "
                   "while (n <= %2) do begin "
                   "insert into tbCRMTask (id, name, crmTaskType_id, author_employee_id, exec_employee_id, "
                   "crmTaskStatus_id, planned_start_dt, planned_start_tm, zx_reminding, zx_reminding_shift) "
                   "values (%3 + :n, 'Задача ' || :n, 1 + mod(:n, 3), %4 + 1 + mod(:n * 7, %5), "
                   "%4 + 1 + mod(:n, %5), 1 + mod(:n / %5, 6), current_date - 150 + mod(:n / 7, 301), "
                   "lpad(8 + mod(:n, 10), 2, '0') || iif(mod(:n, 2) = 0, ':00', ':30'), "
                   "iif(mod(:n, 3) = 0, 1, 0), 10); "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kTaskBase)
            .arg(kEmployeeBase)
            .arg(kEmployees);
    });
    // Reminders shown before on this computer and on others.
    execSql(c, QStringLiteral("insert into tbCrmTaskReminding (crmTask_id, login, mac_address) select id, "
                              "'ivanov', iif(mod(id, 2) = 0, '%1', '00-00-00-00-00-00') from tbCRMTask where "
                              "exec_employee_id = %2 and zx_reminding = 1 and planned_start_dt < current_date")
                   .arg(QLatin1String(kMac))
                   .arg(kUser));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_crmreminder");
    int rows = 200000;
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--plan", &planDb}, {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_crmreminder [--runs K] [--rows N] [--server PATH] [--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    if (o.runs < 1 || rows < 1)
        fail(QStringLiteral("--runs and --rows must be positive"));

    QTemporaryDir temp;
    QString sql;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        {
            TJClient admin;
            prepare(admin, process.port());
            createStaff(admin);
            createTasks(admin, rows);
            admin.disconnect();
        }
        TJClient client;
        prepare(client, process.port());
        client.setLogin(QStringLiteral("ivanov"));
        client.setPassword(QStringLiteral("123"));
        client.connect(kTimeoutSec);

        TCrmReminders reminders(client, QStringLiteral("ivanov"), QLatin1String(kMac));
        sql = reminders.reminderSql();
        reminders.load(false);
        const int due = int(reminders.loadedIds().size());
        if (due < 1)
            fail(QStringLiteral("the user has no due reminders among the generated tasks"));
        std::printf("due reminders of the user: %d of %d tasks\n", due, rows);
        compareWithBareFetch(
            o.runs, "reminder load", [&] { return timedFetch(client, sql, due); },
            [&] {
                QElapsedTimer t;
                t.start();
                reminders.load(false);
                const double seconds = double(t.nsecsElapsed()) / 1e9;
                if (reminders.loadedIds().size() != due)
                    fail(QStringLiteral("the reminder load changed its rows"));
                return seconds;
            },
            [](int run, double load, double bare) {
                std::printf("run %d: reminder load %.4f s, bare fetch %.4f s, ratio %.2f\n", run, load, bare,
                            bare > 0 ? load / bare : 0.0);
            });
        client.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }

    printPlanOfStoppedServer(temp.path(), QStringLiteral("crmreminder.sql"), sql,
                             QStringLiteral("the reminder statement"));
    return 0;
}
