#include "framework/forms/fmTable.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/LogTablePanel.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/FormStorage.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmSearchDialog.h"
#include "framework/controls/fmTablePasteProgress.h"
#include "framework/controls/fmWhere.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/dialogs/fmFolder.h"
#include "framework/dialogs/fmIsDeletedDialog.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridEditors.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"

#include <QFontMetrics>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

// ---------------------------------------------------------------------------
// Rules without a form

TListCommandVisibility ListCommandVisibility(const TListCommandInputs& in)
{
    TListCommandVisibility v;
    if (!in.hasCardNew && !in.hasUpdateTable)
        v.newElement = false;
    if (!in.hasCard && !in.hasUpdateTable && !in.hasMenuEditHandler)
        v.edit = false;
    if (!in.hasUpdateTable)
        v.newFolder = v.del = v.deleteMark = false;
    if (in.hasCard || !in.hasUpdateTable)
        v.apply = false;
    if (!in.canInsert)
        v.newElement = false;
    if (!in.canNewFolder)
        v.newFolder = false;
    if (!in.canCopyRec || in.hasCard || in.hasCardNew || !in.hasUpdateTable)
        v.copyRec = false;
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
    if (!in.treeMode)
        v.showTree = v.showFolder = v.moveToFolder = v.newFolder = false;
    if (!in.hasIsDeleted)
        v.showDeleted = v.deleteMark = false;
    return v;
}

QString ListCondition(const TListConditionParts& p)
{
    QString condition;
    if (p.folderShown) {
        condition = p.folderId.isNull() ? p.parentExpression + QStringLiteral(" is null")
                                        : p.parentExpression + QStringLiteral(" = ") + p.folderId.toString();
    }
    if (!p.showDeleted && !p.isDeletedExpression.isEmpty())
        condition = TSelection::AndConditions(condition, p.isDeletedExpression + QStringLiteral(" = 0"));
    if (p.treeMode && !p.showFolders && !p.isFolderExpression.isEmpty())
        condition = TSelection::AndConditions(condition, p.isFolderExpression + QStringLiteral(" = 0"));
    condition = TSelection::AndConditions(condition, p.filterPanelWhere);
    condition = TSelection::AndConditions(condition, p.gridFilterWhere);
    return condition;
}

namespace {

const QString kImageColumn = QStringLiteral("colImage");
const QString kGridKey = QStringLiteral("grid");

// A value counts as set when its text is neither empty nor "0".
bool isSet(const TField* field, int64_t record)
{
    if (!field || field->isNullAt(record))
        return false;
    const QString text = field->valueAt(record).toString();
    return !text.isEmpty() && text != QLatin1String("0");
}

QIcon crossed(const QIcon& base, QStyle* style)
{
    QPixmap pm = base.isNull() ? QPixmap(16, 16) : base.pixmap(16, 16);
    if (base.isNull())
        pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
    Q_UNUSED(style);
    return QIcon(pm);
}

QList<QIcon> rowPictures(QStyle* style)
{
    const QIcon element = style->standardIcon(QStyle::SP_FileIcon);
    const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
    return {element, crossed(element, style), folder, crossed(folder, style)};
}

TJValue tableKeyValue(const QString& key)
{
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok ? TJValue(n) : TJValue(key);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TfmTable* TfmTable::create(TJClient* connection)
{
    TfmManager* manager = TFmInterface::fmManager();
    TFmInterface* fi = manager->requestedInterface();
    // A handler that raises leaves no half-made list behind.
    std::unique_ptr<TfmTable> form(new TfmTable(connection, fi, manager->request()));
    form->formCreate();
    return form.release();
}

void TfmTable::registerFormClass(TJClient& connection)
{
    TJClient* main = &connection;
    TfmManager::registerFormClass(QLatin1String(kFormClass), [main] { return create(main); });
}

void TfmTable::unregisterFormClass()
{
    TfmManager::unregisterFormClass(QLatin1String(kFormClass));
}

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
    buildControls();
}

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

QAction* TfmTable::makeCommand(const QString& name, const QString& hint, void (TfmTable::*handler)())
{
    auto* action = new QAction(hint, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
}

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

    for (QAction* a : {mnRefresh, btNewFolder, btNewElement, mnCopyRec, btEdit, mnApply, btDelete, btDeleteRestore,
                       btMoveToFolder, btSearch, mnCopy, mnPasteTable, mnExportTable, mnPrint, mnGroupPanel,
                       mnExpand, mnCollapse, mnColWidth, mnColsWidth, mnCustomize, mnShowAllColumns, mnShowTree,
                       mnShowFolder, mnShowDeleted, mnHistory, mnUserField, mnFiltering, mnSummary, mnAction})
        toolBar->addAction(a);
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
    for (QAction* a : {mnNewFolder, mnNewElement, mnDelete, mnDeleteRestore})
        a->setShortcutContext(Qt::WidgetShortcut);
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addActions({mnNewFolder, mnNewElement, mnEdit, mnDelete, mnDeleteRestore, mnMoveToFolder});
    pmTreeList = new QMenu(this);
    pmTreeList->setObjectName(QStringLiteral("pmTreeList"));
    pmTreeList->addActions({mnNewFolder, mnEdit, mnDelete, mnDeleteRestore, mnMoveToFolder});
    layout->addWidget(toolBar);

    filterPanel = new TFilterPanel(this);
    filterPanel->setObjectName(QStringLiteral("filterPanel"));
    filterPanel->hide();
    filterPanel->fmInterface = fmInterface;
    filterPanel->form = this;
    filterPanel->JClient = m_connection;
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
    Splitter->addWidget(treeList);
    Splitter->addWidget(grid);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    gridManager = new TdxGridManager(this);
    gridManager->setObjectName(QStringLiteral("gridManager"));
    gridManager->setGrid(grid);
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
    Timer->setInterval(10);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { Guarded([&] { timerTick(); }); });

