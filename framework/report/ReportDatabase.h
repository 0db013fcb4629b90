#pragma once

#include "core/connection/JClient.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace zx {

// A report's own server connection ("J Database"): queries bound to it run
// there instead of on the default connection.
class TReportDatabase {
public:
    explicit TReportDatabase(const QString& name = QString());
    ~TReportDatabase();

    static QString description() { return QStringLiteral("J Database"); }

    QString name;
    TJClient& connection() { return *m_connection; }

    bool connected() const;
    // True connects and authenticates within 30 seconds; false disconnects.
    void setConnected(bool on);

    // Kept in the report's own parameters only: the connection's login is
    // what the report's author set up for it.
    void setLogin(const QString& login, const QString& password);
    const QStringList& params() const { return m_params; }

private:
    std::unique_ptr<TJClient> m_connection;
    QStringList m_params;
};

// The report components' palette ("J"): the connection of queries that are
// bound to no database. The latest one made is the global one; when it goes
// the one before it is global again.
class TReportComponents {
public:
    TReportComponents();
    ~TReportComponents();
    TReportComponents(const TReportComponents&) = delete;
    TReportComponents& operator=(const TReportComponents&) = delete;

    static QString description() { return QStringLiteral("J"); }

    TJTransportRef DefaultDatabase;
    void setDefaultDatabase(TJTransport* connection) { DefaultDatabase = connection; }

    // Null when there is none.
    static TReportComponents* global();
};

} // namespace zx
