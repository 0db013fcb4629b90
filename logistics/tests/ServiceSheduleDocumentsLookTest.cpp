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
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"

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

namespace {

void DocumentsSettle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void DocumentsShoot(const char* name)
{
    DocumentsSettle(800);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

// Runs act on the first visible top-level widget of the class.
template <class W>
void DocumentsWhenVisible(std::function<void(W&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(*found);
                return;
            }
    });
    timer->start();
}

} // namespace

class DISABLED_ServiceSheduleDocumentsLook : public LogisticsSuite {
protected:
    TfmServiceShedule* openPlan(TfmMain& main, const QDate& from, const QDate& to)
    {
        DocumentsSettle(1500);
        main.move(0, 0);
        main.resize(1280, 800);
        if (QAction* monitor = main.mainMenu()->item(QStringLiteral("mnMonitor")); monitor && monitor->isChecked())
            monitor->trigger();
        main.mainMenu()->item(QStringLiteral("mnServiceShedule"))->trigger();
        TfmServiceShedule* plan = main.findChild<TfmServiceShedule*>();
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            if (plan && sub->isAncestorOf(plan))
                sub->showMaximized();
        EXPECT_TRUE(plan && QTest::qWaitFor([&] { return plan->fullLoads() > 0; }, 20000));
        if (!plan)
            return nullptr;
        plan->diPoint->SetDates(from, to);
        plan->refreshPlan();
        return plan;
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
    DocumentsSettle(300);
    menu->setActiveAction(plan->commands->mnNewDeliveryOrder->menuAction());
    QTest::keyClick(menu, Qt::Key_Right);
    DocumentsShoot("service-plan-context-menu");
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
    DocumentsWhenVisible<TfmNewWaybillVmService>([](TfmNewWaybillVmService& d) {
        QTest::qWaitFor([&] { return d.started(); }, 20000);
        DocumentsShoot("service-plan-planning-dialog");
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
    DocumentsWhenVisible<TfmServiceSheduleSettings>([](TfmServiceSheduleSettings& d) {
        DocumentsShoot("service-plan-options");
        d.btCancel->click();
    });
    plan->btSettings->trigger();
    EXPECT_TRUE(main.close());
}
