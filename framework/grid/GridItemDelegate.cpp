#include "framework/grid/GridItemDelegate.h"

#include <QStyle>

namespace zx {

TGridItemDelegate::TGridItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

TGridCellDrawArgs TGridItemDelegate::drawArgs(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    TGridCellDrawArgs args;
    args.row = index.row();
    args.column = index.column();
    args.selected = opt.state.testFlag(QStyle::State_Selected);
    args.focused = opt.state.testFlag(QStyle::State_HasFocus);
    args.text = opt.text;
    if (opt.backgroundBrush.style() != Qt::NoBrush)
        args.background = opt.backgroundBrush.color();
    args.font = opt.font;
    args.alignment = opt.displayAlignment;
    return args;
}

void TGridItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_drawHook || !*m_drawHook)
        return;
    TGridCellDrawArgs args;
    args.row = index.row();
    args.column = index.column();
    args.selected = option->state.testFlag(QStyle::State_Selected);
    args.focused = option->state.testFlag(QStyle::State_HasFocus);
    args.text = option->text;
    if (option->backgroundBrush.style() != Qt::NoBrush)
        args.background = option->backgroundBrush.color();
    args.font = option->font;
    args.alignment = option->displayAlignment;
    (*m_drawHook)(index, args);
    option->text = args.text;
    if (args.background.isValid())
        option->backgroundBrush = args.background;
    if (args.textColor.isValid())
        option->palette.setColor(QPalette::Text, args.textColor);
    option->font = args.font;
    option->displayAlignment = args.alignment;
}

} // namespace zx
