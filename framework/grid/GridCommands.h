#pragma once

#include <QString>

class QWidget;

namespace zx {

class GridView;
class TExportTable;

// The tool-bar commands list and card forms share, on a grid or tree list as
// it is on screen.

// The exportable columns of the view's layout over its model, tree nodes
// walked only where they are open, with the footer's texts when it is shown.
TExportTable ExportTableOf(const GridView& view);

// The grid (or, for a tree list, its open nodes indented) on the clipboard.
void CopyGridView(const GridView& view);
// Asks for a file (.xlsx, .xml, .htm, .html) and writes every row there;
// the name written, or empty when the user cancelled or nothing was
// written. Raises zx::Error when the file cannot be written.
QString SaveGridView(const GridView& view, QWidget* dialogParent);

// Widens the column to its contents: sampled cells, caption, buttons and
// the footer's text; -1 is the focused column. An open editor is closed
// first, keeping what was typed.
void BestFitColumn(GridView& view, int column = -1);
void BestFitColumns(GridView& view);
// As a list opens: every visible column the user may size and has not
// sized by hand becomes as wide as its caption and the widest of a sample of
// its rows (never all of them), its cells' part no wider than `limit`. The
// grid then does so again by itself whenever rows of its first screen
// change, widening only (GridView::fitColumnsToRows).
void FitColumnsToSample(GridView& view, int limit = 320);
// The room a cell of the view takes beside its text: a text that fits in
// the column's width less this shows uncut.
int CellTextMargin(const QWidget& view);
// A grid showing two columns or fewer fills its width with them; true when
// it did.
bool StretchColumnsToWidth(GridView& view);
// Every band and column the user may customise becomes visible.
void ShowAllGridColumns(GridView& view);

} // namespace zx
