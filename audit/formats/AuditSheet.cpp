#include "audit/formats/AuditSheet.h"

#include "core/text/Error.h"

#include <QHashFunctions>

#include <algorithm>

namespace zx {

namespace {

constexpr uint32_t kAuditSheetPalette[kAuditPaletteSize] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

} // namespace

uint32_t AuditPaletteRgb(int index)
{
    return index >= 0 && index < kAuditPaletteSize ? kAuditSheetPalette[index] : 0xFFFFFF;
}

size_t qHash(const TAuditStyle& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.fill, int(s.left), int(s.top), int(s.right), int(s.bottom), int(s.align), s.fontSize,
                      s.bold, s.underline, s.fontColor, s.wholeNumber);
}

TAuditCell& TAuditSheet::cellAt(int col, int row)
{
    if (col < 0 || row < 0 || col >= kMaxColumns || row >= kMaxRows)
        throw TAuditSheetFull(QStringLiteral("Ячейка (%1, %2) за пределами таблицы аудита.").arg(col).arg(row));
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    std::vector<Slot>& r = m_rows[size_t(row)];
    if (r.empty())
        r.reserve(8);
    auto it = r.end();
    if (!r.empty() && r.back().col >= col) {
        it = std::lower_bound(r.begin(), r.end(), col, [](const Slot& s, int c) { return s.col < c; });
        if (it->col == col)
            return it->cell;
    }
    if (m_count >= m_maxCells)
        throw TAuditSheetFull(QStringLiteral("Аудит слишком велик для таблицы: более %1 ячеек.").arg(m_maxCells));
    it = r.insert(it, Slot{col, TAuditCell()});
    ++m_count;
    m_usedColumns = std::max(m_usedColumns, col + 1);
    m_usedRows = std::max(m_usedRows, row + 1);
    return it->cell;
}

TAuditCell& TAuditSheet::setCell(int col, int row, const QString& text, TAuditEdge left, TAuditEdge top,
                                 TAuditEdge right, TAuditEdge bottom, int fill, TAuditAlign align)
{
    TAuditCell& c = cellAt(col, row);
    c.text = text;
    c.style.left = left;
    c.style.top = top;
    c.style.right = right;
    c.style.bottom = bottom;
    c.style.fill = int8_t(fill >= 0 && fill < kAuditPaletteSize ? fill : -1);
    c.style.align = align;
    return c;
}

const TAuditCell* TAuditSheet::cell(int col, int row) const
{
    if (col < 0 || row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    const std::vector<Slot>& r = m_rows[size_t(row)];
    const auto it = std::lower_bound(r.begin(), r.end(), col, [](const Slot& s, int c) { return s.col < c; });
    return it != r.end() && it->col == col ? &it->cell : nullptr;
}

QString TAuditSheet::text(int col, int row) const
{
    const TAuditCell* c = cell(col, row);
    return c ? c->text : QString();
}

void TAuditSheet::clear()
{
    m_rows.clear();
    m_count = 0;
    m_widths.clear();
    m_usedColumns = 0;
    m_usedRows = 0;
}

void TAuditSheet::setColumnWidth(int col, double width)
{
    if (col < 0 || col >= kMaxColumns)
        return;
    if (width <= 0)
        m_widths.remove(col);
    else
        m_widths.insert(col, width);
}

std::vector<std::pair<std::pair<int, int>, const TAuditCell*>> TAuditSheet::sortedCells() const
{
    std::vector<std::pair<std::pair<int, int>, const TAuditCell*>> out;
    out.reserve(size_t(m_count));
    for (size_t row = 0; row < m_rows.size(); ++row)
        for (const Slot& s : m_rows[row])
            out.push_back({{int(row), s.col}, &s.cell});
    return out;
}

void TAuditSheet::endUpdate()
{
    if (m_updating > 0 && --m_updating == 0 && onChanged)
        onChanged();
}

void RenderAuditSheet(TAuditSheet& sheet, const std::function<void(TAuditSheet&)>& write)
{
    sheet.beginUpdate();
    try {
        sheet.clear();
        write(sheet);
    } catch (...) {
        sheet.endUpdate();
        throw;
    }
    sheet.endUpdate();
}

} // namespace zx
