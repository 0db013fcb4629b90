#pragma once

#include "core/wire/JValue.h"

#include <QSortFilterProxyModel>

namespace zx {

// The rows of a dataset model whose field equals a value ("parent_id = N"),
// as a page table shows the children of the record chosen above it. The field
// may be hidden. Without a field every row passes; a Null value passes the
// rows whose field is Null.
class FieldFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FieldFilterProxyModel(QObject* parent = nullptr);

    void setFieldFilter(const QString& fieldName, const TJValue& value);
    void clearFieldFilter() { setFieldFilter(QString(), TJValue()); }
    const QString& filterField() const { return m_field; }
    const TJValue& filterValue() const { return m_value; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_field;
    TJValue m_value;
    QString m_valueText;
};

} // namespace zx
