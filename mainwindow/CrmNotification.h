#pragma once

#include "framework/base/WorkerThread.h"

#include <atomic>

namespace zx {

class TJClient;

// The CRM reminder thread: reminders of the user's tasks wait while a modal
// window is open. The reminders come with the CRM tasks; the thread here
// starts with the main window, keeps its connection settings and ends at
// once when told to.
class TCrmNotification {
public:
    // Running from creation; its connection copies connection's settings.
    explicit TCrmNotification(const TJClient* connection);
    ~TCrmNotification();

    void terminate() { m_worker.terminate(); }
    void waitFor() { m_worker.waitFor(); }
    bool terminated() const { return m_worker.terminated(); }
    bool running() const { return m_worker.running(); }
    bool finished() const { return m_worker.finished(); }

    void modalBegin() { m_modalOpen.store(true); }
    void modalEnd() { m_modalOpen.store(false); }
    bool modalOpen() const { return m_modalOpen.load(); }

private:
    std::atomic<bool> m_modalOpen{false};
    TWorkerThread m_worker; // last
};

} // namespace zx
