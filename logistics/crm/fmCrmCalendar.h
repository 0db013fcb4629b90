#pragma once

#include "core/data/JTable.h"
#include "framework/base/FormRights.h"
#include "framework/base/InternalForm.h"
#include "framework/grid/GridItemDelegate.h"
#include "logistics/crm/CrmCalendarData.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

namespace zx {

class GridLayoutModel;
class GridView;
class TDateInterval;
class TFmInterface;
class TJClient;
class TWorkerThread;
class TfmCrmCalendar;

// What the calendar's refresh thread did, for the tests.
struct TCrmCalendarCounters {
    std::atomic<int> asked{0};     // cycles that asked the workspace for their statements
    std::atomic<int> cycles{0};    // batches sent
    std::atomic<int> changed{0};   // batches whose data differed from the workspace's
    std::atomic<int> unchanged{0}; // batches that brought nothing new
    std::atomic<int> handedOver{0};
    std::atomic<int> dropped{0};   // results of a period the user had left meanwhile
    std::atomic<int> failed{0};
};

// Reloads the calendar's four tables by their data versions on a connection
// of its own every 60 sleeps of 50 ms, or at once when woken, works the
// summary out itself and hands it to the workspace when something changed.
class TCrmCalendarThread {
public:
    TCrmCalendarThread(TfmCrmCalendar* form, const TJClient* connection);
    ~TCrmCalendarThread();
    TCrmCalendarThread(const TCrmCalendarThread&) = delete;
    TCrmCalendarThread& operator=(const TCrmCalendarThread&) = delete;

    void wake() { m_wake.store(true); }
    void terminate();
    bool finished() const;
    const TCrmCalendarCounters& counters() const { return m_counters; }
    // Sleeps of 50 ms between cycles (tests lengthen it to step by wakes).
    static std::atomic<int>& cycleSleeps();

private:
    void execute(TWorkerThread& worker);

    TfmCrmCalendar* m_form;
    std::atomic<bool> m_wake{false};
    TCrmCalendarCounters m_counters;
    std::unique_ptr<TWorkerThread> m_worker; // last: stopped before the rest goes
};

// Draws a day cell: the lines of its tasks with their type's pictures, in
// the fonts of their states, over the shade of uninterrupted tasks.
class TCrmCalendarDelegate : public TGridItemDelegate {
    Q_OBJECT
public:
    explicit TCrmCalendarDelegate(TfmCrmCalendar* form);

    struct TLine {
        QIcon picture;
        QString text;
        TCalendarTaskFont font;
    };
    struct TPlan {
        QColor background;
        bool frame = false;
        QList<TLine> lines;
    };
    // What the cell of the view's model shows, without drawing it.
    TPlan plan(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TfmCrmCalendar* m_form;
};

// "Календарь": the user's CRM tasks by day and hour over a period, late
// ones in red, kept current by a thread of its own.
class TfmCrmCalendar : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmCrmCalendar";
    static void registerClass();

    explicit TfmCrmCalendar(QWidget* parent = nullptr);
    ~TfmCrmCalendar() override;

    void updateRights() override {}
    void recordChanged(const QString& tableName, const QString& id) override;

    // Loads the period on the main connection and builds the grid.
    void refreshData();
    void buildGrid(TJTable* threadCalendar);
    void setPeriod(const QDate& start, const QDate& end);
    QDate periodStart() const { return m_start; }
    QDate periodEnd() const { return m_end; }
    int hour1() const { return m_hour1; }
    int hour2() const { return m_hour2; }

    // ---- Cells
    // The day and row of a cell of the grid's model; false for the time column.
    bool cellAt(const QModelIndex& index, QDate& day, int& row) const;
    QModelIndex cellIndex(const QDate& day, int row) const;
    QList<TTaskInfo> tasksOf(const QModelIndex& index) const;
    QString spanIdsOf(const QModelIndex& index) const;
    const TCellArray& cells() const { return m_cells; }
    QIcon pictureOf(int typeId) const;
    QDateTime notedNow() const { return m_now; }
    // The clock as noted (tests put one in; repaints like a new minute).
    void setNow(const QDateTime& now);

    // ---- Commands
    void insertClick();
    // The popup's "Создать задачу" for the cell.
    void newTaskAt(const QModelIndex& index);
    // A double click on the cell: its one task's card, a menu of several at
    // the point, nothing for an empty cell.
    void cellDoubleClick(const QModelIndex& index, const QPoint& globalPos);
    void openTask(qint64 id);
    // Fills the detail list from the focused cell at once.
    void showDetail();

    // ---- The refresh thread's steps, on this thread.
    // The statements on the thread's tables with the period and the hours it
    // notes; false while the window is closing.
    bool prepareThread(TJTable* tables[4], QDate& start, QDate& end, int& hour1, int& hour2);
    bool threadDiffers(TJTable* tables[4]) const;
    // False when the period changed meanwhile: the result is dropped.
    bool takeThreadResult(TJTable* tables[4], TJTable& calendar, TCellArray& cells, const QDate& start,
                          const QDate& end);
    TCrmCalendarThread* refreshThread() const { return m_thread.get(); }
    const QStringList& readTables() const { return m_readTables; }
    int gridRowHeight(int row) const;
    TCrmCalendarDelegate* delegate() const { return m_delegate; }

    QPointer<TFmInterface> fmInterface;
    TJTable tbDaysOff, tbTasks, tbTaskTypes, tbPrevious;
    TJTable table;
    TJTable tbDetail;
    GridView* grid = nullptr;
    GridView* gridDetail = nullptr;
    GridView* gridPrevious = nullptr;
    QWidget* pnPrevious = nullptr;
    QLabel* lbPrevious = nullptr;
    QWidget* pnDetail = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* toolBar = nullptr;
    TDateInterval* deInterval = nullptr;
    QAction* btRefresh = nullptr;
    QAction* btInsert = nullptr;
    QMenu* pmNewTask = nullptr;
    QMenu* pmTasks = nullptr;
    QTimer* Timer = nullptr;
    QTimer* tmClock = nullptr;
    QTimer* tmDetail = nullptr;
    // Opens the menu of a cell's tasks; tests look at it instead.
    std::function<void(QMenu*, const QPoint&)> popupMenu;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    GridView* makeList(QWidget* parent, TJTable& source, GridLayoutModel& layout, bool red);
    void loadPictures();
    void layoutDays();
    void fitColumns();
    void showPrevious();
    void clockTick();
    void focusMoved();
    void repaintGrid();
    void watchPanes();
    void storeSettings();
    void startThread();
    TJClient* client() const;

    std::unique_ptr<GridLayoutModel> m_layout;
    std::unique_ptr<GridLayoutModel> m_detailLayout;
    std::unique_ptr<GridLayoutModel> m_previousLayout;
    TFormRights m_rights;
    TCrmCalendarDelegate* m_delegate = nullptr;
    TCellArray m_cells;
    QHash<int, QIcon> m_pictures;
    QIcon m_defaultPicture;
    QSet<QDate> m_daysOff;
    QDate m_start, m_end;
    // The period the grid was built for.
    QDate m_builtStart, m_builtEnd;
    int m_hour1 = 8, m_hour2 = 20;
    QDateTime m_now;
    int m_lineHeight = 16;
    QStringList m_readTables;
    std::vector<int> m_rowHeights;
    QPoint m_pressPos;
    bool m_modal = false;
    bool m_closed = false;
    bool m_settingPeriod = false;
    // A load of the workspace's own is under way (its message box included).
    bool m_refreshing = false;
    std::unique_ptr<TCrmCalendarThread> m_thread; // last
};

} // namespace zx
