/*
 * Checks the thermode chart at two levels. The builder tests feed buildThermodeChart log rows and
 * a sensor list and compare the runs, titles, limit lines, axis range and legend flag it returns.
 * The window tests hand the same data to TfmThermodeGraph::draw and look at what ends up in its
 * series, runs, legend and axes, also after the style buttons are pressed and the time axis is
 * zoomed. Rows are written as minutes after one fixed start and points are turned back into such
 * minutes, so the expected tables stay short and do not depend on the current time.
 */
#include "fleet/link/fmThermodeGraph.h"

#include "fleet/tests/ChartPicture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Rows and expectations are both offsets from this instant. addSecs counts elapsed seconds, so a
// distance of 61 minutes is the same in whatever time zone the test runs.
const QDateTime kTgT0(QDate(2024, 7, 1), QTime(6, 0));

// The time is stored as milliseconds since the epoch in a double, the same scale as the x of the
// chart's points. Minute 61 lies 3,660,000 ms after the start; a double holds such counts exactly,
// so converting back loses nothing.
TThermodeLogRow tgRow(int sensor, qint64 minutes, double t)
{
    return {double(kTgT0.addSecs(minutes * 60).toMSecsSinceEpoch()), sensor, t};
}

// An empty optional means that the sensor has no limit on that side, which differs from a limit of
// 0.
TThermodeSensor tgSensor(int no, const char* location, std::optional<double> lo, std::optional<double> hi)
{
    return {no, QString::fromUtf8(location), lo, hi};
}

// Each run as the minutes of its points after the start.
std::vector<std::vector<qint64>> tgRuns(const TThermodeLine& line)
{
    std::vector<std::vector<qint64>> out;
    for (const QList<QPointF>& run : line.runs) {
        // The run is opened before its points are read, so an empty run would show up as an empty
        // list and fail the comparison instead of vanishing.
        out.emplace_back();
        for (const QPointF& p : run)
            out.back().push_back((qint64(p.x()) - kTgT0.toMSecsSinceEpoch()) / 60000);
    }
    return out;
}

// A limit line as (minute, level) of its two ends; empty without one.
std::vector<std::pair<qint64, double>> tgLimit(const QList<QPointF>& line)
{
    // The level is kept next to the minute because a limit line has to be right in both: where it
    // starts and ends, and at which temperature it lies.
    std::vector<std::pair<qint64, double>> out;
    for (const QPointF& p : line)
        out.emplace_back((qint64(p.x()) - kTgT0.toMSecsSinceEpoch()) / 60000, p.y());
    return out;
}

} // namespace

