// The element dictionary lies beside the program, where anyone may replace it.
#include "audit/formats/DTSProtocol.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TDTSProtocol p;
    try {
        p.loadFromText(bytes);
    } catch (const zx::Error&) {
        return 0;
    }
    // What was loaded is found again under every case and survives its own
    // stored form.
    for (const zx::TDTSElement& e : p.elements()) {
        // Case folding beyond ASCII need not round-trip; real ids are ASCII.
        const bool ascii = std::all_of(e.id.cbegin(), e.id.cend(), [](QChar c) { return c.unicode() < 128; });
        if (ascii && (!p.find(e.id.toLower()) || !p.find(e.id.toUpper())))
            __builtin_trap();
        (void)p.getElementName(e.id);
    }
    zx::TDTSProtocol again;
    again.loadFromText(zx::TDTSProtocol::toText(p.elements()));
    if (again.elements().size() != p.elements().size())
        __builtin_trap();
    return 0;
}