    const auto formKey = [this](const QKeySequence& keys, void (TfmTable::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    formKey(QKeySequence(Qt::Key_F1), nullptr);
    formKey(QKeySequence(Qt::CTRL | Qt::Key_F), &TfmTable::searchClick);
    formKey(QKeySequence(Qt::Key_Escape), &TfmTable::escapeClick);
    // F1 shows the interface's help topic.
    for (QShortcut* s : findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_F1)) {
            disconnect(s, nullptr, this, nullptr);
            connect(s, &QShortcut::activated, this, [this] {
                if (fmInterface)
                    Guarded([&] { fmInterface->showHelp(); });
            });
        }

    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TListCommandInputs TfmTable::commandInputs() const
{
    TListCommandInputs in;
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

void TfmTable::formCreate()
{
    TFmInterface* fi = fmInterface;
    // The stored tree width, never more than three quarters of the form.
    Guarded([&] { fi->loadProperty(treeList, QStringLiteral("Width"), 200, true); });
    const QList<int> sizes = Splitter->sizes();
    if (!sizes.isEmpty() && sizes[0] > width() * 3 / 4)
        Splitter->setSizes({width() * 3 / 4, std::max(1, width() - width() * 3 / 4)});

    if (fi->Card || fi->chooser())
        setGridEditing(false);

    fi->doFormCreate(&selection, this);

    tbTree.TableName = selection.tableName;
    tbTree.PostedFields = {QStringLiteral("name"), QStringLiteral("isDeleted")};

    hideCommands();
    bindTableEvents();

    // The state picture: folder and deletion mark.
    const bool hasFolder = selection.columnExists(QStringLiteral("isFolder"));
    const bool hasDeleted = selection.columnExists(QStringLiteral("isDeleted"));
    if (hasFolder || hasDeleted) {
        GridLayoutModel& l = *m_layout;
        if (l.bandCount() == 0)
            l.addBand(QString());
        const int c = l.addColumn(kImageColumn, 0, kPictureColumnWidth);
        const QString field = hasFolder ? QStringLiteral("isFolder") : QStringLiteral("isDeleted");
        l.column(c).fieldName = field;
        MakePictureColumn(l.column(c));
        l.column(c).customizable = false;
        // The picture leads the row.
        l.moveColumn(c, 0, 0, 0);
        m_imageColumn = kImageColumn;
        if (m_pictures.isEmpty())
            m_pictures = rowPictures(style());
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
    grid->applyLayout();

    mnGroupPanel->setChecked(grid->groupPanelVisible());
    updateFilterLine();
    m_rights.registerForm();

    Timer->start();
}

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
                if (!folder.isNull())
                    f->setValue(folder);
            }
        if (fmInterface)
            fmInterface->doAfterInsert(this, &table);
    };
    table.BeforePost = [this](TDataSet&) {
        if (busy)
            return;
        if (fmInterface)
            fmInterface->doBeforePost(this, &table);
        const QString key = keyText();
        table.applyToDB(&m_rights.forPost(key));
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
        if (fmInterface)
            fmInterface->doBeforeDelete(this, &table);
        table.deleteFromDB(&m_rights.forDelete());
    };
    table.AfterDelete = [this](TDataSet&) { showRecordCount(); };
    table.OnFieldChange = [this](TField& field) {
        if (!busy && fmInterface)
            fmInterface->doFieldChange(this, &table, &field);
    };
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
        tbTree.applyToDB(&m_rights.forPost(tbTree.fieldByName(tbTree.KeyField)->asString()));
    };
    tbTree.AfterScroll = [this](TDataSet&) { Guarded([&] { treeCursorMoved(); }); };
}

void TfmTable::showEvent(QShowEvent* event)
{
    // The stored position belongs to the document window, which exists only
    // once the manager has put the form into it.
    if (fmInterface && !m_positionLoaded && !TfmManager::managers().empty()) {
        m_positionLoaded = true;
        Guarded([&] { fmInterface->loadPosition(this, m_modal); });
    }
    QWidget::showEvent(event);
}

TDatabaseStructure* TfmTable::schema() const
{
    return m_connection ? &DatabaseStructureOf(*m_connection) : nullptr;
}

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
// Loading

bool TfmTable::treeShown() const
{
    return selection.treeMode && mnShowTree->isChecked();
}

TJValue TfmTable::currentFolderId() const
{
    if (!tbTree.active() || tbTree.isEmpty())
        return TJValue();
    return treeList->currentFolderId();
}

QString TfmTable::keyText() const
{
    const TField* key = table.active() ? table.findField(table.KeyField) : nullptr;
    return key && !key->isNull() ? key->asString() : QString();
}

void TfmTable::timerTick()
{
    Timer->stop();
    filterPanel->arrangeControls();
    reload();
    m_loaded = true;
    // Two columns or fewer (the picture included) fill the grid, also when
    // the window is resized later.
    grid->setColumnAutoWidth(true);
    if (fmInterface && fmInterface->chooser())
        chooserFirstTick();
}

void TfmTable::loadFolderTree(TJTable& tree)
{
    tree.SQL = {FolderTreeSQL(selection.tableName, selection.columnExists(QStringLiteral("isDeleted")),
                              updateTableCaption())};
    tree.selectFromDB(30);
}

void TfmTable::reload()
{
    if (fmInterface)
        fmInterface->doBeforeRefresh(this, &table);
    if (treeShown()) {
        TJValue folder;
        if (tbTree.active()) {
            folder = currentFolderId();
        } else if (fmInterface && !TfmManager::managers().empty()) {
            const QString stored = fmInterface->getValue(QStringLiteral("folder_id"), QString()).toString();
            if (!stored.trimmed().isEmpty())
                folder = tableKeyValue(stored.trimmed());
        }
        treeChanging = true;
        try {
            loadFolderTree(tbTree);
            if (!treeList->locateFolder(folder))
                treeList->locateFolder(TJValue());
        } catch (...) {
            treeChanging = false;
            throw;
        }
        treeChanging = false;
        treeList->expand(treeList->currentIndex());
        m_prevFolder = currentFolderId();
        m_hasPrevFolder = true;
    }
    refreshTable();
    firstLoad = false;
}

