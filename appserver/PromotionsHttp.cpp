/*
 * Serves the files of one folder over HTTP, GET only, one connection after another on a single
 * thread. start() opens the socket and a wake pipe and launches loop(), which hands each accepted
 * connection to serve(). That reads the request head, lets AnswerPromotionsRequest() pick the file
 * and sends the bytes PromotionsAnswerBytes() builds. stop() raises m_stopping and writes to the
 * pipe to cut short the waits that watch it.
 */
#include "appserver/PromotionsHttp.h"

#include "appserver/ListenSocket.h"

#include "core/text/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zx {

namespace {

QByteArray contentTypeOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("css"))
        return "text/css";
    return "application/octet-stream";
}

TPromotionsAnswer notFound()
{
    return {404, "text/plain; charset=utf-8", "Not found\n"};
}

// The path of the request target, decoded; empty for one that could leave
// the folder or name something no file of it is.
QString safeRelativePath(const QByteArray& target)
{
    // Query and fragment are cut before decoding, so an encoded %3F stays part of the file name.
    QByteArray path = target;
    const qsizetype cut = path.indexOf('?');
    if (cut >= 0)
        path.truncate(cut);
    const qsizetype hash = path.indexOf('#');
    if (hash >= 0)
        path.truncate(hash);
    if (!path.startsWith('/'))
        return {};
    // Decoding comes before the checks, so they see what the file system would: /a/%2e%2e/b splits
    // into a, .. and b and is refused.
    const QByteArray decoded = QByteArray::fromPercentEncoding(path);
    if (decoded.contains('\0') || decoded.contains('\\'))
        return {};
    const QString text = QString::fromUtf8(decoded);
    // Bytes that are no UTF-8 come back as replacement characters: no such file.
    if (text.contains(QChar::ReplacementCharacter))
        return {};
    // /img/a.png gives img/a.png. A lone slash, a doubled one or one at the end leaves an empty
    // part and is refused, so folders have no index page.
    const QStringList parts = text.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return parts.join(QLatin1Char('/'));
}

} // namespace

TPromotionsAnswer AnswerPromotionsRequest(const QString& root, const QByteArray& head, qint64 maxFileBytes)
{
    const qsizetype lineEnd = head.indexOf('\n');
    const QByteArray line = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed();
    // Exactly three words, as in GET /a.html HTTP/1.1; a doubled space makes an empty fourth one
    // and ends in 400.
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/"))
        return {400, "text/plain; charset=utf-8", "Bad request\n"};
    if (words[0] != "GET")
        return {405, "text/plain; charset=utf-8", "Method not allowed\n"};
    const QString relative = safeRelativePath(words[1]);
    if (relative.isEmpty())
        return notFound();
    // Links in the root are resolved too, or the prefix comparison with the file's resolved path
    // would fail. The result is empty when the folder does not exist.
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty())
        return notFound();
    const QFileInfo info(QDir(base).filePath(relative));
    // A link inside the folder may point out of it: its target decides.
    const QString real = info.canonicalFilePath();
    // The added slash matters: with the base /srv/promo, the path /srv/promo2/x would otherwise
    // pass as inside.
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return notFound();
    QFile file(real);
    if (file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return notFound();
    // Asks for one byte above the limit to notice a file that grew after its size was tested.
    TPromotionsAnswer answer{200, contentTypeOf(real), file.read(maxFileBytes + 1)};
    if (answer.body.size() > maxFileBytes)
        return notFound();
    return answer;
}

QByteArray PromotionsAnswerBytes(const TPromotionsAnswer& answer)
{
    QByteArray reason = "Not Found";
    switch (answer.status) {
    case 200: reason = "OK"; break;
    case 400: reason = "Bad Request"; break;
    case 405: reason = "Method Not Allowed"; break;
    default: break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (answer.status == 405)
        out += "Allow: GET\r\n";
    // Matches serve(), which answers one request and leaves the connection to be closed.
    out += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    out += answer.body;
    return out;
}

TPromotionsHttp::TPromotionsHttp(const QString& root, const QString& listenAddress, quint16 port)
    : m_root(root), m_address(listenAddress), m_requestedPort(port)
{
}

TPromotionsHttp::~TPromotionsHttp()
{
    stop();
}

void TPromotionsHttp::start()
{
    if (!QFileInfo(m_root).isDir())
        throw Error(QStringLiteral("The promotions folder \"%1\" does not exist").arg(m_root));
    m_listenFd = OpenListenSocket(m_address, m_requestedPort, m_port, 16);
    // Without the pipe no thread is started, so the socket just opened is given back before
    // raising.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        throw Error(QStringLiteral("Cannot make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_thread = std::thread([this] { loop(); });
}

void TPromotionsHttp::stop()
{
    // Only the first call goes on, so the destructor may follow an explicit stop().
    if (m_stopping.exchange(true))
        return;
    if (m_wake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    }
    // The thread must have ended before the descriptors are closed, since it polls them and a
    // closed number could be reused for another file.
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_listenFd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TPromotionsHttp::loop()
{
    while (!m_stopping.load()) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // On a timeout, an error or the wake byte alone, control returns to the loop condition,
        // which sees m_stopping.
        if (::poll(fds, 2, 1000) <= 0 || !(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // serve() returns early in many places and never closes fd; the close below covers them
        // all.
        serve(fd);
        ::close(fd);
    }
}

void TPromotionsHttp::serve(int fd)
{
    QByteArray head;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!head.contains("\r\n\r\n") && !head.contains("\n\n")) {
        // The time runs over the whole head, not each read, so sending byte by byte does not
        // extend it. The size is tested before a read, so the head can pass the limit by up to one
        // buffer.
        const qint64 left = headTimeoutMs - elapsed.elapsed();
        if (left <= 0 || head.size() > kMaxHeadBytes || m_stopping.load())
            return;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The wake byte is never read from the pipe, so it stays visible to every later poll.
        if (::poll(fds, 2, int(left)) <= 0 || (fds[1].revents & POLLIN))
            return;
        char buffer[2048];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the client closed its side; an unfinished head gets no answer.
        if (n <= 0)
            return;
        head.append(buffer, qsizetype(n));
    }
    const QByteArray out = PromotionsAnswerBytes(AnswerPromotionsRequest(m_root, head));
    qsizetype sent = 0;
    while (sent < out.size() && !m_stopping.load()) {
        pollfd pfd{fd, POLLOUT, 0};
        // Here the timeout starts anew for each part sent, and the wake pipe is not watched:
        // stop() may have to wait this long.
        if (::poll(&pfd, 1, headTimeoutMs) <= 0)
            return;
        // May take only part of the data, hence the count in sent. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return instead of a SIGPIPE, which by default ends
        // the process.
        const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace zx
