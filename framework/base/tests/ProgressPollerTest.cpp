#include "framework/base/ProgressPoller.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zx {
namespace {

// Runs the interface thread's events until the condition holds; the deadline
// only keeps a broken build from hanging.
void pollerRunUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done());
}

void pollerSpinEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts polls and numbers the records; a poll may be held until released.
struct TPollerScript {
    std::atomic<int> polls{0};
    std::atomic<bool> inPoll{false};
    std::atomic<bool> release{true};
    std::atomic<int> pollDelayMs{0};

    void poll(int& record)
    {
        record = ++polls;
        inPoll = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollDelayMs.load()));
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inPoll = false;
    }
};

TEST(ProgressPoller, RecordsAreShownInOrderOnTheInterfaceThreadUntilAStopFromWithinAShowing)
{
    TPollerScript script;
    std::vector<int> shown;
    bool offThread = false;
    const auto interfaceThread = std::this_thread::get_id();
    TProgressPoller poller;
    poller.start<int>(
        1, [&](int& record) { script.poll(record); },
        [&](const int& record) {
            offThread = offThread || std::this_thread::get_id() != interfaceThread;
            shown.push_back(record);
            // The thread waits for this very showing: the join must come later.
            if (record == 3)
                poller.stop();
        });
    EXPECT_TRUE(poller.polling());
    pollerRunUntil([&] { return !poller.polling(); });
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(script.polls.load(), 3);
    EXPECT_FALSE(poller.ended());
}

TEST(ProgressPoller, AStopBeforeTheFirstPollEndsAtOnceWithoutPolling)
{
    TPollerScript script;
    int shown = 0;
    TProgressPoller poller;
    poller.start<int>(
        60000, [&](int& record) { script.poll(record); }, [&](const int&) { ++shown; });
    QElapsedTimer elapsed;
    elapsed.start();
    poller.stop();
    // A minute's interval is slept in short naps that notice the stop.
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_FALSE(poller.polling());
    EXPECT_TRUE(poller.stopAsked());
    pollerSpinEvents(5);
    EXPECT_EQ(script.polls.load(), 0);
    EXPECT_EQ(shown, 0);
}

TEST(ProgressPoller, AStopDuringASlowPollWaitsForItAndDropsItsRecord)
{
    TPollerScript script;
    script.pollDelayMs = 300;
    int shown = 0;
    TProgressPoller poller;
    poller.start<int>(
        1, [&](int& record) { script.poll(record); }, [&](const int&) { ++shown; });
    pollerRunUntil([&] { return script.inPoll.load(); });
    poller.stop();
    EXPECT_FALSE(poller.polling());
    EXPECT_FALSE(script.inPoll.load());
    pollerSpinEvents(10);
    EXPECT_EQ(script.polls.load(), 1);
    EXPECT_EQ(shown, 0);
}

// A window owning its poller, as the progress windows do.
struct TPollerOwner {
    std::vector<int> shown;
    TProgressPoller poller;
};

TEST(ProgressPoller, ARecordHandedToADestroyedOwnerNeverArrives)
{
    TPollerScript script;
    std::atomic<int> shownAnywhere{0};
    auto owner = std::make_unique<TPollerOwner>();
    TPollerOwner* self = owner.get();
    owner->poller.start<int>(
        1, [&](int& record) { script.poll(record); },
        [self, &shownAnywhere](const int& record) {
            self->shown.push_back(record);
            ++shownAnywhere;
        });
    // No events run here: the thread polls once and waits for the interface
    // thread to take the record.
    QDeadlineTimer deadline(20000);
    while (script.polls.load() < 1 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(script.polls.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    owner.reset();
    pollerSpinEvents(10);
    EXPECT_EQ(shownAnywhere.load(), 0);
    EXPECT_EQ(script.polls.load(), 1);
}

TEST(ProgressPoller, AFailedPollIsReportedOnTheInterfaceThreadAndEndsThePolling)
{
    const struct {
        const char* what;
        std::function<void()> raise;
        QString message;
    } cases[] = {
        {"an error of ours", [] { throw Error(QStringLiteral("Соединение разорвано")); },
         QStringLiteral("Соединение разорвано")},
        {"a standard exception", [] { throw std::runtime_error("socket closed"); }, QStringLiteral("socket closed")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    const auto interfaceThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> polls{0};
        std::vector<int> shown;
        QStringList failures;
        bool offThread = false;
        TProgressPoller poller;
        poller.start<int>(
            1,
            [&](int& record) {
                record = ++polls;
                if (polls == 2)
                    c.raise();
            },
            [&](const int& record) { shown.push_back(record); },
            [&](const QString& message) {
                offThread = std::this_thread::get_id() != interfaceThread;
                failures << message;
            });
        pollerRunUntil([&] { return poller.ended() && !failures.isEmpty(); });
        pollerSpinEvents(10);
        EXPECT_EQ(failures, QStringList{c.message});
        EXPECT_FALSE(offThread);
        EXPECT_EQ(shown, std::vector<int>{1});
        EXPECT_EQ(polls.load(), 2);
    }
}

// Records the thread that let go of the poll, with all it holds.
struct TPollReleaseProbe {
    explicit TPollReleaseProbe(std::thread::id* releasedOn) : releasedOn(releasedOn) {}
    TPollReleaseProbe(const TPollReleaseProbe&) = delete;
    std::thread::id* releasedOn;
    ~TPollReleaseProbe() { *releasedOn = std::this_thread::get_id(); }
};

TEST(ProgressPoller, ThePollAndWhatItHoldsAreFreedOnThePollingThread)
{
    std::thread::id releasedOn;
    auto probe = std::make_shared<TPollReleaseProbe>(&releasedOn);
    std::weak_ptr<TPollReleaseProbe> alive = probe;
    {
        TProgressPoller poller;
        std::atomic<int> polls{0};
        poller.start<int>(
            1, [&polls, held = probe](int& record) { record = ++polls; }, [](const int&) {});
        probe.reset();
        pollerRunUntil([&] { return polls.load() >= 2; });
        poller.stop();
        EXPECT_TRUE(alive.expired());
    }
    EXPECT_NE(releasedOn, std::thread::id());
    EXPECT_NE(releasedOn, std::this_thread::get_id());
}

TEST(ProgressPoller, AnOwnConnectionCopiesTheSettingsAtOnceAndIsMadeOnlyOnce)
{
    TJClient main;
    main.setHost(QStringLiteral("127.0.0.1:7001"));
    main.setLogin(QStringLiteral("operator"));
    main.setPassword(QStringLiteral("secret"));
    const std::function<TJClient&()> connection = TProgressPoller::ownConnection(main);
    // Later changes of the main connection stay with it.
    main.setHost(QStringLiteral("10.0.0.1:7001"));
    main.setLogin(QStringLiteral("admin"));

    TJClient* made = nullptr;
    std::thread([&] { made = &connection(); }).join();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, &main);
    EXPECT_EQ(made->host(), QStringLiteral("127.0.0.1:7001"));
    EXPECT_EQ(made->login(), QStringLiteral("operator"));
    EXPECT_EQ(made->password(), QStringLiteral("secret"));
    EXPECT_EQ(&connection(), made);
}

} // namespace
} // namespace zx
