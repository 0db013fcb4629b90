#include "logistics/crm/CrmTaskHistory.h"

namespace zx {

QString crmTaskHistoryCondition(qint64 clientId, qint64 employeeId)
{
    const QString employee = QString::number(employeeId);
    return QStringLiteral("Main.client_id = ") + QString::number(clientId)
           + QStringLiteral(" and (Main.isPrivate = 0 or Main.author_employee_id = ") + employee
           + QStringLiteral(" or Main.exec_employee_id = ") + employee + QLatin1Char(')');
}

} // namespace zx
