#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The payment devices a terminal reaches: the power of a machine's payment
// systems (coin and bill acceptors, card readers), the card terminal's power
// and the bank terminal's reconciliation. A payment module's reboot is one of
// the terminal's boards (TTerminalCommands) and its new settings go up with
// the fleet's activity (PmTuningUpload.h).
class TPaymentCommands {
public:
    std::vector<TJValue> switchVmPaymentPower(const TKernelCall& c);
    std::vector<TJValue> switchOnTerminalPaymentPower(const TKernelCall& c);
    std::vector<TJValue> switchPosTerminalPower(const TKernelCall& c);
    std::vector<TJValue> reconcileBankTerminal(const TKernelCall& c);
};

} // namespace zx
