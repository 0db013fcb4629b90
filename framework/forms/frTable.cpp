/*
 * Backs a page that shows one dataset in a grid, with an optional folder tree built from the same
 * rows when the selection is in tree mode. A load fills the table, buildTree copies the folder
 * rows into a second dataset, and scrolling that dataset sets the folder filter the grid rows must
 * pass. Folder operations change the table first or alongside the tree copy, with the filter off
 * and a busy flag raised so that tree scrolling does not refilter halfway. The selection can be
 * rebound for a moment to a temporary table to re-read one record. Toolbar clicks first choose
 * between tree and grid by keyboard focus, then offer the action to the form interface before
 * doing the default.
 */
#include "framework/forms/frTable.h"

#include "core/connection/JClient.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/CardAutoInfill.h"

#include "framework/base/FmInterface.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmSearchDialog.h"
#include "framework/controls/fmTablePasteProgress.h"
#include "framework/dialogs/fmFrameFolder.h"
#include "framework/dialogs/fmFrameFolderSelection.h"
#include "framework/forms/PageRows.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/ExportFile.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/GridView.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QDomElement>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zx {

namespace {

// Keys are compared through this text, so a 32-bit 5 and a 64-bit 5 count as the same key, and a
// null key becomes an empty string.
QString keyText(const TJValue& v) { return v.isNull() ? QString() : v.toString(); }

// A missing field, a null, an empty text and "0" count as off; any other text counts as on.
bool flagSet(const TField* f) { return f && !f->isNull() && f->asString() != QLatin1String("0") && !f->asString().isEmpty(); }

// A key typed as text goes to the server as the number it is.
TJValue keyValue(const QString& key)
{
    // Text that is not a whole number, or that overflows 64 bits, leaves ok false and stays a
    // string key.
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    if (!ok)
        return TJValue(key);
    // The narrower type is used when the number fits: "42" becomes an int, while "3000000000" is
    // above INT32_MAX and stays 64-bit.
    if (n >= INT32_MIN && n <= INT32_MAX)
        return TJValue(int(n));
    return TJValue(n);
}

// Sets a flag for a scope and puts the old value back in every case.
class TFlagScope {
public:
    // The old value is read before the new one is written, so nested scopes on one flag unwind
    // correctly: an inner scope puts back true, the outer one false.
    TFlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~TFlagScope() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

TfrTable::TfrTable(QWidget* owner) : TfrPage(owner)
{
    // Tools are added in this order around the shared record and view tools, so moving a call also
    // moves its button.
    mnNewFolder = addTool(QStringLiteral("mnNewFolder"), QStringLiteral("Создать папку"));
    mnMoveToFolder = addTool(QStringLiteral("mnMoveToFolder"), QStringLiteral("Перенести в папку"));
    addRecordTools();
    mnPasteTable = addTool(QStringLiteral("mnPasteTable"), QStringLiteral("Добавить записи из буфера обмена"));
    mnSaveTable = addTool(QStringLiteral("mnSaveTable"), QStringLiteral("Сохранить таблицу..."));
    mnGroupPanel = addTool(QStringLiteral("mnGroupPanel"), QStringLiteral("Панель группировки"));
    mnGroupPanel->setCheckable(true);
    addViewTools();

    mirror(mnInsert);
    mirror(mnNewFolder);
    mirror(mnEdit);
    mirror(mnDelete);

    filterPanel = new TFilterPanel(this);
    filterPanel->setVisible(false);
    filterPanel->OnFilterChange = [this](QObject* sender) { filterPanelFilterChange(sender); };

    // The tree dataset is a copy derived from the table's rows, so its edits are not tracked as
    // changes of their own.
    tbTree.setTrackChanges(false);
    Splitter = new QSplitter(this);
    treeList = new TFolderTreeView(&tbTree, Splitter);
    treeList->setVisible(false);
    grid = new GridView(Splitter);
    grid->setDataSet(&table);
    Splitter->addWidget(treeList);
    Splitter->addWidget(grid);
    // Only the pane at index 1, the grid, takes the extra width when the page is resized.
    Splitter->setStretchFactor(1, 1);
    setView(grid);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(toolBar);
    box->addWidget(filterPanel);
    box->addWidget(Splitter, 1);

    // The folder filter: the grid shows the rows of the folder selected in the tree.
    table.OnFilterRecord = [this](TDataSet& ds, TDataSet::TFilterArgs& args) {
        // While the flag is off, rows keep their default acceptance, so a freshly loaded page is
        // not cut down to one folder.
        if (!m_folderFilterOn)
            return;
        const TField* parent = ds.findField(QStringLiteral("parent_id"));
        if (!parent)
            return;
        // A null folder stands for the tree's root and accepts the rows with no parent. Otherwise
        // the parent must be set and equal as text: with folder 7 selected, a row with parent 7
        // passes and a row with a null parent does not.
        args.accept = m_folder.isNull() ? parent->isNull() : !parent->isNull() && keyText(parent->value()) == keyText(m_folder);
    };
    // Moving the cursor in the tree dataset is what changes the grid's folder, so code that moves
    // it for its own needs must raise m_treeBusy first.
    tbTree.AfterScroll = [this](TDataSet&) { treeScrolled(); };

    installKeys();

    connectTools();
    connect(mnNewFolder, &QAction::triggered, this, guarded([this] { newFolderClick(); }));
    connect(mnMoveToFolder, &QAction::triggered, this, guarded([this] { moveToFolderClick(); }));
    connect(mnPasteTable, &QAction::triggered, this, guarded([this] { pasteTableClick(); }));
    connect(mnGroupPanel, &QAction::toggled, this, [this](bool on) { grid->setGroupPanelVisible(on); });

    // The order matches the index computed by pictureIndex and pictureIndexAt: 0 plain row, 1
    // deleted row, 2 folder, 3 deleted folder.
    m_pictures = {style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_TrashIcon),
                  style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_DirClosedIcon)};
}