TEST(ThermodeChartBuilder, LinesBreakAxesWidenAndTitlesFollowTheSensorList)
{
    using Runs = std::vector<std::vector<qint64>>;
    struct Line {
        int no;
        const char* title;
        Runs runs;
    };
    // The axis range starts from 0 to 5, is stretched by readings and limits, and then gets 3
    // degrees of margin on both sides. No data gives -3 to 8; readings of 40 and -12 give 43 and
    // -15; limits of -5.5 and 35 give -8.5 and 38. Sensors 10 and 12 stretch the axis but get no
    // line. The legend is expected just where there are two lines, since a single one needs no
    // telling apart.
    const struct {
        const char* name;
        std::vector<TThermodeLogRow> rows;
        std::vector<TThermodeSensor> sensors;
        std::vector<Line> lines;
        double axisMin, axisMax;
        bool legend;
    } cases[] = {
        {"empty period", {}, {}, {}, -3, 8, false},
        {"61 minutes apart break", {tgRow(1, 0, 4), tgRow(1, 61, 5)}, {}, {{1, "Датчик 1", {{0}, {61}}}}, -3, 8, false},
        {"59 minutes apart join", {tgRow(1, 0, 4), tgRow(1, 59, 5)}, {}, {{1, "Датчик 1", {{0, 59}}}}, -3, 8, false},
        {"between 2 and 4 keeps 0 to 5", {tgRow(3, 0, 2), tgRow(3, 10, 4)}, {}, {{3, "Датчик 3", {{0, 10}}}}, -3, 8,
         false},
        {"sensor 10 widens only",
         {tgRow(1, 0, 4), tgRow(10, 0, 40), tgRow(12, 5, -12)},
         {},
         {{1, "Датчик 1", {{0}}}},
         -15,
         43,
         false},
        {"negative sensor number skipped", {tgRow(-1, 0, 3)}, {}, {}, -3, 8, false},
        {"location trimmed, empty falls back",
         {tgRow(0, 0, 1), tgRow(2, 0, 1)},
         {tgSensor(0, "  Камера  ", {}, {}), tgSensor(2, "   ", {}, {})},
         {{0, "Камера", {{0}}}, {2, "Датчик 2", {{0}}}},
         -3,
         8,
         true},
        {"limits widen the axis",
         {tgRow(4, 0, 20)},
         {tgSensor(4, "Зал", -5.5, 35)},
         {{4, "Зал", {{0}}}},
         -8.5,
         38,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TThermodeChartData d = buildThermodeChart(c.rows, c.sensors);
        // A fatal check, because the loop below indexes both lists by the same position.
        ASSERT_EQ(d.lines.size(), c.lines.size());
        for (size_t i = 0; i < d.lines.size(); ++i) {
            EXPECT_EQ(d.lines[i].thermodeNo, c.lines[i].no);
            EXPECT_EQ(d.lines[i].title, QString::fromUtf8(c.lines[i].title));
            EXPECT_EQ(tgRuns(d.lines[i]), c.lines[i].runs);
            // The colour follows the position among the drawn lines and not the sensor number:
            // sensor 3 alone on the chart still gets shade 0.
            EXPECT_EQ(d.lines[i].color, TfmThermodeGraph::shadeColor(int(i)));
        }
        EXPECT_DOUBLE_EQ(d.axisMin, c.axisMin);
        EXPECT_DOUBLE_EQ(d.axisMax, c.axisMax);
        EXPECT_EQ(d.legendVisible, c.legend);
    }
}

// Each limit is level from the sensor's first reading in the period to its
// last, whatever breaks lie between; a sensor without a limit has no line.
TEST(ThermodeChartBuilder, LimitLinesSpanEachSensorsOwnReadings)
{
    // Sensor 1 is silent from minute 30 to 200, so its temperature line breaks there, while its
    // limits run unbroken from 0 to 200. Sensor 2 starts later, and its limit covers 100 to 110
    // rather than the whole period.
    const TThermodeChartData d = buildThermodeChart(
        {tgRow(1, 0, 4), tgRow(1, 30, 5), tgRow(1, 200, 6), tgRow(2, 100, 20), tgRow(2, 110, 21)},
        {tgSensor(1, "Холодильник", 2, 8), tgSensor(2, "Зал", {}, 35)});
    ASSERT_EQ(d.lines.size(), 2u);
    using Limit = std::vector<std::pair<qint64, double>>;
    EXPECT_EQ(tgLimit(d.lines[0].minLine), (Limit{{0, 2}, {200, 2}}));
    EXPECT_EQ(tgLimit(d.lines[0].maxLine), (Limit{{0, 8}, {200, 8}}));
    EXPECT_TRUE(d.lines[1].minLine.isEmpty());
    EXPECT_EQ(tgLimit(d.lines[1].maxLine), (Limit{{100, 35}, {110, 35}}));
    EXPECT_TRUE(d.legendVisible);
    // The upper limit of 35 lies above the highest reading, 21, so it decides the axis: 35 + 3 =
    // 38.
    EXPECT_DOUBLE_EQ(d.axisMax, 38);
}

// The terminal's own sensors fill the numbers no port sensor takes: sensor 2
// without a port row gets its location and its setting's limits.
TEST(ThermodeChartBuilder, TheTerminalsOwnSensorsStandInWhereNoPortSensorHasTheirNumber)
{
    // The list is extended in place. The terminal's sensor 1 is dropped because the port's sensor
    // 1 is there already; 2 and 3 are added, the latter even without a location or limits, which
    // makes three.
    std::vector<TThermodeSensor> sensors{tgSensor(1, "Порт 1", 0, 10)};
    addTerminalThermodeSensors(sensors, {tgSensor(1, "Свой 1", 5, 6), tgSensor(2, "Холодильная камера", 2, 8),
                                         tgSensor(3, "", {}, {})});
    ASSERT_EQ(sensors.size(), 3u);
    EXPECT_EQ(sensors[0].location, QStringLiteral("Порт 1"));
    const TThermodeChartData d = buildThermodeChart({tgRow(2, 0, 5)}, sensors);
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0].title, QStringLiteral("Холодильная камера"));
    // A single reading is both the first and the last, so the limit line has two points at the
    // same minute instead of being left out.
    EXPECT_EQ(tgLimit(d.lines[0].minLine), (std::vector<std::pair<qint64, double>>{{0, 2}, {0, 2}}));
    EXPECT_FALSE(d.legendVisible);
}

