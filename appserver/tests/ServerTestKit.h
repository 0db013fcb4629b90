#pragma once

#include "appserver/ZxServer.h"
#include "core/connection/JClient.h"
#include "core/wire/Clock.h"
#include "core/wire/Wire.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zx::test {

// zx-server running inside the test process on a free loopback port, over a
// fresh copy of the demo database (made once per process, copied for each
// server). Tests reach its fault switches and call record directly.
class InProcessServer {
public:
    explicit InProcessServer(const std::function<void(TServerConfig&)>& adjust = {});
    ~InProcessServer();

    TZxServer& server() { return *m_server; }
    TFaultSwitches& faults() { return m_server->faults(); }
    QString portText() const { return QString::number(m_server->port()); }
    QString dataDir() const { return m_dir.path(); }

    // A client set up as the application's main connection, pointed here.
    void prepare(TJClient& client, const QString& login = QStringLiteral("Admin"),
                 const QString& password = QString()) const;
    std::unique_ptr<TJClient> client(const QString& login = QStringLiteral("Admin"),
                                     const QString& password = QString()) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TZxServer> m_server;
};

// Real time, except that once armed every reading moves a second on, so the
// client's 30-second rules fire after a few of its wait steps.
class SteppingClock : public TClock {
public:
    qint64 msecs() const override
    {
        if (m_armed.load())
            m_offset.fetch_add(1000);
        return m_base.msecs() + m_offset.load();
    }
    QDateTime now() const override { return m_base.now(); }
    void arm(bool on) { m_armed.store(on); }

private:
    TSystemClock m_base;
    std::atomic<bool> m_armed{false};
    mutable std::atomic<qint64> m_offset{0};
};

// One result set as it came.
struct ReceivedColumn {
    QString name;
    int typeNumber = 0;
    int size = 0;
};

class RecordingSink : public TResultSetSink {
public:
    void beginLoad() override
    {
        ++loads;
        columns.clear();
        rows.clear();
    }
    void defineField(const QString& name, int typeNumber, TFieldType, int size) override
    {
        columns.push_back({name, typeNumber, size});
    }
    void beginRows() override {}
    void beginRow() override { rows.emplace_back(); }
    void cell(int, const TWireCell& value) override { rows.back().push_back(value.toValue()); }
    void endRow() override {}
    void endLoad(bool ok) override { lastLoadOk = ok; }

    int column(const QString& name) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    int loads = 0;
    bool lastLoadOk = false;
    std::vector<ReceivedColumn> columns;
    std::vector<std::vector<TJValue>> rows;
};

// Runs one kind-1 query into a sink; server errors raise.
void Select(TJTransport& connection, RecordingSink& sink, const QString& sql,
            const std::vector<TJValue>& params = {});
// Kind 2; server errors raise.
void ExecSql(TJTransport& connection, const QString& sql);

// The stored password of a login, as the user card writes it.
QString StoredPassword(const QString& login, const QString& password);

} // namespace zx::test