QString TfmTable::buildCondition()
{
    TListConditionParts parts;
    parts.folderShown = treeShown();
    if (parts.folderShown) {
        parts.parentExpression = selection.getColumnExpression(QStringLiteral("parent_id"));
        parts.folderId = currentFolderId();
    }
    if (selection.columnExists(QStringLiteral("isDeleted")))
        parts.isDeletedExpression = selection.getColumnExpression(QStringLiteral("isDeleted"));
    parts.showDeleted = mnShowDeleted->isChecked();
    if (selection.columnExists(QStringLiteral("isFolder")))
        parts.isFolderExpression = selection.getColumnExpression(QStringLiteral("isFolder"));
    parts.treeMode = selection.treeMode;
    parts.showFolders = mnShowFolder->isChecked();

    try {
        selection.loadUserFields(gridManager->userFieldsXml());
        gridManager->applyUserFields();
    } catch (const Error& e) {
        ShowWarningFmt(QStringLiteral("Ошибка загрузки дополнительных полей. %"), {e.message()});
    }
    TXmlElement filter = gridManager->filterXml();
    selection.cleanFilter(filter);
    gridManager->setFilterXml(filter);
    updateFilterLine();

    parts.filterPanelWhere = filterPanel->getWhere(selection);
    parts.gridFilterWhere = selection.getFilterSQL(filter, true);
    return TSelection::AndConditions(ListCondition(parts), m_chooserWhere);
}

QString TfmTable::listenerInterfaceName() const
{
    return fmInterface ? fmInterface->objectName() : QString();
}

void TfmTable::refreshTable(const QString& key)
{
    // A row being edited is the user's: re-reading it would take it away.
    if (!key.isEmpty() && (!table.active() || table.isEditing()))
        return;
    selection.clearParams();
    selection.removeUserFields();
    if (treeShown() && !tbTree.active()) {
        reload();
        return;
    }
    const QString condition = buildCondition();
    if (!key.isEmpty()) {
        mergeRow(key, condition);
        return;
    }

    selection.keyField = table.KeyField;
    selection.additionalWhere = condition;
    selection.selectFromDB(fmInterface ? &m_rights.forLoad() : nullptr);
    afterOpen();
    showLogCleaning();
    if (fmInterface)
        fmInterface->doAfterRefresh(this, &table);
    if (firstLoad && table.active())
        table.first();
    if (!m_gridEditing || !canEdit)
        if (DataSetModel* m = grid->dataSetModel())
            m->setReadOnly(true);
    // Editors go on the columns once they exist; user fields may add some.
    installEditors();
}

void TfmTable::installEditors()
{
    if (!grid->model() || grid->model()->columnCount() == m_editorColumns)
        return;
    m_editorColumns = grid->model()->columnCount();
    auto veto = std::make_shared<const TEditingHook>([this](TEditingArgs& args) {
        if (fmInterface && !args.fieldName.isEmpty())
            args.allow = fmInterface->doTableEditing(this, &table, args.fieldName, args.allow);
    });
    const QHash<int, TEditorDelegate*> delegates = InstallColumnEditors(*grid, veto);
    for (auto it = delegates.cbegin(); it != delegates.cend(); ++it) {
        TEditorDelegate* d = it.value();
        m_readOnly.applyTo(*d, grid->columnName(it.key()));
        connect(d, &TEditorDelegate::buttonClicked, this, [this, d](const QModelIndex& index, int button) {
            Guarded([&] {
                typedText = d->typedText();
                gridButtonClick(grid->layoutColumnOf(index.column()), button);
            });
        });
    }
}

void TfmTable::afterOpen()
{
    table.clearSummaries();
    gridManager->setTableSummaries();
    table.recalcSummaries();
    gridManager->applySort();
    grid->refreshFooters();
    showRecordCount();
}

void TfmTable::mergeRow(const QString& key, const QString& condition)
{
    const QString keyExpression = selection.columnExists(table.KeyField)
                                      ? selection.getColumnExpression(table.KeyField)
                                      : table.KeyField;
    const QString savedWhere = selection.additionalWhere;
    const QString savedKey = keyText();
    TJTable temp;
    temp.setJClient(m_connection);
    const bool tracking = table.trackChanges();
    busy = true;
    table.setTrackChanges(false);
    selection.setTable(&temp);
    try {
        selection.additionalWhere =
            TSelection::AndConditions(keyExpression + QStringLiteral(" = ") + QuotedSqlString(key), condition);
        selection.selectFromDB(nullptr);

        const bool found = table.locate(table.KeyField, tableKeyValue(key));
        if (temp.isEmpty()) {
            // Gone from the list's conditions: it leaves the list, not the server.
            if (found)
                table.deleteRecord();
        } else {
            temp.first();
            if (found)
                table.edit();
            else
                table.append();
            const int n = std::min(temp.fieldCount(), table.fieldCount());
            for (int i = 0; i < n; ++i) {
                TField* target = table.field(i);
                if (target->calculated())
                    continue;
                const bool readOnly = target->readOnly();
                target->setReadOnly(false);
                target->setValue(temp.field(i)->value());
                target->setReadOnly(readOnly);
            }
            table.post();
        }
        if (!savedKey.isEmpty() && savedKey != key)
            table.locate(table.KeyField, tableKeyValue(savedKey));
        else if (!temp.isEmpty())
            table.locate(table.KeyField, tableKeyValue(key));
        showRecordCount();
    } catch (...) {
        if (table.isEditing())
            table.cancel();
        selection.setTable(&table);
        selection.additionalWhere = savedWhere;
        table.setTrackChanges(tracking);
        busy = false;
        throw;
    }
    selection.setTable(&table);
    selection.additionalWhere = savedWhere;
    table.setTrackChanges(tracking);
    busy = false;
}

void TfmTable::showRecordCount()
{
    stRecords->setText(TranslateFmt(QStringLiteral("Записей: %"), {table.active() ? table.recordCount() : 0}));
}

void TfmTable::showLogCleaning()
{
    try {
        TDatabaseStructure* s = schema();
        if (!s || !m_connection)
            return;
        TTableStructure* t = s->findTable(selection.tableName);
        if (!t || t->tableType != 8)
            return;
        const TJValue v = TSystemRequests(*m_connection)
                              .selectValue(QStringLiteral("select logCleaningTm from tbTable where id = ")
                                               + QString::number(t->table_id),
                                           30);
        if (v.isNull() || v.toString().isEmpty())
            return;
        if (!stLogCleaning) {
            stLogCleaning = new QLabel(StatusBar);
            StatusBar->addWidget(stLogCleaning);
        }
        stLogCleaning->setText(TranslateFmt(QStringLiteral("Записи удалены по %"), {v.toString()}));
    } catch (...) {
    }
}

void TfmTable::updateFilterLine()
{
    QString text;
    try {
        text = TfmWhere::filterLineText(*gridManager);
    } catch (...) {
    }
    lbFiltering->setToolTip(text);
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    lbFiltering->setText(line);
    pnFilter->setVisible(!line.isEmpty());
}

