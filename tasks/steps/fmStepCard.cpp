/*
 * Shows and edits one task of tbStep on three pages: parameters, timetable, and error handling
 * with follow-up tasks. Simple fields go into the table record as the user edits them, while the
 * parameter rows and the timetable live in rows and in the widgets until apply() turns them into
 * text and writes them to the record. refreshCard() goes the other way, from record to widgets,
 * with m_loading set so that the signals this fires are not taken for edits. m_card carries the
 * request, the key, the rights and the card's common commands, and calls back into this class
 * through the functions set in the constructor. After a save or another change of the record,
 * notifyLists() tells the open lists and monitors.
 */
#include "tasks/steps/fmStepCard.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/fmMonthDays.h"
#include "tasks/steps/StepModalNames.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepCardParam.h"
#include "tasks/steps/fmStepCardTime.h"
#include "tasks/steps/fmStepMonitor.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"
#include "tasks/steps/fmStepTypeDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace zx {

namespace {

// Holds an index into rows, stored on column 0 of a parameter item. Band headings have no such
// data, and that is how the grid code tells the two apart.
constexpr int kRowRole = Qt::UserRole + 1;
// Monday comes first; position i here is the same day as chWeek[i] and week[i] of the timetable,
// so the order cannot change alone.
const char* const kWeekDays[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

QToolButton* smallButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
}

// A read-only text with its chooser button (and, for a task, a second one
// that opens it).
QWidget* chooserRow(QWidget* parent, QLineEdit*& edit, const char* editName, QToolButton*& choose,
                    const char* chooseName, QToolButton** open = nullptr, const char* openName = nullptr)
{
    // The layout's widgets are children of host and host is a child of parent, so Qt frees them.
    // The caller's pointers are set through the reference parameters, and the second button is
    // made only when an address for it is passed.
    auto* host = new QWidget(parent);
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    edit = new QLineEdit(host);
    edit->setObjectName(QLatin1String(editName));
    // Read-only, so the text changes only through code that sets it, and a shown name cannot drift
    // from the id stored for it.
    edit->setReadOnly(true);
    h->addWidget(edit, 1);
    choose = smallButton(host, chooseName, QStringLiteral("..."));
    h->addWidget(choose);
    if (open) {
        *open = smallButton(host, openName, QString());
        (*open)->setIcon(host->style()->standardIcon(QStyle::SP_FileDialogContentsView));
        h->addWidget(*open);
    }
    return host;
}

// "hh:mm" of a window bound or a start time typed through a mask; empty when
// nothing was typed.
QString maskedTime(const QLineEdit* edit)
{
    // displayText() keeps the blanks of the mask, so an untouched field gives "__:__", which has
    // no digit and yields an empty string. "08:3_" does have digits and goes on to
    // StepCardTimeChecked.
    const QString shown = edit->displayText();
    bool any = false;
    for (QChar c : shown)
        any = any || c.isDigit();
    return any ? StepCardTimeChecked(shown) : QString();
}

QDate maskedDate(const QLineEdit* edit)
{
    const QString shown = edit->displayText();
    bool any = false;
    for (QChar c : shown)
        any = any || c.isDigit();
    // No digit means no date was entered, and the null QDate returned here stands for that. It
    // must be told apart from a wrong date, which is refused below.
    if (!any)
        return {};
    // The mask only forces digits into place, so "31.02.2024" gets this far; the conversion finds
    // no such day and the invalid result becomes a ConvertError quoting the text.
    const QDate d = QDate::fromString(shown, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        throw ConvertError(TranslateFmt(QStringLiteral("\"%\" - неверная дата."), {shown}));
    return d;
}

} // namespace

void TfmStepCard::registerClass()
{
    // The factory passes no parent and no key; the card picks up what it was opened for in its
    // constructor, through m_card.takeRequest().
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmStepCard; });
}