TfrTable::~TfrTable()
{
    // The callbacks capture this page, so they are cleared before anything is torn down and cannot
    // run on a half-destroyed object.
    table.OnFilterRecord = nullptr;
    tbTree.AfterScroll = nullptr;
    // The views watch the tables, which go before the child widgets would.
    delete Splitter;
    // Deleting the splitter also deleted its child views, so the pointers to them are cleared for
    // the rest of the destruction.
    Splitter = nullptr;
    grid = nullptr;
    treeList = nullptr;
    m_view = nullptr;
}

void TfrTable::searchClick()
{
    // Tree and grid keep separate search texts, so a search in one does not overwrite the last
    // search of the other.
    if (treeFocused()) {
        TfmSearchDialog::showSearch(treeList, &treeSearchText);
        return;
    }
    grid->setFocus();
    TfmSearchDialog::showSearch(grid, &gridSearchText);
}

// Tree mode counts only while the selection is bound to this page's own table. During
// refreshRecord it is bound to a temporary table, and this returns false.
bool TfrTable::isHierarchical() const { return m_selection && m_selection->table() == &table && m_selection->treeMode; }

void TfrTable::prepare()
{
    const bool tree = isHierarchical();
    treeList->setVisible(tree);
    mnNewFolder->setVisible(tree);
    mnMoveToFolder->setVisible(tree);

    // The row-state picture, when the rows say folder or deleted.
    const bool hasFolder = m_selection && m_selection->columnExists(QStringLiteral("isFolder"));
    const bool hasDeleted = m_selection && m_selection->columnExists(QStringLiteral("isDeleted"));
    // One column serves both states and a folder flag wins the choice of field. The picture itself
    // still reflects both flags, because pictureIndexAt reads each of them.
    m_pictureField = hasFolder ? QStringLiteral("isFolder") : hasDeleted ? QStringLiteral("isDeleted") : QString();
    if (!m_pictureField.isEmpty()) {
        int c = -1;
        for (int i = 0; i < m_layout.columnCount() && c < 0; ++i)
            if (m_layout.column(i).fieldName.compare(m_pictureField, Qt::CaseInsensitive) == 0)
                c = i;
        // A layout that already has a column for the field keeps it where it is. Otherwise one is
        // created at the front, and since it is put in band 0, an empty layout needs a band first.
        if (c < 0) {
            if (m_layout.bandCount() == 0)
                m_layout.addBand(QString());
            c = m_layout.addColumn(QStringLiteral("colImage"), 0, kPictureColumnWidth);
            m_layout.column(c).fieldName = m_pictureField;
            m_layout.setColIndex(c, 0);
        }
        MakePictureColumn(m_layout.column(c));
        grid->setPictureColumn(m_pictureField, m_pictures);
    }
    if (tree) {
        table.SelfReferencedField = QStringLiteral("parent_id");
        tbTree.SelfReferencedField = QStringLiteral("parent_id");
    }
    m_gridEditingAllowed = m_gridEditing;

    // The folder and paste tools are set after this call, because they depend on tree mode or on
    // two permissions at once.
    hideButtonsByFlags();
    mnNewFolder->setVisible(tree && canInsertFolder);
    // Pasting creates rows, so the insert permission is required as well as the paste permission.
    mnPasteTable->setVisible(canInsert && canPasteTable);
    mnMoveToFolder->setVisible(tree && canMoveToFolder);

    prepareView();
    if (fmInterface) {
        mnGroupPanel->setChecked(grid->groupPanelVisible());
        try {
            // The current width is the default when nothing is stored. With a stored 200 in a
            // splitter 800 wide the grid gets 600; if the stored width exceeds the splitter, qMax
            // keeps the grid's share at 1 rather than zero or negative.
            const int width = fmInterface->getValue(settingsKey(QStringLiteral("_TreeList_Width")), treeList->width()).toInt();
            if (tree && width > 0)
                Splitter->setSizes({width, qMax(1, Splitter->width() - width)});
            filterPanel->loadSettings(fmInterface, settingsKey(QStringLiteral("_")));
        } catch (const Error&) {
            // No settings store in this process: the page keeps its defaults.
        }
    }
}

void TfrTable::saveSettings()
{
    TfrPage::saveSettings();
    if (!fmInterface)
        return;
    try {
        // These keys must stay the same as those read in prepare, or the stored width and filters
        // are lost on the next opening.
        fmInterface->putValue(settingsKey(QStringLiteral("_TreeList_Width")), treeList->width());
        filterPanel->saveSettings(fmInterface, settingsKey(QStringLiteral("_")));
    } catch (const Error&) {
    }
}

void TfrTable::beforeSave()
{
    // A row still being edited is posted here so that its typed values are part of what gets
    // saved.
    if (table.isEditing())
        table.post();
}

// ---- Filters

void TfrTable::addDateFilter(const QString& fieldName, const QString& caption)
{
    filterPanel->addDateFilter(fieldName, caption);
}

void TfrTable::addDateIntervalFilter(const QString& fieldName, const QString& caption)
{
    filterPanel->addDateIntervalFilter(fieldName, caption);
}

