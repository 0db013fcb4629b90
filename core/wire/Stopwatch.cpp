/*
 * Keeps a wall and a processor reading from restart() and subtracts them from fresh ones in
 * elapsed(), which does not stop the count. Processor time is per thread, so both calls belong on
 * the same thread.
 */
#include "core/wire/Stopwatch.h"

#include <algorithm>
#include <chrono>
#include <limits>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace zx {

void TStopwatch::restart()
{
    m_wall = wallNs();
    m_cpu = threadCpuNs();
}

TStopwatch::TSpan TStopwatch::elapsed() const
{
    return {wallNs() - m_wall, threadCpuNs() - m_cpu};
}

qint64 TStopwatch::wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 TStopwatch::wallReadNs()
{
    // The least of 32 back-to-back pairs is kept, since an interrupted pair would overstate the
    // cost.
    static const qint64 cost = [] {
        qint64 least = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 32; ++i) {
            const qint64 a = wallNs();
            least = std::min(least, wallNs() - a);
        }
        return least;
    }();
    return cost;
}

qint64 TStopwatch::threadCpuNs()
{
#ifdef Q_OS_UNIX
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
    return 0;
}

} // namespace zx
