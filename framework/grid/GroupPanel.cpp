/*
 * Draws the grouped columns as header-like boxes in a row and turns mouse work on them into two
 * signals, groupRequested and ungroupRequested. The panel never edits its own list: a drop or the
 * menu only asks, and the boxes change when setItems is called. Painting, hit testing and the drop
 * position all take their geometry from itemRect, so they agree on where a box is. A press
 * remembers an item, a long enough move turns it into a drag, and the drag handlers admit only
 * column drags that parse with the panel's token.
 */
#include "framework/grid/GroupPanel.h"

#include "framework/grid/BandedHeaderView.h"

#include "core/gui/GuiCommon.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionHeader>

namespace zx {

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 10;

} // namespace

GroupPanel::GroupPanel(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GroupPanel::setItems(std::vector<Item> items)
{
    m_items = std::move(items);
    update();
}

int GroupPanel::itemHeight() const
{
    return fontMetrics().height() + 8;
}

// Boxes are laid out from the left by their caption widths, nothing being cached. With captions 50
// and 30 pixels wide, box 0 starts at x 6 and is 70 wide, and box 1 starts at 6 + 70 + 10 = 86.
// The vertical offset alternates between 0 and 4 pixels, so the panel's height does not depend on
// the number of groups.
QRect GroupPanel::itemRect(int item) const
{
    // An index out of range gives an empty rectangle, which contains no point.
    if (item < 0 || item >= int(m_items.size()))
        return {};
    int x = kMargin;
    for (int i = 0; i < item; ++i)
        x += fontMetrics().horizontalAdvance(m_items[size_t(i)].caption) + 20 + kGap;
    const int w = fontMetrics().horizontalAdvance(m_items[size_t(item)].caption) + 20;
    // Each level a little lower, as nested groups read.
    const int y = kMargin + (item % 2) * 4;
    return QRect(x, y, w, itemHeight());
}

int GroupPanel::itemAt(const QPoint& pos) const
{
    for (int i = 0; i < int(m_items.size()); ++i)
        if (itemRect(i).contains(pos))
            return i;
    return -1;
}

// The answer counts every box now shown, a dragged one included. For boxes spanning 6 to 75 and 86
// to 135 the centres are 40 and 110, so x = 30 gives 0, x = 100 gives 1 and x = 120 gives 2,
// behind the last.
int GroupPanel::dropIndexAt(const QPoint& pos) const
{
    for (int i = 0; i < int(m_items.size()); ++i)
        if (pos.x() < itemRect(i).center().x())
            return i;
    return int(m_items.size());
}

QString GroupPanel::hintText() const
{
    const QString hint = GridBuiltInTexts().groupPanelHint;
    return hint.isEmpty() ? QStringLiteral("Перетащите заголовок колонки для группировки по этой колонке") : hint;
}

QSize GroupPanel::sizeHint() const
{
    // The extra 4 pixels make room for the lowered odd boxes. The vertical size policy is Fixed,
    // so this height is the one a layout uses.
    return QSize(200, itemHeight() + 2 * kMargin + 4);
}

QSize GroupPanel::minimumSizeHint() const
{
    return sizeHint();
}

void GroupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_items.empty()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, hintText());
    }
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QRect r = itemRect(i);
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.text = m_items[size_t(i)].caption;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        if (i > 0) {
            // The connector from the outer group to this one.
            const QRect prev = itemRect(i - 1);
            painter.setPen(palette().color(QPalette::Shadow));
            // The horizontal part runs two pixels above the lower of the two bottoms. With bottoms
            // at 29 and 33 it lies at 31.
            const int y = std::max(prev.bottom(), r.bottom()) - 2;
            painter.drawLine(prev.right() - 6, prev.bottom(), prev.right() - 6, y);
            painter.drawLine(prev.right() - 6, y, r.left(), y);
        }
    }
    // The marker stands in the middle of the gap before the target box, or half a gap behind the
    // last one. An empty panel keeps the starting value, 6 - 5 = 1.
    if (m_dropIndex >= 0) {
        int x = kMargin - kGap / 2;
        if (m_dropIndex < int(m_items.size()))
            x = itemRect(m_dropIndex).left() - kGap / 2;
        else if (!m_items.empty())
            x = itemRect(int(m_items.size()) - 1).right() + kGap / 2;
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawLine(x, kMargin, x, height() - kMargin);
    }
}

void GroupPanel::mousePressEvent(QMouseEvent* event)
{
    // Any button but the left stores -1, which keeps mouseMoveEvent from starting a drag.
    m_pressedItem = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
    m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void GroupPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedItem < 0 || !event->buttons().testFlag(Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The item is copied and the index cleared before exec, which runs an event loop of its own:
    // setItems may replace the list meanwhile, and the release that ends the drag need not reach
    // this widget.
    const Item item = m_items[size_t(m_pressedItem)];
    const QRect r = itemRect(m_pressedItem);
    m_pressedItem = -1;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The text carries the panel's token, the word "panel" as the source and the model column, so
    // a receiver can tell this drag from one begun elsewhere.
    mime->setData(BandedHeaderView::kColumnMimeType,
                  BandedHeaderView::columnDragText(m_dragToken, QStringLiteral("panel"), item.column).toUtf8());
    drag->setMimeData(mime);
    drag->setPixmap(grab(r));
    // The picture keeps hanging from the point where the box was pressed, not from where the drag
    // threshold was passed.
    drag->setHotSpot(m_pressPos - r.topLeft());
    drag->exec(Qt::MoveAction);
}

void GroupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressedItem = -1;
    QWidget::mouseReleaseEvent(event);
}

void GroupPanel::contextMenuEvent(QContextMenuEvent* event)
{
    const int item = itemAt(event->pos());
    if (item < 0)
        return;
    // The column is taken by value because the list may change while the menu is open.
    const int column = m_items[size_t(item)].column;
    QMenu menu(this);
    menu.addAction(Translate(QStringLiteral("Убрать из группировки")), this,
                   [this, column] { emit ungroupRequested(column); });
    menu.exec(event->globalPos());
}

bool GroupPanel::acceptsDrag(const QMimeData* mime, int* column, QString* source) const
{
    // The out pointers may be null: the enter and move handlers only want to know whether the drag
    // is theirs.
    return mime && mime->hasFormat(BandedHeaderView::kColumnMimeType)
           && BandedHeaderView::parseColumnDragText(QString::fromUtf8(mime->data(BandedHeaderView::kColumnMimeType)),
                                                    m_dragToken, source, column);
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrag(event->mimeData(), nullptr, nullptr)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropIndex = dropIndexAt(event->position().toPoint());
    update();
}

void GroupPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrag(event->mimeData(), nullptr, nullptr)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropIndex = dropIndexAt(event->position().toPoint());
    update();
}

void GroupPanel::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropIndex = -1;
    update();
}

void GroupPanel::dropEvent(QDropEvent* event)
{
    // A drop brings no leave event, so the marker is cleared here, before a refusal can return.
    m_dropIndex = -1;
    update();
    int column = -1;
    QString source;
    if (!acceptsDrag(event->mimeData(), &column, &source)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The source is not examined, so a box dropped back on the panel asks for grouping too, with
    // an index that still counts the box itself.
    emit groupRequested(column, dropIndexAt(event->position().toPoint()));
}

} // namespace zx
