/*
 * Runs a list window over one table: a grid, an optional folder tree, filters, a toolbar and, for
 * lookups, a row for choosing a record. create() works in two steps: the constructor builds the
 * controls, then formCreate() lets the interface fill the selection, hides commands that do not
 * apply, binds the data set events and restores saved settings. Edits reach the database in the
 * BeforePost and BeforeDelete handlers, after the interface has had its say, and the busy flag
 * mutes both. Closing settles a pending edit, asks the interface, saves the settings and
 * unregisters the form.
 */
#include "framework/forms/fmTable.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/LogTablePanel.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/FormStorage.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmWhere.h"
#include "framework/forms/CardRequiredFields.h"
#include "framework/forms/fmTableHelpers.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"

#include <QFontMetrics>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

// ---------------------------------------------------------------------------
// Rules without a form

TListCommandVisibility ListCommandVisibility(const TListCommandInputs& in)
{
    // Each rule below only clears flags and none sets one, so the order of the rules does not
    // matter and a single failed condition is enough to hide a command. A new rule should keep to
    // this, or the result starts to depend on its place.
    TListCommandVisibility v;
    if (!in.hasCardNew && !in.hasUpdateTable)
        v.newElement = false;
    // Editing needs a card, an update table or a menu handler; one of the three is enough. A list
    // with none of them has nothing for the command to open or change.
    if (!in.hasCard && !in.hasUpdateTable && !in.hasMenuEditHandler)
        v.edit = false;
    if (!in.hasUpdateTable)
        v.newFolder = v.del = v.deleteMark = false;
    // Apply belongs to rows edited in the grid and written straight to the table, so a list with a
    // card does without it.
    if (in.hasCard || !in.hasUpdateTable)
        v.apply = false;
    if (!in.canInsert)
        v.newElement = false;
    if (!in.canNewFolder)
        v.newFolder = false;
    if (!in.canCopyRec || in.hasCard || in.hasCardNew || !in.hasUpdateTable)
        v.copyRec = false;
    // A card for existing records does not rule out pasting, but a card for new ones does. Copying
    // a record is stricter and is ruled out by either card.
    if (!in.canInsert || !in.canPasteTable || in.hasCardNew || !in.hasUpdateTable)
        v.pasteTable = false;
    if (!in.canEdit)
        v.edit = false;
    if (!in.canDelete)
        v.del = false;
    if (!in.canDeleteMark)
        v.deleteMark = false;
    if (!in.canMoveToFolder)
        v.moveToFolder = false;
    if (!in.canSummary || in.chooser)
        v.summary = false;
    // Without tree mode the folder commands go, whatever the rights say: canNewFolder = true still
    // ends with newFolder = false.
    if (!in.treeMode)
        v.showTree = v.showFolder = v.moveToFolder = v.newFolder = false;
    if (!in.hasIsDeleted)
        v.showDeleted = v.deleteMark = false;
    return v;
}

// Joins the list's restrictions into one SQL condition, leaving out parts that do not apply. With
// parentExpression "t.parent_id", folder 5, deleted rows hidden and isDeletedExpression
// "t.isDeleted", the parts joined are "t.parent_id = 5" and "t.isDeleted = 0", followed by the
// filter panel's and the grid filter's conditions.
QString ListCondition(const TListConditionParts& p)
{
    QString condition;
    if (p.folderShown) {
        // A null folder id stands for the top level, whose rows have no parent. It needs "is
        // null", because in SQL a comparison with "=" never matches a null.
        condition = p.folderId.isNull() ? p.parentExpression + QStringLiteral(" is null")
                                        : p.parentExpression + QStringLiteral(" = ") + p.folderId.toString();
    }
    // An empty expression means there is no deletion mark to test, so the part is skipped even
    // when deleted rows are to be hidden.
    if (!p.showDeleted && !p.isDeletedExpression.isEmpty())
        condition = TSelection::AndConditions(condition, p.isDeletedExpression + QStringLiteral(" = 0"));
    if (p.treeMode && !p.showFolders && !p.isFolderExpression.isEmpty())
        condition = TSelection::AndConditions(condition, p.isFolderExpression + QStringLiteral(" = 0"));
    condition = TSelection::AndConditions(condition, p.filterPanelWhere);
    condition = TSelection::AndConditions(condition, p.gridFilterWhere);
    return condition;
}

namespace {

// Name of the layout column that holds the state picture; formCreate adds the column under it and
// keeps it in m_imageColumn.
const QString kImageColumn = QStringLiteral("colImage");
// The grid's layout is loaded in formCreate and saved in saveOnClose under this key. Both must use
// the same one, or the saved columns are not found again.
const QString kGridKey = QStringLiteral("grid");

} // namespace

// ---------------------------------------------------------------------------
// Creation

TfmTable* TfmTable::create(TJClient* connection)
{
    // The interface and the opening request are taken from the manager, so the manager has to hold
    // both before this function runs.
    TfmManager* manager = TFmInterface::fmManager();
    TFmInterface* fi = manager->requestedInterface();
    // A handler that raises leaves no half-made list behind.
    std::unique_ptr<TfmTable> form(new TfmTable(connection, fi, manager->request()));
    form->formCreate();
    // From here the caller owns the form.
    return form.release();
}

// The factory keeps the address of the connection, not a copy, so the connection must stay alive
// until unregisterFormClass() has run.
void TfmTable::registerFormClass(TJClient& connection)
{
    TJClient* main = &connection;
    TfmManager::registerFormClass(QLatin1String(kFormClass), [main] { return create(main); });
}

