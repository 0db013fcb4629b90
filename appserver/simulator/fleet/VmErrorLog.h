#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QString>

namespace zx {

// The machines' downtime intervals (tbVmError) as their states change: an
// interval opens when a machine fails, goes silent, is switched off or runs
// short of change, and closes when that is over. A null moment is the
// database's current time.
struct TVmErrorCode {
    QString code;
    QString prefix;
    QString postfix;
};

// The EVA-DTS code a machine's own error text is reported with.
TVmErrorCode VmErrorCodeOf(const QString& errorText);

// Opens an interval of the code unless one of it is open for the machine.
void openVmError(TFbTransaction& tr, int vmId, const TVmErrorCode& code, const TJValue& moment);
// The same for every machine behind a terminal.
void openTerminalVmErrors(TFbTransaction& tr, int terminalId, const QString& code, const TJValue& moment);
// Closes the machine's open intervals of the code; an empty code closes its
// own errors (every code but the server's states).
void closeVmError(TFbTransaction& tr, int vmId, const QString& code, const TJValue& moment);
void closeTerminalVmErrors(TFbTransaction& tr, int terminalId, const QString& code, const TJValue& moment);

} // namespace zx
