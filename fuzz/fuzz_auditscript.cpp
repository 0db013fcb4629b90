// An audit script is whatever a technician typed into a model's card, and
// the audit whatever a machine sent: the server runs one over the other.
#include "appserver/simulator/audits/AuditScript.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line is the audit, the rest the script.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const QString audit = split < 0 ? text : text.left(split).replace(QLatin1Char('|'), QLatin1String("\r\n"));
    const QString script = split < 0 ? QString() : text.mid(split + 1);
    zx::TAuditScriptMacros m;
    m.vmId = 1;
    m.vmName = QStringLiteral("ТА");
    constexpr qsizetype kMax = 64 * 1024;
    try {
        const QString out = zx::RunAuditScriptText(audit, script, m, kMax);
        if (out.size() > kMax + audit.size())
            __builtin_trap();
    } catch (const zx::Error&) {
    }
    return 0;
}