TfmStepCard::TfmStepCard(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmStepCard"));
    // Has to come first: the lines below read m_card.connection, m_card.fi and m_card.modal, and
    // nothing else in this constructor sets them.
    m_card.takeRequest();
    m_card.deletedWarning = QStringLiteral("Элемент был удалён.");
    m_card.deleteQuestion = QStringLiteral("Задача будет удалена.");
    // These functions are how m_card's common card logic reaches this form. They capture this,
    // which is sound because m_card is a member and goes with the form. The tab index put away by
    // storeState is the one read back near the end of the constructor.
    m_card.hasChanges = [this] { return hasChanges(); };
    m_card.apply = [this](bool reload) { apply(reload); };
    m_card.refresh = [this] { refreshCard(); };
    m_card.changesDropped = [this] { m_changed = false; };
    m_card.recordChanged = [this] { notifyLists(); };
    m_card.storeState = [this] {
        m_card.fi->putValue(QStringLiteral("pageControl_activePageIndex"), pageControl->currentIndex());
    };

    const TRecordCardCommands commands = AddRecordCardCommands(*this);
    toolBar = commands.toolBar;
    mnRefresh = commands.mnRefresh;
    mnNewElement = commands.mnNewElement;
    mnApply = commands.mnApply;
    mnDelete = commands.mnDelete;
    mnDeleteRestore = commands.mnDeleteRestore;

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Наименование:"), this), 0, 0);
    top->addWidget(edName, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Группа:"), this), 1, 0);
    top->addWidget(chooserRow(this, edGroup, "edGroup", btGroup, "btGroup"), 1, 1);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    buildPages();

    const TRecordCardButtons buttons = AddRecordCardButtons(*this);
    btOk = buttons.btOk;
    btCancel = buttons.btCancel;
    btApply = buttons.btApply;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(top);
    layout->addWidget(pageControl, 1);
    layout->addLayout(buttons.row);
    resize(680, 560);

    table.KeyField = QStringLiteral("id");
    table.JClient = m_card.connection;

    // textEdited fires for the user's typing but not for setText, so loading a record does not
    // come through here. An emptied name is stored as null, not as an empty string.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Guarded([&] { setField("name", text.isEmpty() ? TJValue() : TJValue(text)); });
    });
    // QPlainTextEdit has no signal for user edits alone; textChanged also fires when
    // loadRecordControls fills the box, hence the test of m_loading.
    connect(edDescr, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            Guarded([&] {
                const QString text = edDescr->toPlainText();
                setField("descr", text.isEmpty() ? TJValue() : TJValue(text));
            });
    });
    // valueChanged fires for setValue as well; setField drops the call while m_loading is set, so
    // loading does not put the record into edit.
    connect(edRepeatCount, &QSpinBox::valueChanged, this,
            [this](int v) { Guarded([&] { setField("errorRepeatCount", TJValue(v)); }); });
    connect(edErrorPause, &QSpinBox::valueChanged, this,
            [this](int v) { Guarded([&] { setField("errorPause", TJValue(v)); }); });
    connect(btGroup, &QToolButton::clicked, this, [this] { Guarded([this] { chooseGroup(); }); });
    connect(btSuccessStep, &QToolButton::clicked, this, [this] { Guarded([this] { chooseStep(true); }); });
    connect(btErrorStep, &QToolButton::clicked, this, [this] { Guarded([this] { chooseStep(false); }); });
    connect(btSuccessOpen, &QToolButton::clicked, this, [this] { Guarded([this] { openStep(true); }); });
    connect(btErrorOpen, &QToolButton::clicked, this, [this] { Guarded([this] { openStep(false); }); });
    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { m_card.refreshClick(); }); });
    connect(mnApply, &QAction::triggered, this, [this] { Guarded([this] { apply(true); }); });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([this] { apply(true); }); });
    // OK saves without a reload, since the card is about to go, and closes only if Guarded reports
    // success. After a refused or failed save the card stays open with the user's edits.
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (Guarded([this] { apply(false); }))
            close();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(mnDelete, &QAction::triggered, this, [this] { Guarded([this] { m_card.deleteClick(); }); });
    // triggered passes the action's new checked state, so one command both marks the task deleted
    // and takes the mark off.
    connect(mnDeleteRestore, &QAction::triggered, this,
            [this](bool down) { Guarded([this, down] { m_card.markDeleted(down); }); });
    connect(mnNewElement, &QAction::triggered, this, [this] { Guarded([this] { newElementClick(); }); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 answers while the focus is in this card or one of its children, so several open cards can
    // each have the shortcut without a clash.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        if (m_card.fi)
            m_card.fi->showHelp();
    });

    m_card.fi->loadPosition(this, m_card.modal);
    // The selection must be complete before doFormCreate, which hands it to the form's create
    // handlers together with the form.
    buildSelection();
    m_card.fi->doFormCreate(&selection, this);
    const int page = m_card.fi->getValue(QStringLiteral("pageControl_activePageIndex"), 0).toInt();
    // The index comes from stored settings and may not fit the tabs there are. With three tabs, a
    // stored 5 is ignored and the current page stays.
    if (page >= 0 && page < pageControl->count())
        pageControl->setCurrentIndex(page);
    // Comes after the pages, buttons and create handlers, so that the widgets to be translated
    // already exist.
    TranslateComponent(this);
    m_card.rights = std::make_unique<TFormRights>(m_card.fi, TRightsFormKind::Workspace,
                                                  QString::fromLatin1(kFormClass), [this] { updateRights(); });
    updateRights();
    m_card.rights->registerForm();
    // Loading is handed over as a callback instead of being run here, because refreshCard() may
    // open the type dialog and even close the card.
    m_card.loadAfterShow([this] { refreshCard(); });
}

TfmStepCard::~TfmStepCard()
{
    // Pairs with registerForm() in the constructor; the rights object holds a callback into this
    // form and must let go of it before the form is destroyed.
    if (m_card.rights)
        m_card.rights->unregisterForm();
}

