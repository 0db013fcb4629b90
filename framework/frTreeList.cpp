/*
 * Builds a page with a toolbar above a tree grid and routes the toolbar's actions to click
 * handlers through one wrapper that stops exceptions. The tree takes its rows from the page's
 * table and nests them by a key field and a parent field, so setParentField hands the parent field
 * to the table and the view together. Binding a selection applies that field again. Loading starts
 * from a cleared selection, and saving first posts an open edit. Row copying and text export work
 * on the same table and tree.
 */
#include "framework/frTreeList.h"

#include "framework/FmInterface.h"
#include "framework/PageRows.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/TreeListView.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zx {

TfrTreeList::TfrTreeList(QWidget* owner) : TfrPage(owner)
{
    mnInsert = addTool(QStringLiteral("mnInsert"), QStringLiteral("Добавить запись"));
    mnCopyRec = addTool(QStringLiteral("mnCopyRec"), QStringLiteral("Скопировать запись"));
    mnEdit = addTool(QStringLiteral("mnEdit"), QStringLiteral("Редактировать запись"));
    mnDelete = addTool(QStringLiteral("mnDelete"), QStringLiteral("Удалить запись"));
    toolBar->addSeparator();
    btSearch = addTool(QStringLiteral("btSearch"), QStringLiteral("Найти... (Ctrl+F)"));
    mnCopyTable = addTool(QStringLiteral("mnCopyTable"), QStringLiteral("Копировать таблицу"));
    mnSaveTable = addTool(QStringLiteral("mnSaveTable"), QStringLiteral("Сохранить таблицу..."));
    toolBar->addSeparator();
    mnExpand = addTool(QStringLiteral("mnExpand"), QStringLiteral("Раскрыть дерево"));
    mnCollapse = addTool(QStringLiteral("mnCollapse"), QStringLiteral("Свернуть дерево"));
    mnColWidth = addTool(QStringLiteral("mnColWidth"), QStringLiteral("Подобрать ширину колонки"));
    mnColsWidth = addTool(QStringLiteral("mnColsWidth"), QStringLiteral("Подобрать ширину колонок"));
    mnCustomize = addTool(QStringLiteral("mnCustomize"), QStringLiteral("Отображаемые колонки..."));
    mnShowAllColumns = addTool(QStringLiteral("mnShowAllColumns"), QStringLiteral("Отобразить все колонки"));
    mnHistory = addTool(QStringLiteral("mnHistory"), QStringLiteral("История изменений"));
    mnHistory->setVisible(false);
    tbActionSeparator = toolBar->addSeparator();
    tbActionSeparator->setVisible(false);
    mnAction = addTool(QStringLiteral("mnAction"), QStringLiteral("Действия"));
    mnAction->setMenu(pmTableFrameAction);
    mnAction->setVisible(false);
    // With InstantPopup a press opens the menu and the action itself isn't triggered, which is why
    // mnAction has no connection below.
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(mnAction)))
        button->setPopupMode(QToolButton::InstantPopup);

    mirror(mnInsert);
    mirror(mnEdit);
    mirror(mnDelete);

    treeList = new TTreeListView(this);
    // m_parentField is whatever the member starts with here; setParentField repeats this call once
    // the real field is known.
    treeList->setTreeDataSet(&table, table.KeyField, m_parentField);
    setView(treeList);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(toolBar);
    // The stretch of 1 gives the tree all the height the toolbar leaves.
    box->addWidget(treeList, 1);

    installKeys();

    // Exceptions must not escape a slot into Qt's event loop, so each handler runs inside this
    // wrapper. Abort ends the action silently and is caught first; any other std::exception is
    // shown as a warning, its text read as UTF-8.
    const auto guarded = [](const std::function<void()>& f) {
        return [f] {
            try {
                f();
            } catch (const Abort&) {
            } catch (const std::exception& e) {
                ShowWarning(QString::fromUtf8(e.what()));
            }
        };
    };
    connect(mnInsert, &QAction::triggered, this, guarded([this] { insertClick(); }));
    connect(mnCopyRec, &QAction::triggered, this, guarded([this] { copyRecClick(); }));
    connect(mnEdit, &QAction::triggered, this, guarded([this] { editClick(); }));
    connect(mnDelete, &QAction::triggered, this, guarded([this] { deleteClick(); }));
    connect(btSearch, &QAction::triggered, this, guarded([this] { searchClick(); }));
    connect(mnCopyTable, &QAction::triggered, this, guarded([this] { copyTableClick(); }));
    connect(mnSaveTable, &QAction::triggered, this, guarded([this] { saveTableClick(); }));
    connect(mnExpand, &QAction::triggered, this, guarded([this] { treeList->expandAll(); }));
    connect(mnCollapse, &QAction::triggered, this, guarded([this] { treeList->collapseAll(); }));
    connect(mnColWidth, &QAction::triggered, this, guarded([this] { BestFitColumn(*treeList); }));
    connect(mnColsWidth, &QAction::triggered, this, guarded([this] { BestFitColumns(*treeList); }));
    connect(mnCustomize, &QAction::triggered, this, guarded([this] { customizeClick(); }));
    connect(mnShowAllColumns, &QAction::triggered, this, guarded([this] { showAllColumnsClick(); }));
    connect(mnHistory, &QAction::triggered, this, guarded([this] { historyClick(); }));
}

