// Coffee machines report their counters as fixed records: the sheet takes
// whatever bytes arrive.
#include "audit/formats/AuditSheet.h"
#include "audit/formats/CoffeeMachineAudit.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray audit(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TAuditSheet sheet;
    zx::showCoffeeMachineAudit(sheet, audit, {});
    if (sheet.isUpdating() || sheet.usedRows() > 51 + qsizetype(size) / 18)
        __builtin_trap();
    return 0;
}
