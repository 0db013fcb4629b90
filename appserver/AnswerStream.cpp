#include "appserver/AnswerStream.h"

#include "core/text/CodePage.h"
#include "core/wire/Wire.h"

#include <limits>

#include <time.h>

namespace zx {

namespace {

constexpr uint8_t kResponseStart = 0x52; // "R"
constexpr qsizetype kMaxMessage = 65535;
constexpr qsizetype kNever = std::numeric_limits<qsizetype>::max();

void writeHeader(QByteArray& out, uint8_t requestNo, uint16_t code, const QByteArray& message, int entryCount)
{
    TWireWriter w(out);
    w.u8(kResponseStart);
    w.u8(requestNo);
    w.u16(code);
    w.u16(0);
    w.u16(uint16_t(message.size()));
    w.raw(message);
    w.u16(uint16_t(entryCount));
}

} // namespace

qint64 TAnswerTimings::fetchCpuNs() const
{
    const qint64 sampled = sampledFetchNs + sampledEncodeNs;
    return sampled > 0 ? qint64(double(rowLoop.cpuNs) * double(sampledFetchNs) / double(sampled)) : rowLoop.cpuNs;
}

qint64 TAnswerTimings::encodeCpuNs() const
{
    return rowLoop.cpuNs - fetchCpuNs();
}

qint64 TAnswerStream::coarseMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

TAnswerStream::TAnswerStream(uint8_t requestNo, int entryCount, TChunkSink* sink, qsizetype threshold)
    : m_requestNo(requestNo), m_entryCount(entryCount), m_sink(sink), m_threshold(std::max<qsizetype>(threshold, 0)),
      m_next(kNever)
{
    writeHeader(m_buf, m_requestNo, 0, {}, m_entryCount);
}

TAnswerStream::~TAnswerStream()
{
    stopSender();
}

void TAnswerStream::setStreamable(bool on)
{
    m_streamable = on && m_sink;
    if (!m_streaming)
        m_next = m_streamable ? m_threshold : kNever;
}

void TAnswerStream::advance()
{
    if (!m_streaming) {
        if (!m_streamable || m_buf.size() < m_threshold)
            return;
        m_streaming = true;
        startSender();
    }
    flush();
}

void TAnswerStream::flush()
{
    if (!m_streaming || m_buf.isEmpty())
        return;
    QByteArray chunk = std::exchange(m_buf, QByteArray());
    m_next = kChunkSize;
    push(std::move(chunk));
}

void TAnswerStream::push(QByteArray&& chunk)
{
    std::unique_lock lock(m_mutex);
    if (!m_failure && int(m_queue.size()) >= kChunksAhead) {
        const qint64 since = TStopwatch::wallNs();
        m_changed.wait(lock, [&] { return m_failure || int(m_queue.size()) < kChunksAhead; });
        m_timings.queueWaitNs += TStopwatch::wallNs() - since;
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_timings.bytes += chunk.size();
    m_queue.push_back(std::move(chunk));
    if (!m_spare.empty()) {
        m_buf = std::move(m_spare.back());
        m_spare.pop_back();
        m_buf.resize(0); // keeps its capacity
    }
    m_sentAtMs = coarseMs();
    m_changed.notify_all();
    lock.unlock();
    if (m_buf.capacity() < kChunkSize + kChunkSize / 4)
        m_buf.reserve(kChunkSize + kChunkSize / 4);
}

void TAnswerStream::startSender()
{
    m_sentAtMs = coarseMs();
    m_sender = std::thread([this] { senderLoop(); });
}

void TAnswerStream::senderLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        QByteArray chunk = std::move(m_queue.front());
        m_queue.pop_front();
        m_sending = true;
        lock.unlock();
        try {
            const TStopwatch watch;
            m_sink->send(chunk);
            m_timings.send += watch.elapsed(); // only this thread writes it until finish() joins it
        } catch (...) {
            lock.lock();
            m_sending = false;
            m_failure = std::current_exception();
            m_queue.clear();
            m_changed.notify_all();
            return;
        }
        lock.lock();
        m_sending = false;
        m_spare.push_back(std::move(chunk));
        m_changed.notify_all();
    }
}

void TAnswerStream::stopSender()
{
    if (!m_sender.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Left before finish(): the answer is broken and the rest is dropped.
        m_queue.clear();
    }
    m_changed.notify_all();
    m_sender.join();
}

void TAnswerStream::rethrowFailure()
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void TAnswerStream::finish()
{
    if (auto hook = std::exchange(m_beforeFinish, nullptr))
        hook();
    if (!m_streaming) {
        if (m_sink) {
            m_timings.bytes += m_buf.size();
            QByteArray frame = std::exchange(m_buf, QByteArray());
            const TStopwatch watch;
            m_sink->send(frame);
            m_timings.send += watch.elapsed();
        }
        return;
    }
    flush();
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || (m_queue.empty() && !m_sending); });
    }
    stopSender();
    rethrowFailure();
}

void TAnswerStream::fail(uint16_t code, const QString& message)
{
    // Only a held answer can still take an error code.
    Q_ASSERT(!m_streaming);
    QByteArray text = toCp1251(message).left(kMaxMessage);
    m_buf.clear();
    writeHeader(m_buf, m_requestNo, code, text, m_entryCount);
    TWireWriter w(m_buf);
    for (int i = 0; i < m_entryCount; ++i) {
        w.u16(0);
        w.u16(0);
    }
}

QByteArray TAnswerStream::takeFrame()
{
    return std::exchange(m_buf, QByteArray());
}

} // namespace zx
