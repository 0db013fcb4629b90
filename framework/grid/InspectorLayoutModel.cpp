/*
 * Appends a row at the model's default height and returns a reference that the next append may
 * invalidate.
 */
#include "framework/grid/InspectorLayoutModel.h"

namespace zx {

InspectorLayoutModel::Row& InspectorLayoutModel::addRow(const QString& caption, bool isCategory)
{
    Row row;
    row.caption = caption;
    row.isCategory = isCategory;
    row.height = defaultRowHeight;
    rows.push_back(row);
    return rows.back();
}

} // namespace zx
