#include "logistics/plan/ServiceSheduleDetail.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "fleet/FleetServices.h"
#include "framework/base/Availability.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleDocList.h"
#include "logistics/plan/fmServiceShedule.h"
#include "tasks/TasksServices.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

constexpr int kDocDelayMs = 250;
constexpr int kMinDetailHeight = 100;
const char* const kHeightKey = "pnDetail_Height";

bool isDetailDayField(const QString& name) { return !name.isEmpty() && name.at(0).isDigit(); }

QLineEdit* readOnlyEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TServiceSheduleDetail::TRunStep& TServiceSheduleDetail::runStepHook()
{
    static TRunStep hook = [](int taskId, const QString& name, bool async, const QString& typeName) {
        return RunStep(taskId, name, async, typeName);
    };
    return hook;
}

TServiceSheduleDetail::TShowLogRecord& TServiceSheduleDetail::showLogRecordHook()
{
    static TShowLogRecord hook = [](QWidget* parent, const QString& stepName, int type, const QDateTime& dt,
                                    const QString& descr) { ShowStepLogRecord(parent, stepName, type, dt, descr); };
    return hook;
}

std::function<qint64()>& TServiceSheduleDetail::clockMs()
{
    static std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return clock;
}

TServiceSheduleDetail::TServiceSheduleDetail(TfmServiceShedule& form, TFmInterface* fi)
    : QObject(&form),
      m_form(form),
      m_fi(fi),
      m_docLayout(std::make_unique<GridLayoutModel>()),
      m_vmLayout(std::make_unique<GridLayoutModel>()),
      m_logLayout(std::make_unique<GridLayoutModel>())
{
    tbDoc.setTrackChanges(false);
    TServiceSheduleDocList::createFields(tbDoc);
    tbDoc.close();
    tbLog.setJClient(TCardContext::connection());
    tbLog.setAutoRefreshPeriod(1);

    m_form.pnDetail->setMinimumHeight(kMinDetailHeight);
    buildSubdivisionPage();
    buildPointPage();
    buildDocPage();
    buildVmPage();
    buildLogPage();

    tmDoc = new QTimer(this);
    tmDoc->setObjectName(QStringLiteral("tmDoc"));
    tmDoc->setSingleShot(true);
    tmDoc->setInterval(kDocDelayMs);
    connect(tmDoc, &QTimer::timeout, this, [this] { Guarded([&] { buildDocList(); }); });

    // The task menu is this page's own: the command is live from the start.
    TAvailability::registerDialog(QStringLiteral("ServiceShedule.btRunStep"));
    pmStep = new QMenu(&m_form);
    pmStep->setObjectName(QStringLiteral("pmStep"));
    m_form.btRunStep->setMenu(pmStep);
    m_form.btRunStep->setEnabled(false);
    if (auto* button = qobject_cast<QToolButton*>(m_form.tbMain->widgetForAction(m_form.btRunStep)))
        button->setPopupMode(QToolButton::InstantPopup);

    m_form.tbVM.OnFilterRecord = [this](TDataSet& vm, TDataSet::TFilterArgs& args) {
        const TField* point = vm.findField(QStringLiteral("point_id"));
        args.accept = point && !point->isNull() && point->asInteger() == m_vmPoint;
    };
    m_form.tbVM.setFiltered(true);

    connect(m_form.grPointSummary, &GridView::cellDoubleClicked, this,
            [this](const QModelIndex& index) { Guarded([&] { openPlanCard(index); }); });
    // Grouping builds the panes anew; the page follows the row it leaves.
    connect(m_form.btSubdivision, &QAction::toggled, this, [this] {
        bindSelection();
        selectDetailPage();
    });
    bindSelection();
    m_form.installEventFilter(this);
    if (TfmManager* m = TFmInterface::fmManager())
        Guarded([&] { m->settings().loadGridLayout(m_fi->objectName(), QString(), QStringLiteral("grDoc"), m_docLayout.get()); });
    grDoc->applyLayout();
}

