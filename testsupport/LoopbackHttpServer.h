#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class QTcpServer;
class QTcpSocket;

namespace zx::test {

// A tiny HTTP server on loopback for clients of outside web servers. It lives
// on the thread that makes it, so that thread must run events (a test waiting
// with QTest::qWaitFor, or the client's own local loop on the same thread).
class LoopbackHttpServer : public QObject {
public:
    enum class Mode {
        Answer,  // 200 with the body
        Stall,   // takes the request and never answers
        Garbage, // bytes that are no HTTP answer, then closes
        TooMuch, // 200 with a body of tooMuchBytes
        Refuse,  // nobody listens on the port
    };

    explicit LoopbackHttpServer(Mode mode = Mode::Answer, const QByteArray& body = QByteArray());
    ~LoopbackHttpServer() override;

    void setMode(Mode mode, const QByteArray& body = QByteArray());
    // http://127.0.0.1:<port>/promotions/version.txt
    QString url() const;
    // Requests taken so far (a refused one never arrives).
    int requests() const { return m_requests.load(); }

    qint64 tooMuchBytes = qint64(1) << 20;

private:
    void listen();
    void takeConnection();
    void answer(QTcpSocket* socket);

    Mode m_mode;
    QByteArray m_body;
    quint16 m_port = 0;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_stalled;
    std::atomic<int> m_requests{0};
};

} // namespace zx::test
