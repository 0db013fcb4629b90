#pragma once

#include <QObject>

#include <atomic>
#include <functional>

namespace zx {

// Runs fn on the thread of target and waits for it, as a blocking queued call
// does, but gives up while the call has not started yet once stop turns true:
// the interface thread may be joining the caller, and a blocking call would
// then wait forever. Returns true when fn ran. When the caller is already on
// target's thread, fn runs at once.
bool RunInThreadOf(QObject* target, const std::function<void()>& fn, const std::atomic<bool>& stop);

} // namespace zx
