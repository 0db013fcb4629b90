// Language files come from beside the program, where anyone may drop one.
#include "core/text/Translator.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const zx::TLanguageFile file = zx::ParseLanguageFile(bytes);
    // Every key parsed must be usable for lookup and report-line splitting.
    for (const auto& [key, translation] : file.entries) {
        (void)zx::SplitReportExpressions(key);
        (void)zx::SplitReportExpressions(translation);
    }
    return 0;
}
