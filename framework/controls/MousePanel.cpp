/*
 * Passes enter and leave events on to QFrame, accepts presses and releases itself, and then runs
 * the matching callback through Guarded with the panel as its argument; a callback left empty is
 * skipped.
 */
#include "framework/controls/MousePanel.h"

#include "core/gui/ErrorHandler.h"

#include <QMouseEvent>
#include <QPalette>

namespace zx {

TMousePanel::TMousePanel(QWidget* parent) : QFrame(parent)
{
    // A child widget does not paint its own Window colour by default, so without this setColor()
    // would not show.
    setAutoFillBackground(true);
}

QColor TMousePanel::color() const
{
    return palette().color(QPalette::Window);
}

void TMousePanel::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TMousePanel::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (OnMouseEnter)
        Guarded([this] { OnMouseEnter(this); });
}

void TMousePanel::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (OnMouseLeave)
        Guarded([this] { OnMouseLeave(this); });
}

void TMousePanel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && OnMouseDown)
        Guarded([this] { OnMouseDown(this); });
}

void TMousePanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (OnMouseUp)
        Guarded([this] { OnMouseUp(this); });
    // A click follows OnMouseUp, and only if the button is released inside the panel: dragging off
    // cancels it.
    if (rect().contains(event->position().toPoint()) && OnClick)
        Guarded([this] { OnClick(this); });
}

} // namespace zx
