/*
 * Decides how a grid's cells look and which hook draws a caption. Settings made by field name are
 * folded to lower case and resolved into one ColumnInfo per model column, on the first use after a
 * change; the setters that affect this cache clear it. decide then changes the args it is given
 * step by step, and since a later step sees and may override what earlier ones left, their order
 * settles which colour wins.
 */
#include "framework/grid/GridDrawRules.h"

#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/GroupingProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/GuiCommon.h"

#include <QAbstractItemModel>
#include <QPalette>

namespace zx {

GridDrawRules::GridDrawRules(const GridView& view)
    : m_view(view)
{
}

void GridDrawRules::setHeaderHook(const QString& name, TGridHeaderDrawHook hook)
{
    if (hook)
        m_headerHooks.insert(name.toLower(), std::move(hook));
    else
        m_headerHooks.remove(name.toLower());
}

void GridDrawRules::installHeaderHook(BandedHeaderView& header) const
{
    if (m_headerHooks.isEmpty()) {
        header.setHeaderDrawHook(nullptr);
        return;
    }
    // The lambda looks the hook up each time it is called, so a hook replaced later applies
    // without another install. It holds this, so the rules must stay alive as long as the header
    // may call it.
    header.setHeaderDrawHook([this](TGridHeaderDrawArgs& args) {
        const auto it = m_headerHooks.constFind(m_view.columnName(args.column).toLower());
        if (it != m_headerHooks.cend() && *it)
            (*it)(args);
    });
}

void GridDrawRules::setRequired(const QString& name, bool required)
{
    m_required.insert(name.toLower(), required);
    m_columnInfo.clear();
}

void GridDrawRules::setPictures(const QString& name, const QList<QIcon>& pictures)
{
    if (pictures.isEmpty())
        m_pictures.remove(name.toLower());
    else
        m_pictures.insert(name.toLower(), pictures);
    m_columnInfo.clear();
}

const GridDrawRules::ColumnInfo& GridDrawRules::columnInfo(int column) const
{
    static const ColumnInfo none;
    const QAbstractItemModel* model = m_view.model();
    if (!model || column < 0 || column >= model->columnCount())
        return none;
    // The cache is rebuilt whole when it is empty or its size differs from the model's. Columns
    // swapped for an equal number of others do not change the size, which is why forgetColumns
    // must be called then.
    if (int(m_columnInfo.size()) != model->columnCount()) {
        m_columnInfo.assign(size_t(model->columnCount()), ColumnInfo());
        const DataSetModel* fields = m_view.dataSetModel();
        for (int c = 0; c < int(m_columnInfo.size()); ++c) {
            ColumnInfo& info = m_columnInfo[size_t(c)];
            const QString name = m_view.columnName(c).toLower();
            info.required = m_required.value(name, false);
            info.pictures = m_pictures.value(name);
            if (const TField* field = fields ? fields->fieldAt(c) : nullptr) {
                const TFieldType kind = field->dataType();
                info.graphic = kind == TFieldType::Graphic || kind == TFieldType::Blob
                               || kind == TFieldType::TypedBinary;
            }
        }
    }
    return m_columnInfo[size_t(column)];
}

void GridDrawRules::decide(const QModelIndex& index, TGridCellDrawArgs& args) const
{
    const ColumnInfo& info = columnInfo(index.column());
    const GroupingProxyModel* grouping = m_view.groupingModel();
    args.groupRow = grouping && index.model() == grouping && grouping->isGroup(index);
    if (args.groupRow)
        args.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (!args.groupRow) {
        const int row = m_view.dataSetRow(index);
        // recNo counts from 1 and dataset rows from 0: while record 5 is being inserted, row 4 is
        // the new one.
        if (const TDataSet* ds = m_view.dataSet(); ds && row >= 0 && ds->state() == TDataSetState::Insert)
            args.newItemRow = row == ds->recNo() - 1;
        if (info.required && !args.checkBox && args.text.isEmpty())
            args.background = QColor(255, 221, 221);
        if (m_boldRows && row >= 0 && m_boldRows(row))
            args.font.setBold(true);
        if (!info.pictures.isEmpty()) {
            bool ok = false;
            const int picture = args.text.toInt(&ok);
            // With three pictures the text "2" picks the last one, while "3", "-1" and an empty
            // text give an empty icon. The text is cleared in each case, so the number is not
            // drawn.
            args.picture = ok && picture >= 0 && picture < info.pictures.size() ? info.pictures[picture] : QIcon();
            args.text.clear();
            args.alignment = Qt::AlignCenter;
        }
    }
    if (m_cellHook) {
        // A form's rule that fails draws the cell as the grid's rules left it.
        const TGridCellDrawArgs before = args;
        try {
            m_cellHook(index, args);
        } catch (...) {
            args = before;
        }
    }
    // A cell hook that sets done also keeps this shading off.
    if (!args.done && args.focusedRow && !args.focused)
        args.background =
            DarkenColor(args.background.isValid() ? args.background : m_view.palette().color(QPalette::Base));
    // Runs last, so a match replaces the focused row's shading too. It searches the text as the
    // cell hook left it, but a group row by its group value rather than its caption.
    if (!m_findText.isEmpty() && !args.checkBox && info.pictures.isEmpty() && !info.graphic) {
        const QString text = args.groupRow ? index.data(GroupingProxyModel::GroupValueRole).toString() : args.text;
        if (text.contains(m_findText, Qt::CaseInsensitive)) {
            args.background = args.selected ? QColor(0, 128, 0) : QColor(0, 255, 0);
            args.backgroundOverSelection = true;
        }
    }
}

} // namespace zx
