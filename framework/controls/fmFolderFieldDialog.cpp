#include "framework/controls/fmFolderFieldDialog.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/FolderTree.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmFolderFieldDialog::TfmFolderFieldDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFolderFieldDialog"));
    setWindowTitle(QStringLiteral("Выбор папки"));
    resize(320, 400);
    tbTree.setTrackChanges(false);
    treeList = new TFolderTreeView(&tbTree, this);
    treeList->setObjectName(QStringLiteral("treeList"));
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeList);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(treeList, &TFolderTreeView::folderActivated, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

TfmFolderFieldDialog::~TfmFolderFieldDialog()
{
    // The tree's models watch tbTree, which goes before the child widgets do.
    delete treeList;
    treeList = nullptr;
}

void TfmFolderFieldDialog::setup(TJTable* target, const QString& tableName, const QString& idField,
                                 const QString& nameField, const QString& rootCaption, bool showDeleted)
{
    m_target = target;
    m_tableName = tableName;
    m_idField = idField;
    m_nameField = nameField;
    m_rootCaption = rootCaption;
    m_showDeleted = showDeleted;
    m_loaded = false;
}

void TfmFolderFieldDialog::loadTree()
{
    if (!m_target)
        throw Error(QStringLiteral("Target is not defined (TfmFolderFieldDialog.loadTree)."));
    m_loaded = true;
    tbTree.close();
    tbTree.JClient = m_target->JClient.get();
    tbTree.SQL = {FolderChooserSQL(m_tableName, m_rootCaption, m_showDeleted)};
    tbTree.selectFromDB(30);
    tbTree.setSortFields(QStringLiteral("name"));
    TJValue current;
    if (m_target->active() && !m_target->isEmpty())
        if (const TField* f = m_target->findField(m_idField))
            current = f->value();
    treeList->locateFolder(current);
}

void TfmFolderFieldDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A failed load leaves the chooser empty; the user is told why.
    if (!m_loaded)
        Guarded([this] { loadTree(); });
}

void TfmFolderFieldDialog::btOkClick()
{
    if (!m_target)
        throw Error(QStringLiteral("Target is not defined (TfmFolderFieldDialog.btOkClick)."));
    // An empty chooser (its load failed) has nothing to choose.
    if (!tbTree.active() || tbTree.isEmpty())
        return;
    const TJValue id = treeList->currentFolderId();
    const QString name = id.isNull() ? QString() : treeList->currentFolderName();
    if (m_target->isEmpty())
        m_target->append();
    else if (!m_target->isEditing())
        m_target->edit();
    m_target->fieldByName(m_idField)->setValue(id);
    m_target->fieldByName(m_nameField)->setAsString(name);
    accept();
}

bool TfmFolderFieldDialog::execute(TJTable* target, const QString& tableName, const QString& idField,
                                   const QString& nameField, const QString& rootCaption, bool showDeleted)
{
    TfmFolderFieldDialog dialog;
    dialog.setup(target, tableName, idField, nameField, rootCaption, showDeleted);
    return dialog.exec() == QDialog::Accepted;
}

bool TfmFolderFieldDialog::chooseFolder(const QString& tableName, const QString& rootCaption, bool showDeleted,
                                        TJTransport* connection, qint64& folderId, QString& folderName)
{
    TJTable folder;
    folder.setTrackChanges(false);
    folder.JClient = connection;
    folder.addField(QStringLiteral("id"), TFieldType::Integer);
    folder.addField(QStringLiteral("name"), TFieldType::String, 1000);
    folder.open();
    folder.append();
    if (folderId >= 1) {
        folder.fieldByName(QStringLiteral("id"))->setAsInteger(folderId);
        folder.fieldByName(QStringLiteral("name"))->setAsString(folderName);
    }
    folder.post();
    if (!execute(&folder, tableName, QStringLiteral("id"), QStringLiteral("name"), rootCaption, showDeleted))
        return false;
    if (folder.isEditing())
        folder.post();
    const TField* id = folder.fieldByName(QStringLiteral("id"));
    folderId = id->isNull() ? 0 : id->value().toInt64();
    folderName = folder.fieldByName(QStringLiteral("name"))->asString();
    return true;
}

} // namespace zx
