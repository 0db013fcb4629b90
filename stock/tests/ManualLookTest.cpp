// Windows of the goods issued to operators to look at over the demo
// database, for a person at a display: not a check, and ctest leaves the
// suite out. Run it by hand on a display:
//
//   DISPLAY=:95 QT_QPA_PLATFORM=xcb build-test/stock/zxstock_tests
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ManualLook.*'
//
// (one command line).
//
// Each case saves the screen as it is at the moment worth seeing to
// $ZX_LOOK_DIR (the temporary folder without it) as look-<case>.png.

#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderTree.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/EmplDistrInterfaces.h"
#include "stock/tests/EmplDistrSuite.h"
#include "stock/warehouse/ReserveRemovalInterfaces.h"
#include "stock/warehouse/fmReserveRemovalDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QCheckBox>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace zx;
using namespace zx::test;

namespace {

QString LookPath(const char* name)
{
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    return dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
}

void LookShoot(const char* name)
{
    QApplication::processEvents();
    const QString path = LookPath(name);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

// Lets the window paint and its timers (the 10 ms loads) run.
void LookSettle(int ms = 600)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void LookMaximize(TfmMain& main, QWidget* form)
{
    main.move(0, 0);
    main.resize(1400, 900);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == form || sub->isAncestorOf(form))
            sub->showMaximized();
}

} // namespace

class DISABLED_ManualLook : public EmplDistrSuite {};

// ВО-000001 on both pages: the chips ТА-32 was planned beyond its batch in
// red, the water it was planned short of in green; on the machine page the
// line planned beyond the rests in red.
TEST_F(DISABLED_ManualLook, IssuePagesWithTheirColours)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    LookMaximize(main, card);
    LookSettle();
    card->PageControl->setCurrentIndex(card->getPageIndex(TEmplDistrInterfaces::pageGoods()));
    LookSettle();
    LookShoot("issue-goods");
    card->PageControl->setCurrentIndex(card->getPageIndex(TEmplDistrInterfaces::pageVm()));
    LookSettle();
    LookShoot("issue-machines");
}

// "Товары у операторов" of the last days by operator and item.
TEST_F(DISABLED_ManualLook, OperatorsGoodsRegister)
{
    TfmMain main(context);
    main.show();
    fi("fiRegEmplGoods")->open({}, QStringLiteral("0"), false);
    TfmReg* reg = lastForm<TfmReg>(fi("fiRegEmplGoods"));
    ASSERT_TRUE(reg);
    static_cast<TDateInterval*>(reg->filterPanel()->getFilterComponent(0))->SetDates(demoDay(-3), demoDay(0));
    reg->refresh(false);
    LookMaximize(main, reg);
    LookSettle(1200);
    LookShoot("operators-goods");
}

// ВО-000001's consignment note as printed, page 1 at 100 dpi.
TEST_F(DISABLED_ManualLook, ConsignmentNotePage)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    std::optional<TPreparedReport> prepared;
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    card->mnPrintReport->trigger();
    reports.menu()->close();
    reports.printReportClick(-2);
    reports.ShowPreview = nullptr;
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(prepared->pages.empty());
    const QImage page = RenderReportPage(prepared->pages[0], 100);
    const QString path = LookPath("ttn-page");
    EXPECT_TRUE(page.save(path));
    std::printf("look: %s\n", qPrintable(path));
}

// ИО-000001, the count of Иванов's van, on "Товары": the later chips one
// bag over in green, the broken wafers in red, the rest uncoloured.
TEST_F(DISABLED_ManualLook, OperatorCountWithItsColours)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmplInvCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    LookMaximize(main, card);
    LookSettle();
    card->PageControl->setCurrentIndex(card->getPageIndex(QStringLiteral("Товары")));
    LookSettle();
    LookShoot("operator-count");
}

// ПТО-000001, Петрова's own water, on "Оплата", with a cash expense of the
// firm made from it besides.
TEST_F(DISABLED_ManualLook, OperatorReceiptPayments)
{
    exec(QStringLiteral("insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, amount, "
                        "currency_id, currencyRate, contract_amount, contract_currency_id) select 1, 'РК-107', "
                        "current_timestamp, 1, t.id || '-1', 40, 1, 1, 40, 1 from tbTable t where t.name = "
                        "'tbDocEmplEntrance'"));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmplEntranceCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    LookMaximize(main, card);
    LookSettle();
    card->PageControl->setCurrentIndex(card->getPageIndex(QStringLiteral("Оплата")));
    LookSettle();
    LookShoot("operator-receipt-payments");
}

// ООП-000001, the posting of the count's surplus, as printed, at 100 dpi.
TEST_F(DISABLED_ManualLook, OperatorPostingPrinted)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmplPostingCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    std::optional<TPreparedReport> prepared;
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    card->mnPrintReport->trigger();
    reports.ShowPreview = nullptr;
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(prepared->pages.empty());
    const QImage page = RenderReportPage(prepared->pages[0], 100);
    const QString path = LookPath("operator-posting-page");
    EXPECT_TRUE(page.save(path));
    std::printf("look: %s\n", qPrintable(path));
}

// "Прайс-лист" at the confectionery's bars, retail prices of the last
// half year: the folder tree on the left, both ends' prices on the right.
TEST_F(DISABLED_ManualLook, PriceListInItsTree)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiPriceList");
    ASSERT_TRUE(list);
    auto* period = static_cast<TDateInterval*>(list->filterPanel->getFilter(0)->control);
    period->SetAutoSetting(TDateAutoSetting::dasNone);
    period->SetDates(demoDay(-180), demoDay(0));
    list->filterPanel->getFilter(1)->id = 1;
    ASSERT_TRUE(list->treeList->locateFolder(TJValue(2)));
    list->refreshTable();
    LookMaximize(main, list);
    LookSettle(1500);
    LookShoot("price-list");
}

// A new reserve removal filled without a filter: the three requests that
// still hold goods.
TEST_F(DISABLED_ManualLook, ReserveRemovalAfterAFill)
{
    TfmMain main(context);
    main.show();
    auto* interfaces = main.findChild<TReserveRemovalInterfaces*>();
    ASSERT_TRUE(interfaces);
    interfaces->showDialog = [](TfmReserveRemovalDialog&) { return true; };
    TfmCard* card = openCard("fiDocReserveRemovalCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    fi("fiDocReserveRemovalCard")->doActionClick(card, TReserveRemovalInterfaces::pageRequests(),
                                                  TReserveRemovalInterfaces::actionFill());
    LookMaximize(main, card);
    LookSettle();
    LookShoot("reserve-removal");
    // The filter as it opens.
    TfmReserveRemovalDialog dialog(&main);
    dialog.lbFirm->setChecked(true);
    dialog.setFirm(1, QStringLiteral("ООО «Вендинг»"));
    dialog.show();
    LookSettle();
    LookShoot("reserve-removal-filter");
}

// "Маршруты путевых листов" of the last days with its footers.
TEST_F(DISABLED_ManualLook, WaybillDestinations)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocWaybillTrip");
    ASSERT_TRUE(list);
    auto* period = static_cast<TDateInterval*>(list->filterPanel->getFilter(0)->control);
    period->SetAutoSetting(TDateAutoSetting::dasNone);
    period->SetDates(demoDay(-10), demoDay(2));
    period->DateIntervalChanged(period);
    LookMaximize(main, list);
    LookSettle(1500);
    LookShoot("waybill-destinations");
}
