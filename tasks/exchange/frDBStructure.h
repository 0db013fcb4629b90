#pragma once

#include "core/data/JTable.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace zx {

class TJTransport;

// The database's tables and their fields as a tree, beside an element's
// template: a table's fields are read the first time it is opened, and a
// table's element template is copied from its node.
class TfrDBStructure : public QWidget {
    Q_OBJECT
public:
    explicit TfrDBStructure(QWidget* parent = nullptr);
    ~TfrDBStructure() override;

    void setConnection(TJTransport* connection) { m_connection = connection; }

    // The tables (types 1, 2, 3, 4 and 8), once; then the cursor on tableId.
    void loadTables(qint64 tableId);
    // The cursor on a table's node; false when the tree has no such table.
    bool locateTable(qint64 tableId);
    // Reads a table's fields on its first expansion; false when it had
    // been read before or is no table. A failing query keeps the placeholder
    // and raises.
    bool expandTable(qint64 tableId);

    // The focused node: a table id, a field's (negative) id, 0 for none.
    qint64 focusedId() const;
    bool focusedHasChildren() const;
    // Copy and copy-all of the popup menu.
    void mnCopyClick();
    void mnCopyAllClick();
    // The template text of a table (its fields read first when needed).
    QString templateText(qint64 tableId);

    // The tree's rows: table rows have no parent, field rows their table's id.
    struct TRow {
        qint64 id = 0;
        QString name;
        qint64 parentId = 0; // 0: none
    };
    std::vector<TRow> rows() const;
    QStringList childNames(qint64 tableId) const;

    QTreeView* treeList = nullptr;
    QMenu* popupMenu = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnCopyAll = nullptr;

private:
    QStandardItem* tableItem(qint64 tableId) const;
    void treeListExpanded(const QModelIndex& index);
    void popupMenuPopup(const QPoint& at);

    TJTransport* m_connection = nullptr;
    QStandardItemModel* m_model = nullptr;
    bool m_loaded = false;
};

} // namespace zx
