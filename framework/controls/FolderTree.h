#pragma once

#include "core/wire/JValue.h"

#include <QColor>
#include <QTreeView>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zx {

class CurrentRowSync;
class DataSetModel;
class SelfRefTreeProxyModel;
class TDataSet;

// The folder tree of the folder dialogs: the rows of a folder table ("id",
// "parent_id", "name", optionally "isDeleted") as a tree without header that
// shows only the name, the root row (the one without id) holding the folders
// of the top level. Its current node and the table's cursor move together, so
// the table's current row is the chosen folder.
class TFolderTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderTreeView(TDataSet* table, QWidget* parent = nullptr);
    ~TFolderTreeView() override;

    TDataSet* table() const { return m_table; }
    DataSetModel* dataModel() const { return m_model; }
    SelfRefTreeProxyModel* treeModel() const { return m_tree; }

    // Makes the folder with the id current (the root row for Null or an id
    // no folder has) and shows it; false when the tree has no such row.
    bool locateFolder(const TJValue& id);
    // The "id" of the current row; Null for the root row or an empty tree.
    TJValue currentFolderId() const;
    // The "name" of the current row; empty for an empty tree.
    QString currentFolderName() const;
    // The picture number of the row under a view index (0 or 1).
    int imageIndexAt(const QModelIndex& index) const;
    // The width that shows the names of the open nodes whole, with their
    // levels, pictures, the frame and a scroll bar where one shows.
    int namesWidth() const;

    // Nodes whose name holds the text (any case) are drawn highlighted, as
    // the grids draw what the find box looks for.
    void setFindText(const QString& text);
    const QString& findText() const { return m_findText; }
    // The highlight of a node: lime, green while selected; invalid when the
    // node does not hold the find text.
    QColor findBackground(const QModelIndex& index, bool selected) const;

signals:
    // A double click on a node.
    void folderActivated();

private:
    void modelWasReset();

    TDataSet* m_table;
    DataSetModel* m_model;
    SelfRefTreeProxyModel* m_tree;
    CurrentRowSync* m_sync;
    QString m_findText;
};

// The parts every folder dialog shares: the white header with the folder
// picture and a bold title ("lbTop"), and the OK/Cancel row (OK is the
// default button, so Enter anywhere is OK).
QWidget* MakeFolderDialogHeader(QWidget* parent, QLabel*& title);
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

} // namespace zx
