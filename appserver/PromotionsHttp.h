#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace zx {

// What the promotions web server answers one request head with.
struct TPromotionsAnswer {
    int status = 404;
    QByteArray contentType;
    QByteArray body;
};

// The request head (request line and header lines, up to the blank line)
// answered from the files of root: GET only (405), a file inside root only,
// folders, links out of it and anything else are 404; a file larger than
// maxFileBytes is 404 too, so a stray big file never goes out whole.
TPromotionsAnswer AnswerPromotionsRequest(const QString& root, const QByteArray& head,
                                          qint64 maxFileBytes = qint64(16) << 20);
// The whole HTTP/1.0-style answer (Connection: close) as it goes on the wire.
QByteArray PromotionsAnswerBytes(const TPromotionsAnswer& answer);

// The provider's promotions web server in its simplest form: a folder of
// "version.txt", pages and pictures, one connection at a time on a thread of
// its own. Each client has a few seconds for its request head, so one that
// stalls keeps the next waiting no longer than that.
class TPromotionsHttp {
public:
    TPromotionsHttp(const QString& root, const QString& listenAddress, quint16 port);
    ~TPromotionsHttp();
    TPromotionsHttp(const TPromotionsHttp&) = delete;
    TPromotionsHttp& operator=(const TPromotionsHttp&) = delete;

    // Raises when the folder is missing or the port cannot be had.
    void start();
    void stop();
    quint16 port() const { return m_port; }

    int headTimeoutMs = 5000;
    static constexpr int kMaxHeadBytes = 8192;

private:
    void loop();
    void serve(int fd);

    QString m_root;
    QString m_address;
    quint16 m_requestedPort;
    quint16 m_port = 0;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace zx