void TfrTable::addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fi,
                              const QString& nameField, const QString& where)
{
    // The panel gets the interface and the connection just before the filter is added, so
    // table.JClient must already be set when a page calls this.
    filterPanel->fmInterface = fmInterface;
    filterPanel->JClient = table.JClient;
    filterPanel->addModalFilter(fieldName, caption, fi, nameField, where);
}

void TfrTable::addActionToFilter(const QString& caption)
{
    filterPanel->fmInterface = fmInterface;
    filterPanel->form = ownerForm;
    filterPanel->addAction(caption);
}

void TfrTable::applyFilter()
{
    if (!m_selection)
        return;
    // Parameters of the previous condition are dropped before the panel builds the new one. This
    // also removes any parameter added earlier by a caller, so extra ones must be added after
    // applyFilter.
    m_selection->clearParams();
    m_selection->additionalWhere = filterPanel->getWhere(*m_selection);
}

void TfrTable::filterPanelFilterChange(QObject* sender)
{
    // A true result means the handler has dealt with the change, and neither the condition nor the
    // rows are touched here.
    if (fmInterface && fmInterface->doFilterPanelChange(ownerForm, this, sender, false))
        return;
    if (!m_selection)
        return;
    applyFilter();
    // Nothing to load: the handlers refill such a page themselves.
    if (boundToNoTable())
        return;
    // Loaded alone the page must still show its master's rows only, also
    // before the master's first load set the detail's link.
    if (TSelection* master = m_selection->master(); master && !m_selection->linkField.isEmpty()) {
        // A master without a current record gives a condition that matches nothing, so the page
        // loads empty. With master record "15" the condition compares the link column with
        // ?zx_master_id, and 15 travels as the parameter.
        const QString link = master->recordId.isEmpty()
            ? QStringLiteral("1 = 0")
            : m_selection->getColumnExpression(m_selection->linkField) + QStringLiteral(" = ?zx_master_id");
        // Added after applyFilter, which clears the parameters.
        if (!master->recordId.isEmpty())
            m_selection->addParam(QStringLiteral("zx_master_id"), keyValue(master->recordId));
        m_selection->additionalWhere = TSelection::AndConditions(link, m_selection->additionalWhere);
    }
    // The tree is copied from the loaded rows, so it has to be rebuilt after the load; this also
    // switches the folder filter off.
    m_selection->selectFromDB();
    buildTree();
}

void TfrTable::defineFieldsFrom(const TDataSet& source)
{
    // The headers show the captions this page gave its columns, as a page
    // loaded from the server does, not the other dataset's names.
    DefineFieldsLike(table, source);
    table.open();
}

// ---- Caption and pictures

void TfrTable::updateCaption()
{
    // A hierarchical page gets no row count in its caption. On a flat page with 12 rows the text "
    // (12 поз.)" is appended to the translated caption.
    if (!OnCaptionChange || isHierarchical())
        return;
    // The row being inserted is already among the dataset's rows.
    const int count = table.active() ? table.recordCount() : 0;
    m_caption = Translate(pageCaption) + TranslateFmt(QStringLiteral(" (% поз.)"), {count});
    OnCaptionChange(m_caption);
    emit captionChanged(m_caption);
}

int TfrTable::pictureIndex() const
{
    // An empty table that is being edited is let through, since its first row may be in the middle
    // of an insert and already carry flags.
    if (!table.active() || (table.isEmpty() && !table.isEditing()))
        return 0;
    const bool folder = flagSet(table.findField(QStringLiteral("isFolder")));
    const bool deleted = flagSet(table.findField(QStringLiteral("isDeleted")));
    return folder ? (deleted ? 3 : 2) : (deleted ? 1 : 0);
}

int TfrTable::pictureIndexAt(int row) const
{
    // Painting may ask for a row that is gone or not there yet; such rows get the plain picture.
    if (!table.active() || row < 0 || row >= table.recordCount())
        return 0;
    // The row is read through its bookmark instead of by moving the cursor, so painting does not
    // trigger scroll events or disturb an edit.
    const TBookmark rec = table.recordAt(row);
    const auto flag = [&](const char* name) {
        const TField* f = table.findField(QLatin1String(name));
        const QString text = f ? DataSetModel::cellText(*f, rec) : QString();
        return !text.isEmpty() && text != QLatin1String("0");
    };
    const bool folder = flag("isFolder");
    const bool deleted = flag("isDeleted");
    return folder ? (deleted ? 3 : 2) : (deleted ? 1 : 0);
}

void TfrTable::decorateCell(const QModelIndex& index, TGridCellDrawArgs& args)
{
    // Group rows and other columns keep their normal look. In the picture column the text is
    // cleared so that the raw flag value does not appear beside the icon.
    if (m_pictureField.isEmpty() || args.groupRow
        || grid->columnName(index.column()).compare(m_pictureField, Qt::CaseInsensitive) != 0)
        return;
    args.picture = m_pictures.value(pictureIndexAt(args.row));
    args.text.clear();
}

// ---- Table events

void TfrTable::tableAfterInsert()
{
    // Set while refreshRecord merges a row: the values come from the server then, and defaults
    // must not be written over them.
    if (eventsSuppressed)
        return;
    // Lookup columns of the new row start empty. A field that refuses to be cleared is skipped, so
    // it does not stop the insert or the columns after it.
    if (m_selection)
        for (int i = 0; i < m_layout.columnCount(); ++i) {
            const QString& name = m_layout.column(i).fieldName;
            if (name.isEmpty() || !m_selection->findModalPair(name))
                continue;
            try {
                if (TField* f = table.findField(name))
                    f->clear();
            } catch (const std::exception&) {
            }
        }
    // The new row goes into the folder selected in the tree, which is also what lets it pass the
    // folder filter and stay visible. At the root the parent is set to null.
    if (isHierarchical())
        if (TField* parent = table.findField(QStringLiteral("parent_id")))
            parent->setValue(selectedFolderId());
    TfrPage::tableAfterInsert();
}

