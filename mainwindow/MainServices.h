#pragma once

#include <QString>

class QMdiArea;

namespace zx {

class TfmMain;
class TSelection;

// What other subsystems use of the main window. They include this header and
// nothing else of mainwindow/.

// The main window; nullptr before the login and after it closed.
TfmMain* fmMain();
QMdiArea* mainMdiArea();

// The extended service mode: set at the main window's start when the marker
// file "extmode" lies beside the program.
bool extmode();
void setExtmode(bool on);
bool ExtModeMarkerExists(const QString& folder);

// A file the program keeps beside itself (LNG/, extmode, help): beside the
// executable in a build tree, else under the install prefix's share/zx.
QString ProgramFilePath(const QString& name);

// Restricts the selection's rows to the firms of the logged-in user; the
// firm expression is the selection's column expression holding the firm id.
// Nothing for "admin" (any case).
void addFirmFilter(TSelection& selection, const QString& firmField);
void addFirmFilter(TSelection& selection, const QString& firmField, const QString& login, int userId);

} // namespace zx
