#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace zx {

class TJClient;

// Follows a long process of the server from a thread of its own: every
// interval it asks for the process's record and hands it to the interface
// thread, waiting there until the record was shown. A progress window owns
// one as a member, so that its closures never outlive it: destroying the
// poller stops the thread and joins it, and a record still on its way is
// dropped rather than shown.
class TProgressPoller {
public:
    TProgressPoller();
    ~TProgressPoller();
    TProgressPoller(const TProgressPoller&) = delete;
    TProgressPoller& operator=(const TProgressPoller&) = delete;

    // poll runs on the polling thread and raises on failure; show and failed
    // run on the interface thread, failed with the failure's message. Without
    // failed a failing poll ends the thread silently. Nothing when already
    // polling.
    template <class Record>
    void start(int intervalMs, std::function<void(Record&)> poll, std::function<void(const Record&)> show,
               std::function<void(const QString&)> failed = {})
    {
        startLoop(
            intervalMs,
            [poll = std::move(poll), show = std::move(show)]() -> std::function<void()> {
                Record record;
                poll(record);
                return [show, record] { show(record); };
            },
            std::move(failed));
    }

    // Waits for the thread; records still on their way are dropped. Called
    // while a record is being shown (the window closing on the record it got),
    // it only tells the thread to stop and joins it once the showing returned.
    void stop();
    // Tells the thread to stop without waiting for it.
    void askToStop();

    // Between start and the join of stop.
    bool polling() const { return bool(m_thread); }
    bool stopAsked() const { return m_stop.load(); }
    // The last start ended on a failed poll.
    bool ended() const { return m_ended.load(); }

    // A connection for the polling thread: the settings of main are copied
    // now, on the thread that owns main; the connection itself is made at the
    // first call, on the polling thread, and goes with the last copy of the
    // function, which the poller frees on that thread.
    static std::function<TJClient&()> ownConnection(const TJClient& main);

private:
    // Runs on the polling thread; returns what to run on the interface thread.
    using TStep = std::function<std::function<void()>()>;

    void startLoop(int intervalMs, TStep step, std::function<void(const QString&)> failed);
    void run(int intervalMs, TStep& step, const std::function<void(const QString&)>& failed);
    // Runs work on the interface thread and waits for it; dropped once a stop
    // was asked.
    void handOver(const std::function<void()>& work);

    // The hand-overs' receiver: lives on the interface thread and goes with
    // the poller, taking any queued join with it.
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{false};
    bool m_inHandOver = false;
};

} // namespace zx
