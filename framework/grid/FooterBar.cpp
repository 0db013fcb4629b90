#include "framework/grid/FooterBar.h"

#include "framework/grid/BandedHeaderView.h"

#include <QPainter>

namespace zx {

FooterBar::FooterBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void FooterBar::setHeader(BandedHeaderView* header)
{
    if (m_header)
        disconnect(m_header, nullptr, this, nullptr);
    m_header = header;
    if (header) {
        const auto repaint = [this] { update(); };
        connect(header, &QHeaderView::sectionResized, this, repaint);
        connect(header, &QHeaderView::sectionMoved, this, repaint);
        connect(header, &QHeaderView::geometriesChanged, this, repaint);
        connect(header, &QHeaderView::sectionCountChanged, this, repaint);
    }
    update();
}

QRect FooterBar::cellRect(int column) const
{
    if (!m_header || column < 0 || column >= m_header->count() || m_header->isSectionHidden(column))
        return {};
    // The header sits at the pane's left edge, as the bar does.
    const int x = m_header->sectionViewportPosition(column) + m_header->x();
    return QRect(x, 2, m_header->sectionSize(column), height() - 4);
}

QSize FooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 10);
}

void FooterBar::paintEvent(QPaintEvent*)
{
    if (!m_header || !m_provider)
        return;
    QPainter painter(this);
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int column = m_header->logicalIndex(visual);
        const QRect r = cellRect(column);
        if (r.isEmpty() || r.right() < 0 || r.left() > width())
            continue;
        const TGridFooterDrawArgs args = m_provider(column);
        if (args.kind == 0 && args.text.isEmpty())
            continue;
        const QRect cell = r.adjusted(1, 0, -2, 0);
        painter.fillRect(cell, args.background.isValid() ? args.background : palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(args.textColor.isValid() ? args.textColor : palette().color(QPalette::Text));
        painter.setFont(args.font);
        const QRect textRect = cell.adjusted(3, 0, -3, 0);
        painter.drawText(textRect, int(args.alignment),
                         QFontMetrics(args.font).elidedText(args.text, Qt::ElideRight, textRect.width()));
    }
}

} // namespace zx
