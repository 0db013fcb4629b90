#pragma once

namespace zx {

class TJClient;

// The main connection the goods windows send their kernel requests through;
// the installer sets it.
TJClient*& stockClientRef();

// The main connection the kernel requests go through: the installer's, else
// the cards' own when it is a client connection.
TJClient* stockClient();

} // namespace zx