void TfmTable::treeCursorMoved()
{
    if (treeChanging)
        return;
    const TJValue now = currentFolderId();
    const bool samePrevious = m_hasPrevFolder && now.isNull() == m_prevFolder.isNull()
                              && (now.isNull() || now.toString() == m_prevFolder.toString());
    if (!table.isEditing() || !m_hasPrevFolder || samePrevious || nodeRevert) {
        if (!nodeRevert && !samePrevious)
            refreshTable();
        nodeRevert = false;
        m_prevFolder = now;
        m_hasPrevFolder = true;
        return;
    }
    nodeRevert = true;
    // The tree is still handing its new node over to the table: the old node
    // is focused again once that is done, or the hand-over would win.
    const TJValue previous = m_prevFolder;
    QTimer::singleShot(0, this, [this, previous] {
        Guarded([&] {
            treeList->locateFolder(previous);
            nodeRevert = false;
            m_prevFolder = previous;
            const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
            if (answer == idYes)
                table.post();
            else if (answer == idNo)
                table.cancel();
        });
    });
}

// ---------------------------------------------------------------------------
// Rights

void TfmTable::updateRights()
{
    const bool insert = m_rights.allowed(opInsert);
    const bool edit = m_rights.allowed(opEdit);
    const bool del = m_rights.allowed(opDelete);
    // The tool buttons follow the rights as the menu items do: a button the
    // user may not use would only lead to the server's refusal.
    for (QAction* a : {mnNewElement, btNewElement, mnNewFolder, btNewFolder, mnCopyRec, mnPasteTable})
        a->setEnabled(insert);
    for (QAction* a : {mnApply, mnDeleteRestore, btDeleteRestore, mnMoveToFolder, btMoveToFolder})
        a->setEnabled(edit);
    for (QAction* a : {mnDelete, btDelete})
        a->setEnabled(del);
}

// ---------------------------------------------------------------------------
// Drawing

void TfmTable::cellDraw(const QModelIndex& index, TGridCellDrawArgs& args)
{
    if (!m_imageColumn.isEmpty() && table.active() && args.row >= 0 && args.row < table.recordCount()) {
        const int lc = grid->layoutColumnOf(args.column);
        if (lc >= 0 && m_layout->column(lc).name == m_imageColumn && !args.groupRow) {
            if (m_pictures.isEmpty())
                m_pictures = rowPictures(style());
            const QList<QIcon>& pictures = m_pictures;
            const int64_t record = table.recordAt(args.row);
            const bool folder = isSet(table.findField(QStringLiteral("isFolder")), record);
            const bool marked = isSet(table.findField(QStringLiteral("isDeleted")), record);
            const int picture = folder ? (marked ? 3 : 2) : (marked ? 1 : 0);
            args.picture = pictures[picture];
            args.text.clear();
            return;
        }
    }
    if (!fmInterface || !fmInterface->OnGridDrawCell)
        return;
    TFmGridDrawArgs d;
    d.fm = this;
    d.table = &table;
    d.grid = grid;
    d.node = index;
    d.column = args.column;
    d.selected = args.selected;
    d.focused = args.focused;
    d.newItemRow = args.newItemRow;
    d.text = args.text;
    d.color = args.background;
    d.font = &args.font;
    d.alignment = args.alignment;
    try {
        fmInterface->doGridDrawCell(d);
    } catch (...) {
        return;
    }
    args.text = d.text;
    args.background = d.color;
    args.alignment = d.alignment;
    args.done = d.done;
}

// ---------------------------------------------------------------------------
// Keys and mouse

bool TfmTable::isInsideGrid(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent())
        if (o == grid)
            return true;
    return false;
}

bool TfmTable::gridKey(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~Qt::KeypadModifier;
    const auto usable = [](QAction* a) { return a->isVisible() && a->isEnabled(); };
    bool took = false;
    Guarded([&] {
        if (key == Qt::Key_F5 && modifiers == Qt::NoModifier) {
            refreshClick();
            took = true;
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            if (fmInterface && fmInterface->chooser())
                btOK->click();
            else
                editClick();
            took = true;
        } else if (key == Qt::Key_Insert && modifiers == Qt::NoModifier) {
            if (usable(mnNewElement))
                newElementClick();
            took = true;
        } else if (key == Qt::Key_Insert && modifiers == Qt::AltModifier) {
            if (usable(mnNewFolder))
                newFolderClick();
            took = true;
        } else if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
            if (usable(mnDelete))
                deleteClick();
            took = true;
        } else if (key == Qt::Key_Delete && modifiers == Qt::ShiftModifier) {
            if (usable(mnDeleteRestore))
                deleteRestoreClick();
            took = true;
        } else if (key == Qt::Key_S && modifiers == Qt::ControlModifier) {
            applyClick();
            took = true;
        }
    });
    return took;
}

bool TfmTable::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (edSearch && watched == edSearch) {
        if (type == QEvent::FocusIn && m_loaded) {
            Guarded([&] { searchStep(); });
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                grid->setFocus();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([&] { acceptChoice(); });
                return true;
            }
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    if (!grid || !isInsideGrid(watched))
        return false;
    // Editors and headers handle their own input.
    QObject* view = watched;
    if (!qobject_cast<QAbstractItemView*>(view) && watched->parent())
        view = watched->parent();
    auto* itemView = qobject_cast<QAbstractItemView*>(view);
    if (!itemView || qobject_cast<QHeaderView*>(itemView))
        return false;
    if (type == QEvent::KeyPress) {
        if (watched != itemView)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return gridKey(key->key(), key->modifiers());
    }
    if (watched != itemView->viewport())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (fmInterface && (fmInterface->Card || fmInterface->chooser() || !m_gridEditing)) {
            gridDoubleClicked();
            return true;
        }
        return false;
    }
    const QPoint pos = grid->mapFromGlobal(mouse->globalPosition().toPoint());
    if (gridManager->mouseUp(mouse->button(), mouse->modifiers(), pos))
        return true;
    if (mouse->button() == Qt::RightButton) {
        pmGrid->popup(mouse->globalPosition().toPoint());
        return true;
    }
    return false;
}

void TfmTable::gridDoubleClicked()
{
    Guarded([&] {
        if (fmInterface && fmInterface->chooser())
            btOK->click();
        else
            editClick();
    });
}

