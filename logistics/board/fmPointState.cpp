/*
 * Shows a board of boxes, one per trade point or subdivision, each with its machines and their
 * state, and keeps it current while the form is open. Rows pass from the tables through readRows
 * and buildModel into containers, then into one image per box, which paintEvent copies to the
 * screen. The form loads once by itself; after that a worker thread polls table versions, reloads
 * on a change and enters the form's thread to prepare the statements and to apply the rows.
 * containers and boxes match by index, and bounds stay in board units that zoom scales to pixels.
 */
#include "logistics/board/fmPointState.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/FleetServices.h"
#include "framework/base/Availability.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/WorkerThread.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "logistics/board/PointStateColorButton.h"
#include "logistics/board/fmPointStateSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace zx {

namespace {

// Both limits are in seconds. The version question is asked in every round, so it gives up much
// sooner than a load of the rows.
constexpr int kFullRefreshTimeoutSec = 180;
constexpr int kVersionTimeoutSec = 30;

// A missing column and a NULL both read as 0, so the row readers need no checks of their own. The
// three helpers below treat them the same way, with 0 or a null string.
int intOf(const TDataSet& t, const TField* f)
{
    Q_UNUSED(t);
    return !f || f->isNull() ? 0 : f->asInteger();
}
double daysOf(const TField* f)
{
    return !f || f->isNull() ? 0 : f->asDays();
}
double floatOf(const TField* f)
{
    return !f || f->isNull() ? 0 : f->asFloat();
}
QString textOf(const TField* f)
{
    return !f || f->isNull() ? QString() : f->asString();
}

// The state icons of the monitor, as 77-pixel pictures with black as the
// transparent colour, made once.
const QVector<QImage>& stateBitmaps()
{
    // A function static is filled on the first call only. It uses QPixmap, so that call belongs in
    // the GUI thread; the form's constructor makes it.
    static const QVector<QImage> images = [] {
        QVector<QImage> list;
        const QList<QIcon>& icons = monitorStateImages();
        for (int i = 0; i < 12; ++i) {
            QImage image(77, 77, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // A missing icon leaves its picture transparent instead of shortening the list, so
            // there are 12 entries and a type can be used directly as the index.
            if (i < icons.size() && !icons[i].isNull()) {
                // The icon's largest picture, stretched: tiles draw it at any size.
                const QList<QSize> sizes = icons[i].availableSizes();
                // Without any listed size, as with a scalable icon, the picture is asked for at
                // the target size of 77 by 77.
                const QSize largest = sizes.isEmpty() ? QSize(77, 77) : sizes.constLast();
                const QPixmap picture = icons[i].pixmap(largest);
                QPainter p(&image);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawPixmap(image.rect(), picture);
            }
            list << image;
        }
        return list;
    }();
    return images;
}

// Darkens c in proportion to y: at h = 20 and y = 5 the factor is 15 / 20 = 0.75, so the green (0,
// 128, 0) becomes (0, 96, 0). h must not be 0.
QColor fadeColor(const QColor& c, int h, int y)
{
    const double k = double(h - y) / h;
    return QColor(int(std::lround(c.red() * k)), int(std::lround(c.green() * k)), int(std::lround(c.blue() * k)));
}

} // namespace

// ---- The refresh thread ----------------------------------------------------------------

TPointStateRefreshThread::TPointStateRefreshThread(TfmPointState* board, const TJClient* connection, int periodMs)
    : m_board(board), m_periodMs(periodMs)
{
    // m_board and m_periodMs are set in the initialiser list before the worker is made, so execute
    // finds them ready however early it starts.
    m_worker = std::make_unique<TWorkerThread>(connection, [this](TWorkerThread& w) { execute(w); });
}

TPointStateRefreshThread::~TPointStateRefreshThread()
{
    terminate();
}

// Only asks the worker to end and does not wait. stopRefresh repeats the request and waits on
// finished while it serves the worker's calls into the form's thread.
void TPointStateRefreshThread::terminate()
{
    m_worker->terminate();
}

bool TPointStateRefreshThread::finished() const
{
    return m_worker->finished();
}

// Runs in the worker thread with its own connection and its own five tables, so a load here does
// not disturb the tables of the form. The tables live as long as the loop and carry their data
// versions from round to round.
void TPointStateRefreshThread::execute(TWorkerThread& worker)
{
    const TWorkerThread::TCancellableConnection connection = worker.makeCancellableConnection();
    if (!connection)
        return;
    TJTable subdivision, point, vm, sale, employee;
    for (TJTable* t : {&subdivision, &point, &vm, &sale, &employee}) {
        t->setTrackChanges(false);
        t->JClient = connection.get();
    }
    // Both describe the last round the board accepted, not the last one loaded. They start empty,
    // so the first round loads the rows whatever the versions are.
    QString lastVersions;
    QDate lastDay;
    while (worker.sleepMs(m_periodMs)) {
        try {
            QDate today;
            std::vector<TJTable*> batch;
            bool go = false;
            // The statements depend on the form's options, so they are built in the form's thread.
            // The call blocks until that is done, which is why the lambda may capture locals by
            // reference and why the tables are not used by two threads at once.
            QMetaObject::invokeMethod(
                m_board,
                [&] { go = m_board->prepareThreadRound(subdivision, point, vm, sale, employee, today, batch); },
                Qt::BlockingQueuedConnection);
            // The form may have refused the round, or the end may have been requested during the
            // blocking call. Going back to sleepMs lets the loop condition decide whether to go
            // on.
            if (!go || worker.terminated())
                continue;
            QStringList names;
            for (TJTable* t : batch)
                GetSQLTables(t->sqlText(), names);
            // Statements share tables, and the names come in the order of the statements. Without
            // duplicates and in sorted order, the same set of tables gives the same question each
            // time, so the answers can be compared as text.
            names.removeDuplicates();
            names.sort();
            ++m_counters.rounds;
            // Today's and yesterday's sales and the operator of the day move
            // with the date even when no data did.
            const QString versions = TSystemRequests(*connection).getTableVersionsText(names, kVersionTimeoutSec)
                                     + QLatin1Char('\n') + today.toString(Qt::ISODate);
            if (versions == lastVersions || worker.terminated())
                continue;
            // The sale statement can give other rows on a new day while its tables are unchanged.
            // Clearing the version makes the table load again instead of being taken as current.
            if (lastDay.isValid() && lastDay != today)
                sale.setDataVersion(QString());
            std::vector<TQueryDataset*> datasets(batch.begin(), batch.end());
            TSystemRequests(*connection).selectTablesByVersion(datasets, kFullRefreshTimeoutSec);
            ++m_counters.loads;
            if (worker.terminated())
                break;
            // Reading the rows here keeps that work out of the form's thread. The board then
            // receives plain values and does not touch the worker's tables.
            TPointStateRows rows = TfmPointState::readRows(subdivision, point, vm, sale, employee);
            bool applied = false;
            QMetaObject::invokeMethod(
                m_board, [&] { applied = m_board->applyThreadRound(rows); }, Qt::BlockingQueuedConnection);
            // Versions are remembered only once the rows are on the board. After a refused round
            // the old text stays, so the next round sees a difference again and repeats the load,
            // and with an unchanged lastDay it also clears the sale version again.
            if (applied) {
                ++m_counters.applied;
                lastVersions = versions;
                lastDay = today;
            } else {
                ++m_counters.abandoned;
            }
        } catch (...) {
            // The board stays as it was; the next round tries again.
        }
    }
}

// ---- A box on the board -------------------------------------------------------------------

TPointStateBox::TPointStateBox(TfmPointState* board, int index, QWidget* parent)
    : QWidget(parent), m_board(board), m_index(index)
{
    setObjectName(QStringLiteral("imContainer%1").arg(index));
    // Moves must arrive with no button pressed too, because boxMove then picks the cursor for the
    // edge under the pointer.
    setMouseTracking(true);
    // The image covers the whole widget, as drawContainer makes it at the widget's size. Qt can
    // therefore skip erasing the background, which avoids flicker when the box blinks.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only copies the finished picture. Anything that changes the look must go through drawContainer
// or drawTiles, which redraw the image and then call update.
void TPointStateBox::paintEvent(QPaintEvent*)
{
    ++paints;
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void TPointStateBox::mousePressEvent(QMouseEvent* event)
{
    m_board->boxPress(m_index, event->button(), event->position().toPoint());
}

void TPointStateBox::mouseMoveEvent(QMouseEvent* event)
{
    m_board->boxMove(m_index, event->position().toPoint());
}

void TPointStateBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_board->boxRelease(m_index, event->button(), event->position().toPoint());
}

// The menu acts on the board's selected box, not on this one directly. boxPress selects on a press
// of any button, so the right press that opens the menu has already chosen the box.
void TPointStateBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_board->pmProp)
        m_board->pmProp->popup(event->globalPos());
}

