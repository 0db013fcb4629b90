#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace zx {

// A picture of the machine windows drawn at 16 and 32 pixels, so that it
// stays sharp on a scaled screen. draw paints on a transparent square with
// antialiasing; unit is a sixteenth of its side.
QIcon DrawnFleetIcon(const std::function<void(QPainter& p, qreal unit)>& draw);

} // namespace zx
