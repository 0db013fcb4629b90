// The service plan over the demo database, for a person at a display: not a
// check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:85 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ServiceSheduleLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/data/Field.h"
#include "framework/base/HtmlHelpRouter.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ScreenLook.h"
#include "testsupport/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

class DISABLED_ServiceSheduleLook : public LogisticsSuite {};

// The demo month with the legend shown.
TEST_F(DISABLED_ServiceSheduleLook, MonthWithLegend)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlanToLook(main);
    ASSERT_TRUE(plan);
    if (!plan->pnLegend->isVisible())
        plan->toggleLegend();
    ShootScreen(QStringLiteral("service-plan-month"), 800);
    EXPECT_TRUE(main.close());
}

// The same month grouped by subdivision.
TEST_F(DISABLED_ServiceSheduleLook, GroupedBySubdivision)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlanToLook(main);
    ASSERT_TRUE(plan);
    plan->btSubdivision->setChecked(true);
    ShootScreen(QStringLiteral("service-plan-grouped"), 800);
    plan->btSubdivision->setChecked(false);
    EXPECT_TRUE(main.close());
}

// F1 in the plan over the demo help: the plan's page beside it.
TEST_F(DISABLED_ServiceSheduleLook, HelpOnF1)
{
    TfmMain main(context);
    main.show();
    main.helpRouter()->setFolder(SourceDir() + QStringLiteral("/appserver/demo/help/zx_ru"));
    TfmServiceShedule* plan = OpenPlanToLook(main);
    ASSERT_TRUE(plan);
    main.activateWindow();
    plan->grPointSummary->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ShootScreen(QStringLiteral("service-plan-help"), 800);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fmHelp"))
            w->close();
    EXPECT_TRUE(main.close());
}
