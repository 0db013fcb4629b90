/*
 * Gives a report its own server connection and keeps a list of component palettes whose newest
 * member serves as the global one. A database object starts with a preset host, port and login,
 * which can be changed through its connection before setConnected(true) authenticates with them.
 * Palettes enter the list on construction and leave it on destruction.
 */
#include "framework/report/ReportDatabase.h"

#include <algorithm>
#include <vector>

namespace zx {

namespace {

// A new database object points at a server on this machine as the fixed
// report user; a report that binds a query to it sets the real address.
constexpr const char* kInitialHost = "127.0.0.1";
constexpr const char* kInitialPort = "7777";
constexpr const char* kInitialLogin = "report";

// Built on first use, inside a palette's constructor, so the list outlives even palettes with
// static lifetime and their destructors can still reach it.
std::vector<TReportComponents*>& palettes()
{
    static std::vector<TReportComponents*> list;
    return list;
}

} // namespace

TReportDatabase::TReportDatabase(const QString& name) : name(name), m_connection(std::make_unique<TJClient>())
{
    m_connection->setHost(QLatin1String(kInitialHost));
    m_connection->setPort(QLatin1String(kInitialPort));
    m_connection->setLogin(QLatin1String(kInitialLogin));
}

TReportDatabase::~TReportDatabase() = default;

bool TReportDatabase::connected() const
{
    return m_connection->isConnected();
}

void TReportDatabase::setConnected(bool on)
{
    if (!on) {
        m_connection->disconnect();
        return;
    }
    const int previous = m_connection->connectTimeoutMs();
    m_connection->setConnectTimeoutMs(30000);
    // Puts the previous timeout back on leaving the scope, also when authenticate raises.
    struct TRestore {
        TJClient& c;
        int ms;
        ~TRestore() { c.setConnectTimeoutMs(ms); }
    } restore{*m_connection, previous};
    m_connection->authenticate();
}

void TReportDatabase::setLogin(const QString& login, const QString& password)
{
    m_params = {QStringLiteral("user_name=") + login, QStringLiteral("password=") + password};
}

TReportComponents::TReportComponents()
{
    palettes().push_back(this);
}

TReportComponents::~TReportComponents()
{
    auto& list = palettes();
    // Removes by address, so palettes may go in any order.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TReportComponents* TReportComponents::global()
{
    const auto& list = palettes();
    return list.empty() ? nullptr : list.back();
}

} // namespace zx
