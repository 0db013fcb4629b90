// The audit-file unloading setting is whatever the server keeps under 1009;
// the unloading dialog and the server's unloading both read it.
#include "audit/formats/AuditUnloadSetting.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TAuditUnloadSetting s;
    try {
        s = zx::TAuditUnloadSetting::parse(text);
    } catch (const zx::Error&) {
        return 0;
    }
    // Every element the dialog reads is there, and what is written reads
    // back to the same values.
    for (const QString& name : zx::TAuditUnloadSetting::elementNames())
        if (!s.root().child(name))
            __builtin_trap();
    const QString xml = s.toXml();
    const zx::TAuditUnloadSetting again = zx::TAuditUnloadSetting::parse(xml);
    for (const QString& list : zx::TAuditUnloadSetting::listNames())
        if (again.ids(list) != s.ids(list))
            __builtin_trap();
    if (again.text(QStringLiteral("folder")) != s.text(QStringLiteral("folder")))
        __builtin_trap();
    return 0;
}
