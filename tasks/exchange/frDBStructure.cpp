/*
 * Shows the database's tables as a two-level tree and copies names or a table's element template
 * from it. loadTables fills the top level from one query and gives each table a placeholder child,
 * so that its node can be opened. Opening a node or asking for its template text leads to
 * expandTable, which replaces the placeholder with the field names. Every item carries an id in
 * its data, and lookups go by that id. The connection has to be set before loadTables runs.
 */
#include "tasks/exchange/frDBStructure.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "tasks/exchange/ExchangePlanRules.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace zx {

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
const QString kPlaceholder = QStringLiteral("...");

// A null item gives 0, so the result of a failed index lookup can be passed straight in.
qint64 itemId(const QStandardItem* item)
{
    return item ? item->data(kIdRole).toLongLong() : 0;
}

QStandardItem* newItem(qint64 id, const QString& name)
{
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    item->setData(id, kIdRole);
    return item;
}
} // namespace

TfrDBStructure::TfrDBStructure(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frDBStructure"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    treeList = new QTreeView(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setHeaderHidden(true);
    treeList->setModel(m_model);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(treeList);

    popupMenu = new QMenu(this);
    mnCopy = popupMenu->addAction(Translate(QStringLiteral("Копировать")));
    mnCopy->setObjectName(QStringLiteral("mnCopy"));
    mnCopyAll = popupMenu->addAction(Translate(QStringLiteral("Копировать всё")));
    mnCopyAll->setObjectName(QStringLiteral("mnCopyAll"));
    connect(mnCopy, &QAction::triggered, this, [this] { Guarded([this] { mnCopyClick(); }); });
    connect(mnCopyAll, &QAction::triggered, this, [this] { Guarded([this] { mnCopyAllClick(); }); });
    connect(treeList, &QTreeView::customContextMenuRequested, this, &TfrDBStructure::popupMenuPopup);
    connect(treeList, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { Guarded([&] { treeListExpanded(index); }); });
}

TfrDBStructure::~TfrDBStructure() = default;

void TfrDBStructure::loadTables(qint64 tableId)
{
    if (m_loaded)
        return;
    if (!m_connection)
        throw Error(QStringLiteral("JClient is not defined (TfrDBStructure.loadTables)."));
    TJTable table;
    table.JClient = m_connection;
    // Each table comes back twice: table 7 gives (7, its name, null) and (-7, '...', 7). The cast
    // gives the null column a type that the second half of the union can match.
    table.SQL = {QStringLiteral(
        "select id, name, cast(null as integer) as parent_id from tbTable where tableType_id in (1,2,3,4,8) "
        "union all select -id, '...', id from tbTable where tableType_id in (1,2,3,4,8)")};
    table.selectFromDB(30);
    // The old tree is cleared only after the query has succeeded. If the query raises, the tree
    // and m_loaded stay as they were and the next call tries again.
    m_model->clear();
    std::map<qint64, QStandardItem*> tables;
    // Child rows are kept aside until all rows are read, because a union promises no order and a
    // child may arrive before its table.
    std::vector<std::pair<qint64, qint64>> placeholders;
    for (table.first(); !table.eof(); table.next()) {
        const TField* parent = table.fieldByName(QStringLiteral("parent_id"));
        const qint64 id = table.fieldByName(QStringLiteral("id"))->asLargeInt();
        if (parent->isNull())
            tables[id] = newItem(id, table.fieldByName(QStringLiteral("name"))->asString());
        else
            placeholders.emplace_back(id, parent->asLargeInt());
    }
    for (const auto& [id, item] : tables)
        m_model->appendRow(item);
    // Looked up with find, since the index operator would add a null item for an unknown parent.
    for (const auto& [id, parentId] : placeholders)
        if (const auto it = tables.find(parentId); it != tables.end())
            it->second->appendRow(newItem(id, kPlaceholder));
    // Sorts once, by the displayed name. Fields appended later are not sorted and keep the order
    // in which the query returns them.
    m_model->sort(0, Qt::AscendingOrder);
    m_loaded = true;
    locateTable(tableId);
}

QStandardItem* TfrDBStructure::tableItem(qint64 tableId) const
{
    // Only top-level rows are searched, so the id of a field or a placeholder finds nothing and
    // gives null.
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (QStandardItem* item = m_model->item(r); itemId(item) == tableId)
            return item;
    return nullptr;
}

bool TfrDBStructure::locateTable(qint64 tableId)
{
    QStandardItem* item = tableItem(tableId);
    if (!item)
        return false;
    treeList->setCurrentIndex(item->index());
    treeList->scrollTo(item->index());
    return true;
}

