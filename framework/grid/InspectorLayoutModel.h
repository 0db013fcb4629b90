#pragma once

#include "framework/grid/ColumnEditor.h"

#include <QString>

#include <vector>

namespace zx {

// The layout of a card inspector (a vertical grid over one record) without a
// widget: its rows in order, with what the user may change about them.
struct InspectorLayoutModel {
    struct Row {
        QString caption;
        // Category rows group the rows after them and may be collapsed.
        bool isCategory = false;
        bool expanded = true;
        bool visible = true;
        int height = 0;
        // A category's rows follow it one level deeper; 0 is the top level.
        int level = 0;
        QString fieldName;
        // A row under a category shows the category's caption as its hint.
        QString hint;
        TColumnEditor editor;
    };

    std::vector<Row> rows;
    int defaultRowHeight = 18;
    bool autoBandCount = false;
    int dividerPos = 150;
    int bandWidth = 300;

    // A row of the default height.
    Row& addRow(const QString& caption, bool isCategory = false);
};

} // namespace zx
