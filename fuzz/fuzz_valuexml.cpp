// Value-encoded documents come from the per-user settings, saved reports and
// report files users exchange: whatever they hold must give a clean error or
// a tree that writes and reads back the same.
#include "core/text/Error.h"
#include "core/text/ValueXml.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TXmlElement root;
    try {
        root = zx::TValueXml::read(text);
    } catch (const zx::Error&) {
        return 0;
    }
    const QString written = zx::TValueXml::write(root);
    try {
        if (zx::TValueXml::write(zx::TValueXml::read(written)) != written) {
            std::fprintf(stderr, "written text does not read back the same\n");
            std::abort();
        }
    } catch (const zx::Error& e) {
        std::fprintf(stderr, "written text is refused: %s\n", e.what());
        std::abort();
    }
    return 0;
}
