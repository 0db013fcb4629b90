#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The outside payment services machines take money through. Nothing of
// theirs is kept in the fleet's tables, so a refund is checked and taken.
class TPaymentServices {
public:
    std::vector<TJValue> refundWebMoney(const TKernelCall& c);
};

} // namespace zx