void TfmStepCard::buildPages()
{
    // ---- "Параметры"
    auto* params = new QWidget(pageControl);
    params->setObjectName(QStringLiteral("tsParams"));
    auto* pl = new QVBoxLayout(params);
    // buildGrid() makes the grid as a child of the card, so it is moved to the page before the
    // page's layout takes it.
    buildGrid();
    grid->setParent(params);
    pl->addWidget(grid);
    pageControl->addTab(params, QStringLiteral("Параметры"));

    // ---- "Расписание"
    auto* plan = new QWidget(pageControl);
    plan->setObjectName(QStringLiteral("tsTimetable"));
    auto* tl = new QVBoxLayout(plan);
    chStartup = new QCheckBox(QStringLiteral("Запускать при старте сервера"), plan);
    chStartup->setObjectName(QStringLiteral("chStartup"));
    tl->addWidget(chStartup);

    auto* days = new QGroupBox(QStringLiteral("Дни запуска"), plan);
    auto* dl = new QGridLayout(days);
    // Days and times each get their own exclusive group, so choosing one kind of day does not
    // touch the choice of time. The groups also give the connect loops at the end of this method
    // their lists of radios.
    m_days = new QButtonGroup(this);
    const auto radio = [&](QRadioButton*& rb, const char* name, const char* text, QWidget* owner,
                           QButtonGroup* group) {
        rb = new QRadioButton(QString::fromUtf8(text), owner);
        rb->setObjectName(QLatin1String(name));
        group->addButton(rb);
    };
    radio(rbNoDays, "rbNoDays", "Не выполнять по расписанию", days, m_days);
    radio(rbDayInterval, "rbDayInterval", "Выполнять с интервалом в указанное количество дней:", days, m_days);
    radio(rbWeek, "rbWeek", "Выполнять в указанные дни недели:", days, m_days);
    radio(rbMonth, "rbMonth", "Выполнять в указанные дни месяца:", days, m_days);
    edDay = new QSpinBox(days);
    edDay->setObjectName(QStringLiteral("edDay"));
    // loadTimetable() clamps the stored day count to this same range; change both together.
    edDay->setRange(1, 1000);
    auto* week = new QWidget(days);
    auto* wl = new QHBoxLayout(week);
    wl->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 7; ++i) {
        chWeek[size_t(i)] = new QCheckBox(QString::fromUtf8(kWeekDays[i]), week);
        // Object names count from 1, array positions from 0: Monday is chWeek[0] and is named
        // "chWeek1".
        chWeek[size_t(i)]->setObjectName(QStringLiteral("chWeek%1").arg(i + 1));
        wl->addWidget(chWeek[size_t(i)]);
    }
    wl->addStretch();
    dl->addWidget(rbNoDays, 0, 0, 1, 2);
    dl->addWidget(rbDayInterval, 1, 0);
    dl->addWidget(edDay, 1, 1);
    dl->addWidget(rbWeek, 2, 0);
    dl->addWidget(week, 2, 1);
    dl->addWidget(rbMonth, 3, 0);
    dl->addWidget(chooserRow(days, edMonth, "edMonth", btMonth, "btMonth"), 3, 1);
    tl->addWidget(days);

    auto* times = new QGroupBox(QStringLiteral("Время запуска"), plan);
    auto* ml = new QGridLayout(times);
    m_times = new QButtonGroup(this);
    radio(rbTime, "rbTime", "Выполнять в указанные моменты времени:", times, m_times);
    radio(rbInterval, "rbInterval", "Выполнять с заданным периодом в указанном интервале:", times, m_times);
    edPeriod = new QDoubleSpinBox(times);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    // Minutes, up to a whole day: 24 * 60 = 1440. With three decimals, a period of 90 seconds can
    // be entered as 1.5. loadTimetable() clamps to the same bounds.
    edPeriod->setRange(1, 1440);
    edPeriod->setDecimals(3);
    edBegin = new QLineEdit(times);
    edBegin->setObjectName(QStringLiteral("edBegin"));
    edEnd = new QLineEdit(times);
    edEnd->setObjectName(QStringLiteral("edEnd"));
    for (QLineEdit* e : {edBegin, edEnd}) {
        // The mask admits digits only but does not limit them, so "99:99" can be typed. The value
        // is checked when maskedTime() reads it for saving.
        e->setInputMask(QStringLiteral("99:99;_"));
        e->setMaximumWidth(70);
    }
    ml->addWidget(rbTime, 0, 0, 1, 2);
    ml->addWidget(chooserRow(times, edTime, "edTime", btTime, "btTime"), 1, 0, 1, 2);
    ml->addWidget(rbInterval, 2, 0, 1, 2);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Период, мин.:"), times));
    period->addWidget(edPeriod);
    period->addSpacing(12);
    period->addWidget(new QLabel(QStringLiteral("Интервал:"), times));
    period->addWidget(edBegin);
    period->addWidget(new QLabel(QStringLiteral("-"), times));
    period->addWidget(edEnd);
    period->addStretch();
    ml->addLayout(period, 3, 0, 1, 2);
    tl->addWidget(times);

    auto* limits = new QGroupBox(QStringLiteral("Ограничения"), plan);
    auto* ll = new QHBoxLayout(limits);
    edStartDate = new QLineEdit(limits);
    edStartDate->setObjectName(QStringLiteral("edStartDate"));
    edEndDate = new QLineEdit(limits);
    edEndDate->setObjectName(QStringLiteral("edEndDate"));
    for (QLineEdit* e : {edStartDate, edEndDate}) {
        // The shape matches the "dd.MM.yyyy" format used by maskedDate() and loadTimetable(); the
        // three have to agree, or saved dates would not read back.
        e->setInputMask(QStringLiteral("99.99.9999;_"));
        e->setMaximumWidth(100);
    }
    ll->addWidget(new QLabel(QStringLiteral("Дата начала:"), limits));
    ll->addWidget(edStartDate);
    ll->addSpacing(12);
    ll->addWidget(new QLabel(QStringLiteral("Дата окончания:"), limits));
    ll->addWidget(edEndDate);
    ll->addStretch();
    tl->addWidget(limits);
    tl->addStretch();
    pageControl->addTab(plan, QStringLiteral("Расписание"));

    // ---- "Прочее"
    auto* other = new QWidget(pageControl);
    other->setObjectName(QStringLiteral("tsOther"));
    auto* ol = new QVBoxLayout(other);
    auto* errors = new QGroupBox(QStringLiteral("Выполнение с ошибкой"), other);
    auto* el = new QGridLayout(errors);
    edRepeatCount = new QSpinBox(errors);
    edRepeatCount->setObjectName(QStringLiteral("edRepeatCount"));
    edRepeatCount->setRange(0, 1000000);
    edErrorPause = new QSpinBox(errors);
    edErrorPause->setObjectName(QStringLiteral("edErrorPause"));
    // The least pause is 1 second and the greatest is one day, 24 * 3600 = 86400. Since 0 cannot
    // be shown, loadRecordControls() replaces a missing pause with 30.
    edErrorPause->setRange(1, 86400);
    el->addWidget(new QLabel(QStringLiteral("Количество повторных попыток:"), errors), 0, 0);
    el->addWidget(edRepeatCount, 0, 1);
    el->addWidget(new QLabel(QStringLiteral("Пауза между попытками, сек.:"), errors), 1, 0);
    el->addWidget(edErrorPause, 1, 1);
    el->setColumnStretch(2, 1);
    ol->addWidget(errors);
    auto* next = new QGroupBox(QStringLiteral("Следующая задача"), other);
    auto* nl = new QGridLayout(next);
    nl->addWidget(new QLabel(QStringLiteral("При успешном выполнении:"), next), 0, 0);
    nl->addWidget(chooserRow(next, edSuccessStep, "edSuccessStep", btSuccessStep, "btSuccessStep", &btSuccessOpen,
                             "btSuccessOpen"),
                  0, 1);
    nl->addWidget(new QLabel(QStringLiteral("При выполнении с ошибкой:"), next), 1, 0);
    nl->addWidget(
        chooserRow(next, edErrorStep, "edErrorStep", btErrorStep, "btErrorStep", &btErrorOpen, "btErrorOpen"), 1, 1);
    ol->addWidget(next);
    auto* descr = new QGroupBox(QStringLiteral("Описание"), other);
    auto* dsl = new QVBoxLayout(descr);
    edDescr = new QPlainTextEdit(descr);
    edDescr->setObjectName(QStringLiteral("edDescr"));
    dsl->addWidget(edDescr);
    ol->addWidget(descr, 1);
    pageControl->addTab(other, QStringLiteral("Прочее"));

    // Every change of the timetable marks the card changed.
    for (QAbstractButton* b : m_days->buttons())
        connect(b, &QAbstractButton::toggled, this, [this] { setChanged(); updateEnabled(); });
    // A switch between two radios fires toggled twice, once for each of them. updateEnabled()
    // works from the radios' present state, so the last call leaves the right fields enabled.
    for (QAbstractButton* b : m_times->buttons())
        connect(b, &QAbstractButton::toggled, this, [this] { setChanged(); updateEnabled(); });
    connect(chStartup, &QCheckBox::toggled, this, [this] { setChanged(); });
    for (QCheckBox* b : chWeek)
        connect(b, &QCheckBox::toggled, this, [this] { setChanged(); });
    connect(edDay, &QSpinBox::valueChanged, this, [this] { setChanged(); });
    connect(edPeriod, &QDoubleSpinBox::valueChanged, this, [this] { setChanged(); });
    // loadTimetable() fills these fields with setText and so fires the same signal; refreshCard()
    // clears m_changed when it is done, so a fresh card does not count as changed.
    for (QLineEdit* e : {edBegin, edEnd, edStartDate, edEndDate})
        connect(e, &QLineEdit::textChanged, this, [this] { setChanged(); });
    connect(btMonth, &QToolButton::clicked, this, [this] { Guarded([this] { editMonthDays(); }); });
    connect(btTime, &QToolButton::clicked, this, [this] { Guarded([this] { editTimes(); }); });
}

