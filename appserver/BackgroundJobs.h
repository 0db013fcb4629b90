#pragma once

#include "appserver/base/FbDatabase.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zx {

// Work the server takes up once a client's request has been answered, away
// from that client's connection (a saved database roll-up is run this way):
// the connection reads its next request at once, and the work runs on an
// attachment of its own, one job after the other in the order they came.
//
// Stepped (tests), the jobs wait in the queue until step() runs them, so a
// test sees what the server shows while a job is pending and decides when it
// ends, without waiting on a clock.
class TBackgroundJobs {
public:
    // The job is told through stopping that the server is going down: work
    // cut short then is to be left so that it is taken up again next start.
    using TWork = std::function<void(TFbDatabase& db, const std::atomic<bool>& stopping)>;

    // Jobs waiting at once; a client saving without end cannot take the
    // server's memory.
    static constexpr size_t kMaxQueued = 10000;

    TBackgroundJobs(QString databaseTarget, bool stepped);
    ~TBackgroundJobs(); // stops
    TBackgroundJobs(const TBackgroundJobs&) = delete;
    TBackgroundJobs& operator=(const TBackgroundJobs&) = delete;

    // Starts the thread that runs the jobs (none when stepped).
    void start();
    // Ends the job being run (its statements are cancelled) and the thread;
    // queued jobs are dropped. Jobs added later are refused.
    void stop();

    // Queues the work under its key. False when a job of that key is queued
    // or running, when the queue is full or the jobs are stopped.
    bool add(const QString& key, TWork work);
    // A job of that key is queued or running.
    bool has(const QString& key) const;
    // Room for n more jobs.
    bool canTake(size_t n) const;

    // Runs every queued job now on db, then waits for the one the thread is
    // at; returns how many it ran itself.
    int step(TFbDatabase& db);

    bool stepped() const { return m_stepped; }

private:
    struct TJob {
        QString key;
        TWork work;
    };

    void loop();
    // Runs one job; exceptions stop at it.
    void runJob(TFbDatabase& db, TJob& job);

    const QString m_target;
    const bool m_stepped;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TJob> m_queue;
    // Keys of the jobs queued or being run.
    QSet<QString> m_keys;
    // Jobs being run, by the thread or by step().
    int m_running = 0;
    std::atomic<bool> m_stopping{false};
    bool m_stopped = false;
    std::thread m_thread;
    bool m_threadDone = false;
    // The thread's attachment, for stop() to cancel its work.
    TFbDatabase* m_threadDb = nullptr;
};

} // namespace zx
