/*
 * Turns an inspector's layout into six texts keyed by suffix, and back. load() asks its callback
 * for each suffix and applies the answer to rows already in the model, so the rows and the default
 * row height must be set before it runs. Collapsed rows are found by caption, but heights and
 * hidden rows by position, so those two follow the row order at the time of saving.
 */
#include "framework/grid/InspectorLayoutCodec.h"

#include <cmath>

namespace zx {

TLayoutValues InspectorLayoutCodec::save(const InspectorLayoutModel& m)
{
    QString collapsed, heights, invisible;
    // The length before a caption lets it contain spaces: a collapsed "Main data" is written as "9
    // Main data ". Heights are kept as ratios, so 30 over a default of 20 is stored as 1.5.
    for (size_t i = 0; i < m.rows.size(); ++i) {
        const InspectorLayoutModel::Row& row = m.rows[i];
        if (row.isCategory && !row.expanded)
            collapsed += QString::number(row.caption.size()) + u' ' + row.caption + u' ';
        // Without a default height there is no ratio to keep; the rows then
        // load with the heights the form gives them.
        if (m.defaultRowHeight > 0)
            heights += StoredFloatText(double(row.height) / m.defaultRowHeight) + u' ';
        if (!row.visible)
            invisible += QString::number(i) + u' ';
    }
    return {
        {QStringLiteral("_AutoBandCount"), StoredBoolText(m.autoBandCount)},
        {QStringLiteral("_DividerPos"), QString::number(m.dividerPos)},
        {QStringLiteral("_BandWidth"), QString::number(m.bandWidth)},
        {QStringLiteral("_CollapsedRows"), collapsed},
        {QStringLiteral("_RowsHeight"), heights},
        {QStringLiteral("_InvisibleRows"), invisible},
    };
}

void InspectorLayoutCodec::load(InspectorLayoutModel& m, const std::function<QString(const QString&)>& read)
{
    m.autoBandCount = StoredTextToBool(read(QStringLiteral("_AutoBandCount")), false);

    // Empty or unparsable text gives def, whatever the parser left in value.
    const auto readInt = [&](const QString& suffix, int def) {
        const QString text = read(suffix);
        int value = def;
        return text.isEmpty() || !ParseStoredInt(text, value) ? def : value;
    };
    m.bandWidth = readInt(QStringLiteral("_BandWidth"), 300);
    // Nothing stored keeps the position the inspector has (fitted to its captions).
    m.dividerPos = readInt(QStringLiteral("_DividerPos"), m.dividerPos);

    // Only collapsed rows are stored, so a row absent from the list has to start expanded.
    for (InspectorLayoutModel::Row& row : m.rows)
        row.expanded = true;
    {
        TLayoutScanner scan(read(QStringLiteral("_CollapsedRows")));
        QString caption;
        while (!scan.atEnd() && scan.countedText(caption)) {
            for (InspectorLayoutModel::Row& row : m.rows) {
                if (row.caption == caption) {
                    row.expanded = false;
                    break;
                }
            }
        }
    }
    {
        TLayoutScanner scan(read(QStringLiteral("_RowsHeight")));
        QString token;
        // Ratios carry no row number, so reading stops at the first bad one, and that row and
        // those after it keep their heights.
        double ratio = 0;
        // A ratio no row could have is as unreadable as a word.
        for (size_t i = 0; i < m.rows.size() && scan.token(token) && ParseStoredFloat(token, ratio)
                           && ratio >= 0 && ratio <= 1000;
             ++i)
            m.rows[i].height = int(std::lround(ratio * m.defaultRowHeight));
    }
    {
        TLayoutScanner scan(read(QStringLiteral("_InvisibleRows")));
        int index = 0;
        // An index beyond the present rows is skipped and the scan goes on. Rows not listed keep
        // the visibility they had.
        while (!scan.atEnd() && scan.integer(index))
            if (index >= 0 && size_t(index) < m.rows.size())
                m.rows[size_t(index)].visible = false;
    }
}

} // namespace zx
