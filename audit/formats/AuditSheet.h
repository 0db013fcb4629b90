#pragma once

#include "core/text/Error.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace zx {

// The sheet cannot take a cell: the audit is too large to be shown whole.
// Renderers that go on past a step's own errors let this one through.
class TAuditSheetFull : public Error {
public:
    using Error::Error;
};

// The standard 56-colour spreadsheet palette, 0-based: 1 is white, 36 pale
// blue, 4 blue, 22 the blue of titles. -1 is "not set".
constexpr int kAuditPaletteSize = 56;
uint32_t AuditPaletteRgb(int index); // 0xRRGGBB; white for an index out of range

enum class TAuditEdge : uint8_t { Default, Thin, Medium, None };
enum class TAuditAlign : uint8_t { General, Left, Center };

// Everything a cell carries besides its text; equal styles share one format
// when the sheet is saved.
struct TAuditStyle {
    int8_t fill = -1;      // palette index, -1: not set
    TAuditEdge left = TAuditEdge::Default, top = TAuditEdge::Default;
    TAuditEdge right = TAuditEdge::Default, bottom = TAuditEdge::Default;
    TAuditAlign align = TAuditAlign::General;
    uint8_t fontSize = 0;  // 0: the sheet's own
    bool bold = false;
    bool underline = false;
    int8_t fontColor = -1; // palette index, -1: not set
    bool wholeNumber = false; // the built-in number format 1, "0"

    bool operator==(const TAuditStyle&) const = default;
};
size_t qHash(const TAuditStyle& style, size_t seed = 0) noexcept;

struct TAuditCell {
    QString text;
    TAuditStyle style;
};

// A sparse sheet of cells addressed by 0-based column and row, as the audit
// renderers write it and the view, the clipboard and the file save read it.
class TAuditSheet {
public:
    // No audit needs more; a hostile report must not grow the sheet without end.
    static constexpr int kMaxCells = 1'000'000;
    static constexpr int kMaxRows = 1'048'576;
    static constexpr int kMaxColumns = 16'384;

    // Sets text, edges, fill and alignment, keeping font and number format of
    // a cell already there. Raises zx::Error beyond the limits above. The
    // reference holds until the next cell is added.
    TAuditCell& setCell(int col, int row, const QString& text, TAuditEdge left, TAuditEdge top, TAuditEdge right,
                        TAuditEdge bottom, int fill, TAuditAlign align);
    // The cell, made empty when absent (raises like setCell).
    TAuditCell& cellAt(int col, int row);
    const TAuditCell* cell(int col, int row) const;
    QString text(int col, int row) const;

    // Fewer cells than kMaxCells, for a sheet that must stay smaller.
    void setMaxCells(int maxCells) { m_maxCells = std::clamp(maxCells, 0, kMaxCells); }

    void clear();
    bool isEmpty() const { return m_count == 0; }
    int cellCount() const { return m_count; }
    // One past the last column and row holding a cell.
    int usedColumns() const { return m_usedColumns; }
    int usedRows() const { return m_usedRows; }

    // Width in characters; 0 when the sheet's default.
    void setColumnWidth(int col, double width);
    double columnWidth(int col) const { return m_widths.value(col, 0.0); }
    const QMap<int, double>& columnWidths() const { return m_widths; }

    // Cells in row order, then column order, as (row, column) and the cell.
    std::vector<std::pair<std::pair<int, int>, const TAuditCell*>> sortedCells() const;

    // A view shows nothing of a sheet being written and repaints it once at
    // the end; nested updates count.
    void beginUpdate() { ++m_updating; }
    void endUpdate();
    bool isUpdating() const { return m_updating > 0; }
    std::function<void()> onChanged; // after the outermost endUpdate

private:
    // Rows are written left to right, so a row kept sorted by column mostly
    // grows at its end; a cell costs no allocation of its own.
    struct Slot {
        int col;
        TAuditCell cell;
    };
    std::vector<std::vector<Slot>> m_rows;
    int m_count = 0;
    int m_maxCells = kMaxCells;
    QMap<int, double> m_widths;
    int m_usedColumns = 0;
    int m_usedRows = 0;
    int m_updating = 0;
};

// What every audit renderer does around its writing: a bulk update of the
// cleared sheet. When the writer raises, the cells written so far stay, the
// update is ended all the same and the error goes on to the caller.
void RenderAuditSheet(TAuditSheet& sheet, const std::function<void(TAuditSheet&)>& write);

} // namespace zx
