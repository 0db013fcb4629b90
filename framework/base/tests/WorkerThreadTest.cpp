// A background worker: ends when told, keeps its own copy of the main
// connection's settings.

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "framework/base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zx;

TEST(Workers, EndWhenToldAndKeepTheirOwnConnectionSettings)
{
    TJClient main;
    main.setHost("127.0.0.1");
    main.setPort("7001");
    main.setLogin("ivanov");
    main.setPassword("секрет");
    main.setExecFormDelay(2);

    std::unique_ptr<TJClient> copy;
    std::atomic<int> passes{0};
    TWorkerThread worker(&main, [&](TWorkerThread& self) {
        copy = self.makeConnection();
        while (self.sleepMs(10))
            ++passes;
    });
    // The main connection may change or go; the worker's copy does not.
    main.setHost("10.0.0.1");
    while (passes.load() < 2)
        std::this_thread::yield();
    EXPECT_TRUE(worker.running());
    worker.terminate();
    EXPECT_TRUE(worker.terminated());
    worker.waitFor();
    EXPECT_TRUE(worker.finished());
    EXPECT_FALSE(worker.running());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->host(), "127.0.0.1");
    EXPECT_EQ(copy->login(), "ivanov");
    EXPECT_EQ(copy->password(), "секрет");
    EXPECT_EQ(copy->ExecFormDelay(), 0);
    EXPECT_FALSE(copy->changeScreenCursor());

    // A worker without a server makes no connection; a raising body just ends.
    TWorkerThread lone(nullptr, [](TWorkerThread& self) {
        EXPECT_EQ(self.makeConnection(), nullptr);
        throw Error(QStringLiteral("сбой"));
    });
    lone.waitFor();
    EXPECT_TRUE(lone.finished());
}

TEST(Workers, EndingCancelsTheRequestOnTheirCancellableConnectionOnly)
{
    TJClient main;
    main.setHost("127.0.0.1");
    std::atomic<TJClient*> cancellable{nullptr};
    std::atomic<bool> released{false};
    std::unique_ptr<TJClient> plain;
    std::atomic<int> lateCancelCode{-1};
    TWorkerThread worker(&main, [&](TWorkerThread& self) {
        plain = self.makeConnection();
        {
            const TWorkerThread::TCancellableConnection connection = self.makeCancellableConnection();
            cancellable = connection.get();
            // Stands for a request under way: it runs until it is cancelled.
            while (connection->cancelCode() == 0)
                std::this_thread::yield();
        }
        released = true;
        // Told to end already: no connection is handed out to start another.
        const TWorkerThread::TCancellableConnection late = self.makeCancellableConnection();
        lateCancelCode = late ? late->cancelCode() : -2;
    });
    while (cancellable.load() == nullptr)
        std::this_thread::yield();
    worker.terminate();
    worker.waitFor();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(lateCancelCode.load(), -2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->cancelCode(), 0);
    // The worker's connection is gone; a later terminate must not reach it.
    worker.terminate();
}