// The index picks one of five base colours by its remainder and a darkening round by its quotient;
// a round keeps about three quarters of the brightness. Blue goes 255, 191, 143 for indexes 0, 5
// and 10, and 14 is the fifth colour in the third round.
TEST(ThermodeChartBuilder, ShadeColorDarkensEachRoundOfFive)
{
    const struct {
        int i;
        QColor color;
    } cases[] = {
        {0, QColor(0, 0, 255)},   {1, QColor(255, 0, 0)},   {2, QColor(0, 255, 0)}, {3, QColor(255, 0, 255)},
        {4, QColor(0, 255, 255)}, {5, QColor(0, 0, 191)},   {6, QColor(191, 0, 0)}, {10, QColor(0, 0, 143)},
        {11, QColor(143, 0, 0)},  {14, QColor(0, 143, 143)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmThermodeGraph::shadeColor(c.i), c.color) << c.i;
}

// Between two readings a corner is put at the new time with the old value, so n readings become 2n
// - 1 points. The three here become five: (10, 1) holds the first value until the second reading
// at (10, 3). No readings and a single one come back unchanged.
TEST(ThermodeChartBuilder, StairsHoldEachReadingUntilTheNext)
{
    EXPECT_TRUE(thermodeStairs({}).isEmpty());
    EXPECT_EQ(thermodeStairs({QPointF(0, 1)}), (QList<QPointF>{QPointF(0, 1)}));
    EXPECT_EQ(thermodeStairs({QPointF(0, 1), QPointF(10, 3), QPointF(20, 2)}),
              (QList<QPointF>{QPointF(0, 1), QPointF(10, 1), QPointF(10, 3), QPointF(20, 3), QPointF(20, 2)}));
}

// The window draws each sensor's runs with its pen, one legend entry per
// sensor, the limits dash-dot outside the legend; markers and stairs change
// the temperature lines only.
TEST(ThermodeGraphWindow, DrawsRunsLimitsLegendAndTheButtonsStyles)
{
    TfmThermodeGraph form(nullptr);
    // The checks below turn the event loop, in which a running timer could fire and change the
    // window between drawing and checking.
    form.Timer1->stop();
    form.show();
    // Pending events are handled first so that the legend is up to date. Hidden markers are left
    // out, which is how the limit series are shown to stay outside the legend.
    const auto visibleNames = [&] {
        QApplication::processEvents();
        QStringList names;
        for (QLegendMarker* m : form.Chart->legend()->markers())
            if (m->isVisible())
                names << m->label();
        return names;
    };
    // The 120 minutes between the first two readings of sensor 1 split it into the runs {0} and
    // {120, 130}; sensor 2 has one run. Only sensor 1 has limits, so there are two limit series,
    // and the reading of 20 puts the axis top at 23.
    form.draw(buildThermodeChart({tgRow(1, 0, 4), tgRow(1, 120, 5), tgRow(1, 130, 6), tgRow(2, 0, 20)},
                                 {tgSensor(1, "Холодильник", 2, 8)}));
    ASSERT_EQ(form.lineSeries.size(), 2u);
    ASSERT_EQ(form.limitSeries.size(), 2u);
    const std::vector<TChartRuns::TLine>& lines = form.runs->lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].runs.size(), 2u);
    ASSERT_EQ(lines[1].runs.size(), 1u);
    EXPECT_TRUE(form.Chart->legend()->isVisible());
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Холодильник"), QStringLiteral("Датчик 2")}));
    for (QLineSeries* s : form.limitSeries) {
        EXPECT_EQ(s->pen().style(), Qt::DashDotLine);
        EXPECT_EQ(s->pen().color(), QColor(0, 0, 255));
    }
    EXPECT_EQ(lines[1].pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(lines[0].pen.width(), 2);
    EXPECT_EQ(lines[0].pen, form.lineSeries[0]->pen());
    // The series holds no points of its own: it supplies the pen and the legend entry, while the
    // points to paint are kept in runs. A chart series filled as well would draw the line twice.
    EXPECT_EQ(form.lineSeries[0]->count(), 0);
    EXPECT_DOUBLE_EQ(form.axisY->min(), -3);
    EXPECT_DOUBLE_EQ(form.axisY->max(), 23);

    // Checking the button by code restyles at once, without a new call of draw. The lines are
    // asked for again after each press, so the checks do not rely on the earlier reference
    // surviving the redraw.
    form.btStair->setChecked(true);
    EXPECT_EQ(form.runs->lines()[0].runs[1].size(), 3); // 120, then the step at 130 and 130
    EXPECT_EQ(form.limitSeries[0]->count(), 2);
    EXPECT_EQ(form.runs->lines()[0].markerSize, 0);
    form.btDot->setChecked(true);
    EXPECT_GT(form.runs->lines()[0].markerSize, 0);
    EXPECT_TRUE(form.lineSeries[0]->pointsVisible());
    EXPECT_FALSE(form.limitSeries[0]->pointsVisible());
    form.btStair->setChecked(false);
    EXPECT_EQ(form.runs->lines()[0].runs[1].size(), 2);

    // One sensor: no legend; drawing again leaves nothing of before.
    form.draw(buildThermodeChart({tgRow(5, 0, 4)}, {}));
    EXPECT_FALSE(form.Chart->legend()->isVisible());
    EXPECT_EQ(form.lineSeries.size(), 1u);
    ASSERT_EQ(form.runs->lines().size(), 1u);
    EXPECT_EQ(form.runs->lines()[0].runs.size(), 1u);
    EXPECT_TRUE(form.limitSeries.empty());
    // Counts what the chart itself holds and not the form's own lists, so a series dropped from
    // the lists but left in the chart would be noticed.
    EXPECT_EQ(form.Chart->series().size(), 1);

    form.copyChart();
    EXPECT_FALSE(QApplication::clipboard()->pixmap().isNull());
    form.reject();
}

