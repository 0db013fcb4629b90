#pragma once

#include "framework/grid/SelfRefTreeProxyModel.h"

#include <QIcon>
#include <QList>
#include <QSet>

#include <functional>

namespace zx {

class TDataSet;

// The tree of a tree list: the key/parent tree of a dataset with what the
// tree lists of the system add to it. Rules take the dataset model's row.
// - node pictures from an image list, chosen per node;
// - bold and grey nodes (a folder with documents, a disabled one);
// - children loaded when a node is first opened: a node the rule says may
//   have children shows the expand button until it has been opened once;
// - nodes dragged onto other nodes (a grouping tree), only within the tree;
// - a check box per node from an integer field, partly ticked as well.
class TTreeListModel : public SelfRefTreeProxyModel {
    Q_OBJECT
public:
    static const QString kNodeMimeType;

    using RowRule = std::function<bool(int dataSetRow)>;
    // The picture of a node: an index into the images, -1 for none.
    using ImageRule = std::function<int(int dataSetRow)>;
    using ChildLoader = std::function<void(const TJValue& key)>;
    // Whether a node may be dropped onto another (a Null target is the root),
    // and what the drop does; true when it was done.
    using DropHandler = std::function<bool(const TJValue& key, const TJValue& targetKey)>;

    explicit TTreeListModel(QObject* parent = nullptr);

    void setImages(QList<QIcon> images, ImageRule imageOf);
    // The column that shows the pictures: the one the tree is drawn in,
    // which the view moves to the first column shown.
    void setImageColumn(int column) { m_imageColumn = column; }
    int imageColumn() const { return m_imageColumn; }
    // The node's text in the tree column in place of its field's (a name
    // with what tells two alike apart); an empty rule leaves the field's.
    using TextRule = std::function<QString(int dataSetRow)>;
    void setNodeText(TextRule rule) { m_text = std::move(rule); }
    // A box in the tree column from an integer field: 1 ticked, 0 clear,
    // anything else (Null too) partly ticked, as a node some of whose
    // children are ticked. A click posts 1 or 0 to the record and tells
    // nodeChecked; what it means for the other nodes is the owner's.
    void setCheckField(const QString& fieldName) { m_checkField = fieldName; }
    const QString& checkField() const { return m_checkField; }
    void setBoldNodes(RowRule rule) { m_bold = std::move(rule); }
    void setGreyNodes(RowRule rule) { m_grey = std::move(rule); }
    // The loader appends the node's children to the dataset; it is called
    // once per node, after control is back in the event loop, since views
    // ask for children in the middle of their own layout.
    void setChildLoader(ChildLoader loader, RowRule mayHaveChildren);
    bool childrenLoaded(const QModelIndex& index) const;

    // Without a handler a drop makes the target the node's parent (its
    // parent field is set and the record posted).
    void setDragDropEnabled(bool on) { m_dragDrop = on; }
    bool dragDropEnabled() const { return m_dragDrop; }
    void setDropHandler(DropHandler handler) { m_drop = std::move(handler); }

    // The node's key as the dataset holds it.
    TJValue keyOf(const QModelIndex& index) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    void nodeChecked(const TJValue& key);

private:
    TDataSet* nodeDataSet() const;
    bool isCheckCell(const QModelIndex& index) const;
    bool mayLoad(const QModelIndex& index) const;
    // The dragged node of a drop from this model; invalid otherwise.
    QModelIndex draggedNode(const QMimeData* data) const;
    bool defaultDrop(const TJValue& key, const TJValue& targetKey);
    // Saves one field of the node with this key at once; a refusal is reported.
    bool writeNodeField(const TJValue& key, const QString& field, const TJValue& value);

    QList<QIcon> m_images;
    ImageRule m_imageOf;
    int m_imageColumn = 0;
    TextRule m_text;
    QString m_checkField;
    RowRule m_bold, m_grey;
    ChildLoader m_loader;
    RowRule m_mayHaveChildren;
    QSet<QString> m_loaded;
    bool m_dragDrop = false;
    DropHandler m_drop;
};

} // namespace zx
