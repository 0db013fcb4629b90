// Payment-module audits come from the modules through their terminals, in
// block form or as "PM*" text lines: the converter, the parser and the sheet
// take whatever bytes arrive.
#include "audit/formats/AuditSheet.h"
#include "audit/formats/PaymentModuleAudit.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the form: odd is the text form, converted first.
    QByteArray blocks(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        try {
            blocks = zx::TPaymentModuleAudit::textToBinary(zx::fromCp1251(blocks));
        } catch (const zx::Error&) {
            return 0;
        }
    }
    zx::TPaymentModuleAudit audit;
    audit.parse(blocks);
    if (audit.products.size() > size_t(blocks.size() / 4 + 1))
        __builtin_trap();
    zx::TAuditSheet sheet;
    zx::showPaymentModuleAudit(sheet, blocks, {});
    if (sheet.isUpdating())
        __builtin_trap();
    return 0;
}
