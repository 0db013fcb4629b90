#include "fleet/link/SimBalanceForecast.h"

#include "core/text/Translate.h"

#include <cfenv>
#include <cmath>

namespace zx {

namespace {

constexpr double kSbMsecsPerDay = 86400000.0;

// Days since 1899-12-30 with the time as the fraction: the day numbers the
// forecast rounds, so that an exact half goes to the even day.
double sbSerial(const QDateTime& dt)
{
    static const qint64 origin = QDate(1899, 12, 30).toJulianDay();
    return double(dt.date().toJulianDay() - origin) + dt.time().msecsSinceStartOfDay() / kSbMsecsPerDay;
}

QDateTime sbFromSerial(double serial)
{
    const double day = std::floor(serial);
    qint64 msecs = std::llround((serial - day) * kSbMsecsPerDay);
    QDate date = QDate(1899, 12, 30).addDays(qint64(day));
    if (msecs >= qint64(kSbMsecsPerDay)) {
        msecs = 0;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace

TSimBalanceSums sumSimBalance(const std::vector<TSimBalancePoint>& points)
{
    TSimBalanceSums s;
    s.topUp.assign(points.size(), false);
    bool any = false;
    double prev = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].balance)
            continue;
        const double cur = *points[i].balance;
        if (!s.first.isValid())
            s.first = points[i].tm;
        s.last = points[i].tm;
        if (any) {
            if (cur <= prev)
                s.spent += prev - cur;
            else {
                s.credited += cur - prev;
                s.topUp[i] = true;
            }
        }
        s.min = std::min(s.min, cur);
        s.max = std::max(s.max, cur);
        s.cur = cur;
        prev = cur;
        any = true;
    }
    return s;
}

QString predictZeroDate(const QDateTime& first, const QDateTime& last, double spent, double cur,
                        const QDateTime& now)
{
    if (cur == 0 || spent <= 0 || !first.isValid() || !last.isValid() || last <= first)
        return QString();
    const double rate = spent / (sbSerial(last) - sbSerial(first));
    double day = sbSerial(last) + cur / rate;
    if (day - sbSerial(QDateTime(now.date(), QTime(0, 0))) > 3) {
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        day = std::nearbyint(day);
        std::fesetround(mode);
    }
    const QDateTime when = sbFromSerial(day);
    QString text = when.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (when.time() != QTime(0, 0))
        text += when.time().toString(QStringLiteral(" hh:mm:ss"));
    return TranslateFmt(QStringLiteral("Прогнозируемая дата обнуления баланса: %"), {text});
}

} // namespace zx
