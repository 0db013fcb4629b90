#include "framework/grid/GridItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <utility>

namespace zx {

QRect PictureFitRect(const QRect& cell, const QSize& pictureSize)
{
    if (cell.width() <= 0 || cell.height() <= 0 || pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return QRect();
    const double cellRatio = double(cell.width()) / cell.height();
    const double pictureRatio = double(pictureSize.width()) / pictureSize.height();
    int width = 0;
    int height = 0;
    if (cellRatio > pictureRatio) {
        height = cell.height() - 6;
        width = int(std::lround(double(height) / pictureSize.height() * pictureSize.width()));
    } else {
        width = cell.width() - 6;
        height = int(std::lround(double(width) / pictureSize.width() * pictureSize.height()));
    }
    if (width <= 0 || height <= 0)
        return QRect();
    return QRect(cell.left() + (cell.width() - width) / 2, cell.top() + (cell.height() - height) / 2, width, height);
}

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

int TGridItemDelegate::fittedHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.features |= QStyleOptionViewItem::WrapText;
    // Pictures and check boxes fit themselves into the row; only text asks
    // for more lines.
    opt.features &= ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
    opt.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget).height();
}

void TGridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The editor kinds complete the option in their own initStyleOption,
    // which runs the rules: the picture they chose is caught on the way.
    QStyleOptionViewItem opt = option;
    m_painting = true;
    m_paintImage = QImage();
    initStyleOption(&opt, index);
    m_painting = false;
    const QImage image = std::exchange(m_paintImage, QImage());
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (image.isNull())
        return;
    const QRect target = PictureFitRect(opt.rect, image.size());
    if (target.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
    painter->restore();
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
    args.rect = option->rect;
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
    if (m_painting)
        m_paintImage = args.image;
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