// ---------------------------------------------------------------------------
// Commands

bool TfmTable::postPending()
{
    if (table.isEditing())
        table.post();
    return true;
}

void TfmTable::refreshClick()
{
    if (table.isEditing()) {
        const int answer =
            AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в таблице \"%\"?"), {windowTitle()});
        if (answer == idCancel)
            return;
        if (answer == idYes)
            table.post();
        else
            table.cancel();
    }
    reload();
}

void TfmTable::applyClick()
{
    postPending();
}

void TfmTable::newElementClick()
{
    TFmInterface* fi = fmInterface;
    if (!fi)
        return;
    if (fi->CardNew) {
        QVariantList values;
        const TJValue folder = currentFolderId();
        if (treeShown() && !folder.isNull() && folder.toInt64() > 0)
            values = {QStringLiteral("parent_id"), folder.toInt64(), QStringLiteral("parent"),
                      treeList->currentFolderName()};
        fi->CardNew->open(values, QString(), parentWidget() == nullptr);
        return;
    }
    if (!table.active() || !canInsert)
        return;
    if (fi->doMenuInsert(this, &table))
        return;
    table.append();
    grid->setFocus();
}

void TfmTable::newFolderClick()
{
    if (!canNewFolder || !m_connection)
        return;
    QString parentId, parentName;
    if (treeShown()) {
        const TJValue folder = currentFolderId();
        if (!folder.isNull()) {
            parentId = folder.toString();
            parentName = treeList->currentFolderName();
        }
    }
    TAccessValidator& validator = accessValidator().forInterface(fmInterface, opInsert);
    if (TfmFolder::execute(m_connection, selection.tableName, QString(), windowTitle(), parentId, parentName,
                           &validator))
        reload();
}

void TfmTable::editClick()
{
    TFmInterface* fi = fmInterface;
    if (!fi || !table.active())
        return;
    if (treeList->hasFocus() && treeShown()) {
        const TJValue folder = currentFolderId();
        if (folder.isNull() || folder.toInt64() <= 0)
            return;
        postPending();
        if (fi->doMenuEdit(this, &tbTree))
            return;
        TAccessValidator& validator = accessValidator().forInterface(fi, opEdit);
        if (TfmFolder::execute(m_connection, selection.tableName, folder.toString(), windowTitle(), QString(),
                               QString(), &validator))
            reload();
        return;
    }
    if (table.isEmpty())
        return;
    if (fi->doMenuEdit(this, &table))
        return;
    const TField* isFolder = table.findField(QStringLiteral("isFolder"));
    if (isFolder && isFolder->value().toInt() == 1 && m_connection) {
        postPending();
        TAccessValidator& validator = accessValidator().forInterface(fi, opEdit);
        if (TfmFolder::execute(m_connection, selection.tableName, keyText(), windowTitle(), QString(), QString(),
                               &validator))
            reload();
        return;
    }
    if (fi->Card) {
        fi->Card->open({}, keyText(), parentWidget() == nullptr);
        return;
    }
    if (QAbstractItemView* view = grid->pane(TGridPaneSide::Center))
        if (view->currentIndex().isValid())
            view->edit(view->currentIndex());
}

void TfmTable::deleteClick()
{
    if (!table.active() || !canDelete || !fmInterface)
        return;
    if (treeList->hasFocus() && treeShown()) {
        postPending();
        if (fmInterface->doMenuDelete(this, &tbTree))
            return;
        const TJValue folder = currentFolderId();
        if (folder.isNull() || folder.toInt64() <= 0 || tbTree.TableName.isEmpty())
            return;
        if (AskOkCancelFmt(QStringLiteral("Папка \"%\" и все дочерние элементы будут удалены."),
                           {treeList->currentFolderName()}))
            tbTree.deleteRecord();
        return;
    }
    if (fmInterface->doMenuDelete(this, &table))
        return;
    if (table.state() == TDataSetState::Insert) {
        table.cancel();
        return;
    }
    if (table.isEmpty())
        return;
    const TField* isFolder = table.findField(QStringLiteral("isFolder"));
    const TField* name = table.findField(QStringLiteral("name"));
    const bool ok = isFolder && isFolder->value().toInt() == 1
                        ? AskOkCancelFmt(QStringLiteral("Папка \"%\" и все дочерние элементы будут удалены."),
                                         {name ? name->asString() : QString()})
                        : AskOkCancel(QStringLiteral("Запись будет удалена."));
    if (!ok)
        return;
    if (table.isEditing())
        table.cancel();
    table.deleteRecord();
}

bool TfmTable::treeFocused() const
{
    return treeShown() && treeList->hasFocus();
}

void TfmTable::deleteRestoreClick()
{
    if (!fmInterface)
        return;
    if (treeFocused()) {
        const TJValue folder = currentFolderId();
        if (folder.isNull() || folder.toInt64() <= 0 || tbTree.TableName.isEmpty())
            return;
        postPending();
        markFolder(tbTree);
        return;
    }
    if (!table.active())
        return;
    postPending();
    if (table.isEmpty() || !table.findField(QStringLiteral("isDeleted")))
        return;
    if (isSet(table.findField(QStringLiteral("isFolder")), table.currentRecord())) {
        markFolder(table);
        return;
    }
    const bool marked = isSet(table.findField(QStringLiteral("isDeleted")), table.currentRecord());
    if (!AskOkCancel(marked ? QStringLiteral("Пометка об удалении будет снята.")
                            : QStringLiteral("Будет установлена пометка об удалении.")))
        return;
    toggleMark(table);
}

void TfmTable::markFolder(TJTable& rows)
{
    const bool marked = isSet(rows.findField(QStringLiteral("isDeleted")), rows.currentRecord());
    TfmIsDeletedDialog dialog(this);
    dialog.lbMsg->setText(Translate(marked ? QStringLiteral("Будет снята пометка об удалении папки.")
                                           : QStringLiteral("Будет установлена пометка об удалении папки.")));
    dialog.chbRecursion->setText(
        Translate(marked ? QStringLiteral("Снять пометку об удалении дочерних элементов")
                         : QStringLiteral("Установить пометку об удалении дочерних элементов")));
    if (execDialog()(dialog) != QDialog::Accepted)
        return;
    if (dialog.chbRecursion->isChecked()) {
        // One server request marks the folder and everything inside it.
        setDeletedMark(rows, !marked);
        reload();
        return;
    }
    toggleMark(rows);
}

