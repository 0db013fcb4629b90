#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QString>

#include <vector>

namespace zx {

// A parcel locker behind a terminal: 22 cells a controller, goods loaded
// into free active cells, and a reboot that installs the firmware the server
// prefers for it from the folder of the boards' firmware files.
class TCellVmCommands {
public:
    // Where the lockers' firmware files lie (the data folder's
    // Firmware/BianchiControl). Set once, before the first request.
    void setFirmwareFolder(const QString& folder) { m_firmwareFolder = folder; }

    // Rebooting the locker and loading goods into it, by the call's kind.
    std::vector<TJValue> cellVmCommand(const TKernelCall& c);

private:
    QString m_firmwareFolder;
};

} // namespace zx