void TfrTable::tableAfterScroll()
{
    // Folder rows are edited through the folder dialog only.
    if (!isHierarchical() || table.controlsDisabled() || !m_gridEditingAllowed)
        return;
    // Read-only is a state of the whole model, so it is set anew on each scroll: on for a folder
    // row, off again for an ordinary one.
    if (DataSetModel* model = grid->dataSetModel())
        model->setReadOnly(flagSet(table.findField(QStringLiteral("isFolder"))));
}

// ---- Loads

void TfrTable::buildTree()
{
    if (isHierarchical() && table.active()) {
        // Appending to the tree moves its cursor, and without the flag treeScrolled would filter
        // the table while it is being read.
        TFlagScope busy(m_treeBusy, true);
        const TField* nameField = table.findField(QStringLiteral("name"));
        const bool hasDeleted = table.findField(QStringLiteral("isDeleted")) != nullptr;
        tbTree.close();
        tbTree.clearFields();
        tbTree.addField(QStringLiteral("id"), TFieldType::Integer);
        tbTree.addField(QStringLiteral("parent_id"), TFieldType::Integer);
        // The name column takes the table's own size so that long folder names fit, with 100 as
        // the fallback when no size is known.
        tbTree.addField(QStringLiteral("name"), TFieldType::String, nameField && nameField->size() > 0 ? nameField->size() : 100);
        if (hasDeleted)
            tbTree.addField(QStringLiteral("isDeleted"), TFieldType::Integer);
        tbTree.open();
        TControlsLock lockTable(table);
        TControlsLock lockTree(tbTree);
        const bool filtered = table.filtered();
        // With the folder filter on, the loop below would see one folder's children and the tree
        // would lose the rest.
        table.setFiltered(false);
        try {
            // The first row is the root, named after the page. It is given no id, and the other
            // methods read a null id as "no folder", meaning the top level.
            tbTree.append();
            tbTree.fieldByName(QStringLiteral("name"))->setAsString(pageCaption);
            if (hasDeleted)
                tbTree.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
            tbTree.post();
            for (table.first(); !table.eof(); table.next()) {
                // Only rows whose flag reads exactly "1" enter the tree, which is stricter than
                // flagSet.
                if (table.fieldByName(QStringLiteral("isFolder"))->asString() != QLatin1String("1"))
                    continue;
                tbTree.append();
                tbTree.fieldByName(QStringLiteral("id"))->setValue(table.fieldByName(QStringLiteral("id"))->value());
                // Parent links are copied unchanged, and the tree view nests the rows by them
                // through SelfReferencedField.
                tbTree.fieldByName(QStringLiteral("parent_id"))->setValue(table.fieldByName(QStringLiteral("parent_id"))->value());
                if (hasDeleted)
                    tbTree.fieldByName(QStringLiteral("isDeleted"))->setValue(table.fieldByName(QStringLiteral("isDeleted"))->value());
                tbTree.fieldByName(QStringLiteral("name"))->setValue(nameField ? nameField->value() : TJValue());
                tbTree.post();
            }
        } catch (...) {
            // The old filter state is put back only on failure; after success the filter is left
            // off on purpose.
            table.setFiltered(filtered);
            throw;
        }
        // The cursor rests on the root while the busy flag is still up, so no folder filter is
        // applied.
        tbTree.first();
        // The filter stays off until a folder is selected.
        m_folderFilterOn = false;
        table.setFiltered(false);
    }
    // The cursor goes to the first row once, after the first load; later loads do not move it
    // here.
    if (firstLoad) {
        firstLoad = false;
        if (table.active())
            table.first();
    }
}

