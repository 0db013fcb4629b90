/*
 * Serves canned replies over loopback, chosen by the current mode. The constructor settles the
 * port, listen() opens it, and takeConnection() gathers each client's bytes until the request
 * headers end, then hands the socket to answer(). The mode is read at that moment, so setMode()
 * also affects connections already open but not yet answered.
 */
#include "testsupport/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace zx::test {

LoopbackHttpServer::LoopbackHttpServer(Mode mode, const QByteArray& body) : m_mode(mode), m_body(body)
{
    // The port is taken once and kept, so a refusing server has a port that
    // is known to be free of anybody else's listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_port = probe.serverPort();
    probe.close();
    if (m_mode != Mode::Refuse)
        listen();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_stalled))
        if (socket)
            socket->abort();
}

void LoopbackHttpServer::listen()
{
    if (m_server)
        return;
    m_server = new QTcpServer(this);
    m_server->listen(QHostAddress::LocalHost, m_port);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::takeConnection);
}

void LoopbackHttpServer::setMode(Mode mode, const QByteArray& body)
{
    m_mode = mode;
    m_body = body;
    if (mode == Mode::Refuse) {
        // Deleting the listener closes the port, and the null pointer lets a later listen() open
        // the same number again. Sockets already taken survive, because takeConnection() moved
        // them from the listener to this object.
        delete m_server;
        m_server = nullptr;
    } else {
        listen();
    }
}

QString LoopbackHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/promotions/version.txt").arg(m_port);
}

void LoopbackHttpServer::takeConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            request->append(socket->readAll());
            // Headers may arrive in several pieces, so the buffer grows across signals until the
            // blank line. The property keeps bytes that come later from counting as a second
            // request.
            if (!request->contains("\r\n\r\n") || socket->property("taken").toBool())
                return;
            socket->setProperty("taken", true);
            m_requests.fetch_add(1);
            answer(socket);
        });
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket)
{
    switch (m_mode) {
    case Mode::Stall:
        // Left open without a reply; the destructor aborts it if it still exists then.
        m_stalled.append(socket);
        return;
    case Mode::Garbage:
        socket->write("\x01\x02 no answer of a web server \xff\xfe\r\n\r\n");
        break;
    case Mode::TooMuch: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(tooMuchBytes) + "\r\n\r\n");
        socket->write(QByteArray(qsizetype(tooMuchBytes), '7'));
        break;
    }
    case Mode::Answer:
    case Mode::Refuse:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
        break;
    }
    // Closes only after the pending bytes are written, so a large body is not cut short.
    socket->disconnectFromHost();
}

} // namespace zx::test
