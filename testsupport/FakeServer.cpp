#include "testsupport/FakeServer.h"

#include "core/text/CodePage.h"
#include "core/wire/Clock.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace zx::test {

namespace {

// The client went away (or the server is stopping): the connection ends.
struct ConnectionEnded {};

// A script that waits longer than this in real time has lost its client.
constexpr int kRealLimitMs = 10000;
constexpr int kPollMs = 20;

} // namespace

// ---- Encoding ---------------------------------------------------------------

QByteArray EncodeResultSet(const FakeResultSet& rs)
{
    QByteArray out;
    TWireWriter w(out);
    if (!rs.error.isEmpty()) {
        w.value(TJValue(-1));
        w.value(TJValue(rs.error));
        return out;
    }
    w.value(TJValue(int(rs.columns.size())));
    for (const FakeColumn& c : rs.columns) {
        w.value(TJValue(c.name));
        w.value(TJValue(c.type));
        w.value(TJValue(c.size));
        w.value(TJValue(0));
    }
    for (const std::vector<TJValue>& row : rs.rows) {
        w.value(TJValue(0));
        for (const TJValue& v : row)
            w.value(v);
    }
    w.value(TJValue(1));
    return out;
}

QByteArray EncodeResponse(uint8_t requestNo, const FakeResponse& r)
{
    QByteArray out;
    TWireWriter w(out);
    w.u8('R');
    w.u8(requestNo);
    w.u16(r.errorCode);
    w.u16(r.secondCode);
    const QByteArray message = toCp1251(r.message);
    w.u16(uint16_t(message.size()));
    w.raw(message);
    w.u16(uint16_t(r.entries.size()));
    for (const FakeEntry& e : r.entries) {
        w.u16(uint16_t(e.results.size()));
        for (const TJValue& v : e.results)
            w.value(v);
        w.u16(uint16_t(e.resultSets.size()));
        for (const FakeResultSet& rs : e.resultSets)
            w.raw(EncodeResultSet(rs));
    }
    return out;
}

// ---- Reading a connection ----------------------------------------------------

namespace {

// Blocking reads from the server's side of a connection, unscrambled.
class ServerSource : public TByteSource {
public:
    ServerSource(QTcpSocket& socket, TStreamScrambler& recv, const std::atomic<bool>& stop, QByteArray* capture,
                 QByteArray* wireCapture = nullptr)
        : m_socket(socket), m_recv(recv), m_stop(stop), m_capture(capture), m_wireCapture(wireCapture)
    {
    }

    void read(char* dst, qsizetype n, int) override
    {
        QDeadlineTimer deadline(kRealLimitMs);
        qsizetype got = 0;
        while (got < n) {
            if (m_stop.load() || deadline.hasExpired())
                throw ConnectionEnded();
            if (m_socket.bytesAvailable() > 0) {
                got += m_socket.read(dst + got, n - got);
                continue;
            }
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                throw ConnectionEnded();
            m_socket.waitForReadyRead(kPollMs);
        }
        if (m_wireCapture)
            m_wireCapture->append(dst, n);
        m_recv.decode(dst, n);
        if (m_capture)
            m_capture->append(dst, n);
    }

private:
    QTcpSocket& m_socket;
    TStreamScrambler& m_recv;
    const std::atomic<bool>& m_stop;
    QByteArray* m_capture;
    QByteArray* m_wireCapture;
};

} // namespace

// ---- FakeConnection ----------------------------------------------------------

FakeConnection::FakeConnection(FakeServer& server, QTcpSocket& socket, int index)
    : m_server(server), m_socket(socket), m_index(index)
{
}

void FakeConnection::send(QByteArrayView plain)
{
    QByteArray bytes(plain.data(), plain.size());
    m_send.encode(bytes.data(), bytes.size());
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(bytes);
    while (m_socket.bytesToWrite() > 0)
        if (!m_socket.waitForBytesWritten(kRealLimitMs))
            break;
}

void FakeConnection::sendValue(const TJValue& value)
{
    QByteArray bytes;
    TWireWriter(bytes).value(value);
    send(bytes);
}

void FakeConnection::respond(uint8_t requestNo, const FakeResponse& response)
{
    send(EncodeResponse(requestNo, response));
}

void FakeConnection::respondPartly(const FakeBatch& batch, const FakeResponse& response, qsizetype count)
{
    const QByteArray all = EncodeResponse(batch.requestNo, response);
    send(all.left(count));
    m_held = all.mid(count);
}

void FakeConnection::sendRest()
{
    send(m_held);
    m_held.clear();
}

QByteArray FakeConnection::receive(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    ServerSource(m_socket, m_recv, m_server.m_stop, nullptr).read(bytes.data(), n, 0);
    return bytes;
}

void FakeConnection::advanceClock(qint64 ms)
{
    if (m_server.m_clock)
        m_server.m_clock->advance(ms);
}

