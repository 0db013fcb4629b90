#include "core/services/InterfaceCall.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zx {

namespace {

struct TCallState {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

} // namespace

bool RunInThreadOf(QObject* target, const std::function<void()>& fn, const std::atomic<bool>& stop)
{
    if (!target || target->thread() == QThread::currentThread()) {
        fn();
        return true;
    }
    auto state = std::make_shared<TCallState>();
    // fn is captured by pointer: the caller stays inside this function for as
    // long as the call may still start.
    const std::function<void()>* call = &fn;
    QMetaObject::invokeMethod(
        target,
        [state, call] {
            {
                std::lock_guard lock(state->mutex);
                if (state->abandoned)
                    return;
                state->started = true;
            }
            try {
                (*call)();
            } catch (...) {
                // A worker's hand-over has nobody to report to.
            }
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->done.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->finished)
            return true;
        if (stop.load() && !state->started) {
            state->abandoned = true;
            return false;
        }
        // Once started the call runs on the target's thread, which therefore is
        // not joining us: waiting for its end is safe.
        state->done.wait_for(lock, std::chrono::milliseconds(20));
    }
}

} // namespace zx
