#pragma once

// What other subsystems and the program use of the audit windows. They
// include this header and nothing else of audit/.

namespace zx {

// Registers the audit windows with the main window's installers (the audit
// card's page "Аудит" among them); the program calls it once before the main
// window is made.
void InstallAuditSubsystem();

} // namespace zx
