#include "framework/forms/frTreeList.h"

#include "framework/base/FmInterface.h"
#include "framework/forms/PageRows.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/TreeListView.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zx {

TfrTreeList::TfrTreeList(QWidget* owner) : TfrPage(owner)
{
    addRecordTools();
    mnSaveTable = addTool(QStringLiteral("mnSaveTable"), QStringLiteral("Сохранить таблицу..."));
    toolBar->addSeparator();
    addViewTools();

    mirror(mnInsert);
    mirror(mnEdit);
    mirror(mnDelete);

    treeList = new TTreeListView(this);
    treeList->setTreeDataSet(&table, table.KeyField, m_parentField);
    setView(treeList);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(toolBar);
    box->addWidget(treeList, 1);

    installKeys();

    connectTools();
}

TfrTreeList::~TfrTreeList()
{
    // The view watches the table, which goes before the child widgets would.
    delete treeList;
    treeList = nullptr;
    m_view = nullptr;
}

void TfrTreeList::setParentField(const QString& parentField)
{
    m_parentField = parentField;
    // The server gives new rows their keys in parent order only when the
    // table knows which field points to the parent row.
    table.SelfReferencedField = parentField;
    treeList->setTreeDataSet(&table, table.KeyField, m_parentField);
    treeList->setLayoutModel(&m_layout);
}

void TfrTreeList::bindSelection(TSelection* sel, TJTransport* connection, TDataSet* masterTable,
                                const QString& masterKeyField)
{
    TfrPage::bindSelection(sel, connection, masterTable, masterKeyField);
    setParentField(m_parentField);
}

void TfrTreeList::prepare()
{
    hideButtonsByFlags();
    prepareView();
}

void TfrTreeList::beforeLoad()
{
    if (!m_selection)
        return;
    m_selection->clearParams();
    m_selection->additionalWhere.clear();
}

void TfrTreeList::beforeSave()
{
    // A row left in the editor would otherwise miss the card's post.
    if (table.isEditing())
        table.post();
}

void TfrTreeList::copyRowsFrom(TCardPage& source)
{
    auto* from = dynamic_cast<TfrTreeList*>(&source);
    if (!from || !m_gridEditing || !table.active())
        return;
    CopyRows(table, from->table, DuplicateFields(m_layout, m_selection), m_parentField);
}

bool TfrTreeList::saveTableTo(const QString& fileName)
{
    TTabTextOptions options;
    options.indentLevels = true;
    const QString text = ExportTabText(ExportTableOf(*treeList), options);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\"."), {fileName}));
    file.write(text.toUtf8());
    return true;
}

void TfrTreeList::saveTableClick()
{
    const QString name = QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Сохранить как")), QString(),
                                                      Translate(QStringLiteral("Текстовые файлы (*.txt)")));
    if (name.isEmpty())
        return;
    saveTableTo(name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".txt"));
}

} // namespace zx
