#include "framework/base/WorkerThread.h"

#include "core/connection/ExecUi.h"
#include "core/connection/JClient.h"

#include <algorithm>
#include <chrono>

namespace zx {

TWorkerThread::TWorkerThread(const TJClient* connection, TBody body)
{
    if (connection) {
        m_settings = std::make_unique<TJClient>();
        m_settings->assignSettings(*connection);
    }
    m_thread = std::jthread([this, body = std::move(body)] {
        try {
            if (body)
                body(*this);
        } catch (...) {
            // A worker has nobody to tell; it ends, and the window goes on.
        }
        m_finished.store(true);
    });
}

TWorkerThread::~TWorkerThread()
{
    terminate();
    waitFor();
}

void TWorkerThread::terminate()
{
    // Asked first, so a connection made after this check sees the request
    // and is never handed out uncancelled.
    m_stop.request_stop();
    std::lock_guard lock(m_cancellableLock);
    if (m_cancellable)
        m_cancellable->cancelExecution(kCancelByUser);
}

bool TWorkerThread::terminated() const
{
    return m_stop.stop_requested();
}

void TWorkerThread::waitFor()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool TWorkerThread::sleepMs(int ms) const
{
    const std::stop_token stop = m_stop.get_token();
    for (int slept = 0; !stop.stop_requested(); slept += kSleepStepMs) {
        if (slept >= ms)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSleepStepMs, ms - slept)));
    }
    return false;
}

std::unique_ptr<TJClient> TWorkerThread::makeConnection() const
{
    if (!m_settings)
        return nullptr;
    auto client = std::make_unique<TJClient>();
    client->assignSettings(*m_settings);
    client->setExecFormDelay(0);
    client->setChangeScreenCursor(false);
    return client;
}

TWorkerThread::TCancellableConnection TWorkerThread::makeCancellableConnection()
{
    std::unique_ptr<TJClient> client = makeConnection();
    std::lock_guard lock(m_cancellableLock);
    if (terminated())
        client.reset();
    m_cancellable = client.get();
    return TCancellableConnection(*this, std::move(client));
}

TWorkerThread::TCancellableConnection::TCancellableConnection(TWorkerThread& worker, std::unique_ptr<TJClient> client)
    : m_worker(worker), m_client(std::move(client))
{
}

TWorkerThread::TCancellableConnection::~TCancellableConnection()
{
    std::lock_guard lock(m_worker.m_cancellableLock);
    if (m_worker.m_cancellable == m_client.get())
        m_worker.m_cancellable = nullptr;
}

} // namespace zx
