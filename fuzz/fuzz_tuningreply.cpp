// What a machine answers to a parameter exchange reaches the client unchecked.
#include "audit/formats/AuditFormatsServices.h"

#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const zx::TTuningReply reply = zx::ParseTuningReply(bytes);
    static const char* const kinds[] = {"Number", "String", "Binary", "Bev. Seq.", "MHD", "VMCode", "Number x 2"};
    for (const zx::TTuningRecord& r : reply.records) {
        const QString hex = QString::fromLatin1(r.value.toHex().toUpper());
        for (const char* kind : kinds) {
            const QString shown = zx::FormatTuningValue(hex, QString::fromLatin1(kind));
            try {
                (void)zx::ParseTuningValue(shown, QString::fromLatin1(kind), int(r.value.size()));
            } catch (const zx::Error&) {
            }
        }
    }
    return 0;
}
