// The server's fleet reads a settings profile's timetable text, whatever was
// stored in tbVMSettings, to know when a terminal runs its audit programs.
#include "appserver/simulator/fleet/ProfileTimetable.h"
#include "core/text/Error.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<zx::TProfileRun> runs;
    try {
        runs = zx::TProfileTimetable::evaRuns(text);
    } catch (const zx::Error&) {
        return 0;
    }
    // Every run is a time of day, and comes round within a day of now.
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
    for (const zx::TProfileRun& r : runs) {
        if (r.minute < 0 || r.minute >= 24 * 60)
            __builtin_trap();
        const QDateTime at = zx::TProfileTimetable::latestRun(r.minute, now);
        if (at > now || at.secsTo(now) >= 24 * 3600)
            __builtin_trap();
    }
    // The bytes as the ends of a downtime window.
    const int begin = zx::TProfileTimetable::windowMinute(text.left(5));
    const int end = zx::TProfileTimetable::windowMinute(text.mid(5, 5));
    if (begin >= 0 && end >= 0
        && zx::TProfileTimetable::minutesInWindow(now.addDays(-3), now, begin, end, 10000) > 3 * 24 * 60)
        __builtin_trap();
    return 0;
}
