#pragma once

#include "core/data/JTable.h"
#include "framework/base/InternalForm.h"
#include "logistics/board/PointStateRules.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <map>
#include <utility>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;

namespace zx {

class TFmInterface;
class TFormRights;
class TWorkerThread;
class TfmPointState;

// What the board's refresh thread did, for the tests and the benchmark.
struct TPointStateCounters {
    std::atomic<int> rounds{0};    // version requests sent
    std::atomic<int> loads{0};     // rounds that loaded the statements
    std::atomic<int> applied{0};   // loads the board took
    std::atomic<int> abandoned{0}; // loads refused while a box was dragged
};

// Every 3 s asks the data versions of the tables behind the board's
// statements (with today's date, so that a new day reloads too) and loads the
// statements only when that text moved. The statements are built and the
// rows handed over on the interface thread; the board may refuse them while
// the user drags a box, and the next round then tries again.
class TPointStateRefreshThread {
public:
    TPointStateRefreshThread(TfmPointState* board, const class TJClient* connection, int periodMs);
    ~TPointStateRefreshThread();
    TPointStateRefreshThread(const TPointStateRefreshThread&) = delete;
    TPointStateRefreshThread& operator=(const TPointStateRefreshThread&) = delete;

    void terminate();
    bool finished() const;
    const TPointStateCounters& counters() const { return m_counters; }

private:
    void execute(TWorkerThread& worker);

    TfmPointState* m_board;
    int m_periodMs;
    TPointStateCounters m_counters;
    std::unique_ptr<TWorkerThread> m_worker; // last
};

// One container on the board: shows its picture and passes the mouse on.
class TPointStateBox : public QWidget {
    Q_OBJECT
public:
    TPointStateBox(TfmPointState* board, int index, QWidget* parent);
    int tag() const { return m_index; }
    QImage image;
    // Paints so far, for the benchmark's wait for a painted board.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TfmPointState* m_board;
    int m_index;
};

// The rows of the five statements, read off their tables.
struct TPointStateRows {
    TPsReference ref;
    QVector<TPsVmRow> vms;
    QHash<int, TPsSaleRow> sales;
    bool salesOpen = false;
};

// "Состояние торговых точек": points (or subdivisions) as boxes the user
// lays out on a dark board, each with its machines' tiles, kept live.
class TfmPointState : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmPointState";
    static void registerClass();
    // The period of the refresh thread (tests shorten it).
    static int& refreshPeriodMs();

    explicit TfmPointState(QWidget* parent = nullptr);
    ~TfmPointState() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // ---- Settings
    TPointStateOptions options;
    int backgroundColor = pointStateColor::Board;
    QString pointMap, subdivisionMap, pointColors, subdivisionColors;
    int zoom = 100;
    bool blinkPhase = false;

    // ---- Model
    TPsReference ref;
    QVector<TContainerInfo> containers;
    QVector<TPointStateBox*> boxes;
    bool builtGroupByPoint = true;
    int selected = -1;

    // ---- The workspace's tables (full refresh).
    TJTable tbSubdivision, tbPoint, tbVM, tbSale, tbEmployee;

    // ---- Controls
    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* btDecrease = nullptr;
    QComboBox* edZoom = nullptr;
    QAction* btIncrease = nullptr;
    QAction* ToolButton5 = nullptr;
    QAction* mnAction = nullptr;
    QToolButton* btClose = nullptr;
    QScrollArea* sbMain = nullptr;
    QWidget* pnBoard = nullptr;
    QMenu* pmProp = nullptr;
    QAction* mnProp = nullptr;
    QTimer* Timer = nullptr;
    QTimer* tmVmState = nullptr;
    QTimer* tbUpdateEdZoomText = nullptr;

    // ---- Commands
    void fullRefresh();
    // The statements on five tables with the current settings; tables whose
    // statement is not needed are closed and left out of the batch.
    std::vector<TJTable*> buildQueries(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale,
                                       TJTable& employee, const QDate& today) const;
    static TPointStateRows readRows(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale,
                                    TJTable& employee);
    void buildModel(const QVector<TPsVmRow>& vms, const QHash<int, TPsSaleRow>* sales);
    void setZoom(const QString& text);
    int fitZoom() const;
    void layoutContainers();
    // The board grows to hold every box with a margin.
    void updateBoardSize();
    void drawContainer(int index);
    void drawTiles(int index);
    void blinkTick();
    void enterFullScreen();
    void leaveFullScreen();
    bool fullScreen() const { return m_fullScreen; }
    void settingsClick();
    void propClick();
    // Stores the bounds and colours of the boxes on the board into the texts
    // of the grouping they were built for.
    void saveLayout();

    // ---- Mouse (box pixels)
    void boxPress(int index, Qt::MouseButton button, const QPoint& pos);
    void boxMove(int index, const QPoint& pos);
    void boxRelease(int index, Qt::MouseButton button, const QPoint& pos);
    bool dragging() const { return m_dragging; }

    // ---- The thread's steps on the interface thread.
    bool prepareThreadRound(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale, TJTable& employee,
                            QDate& today, std::vector<TJTable*>& batch);
    bool applyThreadRound(TPointStateRows& rows);
    const TPointStateRefreshThread* refreshThread() const { return m_thread.get(); }
    // The machine cards opened from tiles go through here (tests watch it).
    void openVmCard(int vmId);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void placeCloseButton();
    void readSettings();
    void storeSettings();
    void firstTick();
    void applyRows(const TPointStateRows& rows);
    void stopRefresh();
    int z(int n) const;
    const QFontMetrics& tileMetrics(int size);
    const QImage& stateIcon(int type, const QSize& size);
    QPoint boardUnits(const QPoint& pixels) const;

    TFmInterface* m_fi = nullptr;
    std::unique_ptr<TFormRights> m_rights;
    bool m_modal = false;
    bool m_closed = false;
    bool m_built = false;
    bool m_fullScreen = false;
    QPointer<QWidget> m_savedParent;
    int m_savedZoom = 100;
    bool m_dragging = false;
    QPoint m_pressPoint;
    TEdgeFlags m_edges;
    QElapsedTimer m_lastClick; // invalid: none
    std::map<int, QFontMetrics> m_tileMetrics;
    std::map<std::pair<int, int>, QImage> m_stateIcons;
    std::unique_ptr<TPointStateRefreshThread> m_thread; // last
};

// Registers fiPointState with its owner.
TFmInterface* registerPointState(QObject* owner);

} // namespace zx