TServiceSheduleDetail::~TServiceSheduleDetail()
{
    // The grids watch the tables this object and the plan own.
    delete grDoc;
    delete grVM;
    delete grLog;
    delete logPanel;
    m_form.tbVM.setFiltered(false);
    m_form.tbVM.OnFilterRecord = nullptr;
}

// ---- Pages -------------------------------------------------------------------------------

void TServiceSheduleDetail::buildSubdivisionPage()
{
    QWidget* page = m_form.pnDetail->widget(spSubdivision);
    page->setObjectName(QStringLiteral("tsSubdivision"));
    auto* form = new QFormLayout(page);
    form->setContentsMargins(4, 4, 4, 4);
    const auto row = [&](const char* caption, QLineEdit*& edit, const char* editName, QToolButton*& button,
                         const char* buttonName, const char* idField, const char* fiName) {
        edit = readOnlyEdit(page, editName);
        button = new QToolButton(page);
        button->setObjectName(QLatin1String(buttonName));
        button->setText(QStringLiteral("…"));
        const QString card = QLatin1String(fiName);
        connect(button, &QToolButton::clicked, this,
                [this, idField, card] { Guarded([&] { openCard(card, planValue(idField)); }); });
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        line->addWidget(edit, 1);
        line->addWidget(button);
        form->addRow(Translate(QString::fromUtf8(caption)), line);
    };
    row("Координатор", edCoordinator1, "edCoordinator1", btCoordinator1, "btCoordinator1", "coordinator1_employee_id",
        "fiEmployeeCard");
    row("Заместитель координатора", edCoordinator2, "edCoordinator2", btCoordinator2, "btCoordinator2",
        "coordinator2_employee_id", "fiEmployeeCard");
    row("Наименование", edSubdivision, "edSubdivisionName", btSubdivisionCard, "btSubdivisionCard", "subdivision_id",
        "fiSubdivisionCard");
    row("Организация", edFirm, "edFirm", btFirm, "btFirm", "firm_id", "fiFirmCard");
}

void TServiceSheduleDetail::buildPointPage()
{
    QWidget* page = m_form.pnDetail->widget(spPoint);
    page->setObjectName(QStringLiteral("tsPoint"));
    auto* form = new QFormLayout(page);
    form->setContentsMargins(4, 4, 4, 4);
    edAddress = new QPlainTextEdit(page);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setReadOnly(true);
    edAddress->setMaximumHeight(QFontMetrics(edAddress->font()).lineSpacing() * 2 + 12);
    form->addRow(Translate(QStringLiteral("Адрес")), edAddress);
    form->addRow(Translate(QStringLiteral("Режим работы")), edTimetable = readOnlyEdit(page, "edTimetable"));
    form->addRow(Translate(QStringLiteral("Телефоны")), edPhones = readOnlyEdit(page, "edPhones"));
    form->addRow(Translate(QStringLiteral("Контактное лицо")), edContactPerson = readOnlyEdit(page, "edContactPerson"));
    form->addRow(Translate(QStringLiteral("Операторы")), edOperators1 = readOnlyEdit(page, "edOperators1"));
    form->addRow(Translate(QStringLiteral("Заместители операторов")), edOperators2 = readOnlyEdit(page, "edOperators2"));
}

