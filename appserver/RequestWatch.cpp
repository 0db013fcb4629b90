#include "appserver/RequestWatch.h"

#include "appserver/base/FbDatabase.h"

#include <firebird/Interface.h>

#include <poll.h>

namespace zx {

namespace {

constexpr int kPollMs = 50;
// How often a cancel is repeated while the work goes on.
constexpr auto kRepeat = std::chrono::milliseconds(200);

} // namespace

void CancelEngineWork(TFbDatabase& db)
{
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper st(status);
    // An idle attachment has nothing to cancel; the engine says so and that
    // is fine.
    db.handle()->cancelOperation(&st, fb_cancel_raise);
    status->dispose();
}

TRequestWatch::TRequestWatch(int fd, TFbDatabase& db, int timeBudgetSec, const std::atomic<bool>* stopping)
    : m_fd(fd), m_db(db), m_budgetSec(timeBudgetSec), m_stopping(stopping), m_thread([this] { loop(); })
{
}

TRequestWatch::~TRequestWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TRequestWatch::begin(bool watchPeer)
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = true;
        m_watchPeer = watchPeer;
        m_started = std::chrono::steady_clock::now();
        ++m_batch;
        m_reason = TReason::None;
    }
    m_changed.notify_all();
}

TRequestWatch::TReason TRequestWatch::end()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
    return m_reason.load();
}

void TRequestWatch::cancelEngine()
{
    CancelEngineWork(m_db);
}

void TRequestWatch::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_busy) {
            m_changed.wait(lock);
            continue;
        }
        // What the poll sees must belong to this batch: once it ended, the
        // client may well send its next frame.
        const uint64_t batch = m_batch;
        const bool watchPeer = m_watchPeer;
        const auto started = m_started;
        lock.unlock();
        TReason why = TReason::None;
        if (watchPeer) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) > 0)
                why = TReason::ClientLeft;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        if (why == TReason::None && m_stopping && m_stopping->load())
            why = TReason::Stopping;
        if (why == TReason::None && m_budgetSec > 0
            && std::chrono::steady_clock::now() - started >= std::chrono::seconds(m_budgetSec))
            why = TReason::TimeBudget;
        lock.lock();
        if (why == TReason::None || !m_busy || m_batch != batch || m_quit)
            continue;
        m_reason = why;
        while (m_busy && m_batch == batch && !m_quit) {
            lock.unlock();
            cancelEngine();
            lock.lock();
            m_changed.wait_for(lock, kRepeat, [&] { return !m_busy || m_batch != batch || m_quit; });
        }
    }
}

} // namespace zx
