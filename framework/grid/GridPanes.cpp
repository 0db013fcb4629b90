#include "framework/grid/GridPanes.h"

#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GroupingProxyModel.h"

#include <QHeaderView>
#include <QPainter>

namespace zx {

namespace {

template <class View>
void configure(View* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
}

QStyleOptionViewItem optionFor(const QAbstractItemView* view, QStyleOptionViewItem opt, const QModelIndex& index)
{
    opt.rect = view->visualRect(index);
    opt.widget = view;
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (view->selectionModel() && view->selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (view->hasFocus() && view->currentIndex() == index)
        opt.state |= QStyle::State_HasFocus;
    return opt;
}

} // namespace

GridTablePane::GridTablePane(QWidget* parent)
    : QTableView(parent)
{
    configure(this);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

QStyleOptionViewItem GridTablePane::cellOption(const QModelIndex& index) const
{
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    return optionFor(this, opt, index);
}

GridTreePane::GridTreePane(QWidget* parent)
    : QTreeView(parent)
{
    configure(this);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setWordWrap(false);
}

QStyleOptionViewItem GridTreePane::cellOption(const QModelIndex& index) const
{
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    return optionFor(this, opt, index);
}

void GridTreePane::setTextPane(bool on)
{
    m_textPane = on;
    viewport()->update();
}

void GridTreePane::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(GroupingProxyModel::IsGroupRole).toBool()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A group row is one cell from the first shown section to the last, so
    // its text is not cut at the first column's edge.
    const QHeaderView* h = header();
    int first = -1, last = -1;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        if (first < 0)
            first = logical;
        last = logical;
    }
    if (first < 0)
        return;
    const QModelIndex cell = index.siblingAtColumn(0);
    const int left = h->sectionViewportPosition(first);
    const int right = h->sectionViewportPosition(last) + h->sectionSize(last);
    QStyleOptionViewItem opt = optionFor(this, option, cell);
    opt.rect = QRect(left, option.rect.y(), right - left, option.rect.height());
    auto* delegate = qobject_cast<TGridItemDelegate*>(itemDelegateForIndex(cell));
    if (!m_textPane) {
        QColor background = palette().color(QPalette::Base);
        if (delegate) {
            const TGridCellDrawArgs args = delegate->drawArgs(opt, cell);
            if (args.background.isValid())
                background = args.background;
        }
        painter->fillRect(opt.rect, background);
        return;
    }
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    const int indent = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
    painter->fillRect(QRect(left, opt.rect.y(), indent, opt.rect.height()), palette().color(QPalette::Base));
    drawBranches(painter, QRect(left, opt.rect.y(), indent, opt.rect.height()), index);
    opt.rect.setLeft(left + indent);
    itemDelegateForIndex(cell)->paint(painter, opt, cell);
}

} // namespace zx