void TfrTable::refreshRecord(const QString& key)
{
    // A row being edited is left alone, because the merge below moves the cursor and posts. The
    // selection must also be bound to this table, since it is about to be rebound and then
    // returned.
    if (!table.active() || table.isEditing() || !m_selection || m_selection->table() != &table)
        return;
    TSelection& sel = *m_selection;
    const bool tracked = table.trackChanges();
    const QString savedWhere = sel.additionalWhere;
    TJTable temp;
    temp.JClient = table.JClient.get();
    temp.KeyField = table.KeyField;
    // The user's current row is noted by key, because the merge may append or delete rows and move
    // the cursor.
    const TJValue noted = table.isEmpty() ? TJValue() : table.fieldByName(table.KeyField)->value();
    // Put back in every case: the flags, the tracking, the binding.
    // The filter's parameters come back with its condition.
    std::vector<std::pair<QString, TJParameter>> savedParams;
    for (int i = 0; i < sel.getParamCount(); ++i)
        savedParams.emplace_back(sel.getParamName(i), sel.getParamByIndex(i));
    // This object is declared after temp, so it is destroyed first and the selection is bound to
    // the page's table again before temp goes away. It also runs when the load or the merge
    // throws.
    struct Restore {
        TfrTable* page;
        TSelection& sel;
        bool tracked;
        QString where;
        std::vector<std::pair<QString, TJParameter>> params;
        ~Restore()
        {
            sel.additionalWhere = where;
            sel.clearParams();
            for (const auto& [name, param] : params)
                sel.addParam(name, param.value, param.fieldType);
            page->eventsSuppressed = false;
            page->table.setTrackChanges(tracked);
            sel.setTable(&page->table);
            page->table.enableControls();
        }
    } restore{this, sel, tracked, savedWhere, savedParams};
    eventsSuppressed = true;
    // The merged values come from the server, so they must not be tracked as the user's changes.
    table.setTrackChanges(false);
    table.disableControls();
    // The selection loads into whichever table it is bound to, so this keeps the one-row result
    // from replacing the page's rows.
    sel.setTable(&temp);

    // The key goes as a parameter, and the detail's tie to its master stays:
    // a record of another master must not join this page. The filter's
    // parameters stay too: a page's fixed condition may name them.
    sel.clearParams();
    // The two names added below are left out here, so an older value under the same name cannot
    // clash with the new one.
    for (const auto& [name, param] : savedParams)
        if (name.compare(QLatin1String("zx_record_key"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("zx_master_id"), Qt::CaseInsensitive) != 0)
            sel.addParam(name, param.value, param.fieldType);
    // For key "57" under master "15" the condition becomes the key column = ?zx_record_key and the
    // link column = ?zx_master_id, with 57 and 15 as parameters. It replaces the panel's
    // condition, so a record that no longer matches the filter is still refreshed.
    QString where = sel.getColumnExpression(sel.keyField) + QStringLiteral(" = ?zx_record_key");
    sel.addParam(QStringLiteral("zx_record_key"), keyValue(key));
    if (TSelection* master = sel.master(); master && !sel.linkField.isEmpty()) {
        if (master->recordId.isEmpty()) {
            where = TSelection::AndConditions(where, QStringLiteral("1 = 0"));
        } else {
            where = TSelection::AndConditions(
                where, sel.getColumnExpression(sel.linkField) + QStringLiteral(" = ?zx_master_id"));
            sel.addParam(QStringLiteral("zx_master_id"), keyValue(master->recordId));
        }
    }
    sel.additionalWhere = where;
    sel.selectFromDB();

    const bool filtered = table.filtered();
    // The row may lie in a folder other than the selected one. With the filter on, locate would
    // miss it and the code would append a duplicate.
    table.setFiltered(false);
    const TJValue wanted = keyValue(key);
    const bool present = table.locate(table.KeyField, wanted);
    // Nothing came back, so the record is gone or belongs to another master, and the page's copy
    // is removed if there is one.
    if (temp.isEmpty()) {
        if (present)
            table.deleteRecord();
    } else {
        temp.first();
        if (present)
            table.edit();
        else
            table.append();
        // Fields are matched by name, so the two tables may differ in order and number. Calculated
        // fields are skipped because they are derived, not stored.
        for (int i = 0; i < temp.fieldCount(); ++i) {
            const TField* from = temp.field(i);
            TField* to = table.findField(from->fieldName());
            if (to && !to->calculated() && !from->calculated())
                to->setValue(from->value());
        }
        table.post();
    }
    // The filter returns before the cursor does, so the noted row is looked up among the rows the
    // user can see.
    table.setFiltered(filtered);
    if (!noted.isNull())
        table.locate(table.KeyField, noted);
    updateCaption();
}

// ---- Template rows

QStringList TfrTable::templateColumns(bool forLoad) const
{
    QStringList columns;
    for (int i = 0; i < m_layout.columnCount(); ++i) {
        const GridLayoutModel::Column& c = m_layout.column(i);
        // The picture column added by prepare shows row state and holds no template data.
        if (c.fieldName.isEmpty() || c.name == QLatin1String("colImage"))
            continue;
        // The two directions choose differently: loading takes the editable columns even if
        // hidden, while saving takes the visible ones even if read-only.
        if (forLoad ? columnReadOnly(c.fieldName) : !c.visible)
            continue;
        columns << c.fieldName;
    }
    return columns;
}

void TfrTable::saveTemplateRows(QDomElement& element)
{
    element.setAttribute(QStringLiteral("frame_caption"), pageCaption);
    if (table.active())
        SaveAutoInfillRows(table, m_selection, templateColumns(false), element);
}

void TfrTable::loadTemplateRows(const QDomElement& element)
{
    // The shown names of lookups are read anew by their stored ids, passed as
    // parameters, so a template's text never becomes SQL.
    if (table.active())
        LoadAutoInfillRows(table, m_selection, templateColumns(true), element,
                           dynamic_cast<TJClient*>(table.JClient.get()));
}

// ---- Duplicate

void TfrTable::copyRowsFrom(TCardPage& source)
{
    // A source of another page type, a page without grid editing or a closed table makes this do
    // nothing.
    auto* from = dynamic_cast<TfrTable*>(&source);
    if (!from || !m_gridEditing || !table.active())
        return;
    // Names the field that links a row to its parent: the table's own setting if there is one,
    // "parent_id" for a tree page without it, and an empty name for a flat page.
    const QString parent = isHierarchical() || !table.SelfReferencedField.isEmpty()
        ? (table.SelfReferencedField.isEmpty() ? QStringLiteral("parent_id") : table.SelfReferencedField)
        : QString();
    QStringList fields = DuplicateFields(m_layout, m_selection);
    // Folder rows carry their kind and name even where no column shows them.
    if (isHierarchical())
        fields << QStringLiteral("isFolder") << QStringLiteral("name");
    CopyRows(table, from->table, fields, parent);
}

// ---- Folders

TJValue TfrTable::selectedFolderId() const
{
    // Null is returned both for the root row and when there is no tree, so callers treat the two
    // alike.
    if (!tbTree.active() || tbTree.isEmpty())
        return {};
    return tbTree.fieldByName(QStringLiteral("id"))->value();
}

void TfrTable::treeScrolled()
{
    // Cursor moves made by the code itself end here; only a move made with the flag down changes
    // the folder filter.
    if (m_treeBusy || !isHierarchical())
        return;
    try {
        // Posting the edited row may fail here. The error becomes a warning instead of leaving a
        // scroll handler as an exception.
        selectFolder(selectedFolderId());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromUtf8(e.what()));
    }
}

