#include "appserver/ServerConnection.h"

#include "appserver/BackgroundJobs.h"
#include "appserver/DocumentJournal.h"
#include "appserver/EventNotices.h"
#include "appserver/FaultSwitches.h"
#include "appserver/RequestFamily.h"
#include "appserver/RequestFrame.h"
#include "appserver/RequestWatch.h"
#include "appserver/SupportDesk.h"
#include "appserver/TaskRunner.h"
#include "appserver/simulator/fleet/FleetActivity.h"
#include "appserver/simulator/mail/MailOutbox.h"
#include "core/text/CodePage.h"
#include "core/text/Hashes.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zx {

namespace {

constexpr int kSliceMs = 100;

// "fleet" or "fleet,ticks=N": how many ticks to step, bounded so that one
// control request ends in reasonable time.
int controlFleetTicks(const QString& text)
{
    if (text == QLatin1String("fleet"))
        return 1;
    const QString ticksText = text.mid(6).trimmed();
    bool ok = false;
    const int ticks = ticksText.startsWith(QLatin1String("ticks=")) ? ticksText.mid(6).toInt(&ok) : 0;
    if (!ok || ticks < 1 || ticks > TFleetActivity::kMaxStepTicks)
        throw Error(QStringLiteral("Неверный текст управления «%1»: ожидается fleet или fleet,ticks=N, N от 1 до %2.")
                        .arg(text.left(100))
                        .arg(TFleetActivity::kMaxStepTicks));
    return ticks;
}
// "tasks" steps the task runner on its clock; "tasks,at=yyyy-MM-ddThh:mm:ss"
// moves the clock there first.
std::optional<QDateTime> controlTasksMoment(const QString& text)
{
    if (text == QLatin1String("tasks"))
        return std::nullopt;
    const QString rest = text.mid(6).trimmed();
    QDateTime at;
    if (rest.startsWith(QLatin1String("at=")))
        at = QDateTime::fromString(rest.mid(3).trimmed().replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    if (!at.isValid())
        throw Error(QStringLiteral("Неверный текст управления «%1»: ожидается tasks или tasks,at=ГГГГ-ММ-ДДTчч:мм:сс.")
                        .arg(text.left(100)));
    return at;
}

// "notices" makes a pass at the database's time; "notices,at=yyyy-MM-ddThh:mm:ss"
// at that moment.
std::optional<QDateTime> controlNoticesMoment(const QString& text)
{
    if (text == QLatin1String("notices"))
        return std::nullopt;
    const QString rest = text.mid(8).trimmed();
    QDateTime at;
    if (rest.startsWith(QLatin1String("at=")))
        at = QDateTime::fromString(rest.mid(3).trimmed().replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    if (!at.isValid())
        throw Error(QStringLiteral("Неверный текст управления «%1»: ожидается notices или notices,at=ГГГГ-ММ-ДДTчч:мм:сс.")
                        .arg(text.left(100)));
    return at;
}

// "calls" reads the call record; ",own" keeps the asking connection's
// requests, ",each" tags every line with its connection, ",clear" empties the
// record after. A test that counts requests reads its own connection's: the
// main window's workers send theirs over connections of their own.
struct TCallsControl {
    bool own = false;
    bool each = false;
    bool clear = false;
};

TCallsControl parseCallsControl(const QString& text)
{
    TCallsControl control;
    const QStringList words = text.split(QLatin1Char(','));
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString word = words[i].trimmed();
        if (word == QLatin1String("own") && !control.each)
            control.own = true;
        else if (word == QLatin1String("each") && !control.own)
            control.each = true;
        else if (word == QLatin1String("clear"))
            control.clear = true;
        else
            throw Error(QStringLiteral("Неверный текст управления «%1»: ожидается calls[,own|,each][,clear].")
                            .arg(text.left(100)));
    }
    return control;
}

constexpr uint8_t kFrameStart = 0x51; // "Q"
constexpr char kCancelByte = 0x66; // "f", sent unscrambled

QString wrongLoginText()
{
    return QStringLiteral("Неверное имя пользователя или пароль");
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kDrainMs = 3000;

void drainInput(int fd, int ms)
{
    QElapsedTimer t;
    t.start();
    char buffer[65536];
    while (t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, kSliceMs);
        if (rc < 0 && errno != EINTR)
            return;
        if (rc <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return;
    }
}

void warn(int index, const QString& text)
{
    std::fprintf(stderr, "zx-server: connection %d: %s\n", index, text.toLocal8Bit().constData());
}

// One line per answer that carried rows, in words a benchmark reads: the
// rows' loop (the engine's fetches and their encoding, as processor time),
// its waits for the client to take chunks, and the sending.
void printTimings(int index, const TAnswerTimings& t)
{
    if (t.rows == 0)
        return;
    std::printf("zx-server: connection %d: answer timings: rows=%lld bytes=%lld loop_wall_ns=%lld loop_cpu_ns=%lld "
                "fetch_cpu_ns=%lld encode_cpu_ns=%lld queue_wait_ns=%lld send_wall_ns=%lld send_cpu_ns=%lld\n",
                index, (long long)t.rows, (long long)t.bytes, (long long)t.rowLoop.wallNs,
                (long long)t.rowLoop.cpuNs, (long long)t.fetchCpuNs(), (long long)t.encodeCpuNs(),
                (long long)t.queueWaitNs, (long long)t.send.wallNs, (long long)t.send.cpuNs);
    std::fflush(stdout);
}

// The raw runs of file transfers on the connection's scrambled stream. A
// budget set by the drop switch ends the connection in the middle of a run.
class TSocketRawStream : public TRawStream {
public:
    TSocketRawStream(TServerSocket& socket, qint64 budget) : m_socket(socket), m_budget(budget) {}

    void readRaw(char* dst, qsizetype n) override { m_socket.read(dst, n, kInnerTimeoutSec); }
    void writeRaw(const QByteArray& bytes) override
    {
        if (m_budget >= 0 && bytes.size() > m_budget) {
            m_socket.write(bytes.left(qsizetype(m_budget)));
            m_budget = 0;
            throw TConnectionEnded("dropped by a fault switch");
        }
        if (m_budget >= 0)
            m_budget -= bytes.size();
        m_socket.write(bytes);
    }

private:
    TServerSocket& m_socket;
    qint64 m_budget;
};

// The chunks of an answer, scrambled where they lie so that no copy of them
// is made on the way.
class TSocketChunkSink : public TChunkSink {
public:
    explicit TSocketChunkSink(TServerSocket& socket) : m_socket(socket) {}
    void send(QByteArray& plain) override { m_socket.writeScrambling(plain.data(), plain.size()); }

private:
    TServerSocket& m_socket;
};

} // namespace

// ---- Attachments ------------------------------------------------------------

void TAttachmentRegistry::add(TFbDatabase* db)
{
    std::lock_guard lock(m_mutex);
    m_attachments.insert(db);
}

void TAttachmentRegistry::remove(TFbDatabase* db)
{
    std::lock_guard lock(m_mutex);
    m_attachments.erase(db);
}

void TAttachmentRegistry::cancelAll()
{
    std::lock_guard lock(m_mutex);
    for (TFbDatabase* db : m_attachments)
        CancelEngineWork(*db);
}

// ---- Login ------------------------------------------------------------------

TLoginGate::~TLoginGate() = default;

std::optional<TLoginGate::TUser> TLoginGate::find(const QByteArray& login1251)
{
    std::lock_guard lock(m_mutex);
    // A database that went away and came back needs a new attachment: one
    // retry on a fresh one.
    for (int attempt = 0;; ++attempt) {
        try {
            if (!m_db)
                m_db = TFbDatabase::attach(m_target);
            TFbTransaction tr = m_db->startTransaction({TFbIsolation::ReadCommitted, true});
            const auto rows = m_db->select(tr,
                                           "select id, name, password, isLocked, isDeleted from tbUser "
                                           "where lower(login) = lower(?)",
                                           {TJValue::fromBytes(login1251)});
            if (rows.size() != 1)
                return std::nullopt;
            TUser u;
            u.id = rows[0][0].toInt();
            u.name = rows[0][1].toString();
            u.password = rows[0][2].isNull() ? QString() : rows[0][2].toString().trimmed().toLower();
            u.locked = rows[0][3].toInt() != 0;
            u.deleted = rows[0][4].toInt64() != 0;
            return u;
        } catch (const Error&) {
            m_db.reset();
            if (attempt > 0)
                throw;
        }
    }
}

// ---- Socket -----------------------------------------------------------------

void TServerSocket::readRaw(char* dst, qsizetype n, int timeoutSec)
{
    qsizetype done = 0;
    QElapsedTimer waiting;
    waiting.start();
    while (done < n) {
        if (m_stopping && m_stopping->load())
            throw TConnectionEnded("server stopping");
        if (m_deadline && std::chrono::steady_clock::now() >= *m_deadline)
            throw TConnectionEnded("deadline passed");
        const qint64 limitMs = done == 0 ? qint64(timeoutSec) * 1000 : qint64(kInnerTimeoutSec) * 1000;
        if (limitMs > 0 && waiting.elapsed() > limitMs)
            throw TConnectionEnded("time-out");
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, kSliceMs);
        if (rc < 0 && errno != EINTR)
            throw TConnectionEnded("poll failed");
        if (rc <= 0)
            continue;
        const ssize_t got = ::recv(m_fd, dst + done, size_t(n - done), 0);
        if (got == 0)
            throw TConnectionEnded("closed by the client");
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw TConnectionEnded("receive failed");
        }
        done += got;
        waiting.restart();
    }
}

