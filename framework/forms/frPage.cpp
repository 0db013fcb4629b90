/*
 * Wires a page's table, tool bar, menus and grid view together and passes what happens in them to
 * the entity interface. The constructor hooks the table's events. A subclass then sets the view
 * and adds the tools before connecting them and installing the keys, because those steps use both
 * without null checks. The selection is bound before columns are added, so that captions reach its
 * columns, and prepareView comes after the columns. Opening the table builds the cell editors,
 * summaries and sort order. While eventsSuppressed is set, most table events stop at the page.
 */
#include "framework/forms/frPage.h"

#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmSearchDialog.h"
#include "framework/forms/PageRows.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridEditors.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"

#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace zx {

namespace {

// Takes the store of the first registered manager. Null when there is no manager yet, so callers
// test it and then do without stored layouts.
TSettingsStore* settingsStore()
{
    const auto& managers = TfmManager::managers();
    return managers.empty() ? nullptr : &managers.front()->settings();
}

} // namespace

// The table's handlers are set before any view exists, and tableAfterOpen uses m_view and
// gridManager, so setView has to run before the table is opened. The tool bar, menus and grid
// manager are Qt children of the page and go with it. ownerForm is the form handed to the
// interface with the events.
TfrPage::TfrPage(QWidget* owner) : QWidget(owner)
{
    ownerForm = owner;
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    pmTableFrameAction = new QMenu(this);
    popupMenu = new QMenu(this);
    gridManager = new TdxGridManager(this);

    table.AfterOpen = [this](TDataSet&) { tableAfterOpen(); };
    table.AfterInsert = [this](TDataSet&) { tableAfterInsert(); };
    table.BeforePost = [this](TDataSet&) {
        if (passEvents())
            fmInterface->doBeforePost(ownerForm, &table);
    };
    // The page reports the user's change first, then the interface hears of the post. userChanged
    // makes its own check of eventsSuppressed, so it can stand outside passEvents.
    table.AfterPost = [this](TDataSet&) {
        userChanged();
        if (passEvents())
            fmInterface->doAfterPost(ownerForm, &table);
    };
    table.BeforeDelete = [this](TDataSet&) {
        if (passEvents())
            fmInterface->doBeforeDelete(ownerForm, &table);
    };
    // There is no interface event after a delete. tableAfterChange depends on lockSummaries here,
    // not on eventsSuppressed, so a series of deletes can hold it back by locking the summaries.
    table.AfterDelete = [this](TDataSet&) {
        userChanged();
        if (!table.lockSummaries)
            tableAfterChange();
    };
    table.AfterCancel = [this](TDataSet&) {
        if (!eventsSuppressed)
            tableAfterChange();
    };
    table.AfterScroll = [this](TDataSet&) { tableAfterScroll(); };
    // Not held back by eventsSuppressed, unlike the post and delete events: calculated fields need
    // their values even while a handler fills the table quietly.
    table.OnCalcFields = [this](TDataSet&) {
        if (fmInterface && fmInterface->OnCalcFields) {
            TFmTableArgs args{ownerForm, &table};
            fmInterface->OnCalcFields(args);
        }
    };
    table.OnFieldChange = [this](TField& field) {
        userChanged();
        if (passEvents())
            fmInterface->doFieldChange(ownerForm, &table, &field);
    };
}

TfrPage::~TfrPage()
{
    // The events point into this page; the table unbinds itself from the
    // selection, which may already be gone.
    table.AfterOpen = nullptr;
    table.AfterInsert = nullptr;
    table.BeforePost = nullptr;
    table.AfterPost = nullptr;
    table.BeforeDelete = nullptr;
    table.AfterDelete = nullptr;
    table.AfterCancel = nullptr;
    table.AfterScroll = nullptr;
    table.OnCalcFields = nullptr;
    table.OnFieldChange = nullptr;
    // Deleted by hand because the view points to m_layout and may show the table. Both are members
    // and would be gone before the QWidget base class deleted its children.
    delete m_view;
}

TFmInterface* TfrPage::events() const { return fmInterface; }