// ---- The board -----------------------------------------------------------------------------

TFmInterface* registerPointState(QObject* owner)
{
    TfmPointState::registerClass();
    auto* fi = new TFmInterface(owner, QStringLiteral("fiPointState"));
    fi->FormClass = QLatin1String(TfmPointState::kFormClass);
    fi->Caption = QStringLiteral("Состояние торговых точек");
    return fi;
}

void TfmPointState::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmPointState; });
}

// Returned by reference, so the period can be changed from outside. A running thread keeps the
// value it was created with; a new value counts for the next thread.
int& TfmPointState::refreshPeriodMs()
{
    static int period = 3000;
    return period;
}

TfmPointState::TfmPointState(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmPointState"));
    // Builds the shared pictures up front, so the first drawing of the board does not have to wait
    // for them.
    stateBitmaps();
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager ? manager->requestedInterface() : nullptr;
    // The form cannot work without its interface, which holds its settings and its position.
    // Throwing here means the destructor does not run, and at this point no thread or rights
    // registration exists yet.
    if (!m_fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    m_modal = manager->request().requestModal;
    // closeEvent decides about deletion itself: it calls deleteLater for a form that is not modal
    // and leaves a modal one to its opener.
    setAttribute(Qt::WA_DeleteOnClose, false);
    for (TJTable* t : {&tbSubdivision, &tbPoint, &tbVM, &tbSale, &tbEmployee}) {
        t->setTrackChanges(false);
        t->JClient = TCardContext::connection();
    }
    // The order matters: readSettings starts tmVmState and colours sbMain and pnBoard, so the
    // controls must exist. The zoom text is set after it, from the zoom just read.
    buildControls();
    readSettings();
    edZoom->setEditText(QString::number(zoom) + QLatin1Char('%'));
    setWindowTitle(m_fi->Caption);
    m_fi->loadPosition(this, m_modal);
    m_fi->doFormCreate(nullptr, this);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();

    // The first load waits for this single 10 ms shot, so the constructor can return and the
    // window can appear before a statement is sent.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setSingleShot(true);
    Timer->setInterval(10);
    connect(Timer, &QTimer::timeout, this, [this] { firstTick(); });
    Timer->start();
}

TfmPointState::~TfmPointState()
{
    // Set before stopRefresh, which still serves the worker's blocking calls: prepareThreadRound
    // and applyThreadRound then refuse and do not touch a form that is going away.
    m_closed = true;
    stopRefresh();
    if (m_rights)
        m_rights->unregisterForm();
}

void TfmPointState::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setIconSize(QSize(16, 16));
    // Makes an action owned by the form and puts it at the end of the tool bar, so the order of
    // the calls below is the order of the buttons.
    const auto add = [this](const char* name, const QString& hint, const char* icon) {
        auto* a = new QAction(QIcon::fromTheme(QLatin1String(icon)), hint, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        toolBar->addAction(a);
        return a;
    };
    mnRefresh = add("mnRefresh", QStringLiteral("Обновить"), "view-refresh");
    toolBar->addSeparator();
    btDecrease = add("btDecrease", QStringLiteral("Уменьшить"), "zoom-out");
    edZoom = new QComboBox(toolBar);
    edZoom->setObjectName(QStringLiteral("edZoom"));
    edZoom->setToolTip(QStringLiteral("Масштаб"));
    edZoom->setEditable(true);
    // A typed zoom is used once and does not become a new entry of the list.
    edZoom->setInsertPolicy(QComboBox::NoInsert);
    edZoom->addItems({QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
                      QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("400%"),
                      Translate(QStringLiteral("Вписать"))});
    edZoom->setMinimumWidth(90);
    toolBar->addWidget(edZoom);
    btIncrease = add("btIncrease", QStringLiteral("Увеличить"), "zoom-in");
    toolBar->addSeparator();
    ToolButton5 = add("ToolButton5", QStringLiteral("На весь экран"), "view-fullscreen");
    mnAction = add("mnAction", QStringLiteral("Настройки"), "configure");
    layout->addWidget(toolBar);

    sbMain = new QScrollArea(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    // updateBoardSize sets the size of pnBoard by hand. With a resizable widget the scroll area
    // would change that size itself.
    sbMain->setWidgetResizable(false);
    sbMain->setFrameShape(QFrame::NoFrame);
    pnBoard = new QWidget;
    pnBoard->setObjectName(QStringLiteral("pnBoard"));
    pnBoard->setAutoFillBackground(true);
    sbMain->setWidget(pnBoard);
    sbMain->viewport()->setAutoFillBackground(true);
    layout->addWidget(sbMain, 1);

    // The button is a child of the form and not of the tool bar, because the tool bar is hidden in
    // full screen, the one time this button is shown.
    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setIcon(QIcon::fromTheme(QStringLiteral("view-restore")));
    btClose->setToolTip(QStringLiteral("Выход из полноэкранного режима"));
    btClose->setText(QStringLiteral("Выход из полноэкранного режима"));
    btClose->setAutoRaise(true);
    btClose->hide();

    pmProp = new QMenu(this);
    pmProp->setObjectName(QStringLiteral("pmProp"));
    mnProp = pmProp->addAction(QStringLiteral("Свойства"));
    mnProp->setObjectName(QStringLiteral("mnProp"));

    // Only created here; readSettings gives it the interval and starts it when the blinking is
    // switched on.
    tmVmState = new QTimer(this);
    tmVmState->setObjectName(QStringLiteral("tmVmState"));
    connect(tmVmState, &QTimer::timeout, this, [this] { blinkTick(); });
    tbUpdateEdZoomText = new QTimer(this);
    tbUpdateEdZoomText->setObjectName(QStringLiteral("tbUpdateEdZoomText"));
    tbUpdateEdZoomText->setSingleShot(true);
    tbUpdateEdZoomText->setInterval(10);
    // The text is written a moment after the zoom change, when the combo box has finished handling
    // its own signal. It shows the zoom in force, so an entry that was not a number is replaced.
    connect(tbUpdateEdZoomText, &QTimer::timeout, this,
            [this] { edZoom->setEditText(QString::number(zoom) + QLatin1Char('%')); });

    mnRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    mnRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works only while the focus is inside a widget that holds the action. Adding it
    // to the form as well as the tool bar makes F5 work from the whole board, also with the tool
    // bar hidden.
    addAction(mnRefresh);
    // The work is captured by value, because the connection outlives this function. Guarded wraps
    // each call, so an Error thrown by the work does not escape into Qt's event loop.
    const auto shortcut = [this](QKeyCombination keys, std::function<void()> work) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [work] { Guarded(work); });
    };
    shortcut(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus, [this] { btDecrease->trigger(); });
    shortcut(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus, [this] { btIncrease->trigger(); });
    shortcut(QKeyCombination(Qt::Key_F1), [this] { m_fi->showHelp(); });

    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([&] { fullRefresh(); }); });
    // Steps go through setZoom as text, so they are held to the same 10..400 as typed values: from
    // 100 the step gives 85, from 20 it asks for 5 and gets 10.
    connect(btDecrease, &QAction::triggered, this, [this] { setZoom(QString::number(zoom - 15)); });
    connect(btIncrease, &QAction::triggered, this, [this] { setZoom(QString::number(zoom + 15)); });
    connect(edZoom, &QComboBox::textActivated, this, [this](const QString& t) { setZoom(t); });
    // One entry can arrive both here and through textActivated. The second call finds the zoom
    // unchanged and does not lay the board out again.
    connect(edZoom->lineEdit(), &QLineEdit::editingFinished, this, [this] { setZoom(edZoom->currentText()); });
    connect(ToolButton5, &QAction::triggered, this, [this] { enterFullScreen(); });
    connect(btClose, &QToolButton::clicked, this, [this] { leaveFullScreen(); });
    connect(mnAction, &QAction::triggered, this, [this] { Guarded([&] { settingsClick(); }); });
    connect(mnProp, &QAction::triggered, this, [this] { Guarded([&] { propClick(); }); });
}

