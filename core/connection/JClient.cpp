/*
 * Adds login to the raw transport: whenever the base class opens a new socket it calls
 * afterSocketOpened, which runs the handshake before the waiting batch is written. Host and login
 * changes merely close the socket, so the next batch reconnects with the new values. The handshake
 * fills in the server and user fields, then lets AfterAuthentication run batches of its own while
 * the interrupted one is set aside.
 */
#include "core/connection/JClient.h"

#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/Translate.h"
#include "core/text/TextHelpers.h"
#include "core/text/PasswordScrambling.h"
#include "core/text/DocumentLink.h"

#include <QCoreApplication>
#include <QStringList>

#include <random>

namespace zx {

namespace {

// Applies to each value read, not to the handshake as a whole.
constexpr int kHandshakeTimeoutSec = 30;

enum LoginStatus { kLoginRefused = 1, kLoginUpdateRequired = 2 };

QByteArray randomBytes(int n)
{
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(byte(device));
    return bytes;
}

// The bytes become a scrambling key, so a text value is taken as received; another type goes
// through its text form first.
QByteArray textBytes(const TJValue& v)
{
    return v.isText() ? v.bytes() : TJValue(v.toString()).bytes();
}

} // namespace

// "5.12.3" gives 500120003, and "5.12" gives -1. Numeric order matches version order while the
// second and third parts stay below 10000.
qint64 VersionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return -1;
    qint64 n[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[i] = parts[i].toLongLong(&ok);
        if (!ok)
            return -1;
    }
    return n[0] * 100000000 + n[1] * 10000 + n[2];
}

QString TJClient::cutVersion(const QString& version)
{
    const qsizetype first = version.indexOf(QLatin1Char('.'));
    if (first < 0)
        return version;
    const qsizetype second = version.indexOf(QLatin1Char('.'), first + 1);
    return second < 0 ? version : version.left(second);
}

TJClient::TJClient()
{
    if (QCoreApplication::instance())
        m_clientVersion = cutVersion(QCoreApplication::applicationVersion());
}

TJClient::~TJClient()
{
    // Must happen here: the base destructor closes the socket without logging out.
    disconnect();
}

void TJClient::setHost(const QString& host)
{
    if (host == m_host)
        return;
    closeSocket();
    m_host = host;
}

void TJClient::setLogin(const QString& login)
{
    if (login == m_login)
        return;
    closeSocket();
    m_login = login;
}

bool TJClient::isConnected() const
{
    // With a login set, an open socket does not count as connected until the handshake is
    // complete.
    return TJTransport::isConnected() && (m_login.isEmpty() || m_authenticated);
}

// The client version is not copied; a caller that needs the same one sets it itself.
void TJClient::assignSettings(const TJClient& other)
{
    assignTransport(other);
    setHost(other.m_host);
    setLogin(other.m_login);
    m_password = other.m_password;
    m_serverType = other.m_serverType;
    m_appServerMinVersion = other.m_appServerMinVersion;
    m_applicationID = other.m_applicationID;
    m_connectionProperty = other.m_connectionProperty;
}

void TJClient::afterSocketOpened()
{
    m_authenticated = false;
    if (!m_login.isEmpty())
        authenticate();
}

