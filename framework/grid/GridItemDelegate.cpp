#include "framework/grid/GridItemDelegate.h"

#include <QAbstractItemView>
#include <QStyle>

namespace zx {

TGridItemDelegate::TGridItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

TGridCellDrawArgs TGridItemDelegate::drawArgs(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    return decide(&opt, index);
}

QSize TGridItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (m_rowHeight > 0)
        size.setHeight(m_rowHeight);
    return size;
}

void TGridItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    decide(option, index);
}

TGridCellDrawArgs TGridItemDelegate::decide(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    initKindOption(option, index);
    TGridCellDrawArgs args;
    args.row = index.row();
    args.column = index.column();
    args.selected = option->state.testFlag(QStyle::State_Selected);
    // The current cell counts as focused even while another pane or window
    // has the keyboard: the grid's rules follow the cursor, not the focus.
    args.focused = option->state.testFlag(QStyle::State_HasFocus);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget)) {
        const QModelIndex current = view->currentIndex();
        if (current.isValid() && current.row() == index.row() && current.parent() == index.parent()) {
            args.focusedRow = true;
            args.focused = args.focused || current.column() == index.column();
        }
    }
    args.checkBox = option->features.testFlag(QStyleOptionViewItem::HasCheckIndicator);
    args.text = option->text;
    if (option->backgroundBrush.style() != Qt::NoBrush)
        args.background = option->backgroundBrush.color();
    args.font = option->font;
    args.alignment = option->displayAlignment;
    if (!m_drawHook || !*m_drawHook)
        return args;
    const bool checkBox = args.checkBox;
    (*m_drawHook)(index, args);
    if (checkBox && !args.checkBox)
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    option->text = args.text;
    if (args.background.isValid()) {
        option->backgroundBrush = args.background;
        if (args.selected && args.backgroundOverSelection)
            option->palette.setColor(QPalette::Highlight, args.background);
    }
    if (args.textColor.isValid()) {
        option->palette.setColor(QPalette::Text, args.textColor);
        option->palette.setColor(QPalette::HighlightedText, args.textColor);
    }
    option->font = args.font;
    option->fontMetrics = QFontMetrics(args.font);
    option->displayAlignment = args.alignment;
    if (!args.picture.isNull()) {
        option->icon = args.picture;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationAlignment = Qt::AlignCenter;
    }
    return args;
}

} // namespace zx
