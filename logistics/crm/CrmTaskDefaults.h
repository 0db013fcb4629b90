#pragma once

#include <QString>

namespace zx {

class TJClient;
class TCrmTaskRecordPort;

// What a new task starts with: the user's employee as author and executor,
// and task type 1 with its flags when the server has it.
struct TCrmTaskDefaults {
    qint64 employeeId = 0;
    QString employeeName;
    bool hasType = false;
    QString typeName;
    int hasDeadline = 0;
    int hasDuration = 0;
    int hasClient = 0;
    int isUninterrupted = 0;

    // Type 1 and the user's employee, read in one batch. A user without an
    // employee can create no task: that raises the error saying where to
    // map one.
    static TCrmTaskDefaults load(TJClient& client);
    // Assigns them to a new task in order: status "Создана", author and
    // executor, then the type and its flags.
    void applyTo(TCrmTaskRecordPort& record) const;
};

} // namespace zx