// Three sensors over a month, a reading every two minutes with 80 minutes of
// silence every second day: far more points than columns. Each run is drawn
// with the few points its columns show, plain or as stairs, and every column
// shows what the whole run would, after the first layout and after a zoom.
TEST(ThermodeGraphWindow, DrawsEachRunAsItsPixelColumnsShowTheWholeRun)
{
    std::vector<TThermodeLogRow> rows;
    // 30 * 720 steps of two minutes make 30 days. In every block of 1440 steps, two days, the
    // first 40 are left out, so the next reading comes 82 minutes after the last one, enough for a
    // break. That gives 15 runs of 1400 points for each sensor. The values climb in steps of 13
    // tenths modulo 40, so neighbouring points differ and a column has a real spread to show.
    for (int sensor = 0; sensor < 3; ++sensor)
        for (int step = 0; step < 30 * 720; ++step)
            if (step % 1440 >= 40)
                rows.push_back(tgRow(sensor, qint64(step) * 2, sensor * 3 + ((step * 13) % 40) / 10.0));
    const TThermodeChartData data = buildThermodeChart(rows, {tgSensor(1, "Холодильник", 2, 8)});
    ASSERT_EQ(data.lines.size(), 3u);
    ASSERT_EQ(data.lines[0].runs.size(), 15u);

    TfmThermodeGraph form(nullptr);
    form.Timer1->stop();
    form.resize(900, 500);
    form.show();
    form.draw(data);
    // The plot area gets its final width during layout, and the number of columns depends on that
    // width.
    QApplication::processEvents();

    // Compares the drawn points with the full run column by column, on the columns the form
    // currently uses. It has to be called after the layout has settled, since it reads the plot
    // area's width at that moment.
    const auto expectSamePicture = [&](const char* when) {
        SCOPED_TRACE(when);
        const TChartColumns& columns = form.shownColumns();
        // A fraction of a pixel at the right edge counts as a whole column, so a width of 700.2
        // would need 701.
        EXPECT_EQ(columns.columns(), int(std::ceil(form.Chart->plotArea().width())));
        qsizetype shown = 0, all = 0;
        ASSERT_EQ(form.runs->lines().size(), data.lines.size());
        for (size_t l = 0; l < data.lines.size(); ++l) {
            const std::vector<QList<QPointF>>& runs = data.lines[l].runs;
            const std::vector<QList<QPointF>>& drawnRuns = form.runs->lines()[l].runs;
            // The breaks stay: each run drawn on its own.
            ASSERT_EQ(drawnRuns.size(), runs.size()) << "sensor " << l;
            for (size_t i = 0; i < runs.size(); ++i) {
                // The stairs are built from the complete run before comparing. Corners taken from
                // already thinned points could hold a value over the wrong stretch of time.
                const QList<QPointF> whole = form.btStair->isChecked() ? thermodeStairs(runs[i]) : runs[i];
                const QList<QPointF>& points = drawnRuns[i];
                EXPECT_EQ(columnPicture(columns, points), columnPicture(columns, whole))
                    << "sensor " << l << ", run " << i;
                shown += points.size();
                all += whole.size();
            }
        }
        // Equal pictures alone would also pass if nothing were thinned, so fewer than a quarter of
        // the points may remain.
        EXPECT_LT(shown * 4, all);
    };
    expectSamePicture("opened");
    form.btStair->setChecked(true);
    expectSamePicture("as stairs");
    // Two days now fill the width that held a month, so a column covers far less time. Points
    // picked for the old columns would no longer give the same picture.
    form.axisX->setRange(kTgT0.addDays(1), kTgT0.addDays(3));
    QApplication::processEvents();
    expectSamePicture("zoomed into two days");
    // The limits stay two points across the sensor's span.
    ASSERT_EQ(form.limitSeries.size(), 2u);
    EXPECT_EQ(form.limitSeries[0]->count(), 2);
    form.reject();
}
