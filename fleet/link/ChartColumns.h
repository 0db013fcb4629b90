#pragma once

#include <QList>
#include <QPointF>

class QChart;
class QDateTimeAxis;

namespace zx {

// The pixel columns a chart's plot area splits its time range into. A line
// over a month of readings has far more points than its plot area has
// columns; Qt Charts draws every one of them all the same, and spends its
// time on points no eye can tell apart. Per column a line's picture is its
// first and last point (where it comes in from the column before and goes on
// to the next) and its lowest and highest: keeping those four draws the same
// pixels as the whole run.
class TChartColumns {
public:
    TChartColumns() = default;
    // Columns over [x0, x1]; nothing is reduced without a range or a column.
    TChartColumns(double x0, double x1, int columns);

    bool reduces() const { return m_columns > 0 && m_x1 > m_x0; }
    int columns() const { return m_columns; }

    // The column of x: -1 for every x before the range, columns() for every x
    // after it, so that the points off either edge are kept only as far as
    // the lines into the plot area need them.
    int columnOf(double x) const;

    // The run (x non-decreasing) as the columns can show it: per column its
    // first, lowest, highest and last point, in the run's order, each once.
    // A run that has no more points than that is given back as it is.
    QList<QPointF> reduce(const QList<QPointF>& run) const;

    bool operator==(const TChartColumns& o) const
    {
        return m_x0 == o.m_x0 && m_x1 == o.m_x1 && m_columns == o.m_columns;
    }

private:
    double m_x0 = 0;
    double m_x1 = 0;
    int m_columns = 0;
    double m_scale = 0;
};

// The columns of the chart's plot area over its time axis as they stand, in
// device pixels. Before the chart was laid out its plot area is unknown: the
// width given stands in (the view's, which the plot area never exceeds).
TChartColumns chartColumnsOf(const QChart& chart, const QDateTimeAxis& axis, int widthBeforeLayout);

} // namespace zx
