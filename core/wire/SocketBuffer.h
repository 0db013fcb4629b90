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

    // Reads into the buffer, from its start, what the socket already holds
    // or else what one short wait on it brings; whatever the buffer held
    // before is overwritten, so its reader must have used it up. Returns the
    // number of bytes read, possibly 0.
    qsizetype receive();
    char* data() { return m_data.get(); }

    // The server closed its side and everything it sent has been received;
    // the socket object learns of it only when it reads itself.
    bool ended() const { return m_ended; }
    // A new connection: forgets the end of the last.
    void reset() { m_ended = false; }

private:
    const std::unique_ptr<QTcpSocket>& m_socket;
    std::unique_ptr<char[]> m_data{new char[kSize]};
    bool m_ended = false;
};

} // namespace zx
