// The pages under the service plan over the demo database, for a person at
// a display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:85 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ServiceSheduleDetailLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDetail.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ScreenLook.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

class DISABLED_ServiceSheduleDetailLook : public LogisticsSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-tasks")}); }
};

// The kiosk's day with the round that came twice.
TEST_F(DISABLED_ServiceSheduleDetailLook, DocumentsOfADayWithAWaybillOfTwoTrips)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlanToLook(main, QDate::currentDate().addDays(-10), QDate::currentDate().addDays(10));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, QString::number(DayNumber(QDate::currentDate().addDays(-2)))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan->detail()->docPoint() == 13000; }, 5000));
    ShootScreen(QStringLiteral("service-plan-documents"), 1000);
    EXPECT_TRUE(main.close());
}

// The pool's machines.
TEST_F(DISABLED_ServiceSheduleDetailLook, MachinesOfAPoint)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlanToLook(main, QDate::currentDate().addDays(-10), QDate::currentDate().addDays(10));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusPlanCell(*plan, 14901, QStringLiteral("vm_ok")));
    ShootScreen(QStringLiteral("service-plan-machines"), 1000);
    EXPECT_TRUE(main.close());
}

// The closing of the rounds, one of which fails to post.
TEST_F(DISABLED_ServiceSheduleDetailLook, TaskLogAfterARunWithAnError)
{
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlanToLook(main, QDate::currentDate().addDays(-10), QDate::currentDate().addDays(10));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, QString::number(DayNumber(QDate::currentDate().addDays(-2)))));
    TServiceSheduleDetail& d = *plan->detail();
    ASSERT_FALSE(d.pmStep->actions().isEmpty());
    d.pmStep->actions().at(0)->trigger();
    ControlServer(admin, {QStringLiteral("tasks")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.tbLog.active() && d.tbLog.recordCount() >= 5; }, 10000));
    ShootScreen(QStringLiteral("service-plan-task-log"), 1000);
    EXPECT_TRUE(main.close());
}