void TServerSocket::read(char* dst, qsizetype n, int timeoutSec)
{
    readRaw(dst, n, timeoutSec);
    m_recv.decode(dst, n);
}

void TServerSocket::sendAll(const char* data, qsizetype n)
{
    qsizetype done = 0;
    QElapsedTimer waiting;
    waiting.start();
    while (done < n) {
        if (m_stopping && m_stopping->load())
            throw TConnectionEnded("server stopping");
        // A client that reads nothing for this long is gone.
        if (waiting.elapsed() > qint64(kInnerTimeoutSec) * 1000)
            throw TConnectionEnded("send time-out");
        pollfd p{m_fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, kSliceMs);
        if (rc < 0 && errno != EINTR)
            throw TConnectionEnded("poll failed");
        if (rc <= 0)
            continue;
        const ssize_t sent = ::send(m_fd, data + done, size_t(n - done), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw TConnectionEnded("send failed");
        }
        done += sent;
        waiting.restart();
    }
}

void TServerSocket::write(QByteArray plain)
{
    writeScrambling(plain.data(), plain.size());
}

void TServerSocket::writeScrambling(char* plain, qsizetype n)
{
    m_send.encode(plain, n);
    sendAll(plain, n);
}

bool TServerSocket::waitForPeer(int ms)
{
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        if (m_stopping && m_stopping->load())
            throw TConnectionEnded("server stopping");
        if (ms > 0 && waiting.elapsed() >= ms)
            return false;
        const int slice = ms > 0 ? int(std::min<qint64>(kSliceMs, ms - waiting.elapsed())) : kSliceMs;
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, std::max(slice, 0));
        if (rc < 0 && errno != EINTR)
            return true;
        if (rc > 0)
            return true;
    }
}

