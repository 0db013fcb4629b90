/*
 * Collects the starting values of a new task and writes them into a record. load reads both tables
 * with a single request, stops with an error when the user has no employee row, and otherwise
 * returns a filled TCrmTaskDefaults; a missing type row just leaves hasType false. applyTo then
 * assigns those values through the record port, so the cascades tied to a field assignment run
 * while it works.
 */
#include "logistics/crm/CrmTaskDefaults.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Translate.h"
#include "logistics/crm/CrmTaskRules.h"

#include <QVariant>

namespace zx {

TCrmTaskDefaults TCrmTaskDefaults::load(TJClient& client)
{
    TJTable type;
    TJTable employee;
    type.JClient = &client;
    employee.JClient = &client;
    type.SQL = {QStringLiteral("select * from tbCrmTaskType where id = ") + QString::number(1)};
    employee.SQL = {QStringLiteral("select E.id, E.name from tbUser Main inner join tbEmployee E On E.id = "
                                   "Main.employee_id where Main.id = ")
                    + QString::number(client.getUserID())};
    TSystemRequests(client).selectTables({&type, &employee}, 30);

    // Checked before the fields are read, because author and executor both come from this row; the
    // type row, by contrast, may be absent.
    if (employee.recordCount() == 0)
        RaiseError(QStringLiteral("Для создания задачи необходимо сопоставить пользователя с сотрудником (пункт меню "
                                  "\"Администрирование > Пользователи\")."));
    TCrmTaskDefaults defaults;
    employee.first();
    defaults.employeeId = employee.field(0)->asLargeInt();
    defaults.employeeName = employee.field(1)->asString();
    if (type.recordCount() > 0) {
        type.first();
        // A column that is missing or null reads as 0, which leaves the flag off.
        const auto flag = [&type](const char* name) {
            TField* f = type.fieldByName(QLatin1String(name));
            return f && !f->isNull() ? f->asInteger() : 0;
        };
        defaults.hasType = true;
        defaults.typeName = type.fieldByName(QStringLiteral("name"))->asString();
        defaults.hasDeadline = flag("hasDeadline");
        defaults.hasDuration = flag("hasDuration");
        defaults.hasClient = flag("hasClient");
        defaults.isUninterrupted = flag("isUninterrupted");
    }
    return defaults;
}

void TCrmTaskDefaults::applyTo(TCrmTaskRecordPort& record) const
{
    // The created status matches neither of the status cascades in the rules, so no real dates are
    // filled in here.
    record.setValue(QStringLiteral("crmTaskStatus_id"), int(CrmStatusCreated));
    record.setValue(QStringLiteral("author_employee_id"), employeeId);
    record.setValue(QStringLiteral("exec_employee_id"), employeeId);
    record.setValue(QStringLiteral("author_employee"), employeeName);
    record.setValue(QStringLiteral("exec_employee"), employeeName);
    // Without the type row the record keeps its type fields untouched and gets no reference to
    // type 1.
    if (!hasType)
        return;
    record.setValue(QStringLiteral("crmTaskType_id"), 1);
    record.setValue(QStringLiteral("crmTaskType"), typeName);
    record.setValue(QStringLiteral("hasDeadline"), hasDeadline);
    record.setValue(QStringLiteral("hasDuration"), hasDuration);
    record.setValue(QStringLiteral("hasClient"), hasClient);
    record.setValue(QStringLiteral("isUninterrupted"), isUninterrupted);
}

} // namespace zx
