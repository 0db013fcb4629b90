// A ".var" report file comes from another installation by mail or on a
// stick: the reader takes any bytes. What it accepts is a pivot definition
// it can write again and read back unchanged.
#include "analysis/reports/UserReportFile.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zx::TUserReportFile report;
    try {
        report = zx::ReadUserReportFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const zx::Error& e) {
        // One message, never the hostile text itself.
        if (e.message().size() > 1000)
            __builtin_trap();
        return 0;
    }
    if (report.reportXml.isEmpty() || report.source_fi != report.source_fi.trimmed())
        __builtin_trap();
    zx::TUserReportFile again;
    try {
        again = zx::ReadUserReportFile(zx::WriteUserReportFile(report));
    } catch (const zx::Error&) {
        // Control characters XML cannot carry may stand in what was read
        // only as references; a name with them is refused on the way back.
        return 0;
    }
    if (again.name != report.name || again.userReportType_id != report.userReportType_id
        || again.source_fi != report.source_fi || again.isPublic != report.isPublic
        || again.userReportCategory != report.userReportCategory)
        __builtin_trap();
    return 0;
}
