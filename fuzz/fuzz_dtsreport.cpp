// EVA-DTS audits come from machines and their telemetry terminals: the reader
// and the sheet made from it take whatever bytes arrive.
#include "audit/formats/AuditSheet.h"
#include "audit/formats/AuditSheetExport.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/EvaDtsAudit.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const zx::TDTSProtocol dictionary = [] {
        zx::TDTSProtocol d;
        d.loadFromText("id\tname\tlocName\tdescr\tlocDescr\tdataType\tminLength\tmaxLength\n"
                       "ID101\tSerial\tСерийный номер\t\t\tAN\t1\t20\n");
        return d;
    }();
    if (size < 1)
        return 0;
    // The first byte picks the model numbering, so every branch of the sales
    // tables is reached.
    zx::TEvaDtsAudit audit;
    const uint8_t pick = data[0];
    if (pick & 1) {
        audit.model.drink_count = 10;
        audit.model.min_drink_cell = 1;
    }
    if (pick & 2) {
        audit.model.snack_shelf = 6;
        audit.model.snack_spiral = (pick & 8) ? 10 : 8;
        audit.model.min_snack_cell = (pick & 16) ? 0 : 11;
        audit.model.snack_prefix = (pick & 32) ? QStringLiteral("S") : QString();
    }
    audit.model.ignore_LA1 = pick & 4;
    audit.auditFile = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    zx::TAuditSheet sheet;
    try {
        zx::showEvaDtsAudit(sheet, audit, [] () -> const zx::TDTSProtocol& { return dictionary; });
    } catch (const zx::Error&) {
    }
    if (sheet.isUpdating())
        __builtin_trap();
    const zx::TAuditSheetRange all = zx::AuditCopyRange(sheet, {0, 0, 0, 0});
    if (sheet.cellCount() < 5000) {
        (void)zx::AuditSheetRangeToText(sheet, all);
        (void)zx::AuditSheetRangeToHtml(sheet, all);
    }
    return 0;
}
