#include "audit/AuditSheetView.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

// The grid line a spreadsheet draws where a cell sets no edge.
const QColor kAuditSheetGridColor(0xD0, 0xD7, 0xE5);
// The width of a column the renderer left at the sheet's default, in characters.
constexpr double kAuditSheetDefaultWidth = 8.43;

int auditSheetEdgeWeight(TAuditEdge e)
{
    switch (e) {
    case TAuditEdge::Default: return 0;
    case TAuditEdge::None: return 1;
    case TAuditEdge::Thin: return 2;
    case TAuditEdge::Medium: return 3;
    }
    return 0;
}

QColor auditSheetColor(int index)
{
    return QColor::fromRgb(QRgb(0xFF000000u | AuditPaletteRgb(index)));
}

// Draws one edge along a side of r; a medium line lies two pixels deep
// inside the cell so that the neighbour painted later does not cover it.
void auditSheetDrawEdge(QPainter& p, const QRect& r, TAuditEdge edge, Qt::Edge side)
{
    if (edge == TAuditEdge::None)
        return;
    const QColor color = edge == TAuditEdge::Default ? kAuditSheetGridColor : QColor(Qt::black);
    const int depth = edge == TAuditEdge::Medium ? 2 : 1;
    QRect line;
    switch (side) {
    case Qt::RightEdge: line = QRect(r.right() - depth + 1, r.top(), depth, r.height()); break;
    case Qt::BottomEdge: line = QRect(r.left(), r.bottom() - depth + 1, r.width(), depth); break;
    case Qt::LeftEdge: line = QRect(r.left(), r.top(), depth, r.height()); break;
    case Qt::TopEdge: line = QRect(r.left(), r.top(), r.width(), depth); break;
    }
    p.fillRect(line, color);
}

QFont auditSheetFont(const QFont& base, const TAuditStyle& s)
{
    QFont f = base;
    if (s.fontSize > 0)
        f.setPointSize(s.fontSize);
    f.setBold(s.bold);
    f.setUnderline(s.underline);
    return f;
}

bool auditSheetLooksNumeric(const QString& text)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.front().isSpace() && !text.back().isSpace();
}

// The rows a fit measures: all of a short sheet; of a long one its head,
// where the tables are, and an even spread over the rest.
std::vector<int> auditSheetSampleRows(int rows)
{
    constexpr int kHead = 1000;
    constexpr int kSpread = 1000;
    std::vector<int> sample;
    const int head = std::min(rows, kHead);
    for (int r = 0; r < head; ++r)
        sample.push_back(r);
    if (rows > head) {
        const int step = std::max(1, (rows - head) / kSpread);
        for (int r = head; r < rows; r += step)
            sample.push_back(r);
    }
    return sample;
}

} // namespace

TAuditEdge AuditSharedEdge(TAuditEdge a, TAuditEdge b)
{
    return auditSheetEdgeWeight(a) >= auditSheetEdgeWeight(b) ? a : b;
}

Qt::Alignment AuditCellAlignment(const TAuditCell& cell)
{
    switch (cell.style.align) {
    case TAuditAlign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TAuditAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TAuditAlign::General: break;
    }
    return (auditSheetLooksNumeric(cell.text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------

TAuditSheetModel::TAuditSheetModel(const TAuditSheet* sheet, QObject* parent)
    : QAbstractTableModel(parent), m_sheet(sheet)
{
}

int TAuditSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet->usedRows();
}

int TAuditSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet->usedColumns();
}

QVariant TAuditSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TAuditCell* cell = m_sheet->cell(index.column(), index.row());
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return cell->text;
    case Qt::TextAlignmentRole: return int(AuditCellAlignment(*cell));
    default: return {};
    }
}

void TAuditSheetModel::reload()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------

TAuditSheetDelegate::TAuditSheetDelegate(const TAuditSheet* sheet, QObject* parent)
    : QStyledItemDelegate(parent), m_sheet(sheet)
{
}

void TAuditSheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    const TAuditCell* cell = m_sheet->cell(col, row);
    const TAuditCell* right = m_sheet->cell(col + 1, row);
    const TAuditCell* below = m_sheet->cell(col, row + 1);
    const QRect r = option.rect;

    painter->save();
    painter->fillRect(r, cell && cell->style.fill >= 0 ? auditSheetColor(cell->style.fill) : QColor(Qt::white));
    if (option.state & QStyle::State_Selected) {
        QColor selection = option.palette.color(QPalette::Highlight);
        selection.setAlpha(70);
        painter->fillRect(r, selection);
    }

    // Text aligned left runs on over empty cells to its right, as in a
    // spreadsheet: each cell draws its own stretch of it.
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    auto drawText = [&](const TAuditCell& c, int fromCol) {
        const Qt::Alignment align = AuditCellAlignment(c);
        QRect area = r;
        if ((align & Qt::AlignLeft) && table) {
            area.setLeft(table->columnViewportPosition(fromCol));
            area.setRight(std::max(r.right(), area.left() + 4000));
        }
        painter->save();
        painter->setClipRect(r);
        painter->setFont(auditSheetFont(option.font, c.style));
        painter->setPen(c.style.fontColor >= 0 ? auditSheetColor(c.style.fontColor) : QColor(Qt::black));
        painter->drawText(area.adjusted(3, 0, -3, 0), int(align) | Qt::TextSingleLine, c.text);
        painter->restore();
    };
    if (cell && !cell->text.isEmpty()) {
        drawText(*cell, col);
    } else {
        for (int c = col - 1; c >= 0 && c >= col - 32; --c) {
            const TAuditCell* left = m_sheet->cell(c, row);
            if (!left || left->text.isEmpty())
                continue;
            if (AuditCellAlignment(*left) & Qt::AlignLeft)
                drawText(*left, c);
            break;
        }
    }

    const TAuditStyle none;
    const TAuditStyle& own = cell ? cell->style : none;
    auditSheetDrawEdge(*painter, r, AuditSharedEdge(own.right, right ? right->style.left : TAuditEdge::Default),
                       Qt::RightEdge);
    auditSheetDrawEdge(*painter, r, AuditSharedEdge(own.bottom, below ? below->style.top : TAuditEdge::Default),
                       Qt::BottomEdge);
    // The outer edges of the first column and row have no neighbour to draw them.
    if (col == 0 && (own.left == TAuditEdge::Thin || own.left == TAuditEdge::Medium))
        auditSheetDrawEdge(*painter, r, own.left, Qt::LeftEdge);
    if (row == 0 && (own.top == TAuditEdge::Thin || own.top == TAuditEdge::Medium))
        auditSheetDrawEdge(*painter, r, own.top, Qt::TopEdge);
    painter->restore();
}

// ---------------------------------------------------------------------------

