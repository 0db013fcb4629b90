#pragma once

#include <QToolButton>

namespace zx {

// A colour button "Цвет фона:" offering a few colours, "Прозрачный" and
// "Другие цвета..." (the colour dialog). Colours are Windows values;
// transparent is kNoColor.
class TPointStateColorButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kNoColor = 0x1FFFFFFF;

    explicit TPointStateColorButton(QWidget* parent = nullptr);
    int colorValue() const { return m_color; }
    void setColorValue(int value);

signals:
    void colorChanged();

private:
    void pick(int value);
    int m_color = 0xFFFFFF;
};

} // namespace zx
