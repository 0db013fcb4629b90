#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <cstdint>
#include <vector>

namespace zx {

// Answers the kernel requests (kinds from 1001): the server's actions against
// machines, terminals, cash registers and outside services. Shared by every
// connection of a server, so implementations guard their own state.
//
// The request handlers hand kernel kinds down through this interface, so
// whatever answers them never has to know the handlers.
class TKernelService {
public:
    virtual ~TKernelService() = default;
    // The request's results in the order the client reads them; raises
    // TRequestFailure (or zx::Error) with the text the client is to show.
    virtual std::vector<TJValue> call(uint16_t kind, const std::vector<TJValue>& params,
                                      TFbTransaction& tr) = 0;
};

} // namespace zx
