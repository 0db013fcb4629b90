#pragma once

#include "appserver/RequestHandlers.h"
#include "core/Wire.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>

namespace zx {

class TFaultSwitches;

// The database attachments of the open connections, so that a stopping
// server can cancel the statements they are running.
class TAttachmentRegistry {
public:
    void add(TFbDatabase* db);
    void remove(TFbDatabase* db);
    // Asks the engine to end whatever each attachment is running.
    void cancelAll();

private:
    std::mutex m_mutex;
    std::set<TFbDatabase*> m_attachments;
};

// What every connection of a server shares.
struct TConnectionContext {
    QString databaseTarget;
    TServerIdentity identity;
    int serverId = 1;
    QString minClientVersion; // empty: any client version is accepted
    TFaultSwitches* faults = nullptr;
    TKernelService* kernel = nullptr; // shared by every connection
    const std::atomic<bool>* stopping = nullptr;
    TAttachmentRegistry* attachments = nullptr;
    // Answers of queries alone go out in chunks once they grow past this.
    qsizetype streamThreshold = TAnswerStream::kDefaultThreshold;
};

// The connection is over: the client left, sent the cancel byte, stalled, or
// the server is stopping.
class TConnectionEnded : public std::exception {
public:
    explicit TConnectionEnded(const char* why) : m_why(why) {}
    const char* what() const noexcept override { return m_why; }

private:
    const char* m_why;
};

// The socket of one connection with the scrambling of both directions.
// Reads wait in short slices so that a stopping server is noticed.
class TServerSocket : public TByteSource {
public:
    TServerSocket(int fd, const std::atomic<bool>* stopping) : m_fd(fd), m_stopping(stopping) {}

    // Exactly n bytes, unscrambled. timeoutSec bounds the wait for the first
    // byte (0: none); a pause of kInnerTimeoutSec between bytes ends the
    // connection.
    void read(char* dst, qsizetype n, int timeoutSec) override;
    // Exactly n bytes as they crossed the wire.
    void readRaw(char* dst, qsizetype n, int timeoutSec);
    // Scrambles and sends.
    void write(QByteArray plain);
    // Waits up to ms (0: until something happens) for the client to send or
    // leave; true when it did.
    bool waitForPeer(int ms);
    bool peerIsLoopback() const;

    TStreamScrambler& sendScrambler() { return m_send; }
    TStreamScrambler& recvScrambler() { return m_recv; }

private:
    void sendAll(const char* data, qsizetype n);

    int m_fd;
    const std::atomic<bool>* m_stopping;
    TStreamScrambler m_send;
    TStreamScrambler m_recv;
};

// The server's side of one client connection: the login handshake, then one
// response for every batch until the client leaves. Runs on the connection's
// own thread with its own database attachment.
class TServerConnection {
public:
    static constexpr int kHandshakeTimeoutSec = 30;

    TServerConnection(int fd, int index, const TConnectionContext& context);

    // Never throws: every failure ends this connection only.
    void run();

    // Status of the handshake's answer.
    static constexpr int kLoginAccepted = 0;
    static constexpr int kLoginRefused = 1;
    static constexpr int kLoginUpdateRequired = 2;

    // The stored password: lower-case hex MD5 of the Windows-1251 bytes of the
    // lower-cased login followed by the password.
    static QString passwordHash(const QByteArray& login1251, const QByteArray& password1251);
    // True when the client's version (dot-separated numbers) is below the
    // minimum; a version that is not numbers is below any minimum.
    static bool isOlder(const QString& clientVersion, const QString& minimum);

private:
    struct TLoginResult {
        int status = kLoginRefused;
        QString message;
        int userId = 0;
        QString userName;
    };

    void serve();
    bool handshake(TFbDatabase* db, const QString& dbFailure);
    TLoginResult checkLogin(TFbDatabase* db, const QString& dbFailure, const QByteArray& login,
                            const QByteArray& password, const QString& clientVersion);
    // False when the connection is to end (cancel byte, closed socket).
    bool readBatch(uint8_t& requestNo, std::vector<TServerRequest>& batch);
    void control(const std::vector<TServerRequest>& batch, TAnswerStream& out);
    // A whole frame that stops for stallMs inside its first value.
    void sendStalled(QByteArray frame, int stallMs);

    TServerSocket m_socket;
    int m_fd;
    int m_index;
    const TConnectionContext& m_context;
};

} // namespace zx
