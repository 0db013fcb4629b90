// Windows to look at over the demo database, for a person at a display: not
// a check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:54 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_LogisticsLook.*'
//
// Each case saves the screen at the moment worth seeing to $ZX_LOOK_DIR
// (the temporary folder without it) as look-<case>.png.

#include "framework/controls/DateInterval.h"
#include "core/data/JTable.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"
#include "logistics/field/DeliveryOrderInterfaces.h"
#include "logistics/field/ServiceRequestInterfaces.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "logistics/waybills/WaybillTrips.h"
#include "logistics/waybills/fmWaybillTrip.h"
#include "logistics/waybills/fmWaybillTripDialog.h"
#include "mainwindow/fmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void Shoot(const char* name)
{
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

void Settle(int ms = 600)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Maximize(TfmMain& main, QWidget* form)
{
    main.move(0, 0);
    main.resize(1400, 900);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == form || sub->isAncestorOf(form))
            sub->showMaximized();
}

} // namespace

class DISABLED_LogisticsLook : public LogisticsSuite {};

// The demo's orders of the past year with their bands.
TEST_F(DISABLED_LogisticsLook, OrderList)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocDeliveryOrder");
    ASSERT_TRUE(list);
    showLastDays(list, 400);
    Maximize(main, list);
    Settle();
    Shoot("delivery-orders");
}

// A new order made from placing УС-000020: its route page, then its goods.
TEST_F(DISABLED_LogisticsLook, OrderFromAPlacing)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocDeliveryOrderCard", QString());
    ASSERT_TRUE(c);
    setField(c->table, "base_docJourn_id",
             TJValue(value(QStringLiteral("select t.id || '-' || p.id from tbDocVMPlacing p join tbTable t on t.name = "
                                          "'tbDocVMPlacing' where p.docNo = 'УС-000020'"))));
    Maximize(main, c);
    c->PageControl->setCurrentIndex(c->getPageIndex(TDeliveryOrderInterfaces::pageRoute()));
    Settle();
    Shoot("delivery-order-route");
    c->PageControl->setCurrentIndex(c->getPageIndex(TDeliveryOrderInterfaces::pageGoods()));
    Settle();
    Shoot("delivery-order-goods");
    c->table.cancel();
}

// The waybills of the last weeks and the coming days: the plan and the fact
// of each round with their footers.
TEST_F(DISABLED_LogisticsLook, WaybillList)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocWaybill");
    ASSERT_TRUE(list);
    auto* period = list->findChild<TDateInterval*>();
    ASSERT_TRUE(period);
    period->SetAutoSetting(TDateAutoSetting::dasNone);
    period->SetDates(Today().addDays(-30), Today().addDays(7));
    period->DateIntervalChanged(period);
    Maximize(main, list);
    Settle(1500);
    Shoot("waybills");
    // The plan and the fact lie to the right of the document's columns.
    for (QScrollBar* bar : list->grid->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->maximum() > 0)
            bar->setValue(bar->maximum());
    Settle();
    Shoot("waybills-plan-fact");
}

// The planned round ПЛ-000023 on its orders: the trips another waybill did
// in silver, the order unloaded before it is loaded in red, the one on no
// trip in blue.
TEST_F(DISABLED_LogisticsLook, WaybillOrders)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard",
                          value(QStringLiteral("select id from tbDocWaybill where docNo = 'ПЛ-000023'")));
    ASSERT_TRUE(c);
    Maximize(main, c);
    c->PageControl->setCurrentIndex(c->getPageIndex(TWaybillInterfaces::pageOrders()));
    Settle();
    Shoot("waybill-orders");
    // The trip columns at the right end, the silver row not the current one.
    TJTable* orders = c->getTableByPage(TWaybillInterfaces::pageOrders());
    orders->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(6));
    for (QScrollBar* bar : c->findFrameByPage(TWaybillInterfaces::pageOrders())->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->maximum() > 0)
            bar->setValue(bar->maximum());
    Settle();
    Shoot("waybill-orders-trips");
    c->PageControl->setCurrentIndex(c->getPageIndex(TWaybillInterfaces::pageRoute()));
    Settle();
    Shoot("waybill-route");
}

// The requests of the last weeks, scrolled to their costs with the footer
// sums, then the done request СЗ-000027 on its jobs.
TEST_F(DISABLED_LogisticsLook, ServiceRequests)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocServiceRequest");
    ASSERT_TRUE(list);
    showLastDays(list, 40);
    Maximize(main, list);
    for (QScrollBar* bar : list->grid->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->maximum() > 0)
            bar->setValue(bar->maximum());
    Settle(1500);
    Shoot("service-requests");
    TfmCard* c = openCard("fiDocServiceRequestCard",
                          value(QStringLiteral("select id from tbDocServiceRequest where docNo = 'СЗ-000027'")));
    ASSERT_TRUE(c);
    Maximize(main, c);
    c->PageControl->setCurrentIndex(c->getPageIndex(TServiceRequestInterfaces::pageJobs()));
    Settle();
    Shoot("service-request-jobs");
}

// The trip editor on ПЛ-000016's first stop, point 72, with two orders
// loaded there (НД-000001 and НД-000002, added for the look) and request
// СЗ-000031 done there; then the trip chooser of НД-000002's unloading.
TEST_F(DISABLED_LogisticsLook, WaybillTripEditorAndChooser)
{
    TfmMain main(context);
    main.show();
    const QString id = value(QStringLiteral("select id from tbDocWaybill where docNo = 'ПЛ-000016'"));
    TfmCard* c = openCard("fiDocWaybillCard", id);
    ASSERT_TRUE(c);
    Maximize(main, c);
    for (int order : {1, 2})
        fi("fiDocWaybillCard")->open({QStringLiteral("inserted_docDeliveryOrder_id"), order}, id, false);
    fi("fiDocWaybillCard")
        ->open({QStringLiteral("inserted_docServiceRequest_id"),
                value(QStringLiteral("select id from tbDocServiceRequest where docNo = 'СЗ-000031'")).toInt()},
               id, false);
    const TWaybillTripTables tables = TWaybillTrips::tablesOf(*c);
    tables.trips->locate(QStringLiteral("trip_no"), TJValue(1));
    {
        TfmWaybillTrip editor(tables, &admin, c);
        editor.setTripId(tables.trips->fieldByName(QStringLiteral("id"))->asLargeInt());
        editor.move(40, 40);
        editor.show();
        Settle(1000);
        Shoot("waybill-trip-editor");
        editor.pageControl->setCurrentIndex(1);
        Settle();
        Shoot("waybill-trip-editor-requests");
        editor.done(QDialog::Rejected);
    }
    tables.orders->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(2));
    TfmWaybillTripDialog chooser(tables, &admin, tables.orders, QStringLiteral("to_"), c);
    chooser.move(80, 80);
    chooser.show();
    Settle(1000);
    Shoot("waybill-trip-chooser");
    chooser.done(QDialog::Rejected);
    c->table.cancel();
}

// The demo order made from the placing, printed, in the preview.
TEST_F(DISABLED_LogisticsLook, OrderPrinted)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocDeliveryOrderCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    Maximize(main, c);
    bool shot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&shot] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || shot)
            return;
        modal->move(0, 0);
        modal->resize(1400, 900);
        Settle(1500);
        Shoot("delivery-order-printed");
        shot = true;
        modal->close();
    });
    watch.start(200);
    c->mnPrintReport->trigger();
    watch.stop();
    EXPECT_TRUE(shot);
    c->close();
}
