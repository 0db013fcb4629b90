// The sales analysis windows to look at over the demo database, for a person
// at a display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:75 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SalesAnalysisLook.*'
//
// Each case saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-<case>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/sales/fmPointAnalysis.h"
#include "analysis/sales/fmVmAnalysis.h"
#include "framework/controls/DateInterval.h"
#include "trade/tests/TradeSuite.h"
#include "testsupport/ScreenLook.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>


using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_SalesAnalysisLook : public TradeSuite {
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

    template <class Form>
    Form* shown(TfmMain& main, const char* fiName, const QString& key, int from)
    {
        fi(fiName)->open({}, key, false);
        QPointer<Form> form = lastForm<Form>(fi(fiName));
        if (!form)
            return nullptr;
        if (!QTest::qWaitFor([&] { return !form || form->tbRating.active(); }, 20000) || !form)
            return nullptr;
        form->edDate->SetAutoSetting(TDateAutoSetting::dasNone);
        form->edDate->SetDates(QDate::currentDate().addDays(from), QDate::currentDate());
        form->refresh();
        // The docked monitor would leave the window half the screen.
        if (main.monitor())
            main.mnMonitorClick();
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            sub->showMaximized();
        return form;
    }
};

} // namespace

// ТА-1370 by days over its travels: placings and its removal marked.
TEST_F(DISABLED_SalesAnalysisLook, MachineByDays)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1280, 860);
    main.show();
    auto* form = shown<TfmVmAnalysis>(main, "fiVmAnalysis", QStringLiteral("13700"), -85);
    ASSERT_TRUE(form);
    form->setBucket(TSalesBucket::Day);
    form->edIndicator->setCurrentIndex(1);
    ShootScreen("sales-machine-days");
    form->close();
    EXPECT_TRUE(main.close());
}

// The university by weeks with the stays of its machines and the pie, then
// the station.
TEST_F(DISABLED_SalesAnalysisLook, PointWithHistoryAndPie)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1280, 860);
    main.show();
    auto* form = shown<TfmPointAnalysis>(main, "fiPointAnalysis", QStringLiteral("74"), -85);
    ASSERT_TRUE(form);
    form->setBucket(TSalesBucket::Week);
    ShootScreen("sales-point-pie");
    auto* station = shown<TfmPointAnalysis>(main, "fiPointAnalysis", QStringLiteral("73"), -60);
    ASSERT_TRUE(station);
    ShootScreen("sales-point-station");
    station->close();
    form->close();
    EXPECT_TRUE(main.close());
}