bool TfrDBStructure::expandTable(qint64 tableId)
{
    QStandardItem* item = tableItem(tableId);
    // A single child with the placeholder's text marks a table whose fields have not been read.
    // After the first reading this test fails, so later expansions cost no query.
    if (!item || item->rowCount() != 1 || item->child(0)->text() != kPlaceholder)
        return false;
    const QString name = item->text();
    // The name goes into the statement as it is: only a plain identifier may.
    if (!IsPlainSqlIdentifier(name))
        throw Error(TranslateFmt(QStringLiteral("Имя таблицы \"%\" недопустимо."), {name}));
    TJTable tbTemp;
    tbTemp.JClient = m_connection;
    // The condition is false for every row, so the answer carries the columns but no data.
    tbTemp.SQL = {QStringLiteral("select * from ") + name + QStringLiteral(" where 0=1")};
    tbTemp.selectFromDB(30);

    // The query is already done here, so a failure in it leaves the placeholder in place. The
    // focus is noted before the children are exchanged, and put back on the table if it was there.
    const qint64 current = focusedId();
    treeList->setUpdatesEnabled(false);
    // The destructor turns painting on again on every way out, including an exception while the
    // children are being built.
    struct Enable {
        QTreeView* tree;
        ~Enable() { tree->setUpdatesEnabled(true); }
    } enable{treeList};
    item->removeRow(0);
    for (int k = 0; k < tbTemp.fieldCount(); ++k) {
        const QString field = tbTemp.field(k)->fieldName();
        if (IsSystemSyncField(field))
            continue;
        // Table 12 gives its field at position 3 the id -12003. The position also counts the
        // skipped system fields, so ids may have gaps. They stay distinct between tables as long
        // as a table has no more than 1000 fields.
        item->appendRow(newItem(-(tableId * 1000) - k, field));
    }
    if (current == tableId)
        treeList->setCurrentIndex(item->index());
    return true;
}

void TfrDBStructure::treeListExpanded(const QModelIndex& index)
{
    // Only top-level nodes are tables; anything below them has nothing to read.
    if (!index.isValid() || index.parent().isValid())
        return;
    expandTable(itemId(m_model->itemFromIndex(index)));
}

qint64 TfrDBStructure::focusedId() const
{
    // With no current node the model returns a null item, which itemId turns into 0.
    return itemId(m_model->itemFromIndex(treeList->currentIndex()));
}

bool TfrDBStructure::focusedHasChildren() const
{
    const QStandardItem* item = m_model->itemFromIndex(treeList->currentIndex());
    // A table that has not been read yet counts as having children, because its placeholder is
    // one.
    return item && item->rowCount() > 0;
}

void TfrDBStructure::popupMenuPopup(const QPoint& at)
{
    // Decided anew at each opening, by the focused node; the position passed in only places the
    // menu.
    mnCopyAll->setVisible(focusedHasChildren());
    popupMenu->popup(treeList->viewport()->mapToGlobal(at));
}

void TfrDBStructure::mnCopyClick()
{
    const QStandardItem* item = m_model->itemFromIndex(treeList->currentIndex());
    if (item)
        QApplication::clipboard()->setText(item->text());
}

void TfrDBStructure::mnCopyAllClick()
{
    // This method can also be called without the menu, so the condition is tested again. A focused
    // field has no children and leaves the clipboard alone.
    if (!focusedHasChildren())
        return;
    QApplication::clipboard()->setText(templateText(focusedId()));
}

QString TfrDBStructure::templateText(qint64 tableId)
{
    QStandardItem* item = tableItem(tableId);
    if (!item)
        return {};
    // The result is ignored on purpose: false also means that the fields were read before, and
    // then they are there to use.
    expandTable(tableId);
    return ElementTemplateText(item->text(), childNames(tableId));
}

QStringList TfrDBStructure::childNames(qint64 tableId) const
{
    QStringList names;
    if (const QStandardItem* item = tableItem(tableId))
        for (int r = 0; r < item->rowCount(); ++r)
            names << item->child(r)->text();
    return names;
}

std::vector<TfrDBStructure::TRow> TfrDBStructure::rows() const
{
    std::vector<TRow> all;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QStandardItem* t = m_model->item(r);
        // Table rows come directly before their own children. A table that has not been opened
        // contributes its placeholder as a child row.
        all.push_back({itemId(t), t->text(), 0});
        for (int c = 0; c < t->rowCount(); ++c)
            all.push_back({itemId(t->child(c)), t->child(c)->text(), itemId(t)});
    }
    return all;
}

} // namespace zx
