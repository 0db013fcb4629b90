// A print template's body comes from the server, where any user with the
// right to design print forms wrote it: it must read into a template or give
// a clean error, write back to a body that reads the same, and lay out into
// pages or give a clean error, all within bounded time and memory.
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TReportTemplate report;
    try {
        report = zx::ReadReportTemplate(body);
    } catch (const zx::Error&) {
        return 0;
    }
    // What is written must read back as it was.
    const QString written = zx::WriteReportTemplate(report);
    try {
        if (!(zx::ReadReportTemplate(written) == report))
            std::abort();
    } catch (const zx::Error&) {
        std::abort();
    }
    zx::TReport live;
    live.setTemplate(report);
    live.setVariable(QStringLiteral("ID"), 1);
    try {
        (void)live.prepare();
    } catch (const zx::Error&) {
    }
    return 0;
}
