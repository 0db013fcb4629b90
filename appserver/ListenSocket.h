#pragma once

#include <QString>

namespace zx {

// A listening TCP socket on address:port (any address when empty, a free
// port when 0), close-on-exec; boundPort receives the port it got. Raises
// Error when the address does not resolve or nothing can listen there.
int OpenListenSocket(const QString& address, quint16 port, quint16& boundPort, int backlog);

} // namespace zx