void TJClient::authenticate()
{
    stampBatchStart();
    m_authenticated = false;
    try {
        // Made before the first byte goes out, so that a name or password the
        // wire cannot carry is refused with nothing sent.
        const TJValue login = WireTextOf(m_login, Translate(QStringLiteral("Пользователь")));
        const TJValue password = WireTextOf(m_password, Translate(QStringLiteral("Пароль")));
        const TJValue hello(m_clientVersion + QLatin1Char('\r') + m_applicationID + QLatin1Char('\r')
                            + m_connectionProperty);

        if (recvVariant(kHandshakeTimeoutSec).toString() != m_serverType)
            throw Error(QStringLiteral("Wrong server type."));
        m_serverID = recvVariant(kHandshakeTimeoutSec).toInt();
        QString version = recvVariant(kHandshakeTimeoutSec).toString();
        // The "+" has to go before VersionNumber sees the text: "5.12.3+" would yield -1 and skip
        // the minimum check.
        m_isMultiServer = version.endsWith(QLatin1Char('+'));
        if (m_isMultiServer)
            version.chop(1);
        m_appServerVersion = version;
        const QByteArray challenge = textBytes(recvVariant(kHandshakeTimeoutSec));

        sendVariant(hello);
        // sendBuffer scrambles while queueing, so a new key affects just the values sent after it,
        // even though they may share one flush. The hello precedes both keys, the salt uses the
        // challenge, and login and password use challenge plus salt, as does the reply.
        setKey(challenge);
        const QByteArray salt = randomBytes(6);
        sendVariant(TJValue::fromBytes(salt));
        setKey(challenge + salt);
        sendVariant(login);
        sendVariant(password);
        flushSendBuffer();

        const int status = recvVariant(kHandshakeTimeoutSec).toInt();
        // A plain Error, so sendRequests does not retry a refused login.
        if (status == kLoginRefused)
            throw Error(recvVariant(kHandshakeTimeoutSec).toString());
        if (status == kLoginUpdateRequired)
            m_updateRequired = true;
        m_userID = recvVariant(kHandshakeTimeoutSec).toInt();
        m_userName = recvVariant(kHandshakeTimeoutSec).toString();

        const qint64 server = VersionNumber(m_appServerVersion);
        const qint64 minimum = VersionNumber(m_appServerMinVersion);
        // Server "5.12.3" against minimum "5.13.0" compares 500120003 with 500130000: too old. An
        // unparsable version leaves the flag as it was.
        if (server >= 0 && minimum >= 0)
            m_appServerTooOld = server < minimum;
        // Set before the handler runs, so that its batches reuse this socket instead of starting
        // another handshake.
        m_authenticated = true;
    } catch (...) {
        closeWaitWindow();
        closeSocket();
        throw;
    }
    closeWaitWindow();
    doAfterAuthentication();
}

void TJClient::doAfterAuthentication()
{
    if (!AfterAuthentication)
        return;
    // A copy: the handler may well replace itself.
    const std::function<void(TJClient&)> handler = AfterAuthentication;
    // Also clears the executing flag; otherwise the handler's first batch would fail as already
    // executed. Both exits restore the state, because sendBatchImpl still has to write the
    // in-flight batch.
    TExecutionState saved = takeExecutionState();
    try {
        handler(*this);
    } catch (...) {
        restoreExecutionState(std::move(saved));
        throw;
    }
    restoreExecutionState(std::move(saved));
}

void TJClient::disconnect()
{
    if (isConnected() && idleSeconds() < kIdleReconnectSec) {
        try {
            clearBatch();
            TRequestBatch logout;
            logout.addRequest(this, 0);
            // Written directly, since executing a batch could reconnect just to log out. No answer
            // is awaited.
            writeBatchFrame(logout);
        } catch (...) {
            // The server notices the closed socket anyway.
        }
    }
    try {
        closeSocket();
    } catch (...) {
    }
}

TConnectionSlot* TJClient::slot(const void* key) const
{
    for (const auto& [k, object] : m_slots)
        if (k == key)
            return object.get();
    return nullptr;
}

TConnectionSlot& TJClient::setSlot(const void* key, std::unique_ptr<TConnectionSlot> object)
{
    // Taken before the move empties the pointer; object must not be null. Replacing a key's object
    // destroys the old one, so pointers from slot() to it become invalid.
    TConnectionSlot& stored = *object;
    for (auto& [k, held] : m_slots) {
        if (k == key) {
            held = std::move(object);
            return stored;
        }
    }
    m_slots.emplace_back(key, std::move(object));
    return stored;
}

} // namespace zx
