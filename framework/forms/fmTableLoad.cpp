/*
 * Loads a list form's rows and keeps its grid, folder tree and status texts in step with them. A
 * full load runs through reload(), which fills the tree when it is shown and then calls
 * refreshTable(); that builds the condition, selects the rows and finishes sorting, footers and
 * editors. Given a key, refreshTable() normally has mergeRow() bring just that row up to date. The
 * condition takes its folder from the tree, so a shown tree must be open before buildCondition()
 * runs. Moves in the tree come back through treeCursorMoved(), which treeChanging silences while
 * the tree is being filled.
 */
#include "framework/forms/fmTable.h"

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmWhere.h"
#include "framework/forms/fmTableHelpers.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridEditors.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace zx {

namespace {

// The condition a chooser puts on its folder tree, from the lookup it serves.
QString chooserTreeCondition(TDataSet* target, const TLookupChooser& chooser)
{
    // A dynamic_cast of null gives null, so a missing target, another kind of dataset or another
    // kind of selection all end in an empty condition.
    auto* table = dynamic_cast<TJTable*>(target);
    auto* sel = table ? dynamic_cast<TSelection*>(table->selection) : nullptr;
    return sel ? chooser.treeCondition(*sel, *table) : QString();
}

// Keys travel as text; one that parses whole as a 64-bit integer becomes a number, any other stays
// text: "42" gives 42, "A42" stays "A42".
TJValue tableKeyValue(const QString& key)
{
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok ? TJValue(n) : TJValue(key);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading

bool TfmTable::treeShown() const
{
    return selection.treeMode && mnShowTree->isChecked();
}

// Null stands for no folder, which is also the answer while the tree is closed or has no rows.
TJValue TfmTable::currentFolderId() const
{
    if (!tbTree.active() || tbTree.isEmpty())
        return TJValue();
    return treeList->currentFolderId();
}

// Empty when the table is closed, lacks the key field or has a null key; mergeRow() reads that as
// no row to return to.
QString TfmTable::keyText() const
{
    const TField* key = table.active() ? table.findField(table.KeyField) : nullptr;
    return key && !key->isNull() ? key->asString() : QString();
}

void TfmTable::timerTick()
{
    // Stopped before the load, so that a load that throws or runs its own event loop is not
    // started again by the next tick.
    Timer->stop();
    filterPanel->arrangeControls();
    reload();
    // Sized from the rows now here, where no stored layout sized them.
    FitColumnsToSample(*grid);
    // Set only after the first fit: refreshTable(), called within reload() above, skips its own
    // fit while this is false.
    m_loaded = true;
    // Two columns or fewer (the picture included) fill the grid, also when
    // the window is resized later.
    grid->setColumnAutoWidth(true);
    if (fmInterface && fmInterface->chooser())
        chooserFirstTick();
}

void TfmTable::loadFolderTree(TJTable& tree)
{
    const QString condition =
        fmInterface && fmInterface->chooser() ? chooserTreeCondition(m_chooserTarget, chooser) : QString();
    tree.SQL = {FolderTreeSQL(selection.tableName, selection.columnExists(QStringLiteral("isDeleted")),
                              updateTableCaption(), condition)};
    tree.selectFromDB(30);
}

// The folder to open is the one an open tree stands on, otherwise the stored folder_id; on a
// chooser's first load the parent of its target value replaces the stored one.
void TfmTable::reload()
{
    if (fmInterface)
        fmInterface->doBeforeRefresh(this, &table);
    if (treeShown()) {
        TJValue folder;
        if (tbTree.active()) {
            // Has to be read before loadFolderTree() fills the tree again, as that loses the
            // position.
            folder = currentFolderId();
        } else if (fmInterface && !TfmManager::managers().empty()) {
            const QString stored = fmInterface->getValue(QStringLiteral("folder_id"), QString()).toString();
            if (!stored.trimmed().isEmpty())
                folder = tableKeyValue(stored.trimmed());
        }
        // A chooser opens at the folder of the value it is asked about, so
        // that the value is there to be taken again.
        if (firstLoad && !tbTree.active() && fmInterface && fmInterface->chooser() && m_connection) {
            if (const qint64 id = chooser.targetId(); id > 0) {
                const TJValue parent = TSystemRequests(*m_connection)
                                           .selectValue(QStringLiteral("select parent_id from ") + selection.tableName
                                                            + QStringLiteral(" where id = ") + QString::number(id),
                                                        30);
                // A null or blank parent also replaces the stored folder: with 7 stored and a
                // target that has no parent, the tree opens at null, not at 7.
                folder = parent.isNull() || parent.toString().trimmed().isEmpty() ? TJValue() : parent;
            }
        }
        // Filling the tree and locating the folder move its cursor. treeCursorMoved() ignores
        // those moves while this is set; it is reset on failure too, or the user's later moves
        // would be ignored as well.
        treeChanging = true;
        try {
            loadFolderTree(tbTree);
            // The wanted folder may no longer be in the tree, or a chooser's condition may leave
            // it out; the null folder is the fallback.
            if (!treeList->locateFolder(folder))
                treeList->locateFolder(TJValue());
        } catch (...) {
            treeChanging = false;
            throw;
        }
        treeChanging = false;
        treeList->expand(treeList->currentIndex());
        queueTreeFit();
        // Taken from the tree and not from the folder asked for, since the fallback may have
        // landed elsewhere. treeCursorMoved() compares the next move with it.
        m_prevFolder = currentFolderId();
        m_hasPrevFolder = true;
    }
    refreshTable();
    // Cleared only after refreshTable(), which uses it to put the cursor on the first row.
    firstLoad = false;
}

// Does more than build text: it loads the user fields anew, writes the cleaned filter back to the
// grid manager and updates the filter line. Expressions for columns the table lacks stay empty.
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
        // Comes before the filter is handled, because cleanFilter() and getFilterSQL() work on
        // this same selection. An Error here only warns, and the list still loads.
        selection.loadUserFields(gridManager->userFieldsXml());
        gridManager->applyUserFields();
    } catch (const Error& e) {
        ShowWarningFmt(QStringLiteral("Ошибка загрузки дополнительных полей. %"), {e.message()});
    }
    TXmlElement filter = gridManager->filterXml();
    selection.cleanFilter(filter);
    // Written back before updateFilterLine(), so that the line shown and the SQL come from the
    // same cleaned filter.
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

// An empty key loads the whole list; a key merges one row, and does nothing while the table is
// closed or being edited.
void TfmTable::refreshTable(const QString& key)
{
    // A row being edited is the user's: re-reading it would take it away.
    if (!key.isEmpty() && (!table.active() || table.isEditing()))
        return;
    // What the last load left in the selection goes first; buildCondition() then loads the user
    // fields afresh.
    selection.clearParams();
    selection.removeUserFields();
    // Without an open tree there is no folder for the condition. reload() opens the tree and calls
    // back here without a key, so a request for one row becomes a full load.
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
    // Set by clearColumns(). Only a full load gets this far, so a row merged in between leaves the
    // widening still to be done.
    if (m_columnsRebuilt) {
        m_columnsRebuilt = false;
        WidenColumnsToCaptions(*m_layout, QFontMetrics(grid->font()));
        grid->applyLayout();
    }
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
    // Columns the first rows left unsized (a tree opened at its folders) take
    // their width from the first rows that hold their texts.
    if (m_loaded)
        FitColumnsToSample(*grid);
}

// Runs after every full load but acts only when the column count has changed, so that unchanged
// columns don't get their editors and click handlers twice. With 8 columns remembered, a user
// field that makes 9 installs them again.
void TfmTable::installEditors()
{
    if (!grid->model() || grid->model()->columnCount() == m_editorColumns)
        return;
    m_editorColumns = grid->model()->columnCount();
    // One hook shared by the delegates. The interface is given the current permission and its
    // answer replaces it; a column with no field name keeps the permission it came with.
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
                // Stored before the click is handled, so that the handler can find what was typed
                // but not yet posted.
                typedText = d->typedText();
                gridButtonClick(grid->layoutColumnOf(index.column()), button);
            });
        });
    }
}

