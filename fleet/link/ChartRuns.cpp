#include "fleet/link/ChartRuns.h"

#include <QBrush>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QLegend>
#include <QLineF>
#include <QPainter>
#include <QPaintDevice>
#include <QPainterPath>
#include <QValueAxis>

#include <cmath>

namespace zx {

namespace {

// A dot of the radius centred in a square image of an odd number of pixels.
QImage dotImage(const QColor& color, qreal radius, qreal ratio, bool antialiased)
{
    const int side = 2 * int(std::ceil(radius * ratio)) + 3;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius * ratio, radius * ratio);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

TChartRuns::TChartRuns(QChart* chart, const QDateTimeAxis* axisX, const QValueAxis* axisY)
    : QGraphicsItem(chart), m_chart(chart), m_axisX(axisX), m_axisY(axisY)
{
    // The series' items stand just below the legend, the grid and the axes
    // further down; the runs come after the series, as series added last.
    setZValue(chart->legend()->zValue() - 0.5);
    relayout();
}

void TChartRuns::setLines(std::vector<TLine> lines)
{
    m_lines = std::move(lines);
    update();
}

void TChartRuns::relayout()
{
    const QRectF area = m_chart->plotArea();
    if (area.size() != m_size)
        prepareGeometryChange();
    m_size = area.size();
    setPos(area.topLeft());
    update();
}

QRectF TChartRuns::boundingRect() const
{
    // Drawing is clipped to the plot area widened by less than a pixel.
    return QRectF(QPointF(-1, -1), m_size + QSizeF(2, 2));
}

void TChartRuns::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const qreal minX = qreal(m_axisX->min().toMSecsSinceEpoch());
    const qreal maxX = qreal(m_axisX->max().toMSecsSinceEpoch());
    const qreal minY = m_axisY->min();
    const qreal maxY = m_axisY->max();
    if (m_size.isEmpty() || !(maxX > minX) || !(maxY > minY))
        return;
    // The placing and the clip of a line series over the same axes, so that
    // the same points give the same pixels.
    const qreal dx = m_size.width() / (maxX - minX);
    const qreal dy = m_size.height() / (maxY - minY);
    const qreal height = m_size.height();
    const auto place = [&](const QPointF& p) { return QPointF((p.x() - minX) * dx, height - (p.y() - minY) * dy); };
    QRectF clip(QPointF(0, 0), m_size);
    const qreal x1 = pos().x() - int(pos().x());
    const qreal y1 = pos().y() - int(pos().y());
    const qreal x2 = (clip.width() + 0.5) - int(clip.width() + 0.5);
    const qreal y2 = (clip.height() + 0.5) - int(clip.height() + 0.5);
    clip.adjust(-x1, -y1, qMax(x1, x2), qMax(y1, y2));

    painter->save();
    painter->setClipRect(clip);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    QList<QPointF> points;
    QList<QLineF> segments;
    for (const TLine& line : m_lines) {
        points.resize(0);
        segments.resize(0);
        painter->setPen(line.pen);
        painter->setBrush(Qt::NoBrush);
        for (const QList<QPointF>& run : line.runs) {
            if (run.isEmpty())
                continue;
            const qsizetype first = points.size();
            for (const QPointF& p : run)
                points.append(place(p));
            if (line.pen.style() == Qt::SolidLine) {
                // Each segment on its own, as a series strokes it: no
                // joins, and a line's segments of every run in one call.
                for (qsizetype i = first + 1; i < points.size(); ++i)
                    segments.append(QLineF(points[i - 1], points[i]));
            } else {
                // A pattern runs on along the whole run.
                QPainterPath path(points[first]);
                for (qsizetype i = first + 1; i < points.size(); ++i)
                    path.lineTo(points[i]);
                painter->drawPath(path);
            }
        }
        painter->drawLines(segments);
        // One colour over one colour looks the same in either order, so a
        // line's dots all come after its segments. A dot is drawn once and
        // copied to each point: an ellipse filled per point cost as much as
        // the rest of the chart. The copies land on whole pixels, at most
        // half a pixel from the point.
        if (line.markerSize > 0 && !points.isEmpty()) {
            const QImage dot = dotImage(line.pen.color(), line.markerSize, ratio, antialiased);
            const QPointF half(dot.width() / 2.0 / ratio, dot.height() / 2.0 / ratio);
            for (const QPointF& p : points)
                painter->drawImage(p - half, dot);
        }
    }
    painter->restore();
}

} // namespace zx
