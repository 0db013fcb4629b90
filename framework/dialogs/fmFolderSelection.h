#pragma once

#include "core/data/JTable.h"

#include <QDialog>

class QPushButton;

namespace zx {

class TAccessValidator;
class TFmInterface;
class TFolderTreeView;
class TfmManager;

// What the move dialog needs of the list form that opens it.
class TFolderListHost {
public:
    virtual ~TFolderListHost() = default;
    // The list's entity interface: the scope of the remembered folder and of
    // the rights the move is checked against.
    virtual TFmInterface* folderInterface() const = 0;
    // Loads the folders of the list's table, with the root row named after
    // the table, into the tree table (its connection is set already).
    virtual void loadFolderTree(TJTable& tree) = 0;
};

// Moves the current row of a list (an element or a folder) into a folder
// chosen in a tree; the move is a server request checked as an edit of the
// list's entity.
class TfmFolderSelection : public QDialog {
    Q_OBJECT
public:
    // dataSet: the list's table, whose current row moves.
    TfmFolderSelection(TJTable* dataSet, TFolderListHost* host, QWidget* parent = nullptr);
    ~TfmFolderSelection() override;

    // The caption, the folder tree and the folder chosen last time; raises the
    // loader's error.
    void prepare();
    // Moves the row into the current folder (0 for the root row), remembers
    // the folder and closes with OK; a refusal raises and keeps the row where
    // it was.
    void btOkClick();

    // "Перенос папки " or "Перенос элемента " and the row's name in quotes.
    static QString moveCaption(const TDataSet& dataSet);
    // The settings name of the folder chosen last.
    static constexpr char kMoveToFolderId[] = "move_to_folder_id";

    TJTable tbTree;
    TFolderTreeView* treeList = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The rights checker and the settings; the program's own unless a test
    // sets others.
    TAccessValidator* validator = nullptr;
    TfmManager* settings = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfmManager* manager() const;

    TJTable* m_dataSet;
    TFolderListHost* m_host;
    bool m_prepared = false;
};

} // namespace zx
