// The report catalogue, the import dialog and the pivot's chart over the
// demo database, for a person at a display: not a check, and ctest leaves
// the suite out. Run it by hand:
//
//   DISPLAY=:81 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_UserReportLook.*'
//
// Each case saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-<case>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/pivot/SummaryChartPage.h"
#include "analysis/pivot/fmSummary.h"
#include "analysis/reports/UserReportFile.h"
#include "analysis/reports/fmUserReportDialog.h"
#include "analysis/reports/fmUserReportDialogImport.h"
#include "core/text/Files.h"
#include "core/text/ValueXml.h"
#include "framework/base/fmManager.h"
#include "testsupport/ScreenLook.h"
#include "trade/tests/TradeSuite.h"
#include "testsupport/TestPaths.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_UserReportLook : public TradeSuite {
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

// The demo's sales by day: one date grouping, two sums and the count.
QString lookSalesByDay()
{
    TXmlElement root(QStringLiteral("root"));
    root.addChild(QStringLiteral("sourceInterface"), QStringLiteral("fiDocVMServiceSale"));
    root.addChild(QStringLiteral("userFields"));
    root.addChild(QStringLiteral("filter")).addChild(QStringLiteral("additional"), QStringLiteral("DocVMService.isDeleted = 0"));
    TXmlElement& summary = root.addChild(QStringLiteral("summary"));
    for (const char* name : {"sale_total_amount", "total_quantity"}) {
        TXmlElement& f = summary.addChild(QStringLiteral("fld"));
        f.addChild(QStringLiteral("name"), QLatin1String(name));
        f.addChild(QStringLiteral("sum"), QStringLiteral("1"));
    }
    root.addChild(QStringLiteral("filterEditors")).addChild(QStringLiteral("fld"), QStringLiteral("docDt"));
    root.addChild(QStringLiteral("yGrouping")).addChild(QStringLiteral("fld"), QStringLiteral("docDate"));
    root.addChild(QStringLiteral("count"), QStringLiteral("1"));
    return TValueXml::write(root);
}

} // namespace

TEST_F(DISABLED_UserReportLook, CatalogueGroupedByCategoryAndTypeAndTheImportDialog)
{
    TfmMain main(context);
    main.move(0, 0);
    showAt1280By800(main);
    // The chooser lives for one choice, as the main window runs it.
    {
        TfmUserReportDialog d(&admin, &main);
        d.setGroupByCategory(true);
        d.setGroupByType(true);
        d.move(100, 60);
        d.show();
        d.loadList();
        d.setCurrentId(13500);
        ShootScreen("user-report-catalogue");

        TfmUserReportDialogImport import(
            &admin, ReadUserReportFile(LoadStringFromFile(zx::test::SourceDir() + QStringLiteral("/fuzz/corpus/uservar/golden.var"))),
            &d);
        import.move(420, 300);
        import.show();
        ShootScreen("user-report-import");
        import.reject();
        d.reject();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(DISABLED_UserReportLook, ChartAsBarsPieAndALineOverDays)
{
    TfmMain main(context);
    main.move(0, 0);
    showAt1280By800(main);
    ASSERT_TRUE(TfmSummary::openUserReport(13500, false));
    auto* w = qobject_cast<TfmSummary*>(
        TfmManager::findFmInterface(QStringLiteral("fi_summary_13500"))->findForm(QStringLiteral("0")));
    ASSERT_TRUE(w);
    w->refresh();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
    w->pages()->setCurrentIndex(1);
    TSummaryChartPage* page = w->chartPage();
    page->setIndicatorChecked(QStringLiteral("cnt"), true);
    page->buildChart();
    ShootScreen("pivot-chart-bars");
    page->click(QStringLiteral("btPieChart"));
    page->click(QStringLiteral("btMarkPercent"));
    ShootScreen("pivot-chart-pie");
    w->setChanged(false);
    w->close();

    TfmSummary::openTemporary(lookSalesByDay(), false, QDateTime(demoDay(-40), QTime()), QDateTime(demoDay(1), QTime()));
    TfmSummary* line = nullptr;
    for (const TFmInterface* fi : TFmInterface::registry())
        if (fi->objectName().startsWith(QLatin1String("fi_summary_temp_")))
            if (auto* f = qobject_cast<TfmSummary*>(fi->findForm(QStringLiteral("0"))))
                line = f;
    ASSERT_TRUE(line);
    line->refresh();
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
    line->pages()->setCurrentIndex(1);
    line->chartPage()->click(QStringLiteral("btGraph"));
    line->chartPage()->click(QStringLiteral("btDot"));
    line->chartPage()->buildChart();
    ShootScreen("pivot-chart-line");
    EXPECT_TRUE(main.close());
}
