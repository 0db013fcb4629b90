#pragma once

#include "core/data/JTable.h"
#include "framework/base/FormRights.h"
#include "framework/base/InternalForm.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDraw.h"
#include "logistics/plan/ServiceSheduleQueries.h"

#include <QHash>
#include <QModelIndex>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDateInterval;
class TFmInterface;
class TJClient;
class TWorkerThread;
class TfmServiceShedule;
class TPlanDayDelegate;
class TPlanStateDelegate;
class TServiceSheduleCommands;
class TServiceSheduleDetail;

// Keeps the service plan live: every few seconds it sends the plan's nine
// statements as one versioned batch on a connection of its own, recomputes
// the plan off the interface thread when some table changed (or a minute
// passed: today's column and the overdue marks follow the clock) and hands
// the changed tables and the plan over in one synchronised step.
class TServiceSheduleRefreshThread {
public:
    TServiceSheduleRefreshThread(TfmServiceShedule* form, const TJClient* connection);
    ~TServiceSheduleRefreshThread();
    TServiceSheduleRefreshThread(const TServiceSheduleRefreshThread&) = delete;
    TServiceSheduleRefreshThread& operator=(const TServiceSheduleRefreshThread&) = delete;

    void start();
    bool started() const { return m_worker != nullptr; }
    void terminate();
    bool finished() const;
    // A saved record the plan reads: the next cycle starts within a sleep step.
    void refreshNow() { m_refreshNow = true; }
    bool refreshRequested() const { return m_refreshNow.load(); }

    // For tests: version batches sent, computations, results dropped because
    // the period or subdivision moved meanwhile.
    int batches() const { return m_batches.load(); }
    // Batches prepared and on their way (counted before they are sent).
    int sent() const { return m_sent.load(); }
    int computations() const { return m_computations.load(); }
    // Cycles that asked the form for their statements, whether it gave them
    // or had nothing for the thread to load.
    int asked() const { return m_asked.load(); }
    int dropped() const { return m_dropped.load(); }
    // Batches that brought the rows of statement i (in the order of
    // sourceTables): the server runs a statement of the batch only when a
    // table it reads changed, so an untouched statement costs no read.
    int reads(int statement) const { return m_reads[size_t(statement)].load(); }

private:
    void execute(TWorkerThread& worker);

    TfmServiceShedule* m_form;
    const TJClient* m_connection;
    std::atomic<bool> m_refreshNow{false};
    std::atomic<int> m_batches{0};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_computations{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_asked{0};
    std::array<std::atomic<int>, 9> m_reads{};
    // Last: stopped before anything its body reaches goes.
    std::unique_ptr<TWorkerThread> m_worker;
};

// "План-график обслуживания": one row per point of sale, one narrow column
// per day of a period of at most 100 days, each cell telling what the
// point's schedule and the waybills planned and what was done.
class TfmServiceShedule : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmServiceShedule";
    static void registerClass();

    explicit TfmServiceShedule(QWidget* parent = nullptr);
    ~TfmServiceShedule() override;

    // ---- Data
    TJTable tbSubdivision;
    TJTable tbPoint, tbVM, tbHoliday, tbDocWaybillTrip, tbVmService, tbVmPlacing, tbVmRemoval, tbServiceRequest,
        tbStep;
    // The plan: the point fields, the operators and one field per day.
    TJTable tbPointSummary;

    // The nine tables in statement order.
    std::array<TJTable*, 9> sourceTables();
    static TServiceSheduleSources sourcesOf(const std::array<TJTable*, 9>& tables);

    // ---- Controls
    QToolBar* tbMain = nullptr;
    TDateInterval* diPoint = nullptr;
    QComboBox* edSubdivision = nullptr;
    QAction* btRefresh = nullptr;
    QAction* btSubdivision = nullptr;
    QAction* btCopy = nullptr;
    QAction* btSettings = nullptr;
    QAction* btNewVmPlacing = nullptr;
    QAction* btNewVmRemoval = nullptr;
    QAction* btNewWaybillVmService = nullptr;
    QAction* btNewServiceRequest = nullptr;
    QAction* btNewDeliveryOrder = nullptr;
    QAction* btNewWaybill = nullptr;
    QAction* btRunStep = nullptr;
    GridView* grPointSummary = nullptr;
    QLabel* lbLegend = nullptr;
    // The tool bar and the legend's toggle beside it.
    QWidget* pnToolBar = nullptr;
    QWidget* pnLegend = nullptr;
    QTabWidget* pnDetail = nullptr;
    // The document commands, the grid's context menu and "Параметры".
    TServiceSheduleCommands* commands = nullptr;

