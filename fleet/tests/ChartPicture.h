#pragma once

// What a chart's line draws in each pixel column, for the tests that prove a
// reduced line draws the picture of the whole one.

#include "fleet/link/ChartColumns.h"

#include <QList>
#include <QPointF>

#include <map>

namespace zx {

// In one column: the line's lowest and highest value, and the points where it
// comes in from the column before and goes on to the next.
struct TColumnPicture {
    double low = 0;
    double high = 0;
    QPointF first;
    QPointF last;
    bool operator==(const TColumnPicture& o) const
    {
        return low == o.low && high == o.high && first == o.first && last == o.last;
    }
};

inline std::map<int, TColumnPicture> columnPicture(const TChartColumns& columns, const QList<QPointF>& run)
{
    std::map<int, TColumnPicture> out;
    for (const QPointF& p : run) {
        const auto [at, added] = out.try_emplace(columns.columnOf(p.x()), TColumnPicture{p.y(), p.y(), p, p});
        TColumnPicture& c = at->second;
        if (!added) {
            c.low = std::min(c.low, p.y());
            c.high = std::max(c.high, p.y());
            c.last = p;
        }
    }
    return out;
}

} // namespace zx
