#include "core/wire/SocketBuffer.h"

#include <QTcpSocket>
#include <QThread>

#include <cstring>

namespace zx {

qsizetype TSocketBuffer::take(char* target, qsizetype n)
{
    const qsizetype k = qMin(n, unread());
    if (k > 0) {
        std::memcpy(target, m_data.get() + m_pos, size_t(k));
        m_pos += k;
    }
    return k;
}

qsizetype TSocketBuffer::read(char* target, qsizetype n)
{
    qsizetype copied = take(target, n);
    if (copied == n)
        return copied;

    QTcpSocket* socket = m_socket.get();
    // The socket keeps what already arrived in its own buffer, and
    // waitForReadyRead only reports new arrivals: look there first.
    // A server that closed the socket may still have left bytes behind.
    bool waited = false;
    const bool readable = socket
                          && (socket->bytesAvailable() > 0
                              || (socket->state() == QAbstractSocket::ConnectedState
                                  && (waited = true, socket->waitForReadyRead(kPollMs))));
    if (readable && socket->bytesAvailable() > 0) {
        const qint64 got = socket->read(m_data.get(), kSize);
        m_pos = 0;
        m_fill = got > 0 ? got : 0;
        copied += take(target + copied, n - copied);
    } else if (!waited) {
        // nothing to wait on: do not spin
        QThread::msleep(kPollMs);
    }
    return copied;
}

} // namespace zx
