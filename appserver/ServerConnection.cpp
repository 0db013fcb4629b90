#include "appserver/ServerConnection.h"

#include "appserver/FaultSwitches.h"
#include "core/CodePage.h"
#include "core/Hashes.h"

#include <firebird/Interface.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <condition_variable>
#include <mutex>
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
constexpr uint8_t kFrameStart = 0x51; // "Q"
constexpr char kCancelByte = 0x66; // "f", sent unscrambled

QString wrongLoginText()
{
    return QStringLiteral("Неверное имя пользователя или пароль");
}

void warn(int index, const QString& text)
{
    std::fprintf(stderr, "zx-server: connection %d: %s\n", index, text.toLocal8Bit().constData());
}

void cancelStatement(TFbDatabase& db)
{
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper st(status);
    // An idle attachment has nothing to cancel; the engine says so and that
    // is fine.
    db.handle()->cancelOperation(&st, fb_cancel_raise);
    status->dispose();
}

// Watches the socket while a batch runs. The client sends nothing while it
// waits for an answer, so a byte (the cancel byte) or a closed socket means
// it gave up, and the statement it left behind is cancelled rather than run
// to its end.
class TCancelWatch {
public:
    TCancelWatch(int fd, TFbDatabase& db) : m_fd(fd), m_db(db), m_thread([this] { loop(); }) {}
    ~TCancelWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TCancelWatch(const TCancelWatch&) = delete;
    TCancelWatch& operator=(const TCancelWatch&) = delete;

    void begin() { setBusy(true); }
    void end() { setBusy(false); }

private:
    void setBusy(bool busy)
    {
        {
            std::lock_guard lock(m_mutex);
            m_busy = busy;
            if (busy)
                ++m_batch;
        }
        m_changed.notify_all();
    }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_busy) {
                m_changed.wait(lock);
                continue;
            }
            // A poll that outlives its batch may see the client's next frame,
            // which is no cancel: only what arrives within one batch counts.
            const quint64 batch = m_batch;
            lock.unlock();
            pollfd p{m_fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, kSliceMs / 2);
            lock.lock();
            if (rc > 0 && m_busy && m_batch == batch && !m_quit) {
                cancelStatement(m_db);
                m_changed.wait(lock, [&] { return !m_busy || m_batch != batch || m_quit; });
            }
        }
    }

    int m_fd;
    TFbDatabase& m_db;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;
    quint64 m_batch = 0;
    bool m_quit = false;
    std::thread m_thread; // last: it uses the members above
};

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

// The chunks of an answer, moved into the socket's write so that no copy of
// them is made on the way.
class TSocketChunkSink : public TChunkSink {
public:
    explicit TSocketChunkSink(TServerSocket& socket) : m_socket(socket) {}
    void send(QByteArray&& plain) override { m_socket.write(std::move(plain)); }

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
        cancelStatement(*db);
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
    m_send.encode(plain.data(), plain.size());
    sendAll(plain.constData(), plain.size());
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

void TServerConnection::serve()
{
    std::unique_ptr<TFbDatabase> db;
    QString dbFailure;
    try {
        db = TFbDatabase::attach(m_context.databaseTarget);
    } catch (const Error& e) {
        dbFailure = e.message();
    }
    struct TRegistration {
        TAttachmentRegistry* registry;
        TFbDatabase* db;
        ~TRegistration()
        {
            if (registry && db)
                registry->remove(db);
        }
    } registration{m_context.attachments, db.get()};
    if (registration.registry && db)
        registration.registry->add(db.get());

    if (!handshake(db.get(), dbFailure))
        return;

    TRequestHandlers handlers(*db, m_context.identity);
    handlers.setKernelService(m_context.kernel);
    TCancelWatch watch(m_fd, *db);
    std::vector<TServerRequest> batch;
    uint8_t requestNo = 0;
    while (readBatch(requestNo, batch)) {
        std::vector<uint16_t> kinds;
        for (const TServerRequest& r : batch) {
            kinds.push_back(r.kind);
            if (m_context.faults)
                m_context.faults->record(m_index, r.kind, r.params);
        }
        // A logout is not answered; the client closes the socket after it.
        if (batch.size() == 1 && batch[0].kind == 0)
            continue;
        TSocketChunkSink sink(m_socket);
        if (!batch.empty() && std::all_of(kinds.begin(), kinds.end(), [](uint16_t k) {
                return k == TFaultSwitches::kFaultControlKind;
            })) {
            TAnswerStream out(requestNo, int(batch.size()), &sink);
            control(batch, out);
            continue;
        }

        TFaultSwitches::TBatchFaults faults;
        if (m_context.faults)
            faults = m_context.faults->takeBatchFaults(kinds);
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
        if (!uploads)
            watch.begin();
        // The watch stays on while a streamed answer goes out: a client that
        // leaves then ends the statement that feeds it.
        handlers.answer(batch, out, &raw);
        watch.end();
        if (faults.stallMs)
            sendStalled(out.takeFrame(), *faults.stallMs);
    }
}

bool TServerConnection::handshake(TFbDatabase* db, const QString& dbFailure)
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

