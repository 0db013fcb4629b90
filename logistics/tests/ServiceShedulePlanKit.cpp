/*
 * Fills in-memory tables by field position, and finds plan cells by a point's id and a field named
 * after the day number. DefinePlanTable comes first, then AppendPlanRow with values in the same
 * field order. PlanCellOf reads the plan's own table, while FocusPlanCell walks the view's model
 * and maps each view row back to a table row. OpenPlanToLook waits for a full load before it
 * changes the period.
 */
#include "logistics/tests/ServiceShedulePlanKit.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/fmServiceShedule.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ScreenLook.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QModelIndex>
#include <QTest>

#include <gtest/gtest.h>

namespace zx::test {

void DefinePlanTable(TJTable& t, std::initializer_list<TPlanColumn> columns, int textSize)
{
    // Closing the table and clearing its fields first lets a test define the same table again with
    // other columns.
    t.setTrackChanges(false);
    t.close();
    t.clearFields();
    for (const TPlanColumn& c : columns)
        t.addField(QLatin1String(c.name), c.type, c.type == TFieldType::String ? textSize : 0);
    t.open();
}

void AppendPlanRow(TJTable& t, std::initializer_list<TJValue> values)
{
    t.append();
    int i = 0;
    for (const TJValue& v : values) {
        if (!v.isNull())
            t.field(i)->setValue(v);
        // The index moves on for a null value too, so the values after it still land in their own
        // fields.
        ++i;
    }
    t.post();
}

int PlanCellOf(TfmServiceShedule& plan, int pointId, const QDate& day)
{
    TJTable& t = plan.tbPointSummary;
    const TField* id = t.findField(QStringLiteral("id"));
    const TField* f = t.findField(QString::number(DayNumber(day)));
    if (!id || !f)
        return -1;
    // A Null cell reads as 0, which keeps an empty day apart from the -1 of a missing point or
    // day.
    for (int row = 0; row < t.recordCount(); ++row)
        if (id->intAt(t.recordAt(row)) == pointId)
            return f->isNullAt(t.recordAt(row)) ? 0 : int(f->intAt(t.recordAt(row)));
    return -1;
}

bool FocusPlanCell(TfmServiceShedule& plan, int pointId, const QString& field)
{
    GridView& g = *plan.grPointSummary;
    QAbstractItemModel* model = g.viewModel();
    const int column = g.columnOf(field);
    const TField* id = plan.tbPointSummary.findField(QStringLiteral("id"));
    for (int r = 0; model && id && column >= 0 && r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, column);
        // View rows need not match table rows, so the id is read through the mapped row; a
        // negative one is skipped.
        const int row = g.dataSetRow(index);
        if (row >= 0 && id->intAt(plan.tbPointSummary.recordAt(row)) == pointId) {
            g.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

TfmServiceShedule* OpenPlanToLook(TfmMain& main, const QDate& from, const QDate& to)
{
    // The monitor docks first; the plan is laid out after it.
    SettleEvents(1500);
    main.move(0, 0);
    main.resize(1280, 800);
    // The docked monitor would take half the width the plan is shown in.
    if (QAction* monitor = main.mainMenu()->item(QStringLiteral("mnMonitor")); monitor && monitor->isChecked())
        monitor->trigger();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnServiceShedule"));
    EXPECT_TRUE(item && item->isEnabled());
    if (!item)
        return nullptr;
    item->trigger();
    TfmServiceShedule* plan = main.findChild<TfmServiceShedule*>();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (plan && sub->isAncestorOf(plan))
            sub->showMaximized();
    EXPECT_NE(plan, nullptr);
    if (!plan)
        return nullptr;
    // A timeout records a failure but does not stop the helper, so the caller still gets the plan.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0; }, 20000));
    // One valid date alone leaves the plan's period as it is.
    if (from.isValid() && to.isValid()) {
        plan->diPoint->SetDates(from, to);
        plan->refreshPlan();
    }
    return plan;
}

} // namespace zx::test