    // ---- State
    TServiceSheduleOptions options;
    int subdivisionId = 0;
    QDate today;
    int firstDay() const { return m_firstDay; }
    int lastDay() const { return m_lastDay; }
    const TPlanDayCounters& counters() const { return m_counters; }
    // The lower-cased tables whose saved records wake the refresh thread.
    const QStringList& tableNames() const { return m_tableNames; }

    // ---- Operations
    void refreshPlan();
    void loadSubdivisions();
    QString getSubdivisionCondition(const QString& column) const;
    // Writes the nine statements and their parameters into the tables from
    // the current period, subdivision and options.
    void prepareQueries(const std::array<TJTable*, 9>& tables);
    static void calculateCells(TDataSet& plan, int firstDay, int lastDay, const TServiceSheduleSources& sources,
                               const TServiceSheduleOptions& options);
    static bool isOverdue(int delayMinutes, double now, double planned)
    {
        return TServiceSheduleCells::isOverdue(delayMinutes, now, planned);
    }
    // Rebuilds the grid from a ready plan (which it takes over) or, without
    // one, from the form's tables.
    void buildGrid(TJTable* ready = nullptr);
    void setSubdivisionGrouping(bool on);
    void copyToClipboard();
    void toggleLegend();
    // The header, footer and cell pictures of the day columns; tests read them.
    int dayTag(const QString& fieldName) const { return m_dayTags.value(fieldName); }
    QString focusedField() const;
    // The machine counts of a grid row: working, error, low product,
    // disconnected, as texts (empty for none).
    using TStateCounts = QStringList;
    TStateCounts stateCounts(const QModelIndex& index) const;
    int slotWidth() const { return m_slotWidth; }

    void updateRights() override {}
    void recordChanged(const QString& tableName, const QString& id) override;

    TServiceSheduleRefreshThread* refreshThread() const { return m_thread.get(); }
    // How often the thread looks at the server; tests shorten it.
    static int& refreshPeriodMs();
    // Results of the thread shown, for tests.
    int handOvers() const { return m_handOvers; }
    int fullLoads() const { return m_fullLoads; }

    // The pages under the plan (its documents, machines and task log).
    TServiceSheduleDetail* detail() const { return m_detail.get(); }
    TFmInterface* entityInterface() const { return fmInterface; }

    // ---- The thread's synchronised steps (interface thread)
    struct TThreadState {
        double date1 = 0, date2 = 0;
        int subdivisionId = 0;
        TServiceSheduleOptions options;
        int firstDay = 0, lastDay = 0;
    };
    bool prepareThreadQueries(const std::array<TJTable*, 9>& tables, TThreadState& state);
    bool threadTablesDiffer(const std::array<TJTable*, 9>& tables) const;
    void applyThreadResult(const std::array<TJTable*, 9>& tables, TJTable& plan, const TThreadState& state,
                           bool& dropped);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    void buildLegend();
    void buildGridColumns();
    void applyHeaderLines();
    void applyStateDelegate();
    void readSettings();
    void storeSettings();
    void startTimerFired();
    void subdivisionChosen();
    void periodChanged();
    TServiceSheduleQueryInput queryInput() const;
    void stopRefresh();

    TFmInterface* fmInterface = nullptr;
    std::unique_ptr<GridLayoutModel> m_layout;
    TFormRights m_rights;
    QTimer* m_startTimer = nullptr;
    TPlanDayDelegate* m_dayDelegate = nullptr;
    TPlanStateDelegate* m_stateDelegate = nullptr;
    QStringList m_tableNames;
    QHash<QString, int> m_dayTags;
    TPlanDayCounters m_counters;
    int m_firstDay = 0;
    int m_lastDay = -1;
    int m_slotWidth = 0;
    int m_textHeight = 0;
    int m_handOvers = 0;
    int m_fullLoads = 0;
    bool m_filling = false;
    bool m_closed = false;
    bool m_loading = false;
    // A load of the form's own is under way (its message box included).
    bool m_refreshing = false;
    std::unique_ptr<TServiceSheduleRefreshThread> m_thread;
    // Last: its grids watch the plan's tables.
    std::unique_ptr<TServiceSheduleDetail> m_detail;
};

} // namespace zx