void TfmTable::unregisterFormClass()
{
    TfmManager::unregisterFormClass(QLatin1String(kFormClass));
}

// Sets up the data members and the controls but calls none of the interface's handlers; those
// start in formCreate(), when the object is complete. The rights object gets a callback so that a
// change of rights reaches updateRights().
TfmTable::TfmTable(TJClient* connection, TFmInterface* fi, const TOpenRequest& request)
    : m_connection(connection), m_rights(fi, TRightsFormKind::Table, QLatin1String(kFormClass), [this] {
          updateRights();
      }),
      m_layout(std::make_unique<GridLayoutModel>())
{
    setObjectName(QStringLiteral("fmTable"));
    fmInterface = fi;
    m_modal = request.requestModal;
    EditGridFilter = [](TdxGridManager& manager, const QString& field) {
        return TfmWhere::editGridFilter(manager, field);
    };
    // A lookup copies what it needs from the request into members, since the choice is made long
    // after the constructor has returned and the request is only a reference here.
    if (fi && fi->chooser()) {
        m_chooserTarget = request.chooserDataSet;
        m_chooserField = request.chooserField;
        m_chooserKeyField = request.chooserKeyField;
        m_chooserNameField = request.chooserNameField;
        m_chooserModalSD = request.chooserModalSD;
        m_chooserSearchText = request.chooserSearchText;
    }
    storage = std::make_unique<TFormStorage>();
    selection.setTable(&table);
    table.KeyField = QStringLiteral("id");
    table.setJClient(connection);
    tbTree.setJClient(connection);
    tbTree.KeyField = QStringLiteral("id");
    setWindowTitle(fi->Caption);
    // Last, because the controls take fmInterface, the connection, the layout model and both
    // tables as they are built.
    buildControls();
}

// The order matters: first the application stops sending events here, then the rights let go of
// the form, then the widgets are deleted while the tables they show still exist, and last the
// table's handlers are cleared.
TfmTable::~TfmTable()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_rights.unregisterForm();
    // The views watch the tables, which are members and go after the widgets.
    delete Splitter;
    Splitter = nullptr;
    grid = nullptr;
    treeList = nullptr;
    // These handlers capture this. Cleared now, they cannot be called by a table that is torn down
    // after the rest of the form has begun to go.
    table.BeforePost = nullptr;
    table.AfterPost = nullptr;
    table.BeforeDelete = nullptr;
    table.AfterDelete = nullptr;
    table.AfterInsert = nullptr;
    table.OnFieldChange = nullptr;
    table.OnCalcFields = nullptr;
    tbTree.AfterScroll = nullptr;
    table.AfterScroll = nullptr;
    table.OnFilterRecord = nullptr;
    selection.setTable(nullptr);
}