void TfmTable::toggleMark(TJTable& rows)
{
    TField* isDeleted = rows.fieldByName(QStringLiteral("isDeleted"));
    const bool marked = isSet(isDeleted, rows.currentRecord());
    if (!rows.isEditing())
        rows.edit();
    try {
        // A marked row carries its own id, so that marks stay unique.
        isDeleted->setValue(marked ? TJValue(0) : rows.fieldByName(rows.KeyField)->value());
        // The post is an edit of the row: the rights check of posting applies.
        rows.post();
    } catch (...) {
        if (rows.isEditing())
            rows.cancel();
        throw;
    }
    if (&rows != &table)
        return;
    if (treeShown() && isSet(table.findField(QStringLiteral("isFolder")), table.currentRecord())) {
        reload();
        return;
    }
    if (!mnShowDeleted->isChecked() && isSet(table.findField(QStringLiteral("isDeleted")), table.currentRecord())) {
        // Out of the list only: the row stays on the server, marked.
        const bool tracking = table.trackChanges();
        busy = true;
        table.setTrackChanges(false);
        try {
            table.deleteRecord();
        } catch (...) {
            table.setTrackChanges(tracking);
            busy = false;
            throw;
        }
        table.setTrackChanges(tracking);
        busy = false;
        showRecordCount();
    }
}

void TfmTable::setDeletedMark(TJTable& rows, bool mark)
{
    // Marking changes the row: it needs the right to edit the entity, as
    // any other change of a row does.
    m_rights.check(opEdit);
    rows.setDeletedMark(mark, 30);
}

void TfmTable::moveToFolderClick()
{
    if (!canMoveToFolder)
        return;
    postPending();
    TJTable* rows = nullptr;
    if (treeFocused()) {
        const TJValue folder = currentFolderId();
        if (!folder.isNull() && folder.toInt64() > 0 && !tbTree.TableName.isEmpty())
            rows = &tbTree;
    } else if (table.active() && !table.isEmpty()) {
        rows = &table;
    }
    if (!rows)
        return;
    TfmFolderSelection dialog(rows, this, this);
    dialog.prepare();
    if (execDialog()(dialog) == QDialog::Accepted)
        reload();
}

void TfmTable::copyRecClick()
{
    if (!table.active())
        return;
    postPending();
    if (table.isEmpty())
        return;
    std::vector<TJValue> values;
    for (int i = 0; i < table.fieldCount(); ++i)
        values.push_back(table.field(i)->value());
    table.append();
    try {
        for (int i = 0; i < table.fieldCount(); ++i) {
            TField* f = table.field(i);
            if (f->fieldName().compare(table.KeyField, Qt::CaseInsensitive) == 0 || f->calculated()
                || f->readOnly())
                continue;
            // A copy is a new record: it does not inherit the original's
            // deletion mark (which names the original's id besides).
            if (f->fieldName().compare(QLatin1String("isDeleted"), Qt::CaseInsensitive) == 0) {
                f->setAsInteger(0);
                continue;
            }
            f->setValue(values[size_t(i)]);
        }
    } catch (...) {
        table.cancel();
        throw;
    }
    grid->setFocus();
}

void TfmTable::searchClick()
{
    // The find dialog searches grids; the folder tree has its own type-ahead.
    if (treeFocused())
        return;
    grid->setFocus();
    TfmSearchDialog::showSearch(grid, &gridFindText);
}

void TfmTable::escapeClick()
{
    // Only a chooser closes on Esc, as a Cancel.
    if (fmInterface && fmInterface->chooser())
        cancelChoice();
}

void TfmTable::showTreeClick()
{
    if (table.isEditing()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel) {
            const QSignalBlocker block(mnShowTree);
            mnShowTree->setChecked(!mnShowTree->isChecked());
            return;
        }
        if (answer == idYes)
            table.post();
        else
            table.cancel();
    }
    treeList->setVisible(mnShowTree->isChecked());
    reload();
}

void TfmTable::showFolderClick()
{
    postPending();
    refreshTable();
}

void TfmTable::showDeletedClick()
{
    postPending();
    refreshTable();
}

void TfmTable::clearFilterClick()
{
    if (pnFilter->isVisible() && !AskOkCancel(QStringLiteral("Установленные фильтры будут сняты.")))
        return;
    gridManager->setFilterXml(TXmlElement(QStringLiteral("root")));
    updateFilterLine();
    refreshClick();
}

void TfmTable::pasteTableClick()
{
    if (!table.active() || !fmInterface || fmInterface->CardNew || !canInsert || !canPasteTable)
        return;
    if (TfmTablePasteProgress::execute(grid))
        refreshTable();
}

void TfmTable::printClick(bool showMenu)
{
    if (!fmInterface)
        return;
    TfmManager* manager = TFmInterface::fmManager();
    TPrintReports::of(*manager).showPrintReports(toolBar->widgetForAction(mnPrint), showMenu, fmInterface->objectName(),
                                             this, {}, &TfmTable::beforePrintProc);
}

void TfmTable::beforePrintProc(QWidget* fm, TReport& report, bool, bool& done)
{
    auto* form = qobject_cast<TfmTable*>(fm);
    if (!form)
        throw Error(QStringLiteral("fm is not TfmTable (beforePrintProc)."));
    if (form->table.isEditing()) {
        if (!AskOkCancel(QStringLiteral("Изменения будут сохранены."))) {
            done = true;
            return;
        }
        form->table.post();
    }
    TPrintReports::of(*TFmInterface::fmManager()).setPrintReportTable(&form->table, 0, 0);
    const TField* id =
        form->table.active() && !form->table.isEmpty() ? form->table.findField(QStringLiteral("id")) : nullptr;
    report.setVariable(QStringLiteral("ID"), id ? id->asString() : QString());
    TFilterPanel* bar = form->filterPanel;
    if (bar->getFilterCount() > 0 && bar->getFilter(0)->kind == fkDateInterval)
        if (auto* interval = qobject_cast<TDateInterval*>(bar->getFilter(0)->control)) {
            report.setVariable(QStringLiteral("DT_1"), interval->Date1());
            report.setVariable(QStringLiteral("DT_2"), interval->Date2());
            report.setVariable(QStringLiteral("DT_PERIOD"), QuotedSqlString(interval->text()));
        }
    if (form->fmInterface && form->fmInterface->OnPrintReport) {
        TFmPrintReportArgs args{form, nullptr, false};
        form->fmInterface->OnPrintReport(args);
        done = args.done;
    }
}

