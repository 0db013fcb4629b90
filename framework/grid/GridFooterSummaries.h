#pragma once

#include "framework/grid/FooterBar.h"

#include <QFont>
#include <QHash>
#include <QString>

#include <cstdint>

namespace zx {

class TDataSet;

// What a grid's footers show: the summaries its columns were given, else the
// ones its table keeps of its own, formatted, then passed through a form's
// footer rule (OnGridDrawFooter). Values the table does not keep are counted
// here once and kept until the rows change.
class GridFooterSummaries {
public:
    // kind: the dataset's summary kinds, 0 removes the column's summary.
    void setSummary(const QString& fieldName, uint8_t kind, const QString& format);
    void setDrawHook(TGridFooterDrawHook hook);
    void setVisible(bool visible) { m_visible = visible ? 1 : 0; }
    // Unless told otherwise, the footers show while some column has a
    // summary, of the grid's or of the table's.
    bool visible(const TDataSet* dataSet) const;
    // The rows or their values changed.
    void invalidate() { m_values.clear(); }

    TGridFooterDrawArgs args(const TDataSet* dataSet, int column, const QString& fieldName, const QFont& font) const;

private:
    struct Spec {
        uint8_t kind = 0;
        QString format;
    };

    // Raises when the dataset has no rows to count.
    long double summaryValue(const TDataSet* dataSet, const QString& fieldName, uint8_t kind) const;

    QHash<QString, Spec> m_specs;              // by lower-case name
    TGridFooterDrawHook m_hook;
    int m_visible = -1;                        // -1: when some column has a summary
    mutable QHash<QString, long double> m_values;
};

} // namespace zx
