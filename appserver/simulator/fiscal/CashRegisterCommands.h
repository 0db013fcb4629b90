#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The cash registers behind the fiscal servers, whose tbCashRegister rows
// are their state: found on a server's ports and connected, set up (fiscal
// data operator, network, control port), registered, printing sale and
// correction receipts, their fiscal storage's archive closed or a mock-up
// reset. Every fiscal document counts on the register, bears its fiscal
// sign and waits for the fiscal data operator, which the register reaches
// on its own later (a device event). A command goes through the register's
// fiscal server and fails while that is off line.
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