void TfrPage::userChanged()
{
    if (OnUserChange && !eventsSuppressed && !table.controlsDisabled() && boundToNoTable())
        OnUserChange();
}

// The view shares m_layout by pointer, so columns added later need no second hand-over, just an
// applyLayout. The page takes over deleting the view in its destructor.
void TfrPage::setView(GridView* view)
{
    m_view = view;
    m_view->setLayoutModel(&m_layout);
    gridManager->setGrid(view);
    m_view->setCellDrawHook([this](const QModelIndex& index, TGridCellDrawArgs& args) {
        // Both calls work on the same args, so the interface sees what the page's own rules set
        // and can override it.
        decorateCell(index, args);
        if (fmInterface)
            fmInterface->drawGridCell(ownerForm, &table, m_view, index, index.column(), args);
    });
    m_view->setFooterDrawHook([this](TGridFooterDrawArgs& args) {
        if (!fmInterface || !fmInterface->OnGridDrawFooter)
            return;
        TFmGridDrawArgs a;
        a.fm = ownerForm;
        a.table = &table;
        a.grid = m_view;
        a.column = args.column;
        a.text = args.text;
        a.font = &args.font;
        fmInterface->doGridDrawFooter(a);
        // The text went in as a copy and has to be brought back. The font was passed by pointer,
        // so changes to it are already in args.
        args.text = a.text;
    });
    // Without this policy Qt does not emit customContextMenuRequested and the right-button menu
    // would not open.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu->popup(m_view->mapToGlobal(pos)); });
}

// Appends the button, so the order of calls is the order on the bar. The object name stays
// untranslated and identifies the action whatever language the text is shown in.
QAction* TfrPage::addTool(const QString& name, const QString& text)
{
    auto* a = toolBar->addAction(Translate(text));
    a->setObjectName(name);
    a->setToolTip(Translate(text));
    return a;
}

void TfrPage::addRecordTools()
{
    mnInsert = addTool(QStringLiteral("mnInsert"), QStringLiteral("Добавить запись"));
    mnCopyRec = addTool(QStringLiteral("mnCopyRec"), QStringLiteral("Скопировать запись"));
    mnEdit = addTool(QStringLiteral("mnEdit"), QStringLiteral("Редактировать запись"));
    mnDelete = addTool(QStringLiteral("mnDelete"), QStringLiteral("Удалить запись"));
    toolBar->addSeparator();
    btSearch = addTool(QStringLiteral("btSearch"), QStringLiteral("Найти... (Ctrl+F)"));
    mnCopyTable = addTool(QStringLiteral("mnCopyTable"), QStringLiteral("Копировать таблицу"));
}

