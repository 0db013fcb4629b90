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

bool TChartTime::offsetAt(double localMs, double& offsetMs)
{
    const QDateTime at = DaysToDateTime(kEpochDays + localMs / kMsPerDay);
    if (!at.isValid())
        return false;
    offsetMs = localMs - double(at.toMSecsSinceEpoch());
    return true;
}

double TChartTime::hourOffset(double hour)
{
    if (hour != m_hour) {
        m_hour = hour;
        const double start = hour * kMsPerHour;
        // The hour the clocks skip in spring holds no local time: a reading
        // stamped in it is counted as the clocks before the change would.
        if (!offsetAt(start, m_offsetMs))
            offsetAt(start - kMsPerHour, m_offsetMs);
    }
    return m_offsetMs;
}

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
    const long long day = (long long)whole;
    if (day != m_day) {
        m_day = day;
        const auto [known, added] = m_days.try_emplace(day, std::nan(""));
        if (added) {
            const double start = (whole - kEpochDays) * kMsPerDay;
            double first = 0, next = 0;
            // A day whose start or the next day's the clocks skip is a day
            // they change on.
            if (offsetAt(start, first) && offsetAt(start + kMsPerDay, next) && first == next)
                known->second = first;
        }
        m_dayOffsetMs = known->second;
    }
    if (!std::isnan(m_dayOffsetMs))
        return local - m_dayOffsetMs;
    return local - hourOffset(std::floor(local / kMsPerHour));
}

} // namespace zx
