#pragma once

#include "appserver/simulator/KernelCall.h"

#include <vector>

namespace zx {

// The commands to a terminal and the boards behind it (Bianchi Control or a
// payment module, the Nuova Simonelli controller, the QR display): reboots
// and a move to another server. A terminal's connection is what every
// command to a device behind it needs, so it drops and comes back as a real
// one's does.
class TTerminalCommands {
public:
    std::vector<TJValue> rebootTerminalDevice(const TKernelCall& c);
    std::vector<TJValue> sendTerminalToServer(const TKernelCall& c);

    // The terminal comes back on line after the device delay.
    static void queueReconnect(TKernelSimulator& kernel, int terminalId);
};

} // namespace zx
