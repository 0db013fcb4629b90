// The record history and collections windows over the demo database, for a
// person at a display: not a check, and ctest leaves the suite out. Run it
// by hand on a display:
//
//   DISPLAY=:76 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_HistoryLook.*'
//
// Each case saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-<case>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/history/fmHistory.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainServices.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ScreenLook.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>


using namespace zx;
using namespace zx::test;

namespace {

// The machine monitor docked at the left leaves the window little room.
void HistoryLookRoom(TfmMain& main)
{
    if (QWidget* monitor = fmMonitor())
        monitor->close();
    SettleEvents();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
}

class DISABLED_HistoryLook : public TradeSuite {
protected:
    void SetUp() override
    {
        TradeSuite::SetUp();
        InstallAnalysisSubsystem();
    }
    void TearDown() override
    {
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }
};

} // namespace

// The demo model's history with ivanov's change of sixty days ago focused:
// the manufacturer named as it was then, its present name in yellow.
TEST_F(DISABLED_HistoryLook, ModelHistoryWithAChangeFocused)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1280, 800);
    main.show();
    const QString table = FirstRowText(admin, QStringLiteral("select id from tbTable where name = 'tbVMModel'"));
    TfmManager::findFmInterface(QStringLiteral("fiHistory"))
        ->open({QStringLiteral("parentFmInterface"), QStringLiteral("fiVMModelCard")}, table + QStringLiteral("-13900"),
               false);
    auto* w = lastForm<TfmHistory>(TfmManager::findFmInterface(QStringLiteral("fiHistory")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tree().nodes.empty(); }, 20000));
    HistoryLookRoom(main);
    for (const THistoryNode& n : w->tree().nodes)
        if (n.table_no == 0 && n.img == hiChange) {
            w->focusNode(n.id);
            break;
        }
    w->grid->setCurrentCell(w->grid->rowCount() - 1, 0);
    ShootScreen("history-model");
    EXPECT_TRUE(main.close());
}

// "Инкассации" of the station's month of demo collections with its bands, footers
// and the group panel shown.
TEST_F(DISABLED_HistoryLook, CollectionsOfTheMonth)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1280, 800);
    main.show();
    main.mainMenu()->item(QStringLiteral("mnCollection"))->trigger();
    auto* list = lastForm<TfmTable>(TfmManager::findFmInterface(QStringLiteral("fiCollection")));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    static_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0))->SetDates(demoDay(-155), demoDay(-126));
    list->reload();
    HistoryLookRoom(main);
    if (!list->mnGroupPanel->isChecked())
        list->mnGroupPanel->trigger();
    SettleEvents(1000);
    // The summed bands stand at the right: scroll to them.
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal)
            bar->setValue(bar->maximum() * 3 / 4);
    ShootScreen("collections");
    EXPECT_TRUE(main.close());
}
