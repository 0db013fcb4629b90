/*
 * Carries out what the user does in the list window: it routes grid and search box input, runs the
 * menu and tool button commands, and in chooser mode hands a row back to a lookup. eventFilter
 * passes keys to gridKey and double-clicks to gridDoubleClicked, which call the command methods
 * directly. Commands work on table or, with the folder tree focused, on tbTree, and those that
 * change what is listed end in reload or refreshTable. In chooser mode setUpChooser comes first,
 * then chooserFirstTick once rows are read, then searchStep and acceptChoice; m_searchSync and
 * m_boxShown tell the form's own box and cursor changes from the user's.
 */
#include "framework/forms/fmTable.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmSearchDialog.h"
#include "framework/controls/fmTablePasteProgress.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/dialogs/fmFolder.h"
#include "framework/dialogs/fmIsDeletedDialog.h"
#include "framework/forms/fmTableHelpers.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace zx {

// ---------------------------------------------------------------------------
// Rights

void TfmTable::updateRights()
{
    // The commands are grouped by what they do to rows: copying and pasting add rows and follow
    // the insert right, while the deletion mark and a move to another folder alter an existing row
    // and follow the edit right. mnEdit and btEdit are in none of the groups, so their state is
    // left as it was.
    const bool insert = m_rights.allowed(opInsert);
    const bool edit = m_rights.allowed(opEdit);
    const bool del = m_rights.allowed(opDelete);
    // The tool buttons follow the rights as the menu items do: a button the
    // user may not use would only lead to the server's refusal. A command
    // whose window this build lacks stays greyed whatever the rights say.
    const auto enable = [](QAction* a, bool allowed) { a->setEnabled(allowed && TAvailability::available(a)); };
    // The enabled state alone changes here, not visibility; the shortcuts in gridKey check both.
    for (QAction* a : {mnNewElement, btNewElement, mnNewFolder, btNewFolder, mnCopyRec, mnPasteTable})
        enable(a, insert);
    for (QAction* a : {mnApply, mnDeleteRestore, btDeleteRestore, mnMoveToFolder, btMoveToFolder})
        enable(a, edit);
    for (QAction* a : {mnDelete, btDelete})
        enable(a, del);
}

// ---------------------------------------------------------------------------
// Keys and mouse

bool TfmTable::isInsideGrid(QObject* object) const
{
    // The walk starts at the object itself and climbs its parents, so the grid, its panes, their
    // viewports and any editor inside them count as inside. A null object gives false.
    for (QObject* o = object; o; o = o->parent())
        if (o == grid)
            return true;
    return false;
}