void TfmStepCard::buildGrid()
{
    grid = new QTreeWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(3);
    grid->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Значение / Выражение"),
                           QStringLiteral("Скрытый")});
    grid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    grid->header()->setStretchLastSection(false);
    grid->setColumnWidth(0, 220);
    grid->setRootIsDecorated(true);
    // Values are not typed in the grid: a double click or Return opens the parameter dialog. The
    // check boxes of column 2 still respond, because toggling them does not depend on edit
    // triggers.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Column 2 belongs to the check box, where two quick clicks must not open the dialog, and
        // band headings carry no row index to edit.
        if (column == 2 || !item->data(0, kRowRole).isValid())
            return;
        Guarded([&] { editParam(item->data(0, kRowRole).toInt()); });
    });
    connect(grid, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged also fires when the code itself sets texts and check marks. The m_loading
        // test keeps those from being taken for the user's click, and only the check column leads
        // to a change here.
        if (m_loading || column != 2 || !item->data(0, kRowRole).isValid())
            return;
        Guarded([&] { setHidden(item->data(0, kRowRole).toInt(), item->checkState(2) == Qt::Checked); });
    });
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), grid);
    // Return works only while the grid itself has the focus, so pressing it in another field of
    // the card does not open a parameter.
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
        if (currentRow() >= 0)
            Guarded([this] { editParam(currentRow()); });
    });
}

void TfmStepCard::buildSelection()
{
    // The field names given here are the ones fieldText(), setField() and apply() use later, so
    // renaming a column means changing those calls too. Where a fourth argument is given, it is
    // the value a new record starts with: 0 for isDeleted, 1 for server_id, 30 for errorPause.
    selection.clear();
    selection.tableName = QStringLiteral("tbStep");
    selection.from = QStringLiteral("tbStep Main");
    selection.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    selection.addCol(QStringLiteral("Main.isDeleted"), QStringLiteral("isDeleted"), QStringLiteral("isDeleted"),
                     QStringLiteral("0"));
    selection.addCol(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("name"));
    selection.AddModalColumn(QStringLiteral("Main.stepGroup_id tbStepGroup id name"), QString(), QStringLiteral("*"));
    selection.AddModalColumn(QStringLiteral("Main.stepType_id tbStepType id name"), QString(), QStringLiteral("*"));
    // The parameter descriptions belong to the task's type, not to the task, and are read through
    // the same link as the type's name. updateParams() needs both of these fields.
    selection.AddLJColumn(QStringLiteral("Main.stepType_id tbStepType id paramsMetadataSource"),
                          QStringLiteral("paramsMetadataSource"));
    selection.AddLJColumn(QStringLiteral("Main.stepType_id tbStepType id paramsMetadata"),
                          QStringLiteral("paramsMetadata"));
    selection.addCol(QStringLiteral("Main.server_id"), QStringLiteral("server_id"), QStringLiteral("server_id"),
                     QStringLiteral("1"));
    selection.addCol(QStringLiteral("Main.params"), QStringLiteral("params"), QStringLiteral("params"));
    selection.addCol(QStringLiteral("Main.timetable"), QStringLiteral("timetable"), QStringLiteral("timetable"));
    selection.addCol(QStringLiteral("Main.descr"), QStringLiteral("descr"), QStringLiteral("descr"));
    // Has no starting value, unlike errorPause below; apply() makes up for that by saving what the
    // spin box shows.
    selection.addCol(QStringLiteral("Main.errorRepeatCount"), QStringLiteral("errorRepeatCount"),
                     QStringLiteral("errorRepeatCount"));
    selection.addCol(QStringLiteral("Main.errorPause"), QStringLiteral("errorPause"), QStringLiteral("errorPause"),
                     QStringLiteral("30"));
    // The follow-ups never offer the task itself.
    selection.AddModalColumn(QStringLiteral("Main.success_step_id tbStep{Main.id <> @id} id name"), QString(),
                             QStringLiteral("*"));
    selection.AddModalColumn(QStringLiteral("Main.error_step_id tbStep{Main.id <> @id} id name"), QString(),
                             QStringLiteral("*"));
    selection.setTable(&table);
}