void TServiceSheduleDetail::buildDocPage()
{
    QWidget* page = m_form.pnDetail->widget(spDoc);
    page->setObjectName(QStringLiteral("tsDoc"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    GridLayoutModel& l = *m_docLayout;
    const int band = l.addBand(QString());
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"docType", "Тип", 160}, {"docNo", "№", 90}, {"docDt", "Дата", 130},
                   {"employee", "Сотрудник", 140}, {"note", "Примечание", 520}};
    grDoc = new GridView(page);
    grDoc->setObjectName(QStringLiteral("grDoc"));
    for (const auto& c : columns) {
        const int column = l.addFieldColumn(QLatin1String(c.field), band, Translate(QString::fromUtf8(c.caption)));
        l.column(column).width = c.width;
        grDoc->setHeaderCaption(QLatin1String(c.field), Translate(QString::fromUtf8(c.caption)));
    }
    grDoc->setLayoutModel(m_docLayout.get());
    grDoc->setReadOnly(true);
    grDoc->setDataSet(&tbDoc);
    grDoc->setRowAutoHeight(true);
    connect(grDoc, &GridView::cellDoubleClicked, this, [this] { Guarded([&] { openDoc(); }); });
    v->addWidget(grDoc);
}

void TServiceSheduleDetail::buildVmPage()
{
    QWidget* page = m_form.pnDetail->widget(spVM);
    page->setObjectName(QStringLiteral("tsVM"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    GridLayoutModel& l = *m_vmLayout;
    const int band = l.addBand(QString());
    const int picture = l.addFieldColumn(QStringLiteral("image_index"), band, QString());
    l.column(picture).width = 28;
    l.column(picture).sizable = false;
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"vmModel", "Модель", 140},         {"serialNumber", "Серийный номер", 120},
                   {"location", "Местоположение", 160}, {"vm_status", "Состояние", 300},
                   {"terminal_status", "Терминал", 240}};
    grVM = new GridView(page);
    grVM->setObjectName(QStringLiteral("grVM"));
    for (const auto& c : columns) {
        const int column = l.addFieldColumn(QLatin1String(c.field), band, Translate(QString::fromUtf8(c.caption)));
        l.column(column).width = c.width;
        grVM->setHeaderCaption(QLatin1String(c.field), Translate(QString::fromUtf8(c.caption)));
    }
    grVM->setLayoutModel(m_vmLayout.get());
    grVM->setReadOnly(true);
    grVM->setDataSet(&m_form.tbVM);
    grVM->setPictureColumn(QStringLiteral("image_index"), monitorStateImages());
    grVM->setRowAutoHeight(true);
    connect(grVM, &GridView::cellDoubleClicked, this, [this] { Guarded([&] { openVm(); }); });
    grVM->applyLayout();
    v->addWidget(grVM);
}

void TServiceSheduleDetail::buildLogPage()
{
    QWidget* page = m_form.pnDetail->widget(spStepLog);
    page->setObjectName(QStringLiteral("tsStepLog"));
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    GridLayoutModel& l = *m_logLayout;
    const int band = l.addBand(QString());
    const int dt = l.addFieldColumn(QStringLiteral("dt"), band, Translate(QStringLiteral("Дата")));
    l.column(dt).width = m_logDateWidth;
    const int descr = l.addFieldColumn(QStringLiteral("descr"), band, Translate(QStringLiteral("Событие")));
    l.column(descr).width = 400;
    grLog = new GridView(page);
    grLog->setObjectName(QStringLiteral("grLog"));
    grLog->setLayoutModel(m_logLayout.get());
    grLog->setReadOnly(true);
    grLog->setDataSet(&tbLog);
    grLog->setHeaderVisible(false);
    grLog->setCellDrawHook([this](const QModelIndex&, TGridCellDrawArgs& args) {
        if (args.row < 0 || !tbLog.active() || args.row >= tbLog.recordCount())
            return;
        const TStepLogCellLook look = logCellLook(args.row, args.selected);
        if (grLog->columnName(args.column) == QLatin1String("descr"))
            args.text = look.text;
        if (look.red)
            args.textColor = QColor(Qt::red);
    });
    grLog->setBoldRows([this](int row) { return row >= 0 && logCellLook(row, false).bold; });
    connect(grLog, &GridView::cellDoubleClicked, this, [this] { Guarded([&] { openLogRecord(); }); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, grLog);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (tbLog.active() && !tbLog.isEmpty())
                Guarded([&] { openLogRecord(); });
        });
    }
    grLog->applyLayout();
    logPanel = new TLogTablePanel(page);
    logPanel->setObjectName(QStringLiteral("logPanel"));
    logPanel->setRefreshPeriod(1);
    logPanel->setTable(&tbLog);
    h->addWidget(grLog, 1);
    h->addWidget(logPanel);
    page->installEventFilter(this);
}

