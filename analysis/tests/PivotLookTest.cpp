// The pivot window and its save dialog over the demo database, for a person
// at a display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:73 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_PivotLook.*'
//
// Each case saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-<case>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/pivot/fmSummary.h"
#include "analysis/pivot/fmSummarySaveDialog.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/base/fmManager.h"
#include "framework/grid/TreeListView.h"
#include "trade/tests/TradeSuite.h"
#include "testsupport/ScreenLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <gtest/gtest.h>


using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_PivotLook : public TradeSuite {
public:
    static void SetUpTestSuite() { ServerSuite::shareServer(); }
    static void TearDownTestSuite() { ServerSuite::stopServer(); }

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

// The demo's "Продажи по точкам": points and their machines, a column group
// per day, the levels highlighted and the grand totals in the footer; then
// its save dialog.
TEST_F(DISABLED_PivotLook, SalesByPointsAndItsSaveDialog)
{
    TfmMain main(context);
    main.move(0, 0);
    showAt1280By800(main);
    ASSERT_TRUE(TfmSummary::openUserReport(13500, false));
    auto* w = qobject_cast<TfmSummary*>(
        TfmManager::findFmInterface(QStringLiteral("fi_summary_13500"))->findForm(QStringLiteral("0")));
    ASSERT_TRUE(w);
    if (auto* period = qobject_cast<TDateInterval*>(w->filterPanel()->getFilterComponent(0))) {
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(demoDay(-3650), demoDay(1));
    }
    w->refresh();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
    w->grid()->expandAll();
    w->grid()->bestFitColumns();
    ShootScreen("pivot-window");
    // The totals stand last: scroll to them.
    w->grid()->horizontalScrollBar()->setValue(w->grid()->horizontalScrollBar()->maximum());
    ShootScreen("pivot-window-totals");

    TfmSummarySaveDialog d(&admin, w);
    d.loadReport(*w, w->report().id);
    d.chbMenu->setChecked(true);
    d.move(300, 120);
    d.show();
    ShootScreen("pivot-save-dialog");
    d.reject();
    w->setChanged(false);
    EXPECT_TRUE(main.close());
}