QString TfmStepCard::fieldText(const char* name) const
{
    // A missing field and a null both give an empty string. Callers that go on with toInt() then
    // get 0, which they treat as "nothing chosen".
    const TField* f = table.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asString() : QString();
}

bool TfmStepCard::hasChanges() const
{
    // Two sources are needed: the table knows about fields written by setField(), while m_changed
    // covers parameter rows and the timetable, which do not reach the record before apply().
    return m_changed || (table.active() && (table.isEditing() || table.isModified()));
}

void TfmStepCard::setField(const char* name, const TJValue& value)
{
    // Drops the value while a record is being loaded, when the editors' signals merely echo what
    // was just read, and when there is no record to write to.
    if (!table.active() || m_loading)
        return;
    // The record has to be in edit state before a field is set.
    m_card.editRecord();
    table.fieldByName(QLatin1String(name))->setValue(value);
}

bool TfmStepCard::chooseTypeFirst()
{
    // A new task opened without its type (the task list's "Создать элемент")
    // asks for it first; without one there is nothing to make.
    if (m_card.key.toLongLong() > 0 || m_typeAsked)
        return true;
    // The values are a flat list of name, value, name, value, so the step is two; the test on i +
    // 1 skips a trailing name without a value. A type that came with the request makes the
    // question needless.
    for (qsizetype i = 0; i + 1 < m_card.values.size(); i += 2)
        if (m_card.values[i].toString() == u"stepType_id")
            return true;
    // Set before the dialog opens, so that later refreshes of a still unsaved task do not ask
    // again.
    m_typeAsked = true;
    if (!m_card.connection)
        return true;
    TfmStepTypeDialog dialog(*m_card.connection, this);
    if (TfmStepTypeDialog::execDialog()(dialog) != QDialog::Accepted) {
        // Cancelling closes the whole card, and the false result makes refreshCard() stop before
        // it loads anything.
        m_card.closing = true;
        close();
        return false;
    }
    const TJTable& t = dialog.table;
    // The type's own columns are renamed to the task's: id becomes stepType_id and name becomes
    // stepType, the metadata names stay. Type 7 called "Copy" adds stepType_id, "7", stepType,
    // "Copy" and the two metadata pairs, the same shape openNew() passes. Nulls stay null.
    for (const char* name : {"id", "name", "paramsMetadataSource", "paramsMetadata"}) {
        const TField* f = t.findField(QLatin1String(name));
        const QString field = QLatin1String(name) == u"id"     ? QStringLiteral("stepType_id")
                              : QLatin1String(name) == u"name" ? QStringLiteral("stepType")
                                                               : QLatin1String(name);
        m_card.values << field << (f && !f->isNull() ? QVariant(f->asString()) : QVariant());
    }
    return true;
}

void TfmStepCard::refreshCard()
{
    // A new task must have its type first, since updateParams() builds the rows from the type's
    // metadata. It also runs before the wait cursor is set, as it may show a dialog.
    if (!chooseTypeFirst())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on every way out: normal end, early return and exception.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    m_loading = true;
    try {
        // Without a record there is nothing to fill, so the widgets stay as they are; m_loading
        // must still be taken back, or later edits would be ignored.
        if (!m_card.loadRecord(mnDeleteRestore)) {
            m_loading = false;
            return;
        }
        m_card.updateCaption();
        updateRights();
        updateParams();
        loadTimetable(fieldText("timetable"));
        loadRecordControls();
        // Runs while m_loading is still set, so what a handler does to the editors is treated as
        // part of the load.
        m_card.fi->doAfterRefresh(this, &table);
    } catch (...) {
        // If the flag stayed set after an error, setField() would silently drop each later edit.
        m_loading = false;
        throw;
    }
    m_loading = false;
    // Comes last, because filling the widgets above may have fired their change signals.
    m_changed = false;
}

void TfmStepCard::loadRecordControls()
{
    edName->setText(fieldText("name"));
    edGroup->setText(fieldText("stepGroup"));
    edDescr->setPlainText(fieldText("descr"));
    edRepeatCount->setValue(fieldText("errorRepeatCount").toInt());
    // A null, zero or unreadable pause is shown as 30, the value a new task starts with. apply()
    // then writes 30 to the record when it next saves.
    const int pause = fieldText("errorPause").toInt();
    edErrorPause->setValue(pause > 0 ? pause : 30);
    edSuccessStep->setText(fieldText("success_step"));
    edErrorStep->setText(fieldText("error_step"));
}

void TfmStepCard::updateParams()
{
    const QString source = fieldText("paramsMetadataSource");
    // Only metadata source 1 is handled. Any other value, an empty one included, ends the load
    // with an error that refreshCard() passes on.
    if (source.trimmed() != u"1")
        throw Error(QStringLiteral("paramsMetadataSource=") + source +
                    QStringLiteral(" is not implemented (TfmStepCard.updateParams)."));
    // Taken before showRows() clears the grid, and with it the current item.
    const int current = currentRow();
    metadata = ReadStepMetadata(fieldText("paramsMetadata"));
    rows = StepCardRows(metadata, fieldText("params"));
    const QChar decimal = QLocale().decimalPoint().at(0);
    for (TStepCardRow& r : rows) {
        // Only plain values get a display text: a reference is shown by name, looked up over the
        // connection, and a combobox value by its caption from the metadata. An expression is
        // shown as written. The row's id is its position in metadata.
        if (r.isExpression == 0) {
            if (StepCardNamesKept(r.type))
                r.modalValue = m_card.connection
                                   ? StepModalNames(*m_card.connection, r.modalFI, r.value, r.modalField)
                                   : QString();
            else if (r.type.compare(QLatin1String("combobox"), Qt::CaseInsensitive) == 0)
                r.modalValue = StepComboText(metadata[size_t(r.id)], r.value);
        }
        // Built after modalValue is filled in, so that the text can use the name found above.
        r.valueExpression = StepCardRowText(r, decimal);
    }
    showRows();
    // Keeps the selection over a refresh when the row still exists. With row 4 selected and only
    // three rows left, it falls back to row 0.
    setCurrentRow(current >= 0 && current < int(rows.size()) ? current : 0);
}