QString TServerSocket::peerAddress() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = addr.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr);
    if (!::inet_ntop(addr.ss_family, raw, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

bool TServerSocket::peerIsLoopback() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// ---- Connection -------------------------------------------------------------

TServerConnection::TServerConnection(int fd, int index, const TConnectionContext& context)
    : m_socket(fd, context.stopping), m_fd(fd), m_index(index), m_context(context)
{
}

QString TServerConnection::passwordHash(const QByteArray& login1251, const QByteArray& password1251)
{
    const QByteArray bytes = toCp1251(fromCp1251(login1251).toLower()) + password1251;
    return MD5DigestToHex(MD5Buffer(bytes)).toLower();
}

bool TServerConnection::isOlder(const QString& clientVersion, const QString& minimum)
{
    auto parse = [](const QString& text, bool& ok) {
        std::vector<qint64> parts;
        ok = !text.trimmed().isEmpty();
        for (const QString& p : text.trimmed().split(QLatin1Char('.'))) {
            bool partOk = false;
            parts.push_back(p.toLongLong(&partOk));
            ok = ok && partOk;
        }
        return parts;
    };
    bool minOk = false;
    const std::vector<qint64> min = parse(minimum, minOk);
    if (!minOk)
        return false;
    bool ok = false;
    const std::vector<qint64> have = parse(clientVersion, ok);
    if (!ok)
        return true;
    for (size_t i = 0; i < std::max(min.size(), have.size()); ++i) {
        const qint64 a = i < have.size() ? have[i] : 0;
        const qint64 b = i < min.size() ? min[i] : 0;
        if (a != b)
            return a < b;
    }
    return false;
}

void TServerConnection::run()
{
    try {
        serve();
    } catch (const TConnectionEnded&) {
    } catch (const Error& e) {
        // A malformed frame or value: only this connection pays for it.
        warn(m_index, e.message());
    } catch (const std::exception& e) {
        warn(m_index, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        warn(m_index, QStringLiteral("unknown failure"));
    }
}

void TServerConnection::refuse(const QString& text)
{
    try {
        QString login;
        TLoginResult r;
        r.message = text;
        m_refusal = &r;
        handshake(login);
    } catch (...) {
    }
}

void TServerConnection::serve()
{
    QString login;
    std::unique_ptr<TFbDatabase> db = handshake(login);
    if (!db)
        return;
    struct TRegistration {
        TAttachmentRegistry* registry;
        TFbDatabase* db;
        ~TRegistration()
        {
            if (registry && db)
                registry->remove(db);
        }
    } registration{m_context.attachments, db.get()};
    if (registration.registry)
        registration.registry->add(db.get());

    TServerIdentity identity = m_context.identity;
    identity.clientVersion = m_clientVersion;
    TRequestHandlers handlers(*db, identity);
    handlers.setKernelService(m_context.kernel);
    handlers.setBackgroundJobs(m_context.jobs);
    handlers.setTaskRunner(m_context.tasks);
    handlers.setStatementLimits(m_context.limits);
    handlers.setCaller(login);
    if (TFaultSwitches* faults = m_context.faults)
        handlers.setSharedServerSwitch([faults] { return faults->sharedServer(); });
    TRequestWatch watch(m_fd, *db, m_context.timeBudgetSec, m_context.stopping);
    handlers.setInterruption([&watch]() -> QString {
        if (watch.reason() != TRequestWatch::TReason::TimeBudget)
            return QString();
        return QStringLiteral("Запрос прерван сервером: он выполнялся дольше %1 с.").arg(watch.timeBudgetSec());
    });
    handlers.setCancelled([&watch] { return watch.reason() != TRequestWatch::TReason::None; });
    std::vector<TServerRequest> batch;
    uint8_t requestNo = 0;
    while (readBatch(requestNo, batch)) {
        std::vector<uint16_t> kinds;
        for (const TServerRequest& r : batch)
            kinds.push_back(r.kind);
        // A logout is not answered; the client closes the socket after it.
        const bool logout = batch.size() == 1 && batch[0].kind == 0;
        const bool controlOnly = !batch.empty() && std::all_of(kinds.begin(), kinds.end(), [](uint16_t k) {
            return k == TFaultSwitches::kFaultControlKind;
        });
        // The faults of a request are taken before it is recorded: a test
        // that empties the record and then sets a fault finds every request
        // the fault holds in the record. Taken after, a request recorded and
        // then emptied away could still be held, and never show.
        TFaultSwitches::TBatchFaults faults;
        if (m_context.faults && !logout && !controlOnly)
            faults = m_context.faults->takeBatchFaults(kinds);
        if (m_context.record)
            for (const TServerRequest& r : batch)
                m_context.record->record(m_index, r.kind, r.params);
        if (logout)
            continue;
        TSocketChunkSink sink(m_socket);
        if (controlOnly) {
            TAnswerStream out(requestNo, int(batch.size()), &sink);
            control(batch, out, *db);
            continue;
        }

        if (faults.drop && faults.dropAfterBytes < 0)
            return;
        // The client never sends while it waits, so anything arriving now is
        // the cancel byte or the closed socket.
        if (faults.delayMs > 0 && m_socket.waitForPeer(faults.delayMs))
            return;
        // An upload's bytes follow its frame: they are no cancel byte.
        const bool uploads = std::find(kinds.begin(), kinds.end(), uint16_t(30)) != kinds.end();
        TSocketRawStream raw(m_socket, faults.drop ? faults.dropAfterBytes : -1);
        // A stall is cut into a whole frame, which is then held back.
        TAnswerStream out(requestNo, int(batch.size()), faults.stallMs ? nullptr : &sink,
                          m_context.streamThreshold);
        // The watch stays on while a streamed answer goes out: a client that
        // leaves then ends the statement that feeds it.
        watch.begin(!uploads);
        out.setBeforeFinish([&watch] { watch.end(); });
        handlers.answer(batch, out, &raw);
        if (m_context.answerTimings)
            printTimings(m_index, out.timings());
        switch (watch.end()) {
        case TRequestWatch::TReason::None:
        case TRequestWatch::TReason::TimeBudget:
            break;
        case TRequestWatch::TReason::ClientLeft:
        case TRequestWatch::TReason::Stopping:
            return;
        }
        if (faults.stallMs)
            sendStalled(out.takeFrame(), *faults.stallMs);
    }
}

std::unique_ptr<TFbDatabase> TServerConnection::handshake(QString& loginText)
{
    QByteArray challenge(12, Qt::Uninitialized);
    for (char& c : challenge)
        c = char(QRandomGenerator::global()->bounded(33, 127));

    QByteArray greeting;
    TWireWriter w(greeting);
    w.value(TJValue(QStringLiteral("ZX")));
    w.value(TJValue(m_context.serverId));
    w.value(TJValue(m_context.identity.version));
    w.value(TJValue::fromBytes(challenge));
    m_socket.write(greeting);

    // One deadline for the whole exchange: a client that trickles its bytes
    // holds the connection no longer than one that sends nothing.
    const int deadlineSec = m_refusal ? kRefusalTimeoutSec : m_context.handshakeTimeoutSec;
    m_socket.setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSec));
    THandshakeValues sent;
    try {
        sent = ReadHandshake(m_socket, challenge, deadlineSec, [this](const QByteArray& key, bool bothWays) {
            m_socket.recvScrambler().setKey(key);
            if (bothWays)
                m_socket.sendScrambler().setKey(key);
        });
    } catch (const TFrameTooLarge& e) {
        warn(m_index, e.message());
        return nullptr;
    }
    m_socket.setDeadline(std::nullopt);

    if (m_refusal) {
        sendLoginAnswer(*m_refusal);
        return nullptr;
    }
    const QString clientVersion = fromCp1251(sent.clientText).section(QLatin1Char('\r'), 0, 0);
    m_clientVersion = clientVersion;
    TLoginResult result = checkLogin(sent.login, sent.password, clientVersion);
    std::unique_ptr<TFbDatabase> db;
    if (result.status != kLoginRefused) {
        try {
            db = TFbDatabase::attach(m_context.databaseTarget);
        } catch (const Error& e) {
            result.status = kLoginRefused;
            result.message = QStringLiteral("Нет связи с базой данных: ") + e.message();
        }
    }
    sendLoginAnswer(result);
    if (result.status == kLoginRefused)
        return nullptr;
    loginText = fromCp1251(sent.login);
    // The author of the documents this connection saves.
    try {
        SetSessionUser(*db, result.userId);
    } catch (const Error& e) {
        warn(m_index, e.message());
    }
    return db;
}

void TServerConnection::sendLoginAnswer(const TLoginResult& result)
{
    QByteArray answer;
    TWireWriter a(answer);
    a.value(TJValue(result.status));
    if (result.status == kLoginRefused) {
        a.value(TJValue(result.message));
        m_socket.write(answer);
        // Let the refusal reach the client before the socket goes.
        m_socket.waitForPeer(2000);
        return;
    }
    a.value(TJValue(result.userId));
    a.value(TJValue(result.userName));
    m_socket.write(answer);
}

TServerConnection::TLoginResult TServerConnection::checkLogin(const QByteArray& login, const QByteArray& password,
                                                              const QString& clientVersion)
{
    TLoginResult r;
    if (m_context.faults) {
        if (const auto refusal = m_context.faults->refuseLogins()) {
            r.message = refusal->isEmpty() ? TFaultSwitches::defaultRefusal() : *refusal;
            return r;
        }
    }
    if (!m_context.logins) {
        r.message = QStringLiteral("Нет связи с базой данных");
        return r;
    }
    TLoginThrottle& throttle = m_context.logins->throttle();
    const QString address = m_socket.peerAddress();
    QElapsedTimer clock;
    clock.start();
    const qint64 waitMs = throttle.admit(address, steadyMs());
    if (waitMs < 0) {
        r.message = QStringLiteral("Слишком много неудачных попыток входа. Повторите позже.");
        return r;
    }
    // The wait ends early only for a stopping server.
    while (clock.elapsed() < waitMs) {
        if (m_context.stopping && m_context.stopping->load())
            throw TConnectionEnded("server stopping");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(kSliceMs, waitMs - clock.elapsed())));
    }

    std::optional<TLoginGate::TUser> user;
    try {
        user = m_context.logins->find(login);
    } catch (const Error& e) {
        r.message = QStringLiteral("Нет связи с базой данных: ") + e.message();
        return r;
    }
    if (!user || user->password.isEmpty() || user->password != passwordHash(login, password) || user->deleted) {
        throttle.failed(address, steadyMs());
        r.message = wrongLoginText();
        return r;
    }
    throttle.succeeded(address);
    if (user->locked) {
        r.message = QStringLiteral("Учётная запись пользователя заблокирована");
        return r;
    }
    r.userId = user->id;
    r.userName = user->name;
    const bool updateDemanded = m_context.faults && m_context.faults->demandUpdate();
    r.status = updateDemanded || isOlder(clientVersion, m_context.minClientVersion) ? kLoginUpdateRequired
                                                                                    : kLoginAccepted;
    return r;
}

