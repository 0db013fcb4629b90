#include "fleet/link/fmGSMSignal.h"

#include "fleet/tests/ChartPicture.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace zx;

namespace {

const QDateTime kGsT0(QDate(2024, 5, 1), QTime(8, 0));

// A row `seconds` after the start; -1000 for a measure the terminal did not give.
TGSMLogRow gsRow(qint64 seconds, double signal, double echo)
{
    TGSMLogRow r;
    r.x = double(kGsT0.addSecs(seconds).toMSecsSinceEpoch());
    if (signal != -1000)
        r.signal = signal;
    if (echo != -1000)
        r.echo = echo;
    return r;
}

// Each run as the seconds of its points after the start.
std::vector<std::vector<qint64>> gsRuns(const std::vector<QList<QPointF>>& runs)
{
    std::vector<std::vector<qint64>> out;
    for (const QList<QPointF>& run : runs) {
        out.emplace_back();
        for (const QPointF& p : run)
            out.back().push_back((qint64(p.x()) - kGsT0.toMSecsSinceEpoch()) / 1000);
    }
    return out;
}

constexpr double kGsNone = -1000;

} // namespace

TEST(GSMChartBuilder, BreaksEachMeasureAfterMoreThanAnHourOfSilence)
{
    using Runs = std::vector<std::vector<qint64>>;
    const struct {
        const char* name;
        std::vector<TGSMLogRow> rows;
        Runs signal, echo;
        bool referenceLines;
    } cases[] = {
        {"empty", {}, {}, {}, false},
        {"one row", {gsRow(0, -70, 2)}, {{0}}, {{0}}, false},
        {"an hour exactly joins", {gsRow(0, -70, 2), gsRow(3600, -72, 3)}, {{0, 3600}}, {{0, 3600}}, true},
        {"an hour and a second breaks",
         {gsRow(0, -70, 2), gsRow(3601, -72, 3), gsRow(3700, -71, 1)},
         {{0}, {3601, 3700}},
         {{0}, {3601, 3700}},
         true},
        // A silent row is no point: the next one is measured from the
        // measure's own last point, not from the row in between.
        {"nulls per measure",
         {gsRow(0, -70, 2), gsRow(1800, kGsNone, 2), gsRow(4000, -75, 2)},
         {{0}, {4000}},
         {{0, 1800, 4000}},
         true},
        {"echo only", {gsRow(0, kGsNone, 1), gsRow(600, kGsNone, 2)}, {}, {{0, 600}}, true},
        // Nothing measured, yet the period is there for the levels.
        {"only nulls", {gsRow(0, kGsNone, kGsNone), gsRow(600, kGsNone, kGsNone)}, {}, {}, true},
        {"two rows at one moment", {gsRow(0, -70, 2), gsRow(0, -71, 2)}, {{0, 0}}, {{0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TGSMChartData d = buildGSMChart(c.rows);
        EXPECT_EQ(gsRuns(d.signal), c.signal);
        EXPECT_EQ(gsRuns(d.echo), c.echo);
        EXPECT_EQ(d.referenceLines, c.referenceLines);
        if (!c.rows.empty()) {
            EXPECT_EQ(d.first, c.rows.front().x);
            EXPECT_EQ(d.last, c.rows.back().x);
        }
    }
}

TEST(GSMChartBuilder, SignalValuesArePlottedAsGiven)
{
    const TGSMChartData d = buildGSMChart({gsRow(0, -113, 0.5), gsRow(60, -51, 120)});
    ASSERT_EQ(d.signal.size(), 1u);
    EXPECT_EQ(d.signal[0][0].y(), -113);
    EXPECT_EQ(d.signal[0][1].y(), -51);
    EXPECT_EQ(d.echo[0][1].y(), 120);
}

// One legend entry per measure however many runs it breaks into; the four
// levels only across a real period, never in the legend; the axis fixed.
TEST(GSMSignalWindow, DrawsRunsOfOneColourWithOneLegendEntryAndTheLevelsOutsideIt)
{
    TfmGSMSignal form(nullptr);
    form.Timer1->stop();
    form.show();
    // The legend settles what it shows once events ran.
    const auto visibleNames = [&] {
        QApplication::processEvents();
        QStringList names;
        for (QLegendMarker* m : form.Chart->legend()->markers())
            if (m->isVisible())
                names << m->label();
        return names;
    };
    const QStringList both = {QStringLiteral("Сигнал, dBm"), QStringLiteral("Время отклика, сек.")};

    form.draw(buildGSMChart({gsRow(0, -70, 2), gsRow(5000, -72, 3), gsRow(9000, -73, 3), gsRow(9060, -74, 4)}));
    EXPECT_EQ(form.signalRuns().size(), 3u);
    EXPECT_EQ(form.echoRuns().size(), 3u);
    EXPECT_EQ(visibleNames(), both);
    // The runs are drawn with their measure's pen, points shown.
    EXPECT_EQ(form.signalSeries->color(), QColor(255, 0, 255));
    EXPECT_EQ(form.echoSeries->color(), QColor(128, 128, 255));
    ASSERT_EQ(form.runs->lines().size(), 2u);
    EXPECT_EQ(form.runs->lines()[0].pen, form.signalSeries->pen());
    EXPECT_EQ(form.runs->lines()[1].pen, form.echoSeries->pen());
    EXPECT_GT(form.runs->lines()[0].markerSize, 0);
    // The measures' own series only name them.
    EXPECT_EQ(form.signalSeries->count(), 0);
    EXPECT_EQ(form.echoSeries->count(), 0);
    ASSERT_EQ(form.referenceSeries.size(), 4u);
    const double levels[] = {-113, -57, 120, 0};
    for (size_t i = 0; i < 4; ++i) {
        QLineSeries* s = form.referenceSeries[i];
        EXPECT_EQ(s->pen().style(), Qt::DashDotLine);
        ASSERT_EQ(s->count(), 2);
        EXPECT_EQ(s->at(0).y(), levels[i]);
        EXPECT_EQ(s->at(1).y(), levels[i]);
        EXPECT_EQ(qint64(s->at(0).x()), kGsT0.toMSecsSinceEpoch());
        EXPECT_EQ(qint64(s->at(1).x()), kGsT0.addSecs(9060).toMSecsSinceEpoch());
    }
    EXPECT_EQ(form.axisY->min(), -120);
    EXPECT_EQ(form.axisY->max(), 125);

    // One row: no period, no levels; an empty log: an empty chart that
    // still names both measures. Drawing again leaves nothing of before.
    form.draw(buildGSMChart({gsRow(0, -70, 2)}));
    EXPECT_TRUE(form.referenceSeries.empty());
    EXPECT_EQ(form.signalRuns().size(), 1u);
    form.draw(buildGSMChart({}));
    EXPECT_TRUE(form.referenceSeries.empty());
    EXPECT_TRUE(form.signalRuns().empty());
    EXPECT_TRUE(form.echoRuns().empty());
    EXPECT_EQ(form.Chart->series().size(), 2);
    EXPECT_EQ(visibleNames(), both);
}

// Ten days of a row a minute with an hour and a half of silence every day
// and the signal missing now and then: far more points than columns. Each
// run is drawn with the few points its columns show, and every column shows
// what the whole run would: after the first layout, after a zoom into a day
// and after a resize.
TEST(GSMSignalWindow, DrawsEachRunAsItsPixelColumnsShowTheWholeRun)
{
    std::vector<TGSMLogRow> rows;
    for (int minute = 0; minute < 10 * 24 * 60; ++minute)
        if (minute % 1440 < 1350)
            rows.push_back(gsRow(qint64(minute) * 60, minute % 97 == 5 ? kGsNone : -60 - (minute * 7) % 41,
                                 1 + (minute % 30) / 10.0));
    const TGSMChartData data = buildGSMChart(rows);
    ASSERT_EQ(data.signal.size(), 10u);

    TfmGSMSignal form(nullptr);
    form.Timer1->stop();
    form.resize(900, 500);
    form.show();
    form.draw(data);
    QApplication::processEvents();

    const auto expectSamePicture = [&](const char* when) {
        SCOPED_TRACE(when);
        const TChartColumns& columns = form.shownColumns();
        // The columns are the plot area's own, once it was laid out.
        EXPECT_EQ(columns.columns(), int(std::ceil(form.Chart->plotArea().width())));
        qsizetype shown = 0, all = 0;
        for (const auto& [runs, drawn] : {std::pair{&data.signal, &form.signalRuns()}, {&data.echo, &form.echoRuns()}}) {
            // The breaks stay: each run drawn on its own.
            EXPECT_EQ(drawn->size(), runs->size());
            if (drawn->size() != runs->size())
                continue;
            for (size_t i = 0; i < runs->size(); ++i) {
                const QList<QPointF>& points = (*drawn)[i];
                EXPECT_EQ(columnPicture(columns, points), columnPicture(columns, (*runs)[i])) << "run " << i;
                shown += points.size();
                all += (*runs)[i].size();
            }
        }
        return std::pair{shown, all};
    };
    const auto [shown, all] = expectSamePicture("opened");
    EXPECT_LT(shown * 4, all);
    ASSERT_EQ(form.referenceSeries.size(), 4u);
    EXPECT_EQ(form.referenceSeries[0]->count(), 2);

    // The fourth day's run, drawn at a finer grain once it fills the chart.
    const qsizetype before = form.signalRuns()[3].size();
    form.axisX->setRange(kGsT0.addDays(3), kGsT0.addDays(4));
    QApplication::processEvents();
    expectSamePicture("zoomed into a day");
    EXPECT_GT(form.signalRuns()[3].size(), 4 * before);

    form.resize(500, 400);
    QApplication::processEvents();
    expectSamePicture("resized");
}