// Makes a command owned by the form. The handler runs through Guarded. With a null handler nothing
// is connected and the caller adds its own connection, as for commands that act on the grid
// directly or only open a menu.
QAction* TfmTable::makeCommand(const QString& name, const QString& hint, void (TfmTable::*handler)())
{
    auto* action = new QAction(hint, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
}

// Builds the widgets from top to bottom in the order they are added to the layout: toolbar, filter
// panel, filter line, splitter, choice row, status bar. Lambdas connected early may use grid,
// because they read the member when they run and not when they are connected.
void TfmTable::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    mnRefresh = makeCommand("mnRefresh", "Обновить", &TfmTable::refreshClick);
    btNewFolder = makeCommand("btNewFolder", "Создать папку", &TfmTable::newFolderClick);
    btNewElement = makeCommand("btNewElement", "Создать элемент", &TfmTable::newElementClick);
    mnCopyRec = makeCommand("mnCopyRec", "Скопировать запись", &TfmTable::copyRecClick);
    btEdit = makeCommand("btEdit", "Редактировать", &TfmTable::editClick);
    mnApply = makeCommand("mnApply", "Применить", &TfmTable::applyClick);
    btDelete = makeCommand("btDelete", "Удалить", &TfmTable::deleteClick);
    btDeleteRestore =
        makeCommand("btDeleteRestore", "Установить/снять пометку об удалении", &TfmTable::deleteRestoreClick);
    btMoveToFolder = makeCommand("btMoveToFolder", "Переместить в папку", &TfmTable::moveToFolderClick);
    btSearch = makeCommand("btSearch", "Найти... (Ctrl+F)", &TfmTable::searchClick);
    mnCopy = makeCommand("mnCopy", "Копировать таблицу", nullptr);
    connect(mnCopy, &QAction::triggered, this, [this] { Guarded([&] { CopyGridView(*grid); }); });
    mnPasteTable = makeCommand("mnPasteTable", "Добавить записи из буфера обмена", &TfmTable::pasteTableClick);
    mnExportTable = makeCommand("mnExportTable", "Сохранить таблицу...", nullptr);
    connect(mnExportTable, &QAction::triggered, this, [this] { Guarded([&] { SaveGridView(*grid, this); }); });
    mnPrint = makeCommand("mnPrint", "Печать", nullptr);
    connect(mnPrint, &QAction::triggered, this, [this] { Guarded([&] { printClick(false); }); });
    mnGroupPanel = makeCommand("mnGroupPanel", "Панель группировки", nullptr);
    mnGroupPanel->setCheckable(true);
    // This listens to toggled and not to triggered, so setChecked() in formCreate reaches the grid
    // as well as a click does.
    connect(mnGroupPanel, &QAction::toggled, this, [this](bool on) { grid->setGroupPanelVisible(on); });
    mnExpand = makeCommand("mnExpand", "Раскрыть дерево", &TfmTable::expandClick);
    mnCollapse = makeCommand("mnCollapse", "Свернуть дерево", &TfmTable::collapseClick);
    mnColWidth = makeCommand("mnColWidth", "Подобрать ширину колонки", nullptr);
    connect(mnColWidth, &QAction::triggered, this, [this] { Guarded([&] { BestFitColumn(*grid); }); });
    mnColsWidth = makeCommand("mnColsWidth", "Подобрать ширину колонок", nullptr);
    connect(mnColsWidth, &QAction::triggered, this, [this] { Guarded([&] { BestFitColumns(*grid); }); });
    mnCustomize = makeCommand("mnCustomize", "Отображаемые колонки...", &TfmTable::customizeClick);
    mnShowAllColumns = makeCommand("mnShowAllColumns", "Отобразить все колонки", nullptr);
    connect(mnShowAllColumns, &QAction::triggered, this, [this] { Guarded([&] { ShowAllGridColumns(*grid); }); });
    mnShowTree = makeCommand("mnShowTree", "Дерево папок", &TfmTable::showTreeClick);
    mnShowTree->setCheckable(true);
    // setChecked() emits toggled but not triggered, so presetting the state here does not run
    // showTreeClick on a form that is still half built. The same holds for the other checkable
    // commands made with a handler.
    mnShowTree->setChecked(true);
    mnShowFolder = makeCommand("mnShowFolder", "Отображать папки", &TfmTable::showFolderClick);
    mnShowFolder->setCheckable(true);
    mnShowFolder->setChecked(true);
    mnShowDeleted =
        makeCommand("mnShowDeleted", "Отображать помеченные на удаление записи", &TfmTable::showDeletedClick);
    mnShowDeleted->setCheckable(true);
    mnHistory = makeCommand("mnHistory", "История изменений", &TfmTable::historyClick);
    mnHistory->setVisible(false);
    mnUserField = makeCommand("mnUserField", "Дополнительные поля", &TfmTable::userFieldClick);
    // The editor belongs to a later subsystem: the command waits for it.
    TAvailability::bindDialog(mnUserField, QLatin1String(kUserFieldDialog));
    mnFiltering = makeCommand("mnFiltering", "Фильтрация таблицы", &TfmTable::filteringClick);
    mnSummary = makeCommand("mnSummary", "Сводная таблица", &TfmTable::summaryClick);
    pmAction = new QMenu(this);
    pmAction->setObjectName(QStringLiteral("pmAction"));
    mnAction = makeCommand("mnAction", "Действия", nullptr);
    mnAction->setMenu(pmAction);
    mnAction->setVisible(false);

    // The order of this list is the order of the buttons. The widgets asked for below with
    // widgetForAction exist only after the actions have been added.
    for (QAction* a : {mnRefresh, btNewFolder, btNewElement, mnCopyRec, btEdit, mnApply, btDelete, btDeleteRestore,
                       btMoveToFolder, btSearch, mnCopy, mnPasteTable, mnExportTable, mnPrint, mnGroupPanel,
                       mnExpand, mnCollapse, mnColWidth, mnColsWidth, mnCustomize, mnShowAllColumns, mnShowTree,
                       mnShowFolder, mnShowDeleted, mnHistory, mnUserField, mnFiltering, mnSummary, mnAction})
        toolBar->addAction(a);
    DecorateCommandBar(toolBar);
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(mnAction)))
        button->setPopupMode(QToolButton::InstantPopup);
    // A right click on the print button shows the menu instead of printing.
    if (QWidget* button = toolBar->widgetForAction(mnPrint)) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this](const QPoint&) { Guarded([&] { printClick(true); }); });
    }

    mnNewFolder = makeCommand("mnNewFolder", "Создать папку", &TfmTable::newFolderClick);
    mnNewElement = makeCommand("mnNewElement", "Создать элемент", &TfmTable::newElementClick);
    mnEdit = makeCommand("mnEdit", "Редактировать", &TfmTable::editClick);
    mnDelete = makeCommand("mnDelete", "Удалить", &TfmTable::deleteClick);
    mnDeleteRestore =
        makeCommand("mnDeleteRestore", "Установить/снять пометку об удалении", &TfmTable::deleteRestoreClick);
    mnMoveToFolder = makeCommand("mnMoveToFolder", "Переместить в папку", &TfmTable::moveToFolderClick);
    // Shown in the menus; the keys themselves are the grid's (gridKey).
    mnNewFolder->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Insert));
    mnNewElement->setShortcut(QKeySequence(Qt::Key_Insert));
    mnDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mnDeleteRestore->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    // The context confines these keys to a focused widget that holds the action. In the default
    // window context the actions could take the keys before the grid handles them.
    for (QAction* a : {mnNewFolder, mnNewElement, mnDelete, mnDeleteRestore})
        a->setShortcutContext(Qt::WidgetShortcut);
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addActions({mnNewFolder, mnNewElement, mnEdit, mnDelete, mnDeleteRestore, mnMoveToFolder});
    pmTreeList = new QMenu(this);
    pmTreeList->setObjectName(QStringLiteral("pmTreeList"));
    // Both context menus share the same action objects, so hiding or renaming one changes it in
    // both. Creating an element is offered in the grid's menu only.
    pmTreeList->addActions({mnNewFolder, mnEdit, mnDelete, mnDeleteRestore, mnMoveToFolder});
    // Going through pmGrid is enough, since it holds every action that pmTreeList has.
    for (QAction* a : pmGrid->actions())
        DecorateCommand(a);
    layout->addWidget(toolBar);

    filterPanel = new TFilterPanel(this);
    filterPanel->setObjectName(QStringLiteral("filterPanel"));
    filterPanel->hide();
    filterPanel->fmInterface = fmInterface;
    filterPanel->form = this;
    filterPanel->JClient = m_connection;
    // The interface sees a filter change first. When it returns true it has dealt with the change
    // itself and the list is not reloaded.
    filterPanel->OnFilterChange = [this](QObject* sender) {
        if (fmInterface && fmInterface->doFilterPanelChange(this, this, sender, false))
            return;
        reload();
    };
    layout->addWidget(filterPanel);

    pnFilter = new QFrame(this);
    pnFilter->setObjectName(QStringLiteral("pnFilter"));
    pnFilter->setAutoFillBackground(true);
    QPalette pal = pnFilter->palette();
    pal.setColor(QPalette::Window, AdjustColor(pal.color(QPalette::Button), 20));
    pnFilter->setPalette(pal);
    auto* filterLine = new QHBoxLayout(pnFilter);
    filterLine->setContentsMargins(4, 1, 1, 1);
    lbFiltering = new QLabel(pnFilter);
    lbFiltering->setObjectName(QStringLiteral("lbFiltering"));
    btClearFilter = new QToolButton(pnFilter);
    btClearFilter->setObjectName(QStringLiteral("btClearFilter"));
    btClearFilter->setText(QStringLiteral("×"));
    connect(btClearFilter, &QToolButton::clicked, this, [this] { Guarded([&] { clearFilterClick(); }); });
    filterLine->addWidget(lbFiltering, 1);
    filterLine->addWidget(btClearFilter);
    pnFilter->hide();
    layout->addWidget(pnFilter);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Neither side can be dragged down to nothing. fitTreeToNames takes a tree width of 0 as
    // nothing to fit.
    Splitter->setChildrenCollapsible(false);
    treeList = new TFolderTreeView(&tbTree, Splitter);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmTreeList->popup(treeList->viewport()->mapToGlobal(pos)); });
    grid = new GridView(Splitter);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setLayoutModel(m_layout.get());
    grid->setDataSet(&table);
    grid->setCellDrawHook([this](const QModelIndex& index, TGridCellDrawArgs& args) { cellDraw(index, args); });
    // The tree must be at index 0 and the grid at index 1: formCreate and fitTreeToNames read the
    // sizes by these positions. The stretch factors give extra width to the grid when the form
    // grows.
    Splitter->addWidget(treeList);
    Splitter->addWidget(grid);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);
    // Only the user drags the splitter; what he leaves there stays.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { m_treeWidthByHand = true; });
    connect(treeList, &QTreeView::expanded, this, [this] { queueTreeFit(); });

    gridManager = new TdxGridManager(this);
    gridManager->setObjectName(QStringLiteral("gridManager"));
    gridManager->setGrid(grid);
    // The filter line is brought up to date before the refresh, so it already shows the new filter
    // while the rows are fetched.
    gridManager->OnFilterChange = [this](TdxGridManager*) {
        updateFilterLine();
        refreshClick();
    };

    pnModal = new QFrame(this);
    pnModal->setObjectName(QStringLiteral("pnModal"));
    auto* modalRow = new QHBoxLayout(pnModal);
    edSearch = new QLineEdit(pnModal);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    btOK = new QPushButton(QStringLiteral("OK"), pnModal);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), pnModal);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btModalFilter = new QToolButton(pnModal);
    btModalFilter->setObjectName(QStringLiteral("btModalFilter"));
    btModalFilter->setCheckable(true);
    btModalFilter->setText(QStringLiteral("Фильтр"));
    btModalFilter->setToolTip(QStringLiteral("Фильтровать записи по строке поиска"));
    connect(btOK, &QPushButton::clicked, this, [this] { Guarded([&] { acceptChoice(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([&] { cancelChoice(); }); });
    searchTimer = new QTimer(this);
    searchTimer->setObjectName(QStringLiteral("searchTimer"));
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(250);
    connect(searchTimer, &QTimer::timeout, this, [this] { Guarded([&] { searchStep(); }); });
    // Only the user's typing waits for the pause; the list's own updates of
    // the box never start a search.
    connect(edSearch, &QLineEdit::textEdited, searchTimer, [this] { searchTimer->start(); });
    connect(btModalFilter, &QToolButton::toggled, this, [this] {
        Guarded([&] {
            // The text is the same but the way of searching has changed, so the last searched text
            // is forgotten before the step runs again.
            chooser.lastSearchText.clear();
            edSearch->setFocus();
            searchStep();
        });
    });
    modalRow->addWidget(btModalFilter);
    modalRow->addWidget(edSearch, 1);
    modalRow->addWidget(btOK);
    modalRow->addWidget(btCancel);
    pnModal->hide();
    layout->addWidget(pnModal);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    stRecords = new QLabel(StatusBar);
    StatusBar->addWidget(stRecords);
    layout->addWidget(StatusBar);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // A single short shot, started at the end of formCreate. timerTick therefore runs from the
    // event loop, once create() has returned and the caller has the form.
    Timer->setInterval(10);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { Guarded([&] { timerTick(); }); });

    const auto formKey = [this](const QKeySequence& keys, void (TfmTable::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work only while the focus is inside this form, so several lists in one window
        // do not compete for Ctrl+F or Esc.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    formKey(QKeySequence(Qt::Key_F1), nullptr);
    formKey(QKeySequence(Qt::CTRL | Qt::Key_F), &TfmTable::searchClick);
    formKey(QKeySequence(Qt::Key_Escape), &TfmTable::escapeClick);
    // F1 shows the interface's help topic.
    for (QShortcut* s : findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_F1)) {
            // formKey connected F1 with a null handler, which must not be called. That connection
            // is dropped before the real one is made; passing this as receiver finds it, because
            // formKey used this as the context.
            disconnect(s, nullptr, this, nullptr);
            connect(s, &QShortcut::activated, this, [this] {
                if (fmInterface)
                    Guarded([&] { fmInterface->showHelp(); });
            });
        }

    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

// Gathers the facts that ListCommandVisibility decides on. Call it after doFormCreate, which
// receives the selection: before that the table name and the columns are not yet known.
TListCommandInputs TfmTable::commandInputs() const
{
    TListCommandInputs in;
    // A name of blanks counts as no update table, which makes the list read-only as far as the
    // record commands go.
    in.hasUpdateTable = !selection.tableName.trimmed().isEmpty();
    in.hasCard = fmInterface && fmInterface->Card;
    in.hasCardNew = fmInterface && fmInterface->CardNew;
    in.hasMenuEditHandler = fmInterface && bool(fmInterface->OnMenuEdit);
    in.treeMode = selection.treeMode;
    in.hasIsDeleted = selection.columnExists(QStringLiteral("isDeleted"));
    in.chooser = fmInterface && fmInterface->chooser();
    in.canInsert = canInsert;
    in.canNewFolder = canNewFolder;
    in.canCopyRec = canCopyRec;
    in.canEdit = canEdit;
    in.canDelete = canDelete;
    in.canDeleteMark = canDeleteMark;
    in.canMoveToFolder = canMoveToFolder;
    in.canPasteTable = canPasteTable;
    in.canSummary = canSummary;
    return in;
}

// Second step of creation, run once by create(). The order is strict: the interface's handler
// describes the list, and the later steps read the selection, the rights flags and the layout it
// leaves. An exception that leaves this function makes create() destroy the form.
void TfmTable::formCreate()
{
    TFmInterface* fi = fmInterface;
    // The stored tree width, never more than three quarters of the form.
    Guarded([&] {
        fi->loadProperty(treeList, QStringLiteral("Width"), 200, true);
        m_treeWidthByHand = fi->getValue(QStringLiteral("TreeWidthByHand"), 0).toInt() != 0;
    });
    const QList<int> sizes = Splitter->sizes();
    // On a form 800 wide a stored tree width of 700 is cut to 600, which leaves 200 for the grid.
    // std::max keeps the grid's share at 1 or more on a very narrow form.
    if (!sizes.isEmpty() && sizes[0] > width() * 3 / 4)
        Splitter->setSizes({width() * 3 / 4, std::max(1, width() - width() * 3 / 4)});

    // Records are changed in the card, and a lookup only picks one, so the grid starts read-only.
    // This comes before doFormCreate, which lets a handler turn editing on; hideCommands turns it
    // off again when canEdit is false.
    if (fi->Card || fi->chooser())
        setGridEditing(false);

    // The turning point of creation: everything below that asks for the table name, the columns or
    // tree mode depends on what this call has put into the selection.
    fi->doFormCreate(&selection, this);

    // The folders are rows of the same table as the elements, so the tree writes to the table the
    // list uses.
    tbTree.TableName = selection.tableName;
    tbTree.PostedFields = {QStringLiteral("name"), QStringLiteral("isDeleted")};

    hideCommands();
    bindTableEvents();

    // The state picture: folder and deletion mark.
    const bool hasFolder = selection.columnExists(QStringLiteral("isFolder"));
    const bool hasDeleted = selection.columnExists(QStringLiteral("isDeleted"));
    if (hasFolder || hasDeleted) {
        GridLayoutModel& l = *m_layout;
        // The column below goes into band 0, so there has to be one even when the handler added no
        // columns.
        if (l.bandCount() == 0)
            l.addBand(QString());
        const int c = l.addColumn(kImageColumn, 0, kPictureColumnWidth);
        // The picture hangs on one field. The folder flag is preferred, and the deletion mark
        // serves tables that have no folders.
        const QString field = hasFolder ? QStringLiteral("isFolder") : QStringLiteral("isDeleted");
        l.column(c).fieldName = field;
        MakePictureColumn(l.column(c));
        // The user cannot take this column away through the column chooser, so folders and deleted
        // rows stay recognisable.
        l.column(c).customizable = false;
        // The picture leads the row.
        l.moveColumn(c, 0, 0, 0);
        m_imageColumn = kImageColumn;
        if (m_pictures.isEmpty())
            m_pictures = TableRowPictures(style());
        grid->setPictureColumn(field, m_pictures);
    }

    if (fi->chooser()) {
        setUpChooser();
        pnModal->show();
        StatusBar->hide();
        mnSummary->setVisible(false);
    }

    filterPanel->loadSettings(fi, QString());

    if (selection.treeMode) {
        Guarded([&] {
            fi->loadProperty(mnShowTree, QStringLiteral("Down"), true);
            fi->loadProperty(mnShowFolder, QStringLiteral("Down"), true);
        });
        treeList->setVisible(mnShowTree->isChecked());
    } else {
        treeList->hide();
    }
    if (hasDeleted) {
        Guarded([&] { fi->loadProperty(mnShowDeleted, QStringLiteral("Down"), false); });
    } else {
        // Pressed, so that no deletion-mark condition is ever added.
        mnShowDeleted->setChecked(true);
    }

    TranslateComponent(this);
    // Columns start as wide as their captions; a stored layout then puts back
    // what the user made of them.
    WidenColumnsToCaptions(*m_layout, QFontMetrics(grid->font()));
    // A layout that fails to load costs only a warning; the list opens with the column widths set
    // above. Error carries its own message text, while other exceptions give theirs through
    // what().
    if (!TfmManager::managers().empty()) {
        try {
            fi->fmManager()->settings().loadGridLayout(fi->objectName(), QString(), kGridKey, m_layout.get());
        } catch (const std::exception& e) {
            ShowWarningFmt(QStringLiteral("Ошибка загрузки настроек таблицы (%)."),
                           {dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e).message()
                                                          : QString::fromUtf8(e.what())});
        }
    }
    try {
        selection.loadUserFields(gridManager->userFieldsXml());
    } catch (...) {
        // The refresh tells about broken user fields.
    }
    // A read-only lookup offers no chooser.
    m_readOnly.dropChooserButtons(*m_layout);
    // The grid takes over the layout once the picture column, caption widths, stored settings and
    // user fields are all in it.
    grid->applyLayout();

    mnGroupPanel->setChecked(grid->groupPanelVisible());
    updateFilterLine();
    // Paired with unregisterForm(), which is called both on closing and in the destructor.
    m_rights.registerForm();

    Timer->start();
}

// Shows or hides each command together with its twin in the context menu, so the toolbar and the
// menus agree. It reads the can... flags and the selection as they are now and has to be called
// again when either changes.
void TfmTable::hideCommands()
{
    const TListCommandVisibility v = ListCommandVisibility(commandInputs());
    const auto show = [](std::initializer_list<QAction*> actions, bool on) {
        for (QAction* a : actions)
            a->setVisible(on);
    };
    show({btNewElement, mnNewElement}, v.newElement);
    show({btNewFolder, mnNewFolder}, v.newFolder);
    show({mnCopyRec}, v.copyRec);
    show({btEdit, mnEdit}, v.edit);
    show({mnApply}, v.apply);
    show({btDelete, mnDelete}, v.del);
    show({btDeleteRestore, mnDeleteRestore}, v.deleteMark);
    show({btMoveToFolder, mnMoveToFolder}, v.moveToFolder);
    show({mnPasteTable}, v.pasteTable);
    show({mnSummary}, v.summary);
    show({mnShowTree}, v.showTree);
    show({mnShowFolder}, v.showFolder);
    show({mnShowDeleted}, v.showDeleted);
    if (!canEdit)
        setGridEditing(false);

    // The history window belongs to a later subsystem.
    TAvailability::apply(mnHistory, TAvailability::formClassAvailable(QLatin1String(kHistoryFormClass)));
    TAvailability::refresh(this);

    // The history button follows the schema; an error leaves it hidden.
    if (TDatabaseStructure* s = schema()) {
        try {
            if (TTableStructure* t = s->findTable(selection.tableName))
                mnHistory->setVisible(t->hasHistoryTable);
        } catch (...) {
        }
    }
}

// Hooks the list's work into the data set events. Handlers that test busy do nothing while it is
// set, so the form can change the tables itself without writing to the database or calling the
// interface.
void TfmTable::bindTableEvents()
{
    table.AfterInsert = [this](TDataSet&) {
        if (busy)
            return;
        // A lookup's shown name is the chooser's to fill.
        for (const TModalPair& pair : selection.modalPairs())
            for (int c = 0; c < m_layout->columnCount(); ++c)
                if (m_layout->column(c).fieldName.compare(pair.nameAlias, Qt::CaseInsensitive) == 0)
                    try {
                        if (TField* f = table.findField(pair.nameAlias))
                            f->clear();
                    } catch (...) {
                    }
        for (const char* name : {"isDeleted", "isFolder"})
            if (TField* f = table.findField(QLatin1String(name)); f && f->isNull())
                f->setAsInteger(0);
        if (treeShown())
            if (TField* f = table.findField(QStringLiteral("parent_id")); f && f->isNull()) {
                const TJValue folder = currentFolderId();
                // A new record lands in the folder that is open in the tree. At the top level the
                // id is null and the field stays null, which is what the "is null" condition looks
                // for.
                if (!folder.isNull())
                    f->setValue(folder);
            }
        if (fmInterface)
            fmInterface->doAfterInsert(this, &table);
    };
    table.BeforePost = [this](TDataSet&) {
        if (busy)
            return;
        // Runs before the key is read and the row written, so what the handler changes is still
        // saved. If it raises, nothing is written.
        if (fmInterface)
            fmInterface->doBeforePost(this, &table);
        const QString key = keyText();
        try {
            table.applyToDB(&m_rights.forPost(key));
        } catch (const Error& e) {
            // The engine's words name the column; the user knows the caption.
            if (NotNullColumnOf(e.message()))
                throw TranslateNotNullRefusal(e, selection, table.JClient.get());
            throw;
        }
        // Read again after the write, because a new record may have received its key there.
        // AfterPost uses it to find the row once the list is refreshed.
        lastPostedKey = keyText();
    };
    table.AfterPost = [this](TDataSet&) {
        if (busy)
            return;
        if (fmInterface)
            fmInterface->doAfterPost(this, &table);
        refreshTable(lastPostedKey);
        showRecordCount();
    };
    table.BeforeDelete = [this](TDataSet&) {
        if (busy)
            return;
        // A handler that raises stops the deletion here, before the database is touched.
        if (fmInterface)
            fmInterface->doBeforeDelete(this, &table);
        table.deleteFromDB(&m_rights.forDelete());
    };
    table.AfterDelete = [this](TDataSet&) { showRecordCount(); };
    table.OnFieldChange = [this](TField& field) {
        if (!busy && fmInterface)
            fmInterface->doFieldChange(this, &table, &field);
    };
    // The calculation event is bound only if the interface has a handler by now, that is, one set
    // during doFormCreate. The inner test covers a handler or an interface that has gone since.
    if (fmInterface && fmInterface->OnCalcFields)
        table.OnCalcFields = [this](TDataSet&) {
            TFmTableArgs args{this, &table};
            if (fmInterface && fmInterface->OnCalcFields)
                fmInterface->OnCalcFields(args);
        };
    tbTree.BeforeDelete = [this](TDataSet&) {
        if (busy)
            return;
        if (fmInterface)
            fmInterface->doBeforeDelete(this, &tbTree);
        tbTree.deleteFromDB(&m_rights.forDelete());
    };
    tbTree.BeforePost = [this](TDataSet&) {
        if (busy)
            return;
        if (fmInterface)
            fmInterface->doBeforePost(this, &tbTree);
        // The key is taken straight from the tree's own record, as keyText() serves the list.
        tbTree.applyToDB(&m_rights.forPost(tbTree.fieldByName(tbTree.KeyField)->asString()));
    };
    tbTree.AfterScroll = [this](TDataSet&) { Guarded([&] { treeCursorMoved(); }); };
}

void TfmTable::showEvent(QShowEvent* event)
{
    // The stored position belongs to the document window, which exists only
    // once the manager has put the form into it.
    if (fmInterface && !m_positionLoaded && !TfmManager::managers().empty()) {
        // Set before loading, so a later show, for instance after the form was put aside, does not
        // move the window back, even if loading raised.
        m_positionLoaded = true;
        Guarded([&] { fmInterface->loadPosition(this, m_modal); });
    }
    QWidget::showEvent(event);
    // A fit asked for while the tree was hidden has been skipped by fitTreeToNames, so it is asked
    // for again on showing.
    if (tbTree.active())
        queueTreeFit();
}

// Returns null when there is no connection, so callers test the result. The structure is not the
// caller's to delete.
TDatabaseStructure* TfmTable::schema() const
{
    return m_connection ? &DatabaseStructureOf(*m_connection) : nullptr;
}

// Gives a name fit for messages and never raises. With no connection, an unknown table, an empty
// caption or an error while reading the schema, the bare table name is returned.
QString TfmTable::updateTableCaption() const
{
    try {
        if (TDatabaseStructure* s = schema())
            if (TTableStructure* t = s->findTable(selection.tableName)) {
                const QString caption = t->getCaption();
                if (!caption.isEmpty())
                    return caption;
            }
    } catch (...) {
    }
    return selection.tableName;
}

// ---------------------------------------------------------------------------
// The cover's operations

void TfmTable::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    // The button stays hidden until the first action is added, so an empty menu is never offered.
    mnAction->setVisible(true);
    if (beginGroup)
        pmAction->addSeparator();
    QAction* item = pmAction->addAction(Translate(caption));
    // The hint keeps the caption the handler knows it by.
    item->setToolTip(caption);
    item->setStatusTip(caption);
    // An index outside the list is not an error; the item simply has no icon.
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        item->setIcon(imageList->at(imageIndex));
    // The handler receives the caption as it was passed in, not the translated text, so it can
    // compare it with a constant in any language.
    connect(item, &QAction::triggered, this, [this, caption] {
        Guarded([&] {
            if (fmInterface)
                fmInterface->doActionClick(this, QString(), caption);
        });
    });
}

void TfmTable::addDateFilter(const QString& fieldName, const QString& caption)
{
    filterPanel->addDateFilter(fieldName, caption);
}

void TfmTable::addDateIntervalFilter(const QString& fieldName, const QString& caption)
{
    filterPanel->addDateIntervalFilter(fieldName, caption);
}

void TfmTable::addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fi,
                              const QString& nameField, const QString& where)
{
    filterPanel->fmInterface = fmInterface;
    filterPanel->addModalFilter(fieldName, caption, fi, nameField, where);
}