bool FakeConnection::pollRaw(int waitMs)
{
    if (m_socket.bytesAvailable() == 0 && m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.waitForReadyRead(waitMs);
    if (m_socket.bytesAvailable() > 0) {
        m_server.addTrailing(m_index, m_socket.readAll());
        return true;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_closed = true;
        m_server.markClosed(m_index);
        return false;
    }
    return true;
}

bool FakeConnection::waitForClose(int realMs)
{
    QDeadlineTimer deadline(realMs);
    while (!m_closed && !deadline.hasExpired() && !m_server.m_stop.load())
        pollRaw(kPollMs);
    return m_closed;
}

bool FakeConnection::advanceUntilClosed(qint64 stepMs)
{
    QDeadlineTimer deadline(kRealLimitMs);
    while (!deadline.hasExpired() && !m_server.m_stop.load()) {
        if (!pollRaw(2))
            return true;
        advanceClock(stepMs);
    }
    return false;
}

bool FakeConnection::advanceUntil(const std::function<bool()>& pred, qint64 stepMs)
{
    QDeadlineTimer deadline(kRealLimitMs);
    while (!deadline.hasExpired() && !m_server.m_stop.load()) {
        if (pred())
            return true;
        advanceClock(stepMs);
        QThread::msleep(2);
    }
    return pred();
}

void FakeConnection::drop()
{
    m_socket.abort();
    m_closed = true;
}

// ---- FakeServer --------------------------------------------------------------

class FakeServer::Listener : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> onIncoming) : m_onIncoming(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

FakeServer::FakeServer(TManualClock* clock) : m_clock(clock)
{
    m_acceptor.reset(QThread::create([this] { runAcceptor(); }));
    m_acceptor->start();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_port != 0 || m_stop.load(); });
}

FakeServer::~FakeServer()
{
    m_stop.store(true);
    m_acceptor->wait();
    std::vector<std::unique_ptr<QThread>> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        t->wait();
}

void FakeServer::runAcceptor()
{
    Listener listener([this](qintptr descriptor) {
        std::lock_guard lock(m_mutex);
        const int index = int(m_connections.size());
        m_connections.emplace_back();
        std::unique_ptr<QThread> thread(QThread::create([this, descriptor, index] { runConnection(descriptor, index); }));
        thread->start();
        m_threads.push_back(std::move(thread));
    });
    const bool listening = listener.listen(QHostAddress::LocalHost, 0);
    {
        std::lock_guard lock(m_mutex);
        if (listening)
            m_port = listener.serverPort();
        else
            m_stop.store(true);
    }
    m_changed.notify_all();
    while (!m_stop.load())
        listener.waitForNewConnection(kPollMs);
}

void FakeServer::runConnection(qintptr descriptor, int index)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FakeConnection connection(*this, socket, index);
    try {
        serve(connection);
    } catch (const ConnectionEnded&) {
    } catch (const std::exception&) {
        // A client that breaks the protocol is dropped; the test sees it.
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        connection.waitForClose(m_stop.load() ? 0 : kRealLimitMs);
    markClosed(index);
    socket.abort();
}

void FakeServer::serve(FakeConnection& c)
{
    FakeGreeting greeting;
    AcceptHook hook;
    {
        std::lock_guard lock(m_mutex);
        greeting = m_greeting;
        hook = m_acceptHook;
    }
    if (hook && !hook(c))
        return;

    if (greeting.enabled) {
        c.sendValue(TJValue(greeting.serverType));
        c.sendValue(TJValue(greeting.serverId));
        c.sendValue(TJValue(greeting.version));
        c.sendValue(TJValue::fromBytes(greeting.challenge));

        ServerSource source(c.m_socket, c.m_recv, m_stop, nullptr);
        TWireReader reader(source);
        FakeLogin login;
        login.connection = c.m_index;
        login.clientText = reader.value().bytes();
        c.m_recv.setKey(greeting.challenge);
        login.salt = reader.value().bytes();
        const QByteArray key = greeting.challenge + login.salt;
        c.m_recv.setKey(key);
        c.m_send.setKey(key);
        login.login = reader.value().toString();
        login.password = reader.value().toString();
        {
            std::lock_guard lock(m_mutex);
            m_logins.push_back(login);
        }
        if (greeting.status == 1) {
            c.sendValue(TJValue(1));
            c.sendValue(TJValue(greeting.refusal));
            return;
        }
        {
            // Counted before the answer, so a client that has logged in
            // always finds itself counted.
            std::lock_guard lock(m_mutex);
            ++m_handshakes;
        }
        c.sendValue(TJValue(greeting.status));
        c.sendValue(TJValue(greeting.userId));
        c.sendValue(TJValue(greeting.userName));
    }

    for (;;) {
        // Wait for the next frame, or for the client to go.
        while (c.m_socket.bytesAvailable() == 0) {
            if (m_stop.load() || c.m_socket.state() != QAbstractSocket::ConnectedState)
                return;
            c.m_socket.waitForReadyRead(kPollMs);
        }
        char first = 0;
        c.m_socket.getChar(&first);
        if (first == 'f') {
            // The unscrambled cancel byte is followed by the close; a scrambled
            // frame that happens to begin with the same byte is followed by
            // the rest of the frame.
            QDeadlineTimer deadline(kRealLimitMs);
            while (c.m_socket.bytesAvailable() == 0 && c.m_socket.state() == QAbstractSocket::ConnectedState
                   && !deadline.hasExpired() && !m_stop.load())
                c.m_socket.waitForReadyRead(kPollMs);
            if (c.m_socket.bytesAvailable() == 0) {
                addTrailing(c.m_index, QByteArrayView(&first, 1));
                return;
            }
        }
        FakeBatch batch;
        batch.connection = c.m_index;
        batch.wire.append(first);
        c.m_recv.decode(&first, 1);
        batch.plain.append(first);
        if (first != 'Q') {
            addTrailing(c.m_index, QByteArrayView(&first, 1));
            c.drop();
            return;
        }
        ServerSource source(c.m_socket, c.m_recv, m_stop, &batch.plain, &batch.wire);
        TWireReader reader(source);
        batch.requestNo = reader.u8();
        const int count = reader.u16();
        for (int r = 0; r < count; ++r) {
            FakeRequest request;
            request.kind = reader.u16();
            uint32_t params = reader.u16();
            if (params == 0xFFFF)
                params = reader.u24();
            request.params.reserve(params);
            for (uint32_t p = 0; p < params; ++p)
                request.params.push_back(reader.value());
            batch.requests.push_back(std::move(request));
        }
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_batches.push_back(batch);
            handler = m_handler;
        }
        if (batch.isLogout())
            continue;
        if (handler)
            handler(c, batch);
        else
            c.respond(batch, defaultAnswer(batch));
        if (c.isClosed())
            return;
    }
}

