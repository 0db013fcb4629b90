#pragma once

#include "core/data/JTable.h"
#include "fleet/link/ChartColumns.h"
#include "fleet/link/ChartRuns.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointF>

#include <optional>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;

namespace zx {

// One row of a terminal's link log, its time x in milliseconds since the
// epoch: empty where the terminal said nothing.
struct TGSMLogRow {
    double x = 0;
    std::optional<double> signal;
    std::optional<double> echo;
};

// Adds the point (x in milliseconds since the epoch) to the last run of a
// measure, or starts a new run when it comes more than an hour after that
// run's last point: a device that was silent shows a gap, not a line across
// it. The charts of a terminal's measures share this rule.
void appendChartRunPoint(std::vector<QList<QPointF>>& runs, double x, double y);

// What the chart draws, x in milliseconds since the epoch. A line runs on
// while the next point comes within an hour of the one before it in the same
// measure; a longer silence starts a new run, so a terminal that was off line
// shows a gap instead of a line across it.
struct TGSMChartData {
    std::vector<QList<QPointF>> signal;
    std::vector<QList<QPointF>> echo;
    // The levels the measures are judged by, drawn across the whole period
    // when it is longer than an instant.
    bool referenceLines = false;
    double first = 0;
    double last = 0;
};
TGSMChartData buildGSMChart(const std::vector<TGSMLogRow>& rows);

// A month of a terminal's signal level and response time.
class TfmGSMSignal : public QDialog {
    Q_OBJECT
public:
    explicit TfmGSMSignal(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmGSMSignal() override;

    // Given by the opener before the window is shown.
    int terminalId = 0;

    // Opens the chart of the terminal modally.
    static void showFor(TJTransport* connection, int terminalId, QWidget* parent);

    // Reads the month and draws it; raises the server's error.
    void loadSignal();
    // The timer's work: a failed query closes the window and is shown.
    void Timer1Timer();

    // The month's start; tests fix the clock.
    static std::function<QDateTime()>& nowProvider();

    // Draws ready data, the rows as they came or a builder's result: each
    // run as the plot area's pixel columns can show it, again whenever the
    // time axis is zoomed or the plot area resized.
    void draw(const TGSMChartData& data);
    // The columns the runs are drawn over now.
    const TChartColumns& shownColumns() const { return m_columns; }
    // The runs of each measure as they are drawn now.
    const std::vector<QList<QPointF>>& signalRuns() const;
    const std::vector<QList<QPointF>>& echoRuns() const;

    TJTable table;
    QChartView* chartView = nullptr;
    QChart* Chart = nullptr;
    QDateTimeAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;
    // The four levels, then the signal and the response time: the measures'
    // series hold no points, they name the measures in the legend and give
    // their runs the pen.
    std::vector<QLineSeries*> referenceSeries;
    QLineSeries* signalSeries = nullptr;
    QLineSeries* echoSeries = nullptr;
    // The runs of the signal (its first line) and the response time.
    TChartRuns* runs = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void unregister();
    QLineSeries* addSeries(const QString& name, const QColor& color, bool inLegend);
    void showColumns();

    TJTransport* m_connection = nullptr;
    bool m_registered = false;
    TGSMChartData m_data;
    TChartColumns m_columns;
    bool m_drawing = false;
};

} // namespace zx
