#include "core/connection/JTransport.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/ExecUi.h"
#include "core/text/CodePage.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "core/wire/Clock.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>

#include <cmath>
#include <cstring>

namespace zx {

namespace {

// Inside an answer no pause may last longer than this.
constexpr qint64 kStallMs = qint64(kInnerTimeoutSec) * 1000;
// A socket that takes no bytes for this long is as good as gone.
constexpr int kWriteTimeoutMs = 30000;
// The server learns from this byte that the client gave up on its answer.
constexpr char kCancelByte = 'f';

QString logValueText(const TJValue& v)
{
    if (v.type() == TJValueType::DateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
    return v.toString();
}

} // namespace

TJTransport::TJTransport() : m_clock(&TClock::system()), m_recvBuffer(m_socket)
{
    m_lastRecvMs = m_clock->msecs();
}

TJTransport::~TJTransport()
{
    // One at a time from the list itself: a handler may remove others.
    while (!m_destroyHandlers.empty()) {
        const std::function<void()> handler = std::move(m_destroyHandlers.front().second);
        m_destroyHandlers.erase(m_destroyHandlers.begin());
        if (handler)
            handler();
    }
    closeSocket();
}

int TJTransport::addDestroyHandler(std::function<void()> handler)
{
    const int id = m_nextDestroyHandler++;
    m_destroyHandlers.emplace_back(id, std::move(handler));
    return id;
}

void TJTransport::removeDestroyHandler(int id)
{
    for (auto it = m_destroyHandlers.begin(); it != m_destroyHandlers.end(); ++it) {
        if (it->first == id) {
            m_destroyHandlers.erase(it);
            return;
        }
    }
}

void TJTransportRef::reset(TJTransport* transport)
{
    if (transport == m_transport)
        return;
    if (m_transport)
        m_transport->removeDestroyHandler(m_handlerId);
    m_transport = transport;
    m_handlerId = -1;
    if (transport)
        m_handlerId = transport->addDestroyHandler([this] {
            m_transport = nullptr;
            m_handlerId = -1;
        });
}

void TJTransport::setPort(const QString& port)
{
    if (port == m_port)
        return;
    closeSocket();
    m_port = port;
}

void TJTransport::setClock(TClock* clock)
{
    m_clock = clock ? clock : &TClock::system();
    // Stamps of the old clock mean nothing on the new one.
    m_lastRecvMs = m_clock->msecs();
    m_batchStartMs = m_lastRecvMs;
}

// ---- Connection --------------------------------------------------------------

bool TJTransport::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_recvBuffer.ended();
}

int TJTransport::idleSeconds() const
{
    return int(std::llround(double(m_clock->msecs() - m_lastRecvMs) / 1000.0));
}

bool TJTransport::hasUnreadData(int waitMs)
{
    if (!TJTransport::isConnected())
        return false;
    if (!ready().isEmpty() || m_socket->bytesAvailable() > 0)
        return true;
    return m_socket->waitForReadyRead(waitMs);
}

void TJTransport::connect(int timeoutSec)
{
    if (m_executing)
        throw Error(QStringLiteral("Batch already executed."));
    closeSocket();
    clearBatch();
    m_batch = std::make_unique<TRequestBatch>();
    executeBatch(timeoutSec);
}

void TJTransport::closeSocket()
{
    m_sendFill = 0;
    showReceived(nullptr, nullptr);
    m_recvBuffer.reset();
    if (!m_socket)
        return;
    // Every write was waited for, so nothing is lost by not lingering.
    std::unique_ptr<QTcpSocket> socket = std::move(m_socket);
    socket->abort();
}

void TJTransport::assignTransport(const TJTransport& other)
{
    setPort(other.m_port);
    m_execFormDelay = other.m_execFormDelay;
}

void TJTransport::openOrReuse()
{
    // Polling for unread bytes is also what notices a server that has closed
    // the connection meanwhile, hence the second look at the socket. Its end
    // or stray bytes are there already when they were sent before this batch:
    // a look that waits would only delay every batch on a reused connection.
    if (isConnected() && idleSeconds() < kIdleReconnectSec && !hasUnreadData(0) && isConnected())
        return;
    closeSocket();
    m_sendScrambler.clear();
    m_recvScrambler.clear();
    openSocket();
    afterSocketOpened();
}

void TJTransport::openSocket()
{
    auto socket = std::make_unique<QTcpSocket>();
    // The application server is reached directly. A desktop's proxy settings
    // are for the web: asking for them may wait on a network lookup, and an
    // HTTP proxy would only be in the way of the server's own protocol.
    socket->setProxy(QNetworkProxy::NoProxy);
    bool portOk = false;
    const uint port = m_port.trimmed().toUInt(&portOk);
    socket->connectToHost(m_host, portOk && port <= 0xFFFF ? quint16(port) : quint16(0));
    int waitMs = m_connectTimeoutMs;
    if (m_timeoutSec > 0 && qint64(m_timeoutSec) * 1000 < waitMs)
        waitMs = m_timeoutSec * 1000;
    // A refused or unreachable server is told at once, not after the time-out
    // of a first read that can never succeed.
    if (!socket->waitForConnected(waitMs)) {
        const QString reason = socket->errorString();
        socket->abort();
        raiseError(kErrSend, reason);
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket = std::move(socket);
    showReceived(nullptr, nullptr);
    m_sendFill = 0;
}

// ---- Send path ---------------------------------------------------------------

void TJTransport::sendBatch(TCustomAccessValidator* validator)
{
    bool rightsChecked = false;
    sendBatchImpl(true, validator, rightsChecked);
}

void TJTransport::sendBatchImpl(bool takePending, TCustomAccessValidator* validator, bool& rightsChecked)
{
    if (takePending && m_batch)
        m_inFlight = std::move(m_batch);
    if (!m_inFlight)
        throw Error(QStringLiteral("There is no requests in the batch."));
    // The copy is taken before the handshake, whose handler may change the
    // shared checker.
    std::unique_ptr<TCustomAccessValidator> check = validator ? validator->clone() : nullptr;
    openOrReuse();
    if (!m_inFlight)
        throw Error(QStringLiteral("There is no requests in the batch."));
    if (check)
        check->check();
    rightsChecked = true;
    writeBatchFrame(*m_inFlight);
}

void TJTransport::writeBatchFrame(const TRequestBatch& batch)
{
    ++m_requestNo;
    sendBuffer(EncodeBatchFrame(batch, m_requestNo));
    flushSendBuffer();
}

void TJTransport::sendBuffer(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return;
    QByteArray block(bytes.data(), n);
    m_sendScrambler.encode(block.data(), n);
    if (m_sendFill + n > kSendBufferSize)
        flushSendBuffer();
    if (n > kSendBufferSize) {
        writeSocket(block.constData(), n);
        return;
    }
    std::memcpy(m_sendBuffer.data() + m_sendFill, block.constData(), size_t(n));
    m_sendFill += n;
}

void TJTransport::sendString(const QString& text)
{
    sendBuffer(toCp1251(text));
}

void TJTransport::sendVariant(const TJValue& value)
{
    QByteArray bytes;
    TWireWriter(bytes).value(value);
    sendBuffer(bytes);
}

void TJTransport::flushSendBuffer()
{
    if (m_sendFill == 0)
        return;
    const qsizetype n = m_sendFill;
    m_sendFill = 0;
    writeSocket(m_sendBuffer.data(), n);
}

void TJTransport::writeSocket(const char* data, qsizetype n)
{
    QTcpSocket* socket = m_socket.get();
    bool ok = socket && socket->state() == QAbstractSocket::ConnectedState;
    for (qsizetype done = 0; ok && done < n;) {
        const qint64 written = socket->write(data + done, n - done);
        if (written <= 0)
            ok = false;
        else
            done += written;
    }
    while (ok && socket->bytesToWrite() > 0)
        ok = socket->waitForBytesWritten(kWriteTimeoutMs);
    if (!ok) {
        m_sendFill = 0;
        raiseError(kErrSend);
    }
}

void TJTransport::writeCancelByte()
{
    QTcpSocket* socket = m_socket.get();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Straight to the socket: the byte is never scrambled.
    if (socket->write(&kCancelByte, 1) == 1)
        socket->waitForBytesWritten(1000);
}

// ---- Receive path ------------------------------------------------------------

void TJTransport::read(char* target, qsizetype n, int timeoutSec)
{
    // What the buffer already holds arrived with the last read of the socket,
    // which is when the clock and the wait window were looked at: the values
    // of a large answer cost no clock reading of their own.
    qsizetype got = takeReady(target, n);
    if (got == n)
        return;
    const qint64 began = m_clock->msecs();
    while (got < n) {
        const qsizetype k = receive();
        const qint64 now = m_clock->msecs();
        if (k > 0) {
            got += takeReady(target + got, n - got);
            m_lastRecvMs = now;
        }
        if (got == 0 && timeoutSec > 0 && now - began > qint64(timeoutSec) * 1000)
            raiseError(kErrTimeout);
        if (k == 0 && got > 0 && now - m_lastRecvMs > kStallMs)
            raiseError(kErrTimeout);
        // A server that closed the connection will send nothing more: waiting
        // out the time-out would only keep the user looking at the wait window.
        // The code stays that of the time-out the wait would have ended in.
        if (k == 0 && peerClosed()) {
            m_lastErrorCode = kErrTimeout;
            closeWaitWindow();
            closeSocket();
            throw TConnectionError(Translate(QStringLiteral("Сервер закрыл соединение.")), kErrTimeout);
        }
        waitStep();
    }
}

qsizetype TJTransport::receive()
{
    const TStopwatch watch;
    char* data = m_recvBuffer.data();
    const qsizetype k = m_recvBuffer.receive();
    // The whole read is unscrambled at once, so that its values can be
    // parsed in place.
    m_recvScrambler.decode(data, k);
    showReceived(data, data + k);
    m_receiveTimes += watch.elapsed();
    return k;
}

void TJTransport::showReceived(const char* begin, const char* end)
{
    m_bytesReceived += m_ready - m_countedFrom;
    setReady(begin, end);
    m_countedFrom = begin;
}

bool TJTransport::peerClosed() const
{
    const QTcpSocket* socket = m_socket.get();
    return !socket || ((m_recvBuffer.ended() || socket->state() != QAbstractSocket::ConnectedState)
                       && socket->bytesAvailable() == 0);
}

QByteArray TJTransport::recvBytes(qsizetype count, int timeoutSec)
{
    QByteArray bytes(count, Qt::Uninitialized);
    read(bytes.data(), count, timeoutSec);
    return bytes;
}

TJValue TJTransport::recvVariant(int timeoutSec)
{
    TWireReader reader(*this);
    try {
        return reader.value(timeoutSec);
    } catch (const TFormatError& e) {
        raiseError(kErrFormat, e.message());
        throw; // not reached
    } catch (const TConnectionError&) {
        throw;
    } catch (const Error&) {
        closeSocket(); // an unknown tag leaves the stream out of step
        throw;
    }
}

void TJTransport::readResponse(TRequestBatch& batch, int timeoutSec, TResponseReadState& state)
{
    TWireReader reader(*this);
    try {
        ReadResponse(reader, batch, m_requestNo, timeoutSec, state);
    } catch (const TFormatError& e) {
        raiseError(kErrFormat, e.message());
    }
}

void TJTransport::waitStep()
{
    if (m_execFormDelay > 0 && m_ui) {
        const double elapsed = double(m_clock->msecs() - m_batchStartMs) / 1000.0;
        if (elapsed > m_execFormDelay) {
            if (!m_waitShown) {
                m_waitShown = true;
                m_cancelCode.store(0);
                m_ui->showWait(this, m_timeoutSec);
            }
            m_ui->updateWait(elapsed);
        }
    }
    const int code = m_cancelCode.load();
    if (code == kCancelByUser)
        throw Abort();
    if (code != 0) {
        m_cancelCode.store(0);
        raiseError(code);
    }
}

// ---- Batches -----------------------------------------------------------------

TRequest* TJTransport::addRequest(uint16_t kind)
{
    if (!m_batch)
        m_batch = std::make_unique<TRequestBatch>();
    return m_batch->addRequest(this, kind);
}

void TJTransport::clearBatch()
{
    m_batch.reset();
}

std::unique_ptr<TRequestBatch> TJTransport::executeBatch(int timeoutSec, TCustomAccessValidator* validator)
{
    // Window messages handled during a wait can start another request.
    if (m_executing)
        throw Error(QStringLiteral("Batch already executed."));
    // Busy cursor and disabled windows for as long as any batch of this
    // connection runs, nested calls included.
    busyEnter();
    const auto busy = qScopeGuard([this] { busyLeave(); });
    m_executing = true;
    m_cancelCode.store(0);
    m_timeoutSec = timeoutSec;
    try {
        sendRequests(validator);
        std::unique_ptr<TRequestBatch> batch = sendAndReceive(timeoutSec);
        m_executing = false;
        return batch;
    } catch (...) {
        m_executing = false;
        throw;
    }
}

std::unique_ptr<TRequestBatch> TJTransport::execute(int timeoutSec, TCustomAccessValidator* validator)
{
    std::unique_ptr<TRequestBatch> batch;
    try {
        batch = executeBatch(timeoutSec, validator);
    } catch (...) {
        clearBatch();
        throw;
    }
    if (batch->errorCode != 0)
        throw Error(batch->message, batch->errorCode);
    return batch;
}

void TJTransport::sendRequests(TCustomAccessValidator* validator)
{
    bool rightsChecked = false;
    QElapsedTimer spent;
    spent.start();
    try {
        try {
            sendBatchImpl(true, validator, rightsChecked);
        } catch (const TConnectionError& e) {
            if (e.code() != kErrSend)
                throw;
            // The caller's time-out is the whole wait for a connection, the
            // second try included: a server that never answers must not cost
            // the user twice the time he allowed.
            int budgetMs = m_connectTimeoutMs;
            if (m_timeoutSec > 0 && qint64(m_timeoutSec) * 1000 < budgetMs)
                budgetMs = m_timeoutSec * 1000;
            const qint64 leftMs = budgetMs - spent.elapsed();
            if (leftMs <= 0)
                throw;
            const QScopedValueRollback<int> budget(m_connectTimeoutMs, int(leftMs));
            // The socket is closed now, so this goes over a new connection. A
            // check that has already passed is not run twice.
            sendBatchImpl(false, rightsChecked ? nullptr : validator, rightsChecked);
        }
    } catch (...) {
        m_inFlight.reset();
        throw;
    }
    stampBatchStart();
}

std::unique_ptr<TRequestBatch> TJTransport::sendAndReceive(int timeoutSec)
{
    std::unique_ptr<TRequestBatch> batch = std::move(m_inFlight);
    if (!batch)
        throw Error(QStringLiteral("There is no requests in the batch."));
    // Busy cursor and disabled windows for as long as any batch of this
    // connection runs, nested calls included.
    busyEnter();
    const auto busy = qScopeGuard([this] { busyLeave(); });
    m_timeoutSec = timeoutSec;
    TResponseReadState state;
    stampBatchStart();
    try {
        readResponse(*batch, timeoutSec, state);
    } catch (...) {
        // Whatever is left of the answer is abandoned with the socket, so the
        // next batch never reads a stale tail.
        writeCancelByte();
        closeSocket();
        // Datasets that already took rows from this answer would show a mix
        // of old and new data: they are closed, as a half load must not pass
        // for a whole one.
        if (state.datasetsFilling) {
            for (int i = 0; i < batch->count(); ++i)
                for (TResultSetSink* sink : batch->request(i)->datasets())
                    sink->closeDataset();
        }
        batch.reset();
        closeWaitWindow();
        throw;
    }
    closeWaitWindow();
    return batch;
}

TJTransport::TExecutionState TJTransport::takeExecutionState()
{
    TExecutionState s;
    s.pending = std::move(m_batch);
    s.inFlight = std::move(m_inFlight);
    s.executing = m_executing;
    s.timeoutSec = m_timeoutSec;
    s.batchStartMs = m_batchStartMs;
    s.bytesReceived = bytesReceived();
    s.receiveTimes = m_receiveTimes;
    m_executing = false;
    return s;
}

void TJTransport::restoreExecutionState(TExecutionState&& s)
{
    m_batch = std::move(s.pending);
    m_inFlight = std::move(s.inFlight);
    m_executing = s.executing;
    m_timeoutSec = s.timeoutSec;
    m_batchStartMs = s.batchStartMs;
    m_bytesReceived = s.bytesReceived;
    m_countedFrom = m_ready;
    m_receiveTimes = s.receiveTimes;
}

void TJTransport::stampBatchStart()
{
    m_batchStartMs = m_clock->msecs();
    m_bytesReceived = 0;
    m_countedFrom = m_ready;
    m_receiveTimes = {};
}

void TJTransport::closeWaitWindow()
{
    if (!m_waitShown)
        return;
    m_waitShown = false;
    if (m_ui)
        m_ui->closeWait();
}

void TJTransport::setKey(const QByteArray& key)
{
    m_sendScrambler.setKey(key);
    m_recvScrambler.setKey(key);
}

void TJTransport::busyEnter()
{
    if (m_busyDepth++ == 0 && m_changeScreenCursor && m_ui)
        m_ui->setBusy(true);
}

void TJTransport::busyLeave()
{
    if (--m_busyDepth == 0 && m_changeScreenCursor && m_ui)
        m_ui->setBusy(false);
}

// ---- Errors ------------------------------------------------------------------

void TJTransport::raiseError(int code, const QString& detail)
{
    m_lastErrorCode = code;
    if (code == 0)
        return;
    closeWaitWindow();
    if (code == kErrTimeout || code == kErrFormat || code == kErrSend)
        closeSocket();
    throw TConnectionError(errorText(code, detail), code);
}

QString TJTransport::errorText(int code, const QString& detail)
{
    QString text;
    switch (code) {
    case kErrTimeout:
        text = Translate(QStringLiteral("Превышено время выполнения запроса"));
        break;
    case kErrFormat:
        text = Translate(QStringLiteral("Неверный формат ответа"));
        break;
    case kErrSend:
        text = Translate(QStringLiteral("Не удается отправить запрос на сервер"));
        break;
    default:
        text = QStringLiteral("Error %1").arg(code);
        break;
    }
    if (detail.isEmpty())
        return text + QLatin1Char('.');
    return text + QStringLiteral(" (") + detail + QStringLiteral(").");
}

// ---- Request log -------------------------------------------------------------

void TJTransport::logLine(const QString& line)
{
    if (m_logEnabled)
        m_log.append(line);
}

void TJTransport::logBatch(const std::vector<TLoggedQuery>& queries)
{
    if (!m_logEnabled)
        return;
    if (m_log.size() > kLogMaxLines)
        m_log.clear();
    const QDateTime now = m_clock->now();
    const QString stamp = DateText(now.date()) + QLatin1Char(' ')
                          + now.time().toString(QStringLiteral("hh:mm:ss"));
    m_log.append(QString());
    m_log.append(QStringLiteral("----------------- ") + stamp + QStringLiteral(" ----------------->"));
    for (const TLoggedQuery& q : queries) {
        m_log.append(QString());
        m_log.append(q.sql);
        if (!q.params.empty())
            m_log.append(QString());
        if (q.byVersion)
            m_log.append(QStringLiteral("Data Version: ") + q.dataVersion);
        for (size_t i = 0; i < q.params.size(); ++i)
            m_log.append(QStringLiteral("Parameter %1: %2").arg(i).arg(logValueText(q.params[i])));
    }
}

void TJTransport::logExecutionTime(qint64 elapsedMs)
{
    if (!m_logEnabled)
        return;
    const qint64 ms = qMax<qint64>(0, elapsedMs);
    const QString text = QStringLiteral("%1:%2.%3")
                             .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
                             .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    m_log.append(QStringLiteral("Execution time: ") + text);
}

void TJTransport::retryPause(int ms)
{
    if (m_retryPause) {
        m_retryPause(ms);
        return;
    }
    // The connection's clock decides; real time bounds the wait in case that
    // clock stands still.
    const qint64 start = clock().msecs();
    QElapsedTimer real;
    real.start();
    while (clock().msecs() - start < ms && real.elapsed() < ms) {
        if (cancelCode() == kCancelByUser)
            throw Abort();
        QThread::msleep(20);
    }
}

} // namespace zx
