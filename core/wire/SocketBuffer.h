#pragma once

#include <QtGlobal>

#include <memory>

class QTcpSocket;

namespace zx {

// The receive buffer of a connection. A blocking socket is polled in short
// waits so that the thread can look after its wait window between them.
class TSocketBuffer {
public:
    // Large answers come in large reads: one socket read per many values.
    static constexpr int kSize = 256 * 1024;
    static constexpr int kPollMs = 10;

    // The connection's socket, as it owns it: it may be closed and replaced
    // between reads, and is null while there is no connection.
    explicit TSocketBuffer(const std::unique_ptr<QTcpSocket>& socket) : m_socket(socket) {}
    TSocketBuffer(const TSocketBuffer&) = delete;
    TSocketBuffer& operator=(const TSocketBuffer&) = delete;

    // Copies up to n bytes: first what is buffered, then, when that was not
    // enough, what one short wait on the socket brings. Returns the number of
    // bytes copied, possibly 0.
    qsizetype read(char* target, qsizetype n);

    qsizetype unread() const { return m_fill - m_pos; }
    void clear() { m_pos = 0; m_fill = 0; }

private:
    qsizetype take(char* target, qsizetype n);

    const std::unique_ptr<QTcpSocket>& m_socket;
    std::unique_ptr<char[]> m_data{new char[kSize]};
    qsizetype m_pos = 0;
    qsizetype m_fill = 0;
};

} // namespace zx
