#pragma once

#include "core/JTransport.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zx {

class TDatabaseStructure;
struct TAndroidApkInfo;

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

    // "5.12.0.3" -> "5.12".
    static QString cutVersion(const QString& version);

    // ==== System requests of a logged-in user =================================
    // (defined in core/SystemRequests.cpp)
    void startStep(int taskId, const QString& paramXml, bool flag, int timeoutSec = 30);
    // Returns the new task's id.
    int startStepByType(int taskTypeId, const QString& name, const QString& definitionsXml,
                        const QString& valuesXml, bool flag, int timeoutSec = 30);
    QString getFileList(const QString& serverFolder, const QString& fileMask, int timeoutSec = 30);
    // fieldNames: one text, names separated by ";", "," or line breaks; the
    // first is the key field, the others take the values in order. Returns
    // the new record's id.
    qint64 insertRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                     int timeoutSec = 30);
    qint64 insertRec(const QString& tableName, const QString& fieldNames, const TJValue& value, int timeoutSec = 30);
    // values[0] is the key of the record; one value per name.
    int updateRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                  int timeoutSec = 30);
    void changePassword(const QString& login, const QString& newPassword, int timeoutSec = 30);
    int deleteRec(const QString& tableName, const QString& keyColumn, const TJValue& id, int timeoutSec = 30);
    void stopStep(int taskId, int timeoutSec = 30);
    void getAndroidApkInfo(const QString& packageName, int timeoutSec, TAndroidApkInfo& info);
    // The schema of this connection's database, fetched on first use.
    TDatabaseStructure& databaseStructure();

private:
    struct TDatabaseStructureDeleter {
        void operator()(TDatabaseStructure* structure) const;
    };
    std::unique_ptr<TDatabaseStructure, TDatabaseStructureDeleter> m_databaseStructure;

public:
    // ==== end of system requests of a logged-in user ==========================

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
