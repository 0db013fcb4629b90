// A converter's field list is stored XML that anyone with the table's rights
// may have written: it reads into a list or gives up cleanly, and a list that
// reads writes and reads back the same.
#include "tasks/exchange/ExchangeConverterRules.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<zx::TConverterField> first;
    if (!zx::ReadConverterFields(xml, first)) {
        if (!first.empty())
            __builtin_trap();
        return 0;
    }
    std::vector<zx::TConverterField> again;
    if (!zx::ReadConverterFields(zx::WriteConverterFields(first), again) || again != first)
        __builtin_trap();
    return 0;
}