bool TServerConnection::readBatch(uint8_t& requestNo, std::vector<TServerRequest>& batch)
{
    char first = 0;
    try {
        m_socket.readRaw(&first, 1, 0);
    } catch (const TConnectionEnded&) {
        return false;
    }
    // The cancel byte is not scrambled, so the frame's first byte is looked at
    // before the scrambler takes it: a wire byte that decodes to "Q" starts a
    // frame (even when it happens to be "f"), anything else ends the talk.
    TStreamScrambler probe = m_socket.recvScrambler();
    char decoded = first;
    probe.decode(&decoded, 1);
    if (uint8_t(decoded) != kFrameStart) {
        if (first != kCancelByte)
            warn(m_index, QStringLiteral("a frame does not start with \"Q\""));
        return false;
    }
    m_socket.recvScrambler() = probe;

    try {
        ReadRequestFrame(m_socket, m_context.maxFrameBytes, requestNo, batch);
    } catch (const TFrameTooLarge& e) {
        // The rest of the frame stays unread, so the stream is out of step:
        // the client gets the reason, then the connection ends.
        warn(m_index, e.message());
        TAnswerStream answer(requestNo, 0, nullptr);
        answer.fail(kResponseBadParameters, e.message());
        m_socket.write(answer.takeFrame());
        // A client still sending its frame reads the answer only once the
        // frame is out: take what it sends for a short while.
        ::shutdown(m_fd, SHUT_WR);
        drainInput(m_fd, kDrainMs);
        return false;
    }
    return true;
}

