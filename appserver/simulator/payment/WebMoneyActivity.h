#pragma once

#include "appserver/simulator/KernelSimulator.h"

#include <vector>

namespace zx {

// Buyers paying machines through WebMoney, one part of the fleet's life:
// now and then a payment comes to a machine with a terminal. On line, the
// terminal puts the credit into the machine, or fails to and the payment
// keeps the error; off line, the payment waits and is credited once the
// terminal is back. Draws come from a generator of their own over the seed
// and the tick, so the rest of the fleet's draws stay what they were.
class TWebMoneyActivity {
public:
    // Chance per tick of a new payment, and of its credit failing.
    static constexpr double kPaymentChance = 0.35;
    static constexpr double kCreditFailureChance = 0.15;
    // The business's purse the machines' payments go to.
    static QString businessPurse() { return QStringLiteral("R418205736154"); }

    static std::vector<TKernelSimulator::TDeviceAction> tick(TFbDatabase& db, uint32_t seed, qint64 tick,
                                                             const TJValue& now);
};

} // namespace zx
