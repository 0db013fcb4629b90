/*
 * Builds a resizable modal window with a folder tree over its own table and an OK/Cancel row above
 * it; the buttons only close it, so the caller reads the choice from the tree.
 */
#include "framework/dialogs/fmFrameFolderSelection.h"

#include "core/gui/FormTranslator.h"
#include "framework/controls/FolderTree.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmFrameFolderSelection::TfmFrameFolderSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFrameFolderSelection"));
    setSizeGripEnabled(true);
    resize(340, 420);
    tbTree.setTrackChanges(false);
    treeList = new TFolderTreeView(&tbTree, this);
    treeList->setObjectName(QStringLiteral("treeList"));
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(treeList, 1);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

// Deleting treeList here also takes it off the dialog's child list, so the base destructor does
// not delete it a second time.
TfmFrameFolderSelection::~TfmFrameFolderSelection()
{
    // The tree's models watch tbTree, which goes before the child widgets do.
    delete treeList;
    treeList = nullptr;
}

} // namespace zx
