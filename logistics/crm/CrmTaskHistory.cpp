/*
 * Builds the SQL filter for a client's visible tasks; the numeric overload turns the id into text
 * and delegates to the other.
 */
#include "logistics/crm/CrmTaskHistory.h"

namespace zx {

QString crmTaskHistoryCondition(qint64 clientId, qint64 employeeId)
{
    return crmTaskHistoryCondition(clientId, QString::number(employeeId));
}

QString crmTaskHistoryCondition(qint64 clientId, const QString& employee)
{
    // The brackets hold the or-branches under the client test; without them another client's tasks
    // would match through their author or executor.
    return QStringLiteral("Main.client_id = ") + QString::number(clientId)
           + QStringLiteral(" and (Main.isPrivate = 0 or Main.author_employee_id = ") + employee
           + QStringLiteral(" or Main.exec_employee_id = ") + employee + QLatin1Char(')');
}

} // namespace zx
