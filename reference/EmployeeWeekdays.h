#pragma once

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridItemDelegate.h"

#include <QColor>
#include <QString>

namespace zx {

// The employee card's operator page shows a point's weekdays in the columns
// wd1 (Monday) to wd7 (Sunday); weekends stand out in red and the odd
// weekdays in grey, so a row reads like a calendar strip.

// The weekday of a grid field, 1 to 7: the last character of a field whose
// name begins with "wd" (any case); 0 for every other field.
int weekdayOfField(const QString& fieldName);

// The colour a weekday's column is shaded with; invalid for Tuesday and
// Thursday, which keep the surface they are drawn on.
QColor weekdayShade(int weekday);

// The caption of a weekday column: centred, bold, on its day's shade (the
// window colour for Tuesday and Thursday).
void drawWeekdayColumnHeader(int weekday, TGridHeaderDrawArgs& args);

// A weekday cell: its day's shade, and a marked day ("1") shown as a centred
// "+" on light blue. The focused cell keeps the colours of the focus.
void drawEmployeeWeekdayCell(int weekday, TGridCellDrawArgs& args);

} // namespace zx