void TfmPointState::readSettings()
{
    const auto flag = [this](const char* key, bool def) { return m_fi->getValue(QLatin1String(key), def).toBool(); };
    // A stored value that is not a whole number counts as absent and gives the default.
    const auto number = [this](const char* key, int def) {
        bool ok = false;
        const int v = m_fi->getValue(QLatin1String(key), def).toInt(&ok);
        return ok ? v : def;
    };
    const auto text = [this](const char* key) { return m_fi->getValue(QLatin1String(key), QString()).toString(); };
    options.groupByPoint = flag("groupByPoint", true);
    options.showVmOk = flag("show_vm_ok", true);
    options.showLastLoading = flag("show_last_loading", true);
    options.showLastSale = flag("show_last_sale", true);
    options.showTodaySale = flag("show_today_sale", true);
    options.showYesterdaySale = flag("show_yesterday_sale", true);
    options.showOperator = flag("show_operator", false);
    options.showOperatorPhone = flag("show_operator_phone", false);
    options.filterBySubdivision = flag("filter_by_subdivision", false);
    options.filterSubdivisionIds = WholeNumberLines(text("filter_subdivision_ids"));
    const bool showVmState = flag("show_vm_state", true);
    // The period is in seconds and held to 2..30 whatever was stored: 1 becomes 2, and 60 becomes
    // 30. The timer itself takes milliseconds.
    const int period = std::clamp(number("vm_state_period", 3), 2, 30);
    tmVmState->setInterval(period * 1000);
    if (showVmState)
        tmVmState->start();
    backgroundColor = number("background_color", pointStateColor::Board);
    pointMap = text("point_map");
    subdivisionMap = text("subdivision_map");
    pointColors = text("point_container_background_colors");
    subdivisionColors = text("subdivision_container_background_colors");
    // The lower limit also keeps the divisions by zoom in boardUnits away from zero.
    zoom = std::clamp(number("Zoom", 100), 10, 400);
    // Names the grouping that the containers on the board belong to. It can differ from
    // options.groupByPoint between a change of the settings and the next build.
    builtGroupByPoint = options.groupByPoint;
    QPalette palette = sbMain->viewport()->palette();
    const QColor back = backgroundColor == TPointStateColorButton::kNoColor ? QColor(Qt::white)
                                                                           : ColorFromWin(backgroundColor);
    palette.setColor(QPalette::Window, back);
    sbMain->viewport()->setPalette(palette);
    pnBoard->setPalette(palette);
}

// Must run while tmVmState still has its working state, because "show_vm_state" is read from the
// timer. closeEvent therefore stops the timer only afterwards.
void TfmPointState::storeSettings()
{
    const auto put = [this](const char* key, const QVariant& v) { m_fi->putValue(QLatin1String(key), v); };
    put("groupByPoint", options.groupByPoint);
    put("show_vm_ok", options.showVmOk);
    put("show_last_loading", options.showLastLoading);
    put("show_last_sale", options.showLastSale);
    put("show_today_sale", options.showTodaySale);
    put("show_yesterday_sale", options.showYesterdaySale);
    put("show_operator", options.showOperator);
    put("show_operator_phone", options.showOperatorPhone);
    put("show_vm_state", tmVmState->isActive());
    put("vm_state_period", tmVmState->interval() / 1000);
    put("background_color", backgroundColor);
    put("filter_by_subdivision", options.filterBySubdivision);
    put("filter_subdivision_ids", options.filterSubdivisionIds.join(QLatin1String("\r\n")));
    // Brings the four layout texts up to date with the boxes on the board. Stored before this
    // call, they would miss moves and colours since the last build.
    saveLayout();
    put("point_map", pointMap);
    put("subdivision_map", subdivisionMap);
    put("point_container_background_colors", pointColors);
    put("subdivision_container_background_colors", subdivisionColors);
    put("Zoom", zoom);
}

// Writes to the texts of the grouping the board was built with, not the one now chosen in options;
// otherwise point ids would land among subdivision ids. Lines of containers not on the board stay,
// so a box hidden by a filter returns to its place. A white container 12 gives the colour line
// "12;16777215".
void TfmPointState::saveLayout()
{
    QString& map = builtGroupByPoint ? pointMap : subdivisionMap;
    QString& colors = builtGroupByPoint ? pointColors : subdivisionColors;
    for (const TContainerInfo& c : containers) {
        map = PutMapLine(map, c.id, BoundsText(c.bounds));
        colors = PutMapLine(colors, c.id, QString::number(c.backgroundColor));
    }
}

// Loads the board in the form's thread first and starts the polling only afterwards. m_closed is
// checked after the load, as the form must not get a thread once it has been closed.
void TfmPointState::firstTick()
{
    Timer->stop();
    Guarded([&] { fullRefresh(); });
    if (!m_thread && !m_closed && TCardContext::connection())
        m_thread = std::make_unique<TPointStateRefreshThread>(this, TCardContext::connection(), refreshPeriodMs());
}

