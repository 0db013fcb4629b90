#pragma once

#include "core/text/Error.h"

#include <QString>

#include <cstdint>

namespace zx {

// Error codes of the response header.
enum TResponseError : uint16_t {
    kResponseOk = 0,
    kResponseStatementFailed = 1, // the engine's message
    kResponseUnknownKind = 3,
    kResponseBadParameters = 4,
};

// A request the server refuses to carry out; the batch is answered with the
// code and the message and the connection stays usable.
class TRequestFailure : public Error {
public:
    TRequestFailure(uint16_t responseCode, const QString& message) : Error(message, responseCode) {}
    uint16_t responseCode() const { return uint16_t(code()); }
};

} // namespace zx
