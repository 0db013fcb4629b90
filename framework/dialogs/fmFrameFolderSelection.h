#pragma once

#include "core/data/JTable.h"

#include <QDialog>

class QPushButton;

namespace zx {

class TFolderTreeView;

// The folder tree of the table page's move: the page sets the caption, fills
// tbTree, shows it modally and reads the tree's current row on OK.
class TfmFrameFolderSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfmFrameFolderSelection(QWidget* parent = nullptr);
    ~TfmFrameFolderSelection() override;

    TJTable tbTree;
    TFolderTreeView* treeList = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
