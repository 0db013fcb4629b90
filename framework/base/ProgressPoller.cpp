#include "framework/base/ProgressPoller.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <exception>

namespace zx {

TProgressPoller::TProgressPoller() : m_receiver(std::make_unique<QObject>()) {}

TProgressPoller::~TProgressPoller()
{
    stop();
}

std::function<TJClient&()> TProgressPoller::ownConnection(const TJClient& main)
{
    auto settings = std::make_shared<TJClient>();
    settings->assignSettings(main);
    auto own = std::make_shared<std::unique_ptr<TJClient>>();
    return [settings, own]() -> TJClient& {
        if (!*own) {
            *own = std::make_unique<TJClient>();
            (*own)->assignSettings(*settings);
            // A worker shows nothing: no wait window, no busy cursor.
            (*own)->setExecFormDelay(0);
            (*own)->setChangeScreenCursor(false);
        }
        return **own;
    };
}

void TProgressPoller::startLoop(int intervalMs, TStep step, std::function<void(const QString&)> failed)
{
    if (m_thread)
        return;
    m_stop = false;
    m_ended = false;
    m_running = true;
    m_thread = std::make_unique<std::thread>(
        [this, intervalMs, step = std::move(step), failed = std::move(failed)]() mutable {
            run(intervalMs, step, failed);
        });
}

void TProgressPoller::run(int intervalMs, TStep& step, const std::function<void(const QString&)>& failed)
{
    while (!m_stop.load()) {
        // Short naps, so that a stop is noticed at once.
        for (int slept = 0; slept < intervalMs && !m_stop.load(); slept += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, intervalMs - slept)));
        if (m_stop.load())
            break;
        std::function<void()> show;
        bool pollFailed = false;
        QString failure;
        try {
            show = step();
        } catch (const Error& e) {
            pollFailed = true;
            failure = e.message();
        } catch (const std::exception& e) {
            pollFailed = true;
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            pollFailed = true;
            failure = QStringLiteral("Unknown error");
        }
        if (pollFailed)
            m_ended = true;
        if (m_stop.load())
            break;
        if (pollFailed) {
            if (failed)
                handOver([&] { failed(failure); });
            break;
        }
        handOver(show);
    }
    // The poll's own connection goes here, on the thread that used it.
    step = nullptr;
    m_running = false;
}

void TProgressPoller::handOver(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, &work] {
            if (m_stop.load())
                return;
            m_inHandOver = true;
            Guarded(work);
            m_inHandOver = false;
        },
        Qt::BlockingQueuedConnection);
}

void TProgressPoller::askToStop()
{
    m_stop = true;
}

void TProgressPoller::stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    // The thread waits for the very hand-over running now: joined once it
    // has returned.
    if (m_inHandOver) {
        QMetaObject::invokeMethod(m_receiver.get(), [this] { stop(); }, Qt::QueuedConnection);
        return;
    }
    // Taken first: the hand-overs delivered below may ask to stop again.
    const std::unique_ptr<std::thread> thread = std::move(m_thread);
    // The thread may be waiting for a hand-over this thread must deliver.
    while (m_running.load()) {
        QCoreApplication::sendPostedEvents(m_receiver.get(), QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread->join();
}

} // namespace zx