void TfmTable::addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption)
{
    filterPanel->addDateOverlapFilter(dateFrom, dateTo, caption);
}

void TfmTable::addCheckFilter(const QString& name, const QString& caption)
{
    filterPanel->addCheckFilter(name, caption);
}

void TfmTable::addActionToFilter(const QString& caption)
{
    filterPanel->fmInterface = fmInterface;
    filterPanel->form = this;
    filterPanel->addAction(caption);
}

// A null report is ignored, so the list holds only usable ones. The form shares ownership, which
// keeps a report alive as long as it can be printed here.
void TfmTable::addPrintReport(std::shared_ptr<TReport> report)
{
    if (report)
        printReports.push_back(std::move(report));
}

// The choice is kept in m_gridEditing even when the grid has no model to pass it to.
void TfmTable::setGridEditing(bool on)
{
    m_gridEditing = on;
    if (DataSetModel* m = grid->dataSetModel())
        m->setReadOnly(!on);
}

void TfmTable::setCoverColumnHeaderDrawHook(const QString& alias, TGridHeaderDrawHook hook)
{
    grid->setColumnHeaderDrawHook(alias, std::move(hook));
}

void TfmTable::setCoverImageColumn(const QString& alias, const QList<QIcon>& images,
                                   const QList<TImageChoice>& choices, bool descriptions)
{
    SetImageColumn(*m_layout, alias, images, choices, descriptions);
}