// Sets the statements for either set of tables, the form's own or the worker's, and returns the
// tables to load in batch order. It reads options and must run in the form's thread;
// prepareThreadRound calls it there for the worker.
std::vector<TJTable*> TfmPointState::buildQueries(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale,
                                                  TJTable& employee, const QDate& today) const
{
    std::vector<TJTable*> batch{&subdivision, &point, &vm};
    subdivision.setSqlText(PointStateSubdivisionSql());
    point.setSqlText(PointStatePointSql());
    const TJClient* client = TCardContext::connection();
    vm.setSqlText(PointStateVmSql(options, client ? client->login() : QString(), client ? client->getUserID() : 0));
    const QString saleSql = PointStateSaleSql(options);
    if (saleSql.isEmpty()) {
        // A table whose statement is not needed is closed, so readRows skips it and no old rows
        // are used. The cleared version forces a full load if the setting is switched on again.
        sale.close();
        sale.setDataVersion(QString());
    } else {
        sale.setSqlText(saleSql);
        batch.push_back(&sale);
    }
    const QString employeeSql = PointStateEmployeeSql(options);
    if (employeeSql.isEmpty()) {
        employee.close();
        employee.setDataVersion(QString());
    } else {
        employee.setSqlText(employeeSql);
        // The tables are used again in each round. Without clearing, every call would add one more
        // parameter to the list.
        employee.clearParams();
        employee.addParam(TJValue::fromDateTime(QDateTime(today, QTime(0, 0))), TFieldType::DateTime);
        batch.push_back(&employee);
    }
    return batch;
}

// Copies the open tables into plain values without touching the form, so both threads may call it
// with their own tables. Closed tables are skipped and leave their part empty.
TPointStateRows TfmPointState::readRows(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale,
                                        TJTable& employee)
{
    TPointStateRows rows;
    if (subdivision.active()) {
        // Fields are looked up once per table; they give the values of the row the table stands
        // on, so the loop only moves the row.
        const TField* id = subdivision.findField(QStringLiteral("id"));
        const TField* name = subdivision.findField(QStringLiteral("name"));
        const TField* currency = subdivision.findField(QStringLiteral("currency"));
        for (subdivision.first(); !subdivision.eof(); subdivision.next())
            rows.ref.subdivisions.append({intOf(subdivision, id), textOf(name), textOf(currency)});
    }
    if (point.active()) {
        const TField* id = point.findField(QStringLiteral("id"));
        const TField* name = point.findField(QStringLiteral("name"));
        const TField* sub = point.findField(QStringLiteral("subdivision_id"));
        const TField* op1 = point.findField(QStringLiteral("operator1_employee_id"));
        const TField* op2 = point.findField(QStringLiteral("operator2_employee_id"));
        const TField* op1d[7];
        const TField* op2d[7];
        for (int d = 0; d < 7; ++d) {
            // The columns are numbered from 1 and the arrays from 0: d = 0 reads
            // operator1_1_employee_id, which is Monday.
            op1d[d] = point.findField(QStringLiteral("operator1_%1_employee_id").arg(d + 1));
            op2d[d] = point.findField(QStringLiteral("operator2_%1_employee_id").arg(d + 1));
        }
        for (point.first(); !point.eof(); point.next()) {
            TPsPointRow r;
            r.id = intOf(point, id);
            r.name = textOf(name);
            r.subdivisionId = intOf(point, sub);
            r.operator1 = intOf(point, op1);
            r.operator2 = intOf(point, op2);
            for (int d = 0; d < 7; ++d) {
                r.operator1Day[d] = intOf(point, op1d[d]);
                r.operator2Day[d] = intOf(point, op2d[d]);
            }
            rows.ref.points.append(r);
        }
    }
    if (employee.active()) {
        const TField* id = employee.findField(QStringLiteral("id"));
        const TField* name = employee.findField(QStringLiteral("name"));
        const TField* phone = employee.findField(QStringLiteral("mobilePhone"));
        const TField* leave = employee.findField(QStringLiteral("is_in_leave"));
        // Rows are keyed by id, so a repeated id keeps the last row. A NULL leave mark reads as 0
        // and means not on leave.
        for (employee.first(); !employee.eof(); employee.next())
            rows.ref.employees.insert(intOf(employee, id), {textOf(name), textOf(phone), intOf(employee, leave) == 1});
    }
    if (vm.active()) {
        const TField* id = vm.findField(QStringLiteral("id"));
        const TField* pointId = vm.findField(QStringLiteral("point_id"));
        const TField* pointName = vm.findField(QStringLiteral("point"));
        const TField* sub = vm.findField(QStringLiteral("subdivision_id"));
        const TField* error = vm.findField(QStringLiteral("has_vm_error"));
        const TField* descr = vm.findField(QStringLiteral("err_descr"));
        const TField* disc = vm.findField(QStringLiteral("disconnection_tm"));
        const TField* image = vm.findField(QStringLiteral("image_index"));
        const TField* name = vm.findField(QStringLiteral("name"));
        const TField* power = vm.findField(QStringLiteral("power_switched_off"));
        rows.vms.reserve(vm.recordCount());
        for (vm.first(); !vm.eof(); vm.next()) {
            TPsVmRow r;
            r.id = intOf(vm, id);
            r.pointId = intOf(vm, pointId);
            r.point = textOf(pointName);
            r.subdivisionId = intOf(vm, sub);
            r.hasVmError = intOf(vm, error);
            r.errDescr = textOf(descr);
            r.disconnectionTm = daysOf(disc);
            // Here NULL does not become 0 as in the other numbers, because 0 is itself a valid
            // picture index. 10 is also the default of TPsVmRow.
            r.imageIndex = image && !image->isNull() ? image->asInteger() : 10;
            r.name = textOf(name);
            r.powerSwitchedOff = intOf(vm, power);
            rows.vms.append(r);
        }
    }
    // Tells a sale statement that was not sent from one that returned no rows: applyRows passes no
    // sales at all in the first case and an empty set in the second.
    rows.salesOpen = sale.active();
    if (sale.active()) {
        const TField* id = sale.findField(QStringLiteral("vm_id"));
        const TField* loading = sale.findField(QStringLiteral("lastLoadingDt"));
        const TField* last = sale.findField(QStringLiteral("lastSaleDt"));
        const TField* tq = sale.findField(QStringLiteral("today_quantity"));
        const TField* ta = sale.findField(QStringLiteral("today_amount"));
        const TField* yq = sale.findField(QStringLiteral("yesterday_quantity"));
        const TField* ya = sale.findField(QStringLiteral("yesterday_amount"));
        for (sale.first(); !sale.eof(); sale.next()) {
            TPsSaleRow r;
            r.lastLoadingDt = daysOf(loading);
            r.lastSaleDt = daysOf(last);
            // Quantities are read as floating point and rounded to the nearest whole number,
            // halves away from zero: 2.5 becomes 3.
            r.todayQuantity = qint64(std::llround(floatOf(tq)));
            r.todayAmount = floatOf(ta);
            r.yesterdayQuantity = qint64(std::llround(floatOf(yq)));
            r.yesterdayAmount = floatOf(ya);
            rows.sales.insert(intOf(sale, id), r);
        }
    }
    return rows;
}

