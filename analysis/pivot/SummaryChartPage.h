#pragma once

#include "analysis/pivot/SummaryChart.h"

#include <QHash>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

class QAbstractSeries;
class QAction;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineEdit;
class QSplitter;
class QToolBar;
class QTreeWidget;

namespace zx {

class TDataSet;
class TFmInterface;

// The page "График" of the pivot window: the outermost groups of the result
// tree as bars, a pie or a line over dates, of the indicators checked in
// "Показатели".
class TSummaryChartPage : public QWidget {
    Q_OBJECT
public:
    explicit TSummaryChartPage(QWidget* parent = nullptr);

    // The button states and the panel width stored under the descriptor.
    void loadState(TFmInterface* fi);
    void storeState(TFmInterface* fi) const;
    // The chart settings document ("xmlFields").
    void setSettings(const TXmlElement& settings) { m_settings = settings; }
    const TXmlElement& settings() const { return m_settings; }

    // After each load of the tree: the list again, the chart to be built.
    void fillIndicators(const TSummaryShape& shape, const TSummaryResultTree& tree, const TDataSet* result,
                        bool firstYIsDate);
    // The list into the settings document.
    void storeIndicators();
    void buildChart();
    // Builds when not built since the last load.
    void ensureBuilt();
    // The page became the shown one (or stopped being it): a chart not
    // built since the last load is built now.
    void setActive(bool active);

    const std::vector<TSummaryIndicator>& indicators() const { return m_indicators; }
    void setIndicatorChecked(const QString& alias, bool on);
    void setFocusedIndicator(const QString& alias);
    const TSummaryChartData& chartData() const { return m_data; }
    int buildCount() const { return m_buildCount; }
    bool built() const { return m_built; }
    QAction* button(const QString& name) const { return m_buttons.value(name); }
    // A click on a button as the user makes it.
    void click(const QString& name);
    QChart* chart() const;
    QChartView* chartView() const { return m_view; }
    QTreeWidget* fieldsList() const { return m_fields; }
    const TSummaryMarks& marks() const { return m_marks; }
    // The marks over the bars or the line points, as drawn.
    QStringList pointMarks() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addButton(const char* name, const QString& hint, bool checkable);
    void modeClicked(QAction* pressed);
    void marksClicked(TSummaryMarks::Button which, bool pressed);
    void applyMarks();
    // Puts the marks of the bars and line points where the plot has them now.
    void placeMarks();
    void refillList();
    void takeCoeff();
    QString focusedAlias() const;
    TSummaryChartMode mode() const;

    QToolBar* m_bar = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_panel = nullptr;
    QTreeWidget* m_fields = nullptr;
    QLineEdit* edCoeff = nullptr;
    QChartView* m_view = nullptr;
    QHash<QString, QAction*> m_buttons;
    TXmlElement m_settings{QStringLiteral("root")};
    std::vector<TSummaryIndicator> m_indicators;
    const TDataSet* m_result = nullptr;
    TSummaryChartOptions m_options;
    TSummaryChartData m_data;
    TSummaryMarks m_marks;
    // Drawn by the page, not by the series: a series can only print its
    // values; each goes with the series and point it marks.
    struct TPointMark {
        QGraphicsSimpleTextItem* item = nullptr;
        QAbstractSeries* series = nullptr;
        int set = 0;
        int sets = 1;
        QPointF at;
    };
    std::vector<TPointMark> m_pointMarks;
    QTimer m_checkTimer;
    bool m_built = false;
    bool m_active = false;
    bool m_filling = false;
    bool m_listOpen = false;
    int m_buildCount = 0;
};

} // namespace zx