// Adds a column to the layout and copies its header to the selection. A caption may hold a band
// after a bar: "Sum|Totals" gives the caption "Sum" and the band "Totals". The return value is the
// column's index as AddColumn gave it.
int TfmTable::addCoverColumn(const TCoverColumnSpec& spec)
{
    const QString caption = Translate(spec.caption);
    const int c = AddColumn(*m_layout, spec.alias, caption, spec.kind, spec.summaryType, spec.format,
                            spec.fmInterface, spec.modalSD);
    gridManager->addCaptionBand(spec.alias, caption);
    if (spec.summaryType != 0)
        grid->setFooterSummary(spec.alias, uint8_t(spec.summaryType), spec.format);
    // The split is done on the translated text, so a translation must keep the bar. Only the first
    // one counts: "A|B|C" gives "A" and the band "B|C".
    const qsizetype bar = caption.indexOf(u'|');
    if (TSelectionColumn* column = selection.findColumn(spec.alias)) {
        column->caption = bar >= 0 ? caption.left(bar).trimmed() : caption;
        // Without a bar the band is emptied, which also clears one the column had before.
        column->band = bar >= 0 ? caption.mid(bar + 1).trimmed() : QString();
    } else if (TCalcField* calc = selection.findCalcField(spec.alias)) {
        // A document column is a calculated field: its header is its own.
        calc->caption = bar >= 0 ? caption.left(bar).trimmed() : caption;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Closing

bool TfmTable::closeQuery()
{
    // True means the form may close. With no edit pending nobody is asked.
    if (!table.isEditing())
        return true;
    const int answer = AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в таблице \"%\"?"), {windowTitle()});
    if (answer == idCancel)
        return false;
    if (answer == idYes) {
        try {
            table.post();
        } catch (...) {
            ShowException(std::current_exception());
            // A failed save keeps the form open, so the user can correct the row instead of losing
            // it.
            return false;
        }
    } else {
        // The user answered No: the pending edit is dropped, so no half-finished row is left
        // behind.
        table.cancel();
    }
    return true;
}

