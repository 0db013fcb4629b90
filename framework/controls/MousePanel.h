#pragma once

#include <QFrame>

#include <functional>

namespace zx {

// A panel that tells when the mouse enters, leaves, presses and clicks it;
// the picker's buttons are made of it. A press on a child counts as a press
// on the panel (children pass mouse events they do not take up to it).
class TMousePanel : public QFrame {
    Q_OBJECT
public:
    explicit TMousePanel(QWidget* parent = nullptr);

    std::function<void(TMousePanel*)> OnMouseEnter;
    std::function<void(TMousePanel*)> OnMouseLeave;
    std::function<void(TMousePanel*)> OnMouseDown;
    std::function<void(TMousePanel*)> OnMouseUp;
    std::function<void(TMousePanel*)> OnClick;

    QColor color() const;
    void setColor(const QColor& color);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace zx
