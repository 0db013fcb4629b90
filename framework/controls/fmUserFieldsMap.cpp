/*
 * Builds a tree of the tables and fields a selection's query can reach and turns the focused node
 * into a bracketed text reference. Top-level nodes are tables; a foreign-key node gets the fields
 * of its referenced table when it is opened. Nodes carry their kind, table or field name and
 * alias, and filling, grid captions and the final reference read these back. A change of the
 * search text rebuilds the tree from scratch, with the open branches remembered by path. OK puts
 * the reference in result, which selectField returns after a modal run.
 */
#include "framework/controls/fmUserFieldsMap.h"

#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/TextHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace zx {

namespace {

// On a table or foreign-key node kTableRole holds the name of the table to list; on a plain field
// node it holds the field name, so check kKindRole before using it.
constexpr int kKindRole = Qt::UserRole;
constexpr int kTableRole = Qt::UserRole + 1;
// Lies outside TNodeKind (0 to 2). An item without data reads as 0, which is nkTable, so the
// placeholder needs a value of its own.
constexpr int kPlaceholder = -1;

const QString kFormName = QStringLiteral("fmUserFieldsMap");

TfmManager* manager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// Fields every synchronised table carries for the system's own use.
bool hiddenField(const TTableStructure& table, const TFieldStructure& field)
{
    if (table.isExternal)
        return false;
    static const QStringList hidden{QStringLiteral("id"), QStringLiteral("sync_unload"),
                                    QStringLiteral("sync_relation"), QStringLiteral("sync_updater")};
    if (hidden.contains(field.name, Qt::CaseInsensitive))
        return true;
    return table.tableType == TTableStructure::kDocumentTable && IsSameText(field.name, QStringLiteral("docNum"));
}

TDatabaseStructure* schemaOf(const TSelection& selection)
{
    // Tried first; when the selection's schema is of another type, the client behind its table
    // supplies one. When neither works the result is null and the tree stays empty.
    if (auto* s = dynamic_cast<TDatabaseStructure*>(const_cast<TSelectionSchema*>(selection.schema())))
        return s;
    if (TJTable* table = selection.table())
        if (auto* client = dynamic_cast<TJClient*>(table->JClient.get()))
            return &DatabaseStructureOf(*client);
    return nullptr;
}

} // namespace

TfmUserFieldsMap::TfmUserFieldsMap(TSelection& selection, TDatabaseStructure* schema, QWidget* parent)
    : QDialog(parent), m_selection(selection), m_schema(schema ? schema : schemaOf(selection))
{
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Вставка поля таблицы"));
    resize(520, 520);
    edSearch = new QLineEdit;
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setClearButtonEnabled(true);
    TreeView = new QTreeWidget;
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setColumnCount(3);
    TreeView->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Колонка таблицы"), QString()});
    // Hidden from the user but filled: addNodesForTableFields reads a node's alias from this
    // column to find grid captions and joins one level down.
    TreeView->setColumnHidden(colTableAlias, true);
    TreeView->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edSearch);
    layout->addWidget(TreeView, 1);
    layout->addLayout(buttons);

    connect(edSearch, &QLineEdit::textChanged, this, [this] { Guarded([this] { buildTree(); }); });
    connect(TreeView, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { Guarded([this, node] { nodeExpanded(node); }); });
    connect(TreeView, &QTreeWidget::itemActivated, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
    if (TfmManager* m = manager()) {
        m->addForm(this);
        m->loadPosition(kFormName, this, true);
    }
    buildTree();
}

TfmUserFieldsMap::~TfmUserFieldsMap()
{
    if (TfmManager* m = manager())
        m->deleteForm(this);
}

QString TfmUserFieldsMap::selectField(TSelection& selection)
{
    TfmUserFieldsMap dialog(selection);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.result;
}

void TfmUserFieldsMap::setSearchText(const QString& text)
{
    edSearch->setText(text);
}

