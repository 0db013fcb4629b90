#pragma once

#include "core/connection/JTransport.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zx {


// What a higher layer keeps per connection, owned by the connection.
class TConnectionSlot {
public:
    virtual ~TConnectionSlot() = default;
};

// A connection with a host, a login and the login handshake. Every connection
// to the application server is one of these; worker threads make their own
// copy with assignSettings.
class TJClient : public TJTransport {
public:
    TJClient();
    ~TJClient() override;

    // ---- Properties ----
    const QString& host() const { return m_host; }
    // A different host closes the socket.
    void setHost(const QString& host);
    const QString& login() const { return m_login; }
    // A different login closes the socket; an empty login means no handshake.
    void setLogin(const QString& login);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // From the last handshake, without the shared-server "+".
    const QString& appServerVersion() const { return m_appServerVersion; }
    const QString& appServerMinVersion() const { return m_appServerMinVersion; }
    void setAppServerMinVersion(const QString& v) { m_appServerMinVersion = v; }
    const QString& serverType() const { return m_serverType; }
    void setServerType(const QString& v) { m_serverType = v; }
    int serverID() const { return m_serverID; }
    const QString& applicationID() const { return m_applicationID; }
    void setApplicationID(const QString& v) { m_applicationID = v; }
    const QString& connectionProperty() const { return m_connectionProperty; }
    void setConnectionProperty(const QString& v) { m_connectionProperty = v; }
    // The application's version up to its second "."; set by tests.
    const QString& clientVersion() const { return m_clientVersion; }
    void setClientVersion(const QString& v) { m_clientVersion = v; }
    // The server is shared by several customers.
    bool isMultiServer() const { return m_isMultiServer; }

    // Fired after every successful handshake, on the thread running the
    // batch; it may run batches of its own on this connection.
    std::function<void(TJClient&)> AfterAuthentication;

    // ---- Connection ----
    bool isConnected() const override;
    bool isAuthenticated() const { return m_authenticated; }
    // Copies what a worker's connection needs to reach the same server as
    // the same user; cursor, log and handler stay behind.
    void assignSettings(const TJClient& other);
    void authenticate();
    void doAfterAuthentication();
    // Logs out when recently active and closes the socket; never fails.
    void disconnect();

    bool isUpdateRequired() const { return m_updateRequired; }
    bool isAppServerTooOld() const { return m_appServerTooOld; }
    int getUserID() const { return m_userID; }
    const QString& getUserName() const { return m_userName; }
    const QString& getHost() const { return m_host; }

    // ---- Per-connection objects of higher layers (the schema cache): the
    // connection owns them and knows nothing of them but their key.
    TConnectionSlot* slot(const void* key) const;
    // Replaces what the key held; returns the stored object.
    TConnectionSlot& setSlot(const void* key, std::unique_ptr<TConnectionSlot> object);

    // "5.12.0.3" -> "5.12".
    static QString cutVersion(const QString& version);


protected:
    void afterSocketOpened() override;

private:
    QString m_login;
    QString m_password;
    QString m_appServerVersion;
    QString m_appServerMinVersion;
    QString m_serverType;
    int m_serverID = 0;
    QString m_applicationID;
    QString m_connectionProperty;
    QString m_clientVersion;
    bool m_isMultiServer = false;
    std::vector<std::pair<const void*, std::unique_ptr<TConnectionSlot>>> m_slots;

    bool m_authenticated = false;
    bool m_updateRequired = false;
    bool m_appServerTooOld = false;
    int m_userID = 0;
    QString m_userName;
};

// a.b.c as a * 100000000 + b * 10000 + c; -1 when the text is not three
// dot-separated numbers.
qint64 VersionNumber(const QString& version);

} // namespace zx
