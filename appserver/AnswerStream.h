#pragma once

#include "core/wire/Stopwatch.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zx {

// Where the chunks of a streamed answer go: the connection's socket. send()
// may block while the client drains what came before and raises when the
// client is gone; it may scramble the bytes in place. The buffer stays the
// stream's, which fills it again with a later chunk: a large answer then
// costs no allocation, and no fault on fresh memory, per chunk.
class TChunkSink {
public:
    virtual ~TChunkSink() = default;
    virtual void send(QByteArray& plain) = 0;
};

// Where the making of one answer spent its time, for the server's timing
// line: the rows' loop on the connection's thread (the engine's fetches and
// their encoding, told apart by timing one row in kSampleEvery), its waits
// for room in the queue of chunks (the client reading slower than the rows
// come), and the sending (scrambling and the socket) on the stream's thread.
struct TAnswerTimings {
    static constexpr unsigned kSampleEvery = 16;

    qint64 rows = 0;
    qint64 bytes = 0;
    TStopwatch::TSpan rowLoop;
    qint64 sampledFetchNs = 0;
    qint64 sampledEncodeNs = 0;
    qint64 queueWaitNs = 0;
    TStopwatch::TSpan send;

    // The processor time of the loop split by the samples.
    qint64 fetchCpuNs() const;
    qint64 encodeCpuNs() const;
};

// The response frame of one batch as it is made. Until the answer passes the
// threshold it is held whole, so that a failing batch is still answered with
// an error code in the header and nothing else. Past it (only when the batch
// allows it) the header goes out with what is held and the rest follows in
// chunks, sent by a thread of the stream's own while the cursor fetches the
// next rows; the server's memory then stays flat whatever the answer's size.
class TAnswerStream {
public:
    static constexpr qsizetype kDefaultThreshold = qsizetype(1) << 20;
    // Every chunk in flight is a buffer of its own: on a fresh server each
    // is memory the system hands out afresh, which costs more than the rows'
    // encoding, so they stay small.
    static constexpr qsizetype kChunkSize = qsizetype(64) << 10;
    // Chunks queued ahead of the socket: the cursor keeps fetching while the
    // client drains them.
    static constexpr int kChunksAhead = 4;
    // Rows that come slowly still leave at this pace: the client allows a
    // pause of 30 s inside an answer.
    static constexpr int kFlushAfterMs = 1000;

    // Without a sink the answer is always held whole (takeFrame hands it
    // over); a threshold below 1 streams as soon as the batch allows it.
    TAnswerStream(uint8_t requestNo, int entryCount, TChunkSink* sink, qsizetype threshold = kDefaultThreshold);
    ~TAnswerStream();
    TAnswerStream(const TAnswerStream&) = delete;
    TAnswerStream& operator=(const TAnswerStream&) = delete;

    // The frame so far; entries are appended here.
    QByteArray& bytes() { return m_buf; }
    // Whether this batch's answer may go out before it is complete.
    void setStreamable(bool on);
    bool streaming() const { return m_streaming; }

    // After each row: sends a chunk when one is due. Raises what the sending
    // raised (the client left).
    void rowDone()
    {
        if (m_buf.size() >= m_next || (m_streaming && coarseMs() - m_sentAtMs >= kFlushAfterMs))
            advance();
    }
    // Sends what is held at once when streaming, so that the client sees a
    // set's column header before the engine starts on its rows.
    void flush();

    // The whole answer is in: sends it (or the rest of the stream) and waits
    // until every byte left.
    void finish();
    // Runs once as finish() starts, before the last bytes leave: a client
    // that has its answer may send its next request at once, and whatever
    // watches the socket for a leaving client must be off by then.
    void setBeforeFinish(std::function<void()> hook) { m_beforeFinish = std::move(hook); }
    // The batch failed before anything went out: the frame becomes the error
    // code, the message and one empty entry per request.
    void fail(uint16_t code, const QString& message);
    // Hands the held frame over instead of sending it (no sink).
    QByteArray takeFrame();

    // Complete once finish() has returned.
    TAnswerTimings& timings() { return m_timings; }

    // A clock of milliseconds that costs almost nothing to read, precise to
    // a few: rowDone() reads it at every row.
    static qint64 coarseMs();

private:
    void advance();
    void push(QByteArray&& chunk);
    void startSender();
    void stopSender();
    void senderLoop();
    void rethrowFailure();

    uint8_t m_requestNo;
    int m_entryCount;
    TChunkSink* m_sink;
    qsizetype m_threshold;
    QByteArray m_buf;
    qsizetype m_next; // the size at which rowDone() acts
    bool m_streamable = false;
    bool m_streaming = false;
    qint64 m_sentAtMs = 0;
    TAnswerTimings m_timings;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    std::vector<QByteArray> m_spare; // sent chunks, for the next ones
    bool m_sending = false;
    bool m_quit = false;
    std::exception_ptr m_failure;
    std::thread m_sender;
    std::function<void()> m_beforeFinish;
};

} // namespace zx