// Loads and shows everything in the form's thread, with the form's own tables. The board changes
// only in the last step, so a load that throws leaves the old picture standing.
void TfmPointState::fullRefresh()
{
    TJClient& client = TCardContext::requireConnection();
    // The connection is set again on each load, since the constructor may have run without one.
    for (TJTable* t : {&tbSubdivision, &tbPoint, &tbVM, &tbSale, &tbEmployee})
        t->JClient = &client;
    const std::vector<TJTable*> batch =
        buildQueries(tbSubdivision, tbPoint, tbVM, tbSale, tbEmployee, Today());
    std::vector<TQueryDataset*> datasets(batch.begin(), batch.end());
    TSystemRequests(client).selectTablesByVersion(datasets, kFullRefreshTimeoutSec, &m_rights->forLoad());
    applyRows(readRows(tbSubdivision, tbPoint, tbVM, tbSale, tbEmployee));
}

// Takes rows from either loader. The reference rows are kept in ref because settingsClick lists
// the subdivisions from it later.
void TfmPointState::applyRows(const TPointStateRows& rows)
{
    ref = rows.ref;
    buildModel(rows.vms, rows.salesOpen ? &rows.sales : nullptr);
}

bool TfmPointState::prepareThreadRound(TJTable& subdivision, TJTable& point, TJTable& vm, TJTable& sale,
                                       TJTable& employee, QDate& today, std::vector<TJTable*>& batch)
{
    // Runs in the form's thread while the worker waits. Refusing costs only this round: the worker
    // sleeps and asks again, so a view right granted later takes effect by itself.
    if (m_closed || !m_rights || !m_rights->allowed(opView))
        return false;
    // The same day goes into the statements and back to the worker, which puts it in the version
    // text. Both then agree even if midnight passes during the round.
    today = Today();
    batch = buildQueries(subdivision, point, vm, sale, employee, today);
    return true;
}

bool TfmPointState::applyThreadRound(TPointStateRows& rows)
{
    if (m_closed)
        return false;
    // A new build replaces the containers and may delete boxes, which must not happen under a box
    // being dragged. The worker counts the round as abandoned and loads again after the next
    // sleep.
    if (m_dragging)
        return false;
    applyRows(rows);
    return true;
}

// Rebuilds the board from the rows. The stored texts carry positions and colours across the
// rebuild: they are saved from the old containers first and read back for the new ones.
void TfmPointState::buildModel(const QVector<TPsVmRow>& vms, const QHash<int, TPsSaleRow>* sales)
{
    // Must come before the clear and before builtGroupByPoint changes, as saveLayout needs both
    // the old containers and their grouping.
    if (!containers.isEmpty())
        saveLayout();
    containers.clear();
    // The index pointed into the old list and could now mean another container.
    selected = -1;
    builtGroupByPoint = options.groupByPoint;
    const QString& map = builtGroupByPoint ? pointMap : subdivisionMap;
    const QString& colors = builtGroupByPoint ? pointColors : subdivisionColors;
    const QSize client = sbMain->viewport()->size();
    std::vector<int> unplaced;
    BuildPointStateModel(containers, vms, sales, options, ref, Today(), [&](TContainerInfo& c) {
        // A failed read may leave some numbers filled in, so the bounds are reset. Width 0 then
        // marks the box as unplaced, since stored bounds have a width of at least 1.
        if (!StoredBounds(map, c.id, c.bounds))
            c.bounds = TBoxBounds();
        c.backgroundColor = StoredColor(colors, c.id, pointStateColor::White);
    });
    // Boxes nobody placed yet stand side by side in a grid over the window,
    // never on top of each other.
    for (int i = 0; i < containers.size(); ++i)
        if (containers[i].bounds.width < 1)
            unplaced.push_back(i);
    // In the board's own units, which the zoom scales onto the screen.
    const auto unzoomed = [&](int n) { return int(std::lround(n * 100.0 / std::max(zoom, 1))); };
    // The grid counts only the unplaced boxes, k of their number. At the next save their cells
    // become stored bounds like any others.
    for (int k = 0; k < int(unplaced.size()); ++k)
        containers[unplaced[size_t(k)]].bounds =
            GridBounds(k, int(unplaced.size()), unzoomed(client.width()), unzoomed(client.height()));
    // The pictures of the previous build are reused in board order: a new
    // build of a large board then makes no widgets.
    while (boxes.size() > containers.size())
        delete boxes.takeLast();
    for (int i = int(boxes.size()); i < containers.size(); ++i) {
        auto* box = new TPointStateBox(this, i, pnBoard);
        boxes.append(box);
        // A child added to a window that is already visible stays hidden until it is shown.
        box->show();
    }
    layoutContainers();
    // Restarting the timer on the first build gives the names one full period on screen before the
    // first blink, however long the load took.
    if (!m_built) {
        m_built = true;
        if (tmVmState->isActive())
            tmVmState->start();
    }
}

const QImage& TfmPointState::stateIcon(int type, const QSize& size)
{
    static const QImage none;
    const QVector<QImage>& icons = stateBitmaps();
    // The type comes from the data and may lie outside the list. The caller gets a null image and
    // draws the tile without an icon.
    if (type < 0 || type >= icons.size() || size.isEmpty())
        return none;
    // Every tile of a board is drawn at one of a few sizes: each icon is
    // stretched once per size.
    const auto key = std::make_pair(type, (size.width() << 16) | size.height());
    auto it = m_stateIcons.find(key);
    if (it == m_stateIcons.end())
        it = m_stateIcons
                 .emplace(key, icons[type].scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                 .first;
    return it->second;
}

const QFontMetrics& TfmPointState::tileMetrics(int size)
{
    // The font fit asks the same few sizes for every box of the board.
    auto it = m_tileMetrics.find(size);
    if (it == m_tileMetrics.end()) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(std::max(1, size));
        // emplace is used because QFontMetrics has no default constructor, which operator[] would
        // need.
        it = m_tileMetrics.emplace(size, QFontMetrics(f)).first;
    }
    return it->second;
}

// Board units to pixels, rounded: at zoom 150, 8 units are 12 pixels. Small values can reach 0, as
// 2 units do at zoom 10, so callers that need a size apply a minimum of 1.
int TfmPointState::z(int n) const
{
    return int(std::lround(zoom * n / 100.0));
}

void TfmPointState::layoutContainers()
{
    for (int i = 0; i < containers.size() && i < boxes.size(); ++i) {
        const TBoxBounds& b = containers[i].bounds;
        // The geometry is set before the drawing, because drawContainer takes the size of the
        // picture from the box.
        boxes[i]->setGeometry(z(b.left), z(b.top), std::max(1, z(b.width)), std::max(1, z(b.height)));
        drawContainer(i);
    }
    updateBoardSize();
}

