#pragma once

#include "framework/forms/frPage.h"

#include <QIcon>
#include <QList>

class QSplitter;

namespace zx {

class TFilterPanel;
class TFolderTreeView;

// The detail-table page of a card: a grid over the page table with a filter
// bar, and, for tables kept in folders (a selection in tree mode), a folder
// tree beside it whose selected folder the grid shows. Every change stays in
// the page table until the owner saves.
class TfrTable : public TfrPage {
    Q_OBJECT
public:
    explicit TfrTable(QWidget* owner);
    ~TfrTable() override;

    QAction* mnNewFolder = nullptr;
    QAction* mnMoveToFolder = nullptr;
    QAction* mnPasteTable = nullptr;
    QAction* mnGroupPanel = nullptr;
    TFilterPanel* filterPanel = nullptr;
    GridView* grid = nullptr;
    TFolderTreeView* treeList = nullptr;
    QSplitter* Splitter = nullptr;
    // The folder tree: a top row for the page, then one row per folder.
    TJTable tbTree;

    bool canInsertFolder = true;
    bool canDeleteMark = true;
    bool canMoveToFolder = true;
    bool canPasteTable = true;
    bool firstLoad = true;
    QString gridSearchText;
    QString treeSearchText;

    // ---- TCardPage
    TCardPageKind pageKind() const override { return TCardPageKind::Table; }
    void prepare() override;
    void beforeLoad() override { applyFilter(); }
    void afterLoad() override { buildTree(); }
    void beforeSave() override;
    void saveSettings() override;
    void copyRowsFrom(TCardPage& source) override;
    bool recordUpdates() const override { return m_recordUpdates; }
    // Re-reads one record saved elsewhere into the page without marking it
    // changed; a record of another master stays out.
    void refreshRecord(const QString& key) override;
    bool hasTemplateRows() const override { return true; }
    // The columns a template keeps: those shown when saving, those the user
    // may fill when loading.
    QStringList templateColumns(bool forLoad) const;
    void saveTemplateRows(QDomElement& element) override;
    void loadTemplateRows(const QDomElement& element) override;
    // "<caption> (N поз.)" for a flat page of a card.
    void updateCaption() override;
    const QString& caption() const { return m_caption; }

    // ---- TCoverTarget
    void addDateFilter(const QString& fieldName, const QString& caption) override;
    void addDateIntervalFilter(const QString& fieldName, const QString& caption) override;
    void addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fmInterface,
                        const QString& nameField, const QString& where) override;
    void addActionToFilter(const QString& caption) override;
    void registerRecordUpdates() override { m_recordUpdates = true; }
    void setCanDeleteMark(bool on) override { canDeleteMark = on; }
    void setGridEditing(bool on) override { applyGridEditing(on); }

    bool gridEditingAllowed() const { return m_gridEditingAllowed; }
    bool isHierarchical() const;
    // The filter bar's condition into the selection (its parameters anew).
    void applyFilter();
    // The filter bar changed: the page alone is loaded again (a page bound to
    // no table only hears OnFilterPanelChange; its handlers refill it).
    void filterPanelFilterChange(QObject* sender);
    // For a page bound to no table: the page table is closed, takes the names,
    // types, sizes and formats of source's fields (calculated ones as plain
    // data) and opens empty.
    void defineFieldsFrom(const TDataSet& source);
    void buildTree();
    // The row-state picture of the current row: 3 deleted folder, 2 folder,
    // 1 deleted row, 0 otherwise.
    int pictureIndex() const;
    int pictureIndexAt(int row) const;

    // ---- Folders. The id of the folder selected in the tree; null for the
    // top row (the page itself).
    TJValue selectedFolderId() const;
    // The grid shows the rows of the folder (null: of the top).
    void selectFolder(const TJValue& folderId);
    // Each returns after the page table and the folder tree agree again.
    TJValue newFolder(const QString& name);
    void renameFolder(const TJValue& folderId, const QString& name);
    // The folder and every row under it, deepest first.
    void deleteFolder(const TJValue& folderId);
    // Raises when a folder would go into itself or one of its descendants.
    void moveToFolder(const TJValue& rowId, const TJValue& folderId);

    // ---- Commands with their dialogs.
    void newFolderClick();
    void moveToFolderClick();
    void editClick() override;
    void deleteClick() override;
    // The find box over the folder tree when it has the focus, else over the grid.
    void searchClick() override;
    void pasteTableClick();
    void saveTableClick() override;
    // Writes every row of the grid in the format the lower-cased extension
    // names (.xls spreadsheet, .xml, .htm/.html); any other extension shows
    // "Неверно указано расширение." and writes nothing. True when written.
    bool saveTableTo(const QString& fileName);
    // The folder tree's nodes when it has the focus, else the grid's groups.
    void expandClick(bool expand) override;

protected:
    void tableAfterInsert() override;
    void tableAfterScroll() override;
    void tableAfterChange() override { updateCaption(); }
    void decorateCell(const QModelIndex& index, TGridCellDrawArgs& args) override;

private:
    bool treeFocused() const;
    // Every row under the folder, each after its own descendants.
    QList<TJValue> descendantsOf(const TJValue& folderId);
    bool locateRow(TJTable& t, const TJValue& id);
    void restoreTreeRow(const TJValue& folderId);
    void treeScrolled();

    bool m_recordUpdates = false;
    bool m_gridEditingAllowed = false;
    bool m_treeBusy = false;
    bool m_folderFilterOn = false;
    TJValue m_folder;
    QString m_caption;
    QString m_pictureField;
    QList<QIcon> m_pictures;
};

} // namespace zx
