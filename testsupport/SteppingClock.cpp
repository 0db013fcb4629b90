#include "testsupport/SteppingClock.h"

namespace zx::test {

qint64 SteppingClock::msecs() const
{
    if (m_armed.load())
        m_offset.fetch_add(1000);
    return m_base.msecs() + m_offset.load();
}

QDateTime SteppingClock::now() const
{
    return m_base.now();
}

} // namespace zx::test
