// Protocol-2 snack machines send binary audits: the sheet and the GPE
// listing of the same bytes take whatever arrives.
#include "audit/formats/AuditSheet.h"
#include "audit/formats/BinaryAudit.h"
#include "audit/formats/GpeProtocol.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const zx::TGpeProtocol table;
    const QByteArray audit(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TAuditSheet sheet;
    zx::showBinaryAudit(sheet, audit, {});
    if (sheet.isUpdating() || sheet.usedRows() > 2 + 29 + 72)
        __builtin_trap();
    const QString listing = table.decodeAudit(audit);
    // A line is never shorter than its three columns and CR LF.
    if (listing.size() > qsizetype(size) / 3 * 80 + 80)
        __builtin_trap();
    return 0;
}
