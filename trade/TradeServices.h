#pragma once

namespace zx {

// What other parts of the program use of the sales, settlements and money
// documents. They include this header and nothing else of trade/.

// Registers the documents' windows with the main window's installer
// registry; called once before the main window is made.
void InstallTradeSubsystem();

} // namespace zx
