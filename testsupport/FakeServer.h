#pragma once

#include "core/wire/JValue.h"
#include "core/wire/Wire.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpSocket;
class QThread;

namespace zx {
class TManualClock;
}

namespace zx::test {

// ---- What the server answers ------------------------------------------------

struct FakeColumn {
    QString name;
    int type = 12;
    int size = 0;
};

struct FakeResultSet {
    std::vector<FakeColumn> columns;
    std::vector<std::vector<TJValue>> rows;
    QString error; // not empty: the result set announces this error instead
};

struct FakeEntry {
    std::vector<TJValue> results;
    std::vector<FakeResultSet> resultSets;
};

struct FakeResponse {
    uint16_t errorCode = 0;
    uint16_t secondCode = 0;
    QString message;
    std::vector<FakeEntry> entries;
};

// The plain bytes of a response frame.
QByteArray EncodeResponse(uint8_t requestNo, const FakeResponse& response);
QByteArray EncodeResultSet(const FakeResultSet& resultSet);

// ---- What the server received ----------------------------------------------

struct FakeRequest {
    uint16_t kind = 0;
    std::vector<TJValue> params;
};

struct FakeBatch {
    int connection = 0;
    uint8_t requestNo = 0;
    std::vector<FakeRequest> requests;
    QByteArray plain; // the frame as written, unscrambled
    QByteArray wire;  // the frame as it crossed the wire

    bool isLogout() const { return requests.size() == 1 && requests[0].kind == 0; }
};

struct FakeLogin {
    int connection = 0;
    QByteArray clientText; // version CR application CR property
    QByteArray salt;       // the six random bytes
    QString login;
    QString password;
};

// What the server says when a client connects.
struct FakeGreeting {
    bool enabled = true; // false: a server for clients without a login
    QString serverType = QStringLiteral("ZX");
    int serverId = 42;
    QString version = QStringLiteral("1.2.3");
    QByteArray challenge = QByteArrayLiteral("Ch4ll3nge-k3y");
    int status = 0;  // 1 refuses with refusal, 2 demands an update
    QString refusal;
    int userId = 7;
    QString userName = QStringLiteral("Тестовый пользователь");
};

class FakeServer;

// One accepted connection, as a script sees it. Runs on the connection's own
// thread.
class FakeConnection {
public:
    int index() const { return m_index; }

    // Scrambled once the handshake set the key.
    void send(QByteArrayView plain);
    void sendValue(const TJValue& value);
    void respond(uint8_t requestNo, const FakeResponse& response);
    void respond(const FakeBatch& batch, const FakeResponse& response) { respond(batch.requestNo, response); }
    // Several responses' bytes may be split anywhere; this sends the first
    // count bytes of the frame only.
    void respondPartly(const FakeBatch& batch, const FakeResponse& response, qsizetype count);
    void sendRest(); // the bytes respondPartly held back
    // Exactly n bytes from the client, unscrambled (raw runs after a frame).
    QByteArray receive(qsizetype n);

    // Moves the client's clock (when the server has one).
    void advanceClock(qint64 ms);
    // Moves the client's clock on in steps, a little real time apart, until the
    // client closes the connection. False when it did not within a few seconds.
    bool advanceUntilClosed(qint64 stepMs = 1000);
    // The same until pred holds; false when it did not.
    bool advanceUntil(const std::function<bool()>& pred, qint64 stepMs = 1000);
    // Waits in real time for the client to close; bytes that arrive meanwhile
    // are kept as trailing bytes of the connection.
    bool waitForClose(int realMs = 10000);
    void drop();
    bool isClosed() const { return m_closed; }

private:
    friend class FakeServer;
    FakeConnection(FakeServer& server, QTcpSocket& socket, int index);
    bool pollRaw(int waitMs); // true when the connection is still open

    FakeServer& m_server;
    QTcpSocket& m_socket;
    int m_index;
    TStreamScrambler m_send;
    TStreamScrambler m_recv;
    QByteArray m_held;
    bool m_closed = false;
};

// A scripted application server on a free loopback port, for tests. Every
// connection runs on a thread of its own; frames are decoded with the client's
// own codec and scrambler.
class FakeServer {
public:
    using Handler = std::function<void(FakeConnection&, const FakeBatch&)>;
    using AcceptHook = std::function<bool(FakeConnection&)>;

    explicit FakeServer(TManualClock* clock = nullptr);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    static QString host() { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    TManualClock* clock() const { return m_clock; }

    // For connections accepted from now on.
    void setGreeting(const FakeGreeting& greeting);
    FakeGreeting greeting() const;
    // Runs before the greeting; returning false ends the connection.
    void setAcceptHook(AcceptHook hook);
    // Answers every batch but a lone logout; the default gives defaultAnswer.
    void setHandler(Handler handler);

    // Kind 4: the eleven server values; kind 58: an empty text; kind 2: a
    // server error for the whole batch; any other kind echoes its parameters.
    static FakeResponse defaultAnswer(const FakeBatch& batch);
    static FakeEntry serverInfoEntry();

    // ---- Records (safe to read from the test thread) ----
    int connectionCount() const;
    int handshakeCount() const;
    std::vector<FakeLogin> logins() const;
    std::vector<FakeBatch> batches() const;
    std::vector<FakeBatch> batchesOf(int connection) const;
    // Bytes that arrived outside any frame, as they came (the cancel byte).
    QByteArray trailing(int connection) const;
    // The connection is over (closed by either side).
    bool connectionEnded(int connection) const;
    // Waits in real time until pred holds.
    bool waitFor(const std::function<bool()>& pred, int realMs = 10000) const;

private:
    friend class FakeConnection;
    struct ConnectionRecord {
        QByteArray trailing;
        bool closed = false;
    };
    class Listener;

    void runAcceptor();
    void runConnection(qintptr descriptor, int index);
    void serve(FakeConnection& c);
    void addTrailing(int connection, QByteArrayView bytes);
    void markClosed(int connection);

    TManualClock* m_clock;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    FakeGreeting m_greeting;
    AcceptHook m_acceptHook;
    Handler m_handler;
    int m_handshakes = 0;
    std::vector<FakeLogin> m_logins;
    std::vector<FakeBatch> m_batches;
    std::vector<ConnectionRecord> m_connections;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::unique_ptr<QThread> m_acceptor;
};

} // namespace zx::test
