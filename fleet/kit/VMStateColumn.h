#pragma once

#include <QString>

namespace zx {

class TCover;
struct TFmGridDrawArgs;

// The machine lists share how a machine's state reads: the picture of its
// terminal's connection and error, a powered-off machine in red and one with
// an error on light red, so that the same row looks the same in each.

// The state picture's number (0-7 of imVMState). It reads the join of the
// terminal that a lookup column of tbTerminal makes in the list.
const QString& VmStateImageExpression();

// Adds the state expression as vm_state_image with its picture column.
void addVmStateColumn(TCover& c);

// Red text for a machine powered off, light red for one with an error; the
// focused cell and group rows keep the grid's own colours.
void drawVmRowState(TFmGridDrawArgs& a);

} // namespace zx
