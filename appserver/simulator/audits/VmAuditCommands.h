#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zx {

// The machines' audits as the kernel asks for them: audit programs run on a
// machine, audits requested of a point's or of every machine on line, each
// delivered at once in the machine's own format and made into a service
// document; the audit files unloaded for a period, and an audit script
// tried on a text.
class TVmAuditCommands {
public:
    std::vector<TJValue> runVmAuditProgram(const TKernelCall& c);
    std::vector<TJValue> createServiceDocByAudit(const TKernelCall& c);
    std::vector<TJValue> unloadVmAuditFiles(const TKernelCall& c);
    std::vector<TJValue> requestPointVmAudits(const TKernelCall& c);
    std::vector<TJValue> requestAllVmAudits(const TKernelCall& c);
    std::vector<TJValue> runAuditScript(const TKernelCall& c);

    // A machine's audit as its terminal delivers it (DeliverVmAudit).
    static void deliver(TFbTransaction& tr, int vmId, const QString& prgName, int reason, const QString& filesFolder,
                        const QDateTime& auditDt = QDateTime(), const QDateTime& deliveredAt = QDateTime());
};

} // namespace zx
