#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zx {

class TJClient;

// A background worker of the main window. It keeps a copy of the main
// connection's settings taken on the interface thread, so the worker can open
// a connection of its own (without wait window or busy cursor) whenever it
// needs one, and it sleeps in short steps, so the window can end it at once.
// The owner keeps it as its last member: it is then stopped and joined before
// anything its body reaches is destroyed.
class TWorkerThread {
public:
    static constexpr int kSleepStepMs = 50;

    using TBody = std::function<void(TWorkerThread&)>;

    // The body starts at once. connection may be null (no server to reach);
    // it is read here only and not kept.
    TWorkerThread(const TJClient* connection, TBody body);
    // Tells the worker to end and waits for it.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // ---- The owner's side (interface thread)
    // Tells the worker to end; it ends at its next step. A request under way
    // on its cancellable connection is cancelled: it ends at its next wait
    // step instead of running to its time-out.
    void terminate();
    bool terminated() const;
    // Waits for the body to return; at once when it has.
    void waitFor();
    // The body has returned.
    bool finished() const { return m_finished.load(); }
    // Started and not told to end.
    bool running() const { return !terminated() && !finished(); }

    // ---- The worker's side
    // Sleeps in steps of at most kSleepStepMs; false as soon as the worker is
    // told to end.
    bool sleepMs(int ms) const;
    std::stop_token stopToken() const { return m_stop.get_token(); }
    // A connection of the worker's own to the main connection's server as its
    // user; null when there was none.
    std::unique_ptr<TJClient> makeConnection() const;

    // A connection of the worker's own (makeConnection) that terminate()
    // cancels for as long as it lives.
    class TCancellableConnection {
    public:
        ~TCancellableConnection();
        TCancellableConnection(const TCancellableConnection&) = delete;
        TCancellableConnection& operator=(const TCancellableConnection&) = delete;

        // Null when there is no server to reach or the worker was already
        // told to end.
        TJClient* get() const { return m_client.get(); }
        explicit operator bool() const { return m_client != nullptr; }
        TJClient& operator*() const { return *m_client; }
        TJClient* operator->() const { return m_client.get(); }

    private:
        friend class TWorkerThread;
        TCancellableConnection(TWorkerThread& worker, std::unique_ptr<TJClient> client);

        TWorkerThread& m_worker;
        std::unique_ptr<TJClient> m_client;
    };
    TCancellableConnection makeCancellableConnection();

private:
    std::unique_ptr<TJClient> m_settings;
    // Made before the thread starts, so the worker never reads m_thread
    // while it is being assigned.
    std::stop_source m_stop;
    std::atomic<bool> m_finished{false};
    std::mutex m_cancellableLock;
    TJClient* m_cancellable = nullptr; // the worker's, while it lives
    std::jthread m_thread;
};

} // namespace zx
