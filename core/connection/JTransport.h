#pragma once

#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "core/wire/Request.h"
#include "core/wire/SocketBuffer.h"
#include "core/wire/Stopwatch.h"
#include "core/wire/Wire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace zx {

class TClock;
class TCustomAccessValidator;
class TExecUi;

// A failure of the connection itself (time-out, malformed response, batch not
// written), as opposed to a server's message or a refused right: only these
// are retried or close the socket.
class TConnectionError : public Error {
public:
    using Error::Error;
};

// One query of a logged batch, as the request log shows it.
struct TLoggedQuery {
    QString sql;
    bool byVersion = false; // the data-version form, which logs its version
    QString dataVersion;
    std::vector<TJValue> params;
};

// One TCP connection to the application server and the batches moved over it.
// A connection belongs to the thread that uses it: nothing here is locked,
// except cancelExecution, which may be called from anywhere.
class TJTransport : public TByteSource {
public:
    // Connection error codes.
    static constexpr int kErrTimeout = 1;
    static constexpr int kErrFormat = 2;
    static constexpr int kErrSend = 7;

    static constexpr int kIdleReconnectSec = 480;
    static constexpr int kSendBufferSize = 4096;
    static constexpr int kDefaultConnectTimeoutMs = 30000;
    static constexpr int kLogMaxLines = 10000;

    TJTransport();
    ~TJTransport() override;
    TJTransport(const TJTransport&) = delete;
    TJTransport& operator=(const TJTransport&) = delete;

    // ---- Properties ----
    const QString& port() const { return m_port; }
    // A different port closes the socket.
    void setPort(const QString& port);
    static QString version() { return QStringLiteral("0.10"); }
    // Seconds before the wait window shows; 0 or less: never.
    int ExecFormDelay() const { return m_execFormDelay; }
    void setExecFormDelay(int seconds) { m_execFormDelay = seconds; }
    bool changeScreenCursor() const { return m_changeScreenCursor; }
    void setChangeScreenCursor(bool on) { m_changeScreenCursor = on; }

    // The busy cursor and the wait window; none by default (worker threads).
    TExecUi* execUi() const { return m_ui; }
    void setExecUi(TExecUi* ui) { m_ui = ui; }

    // Time source of every time rule; nullptr restores the system clock.
    TClock& clock() const { return *m_clock; }
    void setClock(TClock* clock);

    // Longest wait for the server to accept a connection (real milliseconds);
    // a batch with a shorter time-out waits no longer than that.
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    // ---- Connection ----
    virtual bool isConnected() const;
    // Seconds since the last byte was received, rounded.
    int idleSeconds() const;
    // Bytes the server sent that no batch has read, waiting up to waitMs
    // for them to arrive.
    bool hasUnreadData(int waitMs = TSocketBuffer::kPollMs);
    // Reconnects (with the login handshake) and proves the connection with an
    // empty batch.
    void connect(int timeoutSec);
    void closeSocket();
    void assignTransport(const TJTransport& other);

    // ---- Send path ----
    // Opens or reuses the connection, runs the validator's copy and writes the
    // pending batch.
    void sendBatch(TCustomAccessValidator* validator);
    void sendBuffer(QByteArrayView bytes);
    void sendString(const QString& text);
    void sendVariant(const TJValue& value);
    void flushSendBuffer();

    // ---- Receive path ----
    // Exactly count bytes, unscrambled, under the waiting rules.
    QByteArray recvBytes(qsizetype count, int timeoutSec);
    void read(char* target, qsizetype n, int timeoutSec) override;
    // The server closed the connection and nothing it sent is left unread.
    bool peerClosed() const;
    TJValue recvVariant(int timeoutSec);
    // Reads a response frame into the batch; a malformed one is error 2.
    void readResponse(TRequestBatch& batch, int timeoutSec, TResponseReadState& state);
    // Bytes read from the start of the running batch's response.
    qint64 bytesReceived() const { return m_bytesReceived + (m_ready - m_countedFrom); }
    // Where the receiving of the running batch's response spent its time:
    // in the socket reads, the waiting for the server's bytes included, and
    // the processor time of that. The rest of a large load's time is its
    // decoding.
    const TStopwatch::TSpan& receiveTimes() const { return m_receiveTimes; }

    // ---- Batches ----
    TRequest* addRequest(uint16_t kind);
    void clearBatch();
    TRequestBatch* pendingBatch() const { return m_batch.get(); }
    // Sends the pending batch and reads its response; the caller owns the
    // result. Server error codes are left in the batch.
    std::unique_ptr<TRequestBatch> executeBatch(int timeoutSec, TCustomAccessValidator* validator = nullptr);
    // executeBatch as every request operation wants it: on failure the pending
    // batch is cleared; a server error code raises the server's message as it
    // came.
    std::unique_ptr<TRequestBatch> execute(int timeoutSec, TCustomAccessValidator* validator = nullptr);
    // sendBatch, and once more over a new connection when the batch could not
    // be written.
    void sendRequests(TCustomAccessValidator* validator);
    // Waits for and reads the response of the batch sendRequests wrote.
    std::unique_ptr<TRequestBatch> sendAndReceive(int timeoutSec);
    bool isExecuting() const { return m_executing; }
    uint8_t requestNo() const { return m_requestNo; }

