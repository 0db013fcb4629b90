#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The cash registers behind the fiscal servers (tbSimCashRegister): found on
// a server's ports, set up (fiscal data operator, network, control port),
// registered, printing sale and correction receipts, and their fiscal
// storage reset or its archive closed. Every fiscal document counts on the
// register and bears its fiscal sign.
class TCashRegisterCommands {
public:
    std::vector<TJValue> findCashRegisters(const TKernelCall& c);
    std::vector<TJValue> addCashServerConnections(const TKernelCall& c);
    std::vector<TJValue> setCashRegisterOfd(const TKernelCall& c);
    std::vector<TJValue> setCashRegisterNetwork(const TKernelCall& c);
    std::vector<TJValue> setCashRegisterControlPort(const TKernelCall& c);
    std::vector<TJValue> registerCashRegister(const TKernelCall& c);
    std::vector<TJValue> makeSaleCheck(const TKernelCall& c);
    std::vector<TJValue> makeCorrectionCheck(const TKernelCall& c);
    std::vector<TJValue> resetFnMockup(const TKernelCall& c);
    std::vector<TJValue> closeFnArchive(const TKernelCall& c);
};

} // namespace zx
