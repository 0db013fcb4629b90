#include "core/wire/SocketBuffer.h"

#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace zx {

qsizetype TSocketBuffer::receive()
{
    QTcpSocket* socket = m_socket.get();
    // The socket object keeps what it already read (while it waited for its
    // writes, or when asked for unread bytes) in its own buffer, and
    // waitForReadyRead only reports new arrivals: that comes first. A server
    // that closed the socket may still have left bytes behind.
    if (socket && socket->bytesAvailable() > 0) {
        const qint64 got = socket->read(m_data.get(), kSize);
        return got > 0 ? qsizetype(got) : 0;
    }
    if (!socket || m_ended || socket->state() != QAbstractSocket::ConnectedState) {
        QThread::msleep(kPollMs); // nothing to wait on: do not spin
        return 0;
    }
#ifdef Q_OS_UNIX
    // Straight from the system into this buffer: through the socket object
    // every byte of a large answer was copied once more, into buffer memory
    // it allocated afresh as the bytes came.
    const int fd = int(socket->socketDescriptor());
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0)
        return 0;
    const ssize_t got = ::recv(fd, m_data.get(), size_t(kSize), MSG_DONTWAIT);
    if (got > 0)
        return qsizetype(got);
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        m_ended = true; // closed by the server, or broken
    return 0;
#else
    if (socket->waitForReadyRead(kPollMs) && socket->bytesAvailable() > 0) {
        const qint64 got = socket->read(m_data.get(), kSize);
        return got > 0 ? qsizetype(got) : 0;
    }
    return 0;
#endif
}

} // namespace zx
