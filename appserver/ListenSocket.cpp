/*
 * Opens a listening TCP socket by resolving the address and trying the results in turn until one
 * can be bound and listened on, then asks the system which port it got.
 */
#include "appserver/ListenSocket.h"

#include "core/text/Error.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zx {

int OpenListenSocket(const QString& address, quint16 port, quint16& boundPort, int backlog)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const QByteArray host = address.toUtf8();
    const QByteArray service = QByteArray::number(port);
    // A null host together with AI_PASSIVE yields the wildcard address.
    const int rc = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), service.constData(), &hints, &found);
    if (rc != 0)
        throw Error(QStringLiteral("Cannot resolve \"%1\": %2").arg(address, QString::fromLocal8Bit(gai_strerror(rc))));
    QString failure;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
            // errno must be read before close(), which may overwrite it.
            failure = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw Error(QStringLiteral("Cannot listen on %1:%2: %3").arg(address).arg(port).arg(failure));
    // Port 0 is replaced by the system's choice, so the real one is read back. sockaddr_storage
    // has room for either address family.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

} // namespace zx
