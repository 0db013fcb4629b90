/*
 * Three time sources behind one interface: the real clock, one moved by advance() alone, and one
 * that speeds up real time.
 */
#include "core/wire/Clock.h"

namespace zx {

TClock::~TClock() = default;

TClock& TClock::system()
{
    // Built on the first call, which is also where its msecs() starts counting.
    static TSystemClock clock;
    return clock;
}

TSystemClock::TSystemClock()
{
    m_timer.start();
}

qint64 TSystemClock::msecs() const
{
    return m_timer.elapsed();
}

QDateTime TSystemClock::now() const
{
    return QDateTime::currentDateTime();
}

TManualClock::TManualClock(const QDateTime& start) : m_start(start) {}

qint64 TManualClock::msecs() const
{
    return m_ms.load();
}

QDateTime TManualClock::now() const
{
    return m_start.addMSecs(m_ms.load());
}

void TManualClock::advance(qint64 ms)
{
    m_ms.fetch_add(ms);
}

TScaledClock::TScaledClock(double factor, const QDateTime& start) : m_factor(factor), m_start(start)
{
    m_timer.start();
}

qint64 TScaledClock::msecs() const
{
    // The offset is not scaled: factor 60, 1000 ms elapsed and advance(500) give 60500.
    return qint64(double(m_timer.elapsed()) * m_factor) + m_offset.load();
}

QDateTime TScaledClock::now() const
{
    return m_start.addMSecs(msecs());
}

void TScaledClock::advance(qint64 ms)
{
    m_offset.fetch_add(ms);
}

} // namespace zx
