#pragma once

namespace zx {

// What other parts of the program use of the analysis windows: the editor of
// additional fields and the pivot definition dialog. They include this header
// and nothing else of analysis/.

// Registers the subsystem with the main window's installer registry; called
// once before the main window is made. Installing it gives every list and
// register form its "Дополнительные поля", every list, card and lines page
// its "История изменений" and the main menu its "Инкассации".
void InstallAnalysisSubsystem();
// Takes back what the installer put in place (tests).
void UninstallAnalysisSubsystem();

} // namespace zx
