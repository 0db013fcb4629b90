#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zx {

// Where the chunks of a streamed answer go: the connection's socket. send()
// may block while the client drains what came before and raises when the
// client is gone; it may scramble the bytes in place.
class TChunkSink {
public:
    virtual ~TChunkSink() = default;
    virtual void send(QByteArray&& plain) = 0;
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
    static constexpr qsizetype kChunkSize = qsizetype(256) << 10;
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
        if (m_buf.size() >= m_next || (m_streaming && m_sinceSend.elapsed() >= kFlushAfterMs))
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
    QElapsedTimer m_sinceSend;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    bool m_sending = false;
    bool m_quit = false;
    std::exception_ptr m_failure;
    std::thread m_sender;
    std::function<void()> m_beforeFinish;
};

} // namespace zx