void TfmTable::customizeClick()
{
    if (TColumnChooser* chooserWindow = TColumnChooser::toggle(grid))
        chooserWindow->setWindowTitle(Translate(QStringLiteral("Настройка")));
}

void TfmTable::expandClick()
{
    if (treeFocused())
        treeList->expandAll();
    else
        grid->expandAll();
}

void TfmTable::collapseClick()
{
    if (treeFocused())
        treeList->collapseAll();
    else
        grid->collapseAll();
}

void TfmTable::historyClick()
{
    if (!fmInterface || selection.tableName.trimmed().isEmpty())
        return;
    QString recordId;
    const auto positiveId = [](const TJTable& rows) -> QString {
        if (!rows.active() || rows.isEmpty())
            return QString();
        const TField* id = rows.findField(QStringLiteral("id"));
        return id && !id->isNull() && id->asInteger() > 0 ? id->asString() : QString();
    };
    recordId = treeFocused() ? positiveId(tbTree) : positiveId(table);
    if (recordId.isEmpty())
        return;
    TFmInterface* history = nullptr;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->FormClass == QLatin1String(kHistoryFormClass)) {
            history = fi;
            break;
        }
    if (!history || !TAvailability::formClassAvailable(QLatin1String(kHistoryFormClass)))
        throw Error(TAvailability::notImplementedTip());
    TDatabaseStructure* s = schema();
    TTableStructure* t = s ? s->findTable(selection.tableName) : nullptr;
    if (!t)
        return;
    history->open({QStringLiteral("parentFmInterface"), fmInterface->Card ? fmInterface->Card->objectName() : QString()},
                  QString::number(t->table_id) + u'-' + recordId, parentWidget() == nullptr);
}

namespace {

TfmTable::TUserFieldEditor& userFieldEditorSlot()
{
    static TfmTable::TUserFieldEditor editor;
    return editor;
}

} // namespace

void TfmTable::setUserFieldEditor(TUserFieldEditor editor)
{
    const bool on = bool(editor);
    userFieldEditorSlot() = std::move(editor);
    if (on)
        TAvailability::registerDialog(QLatin1String(kUserFieldDialog));
    else
        TAvailability::unregisterDialog(QLatin1String(kUserFieldDialog));
}

std::function<int(QDialog&)>& TfmTable::execDialog()
{
    static std::function<int(QDialog&)> exec = [](QDialog& dialog) { return dialog.exec(); };
    return exec;
}

void TfmTable::userFieldClick()
{
    const TUserFieldEditor& editor = userFieldEditorSlot();
    if (!editor)
        throw Error(TAvailability::notImplementedTip());
    TXmlElement userFields = gridManager->userFieldsXml();
    if (!editor(userFields, table, focusedFieldName()))
        return;
    gridManager->setUserFieldsXml(userFields);
    refreshClick();
}

void TfmTable::filteringClick()
{
    if (!table.active())
        reload();
    // A change reaches the grid manager's OnFilterChange: the filter line
    // and the refresh follow from there, as after the header menu.
    if (EditGridFilter)
        EditGridFilter(*gridManager, focusedFieldName());
}

QString TfmTable::focusedFieldName() const
{
    const QModelIndex current = grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid())
        return QString();
    const int lc = grid->layoutColumnOf(current.column());
    if (lc < 0 || lc >= m_layout->columnCount() || m_layout->column(lc).name == m_imageColumn)
        return QString();
    return m_layout->column(lc).fieldName;
}

TXmlElement TfmTable::pivotDefinition() const
{
    TPivotSource source;
    source.sourceInterface = fmInterface ? fmInterface->objectName() : QString();
    source.userFields = gridManager->userFieldsXml();
    source.filter = gridManager->filterXml();
    source.selection = &selection;
    source.showDeleted = mnShowDeleted->isChecked();
    source.treeMode = selection.treeMode;
    source.showFolders = mnShowFolder->isChecked();
    if (filterPanel->getFilterCount() > 0)
        source.firstFilterField = filterPanel->getFilterFieldName(0);
    source.focusedField = focusedFieldName();
    return MakePivotDefinition(source);
}

TPivotPeriod TfmTable::pivotPeriod() const
{
    if (filterPanel->getFilterCount() > 0 && filterPanel->getFilter(0)->kind == fkDateInterval)
        if (auto* interval = qobject_cast<TDateInterval*>(filterPanel->getFilter(0)->control))
            return {QDateTime(interval->Date1(), QTime(0, 0)), QDateTime(interval->Date2(), QTime(0, 0))};
    const QDateTime now = QDateTime::currentDateTime();
    return {now, now};
}

void TfmTable::summaryClick()
{
    if (!canSummary)
        return;
    RunSummary(pivotDefinition(), parentWidget() == nullptr, pivotPeriod());
}