void TfrTable::selectFolder(const TJValue& folderId)
{
    if (!table.active())
        return;
    // The edit is posted before the filter changes, since the row may not belong to the newly
    // selected folder.
    if (table.isEditing())
        table.post();
    m_folder = folderId;
    m_folderFilterOn = true;
    // When the filter is already on, only the folder has changed, so the rows must be tested again
    // explicitly; otherwise switching it on does that.
    if (table.filtered())
        table.refilter();
    else
        table.setFiltered(true);
}

bool TfrTable::locateRow(TJTable& t, const TJValue& id)
{
    // A null key means the root, which has no row in the table, so it is reported as not found.
    if (id.isNull())
        return false;
    return t.locate(QStringLiteral("id"), id);
}

void TfrTable::restoreTreeRow(const TJValue& folderId)
{
    TFlagScope busy(m_treeBusy, true);
    // Falls back to the root when none was selected or the folder no longer exists, for example
    // after it was deleted.
    if (folderId.isNull() || !locateRow(tbTree, folderId))
        tbTree.first();
}

TJValue TfrTable::newFolder(const QString& name)
{
    // Read before the append, and used for both the table row and its copy in the tree.
    const TJValue parent = selectedFolderId();
    TControlsLock lockTree(tbTree);
    table.append();
    try {
        table.fieldByName(QStringLiteral("parent_id"))->setValue(parent);
        table.fieldByName(QStringLiteral("isFolder"))->setAsInteger(1);
        if (TField* deleted = table.findField(QStringLiteral("isDeleted")))
            deleted->setAsInteger(0);
        table.fieldByName(QStringLiteral("name"))->setAsString(name);
        table.post();
    } catch (...) {
        // A failure before or during the post would leave a half-filled row open, so it is
        // cancelled before the error goes on.
        if (table.isEditing())
            table.cancel();
        throw;
    }
    // Read while the cursor is still on the posted row; the tree's copy must carry the same id, or
    // later lookups by id would miss it.
    const TJValue id = table.fieldByName(QStringLiteral("id"))->value();
    {
        TFlagScope busy(m_treeBusy, true);
        tbTree.append();
        tbTree.fieldByName(QStringLiteral("id"))->setValue(id);
        tbTree.fieldByName(QStringLiteral("parent_id"))->setValue(parent);
        if (TField* deleted = tbTree.findField(QStringLiteral("isDeleted")))
            deleted->setAsInteger(0);
        tbTree.fieldByName(QStringLiteral("name"))->setAsString(name);
        tbTree.post();
    }
    // The append left the tree's cursor on the new folder. Going back to the parent keeps it in
    // step with the folder the grid is showing.
    restoreTreeRow(parent);
    return id;
}

void TfrTable::renameFolder(const TJValue& folderId, const QString& name)
{
    const TJValue selected = selectedFolderId();
    TControlsLock lockTable(table);
    TControlsLock lockTree(tbTree);
    const bool filtered = table.filtered();
    // The folder may not be a child of the selected one, and a filtered table would not find it.
    table.setFiltered(false);
    try {
        if (!locateRow(table, folderId))
            throw Error(QStringLiteral("Can not find record."));
        // The table is changed before the tree, so a rejected post leaves the old name in both.
        table.edit();
        table.fieldByName(QStringLiteral("name"))->setAsString(name);
        table.post();
        TFlagScope busy(m_treeBusy, true);
        if (!locateRow(tbTree, folderId))
            throw Error(QStringLiteral("Can not find record."));
        tbTree.edit();
        tbTree.fieldByName(QStringLiteral("name"))->setAsString(name);
        tbTree.post();
    } catch (...) {
        table.setFiltered(filtered);
        restoreTreeRow(selected);
        throw;
    }
    // Filter first, then the tree cursor: the grid ends up on the same folder as before the
    // rename.
    table.setFiltered(filtered);
    restoreTreeRow(selected);
}

QList<TJValue> TfrTable::descendantsOf(const TJValue& folderId)
{
    // The whole page: children by the text of their parent's key.
    QHash<QString, QList<TJValue>> children;
    // This walks the table and leaves the cursor at the end, so callers must switch the filter off
    // first and locate their row again afterwards.
    for (table.first(); !table.eof(); table.next()) {
        const TField* parent = table.fieldByName(QStringLiteral("parent_id"));
        if (!parent->isNull())
            children[keyText(parent->value())] << table.fieldByName(QStringLiteral("id"))->value();
    }
    QList<TJValue> order;
    // Starting with the folder itself keeps it out of its own list even if a parent link leads
    // back to it.
    QSet<QString> seen{keyText(folderId)};
    // Post-order, so a row always comes before the folder that holds it; the
    // seen set keeps a damaged tree from looping.
    std::function<void(const TJValue&)> walk = [&](const TJValue& id) {
        for (const TJValue& child : children.value(keyText(id))) {
            if (seen.contains(keyText(child)))
                continue;
            seen.insert(keyText(child));
            walk(child);
            order << child;
        }
    };
    walk(folderId);
    return order;
}