void TfrPage::addViewTools()
{
    mnExpand = addTool(QStringLiteral("mnExpand"), QStringLiteral("Раскрыть дерево"));
    mnCollapse = addTool(QStringLiteral("mnCollapse"), QStringLiteral("Свернуть дерево"));
    mnColWidth = addTool(QStringLiteral("mnColWidth"), QStringLiteral("Подобрать ширину колонки"));
    mnColsWidth = addTool(QStringLiteral("mnColsWidth"), QStringLiteral("Подобрать ширину колонок"));
    mnCustomize = addTool(QStringLiteral("mnCustomize"), QStringLiteral("Отображаемые колонки..."));
    mnShowAllColumns = addTool(QStringLiteral("mnShowAllColumns"), QStringLiteral("Отобразить все колонки"));
    mnHistory = addTool(QStringLiteral("mnHistory"), QStringLiteral("История изменений"));
    // Hidden until hideButtonsByFlags finds out whether this page's records keep a history.
    mnHistory->setVisible(false);
    tbActionSeparator = toolBar->addSeparator();
    // The separator and the actions button stay hidden until addAction puts a first item into the
    // menu; a page without actions shows neither.
    tbActionSeparator->setVisible(false);
    mnAction = addTool(QStringLiteral("mnAction"), QStringLiteral("Действия"));
    mnAction->setMenu(pmTableFrameAction);
    mnAction->setVisible(false);
    DecorateCommandBar(toolBar);
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(mnAction)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// Abort ends the command without a message, as when the user backs out; another standard exception
// is shown as a warning. The command is moved into the returned closure, so the caller need not
// keep it.
std::function<void()> TfrPage::guarded(std::function<void()> command)
{
    return [command = std::move(command)] {
        try {
            command();
        } catch (const Abort&) {
        } catch (const std::exception& e) {
            ShowWarning(QString::fromUtf8(e.what()));
        }
    };
}

// The shared buttons must exist by now. mnSaveTable is made by neither addRecordTools nor
// addViewTools, so the subclass has to create it first. The commands are called through the page,
// so a subclass's override of a virtual one is what runs.
void TfrPage::connectTools()
{
    connect(mnInsert, &QAction::triggered, this, guarded([this] { insertClick(); }));
    connect(mnCopyRec, &QAction::triggered, this, guarded([this] { copyRecClick(); }));
    connect(mnEdit, &QAction::triggered, this, guarded([this] { editClick(); }));
    connect(mnDelete, &QAction::triggered, this, guarded([this] { deleteClick(); }));
    connect(btSearch, &QAction::triggered, this, guarded([this] { searchClick(); }));
    connect(mnCopyTable, &QAction::triggered, this, guarded([this] { copyTableClick(); }));
    connect(mnSaveTable, &QAction::triggered, this, guarded([this] { saveTableClick(); }));
    connect(mnExpand, &QAction::triggered, this, guarded([this] { expandClick(true); }));
    connect(mnCollapse, &QAction::triggered, this, guarded([this] { expandClick(false); }));
    connect(mnColWidth, &QAction::triggered, this, guarded([this] { BestFitColumn(*m_view); }));
    connect(mnColsWidth, &QAction::triggered, this, guarded([this] { BestFitColumns(*m_view); }));
    connect(mnCustomize, &QAction::triggered, this, guarded([this] { customizeClick(); }));
    connect(mnShowAllColumns, &QAction::triggered, this, guarded([this] { showAllColumnsClick(); }));
    connect(mnHistory, &QAction::triggered, this, guarded([this] { historyClick(); }));
}

void TfrPage::expandClick(bool expand)
{
    if (expand)
        m_view->expandAll();
    else
        m_view->collapseAll();
}

// A click on the item triggers the source button, so both go through the same connected command
// and its error handling. Icon and text are copied once, so the source should have its final ones
// before this call.
QAction* TfrPage::mirror(QAction* source)
{
    auto* a = popupMenu->addAction(source->icon(), source->text());
    connect(a, &QAction::triggered, source, &QAction::trigger);
    // The item follows its button's visibility.
    connect(source, &QAction::changed, a, [a, source] { a->setVisible(source->isVisible()); });
    return a;
}

// Needs the view and the record tools. It may be called before or after applyGridEditing, since
// the Enter action starts from the stored m_gridEditing.
void TfrPage::installKeys()
{
    const auto key = [this](QAction* action, const QKeySequence& sequence) {
        action->setShortcut(sequence);
        // Limited to the page and its children, so several pages in one window can use the same
        // keys: the page with the focus gets them.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Qualified because the page's own addAction, which fills the actions menu, hides the
        // QWidget one. Adding the action to the page makes its shortcut work wherever the focus is
        // inside the page, not just on the tool bar.
        QWidget::addAction(action);
    };
    key(mnInsert, QKeySequence(Qt::Key_Insert));
    key(mnDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    key(btSearch, QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_view, &GridView::cellDoubleClicked, mnEdit, &QAction::trigger);
    // Only while the cells cannot be edited in place: then Enter has nothing
    // else to do in the view, and the lookup columns leave it alone.
    m_enterEdit = new QAction(this);
    m_enterEdit->setObjectName(QStringLiteral("enterEdit"));
    m_enterEdit->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_enterEdit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_enterEdit->setEnabled(!m_gridEditing);
    // Added to the view and not to the page, so Enter keeps its usual meaning in other controls of
    // the page.
    m_view->addAction(m_enterEdit);
    connect(m_enterEdit, &QAction::triggered, mnEdit, &QAction::trigger);
}

QString TfrPage::listenedTable() const
{
    return m_selection ? m_selection->tableName : QString();
}

QString TfrPage::listenerInterfaceName() const
{
    return fmInterface ? fmInterface->objectName() : QString();
}

// The master link is made only with both a link field and a master table: the detail's linkField
// then follows masterKeyField of the master, "id" by default. Without either the table stands
// alone. With a null selection just the connection is set, and addColumn later has no selection
// column to write captions to.
void TfrPage::bindSelection(TSelection* sel, TJTransport* connection, TDataSet* masterTable,
                            const QString& masterKeyField)
{
    m_selection = sel;
    table.JClient = connection;
    if (sel && !sel->linkField.isEmpty() && masterTable)
        table.setMasterSource(masterTable, masterKeyField, sel->linkField);
    if (sel) {
        sel->setTable(&table);
        table.KeyField = sel->keyField;
    }
}

// The caption is translated first and the same text goes to the layout, the header manager and the
// selection. A bar divides it into caption and band: for "Sum | Order" the bar is at 2, so the
// caption is "Sum" and the band "Order" after trimming. Without a bar the band is empty.
int TfrPage::addColumn(const QString& alias, const QString& caption, const QString& kind, int summaryType,
                       const QString& format, TFmInterface* fi, bool required, const QString& modalSD)
{
    const QString shown = Translate(caption);
    const int c = AddColumn(m_layout, alias, shown, kind, summaryType, format, fi, modalSD);
    gridManager->addCaptionBand(alias, shown);
    if (m_selection) {
        const int bar = shown.indexOf(QLatin1Char('|'));
        if (TSelectionColumn* col = m_selection->findColumn(alias)) {
            col->caption = (bar < 0 ? shown : shown.left(bar)).trimmed();
            col->band = bar < 0 ? QString() : shown.mid(bar + 1).trimmed();
        } else if (TCalcField* calc = m_selection->findCalcField(alias)) {
            // A document column is a calculated field: its header is its own.
            calc->caption = (bar < 0 ? shown : shown.left(bar)).trimmed();
        }
    }
    // Keyed in lower case, as columnTag looks it up, so the alias matches in any case. A new alias
    // starts at 0; a required one becomes 1, and 1 & 1 marks the column in the view.
    int& tag = m_tags[alias.toLower()];
    if (required)
        tag += 1;
    m_view->setColumnRequired(alias, (tag & 1) != 0);
    return c;
}

void TfrPage::setCoverColumnHeaderDrawHook(const QString& alias, TGridHeaderDrawHook hook)
{
    m_view->setColumnHeaderDrawHook(alias, std::move(hook));
}

void TfrPage::setCoverImageColumn(const QString& alias, const QList<QIcon>& images,
                                  const QList<TImageChoice>& choices, bool descriptions)
{
    SetImageColumn(m_layout, alias, images, choices, descriptions);
}

int TfrPage::addCoverColumn(const TCoverColumnSpec& spec)
{
    return addColumn(spec.alias, spec.caption, spec.kind, spec.summaryType, spec.format, spec.fmInterface,
                     spec.required, spec.modalSD);
}

void TfrPage::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    mnAction->setVisible(true);
    tbActionSeparator->setVisible(true);
    // No separator at the top of an empty menu, even when the first action asks to begin a group.
    if (beginGroup && !pmTableFrameAction->isEmpty())
        pmTableFrameAction->addSeparator();
    QAction* a = pmTableFrameAction->addAction(Translate(caption));
    a->setToolTip(caption);
    a->setData(caption);
    // A missing list or an index outside it, such as -1, simply leaves the action without an icon.
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        a->setIcon(imageList->at(imageIndex));
    // The interface gets the caption as it was passed in, not the translated text on the menu, so
    // its handlers can compare it in any language.
    connect(a, &QAction::triggered, this, [this, caption] { actionClick(caption); });
}

void TfrPage::actionClick(const QString& caption)
{
    if (fmInterface)
        fmInterface->doActionClick(ownerForm, pageCaption, caption);
}

// May be called before the view or the Enter action exists: the flag is kept, and prepareView
// applies it again. With editing off the model turns read-only and the choosers leave Enter alone,
// which frees it for m_enterEdit; with editing on it is the other way round.
void TfrPage::applyGridEditing(bool on)
{
    m_gridEditing = on;
    if (m_enterEdit)
        m_enterEdit->setEnabled(!on);
    if (m_view) {
        if (DataSetModel* model = m_view->dataSetModel())
            model->setReadOnly(!on);
        for (auto* d : m_view->findChildren<TEditorDelegate*>(Qt::FindDirectChildrenOnly))
            if (d->opensChooserOnTyping())
                d->setEnterOpensChooser(on ? TEditorDelegate::TEnterChooser::Plain
                                           : TEditorDelegate::TEnterChooser::Never);
    }
}

// The button may still be null, because the setCan methods can be called before the tools are
// added. The flag is kept then, and hideButtonsByFlags applies it.
void TfrPage::showButton(QAction* button, bool on)
{
    if (button)
        button->setVisible(on);
}

void TfrPage::hideButtonsByFlags()
{
    mnInsert->setVisible(canInsert);
    mnCopyRec->setVisible(canCopyRec);
    mnEdit->setVisible(canEdit);
    mnDelete->setVisible(canDelete);
    // History has no flag of its own; it follows from the schema and the selection, so both have
    // to be set before this call.
    mnHistory->setVisible(KeepsHistory(schema, m_selection));
}

// The order matters: default widths come first, then the automatic width is decided, then the
// user's stored layout goes on top. Chooser buttons of read-only columns are dropped before the
// view takes the layout in.
void TfrPage::prepareView()
{
    m_readOnly.dropChooserButtons(m_layout);
    // Columns start as wide as their captions; the stored layout below then
    // puts back what the user made of them.
    WidenColumnsToCaptions(m_layout, QFontMetrics(m_view->font()));
    m_view->applyLayout();
    // Counted before the stored layout is loaded, so columns hidden or shown in earlier sessions
    // do not matter. Two visible columns turn automatic width on, three leave it off.
    int visible = 0;
    for (int i = 0; i < m_layout.columnCount(); ++i)
        visible += m_layout.column(i).visible ? 1 : 0;
    // Decided once: a column the user shows later does not change the mode.
    m_view->setColumnAutoWidth(visible <= 2);
    if (TSettingsStore* store = settingsStore(); store && fmInterface) {
        // The layout is stored under the interface's name and the page's object name. The object
        // name must therefore be set before this call and stay the same until saveSettings.
        store->loadGridLayout(fmInterface->objectName(), QString(), objectName(), &m_layout);
        // Loading changes m_layout alone; the view still shows the defaults applied above until
        // the layout is applied again.
        m_view->applyLayout();
    }
    applyGridEditing(m_gridEditing);
}

// Uses the same names as the loading in prepareView. A page without an interface has no name to
// store under and saves nothing.
void TfrPage::saveSettings()
{
    if (TSettingsStore* store = settingsStore(); store && fmInterface)
        store->saveGridLayout(fmInterface->objectName(), QString(), objectName(), &m_layout);
}

// Runs after each opening of the page's table and when followShownDataSet is called. Delegates are
// rebuilt only when the list of field names differs from the last one, so a reopening with the
// same fields keeps the present editors.
void TfrPage::installDelegates()
{
    // The view may show another page's dataset; the editors follow the
    // fields of what it shows.
    TDataSet& shown = m_view->dataSet() ? *m_view->dataSet() : static_cast<TDataSet&>(table);
    // Under disabled controls the view takes the new fields in only when they
    // are enabled again: the delegates follow its reset.
    if (shown.controlsDisabled()) {
        // The pending flag keeps repeated openings under disabled controls from stacking up
        // connections: one reset leads to one rebuild.
        if (QAbstractItemModel* model = m_view->model(); model && !m_delegatesPending) {
            m_delegatesPending = true;
            connect(
                model, &QAbstractItemModel::modelReset, this,
                [this] {
                    // Cleared before the call, so that if the controls are still disabled the
                    // method can wait for the next reset.
                    m_delegatesPending = false;
                    installDelegates();
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    QStringList fields;
    for (int i = 0; i < shown.fieldCount(); ++i)
        fields << shown.field(i)->fieldName();
    if (fields == m_delegateFields)
        return;
    m_delegateFields = fields;
    // One hook is shared by the delegates built here. The interface receives the present answer in
    // args.allow and returns its own, so it can refuse editing of a single cell. It is given the
    // dataset shown, which need not be this page's table.
    auto hook = std::make_shared<const TEditingHook>([this, data = &shown](TEditingArgs& args) {
        if (fmInterface && !args.fieldName.isEmpty())
            args.allow = fmInterface->doTableEditing(ownerForm, data, args.fieldName, args.allow);
    });
    for (int i = 0; i < m_layout.columnCount(); ++i) {
        const GridLayoutModel::Column& c = m_layout.column(i);
        // The view's column number can differ from the layout index, so it is looked up by field
        // name. A layout column without a field, or one the view does not have, gets no delegate.
        const int column = c.fieldName.isEmpty() ? -1 : m_view->columnOf(c.fieldName);
        if (column < 0)
            continue;
        // The column's own settings too: an image column's pictures, a check
        // column's values.
        TEditorDelegate* d = CreateColumnDelegate(c.editor, m_view);
        d->setEditingHook(hook);
        if (auto* chooser = qobject_cast<TChooserDelegate*>(d))
            chooser->setChooserTip(c.editor.chooserTip);
        // applyGridEditing reaches just the delegates that exist when it is called, so new ones
        // have to take over the current mode here.
        if (d->opensChooserOnTyping())
            d->setEnterOpensChooser(m_gridEditing ? TEditorDelegate::TEnterChooser::Plain
                                                  : TEditorDelegate::TEnterChooser::Never);
        m_readOnly.applyTo(*d, c.fieldName);
        // A copy for the closure below: c refers into m_layout and must not be relied on when a
        // button is clicked later.
        const QString field = c.fieldName;
        connect(d, &TEditorDelegate::buttonClicked, this, [this, d, field](const QModelIndex&, int button) {
            // Handled as in guarded, which takes commands without arguments and so does not fit
            // this signal.
            try {
                columnButtonClick(field, button, d->typedText());
            } catch (const Abort&) {
            } catch (const std::exception& e) {
                ShowWarning(QString::fromUtf8(e.what()));
            }
        });
        m_view->setColumnDelegate(column, d);
    }
}

// Summaries are set up before they are recalculated. tableAfterChange comes last, so a subclass
// finds editors, totals, sorting and widths finished.
void TfrPage::tableAfterOpen()
{
    installDelegates();
    gridManager->setTableSummaries();
    table.recalcSummaries();
    gridManager->applySort();
    FitColumnsToSample(*m_view);
    tableAfterChange();
}

// The interface goes first, so values it puts into the new row are there when tableAfterChange
// runs. With events suppressed neither happens.
void TfrPage::tableAfterInsert()
{
    if (eventsSuppressed)
        return;
    if (fmInterface)
        fmInterface->doAfterInsert(ownerForm, &table);
    if (!table.lockSummaries)
        tableAfterChange();
}

void TfrPage::insertClick()
{
    if (!table.active() || !canInsert)
        return;
    // A true result means the interface has done the insert itself, and the page adds no row. Edit
    // and delete follow the same rule.
    if (fmInterface && fmInterface->doMenuInsert(ownerForm, &table))
        return;
    // A new row still being entered is posted before the next one starts. If the post throws, no
    // further row is added and the unfinished one stays the user's to correct.
    if (table.state() == TDataSetState::Insert)
        table.post();
    table.last();
    table.append();
    m_view->setFocus();
}

void TfrPage::copyRecClick()
{
    // An empty table is refused unless a row is being edited, such as a first row not yet posted.
    if (!canCopyRec || !table.active() || (table.isEmpty() && !table.isEditing()))
        return;
    CopyCurrentRow(table);
    m_view->setFocus();
}

void TfrPage::editClick()
{
    if (!canEdit)
        return;
    if (fmInterface && fmInterface->doMenuEdit(ownerForm, &table))
        return;
    m_view->setFocus();
    // Opens the editor on the current cell of the pane that holds column 0. Without a current cell
    // the view just gets the focus.
    if (QAbstractItemView* pane = m_view->paneOfColumn(0); pane && pane->currentIndex().isValid())
        pane->edit(pane->currentIndex());
}

// The interface is asked before the confirmation, so when it takes over, this question is not
// shown. A refused question leaves the table as it was.
void TfrPage::deleteClick()
{
    if (!table.active() || !canDelete)
        return;
    if (fmInterface && fmInterface->doMenuDelete(ownerForm, &table))
        return;
    // Nothing to delete, so no question either. A row being inserted into an empty table passes,
    // because its state is Insert.
    if (table.state() == TDataSetState::Browse && table.isEmpty())
        return;
    if (!AskOkCancel(QStringLiteral("Запись будет удалена.")))
        return;
    // A row still being inserted is not a posted record yet, so it is cancelled rather than
    // deleted; AfterCancel then runs instead of AfterDelete.
    if (table.state() == TDataSetState::Insert)
        table.cancel();
    else if (!table.isEmpty())
        table.deleteRecord();
}

void TfrPage::historyClick() { OpenRecordHistory(schema, m_selection, table, fmInterface); }

void TfrPage::copyTableClick() { CopyGridView(*m_view); }

void TfrPage::customizeClick()
{
    // The button works as a switch: a second click closes the open window. If the user closes it,
    // WA_DeleteOnClose destroys it and the QPointer turns null, so the next click opens a new one.
    if (m_chooser) {
        delete m_chooser.data();
        return;
    }
    m_chooser = new TColumnChooser(m_view, this);
    m_chooser->setWindowFlags(Qt::Tool);
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setWindowTitle(Translate(QStringLiteral("Настройка")));
    m_chooser->show();
}

void TfrPage::searchClick()
{
    m_view->setFocus();
    // The search text is kept in the page and the dialog works on it by address, so each page has
    // its own.
    TfmSearchDialog::showSearch(m_view, &m_searchText);
}

void TfrPage::showAllColumnsClick() { ShowAllGridColumns(*m_view); }

// Text typed in the cell replaces typedText; an empty one leaves what was set before. The chooser
// opens for button 0 of a Modal column. If that column is not editable, or its modal pair or
// template interface is missing, the click does nothing and is not passed on to the interface.
void TfrPage::columnButtonClick(const QString& fieldName, int buttonIndex, const QString& typed)
{
    if (!typed.isEmpty())
        typedText = typed;
    const int i = m_layout.findColumn(fieldName);
    // A match on the field name, ignoring case, wins; the result of findColumn serves just as a
    // fallback.
    const GridLayoutModel::Column* c = nullptr;
    for (int k = 0; k < m_layout.columnCount() && !c; ++k)
        if (m_layout.column(k).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            c = &m_layout.column(k);
    if (!c && i >= 0)
        c = &m_layout.column(i);
    const QString start = typedText;
    // Cleared before the early returns, so the text is used for one click and cannot turn up in a
    // later chooser.
    typedText.clear();
    if (!c || !fmInterface)
        return;
    TButtonColumn column;
    // Points into m_layout, so it holds for this call as long as the handler leaves the layout's
    // columns in place.
    column.editor = &c->editor;
    column.caption = c->caption;
    column.editable = m_gridEditing && !columnReadOnly(fieldName);
    column.frameName = objectName();
    if (buttonIndex == 0 && c->editor.kind == TEditorKind::Modal) {
        if (!column.editable || !m_selection)
            return;
        const TModalPair* pair = m_selection->findModalPair(fieldName);
        auto* templ = qobject_cast<TFmInterface*>(c->editor.fmInterface.data());
        if (!pair || !templ)
            return;
        fmInterface->showModalDialog(&table, fieldName, c->caption, templ, pair->idAlias, pair->nameAlias, start,
                                     c->editor.modalSD, ownerForm, objectName());
        return;
    }
    // Reached for non-editable columns too; the handler can tell from column.editable whether it
    // may change the value.
    fmInterface->columnButtonClick(column, buttonIndex, ownerForm, &table, fieldName, start);
}

} // namespace zx
