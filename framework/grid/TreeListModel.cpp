#include "framework/grid/TreeListModel.h"

#include "framework/grid/DataSetModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QFont>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QTimer>

namespace zx {

const QString TTreeListModel::kNodeMimeType = QStringLiteral("application/x-zx-treelist-node");

TTreeListModel::TTreeListModel(QObject* parent) : SelfRefTreeProxyModel(parent) {}

void TTreeListModel::setImages(QList<QIcon> images, ImageRule imageOf)
{
    m_images = std::move(images);
    m_imageOf = std::move(imageOf);
}

void TTreeListModel::setChildLoader(ChildLoader loader, RowRule mayHaveChildren)
{
    m_loader = std::move(loader);
    m_mayHaveChildren = std::move(mayHaveChildren);
    m_loaded.clear();
}

TDataSet* TTreeListModel::nodeDataSet() const
{
    const auto* model = qobject_cast<const DataSetModel*>(sourceModel());
    return model ? model->dataSet() : nullptr;
}

bool TTreeListModel::isCheckCell(const QModelIndex& index) const
{
    return !m_checkField.isEmpty() && index.isValid() && index.column() == m_imageColumn;
}

TJValue TTreeListModel::keyOf(const QModelIndex& index) const
{
    const int row = dataSetRowOf(index);
    TDataSet* ds = nodeDataSet();
    if (row < 0 || !ds || !ds->active() || row >= ds->recordCount())
        return {};
    TField* field = ds->findField(keyField());
    return field ? field->valueAt(ds->recordAt(row)) : TJValue();
}

QVariant TTreeListModel::data(const QModelIndex& index, int role) const
{
    const int row = dataSetRowOf(index);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == m_imageColumn && m_text && row >= 0)
            return m_text(row);
        break;
    case Qt::CheckStateRole:
        if (isCheckCell(index) && row >= 0) {
            TDataSet* ds = nodeDataSet();
            const TField* field = ds && ds->active() && row < ds->recordCount() ? ds->findField(m_checkField) : nullptr;
            if (!field)
                break;
            const TBookmark rec = ds->recordAt(row);
            const qint64 value = field->isNullAt(rec) ? -1 : field->intAt(rec);
            return value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == m_imageColumn && m_imageOf && row >= 0) {
            const int image = m_imageOf(row);
            if (image >= 0 && image < m_images.size())
                return m_images[image];
        }
        break;
    case Qt::FontRole:
        if (m_bold && row >= 0 && m_bold(row)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        break;
    case Qt::ForegroundRole:
        if (m_grey && row >= 0 && m_grey(row))
            return QPalette().color(QPalette::Disabled, QPalette::Text);
        break;
    default:
        break;
    }
    return SelfRefTreeProxyModel::data(index, role);
}

Qt::ItemFlags TTreeListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = SelfRefTreeProxyModel::flags(index);
    // A leaf may still get children: loaded ones, or a node dropped on it.
    if (m_dragDrop || mayLoad(index))
        f &= ~Qt::ItemNeverHasChildren;
    if (m_dragDrop) {
        f |= Qt::ItemIsDropEnabled;
        if (index.isValid())
            f |= Qt::ItemIsDragEnabled;
    }
    // The box is what a click changes, never the text beside it.
    if (isCheckCell(index))
        f = (f | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled) & ~Qt::ItemIsEditable;
    return f;
}

bool TTreeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !isCheckCell(index))
        return SelfRefTreeProxyModel::setData(index, value, role);
    const TJValue key = keyOf(index);
    if (key.isNull() || !writeNodeField(key, m_checkField, TJValue(value.toInt() == Qt::Checked ? 1 : 0)))
        return false;
    emit nodeChecked(key);
    return true;
}

bool TTreeListModel::mayLoad(const QModelIndex& index) const
{
    if (!m_loader || !index.isValid() || index.model() != this)
        return false;
    const QString key = keyTextOf(index);
    if (key.isNull() || m_loaded.contains(key))
        return false;
    // Children already in the dataset are the node's children.
    if (SelfRefTreeProxyModel::hasChildren(index))
        return false;
    const int row = dataSetRowOf(index);
    return !m_mayHaveChildren || (row >= 0 && m_mayHaveChildren(row));
}

bool TTreeListModel::childrenLoaded(const QModelIndex& index) const
{
    return m_loaded.contains(keyTextOf(index));
}

bool TTreeListModel::hasChildren(const QModelIndex& parent) const
{
    return SelfRefTreeProxyModel::hasChildren(parent) || mayLoad(parent);
}

bool TTreeListModel::canFetchMore(const QModelIndex& parent) const
{
    return mayLoad(parent);
}

void TTreeListModel::fetchMore(const QModelIndex& parent)
{
    if (!mayLoad(parent))
        return;
    m_loaded.insert(keyTextOf(parent));
    const TJValue key = keyOf(parent);
    // The rows appended reset the tree: not under the caller's feet.
    QTimer::singleShot(0, this, [this, key] {
        if (m_loader)
            m_loader(key);
    });
}

QStringList TTreeListModel::mimeTypes() const
{
    return {kNodeMimeType};
}

QMimeData* TTreeListModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.model() != this)
            continue;
        const QString key = keyTextOf(index);
        if (key.isNull())
            continue;
        auto* mime = new QMimeData;
        // The model's address keeps nodes of another tree out.
        mime->setData(kNodeMimeType,
                      QByteArray::number(quintptr(this)) + '\n' + key.toUtf8());
        return mime;
    }
    return nullptr;
}

QModelIndex TTreeListModel::draggedNode(const QMimeData* data) const
{
    if (!data || !data->hasFormat(kNodeMimeType))
        return {};
    const QByteArray bytes = data->data(kNodeMimeType);
    const qsizetype nl = bytes.indexOf('\n');
    if (nl < 0 || bytes.left(nl) != QByteArray::number(quintptr(this)))
        return {};
    return indexOfKeyText(QString::fromUtf8(bytes.mid(nl + 1)));
}

bool TTreeListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex& parent) const
{
    if (!m_dragDrop || action != Qt::MoveAction)
        return false;
    const QModelIndex node = draggedNode(data);
    if (!node.isValid())
        return false;
    const QModelIndex target = parent.siblingAtColumn(0);
    // Not onto itself or into its own subtree, and not where it already is.
    for (QModelIndex p = target; p.isValid(); p = p.parent())
        if (p == node.siblingAtColumn(0))
            return false;
    return node.parent() != target;
}

bool TTreeListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const TJValue key = keyOf(draggedNode(data));
    const TJValue target = parent.isValid() ? keyOf(parent) : TJValue();
    return m_drop ? m_drop(key, target) : defaultDrop(key, target);
}

bool TTreeListModel::defaultDrop(const TJValue& key, const TJValue& targetKey)
{
    return writeNodeField(key, parentField(), targetKey);
}

bool TTreeListModel::writeNodeField(const TJValue& key, const QString& field, const TJValue& value)
{
    TDataSet* ds = nodeDataSet();
    if (!ds || !ds->active())
        return false;
    try {
        if (ds->isEditing())
            ds->post();
        if (!ds->locate(keyField(), key))
            return false;
        ds->edit();
        ds->fieldByName(field)->setValue(value);
        ds->post();
    } catch (...) {
        if (ds->isEditing())
            ds->cancel();
        ReportDataSetError(std::current_exception());
        return false;
    }
    return true;
}

} // namespace zx