void TfrTable::deleteFolder(const TJValue& folderId)
{
    // The root is not a record, so there is nothing to delete for a null id.
    if (folderId.isNull())
        return;
    const TJValue selected = selectedFolderId();
    TControlsLock lockTable(table);
    TControlsLock lockTree(tbTree);
    const bool filtered = table.filtered();
    table.setFiltered(false);
    try {
        if (!locateRow(table, folderId))
            throw Error(QStringLiteral("Can not find record."));
        QList<TJValue> doomed = descendantsOf(folderId);
        // The folder comes last, after everything it contains, so no row is left pointing at a
        // deleted parent along the way.
        doomed << folderId;
        TFlagScope busy(m_treeBusy, true);
        for (const TJValue& id : doomed) {
            // Ordinary rows are not in the tree, so not finding one there is normal. The same
            // holds for the table below if a row has already gone.
            if (locateRow(tbTree, id))
                tbTree.deleteRecord();
            if (locateRow(table, id))
                table.deleteRecord();
        }
    } catch (...) {
        table.setFiltered(filtered);
        restoreTreeRow(selected);
        throw;
    }
    table.setFiltered(filtered);
    restoreTreeRow(selected);
}

void TfrTable::moveToFolder(const TJValue& rowId, const TJValue& folderId)
{
    const TJValue selected = selectedFolderId();
    TControlsLock lockTable(table);
    TControlsLock lockTree(tbTree);
    const bool filtered = table.filtered();
    table.setFiltered(false);
    try {
        // An open edit is posted before the cursor moves to the row that is being transferred.
        if (table.isEditing())
            table.post();
        if (!locateRow(table, rowId))
            throw Error(QStringLiteral("Record not found."));
        const bool folder = flagSet(table.findField(QStringLiteral("isFolder")));
        if (folder && !folderId.isNull()) {
            // A folder may not go into itself or below itself, as that would cut the branch off
            // from the root. Moving folder 1 into folder 2 is refused when 2 lies anywhere inside
            // 1. Ordinary rows hold nothing, and a move to the root cannot form a loop, so both
            // skip the check.
            bool cycle = keyText(folderId) == keyText(rowId);
            for (const TJValue& d : descendantsOf(rowId))
                cycle = cycle || keyText(d) == keyText(folderId);
            if (cycle)
                throw Error(Translate(QStringLiteral("Папку нельзя перенести в саму себя или во вложенную в неё папку.")));
            // descendantsOf moved the cursor, so the row is located again; otherwise the edit
            // below would change a different record.
            locateRow(table, rowId);
        }
        table.edit();
        table.fieldByName(QStringLiteral("parent_id"))->setValue(folderId);
        table.post();
        // The tree holds folders only, so moving an ordinary row needs no change there.
        if (folder) {
            TFlagScope busy(m_treeBusy, true);
            if (!locateRow(tbTree, rowId))
                throw Error(QStringLiteral("Record not found."));
            tbTree.edit();
            tbTree.fieldByName(QStringLiteral("parent_id"))->setValue(folderId);
            tbTree.post();
        }
    } catch (...) {
        table.setFiltered(filtered);
        restoreTreeRow(selected);
        throw;
    }
    table.setFiltered(filtered);
    restoreTreeRow(selected);
}

bool TfrTable::treeFocused() const
{
    const QWidget* f = QApplication::focusWidget();
    // Focus on a child of the tree, such as its viewport or an open editor, counts as the tree
    // too. A hidden tree does not.
    return treeList->isVisible() && f && (f == treeList || treeList->isAncestorOf(f));
}

void TfrTable::newFolderClick()
{
    if (!canInsertFolder || !isHierarchical())
        return;
    TfmFrameFolder dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    newFolder(dialog.edName->text());
}

void TfrTable::editClick()
{
    if (!canEdit)
        return;
    if (isHierarchical() && treeFocused()) {
        const TJValue id = selectedFolderId();
        // The root row has no record behind it, so it cannot be renamed.
        if (id.isNull())
            return;
        if (table.isEditing())
            table.post();
        // The interface receives the tree dataset, whose current row is the folder, and a true
        // result means it has done the edit itself.
        if (fmInterface && fmInterface->doMenuEdit(ownerForm, &tbTree))
            return;
        TfmFrameFolder dialog(this);
        dialog.lbTop->setText(Translate(QStringLiteral("Редактирование папки")));
        dialog.edName->setText(tbTree.fieldByName(QStringLiteral("name"))->asString());
        if (dialog.exec() == QDialog::Accepted)
            renameFolder(id, dialog.edName->text());
        return;
    }
    if (fmInterface && fmInterface->doMenuEdit(ownerForm, &table))
        return;
    // A folder row selected in the grid opens the same dialog as in the tree instead of the cell
    // editor.
    if (isHierarchical() && !table.isEmpty() && flagSet(table.findField(QStringLiteral("isFolder")))) {
        TfmFrameFolder dialog(this);
        dialog.lbTop->setText(Translate(QStringLiteral("Редактирование папки")));
        dialog.edName->setText(table.fieldByName(QStringLiteral("name"))->asString());
        if (dialog.exec() == QDialog::Accepted)
            renameFolder(table.fieldByName(QStringLiteral("id"))->value(), dialog.edName->text());
        return;
    }
    grid->setFocus();
    // An ordinary row is edited in place, provided the pane holding the first column has a current
    // cell.
    if (QAbstractItemView* pane = grid->paneOfColumn(0); pane && pane->currentIndex().isValid())
        pane->edit(pane->currentIndex());
}

