// The service plan's documents for a person at a display: not a check, and
// ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:81 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ServiceSheduleDocumentsLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/data/JTable.h"
#include "core/wire/JValue.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCommands.h"
#include "logistics/plan/fmNewWaybillVmService.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/plan/fmServiceSheduleSettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ScreenLook.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

class DISABLED_ServiceSheduleDocumentsLook : public LogisticsSuite {
protected:
    TfmServiceShedule* openPlan(TfmMain& main, const QDate& from, const QDate& to)
    {
        return OpenPlanToLook(main, from, to);
    }
    static void focusCell(TfmServiceShedule& plan, int pointId, const QDate& day)
    {
        GridView& g = *plan.grPointSummary;
        plan.tbPointSummary.locate(QStringLiteral("id"), TJValue(pointId));
        const QModelIndex index =
            g.viewModel()->index(plan.tbPointSummary.recNo() - 1, g.columnOf(QString::number(DayNumber(day))));
        g.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    QDate leaveDay()
    {
        return QDate::fromString(value(QStringLiteral("select cast(cast(planned_arrival_dt as date) as varchar(10)) "
                                                      "from tbDocWaybillTrip where id = 15100")),
                                 Qt::ISODate);
    }
};

// The grid's context menu with the delivery order kinds open.
TEST_F(DISABLED_ServiceSheduleDocumentsLook, ContextMenu)
{
    TfmMain main(context);
    main.show();
    const QDate day = leaveDay();
    TfmServiceShedule* plan = openPlan(main, day.addDays(-5), day.addDays(20));
    ASSERT_TRUE(plan);
    focusCell(*plan, 73, day);
    QMenu* menu = plan->commands->pmPointSummary;
    menu->popup(plan->grPointSummary->mapToGlobal(QPoint(260, 120)));
    SettleEvents(300);
    menu->setActiveAction(plan->commands->mnNewDeliveryOrder->menuAction());
    QTest::keyClick(menu, Qt::Key_Right);
    ShootScreen(QStringLiteral("service-plan-context-menu"), 800);
    plan->commands->mnNewDeliveryOrder->close();
    menu->close();
    EXPECT_TRUE(main.close());
}

// The planning dialog on the last weekday of Петрова's leave: Иванов and
// his round that already calls at the station, with its route.
TEST_F(DISABLED_ServiceSheduleDocumentsLook, PlanningDialog)
{
    TfmMain main(context);
    main.show();
    const QDate day = leaveDay();
    TfmServiceShedule* plan = openPlan(main, day.addDays(-5), day.addDays(20));
    ASSERT_TRUE(plan);
    focusCell(*plan, 73, day);
    WhenVisible<TfmNewWaybillVmService>([](TfmNewWaybillVmService& d) {
        (void)QTest::qWaitFor([&] { return d.started(); }, 20000);
        ShootScreen(QStringLiteral("service-plan-planning-dialog"), 800);
        d.btCancel->click();
    });
    plan->btNewWaybillVmService->trigger();
    EXPECT_TRUE(main.close());
}

// The options dialog over the plan.
TEST_F(DISABLED_ServiceSheduleDocumentsLook, OptionsDialog)
{
    TfmMain main(context);
    main.show();
    const QDate today = demoDay(0);
    TfmServiceShedule* plan = openPlan(main, today.addDays(-10), today.addDays(10));
    ASSERT_TRUE(plan);
    WhenVisible<TfmServiceSheduleSettings>([](TfmServiceSheduleSettings& d) {
        ShootScreen(QStringLiteral("service-plan-options"), 800);
        d.btCancel->click();
    });
    plan->btSettings->trigger();
    EXPECT_TRUE(main.close());
}