TfrTreeList::~TfrTreeList()
{
    // The view watches the table, which goes before the child widgets would.
    delete treeList;
    // The base class destructor runs after this one, so both pointers are cleared to leave it
    // nothing dangling.
    treeList = nullptr;
    m_view = nullptr;
}

void TfrTreeList::setParentField(const QString& parentField)
{
    m_parentField = parentField;
    // The server gives new rows their keys in parent order only when the
    // table knows which field points to the parent row.
    table.SelfReferencedField = parentField;
    treeList->setTreeDataSet(&table, table.KeyField, m_parentField);
    treeList->setLayoutModel(&m_layout);
}

// The base class binds first, because setParentField reads table.KeyField and the tree has to get
// the key field as it stands after binding. Passing m_parentField to a method that assigns it is a
// harmless self-assignment.
void TfrTreeList::bindSelection(TSelection* sel, TJTransport* connection, TDataSet* masterTable,
                                const QString& masterKeyField)
{
    TfrPage::bindSelection(sel, connection, masterTable, masterKeyField);
    setParentField(m_parentField);
}

void TfrTreeList::prepare()
{
    hideButtonsByFlags();
    prepareView();
}

void TfrTreeList::beforeLoad()
{
    if (!m_selection)
        return;
    // Parameters and extra conditions left from an earlier load would otherwise narrow this one.
    m_selection->clearParams();
    m_selection->additionalWhere.clear();
}

void TfrTreeList::beforeSave()
{
    // A row left in the editor would otherwise miss the card's post.
    if (table.isEditing())
        table.post();
}

// Copies nothing, and reports nothing, unless the source is also a tree page, this grid is being
// edited and its table is open. The field list and the parent field come from this page, not from
// the source.
void TfrTreeList::copyRowsFrom(TCardPage& source)
{
    auto* from = dynamic_cast<TfrTreeList*>(&source);
    if (!from || !m_gridEditing || !table.active())
        return;
    CopyRows(table, from->table, DuplicateFields(m_layout, m_selection), m_parentField);
}

// Returns true or throws; a file that can't be opened is reported through the exception, not
// through the result.
bool TfrTreeList::saveTableTo(const QString& fileName)
{
    TTabTextOptions options;
    options.indentLevels = true;
    // The text is complete before the file is opened, so an export that throws leaves an existing
    // file as it was. Opening with Truncate would already have emptied it.
    const QString text = ExportTabText(ExportTableOf(*treeList), options);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\"."), {fileName}));
    file.write(text.toUtf8());
    return true;
}

void TfrTreeList::saveTableClick()
{
    const QString name = QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Сохранить как")), QString(),
                                                      Translate(QStringLiteral("Текстовые файлы (*.txt)")));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    saveTableTo(name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".txt"));
}

} // namespace zx
