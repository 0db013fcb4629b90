#pragma once

#include "appserver/ZxServer.h"
#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"
#include "testsupport/SteppingClock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTime>

#include <functional>
#include <memory>
#include <vector>

namespace zx::test {

// zx-server running inside the test process on a free loopback port, over a
// fresh copy of the demo database (made once per process, copied for each
// server). Tests reach its fault switches and call record directly: both are
// on unless adjust turns them off.
// The demo's own today in the kit's servers (they are all copies of one
// database): the moment its history is told from, so that tests name demo
// dates the way the demo made them.
QDateTime DemoNow();
// The demo's day that many days from its today, and a time of that day.
inline QDate DemoDay(int days) { return DemoNow().date().addDays(days); }
inline QDateTime DemoAt(int days, const QTime& time) { return QDateTime(DemoDay(days), time); }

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

// A suite sharing one server: starting one per test would run the database
// copy and attachments again for nothing. Its tests use rows, tables or
// users of their own where they change data.
class SharedServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new InProcessServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static InProcessServer& server() { return *s_server; }

    static inline InProcessServer* s_server = nullptr;
};

// A client written by hand, to send what the real one never would.
class RawClient : public TByteSource {
public:
    explicit RawClient(const QString& port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port.toUShort());
        m_ok = m_socket.waitForConnected(10000);
    }
    QTcpSocket& socket() { return m_socket; }
    bool isOk() const { return m_ok; }

    void read(char* dst, qsizetype n, int) override
    {
        qsizetype done = 0;
        const QDeadlineTimer deadline(10000);
        while (done < n) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(100)) {
                if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                    throw Error(QStringLiteral("no answer"));
                continue;
            }
            done += m_socket.read(dst + done, n - done);
        }
        m_recv.decode(dst, n);
    }

    // Whatever arrives until the server has been quiet for quietMs.
    QByteArray readUntilQuiet(int quietMs = 700)
    {
        QByteArray all;
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(quietMs))
                break;
            all += m_socket.readAll();
        }
        m_recv.decode(all.data(), all.size());
        return all;
    }

    void close() { m_socket.abort(); }

    void send(QByteArray plain)
    {
        m_send.encode(plain.data(), plain.size());
        sendRaw(plain);
    }
    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    void sendValue(const TJValue& v)
    {
        QByteArray b;
        TWireWriter(b).value(v);
        send(b);
    }

    // The client's side of the handshake; returns the status.
    int login(const QString& login, const QString& password)
    {
        TWireReader r(*this);
        r.value(); // type
        r.value(); // id
        r.value(); // version
        const QByteArray challenge = r.value().bytes();
        sendValue(TJValue(QStringLiteral("5.12\rzx\r")));
        m_send.setKey(challenge);
        m_recv.setKey(challenge);
        const QByteArray salt("abcdef");
        sendValue(TJValue::fromBytes(salt));
        m_send.setKey(challenge + salt);
        m_recv.setKey(challenge + salt);
        sendValue(TJValue(login));
        sendValue(TJValue(password));
        const int status = r.value().toInt();
        r.value();
        if (status != 1)
            r.value();
        return status;
    }

    // The wire byte that starts the next frame; the unscrambled cancel byte
    // equals it now and then, and the server then rightly reads a frame.
    char nextFrameByte() const
    {
        TStreamScrambler probe = m_send;
        char q = 'Q';
        probe.encode(&q, 1);
        return q;
    }

    // True when the server closed the connection within the time.
    bool waitForClose(int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            m_socket.waitForReadyRead(50);
            m_socket.readAll();
            if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
                return true;
        }
        return false;
    }

private:
    QTcpSocket m_socket;
    bool m_ok = false;
    TStreamScrambler m_send;
    TStreamScrambler m_recv;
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

// The rows of a register that the condition picks, each as one line of its
// columns but the row's own id, sorted: two postings that moved the same
// give the same lines whatever ids their rows got.
QStringList RegisterRows(TJTransport& connection, const QString& registerTable, const QString& condition);

// The stored password of a login, as the user card writes it.
QString StoredPassword(const QString& login, const QString& password);

} // namespace zx::test
