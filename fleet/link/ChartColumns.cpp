/*
 * Thins a chart line to what its pixel columns can show. chartColumnsOf takes the time range from
 * the axis and the column count from the plot width; reduce then walks a run once, closing a group
 * whenever columnOf gives the next point another number. A run out of x order would come back to a
 * column and emit a second group for it.
 */
#include "fleet/link/ChartColumns.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>
#include <cmath>

namespace zx {

TChartColumns::TChartColumns(double x0, double x1, int columns)
    : m_x0(x0), m_x1(x1), m_columns(std::max(columns, 0))
{
    // Without a range or a column the scale stays 0, so nothing is divided by zero.
    if (reduces())
        m_scale = double(m_columns) / (m_x1 - m_x0);
}

int TChartColumns::columnOf(double x) const
{
    if (!reduces() || x < m_x0)
        return -1;
    if (x >= m_x1)
        // The range's last instant still falls in its last column.
        return x == m_x1 ? m_columns - 1 : m_columns;
    // Over [0, 1000] with 100 columns, 995 falls in column 99. The cap keeps a product rounded up
    // to m_columns in the last column.
    return std::min(int(std::floor((x - m_x0) * m_scale)), m_columns - 1);
}

QList<QPointF> TChartColumns::reduce(const QList<QPointF>& run) const
{
    if (!reduces() || run.size() <= 4)
        return run;
    QList<QPointF> out;
    // At most four points per column the run touches.
    out.reserve(std::min<qsizetype>(run.size(), 4 * (qsizetype(m_columns) + 2)));
    qsizetype first = 0, low = 0, high = 0;
    int column = columnOf(run[0].x());
    const auto flush = [&](qsizetype last) {
        // Sorting the indices restores the run's order and puts repeats side by side. For y = 3,
        // 1, 5, 1, 2, 4 in one column, points 0, 1, 2 and 5 are kept; a steadily rising group
        // keeps two.
        qsizetype keep[4] = {first, low, high, last};
        std::sort(std::begin(keep), std::end(keep));
        for (int k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1])
                out.append(run[keep[k]]);
    };
    for (qsizetype i = 1; i < run.size(); ++i) {
        const QPointF& p = run[i];
        const int c = columnOf(p.x());
        if (c != column) {
            flush(i - 1);
            column = c;
            first = low = high = i;
            continue;
        }
        if (p.y() < run[low].y())
            low = i;
        if (p.y() > run[high].y())
            high = i;
    }
    flush(run.size() - 1);
    return out;
}

TChartColumns chartColumnsOf(const QChart& chart, const QDateTimeAxis& axis, int widthBeforeLayout)
{
    double width = chart.plotArea().width();
    if (width < 1)
        width = std::max(widthBeforeLayout, 1);
    // A chart on a high-density screen has more pixels than logical units.
    double ratio = 1;
    if (const QGraphicsScene* scene = chart.scene())
        if (!scene->views().isEmpty())
            ratio = scene->views().constFirst()->devicePixelRatioF();
    return TChartColumns(double(axis.min().toMSecsSinceEpoch()), double(axis.max().toMSecsSinceEpoch()),
                         int(std::ceil(width * ratio)));
}

} // namespace zx