void TfmStepCard::showRows()
{
    // Saved and restored rather than simply cleared, because refreshCard() gets here with the flag
    // already set and still has widgets to fill afterwards.
    const bool wasLoading = m_loading;
    m_loading = true;
    grid->setUpdatesEnabled(false);
    grid->clear();
    // One row with a band is enough to group the whole grid; rows without a band then go under the
    // "not set" heading. If no row has one, the grid is a flat list.
    bool grouped = false;
    for (const TStepCardRow& r : rows)
        grouped = grouped || !r.band.trimmed().isEmpty();
    // Headings are found by trimmed band name, so rows of one band meet under one heading even
    // when they are not next to each other. Headings appear in the order their bands first occur.
    QHash<QString, QTreeWidgetItem*> groups;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TStepCardRow& r = rows[i];
        QTreeWidgetItem* parent = nullptr;
        if (grouped) {
            const QString band = r.band.trimmed();
            parent = groups.value(band);
            if (!parent) {
                parent = new QTreeWidgetItem(grid);
                parent->setText(0, band.isEmpty()
                                       ? QStringLiteral("<") + Translate(QStringLiteral("Группа не задана")) +
                                             QStringLiteral(">")
                                       : band);
                // Works only for an item that is already in the tree, which is why the heading is
                // created with the grid as its parent.
                parent->setFirstColumnSpanned(true);
                QFont f = parent->font(0);
                f.setBold(true);
                parent->setFont(0, f);
                groups.insert(band, parent);
            }
        }
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(grid);
        // This is the position in rows, not the row's id, which points into metadata.
        item->setData(0, kRowRole, int(i));
        item->setText(0, r.caption);
        item->setText(1, r.valueExpression);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(2, r.hidden == 1 ? Qt::Checked : Qt::Unchecked);
    }
    grid->setRootIsDecorated(grouped);
    grid->expandAll();
    grid->setUpdatesEnabled(true);
    m_loading = wasLoading;
}

int TfmStepCard::currentRow() const
{
    const QTreeWidgetItem* item = grid->currentItem();
    // Gives -1 when nothing is selected or a band heading is; callers test for that before using
    // the index.
    return item && item->data(0, kRowRole).isValid() ? item->data(0, kRowRole).toInt() : -1;
}

void TfmStepCard::setCurrentRow(int index)
{
    // Headings are passed over, as they hold no index. If no item matches, for instance when there
    // are no parameters, the selection stays as it is.
    for (QTreeWidgetItemIterator it(grid); *it; ++it)
        if ((*it)->data(0, kRowRole).isValid() && (*it)->data(0, kRowRole).toInt() == index) {
            grid->setCurrentItem(*it);
            return;
        }
}

void TfmStepCard::postRow(int index)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    TStepCardRow& r = rows[size_t(index)];
    // Recomputed from the row, since both the dialog and the check box change the row first and
    // leave the grid to this method.
    r.valueExpression = StepCardRowText(r, QLocale().decimalPoint().at(0));
    for (QTreeWidgetItemIterator it(grid); *it; ++it)
        if ((*it)->data(0, kRowRole).isValid() && (*it)->data(0, kRowRole).toInt() == index) {
            // Without the flag, setCheckState would fire itemChanged, which calls setHidden() and
            // so comes back here.
            const bool wasLoading = m_loading;
            m_loading = true;
            (*it)->setText(1, r.valueExpression);
            (*it)->setCheckState(2, r.hidden == 1 ? Qt::Checked : Qt::Unchecked);
            m_loading = wasLoading;
        }
    // The edit exists only in rows until apply() writes them out, so this mark is what makes
    // hasChanges() see it.
    setChanged();
}

void TfmStepCard::setHidden(int index, bool hidden)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    rows[size_t(index)].hidden = hidden ? 1 : 0;
    postRow(index);
}

bool TfmStepCard::editParam(int index)
{
    // Two indexes are checked: the position in rows, and the row's id, which has to point at an
    // existing metadata entry.
    if (index < 0 || index >= int(rows.size()) || size_t(rows[size_t(index)].id) >= metadata.size())
        return false;
    TStepCardRow& row = rows[size_t(index)];
    TfmStepCardParam dialog(row, metadata[size_t(row.id)], m_card.connection, this);
    // The dialog asks the same rule that apply() enforces, so evaluating and saving are refused
    // under the same conditions.
    dialog.EvaluationRefused = [this] { return editingRefused(); };
    bool posted = false;
    // Captures locals by reference, which holds because the dialog is itself local and gone before
    // they are. The method's result says whether a value was posted, not how the dialog was
    // closed.
    dialog.Posted = [&] {
        posted = true;
        postRow(index);
    };
    TfmStepCardParam::execDialog()(dialog);
    return posted;
}

