#include "framework/grid/FieldFilterProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/DataSetModel.h"

namespace zx {

FieldFilterProxyModel::FieldFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // An edit that changes the field moves the row in or out at once.
    setDynamicSortFilter(true);
}

void FieldFilterProxyModel::setFieldFilter(const QString& fieldName, const TJValue& value)
{
    m_field = fieldName;
    m_value = value;
    // Compared as texts, so an integer value finds a key stored as a float.
    m_valueText = value.isNull() ? QString() : value.toString();
    invalidateFilter();
}

bool FieldFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_field.isEmpty() || sourceParent.isValid())
        return true;
    const auto* model = qobject_cast<const DataSetModel*>(sourceModel());
    const TDataSet* ds = model ? model->dataSet() : nullptr;
    if (!ds || !ds->active() || sourceRow >= ds->recordCount())
        return false;
    const TField* field = ds->findField(m_field);
    if (!field)
        return false;
    const TJValue value = field->valueAt(ds->recordAt(sourceRow));
    if (value.isNull() || m_value.isNull())
        return value.isNull() && m_value.isNull();
    return value.toString() == m_valueText;
}

} // namespace zx
