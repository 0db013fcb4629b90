#pragma once

#include <QString>

namespace zx::test {

// For the look tests a person runs under a real X server: lets the windows
// lay themselves out and paint for about ms milliseconds.
void SettleEvents(int ms = 500);

// After settling, saves the whole screen (import -window root) as
// $ZX_LOOK_DIR/look-<name>.png, the temporary folder without it, and prints
// the path; a failed shot fails the test.
void ShootScreen(const QString& name, int settleMs = 500);

} // namespace zx::test