// Draws the whole picture of a box from the frame inwards: header, information lines, sales lines.
// What is left in the middle goes to drawTiles through tilesTop and tilesBottom, which lets a
// blink redraw that part alone.
void TfmPointState::drawContainer(int index)
{
    if (index < 0 || index >= containers.size() || index >= boxes.size())
        return;
    TContainerInfo& c = containers[index];
    TPointStateBox* box = boxes[index];
    const int W = box->width();
    const int H = box->height();
    QImage& image = box->image;
    image = QImage(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QColor state = ColorFromWin(c.stateColor);
    const QDate today = Today();
    {
        // The painter lives in its own block: drawTiles opens another one on the same image, and
        // an image can have only one active painter.
        QPainter p(&image);
        p.setPen(state);
        p.drawRect(0, 0, W - 1, H - 1);

        QFont header(QStringLiteral("Arial"));
        header.setBold(true);
        header.setPointSize(std::max(1, z(8)));
        p.setFont(header);
        QFontMetrics hm(header);
        const int h = hm.height() + 2 * z(2);
        // Fades the state colour downwards. y stays below h, so the last line is dark but not
        // quite black, and the white text keeps its contrast.
        for (int y = 1; y <= h - 1; ++y) {
            p.setPen(fadeColor(state, h, y));
            p.drawLine(1, y, W - 2, y);
        }
        p.setPen(Qt::white);
        const QString count = QString::number(c.machineCount) + QLatin1Char(' ') + Translate(QStringLiteral("ТА"));
        // The machine count is placed first, against the right edge, because its left end decides
        // how much room the name has.
        const int xc = W - z(4) - hm.horizontalAdvance(count);
        p.drawText(xc, z(2) + hm.ascent(), count);
        // The name starts at z(2) and ends at least z(8) before the count: at zoom 100 with the
        // count at 150 it gets 140 pixels and ends by 142.
        const QString name = CutContainerName(c.name, xc - z(8) - z(2),
                                              [&](const QString& t) { return hm.horizontalAdvance(t); });
        p.drawText(z(2), z(2) + hm.ascent(), name);

        QStringList info;
        if (options.showOperator)
            info << Translate(QStringLiteral("Оператор: ")) + c.operatorName;
        if (options.showOperatorPhone)
            info << Translate(QStringLiteral("Телефон: ")) + c.operatorPhone;
        if (options.showLastLoading)
            info << Translate(QStringLiteral("Последняя загузка: ")) + PointStateTimeText(c.lastLoading, today);
        if (options.showLastSale)
            info << Translate(QStringLiteral("Последняя продажа: ")) + PointStateTimeText(c.lastSale, today);
        QFont normal(QStringLiteral("Arial"));
        normal.setPointSize(std::max(1, z(8)));
        QFontMetrics nm(normal);
        const int l = nm.height() + 2 * z(2);
        int tilesTop = h;
        p.setFont(normal);
        if (!info.isEmpty()) {
            const int n = int(info.size());
            p.fillRect(QRect(QPoint(1, h), QPoint(W - 2, std::min(h + n * l, H - 2))), QColor(0xDD, 0xDD, 0xDD));
            p.setPen(Qt::black);
            for (int i = 0; i < n; ++i)
                p.drawText(z(2) + 1, h + z(2) + i * l + nm.ascent(), info[i]);
            p.setPen(state);
            const int sep = std::min(h + n * l, H - 1);
            p.drawLine(0, sep, W - 1, sep);
            // This can lie below the bottom of a small box. That is not corrected here; the sales
            // band is then left out and drawTiles draws nothing.
            tilesTop = h + n * l + 1;
        }
        QStringList sales;
        if (options.showTodaySale)
            sales << Translate(QStringLiteral("Продажи сегодня: "))
                         + PointStateSalesText(c.todayQuantity, c.todayAmount, c.currency);
        if (options.showYesterdaySale)
            sales << Translate(QStringLiteral("Продажи вчера: "))
                         + PointStateSalesText(c.yesterdayQuantity, c.yesterdayAmount, c.currency);
        int tilesBottom = H - 2;
        if (!sales.isEmpty()) {
            const int n = int(sales.size());
            // The sales lines are measured from the bottom edge: with H = 100, two lines and l =
            // 18 the band begins at 63 and the tiles end at 62. In a box too low for both, the
            // information lines win.
            const int band = H - n * l - 1;
            if (tilesTop < band) {
                p.fillRect(QRect(QPoint(1, band), QPoint(W - 2, H - 2)), QColor(0xDD, 0xDD, 0xDD));
                p.setPen(Qt::black);
                for (int i = 0; i < n; ++i)
                    p.drawText(z(2) + 1, H + z(2) - l * (n - i) - 1 + nm.ascent(), sales[i]);
                p.setPen(state);
                p.drawLine(0, band, W - 1, band);
                tilesBottom = band - 1;
            }
        }
        c.tilesTop = tilesTop;
        c.tilesBottom = tilesBottom;
    }
    drawTiles(index);
}

// Redraws only the middle of the picture, between the limits left by drawContainer. That must
// therefore have run for the present size before a blink comes here.
void TfmPointState::drawTiles(int index)
{
    if (index < 0 || index >= containers.size() || index >= boxes.size())
        return;
    TContainerInfo& c = containers[index];
    TPointStateBox* box = boxes[index];
    QImage& image = box->image;
    const int W = image.width();
    const int T = c.tilesTop;
    const int U = c.tilesBottom;
    // A tile not drawn this time cannot be hit.
    for (TVMInfo& t : c.tiles)
        t.hit = QRect();
    // There is no room for tiles, but the header and the lines may have just been redrawn, so the
    // box still has to be repainted.
    if (T >= U) {
        box->update();
        return;
    }
    QPainter p(&image);
    if (c.backgroundColor != TPointStateColorButton::kNoColor)
        p.fillRect(QRect(QPoint(1, T), QPoint(W - 2, U)), ColorFromWin(c.backgroundColor));
    const int n = int(c.tiles.size());
    // Only the longest name is measured when the font is fitted, since it stands for all the
    // others. A board without names measures an empty text.
    const QString longest = c.longestNameIndex >= 0 && c.longestNameIndex < n ? c.tiles[c.longestNameIndex].name
                                                                               : QString();
    const auto fontOf = [](int size) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(std::max(1, size));
        return f;
    };
    TTileMetrics m;
    m.height = [&](int size) { return tileMetrics(size).height(); };
    m.oneWidth = [&](int size) { return tileMetrics(size).horizontalAdvance(QLatin1Char('1')); };
    m.longestWidth = [&](int size) { return tileMetrics(size).horizontalAdvance(longest); };
    const TTilesLayout l = LayoutTiles(W, T, U, n, m);
    // In the grey case no tile gets a hit rectangle, so a double click there opens nothing.
    if (l.grey) {
        p.fillRect(QRect(QPoint(1, T), QPoint(W - 2, U)), QColor(0x80, 0x80, 0x80));
    } else if (l.columns > 0) {
        const QFont font = fontOf(l.fontSize);
        p.setFont(font);
        const QFontMetrics fm(font);
        const QDate today = Today();
        for (int k = 0; k < n; ++k) {
            TVMInfo& t = c.tiles[k];
            const QImage& icon = stateIcon(t.type, l.icons[k].size());
            if (!icon.isNull())
                p.drawImage(l.icons[k].topLeft(), icon);
            QString text = t.name;
            QColor colour = Qt::black;
            // In this phase the state takes the place of the name. A machine with neither an error
            // nor a disconnection has an empty state text and shows its name in both phases.
            if (blinkPhase) {
                const QString state = TileStateText(t, today);
                if (!state.isEmpty()) {
                    text = state;
                    colour = TileStateColor(t.type);
                }
            }
            // The clip holds for one tile's text only. Without save and restore it would also cut
            // off the icon of the next tile.
            p.save();
            // The text stops at the box's border.
            p.setClipRect(l.texts[k].intersected(QRect(QPoint(1, T), QPoint(W - 2, U))));
            p.setPen(colour);
            p.drawText(l.texts[k].left(), l.texts[k].top() + fm.ascent(), text);
            p.restore();
            // Kept in pixels of the picture, the same units in which boxRelease receives the
            // pointer.
            t.hit = l.hits[k];
        }
    }
    p.end();
    box->update();
}