TAuditSheetView::TAuditSheetView(const TAuditSheet* sheet, QWidget* parent)
    : QTableView(parent), m_sheet(sheet), m_model(new TAuditSheetModel(sheet, this))
{
    setObjectName(QStringLiteral("cxSpreadSheet"));
    setModel(m_model);
    setItemDelegate(new TAuditSheetDelegate(sheet, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false); // the delegate draws the grid with the cells' edges
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    // Many rows of one height: the view need not measure each.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TAuditSheetView::reload()
{
    m_model->reload();
    const QFontMetrics metrics(font());
    const int charWidth = std::max(1, metrics.averageCharWidth());
    const int plainHeight = metrics.height() + 4;
    verticalHeader()->setDefaultSectionSize(plainHeight);
    for (int c = 0; c < m_sheet->usedColumns(); ++c) {
        const double chars = m_sheet->columnWidth(c) > 0 ? m_sheet->columnWidth(c) : kAuditSheetDefaultWidth;
        setColumnWidth(c, int(chars * charWidth + 5.5));
    }
    fitColumns();
    // Only the few title rows carry a larger font.
    for (const auto& [at, cell] : m_sheet->sortedCells())
        if (cell->style.fontSize > 0) {
            const int height = QFontMetrics(auditSheetFont(font(), cell->style)).height() + 4;
            if (height > plainHeight && rowHeight(at.first) < height)
                setRowHeight(at.first, height);
        }
}

void TAuditSheetView::fitColumns()
{
    // The headers are hidden, so the user cannot widen a column himself: a
    // column the renderer left at the default grows to what it shows. Widths
    // the renderer laid out stay as they are.
    const int columns = m_sheet->usedColumns();
    std::vector<int> widths(size_t(std::max(0, columns)));
    std::vector<bool> free(widths.size());
    for (int c = 0; c < columns; ++c) {
        widths[size_t(c)] = columnWidth(c);
        free[size_t(c)] = m_sheet->columnWidth(c) <= 0;
    }
    QHash<int, QFontMetrics> metrics; // by size, weight and underline
    const auto textWidth = [&](const TAuditCell& cell) {
        const int key = cell.style.fontSize * 4 + (cell.style.bold ? 2 : 0) + (cell.style.underline ? 1 : 0);
        auto it = metrics.find(key);
        if (it == metrics.end())
            it = metrics.insert(key, QFontMetrics(auditSheetFont(font(), cell.style)));
        return it->horizontalAdvance(cell.text) + 8; // the delegate keeps three pixels clear each side
    };
    // Text aligned left runs on over the empty cells to its right: it needs
    // the room of that run, which is settled after the single columns.
    struct Run {
        int from, to, width;
    };
    std::vector<Run> runs;
    for (const int r : auditSheetSampleRows(m_sheet->usedRows())) {
        for (int c = 0; c < columns; ++c) {
            const TAuditCell* cell = m_sheet->cell(c, r);
            if (!cell || cell->text.isEmpty())
                continue;
            if (AuditCellAlignment(*cell) & Qt::AlignLeft) {
                int next = c + 1;
                while (next < columns && m_sheet->text(next, r).isEmpty())
                    ++next;
                if (next >= columns)
                    continue; // the row's last text runs on without end
                if (next > c + 1) {
                    runs.push_back({c, next - 1, textWidth(*cell)});
                    continue;
                }
            }
            if (free[size_t(c)])
                widths[size_t(c)] = std::max(widths[size_t(c)], textWidth(*cell));
        }
    }
    for (const Run& run : runs) {
        int room = 0;
        for (int c = run.from; c <= run.to; ++c)
            room += widths[size_t(c)];
        if (room >= run.width)
            continue;
        for (int c = run.from; c <= run.to; ++c)
            if (free[size_t(c)]) {
                widths[size_t(c)] += run.width - room;
                break;
            }
    }
    for (int c = 0; c < columns; ++c)
        if (widths[size_t(c)] != columnWidth(c))
            setColumnWidth(c, widths[size_t(c)]);
}

TAuditSheetRange TAuditSheetView::selectedRange() const
{
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty()) {
        const QModelIndex current = currentIndex();
        const int c = current.isValid() ? current.column() : 0;
        const int r = current.isValid() ? current.row() : 0;
        return {c, r, c, r};
    }
    TAuditSheetRange range{indexes.first().column(), indexes.first().row(), indexes.first().column(),
                           indexes.first().row()};
    for (const QModelIndex& i : indexes) {
        range.left = std::min(range.left, i.column());
        range.right = std::max(range.right, i.column());
        range.top = std::min(range.top, i.row());
        range.bottom = std::max(range.bottom, i.row());
    }
    return range;
}

void TAuditSheetView::selectRange(const TAuditSheetRange& range)
{
    const QModelIndex topLeft = m_model->index(range.top, range.left);
    const QModelIndex bottomRight = m_model->index(range.bottom, range.right);
    setCurrentIndex(topLeft);
    selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
}

void TAuditSheetView::keyPressEvent(QKeyEvent* event)
{
    if (onKeyDown && onKeyDown(event)) {
        event->accept();
        return;
    }
    // The view's own copy would take the current cell alone.
    if (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert)
        if (event->modifiers() & Qt::ControlModifier) {
            event->ignore();
            return;
        }
    QTableView::keyPressEvent(event);
}

} // namespace zx