void TServerConnection::control(const std::vector<TServerRequest>& batch, TAnswerStream& out, TFbDatabase& db)
{
    if (!m_socket.peerIsLoopback() || !m_context.faults) {
        out.fail(kResponseUnknownKind,
                 QStringLiteral("Неизвестный тип запроса: %1").arg(TFaultSwitches::kFaultControlKind));
        out.finish();
        return;
    }
    // Each request's entry carries what its texts answer, in their order.
    std::vector<std::vector<TJValue>> answers;
    try {
        for (const TServerRequest& r : batch) {
            std::vector<TJValue>& results = answers.emplace_back();
            for (const TJValue& param : r.params) {
                const QString text = param.toString().trimmed();
                if (text == QLatin1String("devices")) {
                    int done = m_context.kernel ? m_context.kernel->stepDevices(db) : 0;
                    if (m_context.supportDesk)
                        done += AnswerNewSupportRequests(db, QDateTime::currentDateTime().addSecs(1));
                    results.push_back(TJValue(done));
                } else if (text == QLatin1String("fleet") || text.startsWith(QLatin1String("fleet,"))) {
                    const int ticks = controlFleetTicks(text);
                    if (!m_context.fleet)
                        throw Error(TFleetActivity::offText());
                    results.push_back(TJValue(m_context.fleet->step(db, ticks)));
                } else if (text == QLatin1String("tasks") || text.startsWith(QLatin1String("tasks,"))) {
                    if (!m_context.tasks || !m_context.tasks->stepped())
                        throw Error(QStringLiteral("Задачи не шагаются: сервер запущен без --step-tasks."));
                    results.push_back(TJValue(m_context.tasks->step(controlTasksMoment(text))));
                } else if (text == QLatin1String("mail")) {
                    if (!m_context.mail)
                        throw Error(QStringLiteral("Почта не отправляется на этом сервере."));
                    // "queued sent failed" of the pass.
                    const TMailOutbox::TPass pass = m_context.mail->step(db);
                    results.push_back(TJValue(QStringLiteral("%1 %2 %3").arg(pass.queued).arg(pass.sent).arg(pass.failed)));
                } else if (text == QLatin1String("notices") || text.startsWith(QLatin1String("notices,"))) {
                    if (!m_context.notices)
                        throw Error(QStringLiteral("Уведомления не составляются на этом сервере."));
                    // "mails sms audits" of the pass.
                    const TEventNotices::TPass pass = m_context.notices->step(db, controlNoticesMoment(text));
                    results.push_back(
                        TJValue(QStringLiteral("%1 %2 %3").arg(pass.mails).arg(pass.sms).arg(pass.audits)));
                } else if (text == QLatin1String("jobs")) {
                    results.push_back(TJValue(m_context.jobs ? m_context.jobs->step(db) : 0));
                } else if (text == QLatin1String("calls") || text.startsWith(QLatin1String("calls,"))) {
                    if (!m_context.record)
                        throw Error(QStringLiteral("Запись запросов не ведётся: сервер запущен без --record."));
                    const TCallsControl control = parseCallsControl(text);
                    TFaultSwitches::TRecordView view;
                    if (control.own)
                        view.connection = m_index;
                    view.tagged = control.each;
                    results.push_back(TJValue(m_context.record->recordText(view)));
                    if (control.clear)
                        m_context.record->clearCalls();
                } else {
                    m_context.faults->apply(param.toString());
                }
                if (results.size() > size_t(TRequestFamily::kMaxCount))
                    throw Error(QStringLiteral("Слишком много текстов в запросе управления."));
            }
        }
    } catch (const Error& e) {
        out.fail(kResponseBadParameters, e.message());
        out.finish();
        return;
    }
    TWireWriter w(out.bytes());
    for (const std::vector<TJValue>& results : answers) {
        w.u16(uint16_t(results.size()));
        for (const TJValue& v : results)
            w.value(v);
        w.u16(0);
    }
    out.finish();
}

void TServerConnection::sendStalled(QByteArray frame, int stallMs)
{
    // Stop inside the first value of the first entry (a result value, else
    // the column count of its first result set): just after the tag.
    auto u16At = [&](qsizetype i) {
        return i + 1 < frame.size() ? (uint8_t(frame[i]) << 8) | uint8_t(frame[i + 1]) : 0;
    };
    const qsizetype entriesAt = 8 + u16At(6) + 2;
    qsizetype cut = frame.size() / 2;
    if (u16At(entriesAt) > 0)
        cut = entriesAt + 2 + 1;
    else if (u16At(entriesAt + 2) > 0)
        cut = entriesAt + 4 + 1;
    cut = std::clamp<qsizetype>(cut, 1, frame.size() - 1);
    m_socket.write(frame.left(cut));
    if (m_socket.waitForPeer(stallMs))
        throw TConnectionEnded("the client left during a stall");
    m_socket.write(frame.mid(cut));
}

} // namespace zx
