#include "appserver/BackgroundJobs.h"

#include "appserver/RequestWatch.h"
#include "core/text/Error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zx {

TBackgroundJobs::TBackgroundJobs(QString databaseTarget, bool stepped)
    : m_target(std::move(databaseTarget)), m_stepped(stepped)
{
}

TBackgroundJobs::~TBackgroundJobs()
{
    stop();
}

void TBackgroundJobs::start()
{
    std::lock_guard lock(m_mutex);
    if (m_stepped || m_stopped || m_thread.joinable())
        return;
    m_thread = std::thread([this] { loop(); });
}

void TBackgroundJobs::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_stopping = true;
    for (const TJob& job : m_queue)
        m_keys.remove(job.key);
    m_queue.clear();
    m_changed.notify_all();
    if (!m_thread.joinable())
        return;
    // The engine notices a cancel only while it executes: it is repeated
    // until the job has given up.
    while (!m_threadDone) {
        if (m_threadDb)
            CancelEngineWork(*m_threadDb);
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    lock.unlock();
    m_thread.join();
}

bool TBackgroundJobs::add(const QString& key, TWork work)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped || m_queue.size() >= kMaxQueued || m_keys.contains(key))
        return false;
    m_keys.insert(key);
    m_queue.push_back({key, std::move(work)});
    m_changed.notify_all();
    return true;
}

bool TBackgroundJobs::has(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_keys.contains(key);
}

bool TBackgroundJobs::canTake(size_t n) const
{
    std::lock_guard lock(m_mutex);
    return !m_stopped && m_queue.size() + n <= kMaxQueued;
}

void TBackgroundJobs::runJob(TFbDatabase& db, TJob& job)
{
    try {
        job.work(db, m_stopping);
    } catch (const Error& e) {
        std::fprintf(stderr, "zx-server: background job %s failed: %s\n", qPrintable(job.key),
                     qPrintable(e.message()));
    } catch (...) {
        std::fprintf(stderr, "zx-server: background job %s failed\n", qPrintable(job.key));
    }
}

int TBackgroundJobs::step(TFbDatabase& db)
{
    int ran = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopping.load()) {
        if (!m_queue.empty()) {
            TJob job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
            lock.unlock();
            runJob(db, job);
            ++ran;
            lock.lock();
            --m_running;
            m_keys.remove(job.key);
            m_changed.notify_all();
        } else if (m_running > 0) {
            m_changed.wait(lock);
        } else {
            break;
        }
    }
    return ran;
}

void TBackgroundJobs::loop()
{
    std::unique_ptr<TFbDatabase> db;
    std::unique_lock lock(m_mutex);
    while (!m_stopping.load()) {
        m_changed.wait(lock, [this] { return m_stopping.load() || !m_queue.empty(); });
        if (m_stopping.load())
            break;
        TJob job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        if (!db) {
            try {
                db = TFbDatabase::attach(m_target);
            } catch (const Error& e) {
                // What the job was to do stays recorded in the database and
                // is taken up again at the next start.
                std::fprintf(stderr, "zx-server: background job %s not run: %s\n", qPrintable(job.key),
                             qPrintable(e.message()));
            }
        }
        if (db) {
            {
                std::lock_guard published(m_mutex);
                m_threadDb = db.get();
            }
            runJob(*db, job);
        }
        lock.lock();
        m_threadDb = nullptr;
        --m_running;
        m_keys.remove(job.key);
        m_changed.notify_all();
    }
    lock.unlock();
    db.reset();
    lock.lock();
    m_threadDone = true;
    m_changed.notify_all();
}

} // namespace zx
