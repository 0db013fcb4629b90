/*
 * Gives machine lists a state picture column and row colours. The server computes the state number
 * through VmStateImageExpression, addVmStateColumn maps it to the pictures, and drawVmRowState
 * colours rows from the power and error fields as the grid paints them.
 */
#include "fleet/kit/VMStateColumn.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "fleet/kit/FleetPictures.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/Cover.h"
#include "framework/forms/CoverGUI.h"
#include "framework/grid/GridView.h"

namespace zx {

const QString& VmStateImageExpression()
{
    // The list's query must contain the aliases Main and tbTerminal__Dict. A null isConnected
    // counts as disconnected, and an error without has_vm_error = 1 gives 4 or 5.
    static const QString s = QStringLiteral(
        "case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 6 when Main.terminal_id "
        "is null then 7 when COALESCE(tbTerminal__Dict.isConnected,0) = 1 then  case when "
        "COALESCE(Main.err_descr, '') = '' then 0       when Main.has_vm_error=1 then 2       else 4  end else  "
        "case when COALESCE(Main.err_descr, '') = '' then 1       when Main.has_vm_error=1 then 3       else 5  "
        "end end");
    return s;
}

void addVmStateColumn(TCover& c)
{
    c.addCol(VmStateImageExpression(), QStringLiteral("vm_state_image"))
        .AddColumn(QStringLiteral("Состояние | Торговый автомат"), QStringLiteral("Image"));
    QList<TImageChoice> states;
    // The state value is also the picture's index, so the order of imVMState must follow the
    // numbers in the expression.
    for (int state = 0; state <= 7; ++state)
        states.push_back({QString::number(state), state, QString::number(state)});
    // The picture says it all; the digits would only crowd the column.
    c.setImageColumn(imVMState(), states, QString(), false);
}

void drawVmRowState(TFmGridDrawArgs& a)
{
    auto* grid = qobject_cast<GridView*>(a.grid);
    if (!grid || !a.table || a.groupRow || a.focused)
        return;
    const int row = grid->dataSetRow(a.node);
    if (row < 0 || row >= a.table->recordCount())
        return;
    // Values are read at the painted row's record, not at the table's current one.
    const TBookmark rec = a.table->recordAt(row);
    TField* power = a.table->findField(QStringLiteral("power_switched_off"));
    TField* error = a.table->findField(QStringLiteral("err_descr"));
    if (power && !power->isNullAt(rec) && power->intAt(rec) == 1)
        a.textColor = QColor(255, 0, 0);
    // Independent of the power test, so a switched-off machine with an error gets red text on
    // light red.
    if (error && !error->isNullAt(rec) && !error->textAt(rec).isEmpty())
        a.color = QColor(255, 238, 238);
}

} // namespace zx
