#include "fleet/link/ChartTime.h"

#include "core/wire/JValue.h"

#include <QDateTime>

#include <cmath>

namespace zx {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
// 1970-01-01 in days since 1899-12-30.
constexpr double kEpochDays = 25569.0;

} // namespace

double TChartTime::msecs(double days)
{
    // Before 1899 the fraction counts the other way, and nothing we chart is
    // that old: such a day goes the long way.
    if (!std::isfinite(days) || days < 0 || days > 1e6)
        return double(DaysToDateTime(days).toMSecsSinceEpoch());
    // The whole day and the time of day rounded to the millisecond, as
    // DaysToDateTime does.
    const double whole = std::trunc(days);
    const double local = (whole - kEpochDays) * kMsPerDay + double(std::llround((days - whole) * kMsPerDay));
    const double hour = std::floor(local / kMsPerHour);
    if (hour != m_hour) {
        m_hour = hour;
        const double start = hour * kMsPerHour;
        QDateTime at = DaysToDateTime(kEpochDays + start / kMsPerDay);
        // The hour the clocks skip in spring holds no local time: a reading
        // stamped in it is counted as the clocks before the change would.
        double shift = 0;
        if (!at.isValid()) {
            shift = kMsPerHour;
            at = DaysToDateTime(kEpochDays + (start - shift) / kMsPerDay);
        }
        m_offsetMs = start - shift - double(at.toMSecsSinceEpoch());
    }
    return local - m_offsetMs;
}

} // namespace zx