QString TfmUserFieldsMap::nodePath(const QTreeWidgetItem* node) const
{
    // Each caption goes in front of those found before it, so the path reads from the top down.
    // The same text is the key looked up in m_expanded after a rebuild.
    QStringList parts;
    for (; node; node = node->parent())
        parts.prepend(node->text(colName));
    return parts.join(u'\t');
}

QStringList TfmUserFieldsMap::expandedPaths() const
{
    QStringList out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
        if (node->isExpanded())
            out << nodePath(node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
        walk(TreeView->topLevelItem(i));
    return out;
}

QTreeWidgetItem* TfmUserFieldsMap::addTableNode(TTableStructure* table, const QString& alias)
{
    auto* node = new QTreeWidgetItem(TreeView);
    node->setText(colName, table->getCaption());
    node->setText(colTableAlias, alias);
    // Kind, table name and alias must be on the node before addNodesForTableFields runs, as it
    // takes its input from the node.
    node->setData(0, kKindRole, int(nkTable));
    node->setData(0, kTableRole, table->name);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    addNodesForTableFields(node);
    node->setExpanded(true);
    return node;
}

void TfmUserFieldsMap::buildTree()
{
    // Must happen before clear() destroys the items. An empty tree has nothing to record, so the
    // paths taken earlier are kept.
    if (TreeView->topLevelItemCount())
        m_expanded = expandedPaths();
    const QSignalBlocker block(TreeView);
    TreeView->clear();
    // clear() has deleted the item this pointed to, and buildReference compares against it.
    m_mainNode = nullptr;
    if (!m_schema)
        return;
    const QString mainAlias = TSelection::GetMainTableAlias(m_selection.from);
    try {
        if (TTableStructure* t = m_schema->findTable(TSelection::GetMainTableName(m_selection.from)))
            m_mainNode = addTableNode(t, mainAlias);
    } catch (const Error&) {
        m_mainNode = nullptr;
    }
    QStringList seen;
    for (int i = 0; i < m_selection.getColumnCount(); ++i) {
        const QString expression = m_selection.getColumn(i)->expression;
        if (!TSelection::IsSimpleColumn(expression))
            continue;
        const QString alias = TSelection::GetColumnTable(expression);
        if (alias.isEmpty() || seen.contains(alias, Qt::CaseInsensitive))
            continue;
        seen << alias;
        // With a main node, joined tables are reached through foreign keys and get no node of
        // their own. Without one they become top-level nodes, and just the main alias is skipped,
        // because its lookup has already failed.
        if (m_mainNode && (IsSameText(alias, mainAlias) || m_selection.findLeftJoin(alias)))
            continue;
        if (!m_mainNode && IsSameText(alias, mainAlias))
            continue;
        try {
            if (TTableStructure* t = m_schema->findTable(m_selection.getTableForAlias(alias)))
                addTableNode(t, alias);
        } catch (const Error&) {
            // A table the schema does not know is left out.
        }
    }
}

QString TfmUserFieldsMap::gridCaption(const QString& alias, const QString& field) const
{
    if (alias.isEmpty())
        return QString();
    const QString expression = alias + u'.' + field;
    for (int i = 0; i < m_selection.getColumnCount(); ++i) {
        const TSelectionColumn* c = m_selection.getColumn(i);
        if (IsSameText(c->expression.trimmed(), expression))
            return GetColumnFullCaption(*c);
    }
    return QString();
}

void TfmUserFieldsMap::addNodesForTableFields(QTreeWidgetItem* node)
{
    const int kind = node->data(0, kKindRole).toInt();
    if (kind != nkTable && kind != nkForeignKey)
        throw Error(QStringLiteral("Unknown node data (TfmUserFieldsMap.addNodesForTableFields)."));
    // Looked up before the children are removed: if findTable throws, the placeholder stays and
    // the next opening tries again. A null result leaves the node empty.
    TTableStructure* table = m_schema ? m_schema->findTable(node->data(0, kTableRole).toString()) : nullptr;
    qDeleteAll(node->takeChildren());
    if (!table)
        return;
    const QString search = edSearch->text().trimmed();
    const QString parentAlias = node->text(colTableAlias);
    for (const auto& f : table->fields) {
        if (hiddenField(*table, *f))
            continue;
        const QString caption = f->getCaption();
        const TFKConstraint* fk = f->getFKConstraint();
        // A foreign key stays even when its caption does not match, because matching fields may
        // lie behind it; the green background below marks the real matches.
        if (!search.isEmpty() && !fk && !caption.contains(search, Qt::CaseInsensitive))
            continue;
        auto* child = new QTreeWidgetItem(node);
        child->setText(colName, caption);
        child->setText(colGridColumn, gridCaption(parentAlias, f->name));
        if (!search.isEmpty() && caption.contains(search, Qt::CaseInsensitive))
            child->setBackground(colName, QColor(0x00, 0xFF, 0x00));
        if (!fk) {
            child->setData(0, kKindRole, int(nkField));
            child->setData(0, kTableRole, f->name);
            child->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
            continue;
        }
        child->setData(0, kKindRole, int(nkForeignKey));
        child->setData(0, kTableRole, fk->refTable);
        child->setIcon(0, style()->standardIcon(QStyle::SP_FileLinkIcon));
        // When the query already joins the referenced table through this field, the child takes
        // that join's alias, so the fields below it can show grid captions. Otherwise the alias
        // stays empty and gridCaption returns nothing for them.
        for (const TLeftJoin& j : m_selection.leftJoins())
            if (IsSameText(j.parentAlias, parentAlias) && IsSameText(j.parentField, f->name)
                && IsSameText(j.keyField, fk->refFields.trimmed())) {
                child->setText(colTableAlias, j.alias);
                break;
            }
        // Gives the node its expand arrow without listing the referenced table. Filling it at once
        // would never end for a table whose foreign key points to itself.
        auto* placeholder = new QTreeWidgetItem(child, {QStringLiteral("...")});
        placeholder->setData(0, kKindRole, kPlaceholder);
        // Recursion goes only as deep as the recorded paths. The caption must already be set, as
        // nodePath reads it.
        if (m_expanded.contains(nodePath(child))) {
            addNodesForTableFields(child);
            child->setExpanded(true);
        }
    }
}

void TfmUserFieldsMap::nodeExpanded(QTreeWidgetItem* node)
{
    if (node->data(0, kKindRole).toInt() != nkForeignKey || node->childCount() == 0)
        return;
    if (node->child(0)->data(0, kKindRole).toInt() == kPlaceholder)
        addNodesForTableFields(node);
}

QString TfmUserFieldsMap::buildReference() const
{
    const QTreeWidgetItem* node = TreeView->currentItem();
    if (!node || !node->parent())
        return QString();
    QStringList parts;
    const QTreeWidgetItem* top = node;
    for (const QTreeWidgetItem* n = node; n; n = n->parent()) {
        const int kind = n->data(0, kKindRole).toInt();
        // The table's caption and the placeholder are not added, so a focused "..." gives the
        // reference of its foreign key.
        if (kind == nkField || kind == nkForeignKey)
            parts.prepend(n->text(colName));
        top = n;
    }
    QString text = parts.join(QStringLiteral(" -> "));
    // Outside the main table the reference must name its alias, and does so through the first
    // child that has a grid column: column Договор.Номер and field Сумма give
    // [TABLE_ALIAS({Договор.Номер}) | Сумма].
    if (top != m_mainNode) {
        QString column;
        for (int i = 0; i < top->childCount() && column.isEmpty(); ++i)
            column = top->child(i)->text(colGridColumn);
        if (column.isEmpty())
            throw Error(QStringLiteral("Can not define table alias."));
        text = QStringLiteral("TABLE_ALIAS({") + column + QStringLiteral("}) | ") + text;
    }
    return u'[' + text + u']';
}

void TfmUserFieldsMap::btOkClick()
{
    // If buildReference throws, accept() is not reached and the dialog stays open.
    result = buildReference();
    accept();
}

} // namespace zx