// The order counts: summaries are set up anew before they are recalculated, and the footers are
// redrawn only after that and the sort.
void TfmTable::afterOpen()
{
    table.clearSummaries();
    gridManager->setTableSummaries();
    table.recalcSummaries();
    gridManager->applySort();
    grid->refreshFooters();
    showRecordCount();
}

// Selects the row by key under the list's full condition into a temporary table, then copies it
// over. A row found in both is overwritten, one found only in the selection is appended, one found
// only in the list is removed.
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
    // Off while the row is copied, so that the edit, append or delete below is not recorded as a
    // change of the user's.
    table.setTrackChanges(false);
    // The select now fills temp instead of the list. Both ways out must point the selection back
    // at table, since temp dies with this call.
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
            // Fields are paired by position, which works because both tables are filled from the
            // same selection. With 12 fields in one and 14 in the other, the first 12 are copied.
            const int n = std::min(temp.fieldCount(), table.fieldCount());
            for (int i = 0; i < n; ++i) {
                TField* target = table.field(i);
                if (target->calculated())
                    continue;
                // Read-only fields must take the server's value too, so the flag is lifted for the
                // write and then put back.
                const bool readOnly = target->readOnly();
                target->setReadOnly(false);
                target->setValue(temp.field(i)->value());
                target->setReadOnly(readOnly);
            }
            table.post();
        }
        // Returns to the row the user was on: at "7" with "12" merged, the cursor goes back to 7.
        // If there was no such row, or it is the merged one, the cursor goes to the merged row,
        // provided it still exists.
        if (!savedKey.isEmpty() && savedKey != key)
            table.locate(table.KeyField, tableKeyValue(savedKey));
        else if (!temp.isEmpty())
            table.locate(table.KeyField, tableKeyValue(key));
        showRecordCount();
    } catch (...) {
        // A failure halfway through the copy leaves the row in edit; it is dropped before tracking
        // is restored.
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

// Leaves the layout with one unnamed band and no columns, ready to be filled again. Bands and
// columns go from the end, so no remaining index shifts.
void TfmTable::clearColumns()
{
    GridLayoutModel& l = *m_layout;
    while (l.bandCount() > 0)
        l.removeBand(l.bandCount() - 1);
    while (l.columnCount() > 0)
        l.removeColumn(l.columnCount() - 1);
    l.summaryGroups.clear();
    l.showFooter = false;
    l.showRowFooter = false;
    l.headerPositions.clear();
    l.addBand(QString());
    gridManager->clearCaptionBands();
    // Until it is named again, cellDraw() draws no row pictures.
    m_imageColumn.clear();
    // The new columns get their editors after the next load.
    m_editorColumns = -1;
    m_columnsRebuilt = true;
}

// The label is made on first use, so a list with nothing to say here gets no second panel; the
// status bar becomes its parent.
QLabel* TfmTable::secondStatusPanel()
{
    if (!stLogCleaning) {
        stLogCleaning = new QLabel(StatusBar);
        StatusBar->addWidget(stLogCleaning);
    }
    return stLogCleaning;
}

void TfmTable::showLogCleaning()
{
    try {
        TDatabaseStructure* s = schema();
        if (!s || !m_connection)
            return;
        TTableStructure* t = s->findTable(selection.tableName);
        // Tables of other types leave here without the query below.
        if (!t || t->tableType != 8)
            return;
        const TJValue v = TSystemRequests(*m_connection)
                              .selectValue(QStringLiteral("select logCleaningTm from tbTable where id = ")
                                               + QString::number(t->table_id),
                                           30);
        if (v.isNull() || v.toString().isEmpty())
            return;
        secondStatusPanel()->setText(TranslateFmt(QStringLiteral("Записи удалены по %"), {v.toString()}));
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
    // Replaced as a pair first, so that a Windows line break gives one space and not two. The
    // tooltip keeps the breaks.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    lbFiltering->setText(line);
    pnFilter->setVisible(!line.isEmpty());
}

// Refreshes the list for the new folder, unless a row is being edited: then the tree goes back to
// the old folder and the user is asked about the edit.
void TfmTable::treeCursorMoved()
{
    if (treeChanging)
        return;
    const TJValue now = currentFolderId();
    // Null matches only null; other folders are compared as text, so the number 5 and the text "5"
    // are the same folder.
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
    // Makes the move back pass quietly. Editing in folder 5 and moving to 8, the tree is sent back
    // to 5; that move arrives here again and takes the branch above without a refresh, which would
    // lose the edit.
    nodeRevert = true;
    // The tree is still handing its new node over to the table: the old node
    // is focused again once that is done, or the hand-over would win.
    const TJValue previous = m_prevFolder;
    QTimer::singleShot(0, this, [this, previous] {
        Guarded([&] {
            treeList->locateFolder(previous);
            // Cleared here as well, in case going back raised no cursor move.
            nodeRevert = false;
            m_prevFolder = previous;
            // Asked with the tree back on the edited row's folder. Cancel leaves the edit open.
            const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
            if (answer == idYes)
                table.post();
            else if (answer == idNo)
                table.cancel();
        });
    });
}

// ---------------------------------------------------------------------------
// Drawing

void TfmTable::cellDraw(const QModelIndex& index, TGridCellDrawArgs& args)
{
    // Row and table are checked first, as a cell may be painted while the table is closed or has
    // fewer rows than the grid.
    if (!m_imageColumn.isEmpty() && table.active() && args.row >= 0 && args.row < table.recordCount()) {
        const int lc = grid->layoutColumnOf(args.column);
        if (lc >= 0 && m_layout->column(lc).name == m_imageColumn && !args.groupRow) {
            if (m_pictures.isEmpty())
                m_pictures = TableRowPictures(style());
            const QList<QIcon>& pictures = m_pictures;
            // Flags are read by record number, so painting never moves the table's cursor.
            const int64_t record = table.recordAt(args.row);
            const bool folder = TableFieldIsSet(table.findField(QStringLiteral("isFolder")), record);
            const bool marked = TableFieldIsSet(table.findField(QStringLiteral("isDeleted")), record);
            // Folder counts 2 and deletion mark 1, in step with the order of TableRowPictures(): a
            // marked folder is 3, a marked element 1.
            const int picture = folder ? (marked ? 3 : 2) : (marked ? 1 : 0);
            args.picture = pictures[picture];
            args.text.clear();
            // The picture cell is finished here; the interface is not asked to draw it.
            return;
        }
    }
    if (fmInterface)
        fmInterface->drawGridCell(this, &table, grid, index, args.column, args);
}

} // namespace zx
