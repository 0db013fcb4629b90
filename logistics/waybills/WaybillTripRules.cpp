#include "logistics/waybills/WaybillTripRules.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace zx {

int clampTripNo(int wanted, int tripCount, bool newTrip)
{
    const int last = std::max(1, newTrip ? tripCount + 1 : tripCount);
    return std::clamp(wanted, 1, last);
}

int tripNoAfterMove(int t, int oldNo, int newNo)
{
    if (newNo <= t && t < oldNo)
        return t + 1;
    if (oldNo < t && t <= newNo)
        return t - 1;
    return t;
}

std::optional<int> tripRefAfterMove(std::optional<int> v, int oldNo, int newNo)
{
    if (!v)
        return v;
    if (*v == oldNo)
        return newNo;
    return tripNoAfterMove(*v, oldNo, newNo);
}

std::optional<int> tripRefAfterDelete(std::optional<int> v, int k)
{
    if (!v || *v == k)
        return std::nullopt;
    return *v > k ? *v - 1 : *v;
}

int tripNoAfterDelete(int t, int k)
{
    return t > k ? t - 1 : t;
}

QDateTime nextTripArrival(const std::optional<QDateTime>& latest, const QDate& today)
{
    const QDateTime base = latest && latest->isValid() ? *latest : QDateTime(today, QTime(0, 0));
    return base.time() == QTime(0, 0) ? base : base.addSecs(3600);
}

std::optional<QDateTime> readTripTime(const QString& text)
{
    const QString s = text.trimmed().simplified();
    if (s.isEmpty())
        return std::nullopt;
    static const QStringList formats = {
        QStringLiteral("dd.MM.yyyy hh:mm:ss"), QStringLiteral("dd.MM.yyyy hh:mm"), QStringLiteral("dd.MM.yyyy h:mm"),
        QStringLiteral("d.M.yyyy H:mm:ss"),    QStringLiteral("d.M.yyyy H:mm"),    QStringLiteral("dd.MM.yyyy"),
        QStringLiteral("d.M.yyyy"),            QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
        QStringLiteral("yyyy-MM-ddThh:mm:ss"), QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString& f : formats) {
        const QDateTime dt = QDateTime::fromString(s, f);
        // The day count starts on 30 December 1899; a moment at or before
        // it is no moment a trip can have.
        if (dt.isValid())
            return dt > QDateTime(QDate(1899, 12, 30), QTime(0, 0)) ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    return std::nullopt;
}

int tripMinutesBetween(const QDateTime& from, const QDateTime& to)
{
    return int(std::lround(double(from.msecsTo(to)) / 60000.0));
}

TTripTimes tripArrivalChanged(TTripTimes t, const QDateTime& a)
{
    t.arrival = a;
    if (t.delay) {
        t.departure = a.addSecs(qint64(*t.delay) * 60);
    } else if (t.departure) {
        if (a < *t.departure)
            t.delay = tripMinutesBetween(a, *t.departure);
        else
            t.departure = a;
    }
    return t;
}

TTripTimes tripDepartureChanged(TTripTimes t, const QDateTime& d)
{
    t.departure = d;
    if (!t.arrival && !t.delay)
        return t;
    if (!t.arrival)
        t.arrival = d.addSecs(-qint64(*t.delay) * 60);
    if (*t.arrival > d)
        t.arrival = d;
    t.delay = tripMinutesBetween(*t.arrival, d);
    return t;
}

TTripTimes tripDelayChanged(TTripTimes t, int m)
{
    t.delay = m;
    if (t.arrival)
        t.departure = t.arrival->addSecs(qint64(m) * 60);
    return t;
}

} // namespace zx