// True makes eventFilter swallow the key, so the view does not act on it as well. A key whose
// command is hidden or greyed is still taken: Insert without the insert right does nothing, but
// does not fall through to the view either.
bool TfmTable::gridKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys of the numeric pad arrive with KeypadModifier set. Without dropping it, the exact
    // comparisons below would miss the pad's Enter, which would then look like Enter with a
    // modifier.
    modifiers &= ~Qt::KeypadModifier;
    // These keys call the command methods directly and not through their actions, so Qt does not
    // hold back a hidden or disabled command; this test does.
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
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && lookupColumnFocused()) {
            // With a modifier, Enter on a lookup column asks for another
            // record from the column's chooser, with nothing typed.
            took = true;
            typedText.clear();
            gridButtonClick(grid->layoutColumnOf(grid->selectionModel()->currentIndex().column()), 0);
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
    // True ends the event here, false lets Qt deliver it as usual. The search box is served first
    // and leaves on its own; everything after that block concerns the grid.
    const QEvent::Type type = event->type();
    if (edSearch && watched == edSearch) {
        // Entering the box runs the search step for the text already in it. The event is not
        // consumed, so the box still takes the focus in the normal way.
        if (type == QEvent::FocusIn && m_loaded) {
            Guarded([&] { searchStep(); });
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The press that moves the focus to the grid is used up by that, so the current row
            // does not shift yet; the next arrow key moves it. From then on the box, no longer
            // focused, can follow the rows through AfterScroll.
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                grid->setFocus();
                return true;
            }
            // Enter is consumed even when the list is not a chooser; acceptChoice then returns at
            // once.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([&] { acceptChoice(); });
                return true;
            }
        }
        return false;
    }
    // Other event types, such as paints and mouse moves, leave here before the parent walk of
    // isInsideGrid.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    if (!grid || !isInsideGrid(watched))
        return false;
    // Editors and headers handle their own input.
    QObject* view = watched;
    // Mouse events go to a view's viewport and keys to the view itself, so a viewport is stepped
    // up to its view. One step up is deliberate in effect: a cell editor's parent is the viewport,
    // which is no item view, so the cast below gives null and the editor keeps its input.
    if (!qobject_cast<QAbstractItemView*>(view) && watched->parent())
        view = watched->parent();
    auto* itemView = qobject_cast<QAbstractItemView*>(view);
    // A header is itself a QAbstractItemView, so the cast alone would let it through.
    if (!itemView || qobject_cast<QHeaderView*>(itemView))
        return false;
    if (type == QEvent::KeyPress) {
        if (watched != itemView)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return gridKey(key->key(), key->modifiers());
    }
    // Rows are drawn in the viewport; mouse events sent to the view around it are left to Qt.
    if (watched != itemView->viewport())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // With editing in the grid on, no card and no chooser, the double-click is passed on, so
        // that the view can open its own cell editor. In the other cases it means the whole row.
        if (fmInterface && (fmInterface->Card || fmInterface->chooser() || !m_gridEditing)) {
            gridDoubleClicked();
            return true;
        }
        return false;
    }
    // The event's own position is relative to one pane's viewport, so the point is taken through
    // global coordinates into those of the grid. The grid manager is asked first, and a release it
    // takes does not open the context menu.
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
        if (fmInterface && fmInterface->chooser()) {
            // The row double-clicked is the choice, whatever the box holds:
            // a box left empty would otherwise clear the value.
            if (table.active() && !table.isEmpty())
                if (const TField* name = table.findField(chooser.chooserNameField)) {
                    // OK works from the text of the box, so the row's name has to be there before
                    // the click. With "Ab" typed and "Bolt" double-clicked, the box becomes "Bolt"
                    // and acceptChoice is given "Bolt". The flag marks the change as the form's
                    // own, and the scope guard drops it before the click.
                    m_searchSync = true;
                    const auto resync = qScopeGuard([this] { m_searchSync = false; });
                    edSearch->setText(name->asString());
                }
            btOK->click();
        } else {
            editClick();
        }
    });
}

// ---------------------------------------------------------------------------
// Commands

bool TfmTable::postPending()
{
    // The result is true in both cases. A post that fails can report it only by raising, which
    // also stops the calling command before it goes on with an unsaved row.
    if (table.isEditing())
        table.post();
    return true;
}