// ---- Following the plan ------------------------------------------------------------------

void TServiceSheduleDetail::bindSelection()
{
    QItemSelectionModel* selection = m_form.grPointSummary ? m_form.grPointSummary->selectionModel() : nullptr;
    if (selection == m_selection)
        return;
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (selection)
        connect(selection, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current, const QModelIndex& previous) {
                    Guarded([&] { currentCellChanged(current, previous); });
                });
}

void TServiceSheduleDetail::currentCellChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const bool rowMoved = current.row() != previous.row() || current.parent() != previous.parent();
    const bool columnMoved = current.column() != previous.column();
    if (rowMoved || columnMoved)
        followCursor();
    showPlanRow();
    selectDetailPage();
}

void TServiceSheduleDetail::followCursor()
{
    const int day = focusedDay();
    const int point = currentPointId();
    if (!(day > 0 && point == m_docPoint && day == m_docDay)) {
        tbDoc.close();
        m_docPoint = 0;
        m_docDay = 0;
        tmDoc->start();
    }
    if (point != m_vmPoint || !m_form.tbVM.filtered()) {
        m_vmPoint = point;
        m_form.tbVM.setFiltered(true);
        m_form.tbVM.refilter();
    }
}

static QModelIndex planIndex(const GridView* grid)
{
    return grid && grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
}

// The plan row a focused row stands for: a group row's first point.
static int planDataRow(const GridView* grid)
{
    QModelIndex index = planIndex(grid);
    if (!index.isValid())
        return -1;
    for (int depth = 0; depth < 8; ++depth) {
        const int row = grid->dataSetRow(index);
        if (row >= 0)
            return row;
        const QAbstractItemModel* model = index.model();
        if (!model || model->rowCount(index.siblingAtColumn(0)) == 0)
            return -1;
        index = model->index(0, 0, index.siblingAtColumn(0));
    }
    return -1;
}

int TServiceSheduleDetail::currentPointId() const
{
    if (currentIsGroupRow())
        return 0;
    return int(planValue("id"));
}

bool TServiceSheduleDetail::currentIsGroupRow() const
{
    const QModelIndex index = planIndex(m_form.grPointSummary);
    return index.isValid() && m_form.grPointSummary->dataSetRow(index) < 0;
}

int TServiceSheduleDetail::focusedDay() const
{
    const QString field = m_form.focusedField();
    return isDetailDayField(field) ? field.toInt() : 0;
}

qint64 TServiceSheduleDetail::planValue(const char* field) const
{
    const TJTable& plan = m_form.tbPointSummary;
    const int row = planDataRow(m_form.grPointSummary);
    if (!plan.active() || row < 0 || row >= plan.recordCount())
        return 0;
    const TField* f = plan.findField(QLatin1String(field));
    const int64_t rec = plan.recordAt(row);
    return f && !f->isNullAt(rec) ? f->valueAt(rec).toString().toLongLong() : 0;
}

