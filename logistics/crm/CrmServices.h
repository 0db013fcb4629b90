#pragma once

namespace zx {

// What other parts of the program use of the CRM windows. They include this
// header and nothing else of logistics/crm/.

// Registers the task card's interface with the main window's installer
// registry; called once before the main window is made.
void InstallCrmSubsystem();

} // namespace zx