void TfmPointState::blinkTick()
{
    if (!tbVM.active() && containers.isEmpty())
        return;
    const bool running = tmVmState->isActive();
    // The timer stands still while the boxes are drawn, so on a large board a full period still
    // passes between two blinks. It is started again only if it was running.
    tmVmState->stop();
    blinkPhase = !blinkPhase;
    for (int i = 0; i < containers.size(); ++i)
        drawTiles(i);
    if (running)
        tmVmState->start();
}

// Takes the text of the zoom box or a number from the buttons. The text is refreshed even when the
// zoom stays the same, because the box may hold something that was not accepted.
void TfmPointState::setZoom(const QString& text)
{
    const int fitting = text == Translate(QStringLiteral("Вписать")) ? fitZoom() : zoom;
    const int next = ZoomFromText(text, zoom, fitting);
    tbUpdateEdZoomText->start();
    if (next != zoom) {
        // zoom must change before the layout, which reads it through z for each box and picture.
        zoom = next;
        layoutContainers();
    }
}

int TfmPointState::fitZoom() const
{
    QVector<TBoxBounds> bounds;
    for (const TContainerInfo& c : containers)
        bounds << c.bounds;
    const QSize view = sbMain->viewport()->size();
    return FitZoom(bounds, view.width(), view.height());
}

// Lifts the form out of its parent into a window of its own. leaveFullScreen undoes these steps
// from m_savedParent and m_savedZoom; a form without a parent has nothing to return to and stays
// as it is.
void TfmPointState::enterFullScreen()
{
    if (m_fullScreen)
        return;
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    m_savedParent = parent;
    // Set before the window changes size, so that resizeEvent already moves the close button into
    // the corner.
    m_fullScreen = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parent)) {
        // An MDI subwindow has to release its widget first. It is only hidden, not closed, so that
        // it can take the form back later.
        sub->setWidget(nullptr);
        sub->hide();
    }
    setParent(nullptr, Qt::Window);
    toolBar->hide();
    // Without a window manager the state alone does not size the window.
    if (QScreen* shown = parent->screen())
        setGeometry(shown->geometry());
    showFullScreen();
    btClose->adjustSize();
    placeCloseButton();
    btClose->raise();
    btClose->show();
    // The zoom is saved before the fitting one replaces it. Fitting comes last, when the tool bar
    // is gone and the window has its new size.
    m_savedZoom = zoom;
    setZoom(Translate(QStringLiteral("Вписать")));
}

void TfmPointState::placeCloseButton()
{
    btClose->move(width() - btClose->width() - 4, 4);
}

void TfmPointState::resizeEvent(QResizeEvent* event)
{
    TInternalForm::resizeEvent(event);
    if (m_fullScreen)
        placeCloseButton();
}

// Does nothing outside full screen, so propClick, openVmCard and closeEvent can call it without
// asking first.
void TfmPointState::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    btClose->hide();
    showNormal();
    toolBar->show();
    // A subwindow takes the form back as its widget; another parent simply becomes the parent
    // again. If the parent has since been deleted, the form stays a window of its own.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(m_savedParent.data())) {
        sub->setWidget(this);
        sub->show();
    } else if (m_savedParent) {
        setParent(m_savedParent);
    }
    // Changing the parent hides a widget, so it has to be shown again.
    show();
    setZoom(QString::number(m_savedZoom));
}

