#pragma once

#include <QtGlobal>

#include <memory>

namespace zx {

class TJTransport;

// The receive buffer of a connection. A blocking socket is polled in short
// waits so that the thread can look after its wait window between them.
class TSocketBuffer {
public:
    // Large answers come in large reads: one socket read per many values.
    static constexpr int kSize = 256 * 1024;
    static constexpr int kPollMs = 10;

    explicit TSocketBuffer(TJTransport& connection) : m_connection(connection) {}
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

    TJTransport& m_connection;
    std::unique_ptr<char[]> m_data{new char[kSize]};
    qsizetype m_pos = 0;
    qsizetype m_fill = 0;
};

} // namespace zx