void TServiceSheduleDetail::showPlanRow()
{
    const TJTable& plan = m_form.tbPointSummary;
    const int row = planDataRow(m_form.grPointSummary);
    const bool have = plan.active() && row >= 0 && row < plan.recordCount();
    const int64_t rec = have ? plan.recordAt(row) : 0;
    const auto text = [&](const char* name) {
        const TField* f = have ? plan.findField(QLatin1String(name)) : nullptr;
        return f && !f->isNullAt(rec) ? f->valueAt(rec).toString() : QString();
    };
    edCoordinator1->setText(text("coordinator1"));
    edCoordinator2->setText(text("coordinator2"));
    edSubdivision->setText(text("subdivision"));
    edFirm->setText(text("firm"));
    const bool point = have && !currentIsGroupRow();
    const auto pointText = [&](const char* name) { return point ? text(name) : QString(); };
    edAddress->setPlainText(pointText("address"));
    edTimetable->setText(pointText("timetable"));
    edPhones->setText(pointText("phones"));
    edContactPerson->setText(pointText("contactPerson"));
    edOperators1->setText(pointText("operators1"));
    edOperators2->setText(pointText("operators2"));
    btCoordinator1->setEnabled(planValue("coordinator1_employee_id") > 0);
    btCoordinator2->setEnabled(planValue("coordinator2_employee_id") > 0);
    btSubdivisionCard->setEnabled(planValue("subdivision_id") > 0);
    btFirm->setEnabled(planValue("firm_id") > 0);
}

void TServiceSheduleDetail::selectDetailPage()
{
    QTabWidget& pages = *m_form.pnDetail;
    TServiceShedulePages::TInput in;
    const QModelIndex current = planIndex(m_form.grPointSummary);
    in.hasRow = current.isValid() && m_form.tbPointSummary.active() && !m_form.tbPointSummary.isEmpty();
    in.groupRow = in.hasRow && currentIsGroupRow();
    const QString field = m_form.focusedField();
    in.dayColumn = isDetailDayField(field);
    in.vmColumn = field == QLatin1String("vm_ok") || field == QLatin1String("vm_cnt");
    for (int i = 0; i < spPageCount; ++i)
        in.visible[size_t(i)] = pages.isTabVisible(i);
    in.active = pages.currentIndex();
    in.taskStarted = m_taskId > 0;
    in.taskFinishedMs = m_taskFinishedMs;
    in.nowMs = clockMs()();
    const TServiceShedulePages::TChoice choice = TServiceShedulePages::select(in);
    bool any = false;
    for (int i = 0; i < spPageCount; ++i) {
        if (pages.isTabVisible(i) != choice.visible[size_t(i)])
            pages.setTabVisible(i, choice.visible[size_t(i)]);
        any = any || choice.visible[size_t(i)];
    }
    if (choice.front >= 0 && pages.currentIndex() != choice.front)
        pages.setCurrentIndex(choice.front);
    if (any && !pages.isVisibleTo(&m_form)) {
        pages.show();
        // The stored height is the user's: the plan gets the rest.
        if (auto* splitter = qobject_cast<QSplitter*>(pages.parentWidget())) {
            const int stored = m_fi ? m_fi->getValue(QLatin1String(kHeightKey), 0).toInt() : 0;
            const int height = std::max(kMinDetailHeight, stored > 0 ? stored : 200);
            const int total = std::max(splitter->height(), height + kMinDetailHeight);
            splitter->setSizes({total - height, height});
        }
    } else if (!any && pages.isVisibleTo(&m_form)) {
        pages.hide();
    }
}

void TServiceSheduleDetail::gridBuilt()
{
    bindSelection();
    buildTaskMenu();
    followCursor();
    // The plan's tables changed under the list: it is built again once the
    // focus rests.
    tmDoc->start();
    showPlanRow();
    selectDetailPage();
}

