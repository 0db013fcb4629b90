/*
 * Lets the user pick a target folder in a tree and moves the current row of the caller's list
 * there. The host supplies the folders and the interface that scopes both the rights check and the
 * remembered folder. Prepare loads the tree and places the cursor on the last target; it runs on
 * first show unless called before. OK checks the rights, moves the row, stores the target and
 * closes, in that order, so a refusal at either of the first two steps leaves the dialog open.
 */
#include "framework/dialogs/fmFolderSelection.h"

#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmFolderSelection::TfmFolderSelection(TJTable* dataSet, TFolderListHost* host, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_host(host)
{
    setObjectName(QStringLiteral("fmFolderSelection"));
    setSizeGripEnabled(true);
    resize(340, 420);
    tbTree.setTrackChanges(false);
    treeList = new TFolderTreeView(&tbTree, this);
    treeList->setObjectName(QStringLiteral("treeList"));
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(treeList, 1);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

TfmFolderSelection::~TfmFolderSelection()
{
    // The tree's models watch tbTree, which goes before the child widgets do.
    delete treeList;
    treeList = nullptr;
}

TfmManager* TfmFolderSelection::manager() const
{
    // An explicitly set manager wins, then the first registered one. With neither the result is
    // null, and the callers skip remembering the folder.
    if (settings)
        return settings;
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

QString TfmFolderSelection::moveCaption(const TDataSet& dataSet)
{
    const TField* isFolder = dataSet.findField(QStringLiteral("isFolder"));
    // A table without an isFolder field is treated as holding folders. With isFolder 0 and the
    // name "Bolt" the caption reads: Перенос элемента "Bolt".
    const bool folder = !isFolder || isFolder->value().toInt() != 0;
    const TField* name = dataSet.findField(QStringLiteral("name"));
    return Translate(folder ? QStringLiteral("Перенос папки ") : QStringLiteral("Перенос элемента ")) + QLatin1Char('"')
           + (name ? name->asString() : QString()) + QLatin1Char('"');
}

void TfmFolderSelection::prepare()
{
    if (!m_dataSet || !m_host)
        throw Error(QStringLiteral("Data set is not defined (TfmFolderSelection.prepare)."));
    // Set before the loading, so a load that raises isn't started again by the next show event.
    m_prepared = true;
    setWindowTitle(moveCaption(*m_dataSet));
    tbTree.close();
    // The connection must be in place before the host is called, since the host loads through this
    // table.
    tbTree.JClient = m_dataSet->JClient.get();
    m_host->loadFolderTree(tbTree);
    TJValue folder;
    if (TfmManager* m = manager()) {
        const TFmInterface* fi = m_host->folderInterface();
        const QVariant stored =
            m->getValue(fi ? fi->objectName() : QString(), QString(), QString::fromLatin1(kMoveToFolderId), QString());
        // A missing, non-numeric or non-positive setting leaves the folder null, so no remembered
        // folder is passed on.
        bool ok = false;
        const qint64 id = stored.toString().toLongLong(&ok);
        if (ok && id > 0)
            folder = TJValue(id);
    }
    treeList->locateFolder(folder);
}

void TfmFolderSelection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_prepared)
        Guarded([this] { prepare(); });
}

void TfmFolderSelection::btOkClick()
{
    if (!tbTree.active() || tbTree.isEmpty())
        return;
    const TJValue chosen = treeList->currentFolderId();
    // The root row has a null id, which the move request expects as 0.
    const qint64 folderId = chosen.isNull() ? 0 : chosen.toInt64();
    // Moving a row changes it, so the user needs the right to edit the list's
    // entity, as for any other change of a row.
    TFmInterface* fi = m_host->folderInterface();
    TAccessValidator& checker = validator ? *validator : accessValidator();
    // The check comes before the move, so a refusal raises while the row is still in its old
    // folder.
    checker.forInterface(fi, opEdit).check();
    m_dataSet->moveToFolder(int(folderId), 30);
    // Reached only after a successful move. A move to the root stores 0, which prepare later reads
    // as no remembered folder.
    if (TfmManager* m = manager())
        m->putValue(fi ? fi->objectName() : QString(), QString(), QString::fromLatin1(kMoveToFolderId),
                    QString::number(folderId));
    accept();
}

} // namespace zx
