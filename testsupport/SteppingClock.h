#pragma once

#include "core/wire/Clock.h"

#include <QDateTime>

#include <atomic>

namespace zx::test {

// Real time, except that once armed every reading moves a second on: a
// client's wait rules (the 30-second window, the give-up of a stalled
// answer) then fire after a few of its wait steps, whatever the server's
// speed, and no test sleeps through them.
class SteppingClock : public TClock {
public:
    qint64 msecs() const override;
    QDateTime now() const override;
    void arm(bool on) { m_armed.store(on); }

private:
    TSystemClock m_base;
    std::atomic<bool> m_armed{false};
    mutable std::atomic<qint64> m_offset{0};
};

} // namespace zx::test