    // ---- Lifetime ----
    // Objects that keep a pointer to the connection (client datasets) hear of
    // its destruction here and forget it. The id removes the handler.
    int addDestroyHandler(std::function<void()> handler);
    void removeDestroyHandler(int id);

    // ---- Errors and cancelling ----
    // Records the code; 0 does nothing; otherwise closes the wait window (and
    // the socket for 1, 2 and 7) and raises errorText.
    void raiseError(int code, const QString& detail = QString());
    static QString errorText(int code, const QString& detail = QString());
    int lastErrorCode() const { return m_lastErrorCode; }
    // Ends the running batch at its next wait step: kCancelByUser silently,
    // any other code as that error.
    void cancelExecution(int code) { m_cancelCode.store(code); }
    int cancelCode() const { return m_cancelCode.load(); }

    // ---- Request log ----
    bool logEnabled() const { return m_logEnabled; }
    void setLogEnabled(bool on) { m_logEnabled = on; }
    const QStringList& requestLog() const { return m_log; }
    void clearLog() { m_log.clear(); }
    void logLine(const QString& line);
    // The lines of one batch of queries, written before it is sent.
    void logBatch(const std::vector<TLoggedQuery>& queries);
    // "Execution time: " after a successful execution.
    void logExecutionTime(qint64 elapsedMs);

    // How a resumed transfer waits before it asks again: the connection's
    // clock decides, "Отмена" ends it; tests record the pauses instead.
    void setRetryPause(std::function<void(int ms)> pause) { m_retryPause = std::move(pause); }
    void retryPause(int ms);

    // ==== end of system requests and file transfers ===========================

protected:
    // Runs on every newly opened socket (the login handshake of a client).
    virtual void afterSocketOpened() {}

    // The state of a running batch, set aside while a handler runs batches of
    // its own on the same connection.
    struct TExecutionState {
        std::unique_ptr<TRequestBatch> pending;
        std::unique_ptr<TRequestBatch> inFlight;
        bool executing = false;
        int timeoutSec = 0;
        qint64 batchStartMs = 0;
        qint64 bytesReceived = 0;
        TStopwatch::TSpan receiveTimes;
    };
    TExecutionState takeExecutionState();
    void restoreExecutionState(TExecutionState&& state);

    void stampBatchStart();
    void closeWaitWindow();
    // Scrambling key of both directions; positions keep counting.
    void setKey(const QByteArray& key);
    // Writes one batch frame with the next request number, and flushes.
    void writeBatchFrame(const TRequestBatch& batch);

    QString m_host;

private:

    void sendBatchImpl(bool takePending, TCustomAccessValidator* validator, bool& rightsChecked);
    void openOrReuse();
    void openSocket();
    void writeSocket(const char* data, qsizetype n);
    // Reads more of the stream into the receive buffer, unscrambled, and shows
    // it as the ready bytes; the ready bytes before must all have been used.
    // Returns the number of new bytes, possibly 0 after a short wait.
    qsizetype receive();
    // Shows [begin, end) of the receive buffer as ready, counting what the
    // reader took of the bytes shown before.
    void showReceived(const char* begin, const char* end);
    void writeCancelByte();
    void waitStep();
    void busyEnter();
    void busyLeave();

    QString m_port;
    int m_execFormDelay = 0;
    bool m_changeScreenCursor = true;
    TExecUi* m_ui = nullptr;
    TClock* m_clock;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;

    std::unique_ptr<QTcpSocket> m_socket;
    TSocketBuffer m_recvBuffer;
    std::array<char, kSendBufferSize> m_sendBuffer{};
    qsizetype m_sendFill = 0;
    TStreamScrambler m_sendScrambler;
    TStreamScrambler m_recvScrambler;

    qint64 m_lastRecvMs = 0;
    qint64 m_bytesReceived = 0;      // counted up to m_countedFrom
    const char* m_countedFrom = nullptr; // in the ready bytes
    TStopwatch::TSpan m_receiveTimes;

    std::unique_ptr<TRequestBatch> m_batch;    // being built
    std::unique_ptr<TRequestBatch> m_inFlight; // written or being written
    bool m_executing = false;
    int m_timeoutSec = 0;
    int m_lastErrorCode = 0;
    std::atomic<int> m_cancelCode{0};
    qint64 m_batchStartMs = 0;
    bool m_waitShown = false;
    int m_busyDepth = 0;
    uint8_t m_requestNo = 0;

    bool m_logEnabled = false;
    QStringList m_log;

    std::vector<std::pair<int, std::function<void()>>> m_destroyHandlers;
    std::function<void(int ms)> m_retryPause;
    int m_nextDestroyHandler = 0;
};

// A pointer to a connection that becomes null when the connection is
// destroyed first. Not copyable: each holder registers for itself.
class TJTransportRef {
public:
    TJTransportRef() = default;
    ~TJTransportRef() { reset(nullptr); }
    TJTransportRef(const TJTransportRef&) = delete;
    TJTransportRef& operator=(const TJTransportRef&) = delete;

    TJTransportRef& operator=(TJTransport* transport)
    {
        reset(transport);
        return *this;
    }
    void reset(TJTransport* transport);
    TJTransport* get() const { return m_transport; }
    operator TJTransport*() const { return m_transport; }
    TJTransport* operator->() const { return m_transport; }

private:
    TJTransport* m_transport = nullptr;
    int m_handlerId = -1;
};

} // namespace zx