void TServiceSheduleDetail::buildTaskMenu()
{
    pmStep->clear();
    TJTable& steps = m_form.tbStep;
    const TField* id = steps.active() ? steps.findField(QStringLiteral("id")) : nullptr;
    const TField* name = steps.active() ? steps.findField(QStringLiteral("name")) : nullptr;
    const TField* type = steps.active() ? steps.findField(QStringLiteral("stepType")) : nullptr;
    const TField* status = steps.active() ? steps.findField(QStringLiteral("stepStatus")) : nullptr;
    bool listed = false;
    int startedStatus = -1;
    if (id && name) {
        for (int row = 0; row < steps.recordCount(); ++row) {
            const int64_t rec = steps.recordAt(row);
            const int taskId = int(id->intAt(rec));
            QAction* item = pmStep->addAction(name->valueAt(rec).toString() + QStringLiteral(" - ")
                                              + (type && !type->isNullAt(rec) ? type->valueAt(rec).toString() : QString()));
            item->setData(taskId);
            connect(item, &QAction::triggered, this, [this, taskId] { Guarded([&] { runStepItemClick(taskId); }); });
            if (taskId == m_taskId) {
                listed = true;
                startedStatus = status && !status->isNullAt(rec) ? int(status->intAt(rec)) : 0;
            }
        }
    }
    m_form.btRunStep->setEnabled(steps.active() && !steps.isEmpty());
    // A list loaded before the start may still show the task idle. A task
    // taken off the list meanwhile is idle too: its log would else never let
    // the other pages back.
    if (m_taskId > 0 && m_taskFinishedMs == 0 && steps.active() && steps.dataVersion() != m_taskStepVersion
        && (!listed || startedStatus == 0))
        m_taskFinishedMs = clockMs()();
}

// ---- Documents ---------------------------------------------------------------------------

void TServiceSheduleDetail::buildDocList()
{
    tmDoc->stop();
    const int day = focusedDay();
    if (day <= 0)
        return;
    m_docPoint = currentPointId();
    m_docDay = day;
    TJClient* client = TCardContext::connection();
    const auto captionOf = [client](const QString& table) {
        if (!client)
            return table;
        QString caption;
        try {
            caption = DatabaseStructureOf(*client).tableCaption(table);
        } catch (const Error&) {
        }
        return caption.isEmpty() ? table : caption;
    };
    TServiceSheduleDocList::build(tbDoc, m_docPoint, m_docDay, TfmServiceShedule::sourcesOf(m_form.sourceTables()),
                                  captionOf);
}

void TServiceSheduleDetail::openCard(const QString& fiName, qint64 id)
{
    if (id <= 0 || fiName.isEmpty())
        return;
    TFmInterface* fi = TfmManager::findFmInterface(fiName);
    if (!fi || !TAvailability::interfaceAvailable(fiName))
        throw Error(TAvailability::notImplementedTip());
    fi->open({}, QString::number(id), false);
}

void TServiceSheduleDetail::openDoc()
{
    if (!tbDoc.active() || tbDoc.isEmpty())
        return;
    openCard(TServiceSheduleDocList::cardInterface(tbDoc.fieldByName(QStringLiteral("table_id"))->asInteger()),
             tbDoc.fieldByName(QStringLiteral("docId"))->asLargeInt());
}

void TServiceSheduleDetail::openVm()
{
    TJTable& vm = m_form.tbVM;
    if (!vm.active() || vm.isEmpty())
        return;
    openCard(QStringLiteral("fiVMCard"), vm.fieldByName(QStringLiteral("id"))->asLargeInt());
}

void TServiceSheduleDetail::openPlanCard(const QModelIndex& index)
{
    if (m_form.grPointSummary->columnName(index.column()) != QLatin1String("name")
        || m_form.grPointSummary->dataSetRow(index) < 0)
        return;
    openCard(QStringLiteral("fiPointCard"), planValue("id"));
}

// ---- Tasks -------------------------------------------------------------------------------

