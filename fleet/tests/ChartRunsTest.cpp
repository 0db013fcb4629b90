#include "fleet/link/ChartRuns.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace zx;

namespace {

const QDateTime kCrT0(QDate(2024, 3, 1), QTime(0, 0));

// A jagged run of n points a minute apart from minute m0.
QList<QPointF> crRun(int m0, int n, double base)
{
    QList<QPointF> run;
    for (int i = 0; i < n; ++i)
        run.append(QPointF(double(kCrT0.addSecs(qint64(m0 + i) * 60).toMSecsSinceEpoch()),
                           base + std::sin(i * 0.9) * 20 + (i % 7) * 3));
    return run;
}

struct CrCase {
    const char* name;
    bool antialiased;
    qreal markerSize; // 0: no points
    int width;
    // the minutes the time axis shows; the runs lie in minutes 0 to 600
    int from, to;
};

// The chart both ways share: the axes, a dash-dot level across the runs
// (drawn before them, so under them), no legend, the view's size.
struct CrChart {
    std::unique_ptr<QChartView> view;
    QChart* chart = nullptr;
    QDateTimeAxis* x = nullptr;
    QValueAxis* y = nullptr;

    explicit CrChart(const CrCase& c)
    {
        chart = new QChart;
        chart->legend()->setVisible(false);
        x = new QDateTimeAxis(chart);
        y = new QValueAxis(chart);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        x->setRange(kCrT0.addSecs(qint64(c.from) * 60), kCrT0.addSecs(qint64(c.to) * 60));
        y->setRange(-40, 90);
        view = std::make_unique<QChartView>(chart);
        view->setRenderHint(QPainter::Antialiasing, c.antialiased);
        view->resize(c.width, 360);
        QLineSeries* level = add(QColor(255, 0, 128));
        QPen pen(QColor(255, 0, 128));
        pen.setStyle(Qt::DashDotLine);
        level->setPen(pen);
        level->replace({QPointF(double(kCrT0.toMSecsSinceEpoch()), 25),
                        QPointF(double(kCrT0.addSecs(600 * 60).toMSecsSinceEpoch()), 25)});
    }
    QLineSeries* add(const QColor& color)
    {
        auto* s = new QLineSeries(chart);
        s->setColor(color);
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        return s;
    }
    QImage picture()
    {
        view->show();
        QApplication::processEvents();
        return view->grab().toImage();
    }
};

// The pixels where a picture differs from the bare chart's.
std::vector<std::vector<bool>> crDrawn(const QImage& picture, const QImage& bare)
{
    std::vector<std::vector<bool>> drawn(size_t(picture.height()), std::vector<bool>(size_t(picture.width())));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn[size_t(y)][size_t(x)] = picture.pixel(x, y) != bare.pixel(x, y);
    return drawn;
}

// How many pixels drawn in one mask have nothing drawn within a pixel of
// them in the other.
int crUnmatched(const std::vector<std::vector<bool>>& a, const std::vector<std::vector<bool>>& b)
{
    const int h = int(a.size());
    const int w = h > 0 ? int(a[0].size()) : 0;
    int unmatched = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!a[size_t(y)][size_t(x)])
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    near = yy >= 0 && yy < h && xx >= 0 && xx < w && b[size_t(yy)][size_t(xx)];
                }
            unmatched += !near;
        }
    return unmatched;
}

} // namespace

// The runs item draws the pixels a series per run drew: the same places,
// segments and clip at the plot area's edges, on top of the series drawn
// before it. Its dots are copies of one dot on whole pixels, so they may
// stand half a pixel from a series' own: where a chart shows dots, every
// pixel drawn one way has one drawn the other way beside it or on it.
TEST(ChartRuns, DrawsThePixelsOfASeriesPerRun)
{
    const CrCase cases[] = {
        {"lines, no antialiasing", false, 0, 700, 0, 600},
        {"antialiased lines", true, 0, 700, 0, 600},
        {"antialiased lines, zoomed so runs cross both edges", true, 0, 640, 130, 470},
        {"dots, no antialiasing", false, 4, 700, 0, 600},
        {"antialiased dots, zoomed so runs cross both edges", true, 5, 640, 130, 470},
        {"dots, narrower than the points", false, 4, 260, 0, 600},
    };
    const QColor colors[] = {QColor(255, 0, 255), QColor(128, 128, 255)};
    const std::vector<QList<QPointF>> runs[] = {{crRun(0, 150, 10), crRun(240, 200, 30), crRun(500, 100, 0)},
                                                {crRun(10, 300, 50), crRun(400, 200, 60)}};
    for (const CrCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrChart series(c);
        for (int l = 0; l < 2; ++l)
            for (const QList<QPointF>& run : runs[l]) {
                QLineSeries* s = series.add(colors[l]);
                s->setPointsVisible(c.markerSize > 0);
                if (c.markerSize > 0)
                    s->setMarkerSize(c.markerSize);
                s->replace(run);
            }
        const QImage expected = series.picture();

        CrChart item(c);
        std::vector<TChartRuns::TLine> lines;
        for (int l = 0; l < 2; ++l) {
            TChartRuns::TLine line;
            line.pen = item.add(colors[l])->pen();
            line.markerSize = c.markerSize;
            line.runs = runs[l];
            lines.push_back(std::move(line));
        }
        auto* drawn = new TChartRuns(item.chart, item.x, item.y);
        drawn->setLines(std::move(lines));
        // Laid out only once shown, as a window's chart is.
        QObject::connect(item.chart, &QChart::plotAreaChanged, [drawn] { drawn->relayout(); });
        const QImage actual = item.picture();

        ASSERT_EQ(actual.size(), expected.size());
        CrChart bare(c);
        const QImage nothing = bare.picture();
        // The runs are there at all: the picture is not the bare chart's.
        EXPECT_NE(nothing, expected);
        if (c.markerSize == 0) {
            int differ = 0;
            for (int yy = 0; yy < actual.height(); ++yy)
                for (int xx = 0; xx < actual.width(); ++xx)
                    differ += actual.pixel(xx, yy) != expected.pixel(xx, yy);
            EXPECT_EQ(differ, 0);
        } else {
            const auto drawnByItem = crDrawn(actual, nothing);
            const auto drawnBySeries = crDrawn(expected, nothing);
            EXPECT_EQ(crUnmatched(drawnByItem, drawnBySeries), 0);
            EXPECT_EQ(crUnmatched(drawnBySeries, drawnByItem), 0);
        }
    }
}