// Fills the dialog from the current options, takes them back on acceptance and reloads. The new
// values live in memory here; closeEvent is what stores them.
void TfmPointState::settingsClick()
{
    TfmPointStateSettings d(this);
    d.edGroupByPoint->setChecked(options.groupByPoint);
    d.edGroupBySubdivision->setChecked(!options.groupByPoint);
    d.edVmOk->setChecked(options.showVmOk);
    d.edLastLoading->setChecked(options.showLastLoading);
    d.edTodaySale->setChecked(options.showTodaySale);
    d.edYesterdaySale->setChecked(options.showYesterdaySale);
    d.edLastSale->setChecked(options.showLastSale);
    d.edOperator->setChecked(options.showOperator);
    d.edOperatorPhone->setChecked(options.showOperatorPhone);
    d.edShowVmState->setChecked(tmVmState->isActive());
    d.edPeriod->setValue(tmVmState->interval() / 1000);
    d.edColor->setColorValue(backgroundColor);
    d.edFilterBySubdivision->setChecked(options.filterBySubdivision);
    for (const TPsSubdivisionRow& s : ref.subdivisions) {
        auto* item = new QListWidgetItem(s.name, d.lbSubdivision);
        item->setData(Qt::UserRole, s.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(options.filterSubdivisionIds.contains(QString::number(s.id)) ? Qt::Checked
                                                                                          : Qt::Unchecked);
    }
    // Accepting without a change is treated like cancelling and saves a reload.
    if (d.exec() != QDialog::Accepted || !d.changed)
        return;
    options.groupByPoint = d.edGroupByPoint->isChecked();
    options.showVmOk = d.edVmOk->isChecked();
    options.showLastLoading = d.edLastLoading->isChecked();
    options.showTodaySale = d.edTodaySale->isChecked();
    options.showYesterdaySale = d.edYesterdaySale->isChecked();
    options.showLastSale = d.edLastSale->isChecked();
    options.showOperator = d.edOperator->isChecked();
    options.showOperatorPhone = d.edOperatorPhone->isChecked();
    options.filterBySubdivision = d.edFilterBySubdivision->isChecked();
    tmVmState->setInterval(d.edPeriod->value() * 1000);
    if (d.edShowVmState->isChecked())
        tmVmState->start();
    else
        tmVmState->stop();
    backgroundColor = d.edColor->colorValue();
    QPalette palette = sbMain->viewport()->palette();
    palette.setColor(QPalette::Window, backgroundColor == TPointStateColorButton::kNoColor
                                           ? QColor(Qt::white)
                                           : ColorFromWin(backgroundColor));
    sbMain->viewport()->setPalette(palette);
    pnBoard->setPalette(palette);
    // The filter is rebuilt from the check marks, so a stored id that no longer belongs to a
    // listed subdivision is dropped here.
    options.filterSubdivisionIds.clear();
    for (int i = 0; i < d.lbSubdivision->count(); ++i) {
        QListWidgetItem* item = d.lbSubdivision->item(i);
        if (item->checkState() == Qt::Checked)
            options.filterSubdivisionIds << QString::number(item->data(Qt::UserRole).toInt());
    }
    // With the timer stopped no further blink would bring the names back, so the phase is reset by
    // hand. This is done before the reload and does not depend on its success.
    if (!tmVmState->isActive() && blinkPhase) {
        blinkPhase = false;
        for (int i = 0; i < containers.size(); ++i)
            drawTiles(i);
    }
    // A changed grouping or filter alters the statements or the model, so the board is built anew.
    // buildModel saves the old layout under the old grouping first.
    fullRefresh();
}

void TfmPointState::propClick()
{
    leaveFullScreen();
    if (selected < 0 || selected >= containers.size())
        return;
    TContainerInfo& c = containers[selected];
    TfmPointStateContainerProp d(this);
    d.setWindowTitle(TranslateFmt(builtGroupByPoint ? QStringLiteral("Торговая точка \"%\"")
                                                    : QStringLiteral("Подразделение \"%\""),
                                  {c.name}));
    d.edColor->setColorValue(c.backgroundColor);
    if (d.exec() != QDialog::Accepted)
        return;
    c.backgroundColor = d.edColor->colorValue();
    // The whole box is drawn again, not just its tiles: when no colour is chosen drawTiles fills
    // nothing, and the white laid down by drawContainer shows instead.
    drawContainer(selected);
}

// The reverse of z for a pointer position: 30 pixels at zoom 150 are 20 units. The limits for
// dragging and double clicks thus mean the same distance on the board at each zoom.
QPoint TfmPointState::boardUnits(const QPoint& pixels) const
{
    return QPoint(int(std::lround(pixels.x() * 100.0 / zoom)), int(std::lround(pixels.y() * 100.0 / zoom)));
}

void TfmPointState::boxPress(int index, Qt::MouseButton button, const QPoint& pos)
{
    if (index < 0 || index >= boxes.size())
        return;
    boxes[index]->raise();
    if (btClose->isVisible())
        btClose->raise();
    // Selection comes before the button check, so that a right press also selects the box its menu
    // is for.
    selected = index;
    if (button != Qt::LeftButton)
        return;
    const QPoint p = boardUnits(pos);
    // Compares with the previous press, so m_pressPoint may be overwritten only afterwards. A
    // press more than 10 units away cannot be the second half of a double click.
    if (std::abs(p.x() - m_pressPoint.x()) > 10 || std::abs(p.y() - m_pressPoint.y()) > 10)
        m_lastClick.invalidate();
    m_dragging = true;
    m_pressPoint = p;
    // The edges are found in pixels, from the raw position and the size on screen, unlike the
    // press point, which is in units.
    m_edges = PressEdges(pos.x(), pos.y(), boxes[index]->width(), boxes[index]->height());
}

// Without a drag it only sets the cursor. During one it changes the container's bounds directly,
// so the next saveLayout picks up the new place.
void TfmPointState::boxMove(int index, const QPoint& pos)
{
    if (index < 0 || index >= boxes.size())
        return;
    TPointStateBox* box = boxes[index];
    if (!m_dragging) {
        box->setCursor(ZoneCursor(pos.x(), pos.y(), box->width(), box->height()));
        return;
    }
    TContainerInfo& c = containers[index];
    if (!DragBounds(c.bounds, m_edges, boardUnits(pos), m_pressPoint))
        return;
    const TBoxBounds& b = c.bounds;
    box->setGeometry(z(b.left), z(b.top), std::max(1, z(b.width)), std::max(1, z(b.height)));
    // A held edge changes the size and needs a new picture. A plain move keeps the size, so the
    // existing image is still right.
    if (m_edges.any())
        drawContainer(index);
}

void TfmPointState::boxRelease(int index, Qt::MouseButton button, const QPoint& pos)
{
    // Cleared before the checks, so no kind of release leaves the board in dragging mode, where it
    // would refuse each round of the refresh thread.
    m_dragging = false;
    if (button != Qt::LeftButton || index < 0 || index >= containers.size())
        return;
    const QPoint p = boardUnits(pos);
    const bool hadLast = m_lastClick.isValid();
    if (IsDoubleClick(hadLast ? m_lastClick.elapsed() : 0, hadLast, p, m_pressPoint)) {
        // Forgetting the last click keeps a third quick click from counting as another double
        // click.
        m_lastClick.invalidate();
        for (const TVMInfo& t : containers[index].tiles)
            if (t.hit.contains(pos)) {
                Guarded([&] { openVmCard(t.id); });
                break;
            }
        return;
    }
    // A single release starts the clock for a possible second one: another release 300 ms later at
    // the same place opens the card of the machine under it, one after 600 ms only starts the
    // clock again.
    m_lastClick.start();
    // A drag may have moved the box past the old edge of the board, so the scroll range is worked
    // out again.
    updateBoardSize();
}

void TfmPointState::updateBoardSize()
{
    int right = 0, bottom = 0;
    for (const TPointStateBox* box : boxes) {
        // QRect::right is the last pixel inside the rectangle, so 1 is added to get the full
        // extent: a box at 100 with width 50 has right 149 and needs 150.
        right = std::max(right, box->geometry().right() + 1);
        bottom = std::max(bottom, box->geometry().bottom() + 1);
    }
    const QSize view = sbMain->viewport()->size();
    // The board is at least as large as the window and leaves a margin of 10 units after the last
    // box, scaled like the boxes.
    pnBoard->resize(std::max(view.width(), right + z(10)), std::max(view.height(), bottom + z(10)));
}

// Opens the card of one machine. It throws when the card is not available, so callers wrap it in
// Guarded as boxRelease does.
void TfmPointState::openVmCard(int vmId)
{
    leaveFullScreen();
    TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiVMCard"));
    if (!fi || !TAvailability::interfaceAvailable(QStringLiteral("fiVMCard")))
        throw Error(TAvailability::notImplementedTip());
    fi->open({}, QString::number(vmId), false);
}

// Escape first leaves full screen; otherwise it closes the form unless it sits in an MDI
// subwindow, where the key is used up without effect.
void TfmPointState::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_fullScreen)
            leaveFullScreen();
        else if (!parentWidget() || qobject_cast<QMdiSubWindow*>(parentWidget()) == nullptr)
            close();
        return;
    }
    TInternalForm::keyPressEvent(event);
}

// Ends the thread without a deadlock. Callers set m_closed first, so that the calls served here
// are refused quickly. User input is held back meanwhile, so no click can start new work on the
// board.
void TfmPointState::stopRefresh()
{
    if (!m_thread)
        return;
    // The worker may be waiting in a synchronised call: serve them while it ends.
    while (!m_thread->finished()) {
        m_thread->terminate();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_thread.reset();
}

void TfmPointState::closeEvent(QCloseEvent* event)
{
    // In full screen a close request only returns to the normal window; a second request is needed
    // to close the form.
    if (m_fullScreen) {
        leaveFullScreen();
        event->ignore();
        return;
    }
    // The steps below have already been done for this form and must not run twice.
    if (m_closed) {
        event->accept();
        return;
    }
    m_closed = true;
    stopRefresh();
    storeSettings();
    const TCloseAction action = m_fi->doFormClose(this, TCloseAction::Free);
    // The close was refused, so the form returns to work. The old thread is gone and a new one is
    // made; it has no remembered versions and loads in its first round.
    if (action == TCloseAction::None) {
        m_closed = false;
        if (TCardContext::connection())
            m_thread = std::make_unique<TPointStateRefreshThread>(this, TCardContext::connection(), refreshPeriodMs());
        event->ignore();
        return;
    }
    // If the form is closed before its first load, firstTick must not run any more.
    Timer->stop();
    tmVmState->stop();
    m_fi->formClosed(this);
    if (m_rights)
        m_rights->unregisterForm();
    // Deletion is put off to the event loop, because this handler is still running inside the
    // form.
    if (!m_modal)
        deleteLater();
    event->accept();
}

} // namespace zx
