#pragma once

#include <QString>

namespace zx {

// The condition of the task card's history page over "tbCRMTask Main": the
// tasks of the client, a private one ("Скрытая") only when the user's
// employee is its author or executor. Listing every private task of the
// client would show other people's hidden tasks to anyone who opens a task
// of that client. employeeId: 0 for a user without an employee, who then
// sees no private task.
QString crmTaskHistoryCondition(qint64 clientId, qint64 employeeId);
// The same with the employee as an SQL expression (a sub-select of the
// user's employee).
QString crmTaskHistoryCondition(qint64 clientId, const QString& employeeExpression);

} // namespace zx