void TfmStepCard::loadTimetable(const QString& xml)
{
    // Restored at the end to what it was, so a call from within refreshCard() does not end the
    // loading state early.
    const bool wasLoading = m_loading;
    m_loading = true;
    const TStepTimetable t = ReadStepTimetable(xml);
    chStartup->setChecked(t.startup);
    switch (t.dayPeriod) {
    case TStepTimetable::TDayPeriod::Day: rbDayInterval->setChecked(true); break;
    case TStepTimetable::TDayPeriod::Week: rbWeek->setChecked(true); break;
    case TStepTimetable::TDayPeriod::Month: rbMonth->setChecked(true); break;
    case TStepTimetable::TDayPeriod::None: rbNoDays->setChecked(true); break;
    }
    // An unreadable day count or period shows the editor's least value; the
    // next save writes what the editor shows.
    edDay->setValue(int(std::clamp<qint64>(t.day, 1, 1000)));
    for (size_t i = 0; i < 7; ++i)
        chWeek[i]->setChecked(t.week[i]);
    // StepListShown turns the stored list into the shown one and StepListStored in timetableText()
    // turns it back; the two have to remain each other's inverse.
    edMonth->setText(StepListShown(t.month));
    (t.timePeriod == TStepTimetable::TTimePeriod::Interval ? rbInterval : rbTime)->setChecked(true);
    edTime->setText(StepListShown(t.time));
    // A value outside the editor's range is pulled to the nearest bound: 0 becomes 1 minute and
    // 2000 becomes 1440.
    edPeriod->setValue(std::clamp(t.intervalMinutes, 1.0, 1440.0));
    edBegin->setText(t.intervalBegin);
    edEnd->setText(t.intervalEnd);
    edStartDate->setText(t.startDate.isValid() ? t.startDate.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    edEndDate->setText(t.endDate.isValid() ? t.endDate.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    // Called directly because toggled fires only when a radio changes; if the loaded timetable
    // picks the radios already on, no signal would set the enabled state.
    updateEnabled();
    m_loading = wasLoading;
}

QString TfmStepCard::timetableText() const
{
    TStepTimetable t;
    t.startup = chStartup->isChecked();
    // Falls through to None when no other radio is on, which also covers the case of no choice at
    // all.
    t.dayPeriod = rbDayInterval->isChecked() ? TStepTimetable::TDayPeriod::Day
                  : rbWeek->isChecked()      ? TStepTimetable::TDayPeriod::Week
                  : rbMonth->isChecked()     ? TStepTimetable::TDayPeriod::Month
                                             : TStepTimetable::TDayPeriod::None;
    t.day = edDay->value();
    for (size_t i = 0; i < 7; ++i)
        t.week[i] = chWeek[i]->isChecked();
    t.month = StepListStored(edMonth->text());
    t.timePeriod = rbInterval->isChecked() ? TStepTimetable::TTimePeriod::Interval : TStepTimetable::TTimePeriod::Time;
    t.time = StepListStored(edTime->text());
    t.intervalMinutes = edPeriod->value();
    // Bounds and dates are read whichever radio is chosen. Malformed text ends the method with an
    // exception, so a caller must be ready for that although the method is const.
    t.intervalBegin = maskedTime(edBegin);
    t.intervalEnd = maskedTime(edEnd);
    t.startDate = maskedDate(edStartDate);
    t.endDate = maskedDate(edEndDate);
    return WriteStepTimetable(t);
}

void TfmStepCard::updateEnabled()
{
    // Only the enabled state changes; a field keeps its content while disabled, so switching to
    // another radio and back loses nothing.
    edDay->setEnabled(rbDayInterval->isChecked());
    for (QCheckBox* b : chWeek)
        b->setEnabled(rbWeek->isChecked());
    edMonth->setEnabled(rbMonth->isChecked());
    btMonth->setEnabled(rbMonth->isChecked());
    edTime->setEnabled(rbTime->isChecked());
    btTime->setEnabled(rbTime->isChecked());
    edPeriod->setEnabled(rbInterval->isChecked());
    edBegin->setEnabled(rbInterval->isChecked());
    edEnd->setEnabled(rbInterval->isChecked());
}

void TfmStepCard::editMonthDays()
{
    QString text = edMonth->text();
    // The dialog gets a copy of the text and the field takes it over only on acceptance, so
    // cancelling leaves both the list and the changed mark alone.
    if (TfmMonthDays::editDays(this, text))
        edMonth->setText(text), setChanged();
}

void TfmStepCard::editTimes()
{
    QString text = edTime->text();
    if (TfmStepCardTime::editTimes(this, text))
        edTime->setText(text), setChanged();
}

void TfmStepCard::chooseGroup()
{
    TdmSync* dm = TdmSync::instance();
    TFmInterface* fi = dm ? dm->fiStepGroup.data() : nullptr;
    // The module may not exist, and its interface pointers turn null when the interfaces go with
    // their window; then there is nothing to choose from.
    if (!fi)
        return;
    int id = fieldText("stepGroup_id").toInt();
    QString name = fieldText("stepGroup");
    // id and name go in as the present choice and come back as the new one. A false result means
    // no choice was made, and the record is left untouched.
    if (!StepChooser()(fi, this, Translate(QStringLiteral("Группа")), QString(), QStringLiteral("name"), id, name))
        return;
    // An id of 0 clears the group and is stored as null. The name is stored beside the id so that
    // fieldText("stepGroup") agrees with what the editor shows before the next reload.
    setField("stepGroup_id", id > 0 ? TJValue(id) : TJValue());
    setField("stepGroup", name.isEmpty() ? TJValue() : TJValue(name));
    edGroup->setText(name);
}

void TfmStepCard::chooseStep(bool onSuccess)
{
    TdmSync* dm = TdmSync::instance();
    TFmInterface* fi = dm ? dm->fiStep.data() : nullptr;
    if (!fi)
        return;
    // One method serves both follow-ups; this flag picks the id field, the name field and the
    // editor, which must all be of the same pair.
    const char* idField = onSuccess ? "success_step_id" : "error_step_id";
    const char* nameField = onSuccess ? "success_step" : "error_step";
    int id = fieldText(idField).toInt();
    QString name = fieldText(nameField);
    // The task itself is never its own follow-up.
    const QString where = QStringLiteral("Main.id <> %1").arg(m_card.key.toLongLong());
    if (!StepChooser()(fi, this, Translate(QStringLiteral("Задача")), where, QStringLiteral("name"), id, name))
        return;
    setField(idField, id > 0 ? TJValue(id) : TJValue());
    setField(nameField, name.isEmpty() ? TJValue() : TJValue(name));
    (onSuccess ? edSuccessStep : edErrorStep)->setText(name);
}

void TfmStepCard::openStep(bool onSuccess)
{
    const int id = fieldText(onSuccess ? "success_step_id" : "error_step_id").toInt();
    // The follow-up is itself a task, so this card's own interface opens it. Nothing happens when
    // no follow-up is set, because its id then reads as 0.
    if (id > 0 && m_card.fi)
        m_card.fi->open({}, QString::number(id), parentWidget() == nullptr);
}

void TfmStepCard::newElementClick()
{
    // A true result means that a handler has dealt with the command, and the standard way through
    // the type dialog is skipped.
    if (m_card.fi->doMenuInsert(this, &table))
        return;
    if (m_card.connection)
        openNew(this, *m_card.connection, m_card.fi);
}

void TfmStepCard::openNew(QWidget* from, TJClient& client, TFmInterface* card)
{
    if (!card)
        return;
    TfmStepTypeDialog dialog(client, from);
    if (TfmStepTypeDialog::execDialog()(dialog) != QDialog::Accepted)
        return;
    const TJTable& t = dialog.table;
    const auto text = [&t](const char* name) {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    // Passes the type as name and value pairs with the key -1, which the card treats as a new
    // task, as it does any key not above zero. Since stepType_id is among them, chooseTypeFirst()
    // does not ask a second time.
    card->open({QStringLiteral("stepType_id"), text("id"), QStringLiteral("stepType"), text("name"),
                QStringLiteral("paramsMetadataSource"), text("paramsMetadataSource"),
                QStringLiteral("paramsMetadata"), text("paramsMetadata")},
               QStringLiteral("-1"), from && from->parentWidget() == nullptr);
}

bool TfmStepCard::editingRefused() const
{
    // When set, this function decides alone and the server is not asked.
    if (EditingRefused)
        return EditingRefused();
    if (!m_card.connection)
        return false;
    TAppServerInfo info;
    TSystemRequests(*m_card.connection).getAppServerInfo(info, 30);
    // A server that is not shared always allows editing. On a shared one it is allowed only when
    // the manager's ExtendedMode is set and returns true; a missing manager or an unset function
    // counts as no.
    if (!info.isSharedServer)
        return false;
    TfmManager* manager = TFmInterface::fmManager();
    return !(manager && manager->ExtendedMode && manager->ExtendedMode());
}

void TfmStepCard::apply(bool reload)
{
    if (grid->currentItem())
        grid->closePersistentEditor(grid->currentItem(), 1);
    // With nothing changed there is no write and no notification, so OK on an untouched card just
    // closes it.
    if (!hasChanges())
        return;
    if (editingRefused())
        throw Error(Translate(QStringLiteral(
            "Редактирование параметров задач резрешено только при использовании собственного сервера Зорвикса.")));
    const QString timetable = timetableText(); // a wrong time or date stops here, before the record moves
    m_card.editRecord();
    // Here the parameter rows reach the record for the first time; until now the edits were held
    // in rows alone.
    table.fieldByName(QStringLiteral("params"))->setValue(TJValue(StepCardParamsText(rows)));
    table.fieldByName(QStringLiteral("timetable"))->setValue(TJValue(timetable));
    // A new task's retry count has no default of its own, and the column
    // takes no null: what the editors show is what is saved.
    for (const auto& [name, spin] : {std::pair{"errorRepeatCount", edRepeatCount}, std::pair{"errorPause", edErrorPause}})
        if (TField* f = table.fieldByName(QLatin1String(name)); f->isNull() || f->asInteger() != spin->value())
            f->setValue(TJValue(spin->value()));
    m_card.fi->doApply(this, &table);
    // The doApply handlers had the record in their hands, so the edit state is ensured once more
    // before the post.
    m_card.editRecord();
    table.post();
    m_card.fi->doBeforePost(this, &table);
    // post() above only closes the edit in the table; this call writes to the database. If it
    // throws, the key, the recorded changes and m_changed are still as they were, so the user can
    // try again.
    const int newId = table.applyToDB(&m_card.rights->forPost(m_card.key));
    // A first save turns the card into one of an existing task: with key -1 and a returned 57, the
    // key and the id field both become 57. An existing task keeps its key.
    if (newId > 0 && m_card.key.toLongLong() <= 0) {
        m_card.key = QString::number(newId);
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setValue(TJValue(newId));
        table.post();
    }
    selection.recordId = m_card.key;
    // Follows the writing of the new id, so that this edit too is no longer counted as an unsaved
    // change.
    table.resetChanges();
    m_card.updateCaption();
    m_card.fi->doAfterPost(this, &table);
    m_card.fi->setFormKey(this, m_card.key);
    m_changed = false;
    // The reload relies on the key and selection.recordId set above, or a new task would not be
    // found.
    if (reload)
        refreshCard();
    notifyLists();
    // Cleared again because the reload and the notified forms ran after the first time.
    m_changed = false;
    // Needed after a first save: the key is now positive, so saving depends on the edit right
    // instead of the insert right.
    updateRights();
}

void TfmStepCard::notifyLists()
{
    TCardContext::notifyRecordChanged(QStringLiteral("tbStep"), m_card.key);
    // Step monitors are refreshed one by one, across the forms of each manager; qobject_cast gives
    // null for other kinds of form, which are passed over.
    for (TfmManager* manager : TfmManager::managers())
        for (int i = 0; i < manager->formCount(); ++i)
            if (auto* monitor = qobject_cast<TfmStepMonitor*>(manager->form(i)))
                monitor->refreshTable(m_card.key);
}

void TfmStepCard::updateRights()
{
    // The rights object receives this method as its callback while it is being made, when
    // m_card.rights is not yet assigned.
    if (!m_card.rights)
        return;
    mnNewElement->setEnabled(m_card.rights->allowed(opInsert));
    const bool existing = m_card.key.toLongLong() > 0;
    // Saving a new task takes the insert right, saving an existing one the edit right.
    const bool canSave = m_card.rights->allowed(existing ? opEdit : opInsert);
    mnApply->setEnabled(canSave);
    btApply->setEnabled(canSave);
    btOk->setEnabled(canSave);
    // Setting or removing the deletion mark changes the record and so needs the edit right and a
    // saved task; real deletion goes by its own right.
    mnDeleteRestore->setEnabled(existing && m_card.rights->allowed(opEdit));
    mnDelete->setEnabled(m_card.rights->allowed(opDelete));
}

void TfmStepCard::closeEvent(QCloseEvent* event)
{
    // The decision about unsaved changes lies with m_card, which reaches this form through the
    // hasChanges, apply and storeState functions set in the constructor.
    m_card.closeEvent(event);
}

} // namespace zx
