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
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"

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

namespace {

void ShootDetail(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

TfmServiceShedule* OpenDetailPlan(TfmMain& main)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    main.move(0, 0);
    main.resize(1280, 800);
    if (QAction* monitor = main.mainMenu()->item(QStringLiteral("mnMonitor")); monitor && monitor->isChecked())
        monitor->trigger();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnServiceShedule"));
    if (!item)
        return nullptr;
    item->trigger();
    TfmServiceShedule* plan = main.findChild<TfmServiceShedule*>();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (plan && sub->isAncestorOf(plan))
            sub->showMaximized();
    if (plan) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0; }, 20000));
        const QDate today = QDate::currentDate();
        plan->diPoint->SetDates(today.addDays(-10), today.addDays(10));
        if (plan->firstDay() != DayNumber(today.addDays(-10)))
            plan->refreshPlan();
    }
    return plan;
}

bool FocusDetailCell(TfmServiceShedule& plan, int pointId, const QString& field)
{
    GridView& g = *plan.grPointSummary;
    QAbstractItemModel* model = g.viewModel();
    const int column = g.columnOf(field);
    const TField* id = plan.tbPointSummary.findField(QStringLiteral("id"));
    for (int r = 0; model && id && column >= 0 && r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, column);
        const int row = g.dataSetRow(index);
        if (row >= 0 && id->intAt(plan.tbPointSummary.recordAt(row)) == pointId) {
            g.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

} // namespace

class DISABLED_ServiceSheduleDetailLook : public LogisticsSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-tasks")}); }
};

// The kiosk's day with the round that came twice.
TEST_F(DISABLED_ServiceSheduleDetailLook, DocumentsOfADayWithAWaybillOfTwoTrips)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenDetailPlan(main);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusDetailCell(*plan, 13000, QString::number(DayNumber(QDate::currentDate().addDays(-2)))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan->detail()->docPoint() == 13000; }, 5000));
    ShootDetail("service-plan-documents");
    EXPECT_TRUE(main.close());
}

// The pool's machines.
TEST_F(DISABLED_ServiceSheduleDetailLook, MachinesOfAPoint)
{
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenDetailPlan(main);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusDetailCell(*plan, 14901, QStringLiteral("vm_ok")));
    ShootDetail("service-plan-machines");
    EXPECT_TRUE(main.close());
}

// The closing of the rounds, one of which fails to post.
TEST_F(DISABLED_ServiceSheduleDetailLook, TaskLogAfterARunWithAnError)
{
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TfmServiceShedule* plan = OpenDetailPlan(main);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(FocusDetailCell(*plan, 13000, QString::number(DayNumber(QDate::currentDate().addDays(-2)))));
    TServiceSheduleDetail& d = *plan->detail();
    ASSERT_FALSE(d.pmStep->actions().isEmpty());
    d.pmStep->actions().at(0)->trigger();
    ControlServer(admin, {QStringLiteral("tasks")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.tbLog.active() && d.tbLog.recordCount() >= 5; }, 10000));
    ShootDetail("service-plan-task-log");
    EXPECT_TRUE(main.close());
}
