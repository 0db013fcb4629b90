#include "logistics/board/PointStateColorButton.h"

#include "core/text/Translate.h"
#include "logistics/board/PointStateRules.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace zx {

namespace {

QIcon swatch(int value)
{
    QPixmap p(16, 16);
    if (value == TPointStateColorButton::kNoColor) {
        p.fill(Qt::white);
        QPainter g(&p);
        g.setPen(Qt::red);
        g.drawLine(0, 15, 15, 0);
        g.setPen(Qt::gray);
        g.drawRect(0, 0, 15, 15);
    } else {
        p.fill(ColorFromWin(value));
        QPainter g(&p);
        g.setPen(Qt::gray);
        g.drawRect(0, 0, 15, 15);
    }
    return QIcon(p);
}

} // namespace

TPointStateColorButton::TPointStateColorButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMinimumWidth(48);
    auto* menu = new QMenu(this);
    // Windows values of the usual colours.
    const int colours[] = {0x000000, 0x333333, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x0000FF, 0x008080,
                           0x00FFFF, 0x008000, 0x00FF00, 0x808000, 0xFF0000, 0x800000, 0x800080};
    for (int c : colours) {
        QAction* a = menu->addAction(swatch(c), QString());
        a->setText(ColorFromWin(c).name());
        connect(a, &QAction::triggered, this, [this, c] { pick(c); });
    }
    menu->addSeparator();
    QAction* none = menu->addAction(swatch(kNoColor), Translate(QStringLiteral("Прозрачный")));
    none->setObjectName(QStringLiteral("mnTransparent"));
    connect(none, &QAction::triggered, this, [this] { pick(kNoColor); });
    QAction* more = menu->addAction(Translate(QStringLiteral("Другие цвета...")));
    more->setObjectName(QStringLiteral("mnMoreColors"));
    connect(more, &QAction::triggered, this, [this] {
        const QColor start = m_color == kNoColor ? QColor(Qt::white) : ColorFromWin(m_color);
        const QColor c = QColorDialog::getColor(start, this);
        if (c.isValid())
            pick(WinFromColor(c));
    });
    setMenu(menu);
    setColorValue(m_color);
}

void TPointStateColorButton::setColorValue(int value)
{
    m_color = value;
    setIcon(swatch(value));
    setIconSize(QSize(32, 16));
}

void TPointStateColorButton::pick(int value)
{
    const bool changed = value != m_color;
    setColorValue(value);
    if (changed)
        emit colorChanged();
}

} // namespace zx
