#pragma once

#include "core/data/JTable.h"
#include "fleet/kit/MonitorModel.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class QAction;
class QMenu;
class QModelIndex;
class QToolBar;
class QToolButton;

namespace zx {

class TJClient;
class TKernelAPI;
class TTreeListView;
class TWorkerThread;
class TfmMonitor;

// Follows the server for the monitor: every few seconds it asks the data
// versions of the tables the tree is made of and reloads the tree on its own
// connection only when one of them changed; the result is handed to the
// monitor in one step on the interface thread. It never touches the
// monitor outside those synchronised steps.
class TRefreshThread {
public:
    TRefreshThread(TfmMonitor* monitor, const TJClient* connection, int periodMs);
    // Stops the worker; the owner must have served its pending calls first
    // (TfmMonitor::stopRefresh), or a call waiting for the interface thread
    // would never return.
    ~TRefreshThread();
    TRefreshThread(const TRefreshThread&) = delete;
    TRefreshThread& operator=(const TRefreshThread&) = delete;

    // Tells the worker to end and cuts its running request short.
    void terminate();
    bool finished() const;

    // Counted for tests: passes that asked the data versions and passes that
    // loaded the tree.
    int versionRequests() const { return m_versionRequests.load(); }
    int loads() const { return m_loads.load(); }

private:
    struct TPassState {
        bool go = false;
        TMonitorFilter filter;
        QString login, password;
        int userId = 0;
    };
    void execute(TWorkerThread& worker);
    TPassState readFilterState();
    bool applyResult(TJTable& tree, TJTable& count);

    TfmMonitor* m_monitor;
    int m_periodMs;
    std::atomic<int> m_versionRequests{0};
    std::atomic<int> m_loads{0};
    // Last: stopped before anything its body reaches goes.
    std::unique_ptr<TWorkerThread> m_worker;
};

// The machine monitor: the machines the user may see as a tree of
// subdivisions, points and machines with their state icons, filtered by
// state, counted at the bottom, kept up to date by a background thread;
// docked at the main window's left edge.
class TfmMonitor : public QWidget {
    Q_OBJECT
public:
    explicit TfmMonitor(TJClient* client, QWidget* parent = nullptr);
    ~TfmMonitor() override;

    // The shown tree and the counters; their change tracking is off, the
    // monitor's own edits are never posted.
    TJTable table;
    TJTable tbCount;
    // Set while a manual refresh runs: its wait window serves the thread's
    // synchronised calls, which must then neither start a pass nor hand over.
    bool refreshing = false;

    QToolBar* tbMain = nullptr;
    QAction* btVM_ok = nullptr;
    QAction* btVM_error = nullptr;
    QAction* btVM_low_product = nullptr;
    QAction* btVM_disconnected = nullptr;
    QAction* btSubdivision = nullptr;
    QAction* btPoint = nullptr;
    QAction* btSearch = nullptr;
    QAction* btRefresh = nullptr;
    QAction* btExpand = nullptr;
    QAction* btCollapse = nullptr;
    QAction* ToolButton1 = nullptr;
    TTreeListView* treeList = nullptr;
    QWidget* pnBottom = nullptr;
    QWidget* pnLeft = nullptr;
    QToolButton* sbVM_ok = nullptr;
    QToolButton* sbVM_error = nullptr;
    QToolButton* sbVM_low_product = nullptr;
    QToolButton* sbVM_disconnected = nullptr;
    QToolButton* spVM_Total = nullptr;

    QMenu* pmVM = nullptr;
    QAction* mnVMCard = nullptr;
    QAction* mnVmAnalysis = nullptr;
    QAction* mnPoint = nullptr;
    QAction* mnOperator = nullptr;
    QAction* mnPointAnalysis = nullptr;
    QAction* mnSubdivision = nullptr;
    QAction* mnCoordinator = nullptr;
    QAction* mnPutToPoint = nullptr;
    QAction* mnRemoveFromPoint = nullptr;
    QAction* mnNewDocVmService = nullptr;
    QAction* mnPointAudit = nullptr;
    QAction* mnTotalAudit = nullptr;
    QAction* mnDeleteVM = nullptr;
    QAction* mnMarkVMasDeleted = nullptr;

    // Loads the machines the user may see into tree (shaped as the filter
    // asks) and their counts into count, both in one batch on tree's
    // connection; the current row is found again by its id. Raises what the
    // request raises.
    static void loadTree(TJTable& tree, TJTable& count, const TMonitorFilter& filter, const QString& login,
                         int userId);
    // The counter captions from tbCount, each button sized to its caption.
    void updateCounters();
    // The pressed buttons as the tree's filter.
    TMonitorFilter filterState() const;

    // How often the thread looks at the server; tests shorten it.
    static void setRefreshPeriodMs(int ms);
    static int refreshPeriodMs();
    TRefreshThread* refreshThread() const { return m_thread.get(); }
    // Hand-overs of a thread's result, for tests.
    int handOvers() const { return m_handOvers; }
    // Results the monitor refused while it was refreshing by itself.
    int refusedHandOvers() const { return m_refusedHandOvers; }

    // ---- Handlers
    void btRefreshClick();
    void btExpandClick();
    void btCollapseClick();
    void stateButtonClick(TMonitorState state);
    void btSubdivisionClick();
    void btSearchClick();
    void ToolButton1Click();
    void counterClick(int state); // a TMonitorState, or -1 for the total
    void treeListDblClick();
    // Shows and hides the items of pmVM for the current row.
    void preparePmVM();
    void mnVMCardClick();
    void mnVmAnalysisClick();
    void mnPointClick();
    void mnOperatorClick();
    void mnPointAnalysisClick();
    void mnSubdivisionClick();
    void mnCoordinatorClick();
    void mnPutToPointClick();
    void mnRemoveFromPointClick();
    void mnNewDocVmServiceClick();
    void mnPointAuditClick();
    void mnTotalAuditClick();
    void mnDeleteVMClick();
    void mnMarkVMasDeletedClick();

    // The current row's cell as text; empty for Null or a closed table.
    QString currentText(const char* field) const;
    // Places the bottom panel's counters for its width.
    void layoutBottom();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TRefreshThread;

    void buildToolBar();
    void buildTree();
    void buildBottom();
    void buildMenu();
    void loadStoredProperties();
    // One column, the name, sorted within each level; the rest feed hints and drawing.
    void showNameOnly();
    // Ends the thread while serving its pending synchronised call.
    void stopRefresh();
    bool insideTree(QObject* watched) const;
    bool treeKey(int key, Qt::KeyboardModifiers modifiers);
    void treeContextMenu(const QModelIndex& paneIndex, const QPoint& globalPos);
    void treeHint(QObject* viewport, const QModelIndex& paneIndex, const QPoint& globalPos);
    void searchVm();
    void openInterface(const QString& fiName, const QString& key, const QVariantList& values = {});
    void openNewDocument(const QString& fiName);
    void focusActiveWindow();
    TKernelAPI& kernel();
    // The current row's kind: 'v', 'p', 's', or a null character.
    QChar rowKind() const;
    QModelIndex topKeyIndex() const;

    TJClient* m_client;
    std::unique_ptr<TKernelAPI> m_ownKernel;
    QMetaObject::Connection m_focusWatch;
    int m_initialWidth = 0;
    bool m_placed = false;
    bool m_closing = false;
    int m_handOvers = 0;
    int m_refusedHandOvers = 0;
    std::unique_ptr<TRefreshThread> m_thread;
};

} // namespace zx
