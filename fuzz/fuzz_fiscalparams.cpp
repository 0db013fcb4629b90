// The fiscalisation setting is whatever the server keeps under 1030; the
// parameters dialog reads it whole and writes it back.
#include "core/text/Error.h"
#include "trade/fiscal/FiscalParams.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TFiscalParams p;
    try {
        p = zx::TFiscalParams::parse(text);
    } catch (const zx::Error&) {
        return 0;
    }
    // What is written reads back to the same values, and the ids the
    // statements are made of are numbers only.
    zx::TFiscalParams again;
    try {
        again = zx::TFiscalParams::parse(p.toXml());
    } catch (const zx::Error&) {
        // Characters the reader let through that no document may hold.
        return 0;
    }
    if (again.fiscalServer != p.fiscalServer || again.maxDelay != p.maxDelay
        || again.kitOnline.size() != p.kitOnline.size())
        __builtin_trap();
    const QString ids = zx::FiscalParamIdList(zx::FiscalParamIds(p.notifiedEmployeeIds));
    for (QChar c : ids)
        if (c != u',' && (c < u'0' || c > u'9'))
            __builtin_trap();
    zx::FiscalDelayDisplay(p.maxDelay);
    return 0;
}
