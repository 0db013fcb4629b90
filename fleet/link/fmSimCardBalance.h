#pragma once

#include "core/data/JTable.h"
#include "fleet/link/SimBalanceForecast.h"

#include <QDialog>

#include <memory>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QMenu;
class QScatterSeries;
class QTimer;
class QValueAxis;

namespace zx {

class GridLayoutModel;
class GridView;
class TDateInterval;

// The balance history of one SIM card: the answers of its operator as a
// chart and a table, what was spent and credited over the period, and the
// day the balance runs out at that rate. The period starts a month back at
// every opening: the window reads the stored period but never writes it.
class TfmSimCardBalance : public QDialog {
    Q_OBJECT
public:
    explicit TfmSimCardBalance(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmSimCardBalance() override;

    // Given by the opener before the window is shown.
    int simCardId = 0;

    // Opens the history of the card modally, titled with its phone.
    static void showFor(TJTransport* connection, int simCardId, const QString& phone, QWidget* parent);

    // Reads the period's answers and redraws everything from them.
    void loadBalance();

    // Tab-separated text of the table, as "Копировать таблицу" puts it on
    // the clipboard.
    void copyTable();
    // The chart as a picture on the clipboard.
    void copyChart();

    // The clock the forecast measures "today" by; tests fix it.
    static std::function<QDateTime()>& nowProvider();

    TJTable table;
    TDateInterval* dateInterval = nullptr;
    QChartView* chartView = nullptr;
    QChart* Chart = nullptr;
    // The line, its points, and the points where the balance rose.
    QLineSeries* series = nullptr;
    QScatterSeries* points = nullptr;
    QScatterSeries* topUps = nullptr;
    QDateTimeAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;
    GridView* grid = nullptr;
    QLabel* lbSpent = nullptr;
    QLabel* lbCredited = nullptr;
    QLabel* lbForecast = nullptr;
    QMenu* pmChart = nullptr;
    QMenu* pmGrid = nullptr;
    QTimer* Timer1 = nullptr;
    bool ready() const { return m_ready; }
    const TSimBalanceSums& sums() const { return m_sums; }

protected:
    void done(int result) override;

private:
    void periodChanged();
    void unregister();

    TJTransport* m_connection = nullptr;
    std::unique_ptr<GridLayoutModel> m_layout;
    TSimBalanceSums m_sums;
    bool m_ready = false;
    bool m_registered = false;
};

} // namespace zx
