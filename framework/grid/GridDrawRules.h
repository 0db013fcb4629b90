#pragma once

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridItemDelegate.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QModelIndex;

namespace zx {

class GridView;

// The rules a grid draws its cells and captions by, in the order they run on
// a cell: a required cell left empty is pink, a row may be bold, a picture
// column shows the picture its value picks; then a form's own cell rule;
// then the focused row's shading and the find highlight. Forms' caption
// rules go by field name, so that they may be set before the data arrive.
//
// Columns are the grid's model columns, named as the grid names them.
class GridDrawRules {
public:
    explicit GridDrawRules(const GridView& view);

    void setCellHook(TGridCellDrawHook hook) { m_cellHook = std::move(hook); }
    void setHeaderHook(const QString& name, TGridHeaderDrawHook hook);
    // Gives the header the caption rules, or none while no column has one.
    void installHeaderHook(BandedHeaderView& header) const;
    void setRequired(const QString& name, bool required);
    void setPictures(const QString& name, const QList<QIcon>& pictures);
    void setFindText(const QString& text) { m_findText = text; }
    const QString& findText() const { return m_findText; }
    void setBoldRows(std::function<bool(int dataSetRow)> rule) { m_boldRows = std::move(rule); }

    bool hasPictures(int column) const { return !columnInfo(column).pictures.isEmpty(); }
    // The grid's columns were replaced or redefined.
    void forgetColumns() { m_columnInfo.clear(); }

    void decide(const QModelIndex& index, TGridCellDrawArgs& args) const;

private:
    // What the rules need of a column, gathered once per set of columns: a
    // cell is decided on every paint.
    struct ColumnInfo {
        bool required = false;
        bool graphic = false;
        QList<QIcon> pictures;
    };
    const ColumnInfo& columnInfo(int column) const;

    const GridView& m_view;
    TGridCellDrawHook m_cellHook;
    QHash<QString, TGridHeaderDrawHook> m_headerHooks; // by lower-case name
    QHash<QString, bool> m_required;                    // by lower-case name
    QHash<QString, QList<QIcon>> m_pictures;            // by lower-case name
    QString m_findText;
    std::function<bool(int)> m_boldRows;
    mutable std::vector<ColumnInfo> m_columnInfo;
};

} // namespace zx