    TWireReader reader(m_socket);
    const TJValue clientText = reader.value(kHandshakeTimeoutSec);
    m_socket.recvScrambler().setKey(challenge);
    const TJValue salt = reader.value(kHandshakeTimeoutSec);
    const QByteArray key = challenge + salt.bytes();
    m_socket.recvScrambler().setKey(key);
    m_socket.sendScrambler().setKey(key);
    const TJValue login = reader.value(kHandshakeTimeoutSec);
    const TJValue password = reader.value(kHandshakeTimeoutSec);

    const QString clientVersion = fromCp1251(clientText.bytes()).section(QLatin1Char('\r'), 0, 0);
    const TLoginResult result = checkLogin(db, dbFailure, login.bytes(), password.bytes(), clientVersion);

    QByteArray answer;
    TWireWriter a(answer);
    a.value(TJValue(result.status));
    if (result.status == kLoginRefused) {
        a.value(TJValue(result.message));
        m_socket.write(answer);
        // Let the refusal reach the client before the socket goes.
        m_socket.waitForPeer(2000);
        return false;
    }
    a.value(TJValue(result.userId));
    a.value(TJValue(result.userName));
    m_socket.write(answer);
    return true;
}

TServerConnection::TLoginResult TServerConnection::checkLogin(TFbDatabase* db, const QString& dbFailure,
                                                              const QByteArray& login, const QByteArray& password,
                                                              const QString& clientVersion)
{
    TLoginResult r;
    if (m_context.faults) {
        if (const auto refusal = m_context.faults->refuseLogins()) {
            r.message = refusal->isEmpty() ? TFaultSwitches::defaultRefusal() : *refusal;
            return r;
        }
    }
    if (!db) {
        r.message = QStringLiteral("Нет связи с базой данных: ") + dbFailure;
        return r;
    }
    try {
        TFbTransaction tr = db->startTransaction({TFbIsolation::ReadCommitted, true});
        const auto rows = db->select(tr,
                                     "select id, name, password, isLocked, isDeleted from tbUser "
                                     "where lower(login) = lower(?)",
                                     {TJValue::fromBytes(login)});
        if (rows.size() != 1 || rows[0][2].isNull()
            || rows[0][2].toString().trimmed().toLower() != passwordHash(login, password)
            || rows[0][4].toInt64() != 0) {
            r.message = wrongLoginText();
            return r;
        }
        if (rows[0][3].toInt() != 0) {
            r.message = QStringLiteral("Учётная запись пользователя заблокирована");
            return r;
        }
        r.userId = rows[0][0].toInt();
        r.userName = rows[0][1].toString();
    } catch (const Error& e) {
        r.message = e.message();
        return r;
    }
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

    TWireReader reader(m_socket);
    requestNo = reader.u8();
    const uint16_t count = reader.u16();
    batch.clear();
    batch.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        TServerRequest r;
        r.kind = reader.u16();
        uint32_t params = reader.u16();
        if (params == 0xFFFF)
            params = reader.u24();
        // The count is the other side's word: grow with the values that come.
        r.params.reserve(std::min<uint32_t>(params, 4096));
        for (uint32_t p = 0; p < params; ++p)
            r.params.push_back(reader.value());
        batch.push_back(std::move(r));
    }
    return true;
}

void TServerConnection::control(const std::vector<TServerRequest>& batch, TAnswerStream& out)
{
    if (!m_socket.peerIsLoopback() || !m_context.faults) {
        out.fail(kResponseUnknownKind,
                 QStringLiteral("Неизвестный тип запроса: %1").arg(TFaultSwitches::kFaultControlKind));
        out.finish();
        return;
    }
    try {
        for (const TServerRequest& r : batch)
            for (const TJValue& fault : r.params)
                m_context.faults->apply(fault.toString());
    } catch (const Error& e) {
        out.fail(kResponseBadParameters, e.message());
        out.finish();
        return;
    }
    TWireWriter(out.bytes()).raw(TRequestHandlers::emptyEntries(int(batch.size())));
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
