// The licence text is read from beside the program, where anyone may put a file.
#include "core/text/RtfReader.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = zx::TRtfReader::toHtml(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Every input gives a whole page, however broken it is.
    if (!html.endsWith(QLatin1String("</p></body></html>")))
        __builtin_trap();
    return 0;
}