void TfmTable::refreshClick()
{
    // A reload reads the rows anew, so an open edit has to be settled first: Yes posts it, No
    // drops it, Cancel leaves both the edit and the list as they are. If the post raises, the
    // reload is not reached.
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
    // There are three ways to a new element, tried in this order: the CardNew form, the
    // interface's insert handler, and an empty row appended in the grid. The first one that
    // applies ends the command.
    TFmInterface* fi = fmInterface;
    if (!fi)
        return;
    if (fi->CardNew) {
        // The card's initial values are a flat list of name and value pairs. Folder 12 called
        // "Tools" gives parent_id, 12, parent, "Tools". At the root, or without a tree, the list
        // stays empty and the card is given no parent.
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
    // A true result means the handler has dealt with the command, so no row is appended;
    // doMenuEdit and doMenuDelete are used in the same way.
    if (fi->doMenuInsert(this, &table))
        return;
    table.append();
    grid->setFocus();
}

void TfmTable::newFolderClick()
{
    // A form created without a connection has nowhere to store a folder.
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
    // The dialog is given a validator set for this interface and the insert operation. editClick
    // opens the same dialog with opEdit and a folder's id, which is what makes it edit an existing
    // folder.
    TAccessValidator& validator = accessValidator().forInterface(fmInterface, opInsert);
    if (TfmFolder::execute(m_connection, selection.tableName, QString(), windowTitle(), parentId, parentName,
                           &validator))
        reload();
}

void TfmTable::editClick()
{
    // What gets edited depends on the focus and the row. A focused tree means its folder; in the
    // list the handler comes first, then the folder dialog for a folder row, then the card, then
    // the cell editor. The folder test must stay ahead of Card, or a folder row would open as an
    // element.
    TFmInterface* fi = fmInterface;
    if (!fi || !table.active())
        return;
    if (treeList->hasFocus() && treeShown()) {
        const TJValue folder = currentFolderId();
        if (folder.isNull() || folder.toInt64() <= 0)
            return;
        // The open edit in the list is saved before the folder is touched, because a successful
        // folder dialog ends in a reload of the list too.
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
    // A list without an isFolder column yields null here, and its rows all count as elements.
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
    // The last resort is editing in place, in the centre pane's current cell; without a current
    // cell nothing happens.
    if (QAbstractItemView* view = grid->pane(TGridPaneSide::Center))
        if (view->currentIndex().isValid())
            view->edit(view->currentIndex());
}

void TfmTable::deleteClick()
{
    if (!table.active() || !canDelete || !fmInterface)
        return;
    // The tree's folder is the target only while the tree is both focused and shown. Otherwise the
    // same key or button deletes the list's current row.
    if (treeList->hasFocus() && treeShown()) {
        postPending();
        if (fmInterface->doMenuDelete(this, &tbTree))
            return;
        // The root is a node without a record of its own: a null id or one of zero or less stops
        // the command before any question is asked.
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
    // A row still being inserted has not been posted, so cancelling the insert removes it, without
    // a question.
    if (table.state() == TDataSetState::Insert) {
        table.cancel();
        return;
    }
    if (table.isEmpty())
        return;
    // Both columns are optional. Without isFolder the plain question is asked; without name the
    // folder question shows an empty name.
    const TField* isFolder = table.findField(QStringLiteral("isFolder"));
    const TField* name = table.findField(QStringLiteral("name"));
    const bool ok = isFolder && isFolder->value().toInt() == 1
                        ? AskOkCancelFmt(QStringLiteral("Папка \"%\" и все дочерние элементы будут удалены."),
                                         {name ? name->asString() : QString()})
                        : AskOkCancel(QStringLiteral("Запись будет удалена."));
    if (!ok)
        return;
    // Edits to a row about to go are dropped, not posted. This waits until after the question, so
    // that a refusal leaves the user's edit open.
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
        // The list's open edit is posted before the mark, since marking a folder with its contents
        // reloads the list.
        postPending();
        markFolder(tbTree);
        return;
    }
    if (!table.active())
        return;
    // Posting comes before the row is examined, so the fields below are read from the saved row
    // and toggleMark opens an edit that holds the mark alone. Posting can also fill a list that
    // had no other rows, hence the empty test after it.
    postPending();
    if (table.isEmpty() || !table.findField(QStringLiteral("isDeleted")))
        return;
    if (TableFieldIsSet(table.findField(QStringLiteral("isFolder")), table.currentRecord())) {
        markFolder(table);
        return;
    }
    const bool marked = TableFieldIsSet(table.findField(QStringLiteral("isDeleted")), table.currentRecord());
    if (!AskOkCancel(marked ? QStringLiteral("Пометка об удалении будет снята.")
                            : QStringLiteral("Будет установлена пометка об удалении.")))
        return;
    toggleMark(table);
}

void TfmTable::markFolder(TJTable& rows)
{
    // The present state sets the direction for everything below: the wording of the dialog and the
    // value sent are both its opposite.
    const bool marked = TableFieldIsSet(rows.findField(QStringLiteral("isDeleted")), rows.currentRecord());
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
        // The marks of the folder's contents changed on the server, not in the rows held here, so
        // the tree and the list are both read again.
        reload();
        return;
    }
    // Without the contents, the mark is an ordinary edit of the folder's own row.
    toggleMark(rows);
}

void TfmTable::toggleMark(TJTable& rows)
{
    TField* isDeleted = rows.fieldByName(QStringLiteral("isDeleted"));
    // The state read here picks the value written below. With key 57, an unmarked row gets
    // isDeleted = 57; toggled again, it gets 0.
    const bool marked = TableFieldIsSet(isDeleted, rows.currentRecord());
    if (!rows.isEditing())
        rows.edit();
    try {
        // A marked row carries its own id, so that marks stay unique.
        isDeleted->setValue(marked ? TJValue(0) : rows.fieldByName(rows.KeyField)->value());
        // The post is an edit of the row: the rights check of posting applies.
        rows.post();
    } catch (...) {
        // A refused post can leave the row in edit. Cancelling puts the old mark back, so that the
        // refused change is not posted by the next command that calls postPending; the error then
        // goes on to the caller.
        if (rows.isEditing())
            rows.cancel();
        throw;
    }
    // The rest adjusts the list's own rows; for a row of tbTree the work ends with the post.
    if (&rows != &table)
        return;
    // A folder listed as a row is also a node of the tree, so both are read again.
    if (treeShown() && TableFieldIsSet(table.findField(QStringLiteral("isFolder")), table.currentRecord())) {
        reload();
        return;
    }
    // The mark is read again after the post. A row just marked leaves a list that hides marked
    // rows, while one just unmarked stays.
    if (!mnShowDeleted->isChecked() && TableFieldIsSet(table.findField(QStringLiteral("isDeleted")), table.currentRecord())) {
        // Out of the list only: the row stays on the server, marked.
        const bool tracking = table.trackChanges();
        // The removal moves the cursor, and busy keeps the chooser's AfterScroll from writing the
        // next row's name into the search box. With tracking off, the removal is not recorded as a
        // deletion to be sent. Both are put back on the error path too, tracking to its earlier
        // value and not simply to true.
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
    // The dialog works on the current row of the dataset, so that row is saved before it opens.
    postPending();
    TJTable* rows = nullptr;
    // A focused tree with the root selected leaves rows null and the command stops; it does not
    // fall back to the list's row, which the user was not pointing at.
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
    // The values are taken before append, because append makes the new blank row current and the
    // fields would then read that row instead.
    std::vector<TJValue> values;
    for (int i = 0; i < table.fieldCount(); ++i)
        values.push_back(table.field(i)->value());
    table.append();
    try {
        for (int i = 0; i < table.fieldCount(); ++i) {
            TField* f = table.field(i);
            // The key is skipped so that the copy does not claim the original's identity;
            // calculated and read-only fields are not written to at all.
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
        // A copy that could not be filled completely is dropped, and no half-filled row stays in
        // the list.
        table.cancel();
        throw;
    }
    // The copy is left unposted for the user to change; the next postPending saves it.
    grid->setFocus();
}

void TfmTable::searchClick()
{
    // The tree and the grid keep separate search texts, passed by pointer so that the dialog can
    // keep the last one in the form.
    if (treeFocused()) {
        TfmSearchDialog::showSearch(treeList, &treeFindText);
        return;
    }
    grid->setFocus();
    TfmSearchDialog::showSearch(grid, &gridFindText);
}

void TfmTable::escapeClick()
{
    // Only a chooser closes on Esc, as a Cancel.
    if (fmInterface && fmInterface->chooser())
        cancelChoice();
}

// Answering Cancel has to undo the click as well as stop the command, since the action's check
// mark has already flipped by the time this runs.
void TfmTable::showTreeClick()
{
    if (table.isEditing()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel) {
            // Signals are blocked while the mark is flipped back, so that the correction is not
            // taken for another switch of the tree.
            const QSignalBlocker block(mnShowTree);
            mnShowTree->setChecked(!mnShowTree->isChecked());
            return;
        }
        if (answer == idYes)
            table.post();
        else
            table.cancel();
    }
    // Visibility is settled before the reload, because a shown tree limits the list to the rows of
    // one folder.
    treeList->setVisible(mnShowTree->isChecked());
    reload();
}

void TfmTable::showFolderClick()
{
    // Only the list is read again; the check mark is already in its new state and the folder tree
    // does not depend on this command.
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
    // The question is asked only while the filter line is visible; otherwise the filter is cleared
    // without one.
    if (pnFilter->isVisible() && !AskOkCancel(QStringLiteral("Установленные фильтры будут сняты.")))
        return;
    // An element with no content stands for no filter. The refresh goes through refreshClick, so
    // an open edit is still asked about.
    gridManager->setFilterXml(TXmlElement(QStringLiteral("root")));
    updateFilterLine();
    refreshClick();
}

void TfmTable::pasteTableClick()
{
    // Pasting writes straight into the grid's rows, so it is refused where new elements are
    // entered through a CardNew form.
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
    // The menu is anchored to the tool button of the print action. beforePrintProc is static, so
    // the form travels along as a plain widget and is cast back there.
    TPrintReports::of(*manager).showPrintReports(toolBar->widgetForAction(mnPrint), showMenu, fmInterface->objectName(),
                                             this, BuiltInReports(printReports), &TfmTable::beforePrintProc);
}

void TfmTable::beforePrintProc(QWidget* fm, TReport& report, bool, bool& done)
{
    // The callback receives a bare widget; one of another class is an error, not something to
    // skip, since the report would otherwise go out without its data.
    auto* form = qobject_cast<TfmTable*>(fm);
    if (!form)
        throw Error(QStringLiteral("fm is not TfmTable (beforePrintProc)."));
    // The edit is posted before the table is bound to the report, so that the printed rows match
    // the saved ones. Refusing sets done and leaves the report's variables untouched.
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
    // The variable is set even without a current row, so that an id from an earlier printing does
    // not remain in the report.
    report.setVariable(QStringLiteral("ID"), id ? id->asString() : QString());
    TFilterPanel* bar = form->filterPanel;
    // Only the first filter of the bar can supply the period; a date interval in second place is
    // ignored. The three DT variables are set together or not at all, and the period's text is
    // quoted as an SQL string while the dates are passed as they are.
    if (bar->getFilterCount() > 0 && bar->getFilter(0)->kind == fkDateInterval)
        if (auto* interval = qobject_cast<TDateInterval*>(bar->getFilter(0)->control)) {
            report.setVariable(QStringLiteral("DT_1"), interval->Date1());
            report.setVariable(QStringLiteral("DT_2"), interval->Date2());
            report.setVariable(QStringLiteral("DT_PERIOD"), QuotedSqlString(interval->text()));
        }
    // The handler runs last, so it sees the variables set above and can replace them; its done
    // flag becomes the result.
    if (form->fmInterface && form->fmInterface->OnPrintReport) {
        TFmPrintReportArgs args{form, &report, false};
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
    // An empty result means there is no row to show history for: an inactive or empty dataset, a
    // missing or null id, or one that is not positive, as for the root of the tree.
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
    // The history list is found by its form class, not by a name; the first registered interface
    // of that class is used.
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->FormClass == QLatin1String(kHistoryFormClass)) {
            history = fi;
            break;
        }
    // Both are required: an interface that opens the history form and the form class itself.
    if (!history || !TAvailability::formClassAvailable(QLatin1String(kHistoryFormClass)))
        throw Error(TAvailability::notImplementedTip());
    TDatabaseStructure* s = schema();
    TTableStructure* t = s ? s->findTable(selection.tableName) : nullptr;
    if (!t)
        return;
    // The history key joins the table's number and the record's id: table_id 12 and record 345
    // give "12-345".
    history->open({QStringLiteral("parentFmInterface"), fmInterface->Card ? fmInterface->Card->objectName() : QString()},
                  QString::number(t->table_id) + u'-' + recordId, parentWidget() == nullptr);
}

namespace {

// The static is built on the first call, so an editor can be registered during another unit's
// static initialisation, whatever the order of the units.
TfmTable::TUserFieldEditor& userFieldEditorSlot()
{
    static TfmTable::TUserFieldEditor editor;
    return editor;
}

} // namespace

void TfmTable::setUserFieldEditor(TUserFieldEditor editor)
{
    // Whether there is an editor is noted before the move, because a moved-from function no longer
    // tells. Passing an empty one withdraws the dialog.
    const bool on = bool(editor);
    userFieldEditorSlot() = std::move(editor);
    if (on)
        TAvailability::registerDialog(QLatin1String(kUserFieldDialog));
    else
        TAvailability::unregisterDialog(QLatin1String(kUserFieldDialog));
}

std::function<int(QDialog&)>& TfmTable::execDialog()
{
    // One function serves all forms of the class. The caller gets a reference, so assigning to the
    // result replaces how the dialogs are run from then on.
    static std::function<int(QDialog&)> exec = [](QDialog& dialog) { return dialog.exec(); };
    return exec;
}

void TfmTable::userFieldClick()
{
    const TUserFieldEditor& editor = userFieldEditorSlot();
    if (!editor)
        throw Error(TAvailability::notImplementedTip());
    // The edited document goes back to the grid manager only when the editor reports a change; the
    // refresh after it lets the query take up the new fields.
    TXmlElement userFields = gridManager->userFieldsXml();
    if (!editor(userFields, table, focusedFieldName()))
        return;
    gridManager->setUserFieldsXml(userFields);
    refreshClick();
}

void TfmTable::filteringClick()
{
    // The filter editor needs the table's fields, so a list not yet loaded is loaded first.
    if (!table.active())
        reload();
    // A change reaches the grid manager's OnFilterChange: the filter line
    // and the refresh follow from there, as after the header menu.
    if (EditGridFilter)
        EditGridFilter(*gridManager, focusedFieldName());
}

bool TfmTable::lookupColumnFocused() const
{
    // A grid without a model has no selection model yet, which counts as nothing focused.
    const QModelIndex current = grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid())
        return false;
    // The view's columns and the layout's are numbered separately, so the index is translated
    // before the layout is asked, and a result outside the layout counts as no column.
    const int lc = grid->layoutColumnOf(current.column());
    return lc >= 0 && lc < m_layout->columnCount() && m_layout->column(lc).editor.kind == TEditorKind::Modal;
}

QString TfmTable::focusedFieldName() const
{
    const QModelIndex current = grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid())
        return QString();
    const int lc = grid->layoutColumnOf(current.column());
    // The image column is reported as having no field, so the filter and user-field editors are
    // not opened on it.
    if (lc < 0 || lc >= m_layout->columnCount() || m_layout->column(lc).name == m_imageColumn)
        return QString();
    return m_layout->column(lc).fieldName;
}

