#include "framework/grid/ButtonEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace zx {

TButtonEdit::TButtonEdit(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit->setFrame(false);
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    setAutoFillBackground(true);
}

namespace {

void shapeButton(QToolButton& b, const QIcon& glyph)
{
    b.setFocusPolicy(Qt::NoFocus);
    b.setAutoRaise(false);
    b.setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (glyph.isNull())
        b.setText(QStringLiteral("…"));
    else
        b.setIcon(glyph);
    b.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

} // namespace

int TButtonEdit::buttonWidth()
{
    // Buttons made as the editor makes them, with the ellipsis and with a
    // glyph, measured once.
    static const int width = [] {
        QToolButton text;
        shapeButton(text, QIcon());
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QToolButton glyph;
        shapeButton(glyph, QIcon(picture));
        return std::max(text.sizeHint().width(), glyph.sizeHint().width());
    }();
    return width;
}

int TButtonEdit::addButton(const QIcon& glyph)
{
    auto* b = new QToolButton(this);
    shapeButton(*b, glyph);
    const int n = int(m_buttons.size());
    m_buttons.append(b);
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, n] { emit buttonClicked(n); });
    return n;
}

void TButtonEdit::clickButton(int n)
{
    if (n >= 0 && n < m_buttons.size())
        emit buttonClicked(n);
}

void TButtonEdit::setTextReadOnly(bool on)
{
    // A read-only line edit shows no cursor, which tells the user to choose.
    m_edit->setReadOnly(on);
}

} // namespace zx
