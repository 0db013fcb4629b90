/*
 * Defines the table and the tree a grid's panes are made of, both set up by configure so that they
 * can stand side by side as one list. optionFor works out a cell's rectangle and state for
 * cellOption, which paints nothing, and for drawRow. In a tree, drawRow paints a group row's text
 * as one line across the panes: each pane measures where the text starts in the decorated pane and
 * clips to its own part. The overrides of scrollTo and closeEditor adjust their argument and leave
 * the rest to Qt.
 */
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
    // Scrolling by item makes the vertical bar's value a count of rows, which GridPaneSync can
    // copy from one pane to another.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The bars are not shown but still carry range and value, which GridPaneSync reads and sets.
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
    // The option may come in with the state of the row being painted, so both flags are cleared
    // and then set again for this very cell.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (view->selectionModel() && view->selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (view->hasFocus() && view->currentIndex() == index)
        opt.state |= QStyle::State_HasFocus;
    return opt;
}

// The current cell may lie in a column this pane hides (another pane's, or
// a hidden one); scrolling to it would move the pane sideways to where that
// column would stand. Such a cell is scrolled to by its row alone.
QModelIndex shownSibling(const QHeaderView* header, const QModelIndex& index)
{
    if (!index.isValid() || !header || !header->isSectionHidden(index.column()))
        return index;
    // The section at the viewport's left edge is on screen already, at least in part. With no
    // section there the result is -1 and the index goes on unchanged.
    const int shown = header->logicalIndexAt(0);
    return shown >= 0 ? index.siblingAtColumn(shown) : index;
}

} // namespace

void GridTablePane::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(shownSibling(horizontalHeader(), index), hint);
}

void GridTreePane::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeView::scrollTo(shownSibling(header(), index), hint);
}

QAbstractItemDelegate::EndEditHint PaneEndEditHint(QAbstractItemDelegate::EndEditHint hint)
{
    return hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint : hint;
}

void GridTablePane::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, PaneEndEditHint(hint));
}

void GridTreePane::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, PaneEndEditHint(hint));
}

GridTablePane::GridTablePane(QWidget* parent)
    : QTableView(parent)
{
    configure(this);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Fixed keeps the user from dragging row borders; resizeSection still works from code, and
    // GridRowHeights depends on that.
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
    // The tree takes one height for all its rows, so a row in it cannot be given a height of its
    // own.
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

void GridTreePane::setDecorated(bool on)
{
    m_decorated = on;
    setRootIsDecorated(on);
    setIndentation(on ? style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this) : 0);
}

void GridTreePane::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(GroupingProxyModel::IsGroupRole).toBool()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const QHeaderView* h = header();
    // Finds the leftmost shown section in visual order. If it stays -1 every section is hidden and
    // the row has nothing to paint.
    int first = -1;
    for (int v = 0; v < h->count() && first < 0; ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            first = h->logicalIndex(v);
    if (first < 0)
        return;
    const QTreeView* decorated = m_decoratedPane ? m_decoratedPane.data() : this;
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    // A second-level group has one ancestor, so with an indentation of 20 and a decorated root its
    // text is set in by 20 * (1 + 1) = 40.
    const int indent = decorated->indentation() * (depth + (decorated->rootIsDecorated() ? 1 : 0));
    // Where the text starts in the decorated pane, in this pane's coordinates.
    int textLeft = indent;
    if (const QHeaderView* dh = decorated->header()) {
        for (int v = 0; v < dh->count(); ++v)
            if (!dh->isSectionHidden(dh->logicalIndex(v))) {
                textLeft += dh->sectionViewportPosition(dh->logicalIndex(v));
                break;
            }
    }
    // Goes through global coordinates, since the panes are separate widgets. With a text start of
    // 40, the decorated viewport at x 100 and this one at 300, the result is 40 + 100 - 300 =
    // -160: the text begins 160 pixels left of this pane and the rest of it runs through.
    if (decorated != this)
        textLeft += decorated->viewport()->mapToGlobal(QPoint(0, 0)).x() - viewport()->mapToGlobal(QPoint(0, 0)).x();
    const QModelIndex cell = index.siblingAtColumn(0);
    QStyleOptionViewItem opt = optionFor(this, option, cell);
    if (m_decorated) {
        const QRect branches(h->sectionViewportPosition(first), option.rect.y(), indent, option.rect.height());
        painter->fillRect(branches, palette().color(QPalette::Base));
        drawBranches(painter, branches, index);
    }
    // Wide enough never to be elided in one pane while it goes on in the next.
    opt.rect = QRect(textLeft, option.rect.y(), std::max(viewport()->width() - textLeft, 0) + 10000,
                     option.rect.height());
    painter->save();
    // The decorated pane clips at the text's start to keep its branches clear; the others clip at
    // their left edge, where the text comes in. The save and restore around this keep the clip
    // from reaching the rows painted next.
    painter->setClipRect(QRect(m_decorated ? textLeft : 0, option.rect.y(), viewport()->width(), option.rect.height()));
    itemDelegateForIndex(cell)->paint(painter, opt, cell);
    painter->restore();
}

} // namespace zx