// Saves what the next opening restores. It needs the tree, the layout and the filter panel alive,
// so closeEvent calls it before the form is let go.
void TfmTable::saveOnClose()
{
    TFmInterface* fi = fmInterface;
    if (!fi || TfmManager::managers().empty())
        return;
    // The folder is saved only when the tree holds data; otherwise the earlier value stays. The
    // top level is stored as an empty string.
    if (tbTree.active()) {
        const TJValue folder = currentFolderId();
        fi->putValue(QStringLiteral("folder_id"), folder.isNull() ? QString() : folder.toString());
    }
    fi->fmManager()->settings().saveGridLayout(fi->objectName(), QString(), kGridKey, m_layout.get());
    filterPanel->saveSettings(fi, QString());
    fi->putValue(QStringLiteral("TreeWidthByHand"), m_treeWidthByHand ? 1 : 0);
}

// Asks for one fit of the tree width. Opening a branch can report many expanded nodes in a row;
// the flag folds them into a single fit. Once the user has dragged the splitter, no more fits are
// queued.
void TfmTable::queueTreeFit()
{
    if (m_treeFitQueued || m_treeWidthByHand)
        return;
    m_treeFitQueued = true;
    // Once the tree has laid out the nodes it shows.
    QTimer::singleShot(0, this, [this] {
        m_treeFitQueued = false;
        fitTreeToNames();
    });
}