TXmlElement TfmTable::pivotDefinition() const
{
    // The definition is taken from the list as it stands now, with its filters, check marks and
    // focused column. The source holds a pointer to the form's selection, so it must not outlive
    // the form.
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
    // The leading interval filter gives the period, each date at midnight: 1 to 31 March becomes 1
    // March 00:00 and 31 March 00:00.
    if (filterPanel->getFilterCount() > 0 && filterPanel->getFilter(0)->kind == fkDateInterval)
        if (auto* interval = qobject_cast<TDateInterval*>(filterPanel->getFilter(0)->control))
            return {QDateTime(interval->Date1(), QTime(0, 0)), QDateTime(interval->Date2(), QTime(0, 0))};
    // The clock is read once, so that both ends of the default period are equal.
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
    // The menu drops from the button's lower left corner. An action with no widget on the tool bar
    // has no such place, so the cursor's position is used.
    QWidget* button = toolBar->widgetForAction(mnAction);
    pmAction->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TfmTable::gridButtonClick(int layoutColumn, int buttonIndex)
{
    // The typed character belongs to this click alone. The guard clears it on the early returns
    // and on errors too, so it cannot turn up in a chooser opened later.
    const auto clear = qScopeGuard([this] { typedText.clear(); });
    if (!fmInterface || layoutColumn < 0 || layoutColumn >= m_layout->columnCount())
        return;
    const GridLayoutModel::Column& column = m_layout->column(layoutColumn);
    const DataSetModel* model = grid->dataSetModel();
    // Four conditions must hold together: editing on for the grid, canEdit, a model that accepts
    // changes, and a column not set read-only.
    const bool editable = m_gridEditing && canEdit && model && !model->isReadOnly()
                          && !columnReadOnly(column.fieldName);
    // On a column that cannot be edited, the chooser button does nothing. Other buttons are still
    // passed on, with the editable flag, so that the interface can decide.
    if (column.editor.kind == TEditorKind::Modal && buttonIndex == 0) {
        if (!editable)
            return;
        if (!column.editor.chooserTip.isEmpty())
            throw Error(column.editor.chooserTip);
        auto* templ = qobject_cast<TFmInterface*>(column.editor.fmInterface.data());
        // The text is copied and the member cleared before the call, because the chooser runs
        // inside it and anything that reads typedText meanwhile must not find the old character.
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
    // The chooser needs the target's selection as well as its rows, so a target of another kind is
    // refused before any handler is attached.
    auto* target = dynamic_cast<TJTable*>(m_chooserTarget);
    auto* targetSel = target ? dynamic_cast<TSelection*>(target->selection) : nullptr;
    if (!targetSel)
        throw Error(QStringLiteral("The chooser's target has no selection (TfmTable.setUpChooser)."));
    chooser.setUp(m_chooserTarget, *targetSel, m_chooserField, selection, m_chooserKeyField, m_chooserNameField,
                  m_chooserModalSD);
    m_chooserWhere = chooser.listCondition(*targetSel, *target);
    // The box follows the rows the user walks through in the grid.
    table.AfterScroll = [this](TDataSet&) {
        // The box is left alone while the search itself moves the cursor, while rows are being
        // adjusted, while a new value is being added, and while the user is in the box: in each
        // case the row's name would overwrite text that matters.
        if (m_searchSync || busy || chooser.addingValue || edSearch->hasFocus() || !table.active()
            || table.isEmpty())
            return;
        if (const TField* name = table.findField(chooser.chooserNameField)) {
            edSearch->setText(name->asString());
            // The text is read back from the box, not taken from the field, since a line edit may
            // cut a long text; acceptChoice compares it with what the box really holds.
            m_boxShown = edSearch->text();
        }
    };
}

void TfmTable::chooserFirstTick()
{
    QString text;
    // Finding the first text may move the table's cursor. The flag keeps AfterScroll from filling
    // the box halfway through.
    m_searchSync = true;
    try {
        text = table.active() ? chooser.initialSearchText(table, m_chooserSearchText) : m_chooserSearchText;
    } catch (...) {
        m_searchSync = false;
        throw;
    }
    m_searchSync = false;
    edSearch->setText(text);
    // A character typed into the cell that opened the chooser is the user's.
    if (m_chooserSearchText.isEmpty())
        m_boxShown = text;
    else
        m_boxShown.reset();
    // After a typed character, say "B", the cursor stands behind it so that the next key continues
    // the word. A name filled in by the chooser is selected whole instead, so that the first key
    // replaces it.
    if (!m_chooserSearchText.isEmpty())
        edSearch->setCursorPosition(1);
    else
        edSearch->selectAll();
    edSearch->setFocus();
    // The step is called outright, since the focus change reaches it only if the window really
    // gets the focus and m_loaded is set.
    searchStep();
}

void TfmTable::searchStep()
{
    if (!fmInterface || !fmInterface->chooser() || !table.active())
        return;
    // The search moves the grid to the matching row. Without the flag, AfterScroll could answer
    // with that row's full name in place of what the user is typing. It is reset before an error
    // goes on, or the box would stop following the grid.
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
    // A delayed search still waiting would otherwise run later, while a question or card is open,
    // and move the current row.
    searchTimer->stop();
    if (!table.active())
        refreshTable();
    postPending();
    // Suppose the chooser put "Alfa" in the box and the grid now stands on "Beta". If the box
    // still reads "Alfa", the user typed nothing, and the text becomes "Beta". If it reads "Gam",
    // that is the user's own text and it is looked up by name.
    QString text = edSearch->text();
    // The box untouched since the chooser filled it: the row the user walked
    // to in the grid is the choice, though a focused box did not follow it.
    if (m_boxShown && *m_boxShown == text && table.active() && !table.isEmpty())
        if (const TField* name = table.findField(chooser.chooserNameField))
            text = name->asString();
    // Adding is offered only where the New command itself could be used, so the chooser gives no
    // way round a hidden or greyed command.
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
    // The box may still show the text from before the current row's name was taken; it is brought
    // into line with what was passed to the chooser.
    if (edSearch->text() != text)
        edSearch->setText(text);
    if (result == TLookupChooser::TAcceptResult::AskToAdd) {
        if (!AskOkCancel(TLookupChooser::addQuestion(text)))
            return;
        // While the card is open, its saved row can enter this list and move the cursor; the flag
        // keeps AfterScroll from changing the box meanwhile.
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
            // The search is repeated after the refresh so that the cursor ends up on the new row,
            // where OK will find it.
            refreshTable();
            table.locate(chooser.chooserNameField, wanted, {true, false});
        }
        // The user confirms the new row with OK.
        return;
    }
    // The result is set before close, so that whatever reacts to the closing already reads
    // Accepted; cancelChoice keeps the same order.
    m_modalResult = QDialog::Accepted;
    close();
}

void TfmTable::cancelChoice()
{
    // The chooser is not consulted here, so the target keeps the value it had.
    m_modalResult = QDialog::Rejected;
    close();
}

} // namespace zx
