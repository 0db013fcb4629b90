#pragma once

#include "appserver/LoginThrottle.h"
#include "appserver/RequestHandlers.h"
#include "core/wire/Wire.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <exception>
#include <mutex>
#include <optional>
#include <set>

namespace zx {

class TBackgroundJobs;
class TFaultSwitches;
class TFleetActivity;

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

// The login check of every connection, over one attachment of its own so
// that a connection attaches to the database only once its user is known.
class TLoginGate {
public:
    TLoginGate(QString databaseTarget, TLoginThrottle::TPolicy policy)
        : m_target(std::move(databaseTarget)), m_throttle(policy)
    {
    }
    ~TLoginGate();

    struct TUser {
        int id = 0;
        QString name;
        QString password; // as stored
        bool locked = false;
        bool deleted = false;
    };
    // The user of a login (compared without regard to case); nullopt when
    // there is none. Raises zx::Error when the database cannot be reached.
    std::optional<TUser> find(const QByteArray& login1251);
    TLoginThrottle& throttle() { return m_throttle; }

private:
    QString m_target;
    TLoginThrottle m_throttle;
    std::mutex m_mutex;
    std::unique_ptr<TFbDatabase> m_db;
};

// What every connection of a server shares.
class TTaskRunner;
class TMailOutbox;
class TEventNotices;

struct TConnectionContext {
    QString databaseTarget;
    TServerIdentity identity;
    int serverId = 1;
    QString minClientVersion; // empty: any client version is accepted
    TFaultSwitches* faults = nullptr; // null: the fault switches are off
    TFaultSwitches* record = nullptr; // null: no call record is kept
    TKernelService* kernel = nullptr; // shared by every connection
    TFleetActivity* fleet = nullptr;   // null: no simulated fleet activity
    TMailOutbox* mail = nullptr;       // null: mail is not sent
    TEventNotices* notices = nullptr;  // null: no notifications are made
    TBackgroundJobs* jobs = nullptr;   // null: saved roll-ups run on their connection
    TTaskRunner* tasks = nullptr;      // null: tasks are not run
    const std::atomic<bool>* stopping = nullptr;
    TAttachmentRegistry* attachments = nullptr;
    TLoginGate* logins = nullptr;
    TStatementLimits limits;
    int timeBudgetSec = 0;      // a batch's work is cancelled past it; 0: never
    qint64 maxFrameBytes = qint64(64) << 20;
    int handshakeTimeoutSec = 30;
    // Answers of queries alone go out in chunks once they grow past this.
    qsizetype streamThreshold = TAnswerStream::kDefaultThreshold;
    // Prints where the making of each answer of many rows spent its time.
    bool answerTimings = false;
    // zx-server --support: stepping the devices also has the desk's staff
    // answer the new requests.
    bool supportDesk = false;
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
    // Scrambles the bytes in place and sends them.
    void writeScrambling(char* plain, qsizetype n);
    // Waits up to ms (0: until something happens) for the client to send or
    // leave; true when it did.
    bool waitForPeer(int ms);
    bool peerIsLoopback() const;
    // The client's address, without the port.
    QString peerAddress() const;
    // Every read fails once this moment is past, however the bytes trickle
    // in; nullopt lifts it.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { m_deadline = deadline; }

    TStreamScrambler& sendScrambler() { return m_send; }
    TStreamScrambler& recvScrambler() { return m_recv; }

private:
    void sendAll(const char* data, qsizetype n);

    int m_fd;
    const std::atomic<bool>* m_stopping;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    TStreamScrambler m_send;
    TStreamScrambler m_recv;
};

// The server's side of one client connection: the login handshake, then one
// response for every batch until the client leaves. Runs on the connection's
// own thread with its own database attachment.
class TServerConnection {
public:
    // A connection over the cap is answered its refusal within this.
    static constexpr int kRefusalTimeoutSec = 5;

    TServerConnection(int fd, int index, const TConnectionContext& context);

    // Never throws: every failure ends this connection only.
    void run();
    // Answers the handshake with this refusal and ends: the server is full.
    void refuse(const QString& text);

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
    // The database attachment of an accepted login; null when refused.
    std::unique_ptr<TFbDatabase> handshake(QString& login);
    TLoginResult checkLogin(const QByteArray& login, const QByteArray& password, const QString& clientVersion);
    void sendLoginAnswer(const TLoginResult& result);
    // False when the connection is to end (cancel byte, closed socket, a
    // frame too large).
    bool readBatch(uint8_t& requestNo, std::vector<TServerRequest>& batch);
    void control(const std::vector<TServerRequest>& batch, TAnswerStream& out, TFbDatabase& db);
    // A whole frame that stops for stallMs inside its first value.
    void sendStalled(QByteArray frame, int stallMs);

    TServerSocket m_socket;
    int m_fd;
    int m_index;
    const TConnectionContext& m_context;
    const TLoginResult* m_refusal = nullptr;
    // As the client announced it at login.
    QString m_clientVersion;
};

} // namespace zx
