#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The kernel requests that reach no device: the server's own work on the
// business's records, done as its application server does it. The working
// days of the calendar, the employees' distribution of goods over a point's
// machines, the catalogue's prices and suppliers, and addresses decoded into
// their parts by the outside address service (TAddressRegister).
class TDocumentCommands {
public:
    std::vector<TJValue> fillWorkdays(const TKernelCall& c);
    std::vector<TJValue> fillEmplDistr(const TKernelCall& c);
    std::vector<TJValue> createEmplDistrs(const TKernelCall& c);
    std::vector<TJValue> setNomenclaturePrices(const TKernelCall& c);
    std::vector<TJValue> decodeAddress(const TKernelCall& c);
};

} // namespace zx