void TfrTable::deleteClick()
{
    if (!table.active() || !canDelete)
        return;
    if (isHierarchical() && treeFocused()) {
        const TJValue id = selectedFolderId();
        if (id.isNull())
            return;
        // Posted before the question is asked, so an open edit is settled before any rows are
        // deleted.
        if (table.isEditing())
            table.post();
        if (fmInterface && fmInterface->doMenuDelete(ownerForm, &tbTree))
            return;
        if (AskOkCancelFmt(QStringLiteral("Папка \"%\" и все дочерние элементы будут удалены."),
                           {tbTree.fieldByName(QStringLiteral("name"))->asString()}))
            deleteFolder(id);
        return;
    }
    // Only a folder row at rest is deleted with its branch. One that is still being inserted or
    // edited goes on to the base class below.
    if (isHierarchical() && !table.isEmpty() && table.state() == TDataSetState::Browse
        && flagSet(table.findField(QStringLiteral("isFolder")))) {
        if (fmInterface && fmInterface->doMenuDelete(ownerForm, &table))
            return;
        if (AskOkCancelFmt(QStringLiteral("Папка \"%\" и все дочерние элементы будут удалены."),
                           {table.fieldByName(QStringLiteral("name"))->asString()}))
            deleteFolder(table.fieldByName(QStringLiteral("id"))->value());
        return;
    }
    TfrPage::deleteClick();
}

void TfrTable::moveToFolderClick()
{
    if (!canMoveToFolder || !isHierarchical())
        return;
    if (table.isEditing())
        table.post();
    TJValue rowId;
    QString title;
    if (treeFocused()) {
        // The row to move is fixed before the dialog opens, so it does not depend on where the
        // cursors stand when the dialog closes.
        rowId = selectedFolderId();
        if (rowId.isNull())
            return;
        title = TranslateFmt(QStringLiteral("Перенос папки \"%\""), {tbTree.fieldByName(QStringLiteral("name"))->asString()});
    } else {
        if (table.isEmpty())
            return;
        rowId = table.fieldByName(QStringLiteral("id"))->value();
        const QString name = table.fieldByName(QStringLiteral("name"))->asString();
        title = flagSet(table.findField(QStringLiteral("isFolder")))
            ? TranslateFmt(QStringLiteral("Перенос папки \"%\""), {name})
            : TranslateFmt(QStringLiteral("Перенос элемента \"%\""), {name});
    }
    TfmFrameFolderSelection dialog(this);
    dialog.setWindowTitle(title);
    {
        TControlsLock lock(tbTree);
        const TJValue selected = selectedFolderId();
        dialog.tbTree.close();
        dialog.tbTree.clearFields();
        // The dialog works on its own copy of the tree with the same fields, so browsing it does
        // not move this page's tree or its filter.
        for (int i = 0; i < tbTree.fieldCount(); ++i)
            dialog.tbTree.addField(tbTree.field(i)->fieldName(), tbTree.field(i)->dataType(), tbTree.field(i)->size());
        dialog.tbTree.SelfReferencedField = QStringLiteral("parent_id");
        dialog.tbTree.open();
        {
            // The copy loop runs through the whole tree dataset, and without the flag each step
            // would refilter the grid.
            TFlagScope busy(m_treeBusy, true);
            for (tbTree.first(); !tbTree.eof(); tbTree.next()) {
                dialog.tbTree.append();
                for (int i = 0; i < tbTree.fieldCount(); ++i)
                    dialog.tbTree.field(i)->setValue(tbTree.field(i)->value());
                dialog.tbTree.post();
            }
        }
        restoreTreeRow(selected);
        TJValue start = selected;
        if (fmInterface) {
            try {
                const QVariant stored = fmInterface->getValue(settingsKey(QStringLiteral("_move_to_folder_id")));
                // The dialog opens on the last target used, if one is stored. After a move to the
                // root the stored text is empty, so the currently selected folder is used instead.
                if (stored.isValid() && !stored.toString().isEmpty())
                    start = keyValue(stored.toString());
            } catch (const Error&) {
            }
        }
        treeList->setFocus();
        dialog.treeList->locateFolder(start);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A null target means the root and clears the row's parent.
    const TJValue target = dialog.treeList->currentFolderId();
    if (fmInterface) {
        try {
            // The target is remembered before the move, so it is kept even if the move is refused.
            // Failure to store it does not stop the move.
            fmInterface->putValue(settingsKey(QStringLiteral("_move_to_folder_id")), keyText(target));
        } catch (const Error&) {
        }
    }
    moveToFolder(rowId, target);
}

void TfrTable::pasteTableClick()
{
    if (table.active() && canInsert && canPasteTable)
        TfmTablePasteProgress::execute(grid);
}

void TfrTable::saveTableClick()
{
    const QString name = AskExportFileName(this);
    // An empty name means no file was chosen, and nothing is written.
    if (!name.isEmpty())
        saveTableTo(name);
}

bool TfrTable::saveTableTo(const QString& fileName)
{
    // The export is taken from the grid rather than the dataset, and an empty result from the
    // writer is reported as false.
    return !SaveExportTable(ExportTableOf(*grid), fileName, Translate(pageCaption)).isEmpty();
}

void TfrTable::expandClick(bool expand)
{
    // Without focus in the tree the command goes to the base page; with it, the folder tree is
    // expanded or collapsed and the grid stays as it is.
    if (!treeFocused()) {
        TfrPage::expandClick(expand);
        return;
    }
    if (expand)
        treeList->expandAll();
    else
        treeList->collapseAll();
}

} // namespace zx
