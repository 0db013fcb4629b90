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
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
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

namespace {

void ShootPlan(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 800)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

TfmServiceShedule* OpenPlan(TfmMain& main)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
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
    if (plan)
        EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0; }, 20000));
    return plan;
}

} // namespace

class DISABLED_ServiceSheduleLook : public LogisticsSuite {};

// The demo month with the legend shown.
TEST_F(DISABLED_ServiceSheduleLook, MonthWithLegend)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlan(main);
    ASSERT_TRUE(plan);
    if (!plan->pnLegend->isVisible())
        plan->toggleLegend();
    ShootPlan("service-plan-month");
    EXPECT_TRUE(main.close());
}

// The same month grouped by subdivision.
TEST_F(DISABLED_ServiceSheduleLook, GroupedBySubdivision)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenPlan(main);
    ASSERT_TRUE(plan);
    plan->btSubdivision->setChecked(true);
    ShootPlan("service-plan-grouped");
    plan->btSubdivision->setChecked(false);
    EXPECT_TRUE(main.close());
}

// F1 in the plan over the demo help: the plan's page beside it.
TEST_F(DISABLED_ServiceSheduleLook, HelpOnF1)
{
    TfmMain main(context);
    main.show();
    main.helpRouter()->setFolder(SourceDir() + QStringLiteral("/appserver/demo/help/zx_ru"));
    TfmServiceShedule* plan = OpenPlan(main);
    ASSERT_TRUE(plan);
    main.activateWindow();
    plan->grPointSummary->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ShootPlan("service-plan-help");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fmHelp"))
            w->close();
    EXPECT_TRUE(main.close());
}
