#pragma once

// What other subsystems use of the machines. They include this header and
// nothing else of fleet/: the libraries below it keep their own small headers
// of what they offer, gathered here.

#include "fleet/documents/DocumentServices.h"
#include "fleet/kit/FleetPictures.h"
#include "fleet/machine/MachineServices.h"

namespace zx {

// Registers the machine windows with the main window's installer registry;
// called once before the main window is made.
void InstallFleetSubsystem();

} // namespace zx
