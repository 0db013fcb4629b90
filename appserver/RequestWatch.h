#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zx {

class TFbDatabase;

// Asks the engine to end what the attachment runs; nothing when it is idle.
// Safe from any thread.
void CancelEngineWork(TFbDatabase& db);

// Watches the work one connection does for a batch from a thread of its own,
// and has the engine cancel it when the client leaves, when the batch runs
// past its time budget, or when the server stops. The engine only notices a
// cancel while it executes, so the watch repeats it until the work ends: a
// cancel that falls between two statements of a batch is not lost.
//
// Whoever sends the answer (at once or in pieces) asks reason() before each
// piece and stops when it is set.
class TRequestWatch {
public:
    enum class TReason { None, ClientLeft, TimeBudget, Stopping };

    // timeBudgetSec 0: no budget. stopping may be null.
    TRequestWatch(int fd, TFbDatabase& db, int timeBudgetSec, const std::atomic<bool>* stopping);
    ~TRequestWatch();
    TRequestWatch(const TRequestWatch&) = delete;
    TRequestWatch& operator=(const TRequestWatch&) = delete;

    // watchPeer: a byte from the client (the cancel byte) or its leaving
    // ends the work. Off while the client sends the bytes of an upload.
    void begin(bool watchPeer = true);
    // Why the work was cancelled, None when it was not.
    TReason end();
    TReason reason() const { return m_reason.load(); }

    int timeBudgetSec() const { return m_budgetSec; }

private:
    void loop();
    void cancelEngine();

    int m_fd;
    TFbDatabase& m_db;
    int m_budgetSec;
    const std::atomic<bool>* m_stopping;
    std::atomic<TReason> m_reason{TReason::None};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;
    bool m_watchPeer = true;
    uint64_t m_batch = 0;
    std::chrono::steady_clock::time_point m_started;
    bool m_quit = false;
    std::thread m_thread; // last: it uses the members above
};

} // namespace zx
