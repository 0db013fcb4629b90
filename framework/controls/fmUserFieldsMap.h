#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TDatabaseStructure;
class TSelection;
class TTableStructure;

// "Вставка поля таблицы": any database field reachable from a grid's query,
// through foreign keys too, as a reference the filter texts understand
// ("[Контрагент -> Наименование]").
class TfmUserFieldsMap : public QDialog {
    Q_OBJECT
public:
    enum TNodeKind { nkTable = 0, nkField = 1, nkForeignKey = 2 };
    enum TColumn { colName = 0, colGridColumn = 1, colTableAlias = 2 };

    // schema null: the selection's schema.
    explicit TfmUserFieldsMap(TSelection& selection, TDatabaseStructure* schema = nullptr, QWidget* parent = nullptr);
    ~TfmUserFieldsMap() override;

    // The reference chosen, empty when the user cancelled or chose a table.
    static QString selectField(TSelection& selection);

    // Rebuilds the tree, keeping open what was open.
    void buildTree();
    // Fills a table node or an opened foreign-key node with its fields.
    void addNodesForTableFields(QTreeWidgetItem* node);
    // The reference of the focused node; raises "Can not define table alias."
    QString buildReference() const;
    void setSearchText(const QString& text);
    // The paths of the open nodes: captions from the top down, joined by TAB.
    QStringList expandedPaths() const;

    QTreeWidget* TreeView = nullptr;
    QLineEdit* edSearch = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QString result;

private:
    void btOkClick();
    QTreeWidgetItem* addTableNode(TTableStructure* table, const QString& alias);
    QString nodePath(const QTreeWidgetItem* node) const;
    void nodeExpanded(QTreeWidgetItem* node);
    QString gridCaption(const QString& alias, const QString& field) const;

    TSelection& m_selection;
    TDatabaseStructure* m_schema;
    QStringList m_expanded;
    QTreeWidgetItem* m_mainNode = nullptr;
};

} // namespace zx
