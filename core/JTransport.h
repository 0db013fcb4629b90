#pragma once

#include "core/Error.h"
#include "core/JValue.h"
#include "core/Request.h"
#include "core/SocketBuffer.h"
#include "core/Wire.h"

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
struct TAppServerInfo;
class TMemoryTable;
class TQueryDataset;
struct TSelectionTarget;
struct TReactulizationInfo;
struct TMergeInfo;
struct TDbStatistics;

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
    bool hasUnreadData();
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
    qint64 bytesReceived() const { return m_bytesReceived; }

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

    // ==== System requests and file transfers ==================================
    // (defined in core/SystemRequests.cpp and core/FileTransfer.cpp)

    // Kind 1: the first field of the first row; null when there is no row.
    TJValue selectValue(const QString& sql, int timeoutSec = 30);
    // The values go with their type numbers, in marker order.
    TJValue selectValueWithParams(const QString& sql, const std::vector<TJValue>& values, int timeoutSec = 30);
    void selectIntoTable(TResultSetSink& table, const QString& sql, int timeoutSec = 30);
    // One request per dataset in one batch; the datasets' change tracking is
    // off while they load and their change records are dropped afterwards.
    void selectTables(const std::vector<TQueryDataset*>& datasets, int timeoutSec = 30,
                      TCustomAccessValidator* validator = nullptr);
    // Kind 64: rows come only for datasets whose data changed since the
    // version they hold.
    void selectTablesByVersion(const std::vector<TQueryDataset*>& datasets, int timeoutSec = 30,
                               TCustomAccessValidator* validator = nullptr);
    void selectSelections(const std::vector<TSelectionTarget>& selections, int timeoutSec = 30,
                          TCustomAccessValidator* validator = nullptr);
    void execSQL(const QString& sql, int timeoutSec = 30);
    void getAppServerInfo(TAppServerInfo& info, int timeoutSec = 30);
    // The current record of the dataset, by its key field; an empty key sends
    // nothing and counts as one record deleted.
    int deleteRecord(const TMemoryTable& dataset, const QString& tableName, TCustomAccessValidator* validator,
                     int timeoutSec, const QString& keyField, const QString& keyColumn);
    QString getStepLastMessage(int taskId);
    QString getStepParamValues(int taskId, int timeoutSec = 30);
    TJValue evaluateExpression(const QString& expression, int timeoutSec = 30);
    // Rebuilds the table (id, class, name, priority, isCurrent, loading) and
    // keeps the selected thread selected.
    void getServerThreads(TMemoryTable& table, int timeoutSec = 30);
    QString getExchangePlanXML(int planId, int timeoutSec = 30);
    void setExchangePlanXML(int planId, const QString& xml, int timeoutSec = 30);
    QString getDatabaseStructureXML(int timeoutSec = 30);
    QString getConst(int number, int timeoutSec = 30);
    QStringList getConsts(const std::vector<int>& numbers, int timeoutSec = 30);
    void setConst(int number, const QString& value, int timeoutSec = 30);
    void setConsts(const std::vector<int>& numbers, const QStringList& values, int timeoutSec = 30);
    int sendSMS(const QString& phone, const QString& text, TCustomAccessValidator* validator, int timeoutSec,
                bool flag1, bool flag2, bool flag3);
    qint64 getTableVersion(const QString& tableName, int timeoutSec = 30);
    std::vector<qint64> getTableVersions(const QStringList& tableNames, int timeoutSec = 30);
    // One number per line.
    QString getTableVersionsText(const QStringList& tableNames, int timeoutSec = 30);
    QString checkUpdate(int timeoutSec = 30);
    int startReactualization(int startMode, int endMode, int timeoutSec, const QString& condition, int selection,
                             const QDateTime& endDate, const QDateTime& startDate);
    void cancelReactualization(int processId, TReactulizationInfo& info);
    void getReactualizationInfo(int processId, TReactulizationInfo& info);
    QString sendUSSD(const QString& command, int timeoutSec = 30);
    void restoreDatabase(const QString& folder, const QString& file, int timeoutSec = 600);
    int startMerge(int tableId, qint64 firstId, qint64 secondId, int timeoutSec = 30);
    void getMergeInfo(int processId, int timeoutSec, TMergeInfo& info);
    void cancelMerge(int processId, int timeoutSec, TMergeInfo& info);
    // Rebuilds the table (id, parent_id, tableCaption, docNo, docDt, isActual,
    // amount, client) and keeps the selected document selected.
    void getDocSubordination(TMemoryTable& table, const QString& documentId, const QStringList& texts, int value,
                             int timeoutSec = 30);
    void interruptServerThread(qint64 threadId, const QString& threadName, int timeoutSec = 30);
    void deleteServerFile(const QString& serverPath, int timeoutSec = 30);
    // Invalid when the posting order is not broken.
    QDateTime getReactualizationBadDate(int timeoutSec = 30);
    void sendTestEmail(const QString& host, int port, bool sslRequired, const QString& login,
                       const QString& password, const QString& senderAddress, const QString& senderName,
                       const QString& recipient, const QString& subject, const QString& text, int timeoutSec = 30);
    void getDbStatistics(int timeoutSec, TDbStatistics& statistics);
    QString getDbQueries(int timeoutSec = 30);
    QString getURL(const QString& address, int timeoutSec = 30);

    // The text from the 1-based position up to the next separator; the
    // position moves past the separator, or past the end without one.
    static QString NextToken(const QString& text, int& position, QChar separator);

    // ---- File transfers: raw byte runs beside the frames.
    // Bytes moved so far.
    using TTransferProgress = std::function<void(qint64 bytes)>;
    // Per cent of the program update fetched.
    using TUpdateProgress = std::function<void(double percent)>;

    // Returns the server's result text.
    QString uploadFile(const QString& localFile, const QString& serverFileName, int timeoutSec,
                       const TTransferProgress& progress = nullptr, bool flag = true);
    // Resumes a broken download up to three times; returns the local name
    // (with uniqueName, the first "<name>_N<ext>" that does not exist yet).
    QString downloadFile(const QString& serverFileName, const QString& localFile, int timeoutSec,
                         const TTransferProgress& progress = nullptr, bool uniqueName = false);
    // False when the server holds no update.
    bool downloadUpdate(const QString& localFile, int timeoutSec, const TUpdateProgress& progress = nullptr);
    // How a transfer waits before it resumes; tests record the pauses instead.
    void setRetryPause(std::function<void(int ms)> pause) { m_retryPause = std::move(pause); }

private:
    void retryPause(int ms);
    // The resume policy of downloads: step() moves one piece and says whether
    // more follow; a connection failure closes the socket, pauses and calls
    // resume() to ask again from where the bytes stand, a few times at most.
    // after() runs outside the retry, so its own failures pass on at once.
    void runResumable(const std::function<void()>& resume, const std::function<bool()>& step,
                      const std::function<void()>& after);
    std::function<void(int ms)> m_retryPause;

public:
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
    friend class TSocketBuffer;
    class TBusyGuard;

    void sendBatchImpl(bool takePending, TCustomAccessValidator* validator, bool& rightsChecked);
    void openOrReuse();
    void openSocket();
    void writeSocket(const char* data, qsizetype n);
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
    qint64 m_bytesReceived = 0;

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
