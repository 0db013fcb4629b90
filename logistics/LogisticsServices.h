#pragma once

namespace zx {

// What other parts of the program use of the transport, field service and
// CRM windows. They include this header and nothing else of logistics/.

// Registers the delivery orders, machine removals, service requests and
// waybills with the main window's installer registry, and their pages on the
// machine placing card; called once before the main window is made.
void InstallLogisticsSubsystem();

} // namespace zx
