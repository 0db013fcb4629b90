#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QSizeF>

#include <vector>

class QChart;
class QDateTimeAxis;
class QValueAxis;

namespace zx {

// The broken lines of a chart, all drawn by one item over its plot area.
// Qt Charts gives every series an item of its own, a domain connected to
// each axis and a legend marker: a month of a terminal's log breaks into
// hundreds of runs, and making a series per run cost the chart several times
// the fetch of its rows. Here a line is its list of runs. The item places
// each point where the chart places a series' point over the same axes and
// draws each run as a line series draws itself (its segments, then its
// points); it stacks above the chart's series and below its legend. A line's
// legend entry stays the chart's: an empty series with the line's pen.
class TChartRuns : public QGraphicsItem {
public:
    struct TLine {
        QPen pen;
        // The radius of the dot drawn at every point; 0 draws none.
        qreal markerSize = 0;
        std::vector<QList<QPointF>> runs;
    };

    // A child of the chart over its plot area, x read as milliseconds since
    // the epoch on axisX.
    TChartRuns(QChart* chart, const QDateTimeAxis* axisX, const QValueAxis* axisY);

    void setLines(std::vector<TLine> lines);
    const std::vector<TLine>& lines() const { return m_lines; }

    // Follows the plot area and the axes' ranges: the chart's owner calls it
    // whenever one of them changes.
    void relayout();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart* m_chart;
    const QDateTimeAxis* m_axisX;
    const QValueAxis* m_axisY;
    QSizeF m_size;
    std::vector<TLine> m_lines;
};

} // namespace zx