void TfmTable::actionClick()
{
    QWidget* button = toolBar->widgetForAction(mnAction);
    pmAction->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TfmTable::gridButtonClick(int layoutColumn, int buttonIndex)
{
    const auto clear = qScopeGuard([this] { typedText.clear(); });
    if (!fmInterface || layoutColumn < 0 || layoutColumn >= m_layout->columnCount())
        return;
    const GridLayoutModel::Column& column = m_layout->column(layoutColumn);
    const DataSetModel* model = grid->dataSetModel();
    const bool editable = m_gridEditing && canEdit && model && !model->isReadOnly()
                          && !columnReadOnly(column.fieldName);
    if (column.editor.kind == TEditorKind::Modal && buttonIndex == 0) {
        if (!editable)
            return;
        auto* templ = qobject_cast<TFmInterface*>(column.editor.fmInterface.data());
        const QString text = typedText;
        typedText.clear();
        fmInterface->showModalDialog(&table, column.fieldName, column.caption, templ, QString(), QString(), text,
                                     column.editor.modalSD, this);
        return;
    }
    TButtonColumn button;
    button.editor = &column.editor;
    button.caption = column.caption;
    button.editable = editable;
    const QString text = typedText;
    typedText.clear();
    fmInterface->columnButtonClick(button, buttonIndex, this, &table, column.fieldName, text);
}

// ---------------------------------------------------------------------------
// Chooser mode

bool TfmTable::filterPressed() const
{
    return btModalFilter->isChecked();
}

void TfmTable::setUpChooser()
{
    auto* target = dynamic_cast<TJTable*>(m_chooserTarget);
    auto* targetSel = target ? dynamic_cast<TSelection*>(target->selection) : nullptr;
    if (!targetSel)
        throw Error(QStringLiteral("The chooser's target has no selection (TfmTable.setUpChooser)."));
    chooser.setUp(m_chooserTarget, *targetSel, m_chooserField, selection, m_chooserKeyField, m_chooserNameField,
                  m_chooserModalSD);
    m_chooserWhere = chooser.listCondition(*targetSel, *target);
    // The box follows the rows the user walks through in the grid.
    table.AfterScroll = [this](TDataSet&) {
        if (m_searchSync || busy || chooser.addingValue || edSearch->hasFocus() || !table.active()
            || table.isEmpty())
            return;
        if (const TField* name = table.findField(chooser.chooserNameField))
            edSearch->setText(name->asString());
    };
}

void TfmTable::chooserFirstTick()
{
    QString text;
    m_searchSync = true;
    try {
        text = table.active() ? chooser.initialSearchText(table, m_chooserSearchText) : m_chooserSearchText;
    } catch (...) {
        m_searchSync = false;
        throw;
    }
    m_searchSync = false;
    edSearch->setText(text);
    if (!m_chooserSearchText.isEmpty())
        edSearch->setCursorPosition(1);
    else
        edSearch->selectAll();
    edSearch->setFocus();
    searchStep();
}

void TfmTable::searchStep()
{
    if (!fmInterface || !fmInterface->chooser() || !table.active())
        return;
    m_searchSync = true;
    try {
        chooser.searchStep(table, edSearch->text(), filterPressed());
    } catch (...) {
        m_searchSync = false;
        throw;
    }
    m_searchSync = false;
}

void TfmTable::acceptChoice()
{
    if (!fmInterface || !fmInterface->chooser())
        return;
    searchTimer->stop();
    if (!table.active())
        refreshTable();
    postPending();
    QString text = edSearch->text();
    const bool canAdd = fmInterface->CardNew && mnNewElement->isVisible() && mnNewElement->isEnabled();
    TLookupChooser::TAcceptResult result;
    m_searchSync = true;
    try {
        result = chooser.acceptChoice(table, text, filterPressed(), canAdd);
    } catch (...) {
        m_searchSync = false;
        throw;
    }
    m_searchSync = false;
    if (edSearch->text() != text)
        edSearch->setText(text);
    if (result == TLookupChooser::TAcceptResult::AskToAdd) {
        if (!AskOkCancel(TLookupChooser::addQuestion(text)))
            return;
        chooser.addingValue = true;
        const auto done = qScopeGuard([this] { chooser.addingValue = false; });
        const TJValue folder = currentFolderId();
        fmInterface->CardNew->open(
            chooser.cardNewValues(text, treeShown(), folder.isNull() ? QVariant() : QVariant(folder.toInt64())),
            QString(), true);
        // The saved card reaches this list through its record notice; a
        // list that missed it reads its rows again.
        const TJValue wanted(text.trimmed());
        if (!table.locate(chooser.chooserNameField, wanted, {true, false})) {
            refreshTable();
            table.locate(chooser.chooserNameField, wanted, {true, false});
        }
        // The user confirms the new row with OK.
        return;
    }
    m_modalResult = QDialog::Accepted;
    close();
}

void TfmTable::cancelChoice()
{
    m_modalResult = QDialog::Rejected;
    close();
}

// ---------------------------------------------------------------------------
// The cover's operations

void TfmTable::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    mnAction->setVisible(true);
    if (beginGroup)
        pmAction->addSeparator();
    QAction* item = pmAction->addAction(Translate(caption));
    // The hint keeps the caption the handler knows it by.
    item->setToolTip(caption);
    item->setStatusTip(caption);
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        item->setIcon(imageList->at(imageIndex));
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

void TfmTable::addPrintReport(const QString& report)
{
    printReports << report;
}

void TfmTable::setGridEditing(bool on)
{
    m_gridEditing = on;
    if (DataSetModel* m = grid->dataSetModel())
        m->setReadOnly(!on);
}

int TfmTable::addCoverColumn(const TCoverColumnSpec& spec)
{
    const QString caption = Translate(spec.caption);
    const int c = AddColumn(*m_layout, spec.alias, caption, spec.kind, spec.summaryType, spec.format,
                            spec.fmInterface, spec.modalSD);
    gridManager->addCaptionBand(spec.alias, caption);
    if (spec.summaryType != 0)
        grid->setFooterSummary(spec.alias, uint8_t(spec.summaryType), spec.format);
    if (TSelectionColumn* column = selection.findColumn(spec.alias)) {
        const qsizetype bar = caption.indexOf(u'|');
        column->caption = bar >= 0 ? caption.left(bar).trimmed() : caption;
        column->band = bar >= 0 ? caption.mid(bar + 1).trimmed() : QString();
    }
    return c;
}

// ---------------------------------------------------------------------------
// Closing

bool TfmTable::closeQuery()
{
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
            return false;
        }
    } else {
        table.cancel();
    }
    return true;
}

void TfmTable::saveOnClose()
{
    TFmInterface* fi = fmInterface;
    if (!fi || TfmManager::managers().empty())
        return;
    if (tbTree.active()) {
        const TJValue folder = currentFolderId();
        fi->putValue(QStringLiteral("folder_id"), folder.isNull() ? QString() : folder.toString());
    }
    fi->fmManager()->settings().saveGridLayout(fi->objectName(), QString(), kGridKey, m_layout.get());
    filterPanel->saveSettings(fi, QString());
}

void TfmTable::closeEvent(QCloseEvent* event)
{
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
    if (failed || action == TCloseAction::None) {
        event->ignore();
        return;
    }
    if (action != TCloseAction::Free) {
        event->ignore();
        if (action == TCloseAction::Hide)
            hide();
        else if (action == TCloseAction::Minimize)
            showMinimized();
        return;
    }
    m_closed = true;
    Guarded([&] { saveOnClose(); });
    event->accept();
    m_rights.unregisterForm();
    fmInterface->formClosed(this);
}

} // namespace zx
