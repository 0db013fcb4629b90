#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/services/LogTable.h"
#include "framework/base/CoverTarget.h"
#include "framework/base/FormRights.h"
#include "framework/base/InternalForm.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QSplitter;
class QTimer;
class QToolBar;

namespace zx {

class GridLayoutModel;
class GridView;
class TFmInterface;
class TJClient;
class TLogTablePanel;
class TWorkerThread;
class TdxGridManager;
class TfmStepMonitor;
struct TGridCellDrawArgs;

// What the monitor's refresh thread did, for the tests and the benchmark.
struct TStepRefreshCounters {
    std::atomic<int> rounds{0};          // rounds that asked the version
    std::atomic<int> loads{0};           // rounds that loaded the list
    std::atomic<int> merged{0};          // loads the monitor took
    std::atomic<int> abandoned{0};       // rounds given up while the monitor was busy
};

// Watches the data version of tbStep once a second on a connection of its
// own and reloads the monitor's list when it moved. The first round always
// reloads; a round that finds the monitor busy is given up and not
// remembered, so the next one tries again.
class TStepRefreshThread {
public:
    TStepRefreshThread(TfmStepMonitor* monitor, const TJClient* connection, int periodMs);
    ~TStepRefreshThread();
    TStepRefreshThread(const TStepRefreshThread&) = delete;
    TStepRefreshThread& operator=(const TStepRefreshThread&) = delete;

    void terminate();
    bool finished() const;
    const TStepRefreshCounters& counters() const { return m_counters; }

private:
    void execute(TWorkerThread& worker);

    TfmStepMonitor* m_monitor;
    int m_periodMs;
    TStepRefreshCounters m_counters;
    std::unique_ptr<TWorkerThread> m_worker; // last: stopped before the rest goes
};

// "Задачи": every task of the server with its state, its last and next start,
// started, stopped and marked from here, with the log of the task under the
// cursor beside it.
class TfmStepMonitor : public TInternalForm, public TCoverTarget {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmStepMonitor";
    static void registerClass();

    // The one entry for starting a task on demand: asks the parameters the
    // task shows (or confirms the start) and sends the start. True when the
    // start went out; the request's error is raised to the caller.
    static bool runStep(int taskId, const QString& name, bool async, const QString& typeName);
    // The refresh period (tests shorten it; the monitor polls every second).
    static int& refreshPeriodMs();

    explicit TfmStepMonitor(QWidget* parent = nullptr);
    ~TfmStepMonitor() override;

    void updateRights() override;
    void recordChanged(const QString&, const QString&) override {}

    // TCoverTarget: the task list's columns are built through here.
    QWidget* coverWidget() override { return this; }
    int addCoverColumn(const TCoverColumnSpec& spec) override;
    int addColumn(const QString& alias, const QString& caption, const QString& lookup, bool flag,
                  TFmInterface* fmInterface, const QString& footerFormat, int summaryType, const QString& kind);

    // An empty key reloads the list; a task id re-reads that one task (a
    // task gone from the server leaves the list).
    void refreshTable(const QString& key = QString());
    void runClick();
    void stopClick();
    void deleteClick();
    void deleteRestoreClick();
    void newClick();
    void editClick();
    // The grid into the file, by its extension; "Неверно указано
    // расширение." for another one. Returns the file written, empty for none.
    QString exportTable(const QString& fileName);
    void showLogRecord();

    bool busy() const { return m_busy; }
    bool quiet() const { return m_quiet; }
    // The row's colour by its state: light red for an error, light blue while
    // running (which wins); invalid for neither.
    static QColor stepRowColor(const QString& stepStatus, const QString& lastErrorDescr);
    const TStepRefreshThread* refreshThread() const { return m_thread.get(); }

    // ---- Set by the refresh thread's rounds, on this thread.
    // Gives the thread the statement of the list, or false while busy.
    bool prepareRefresh(TJClient& threadClient, TJTable& threadTable);
    // Takes the thread's rows; false while busy.
    bool mergeRefresh(TJTable& threadTable);

    QPointer<TFmInterface> fmInterface;
    TSelection selection;
    TJTable table;
    TLogTable tbLog;
    GridView* grid = nullptr;
    GridView* logGrid = nullptr;
    TLogTablePanel* logPanel = nullptr;
    QWidget* pnLog = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* toolBar = nullptr;
    QLabel* lbStatus = nullptr;
    TdxGridManager* gridManager = nullptr;
    QTimer* timer = nullptr;
    QString searchText;

    QAction* mnRefresh = nullptr;
    QAction* btNewElement = nullptr;
    QAction* btEdit = nullptr;
    QAction* btDelete = nullptr;
    QAction* mnDeleteRestore = nullptr;
    QAction* btSearch = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnExportTable = nullptr;
    QAction* mnGroupPanel = nullptr;
    QAction* mnExpand = nullptr;
    QAction* mnCollapse = nullptr;
    QAction* mnColWidth = nullptr;
    QAction* mnColsWidth = nullptr;
    QAction* mnCustomize = nullptr;
    QAction* mnShowAllColumns = nullptr;
    QAction* mnShowDeleted = nullptr;
    QAction* mnRun = nullptr;
    QAction* mnStop = nullptr;

    // The file name "Сохранить таблицу..." asks for (tests answer it).
    static std::function<QString(QWidget*)>& askExportFileName();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();
    void buildLog();
    void rowChanged();
    void afterOpen();
    void showCount();
    void cellDraw(TGridCellDrawArgs& args);
    void logCellDraw(TGridCellDrawArgs& args);
    QString deletedFilter() const;
    void stopRefresh();
    void storeSettings();
    TJClient* client() const;

    std::unique_ptr<GridLayoutModel> m_layout;
    std::unique_ptr<GridLayoutModel> m_logLayout;
    TFormRights m_rights;
    bool m_busy = false;
    bool m_quiet = false;
    bool m_closed = false;
    bool m_modal = false;
    int m_editorColumns = -1;
    int m_logHeight = 180;
    bool m_logHeightShown = false;
    std::unique_ptr<TStepRefreshThread> m_thread; // last
};

} // namespace zx
