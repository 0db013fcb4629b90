// Opening the CRM task list (fiCrmTask) as a department head who is no
// administrator waits for it: from the open call of its entity interface to
// the first paint of its rows, beside the bare fetch of the same SELECT the
// list sent, into a client table (TJTable) on the same connection in the
// same run. zx-server runs as its own process.
//
//   zx_bench_crmtask [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The server holds N tasks (200,000 unless given) of 300 employees in 20
// departments, all created this month, where the list opens. The login is
// the demo's "ivanov", made the head of the first of those departments: the
// list's visibility condition (his own tasks, or the open ones executed in
// the departments he heads) runs its sub-selects for every row of the month.
// One task in seven is private.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians. Then, with the
// server stopped, the program starts itself again to ask the engine for its
// plan of the list's statement and prints it.
//
//   zx_bench_crmtask --plan DB --sql-file FILE     (that second mode)

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"
#include "bench/StatementPlan.h"

#include "logistics/crm/CrmInterfaces.h"
#include "logistics/crm/CrmListInterfaces.h"

#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmTable.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QDate>
#include <QTemporaryDir>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 10000;
// Departments 1001..1020, employees 10001..10300 and tasks 100001 and on:
// clear of the demo rows.
constexpr int kDepartmentBase = 1000;
constexpr int kDepartments = 20;
constexpr int kEmployeeBase = 10000;
constexpr int kEmployees = 300;
constexpr int kTaskBase = 100000;
// The head of the first department: its first employee.
constexpr int kHead = kEmployeeBase + 1;

void createStaff(TJClient& c)
{
    execSql(c, QStringLiteral("execute block as declare n integer = 1; begin "
                              "while (n <= %1) do begin "
                              "insert into tbDepartment (id, name) values (%2 + :n, 'Отдел ' || :n); "
                              "n = n + 1; end end")
                   .arg(kDepartments)
                   .arg(kDepartmentBase));
    execSql(c, QStringLiteral("execute block as declare n integer = 1; begin "
                              "while (n <= %1) do begin "
                              "insert into tbEmployee (id, name, department_id) values (%2 + :n, 'Сотрудник ' || :n, "
                              "%3 + 1 + mod(:n - 1, %4)); "
                              "n = n + 1; end end")
                   .arg(kEmployees)
                   .arg(kEmployeeBase)
                   .arg(kDepartmentBase)
                   .arg(kDepartments));
    execSql(c, QStringLiteral("update tbDepartment set chief_employee_id = id - %1 + %2 where id > %1")
                   .arg(kDepartmentBase)
                   .arg(kEmployeeBase));
    execSql(c, QStringLiteral("update tbUser set employee_id = %1 where login = 'ivanov'").arg(kHead));
}

// The tasks fill the first 28 days of this month; authors and executors go
// round the employees, clients round the demo's.
void createTasks(TJClient& c, int rows)
{
    const QString monthStart = QDate::currentDate().addDays(1 - QDate::currentDate().day()).toString(Qt::ISODate)
                               + QStringLiteral(" 00:00:00");
    const int step = std::max(1, 28 * 24 * 3600 / rows);
    fillInBlocks(c, rows, kRowsPerBlock, [&](int first, int last) {
        return QStringLiteral(
                   "execute block as declare n integer = %1; begin "
                   "while (n <= %2) do begin "
                   "insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, isPrivate, task_descr, deadline, "
                   "author_employee_id, exec_employee_id, crmTaskStatus_id, client_id, planned_start_dt, "
                   "planned_start_tm, real_end_dt, exec_note) values (%3 + :n, dateadd(:n * %4 second to timestamp "
                   "'%5'), 'Задача ' || :n, 1 + mod(:n, 3), iif(mod(:n, 7) = 3, 1, 0), "
                   "iif(mod(:n, 3) = 0, 'Описание задачи ' || :n, null), "
                   "iif(mod(:n, 3) = 2, dateadd(:n * %4 second to date '%6') + 7, null), "
                   "%7 + 1 + mod(:n * 7, %8), %7 + 1 + mod(:n, %8), 1 + mod(:n, 6), "
                   "decode(mod(:n, 7), 0, null, 1, 2, 2, 3, 3, 5, 4, 8, 5, 9, 10), "
                   "dateadd(:n * %4 second to date '%6') + 1, '10:00', "
                   "iif(mod(:n, 6) = 5, dateadd(:n * %4 second to timestamp '%5') + 2, null), "
                   "iif(mod(:n, 6) = 5, 'Выполнено', null)); "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kTaskBase)
            .arg(step)
            .arg(monthStart)
            .arg(monthStart.left(10))
            .arg(kEmployeeBase)
            .arg(kEmployees);
    });
}

// The benchmark's tasks the head may see: his own, and the open ones his
// department's people execute.
int countShown(TJClient& c)
{
    return selectCount(c, QStringLiteral("select count(*) from tbCRMTask T join tbEmployee E on E.id = "
                                         "T.exec_employee_id where T.id > %1 and (%2 in (T.author_employee_id, "
                                         "T.exec_employee_id) or (T.isPrivate = 0 and E.department_id = %3))")
                              .arg(kTaskBase)
                              .arg(kHead)
                              .arg(kDepartmentBase + 1));
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_crmtask");
    int rows = 200000;
    CommonOptions o;
    QString planDb;
    QString sqlFile;
    parseArgs(app.arguments(), o, {{"--rows", &rows}, {"--plan", &planDb}, {"--sql-file", &sqlFile}},
              QStringLiteral("usage: zx_bench_crmtask [--runs K] [--rows N] [--server PATH] [--sql DIR]"));
    if (!planDb.isEmpty())
        return printStatementPlan(planDb, sqlFile);
    if (o.runs < 1 || rows < 1)
        fail(QStringLiteral("--runs and --rows must be positive"));

    QTemporaryDir temp;
    QString listSql;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        int shown = 0;
        {
            TJClient admin;
            prepare(admin, process.port());
            createStaff(admin);
            createTasks(admin, rows);
            shown = countShown(admin);
            admin.disconnect();
        }
        TJClient client;
        prepare(client, process.port());
        client.setLogin(QStringLiteral("ivanov"));
        client.setPassword(QStringLiteral("123"));
        client.connect(kTimeoutSec);
        TCardContext::setConnection(&client);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TCrmInterfaces crm(&owner);
        TFmInterface& fi = *crm.lists->fiCrmTask;

        const ListLoad list = openListOnce(client, fi, QStringLiteral("task list"), [&](const TfmTable& form) {
            const QString& sql = form.table.sqlText();
            if (!sql.contains(QStringLiteral("chief_employee_id")))
                fail(QStringLiteral("the task list's statement lacks its visibility condition: %1").arg(sql));
            if (requireAllStatementRows(client, form, QStringLiteral("the task list")) < shown)
                fail(QStringLiteral("the task list shows fewer rows than the head's %1 tasks").arg(shown));
        });
        listSql = list.sql;
        compareListWithBareFetch(client, fi, list, o.runs, "task list", "tasks shown", "task list");
        TCardContext::setConnection(nullptr);
        client.disconnect();
        process.stop();
    } catch (const Error& e) {
        fail(e.message());
    }

    printPlanOfStoppedServer(temp.path(), QStringLiteral("crmtask.sql"), listSql,
                             QStringLiteral("the task list's statement"));
    return 0;
}