void FakeServer::setGreeting(const FakeGreeting& greeting)
{
    std::lock_guard lock(m_mutex);
    m_greeting = greeting;
}

FakeGreeting FakeServer::greeting() const
{
    std::lock_guard lock(m_mutex);
    return m_greeting;
}

void FakeServer::setAcceptHook(AcceptHook hook)
{
    std::lock_guard lock(m_mutex);
    m_acceptHook = std::move(hook);
}

void FakeServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

FakeEntry FakeServer::serverInfoEntry()
{
    FakeEntry e;
    e.results = {TJValue(1),
                 TJValue(QStringLiteral("zx-fake")),
                 TJValue(QStringLiteral("Тестовый сервер")),
                 TJValue(QStringLiteral("fake")),
                 TJValue(2),
                 TJValue(3),
                 TJValue(QStringLiteral("/srv/zx")),
                 TJValue(QStringLiteral("/")),
                 TJValue(false),
                 TJValue(3050),
                 TJValue(QStringLiteral("install-1"))};
    return e;
}

FakeResponse FakeServer::defaultAnswer(const FakeBatch& batch)
{
    FakeResponse response;
    for (const FakeRequest& r : batch.requests) {
        if (r.kind == 2) {
            response.errorCode = 1;
            response.message = QStringLiteral("Ошибка выполнения SQL-запроса: неизвестная команда");
        }
    }
    for (const FakeRequest& r : batch.requests) {
        if (response.errorCode != 0)
            response.entries.emplace_back();
        else if (r.kind == 4)
            response.entries.push_back(serverInfoEntry());
        else if (r.kind == 58)
            response.entries.push_back(FakeEntry{{TJValue(QString())}, {}});
        else
            response.entries.push_back(FakeEntry{r.params, {}});
    }
    return response;
}

int FakeServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_connections.size());
}

int FakeServer::handshakeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_handshakes;
}

std::vector<FakeLogin> FakeServer::logins() const
{
    std::lock_guard lock(m_mutex);
    return m_logins;
}

std::vector<FakeBatch> FakeServer::batches() const
{
    std::lock_guard lock(m_mutex);
    return m_batches;
}

std::vector<FakeBatch> FakeServer::batchesOf(int connection) const
{
    std::lock_guard lock(m_mutex);
    std::vector<FakeBatch> out;
    for (const FakeBatch& b : m_batches)
        if (b.connection == connection)
            out.push_back(b);
    return out;
}

QByteArray FakeServer::trailing(int connection) const
{
    std::lock_guard lock(m_mutex);
    return connection >= 0 && connection < int(m_connections.size()) ? m_connections[size_t(connection)].trailing
                                                                     : QByteArray();
}

bool FakeServer::connectionEnded(int connection) const
{
    std::lock_guard lock(m_mutex);
    return connection >= 0 && connection < int(m_connections.size()) && m_connections[size_t(connection)].closed;
}

bool FakeServer::waitFor(const std::function<bool()>& pred, int realMs) const
{
    QDeadlineTimer deadline(realMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

void FakeServer::addTrailing(int connection, QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    m_connections[size_t(connection)].trailing.append(bytes);
}

void FakeServer::markClosed(int connection)
{
    std::lock_guard lock(m_mutex);
    m_connections[size_t(connection)].closed = true;
}

} // namespace zx::test
