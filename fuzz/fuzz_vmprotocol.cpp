// The protocol description lies beside the program, where anyone may replace it.
#include "audit/formats/AuditFormatsServices.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zx::TVMProtocol protocol;
    try {
        protocol.loadFromText(zx::fromCp1251(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))));
    } catch (const zx::Error&) {
    }
    // What was read, even before an error, is used as it stands.
    for (const zx::TVMParameter& p : protocol.parameters) {
        (void)protocol.findGroup(p.par);
        try {
            (void)zx::FormatTuningValue(QStringLiteral("FF00FF"), protocol.editorType(p));
            (void)zx::ParseTuningValue(p.name, protocol.editorType(p), p.bytes);
        } catch (const zx::Error&) {
        }
    }
    return 0;
}
