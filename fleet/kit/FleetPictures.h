#pragma once

#include <QIcon>
#include <QList>

#include <functional>

class QPainter;

namespace zx {

// A picture of the machine windows drawn at 16 and 32 pixels, so that it
// stays sharp on a scaled screen. draw paints on a transparent square with
// antialiasing; unit is a sixteenth of its side.
QIcon DrawnFleetIcon(const std::function<void(QPainter& p, qreal unit)>& draw);

// The pictures of a machine's state, by the list's state value 0 to 7:
// connected or not, or no terminal at all, each with no error, the
// machine's own error or another error.
const QList<QIcon>& imVMState();

// The pictures of the monitor's tree by its icon numbers (monitorIcon): the
// machine states, then the point and the subdivision. The data call window
// shows its tree of SIM card, terminals and machines with them too.
const QList<QIcon>& monitorStateImages();

} // namespace zx