// Widens the tree until its names fit, up to half of the splitter, and never narrows it. With
// sizes 200 and 800, names 350 wide give 350 and 650, names 700 wide stop at 500 and 500, and
// names 150 wide change nothing.
void TfmTable::fitTreeToNames()
{
    // Tested again although queueTreeFit did so, since the user may have dragged the splitter
    // before the queued call ran.
    if (m_treeWidthByHand || !treeList->isVisible())
        return;
    const QList<int> sizes = Splitter->sizes();
    if (sizes.size() < 2 || sizes[0] <= 0)
        return;
    const int total = sizes[0] + sizes[1];
    const int width = std::min(treeList->namesWidth(), total / 2);
    if (width <= sizes[0])
        return;
    Splitter->setSizes({width, total - width});
}

// Closing goes through two gates: the pending edit, then the interface's close handler. Either can
// ignore the event and keep the form. Only after both have agreed are the settings saved and the
// form unregistered.
void TfmTable::closeEvent(QCloseEvent* event)
{
    // Once closed, or without an interface, there is nobody left to ask and the event takes its
    // normal course. This keeps a second close from asking and saving twice.
    if (m_closed || !fmInterface) {
        QWidget::closeEvent(event);
        return;
    }
    if (!closeQuery()) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::Free;
    bool failed = false;
    try {
        action = fmInterface->doFormClose(this, TCloseAction::Free);
    } catch (...) {
        failed = true;
        ShowException(std::current_exception());
    }
    // A handler that raised counts as a refusal, so the form stays open after the error is shown.
    if (failed || action == TCloseAction::None) {
        event->ignore();
        return;
    }
    if (action != TCloseAction::Free) {
        // Any action other than Free or None keeps the form alive. The event is ignored so that Qt
        // does not close the widget, and the manager puts the form aside, minimised if that was
        // asked for.
        event->ignore();
        TfmManager::putFormAside(this, action == TCloseAction::Minimize);
        return;
    }
    // Set before saving, so a close request that arrives during the steps below takes the short
    // way at the top.
    m_closed = true;
    Guarded([&] { saveOnClose(); });
    event->accept();
    m_rights.unregisterForm();
    // The interface is told last, when the settings are saved and the rights have let go of the
    // form.
    fmInterface->formClosed(this);
}

} // namespace zx