void TServiceSheduleDetail::runStepItemClick(int taskId)
{
    TJTable& steps = m_form.tbStep;
    const auto find = [&](QString* name, QString* type) {
        if (!steps.active())
            return false;
        const TField* id = steps.findField(QStringLiteral("id"));
        for (int row = 0; id && row < steps.recordCount(); ++row) {
            const int64_t rec = steps.recordAt(row);
            if (id->intAt(rec) != taskId)
                continue;
            if (name)
                *name = steps.fieldByName(QStringLiteral("name"))->valueAt(rec).toString();
            if (type) {
                const TField* t = steps.findField(QStringLiteral("stepType"));
                *type = t && !t->isNullAt(rec) ? t->valueAt(rec).toString() : QString();
            }
            return true;
        }
        return false;
    };
    QString name, type;
    if (!find(&name, &type))
        return;
    tbLog.setStepID(taskId);
    tbLog.setAutoRefresh(true);
    m_form.pnDetail->setTabText(spStepLog, TranslateFmt(QStringLiteral("Лог выполнения задачи \"%\""), {name}));
    const bool started = runStepHook()(taskId, name, true, type);
    // The plan may have been refreshed while the parameters were asked.
    if (!started || !find(nullptr, nullptr))
        return;
    m_taskId = taskId;
    m_taskName = name;
    m_taskStartedMs = clockMs()();
    m_taskFinishedMs = 0;
    m_taskStepVersion = steps.dataVersion();
    m_form.pnDetail->setTabVisible(spStepLog, true);
    m_form.pnDetail->setCurrentIndex(spStepLog);
    selectDetailPage();
}

TStepLogCellLook TServiceSheduleDetail::logCellLook(int row, bool selected) const
{
    if (!tbLog.active() || row < 0 || row >= tbLog.recordCount())
        return {};
    const int64_t rec = tbLog.recordAt(row);
    const TField* type = tbLog.findField(QStringLiteral("type"));
    const TField* packet = tbLog.findField(QStringLiteral("packet_no"));
    const TField* descr = tbLog.findField(QStringLiteral("descr"));
    // Before the first refresh no line is the newest.
    const int latest = tbLog.fetchCounter() > 0 ? tbLog.fetchCounter() : -1;
    return StepLogCellLook(descr && !descr->isNullAt(rec) ? descr->valueAt(rec).toString() : QString(),
                           type && !type->isNullAt(rec) ? int(type->intAt(rec)) : 0,
                           packet && !packet->isNullAt(rec) ? int(packet->intAt(rec)) : -2, latest, selected);
}

void TServiceSheduleDetail::openLogRecord()
{
    if (!tbLog.active() || tbLog.isEmpty())
        return;
    const TField* type = tbLog.findField(QStringLiteral("type"));
    const TField* dt = tbLog.findField(QStringLiteral("dt"));
    const TField* descr = tbLog.findField(QStringLiteral("descr"));
    showLogRecordHook()(&m_form, m_taskName, type && !type->isNull() ? type->asInteger() : 0,
                      dt && !dt->isNull() ? dt->asDateTime() : QDateTime(), descr ? descr->asString() : QString());
}

void TServiceSheduleDetail::fitLogColumns()
{
    QWidget* page = m_form.pnDetail->widget(spStepLog);
    const int descr = m_logLayout->findColumn(QStringLiteral("descr"));
    if (!page || descr < 0)
        return;
    const int width = StepLogMessageWidth(page->contentsRect().width(), logPanel->width(), m_logDateWidth);
    if (width > 0 && m_logLayout->column(descr).width != width) {
        m_logLayout->column(descr).width = width;
        grLog->applyLayout();
    }
}

// ---- Settings ----------------------------------------------------------------------------

void TServiceSheduleDetail::storeSettings()
{
    if (!m_fi)
        return;
    if (m_form.pnDetail->isVisibleTo(&m_form))
        m_fi->putValue(QLatin1String(kHeightKey), m_form.pnDetail->height());
    if (TfmManager* m = TFmInterface::fmManager())
        m->settings().saveGridLayout(m_fi->objectName(), QString(), QStringLiteral("grDoc"), m_docLayout.get());
}

bool TServiceSheduleDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_form && event->type() == QEvent::Close)
        Guarded([&] { storeSettings(); });
    else if (event->type() == QEvent::Resize && watched == m_form.pnDetail->widget(spStepLog))
        fitLogColumns();
    return QObject::eventFilter(watched, event);
}

} // namespace zx
