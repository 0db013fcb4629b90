#pragma once

#include "core/data/JTable.h"
#include "fleet/link/ChartColumns.h"
#include "fleet/link/ChartRuns.h"

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointF>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QToolBar;
class QValueAxis;

namespace zx {

class TDateInterval;
class TJTransport;

// One measured temperature as the log holds it, its time x in milliseconds
// since the epoch.
struct TThermodeLogRow {
    double x = 0;
    int thermodeNo = 0;
    double temperature = 0;
};

// A sensor the chart can name and draw the limits of.
struct TThermodeSensor {
    int thermodeNo = 0;
    QString location;
    std::optional<double> minTemperature;
    std::optional<double> maxTemperature;
};

// The sensors on the terminal's ports, then its own three in place of those
// whose number no port sensor takes.
void addTerminalThermodeSensors(std::vector<TThermodeSensor>& sensors, const std::array<TThermodeSensor, 3>& own);

// One sensor's line, x in milliseconds since the epoch: its runs (a silence
// of more than an hour starts a new one) and its limits, each a horizontal
// line over the sensor's time span.
struct TThermodeLine {
    int thermodeNo = 0;
    QString title;
    QColor color;
    std::vector<QList<QPointF>> runs;
    QList<QPointF> minLine;
    QList<QPointF> maxLine;
};

struct TThermodeChartData {
    std::vector<TThermodeLine> lines;
    // The left axis: every reading and limit and at least 0 to 5, with three
    // degrees to spare on each side.
    double axisMin = -3;
    double axisMax = 8;
    bool legendVisible = false;
};

// Log rows in the order of the sensor and then the time. Sensors numbered
// outside 0 to 9 get no line, though their readings still widen the axis.
TThermodeChartData buildThermodeChart(const std::vector<TThermodeLogRow>& rows,
                                      const std::vector<TThermodeSensor>& sensors);

// A run drawn as stairs: each reading holds until the next one.
QList<QPointF> thermodeStairs(const QList<QPointF>& run);

// A terminal's measured temperatures over a period, with its sensors' limits.
class TfmThermodeGraph : public QDialog {
    Q_OBJECT
public:
    explicit TfmThermodeGraph(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmThermodeGraph() override;

    // Shows the chart of the terminal modally.
    static void execute(TJTransport* connection, int terminalId, QWidget* parent);

    // The colour of the sensor line number i (from 0): five colours, each
    // round of five a quarter darker than the one before.
    static QColor shadeColor(int i);

    // Given by the opener before the window is shown.
    int terminalId = 0;

    // Reads the period's rows in one batch and draws them; raises the
    // server's error, the chart keeping what it showed.
    void buildChart();
    // Each run as the plot area's pixel columns can show it, again whenever
    // the time axis is zoomed or the plot area resized.
    void draw(const TThermodeChartData& data);
    // Markers and stairs of the temperature lines as the buttons say.
    void applyLineStyle();
    // The columns the runs are drawn over now.
    const TChartColumns& shownColumns() const { return m_columns; }
    void copyChart();

    TJTable tbLog;
    TJTable tbSensors;
    TJTable tbLimits;

    TDateInterval* edDate = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* btRefresh = nullptr;
    QAction* btDot = nullptr;
    QAction* btStair = nullptr;
    QAction* btCopy = nullptr;
    QChartView* chartView = nullptr;
    QChart* Chart = nullptr;
    QDateTimeAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;
    QTimer* Timer1 = nullptr;

    // Per sensor, the series that names it in the legend and gives its runs
    // the pen (it holds no points), and the limit lines.
    std::vector<QLineSeries*> lineSeries;
    std::vector<QLineSeries*> limitSeries;
    // The sensors' runs as they are drawn now, a line per sensor.
    TChartRuns* runs = nullptr;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void storeSettings();
    void unregister();
    void showColumns();

    TJTransport* m_connection = nullptr;
    TThermodeChartData m_data;
    TChartColumns m_columns;
    bool m_drawing = false;
    bool m_loading = false;
    bool m_registered = false;
};

} // namespace zx
