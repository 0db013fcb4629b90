// The trips of a waybill card over the demo on a zx-server of the suite's
// own: new orders and requests placed on trips, the trip editor renumbering
// the three pages, the number buttons, the delete, the trip chooser and the
// clear button, and a moved trip saved and read back from the server.
//
// The demo: ПЛ-000016 (done) went to point 72 (trip 1), the main warehouse
// (2), the cafe, client 3 (3) and point 74 (4), loading НД-000005 on 2 and
// unloading it on 3. ПЛ-000023 (planned, day +2) goes to the cafe (1, 09:00),
// the main warehouse (2, 10:30) and the regular customer (3, 12:00) and
// carries НД-000005 and НД-000006 (warehouse 2 to point 75, on no trip).
// НД-000002 goes from point 72 to the main warehouse, НД-000003 from the
// main warehouse to the regular customer, НД-000004 from a supplier to the
// main warehouse; НД-000005's sides are recorded in ПЛ-000016. СЗ-000031 is
// a request at point 72.

#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "logistics/waybills/WaybillTrips.h"
#include "logistics/waybills/fmWaybillTrip.h"
#include "logistics/waybills/fmWaybillTripDialog.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(WaybillTripsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Acts on the modal window of that class once it is up; a window left open
// afterwards is rejected so that its loop ends.
template <class Dialog>
void whenModal(std::function<void(Dialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        const bool late = deadline->hasExpired();
        if (!d && !late)
            return;
        timer->stop();
        timer->deleteLater();
        if (!d) {
            ADD_FAILURE() << "no " << Dialog::kFormClass << " came up";
            return;
        }
        act(*d);
        if (d->isVisible())
            d->done(QDialog::Rejected);
    });
    timer->start();
}

// Acts on the modal list chooser once it has loaded; a chooser left open is
// cancelled so that its loop ends.
void whenListChooserLoaded(std::function<void(TfmTable*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        TfmTable* chooser = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TfmTable*>(w); t && t->isVisible() && t->fmInterface && t->fmInterface->chooser())
                chooser = t;
        const bool late = deadline->hasExpired();
        if (!late && (!chooser || !chooser->table.active() || chooser->firstLoad))
            return;
        timer->stop();
        timer->deleteLater();
        if (!chooser) {
            ADD_FAILURE() << "no chooser came up";
            return;
        }
        if (!late)
            act(chooser);
        if (chooser->isVisible())
            chooser->cancelChoice();
    });
    timer->start();
}

} // namespace

class WaybillTripsEndToEnd : public LogisticsSuite {
protected:
    static TJTable* orders(TfmCard* c) { return c->getTableByPage(TWaybillInterfaces::pageOrders()); }
    static TJTable* requests(TfmCard* c) { return c->getTableByPage(TWaybillInterfaces::pageRequests()); }
    static TJTable* trips(TfmCard* c) { return c->getTableByPage(TWaybillInterfaces::pageRoute()); }
    QString waybillId(const char* docNo)
    {
        return value(QStringLiteral("select id from tbDocWaybill where docNo = '%1'").arg(QString::fromUtf8(docNo)));
    }
    QString tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name)));
    }
    int requestId(const char* docNo)
    {
        return value(QStringLiteral("select id from tbDocServiceRequest where docNo = '%1'").arg(QString::fromUtf8(docNo)))
            .toInt();
    }
    // The trips in number order as "number:destination" with the
    // destination as w1, c3, p72.
    static QString route(TJTable* t)
    {
        QMap<int, QString> byNo;
        for (int i = 1; i <= t->recordCount(); ++i) {
            t->setRecNo(i);
            QString where;
            if (!FieldIsNull(*t, "warehouse_id"))
                where = u'w' + CellText(*t, "warehouse_id");
            else if (!FieldIsNull(*t, "client_id"))
                where = u'c' + CellText(*t, "client_id");
            else if (!FieldIsNull(*t, "point_id"))
                where = u'p' + CellText(*t, "point_id");
            byNo.insert(CellText(*t, "trip_no").toInt(), where);
        }
        QStringList out;
        for (auto it = byNo.cbegin(); it != byNo.cend(); ++it)
            out << QString::number(it.key()) + u':' + it.value();
        return out.join(u' ');
    }
    // An order's sides as "from/status to/status".
    static QString sides(TJTable* o, int order)
    {
        if (!o->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(order)))
            return QStringLiteral("<no order>");
        return CellText(*o, "from_trip_no") + u'/' + CellText(*o, "from_deliveryStatus_id") + u' '
               + CellText(*o, "to_trip_no") + u'/' + CellText(*o, "to_deliveryStatus_id");
    }
    static QString requestTrip(TJTable* r, int request)
    {
        if (!r->locate(QStringLiteral("docServiceRequest_id"), TJValue(request)))
            return QStringLiteral("<no request>");
        return CellText(*r, "trip_no") + u'/' + CellText(*r, "deliveryStatus_id");
    }
    static bool toTrip(TJTable* t, int no) { return t->locate(QStringLiteral("trip_no"), TJValue(no)); }
    void addOrder(TfmCard* c, int order)
    {
        fi("fiDocWaybillCard")->open({QStringLiteral("inserted_docDeliveryOrder_id"), order},
                                     CellText(c->table, "id"), false);
    }
    void addRequest(TfmCard* c, int request)
    {
        fi("fiDocWaybillCard")->open({QStringLiteral("inserted_docServiceRequest_id"), request},
                                     CellText(c->table, "id"), false);
    }
    // Closes the card without saving: its pages' changes are dropped.
    void discard(TfmCard* c)
    {
        const QPointer<TfmCard> card(c);
        c->table.cancel();
        prompt.answer(idNo);
        c->close();
        QApplication::processEvents();
        EXPECT_TRUE(!card || !card->isVisible()) << "the card stayed open";
    }
    static QAction* tripButton(TfmCard* c, const char* name)
    {
        auto* frame = qobject_cast<TfrPage*>(c->findFrameByPage(TWaybillInterfaces::pageRoute()));
        return frame ? frame->toolBar->findChild<QAction*>(QLatin1String(name)) : nullptr;
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// An order's loading goes onto the trip to its sender, its unloading onto
// the trip to its recipient; a side without such a trip gets a new last
// trip there, planned an hour after the latest one (a midnight stays).
TEST_F(WaybillTripsEndToEnd, NewOrdersGoOnTheTripsOfTheirSenderAndRecipient)
{
    TfmMain main(context);
    main.show();
    const QString planned = waybillId("ПЛ-000023");
    struct Case {
        const char* what;
        int order;
        // The latest planned arrival set on trip 3 first; invalid: as it is.
        QDateTime latest;
        QString route, sides, newTripAt;
    };
    const Case cases[] = {
        {"sender and recipient have trips", 3, {}, QStringLiteral("1:c3 2:w1 3:c8"), QStringLiteral("2/1 3/1"), {}},
        {"a sender without a trip gets one an hour after the latest", 2, {},
         QStringLiteral("1:c3 2:w1 3:c8 4:p72"), QStringLiteral("4/1 2/1"),
         demoAt(2, QTime(13, 0)).toString(Qt::ISODate)},
        {"after 14:30 at 15:30", 2, demoAt(2, QTime(14, 30)), QStringLiteral("1:c3 2:w1 3:c8 4:p72"),
         QStringLiteral("4/1 2/1"), demoAt(2, QTime(15, 30)).toString(Qt::ISODate)},
        {"after a midnight at that midnight", 2, demoAt(3, QTime(0, 0)), QStringLiteral("1:c3 2:w1 3:c8 4:p72"),
         QStringLiteral("4/1 2/1"), demoAt(3, QTime(0, 0)).toString(Qt::ISODate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmCard* card = openCard("fiDocWaybillCard", planned);
        ASSERT_TRUE(card);
        TJTable* t = trips(card);
        if (c.latest.isValid()) {
            ASSERT_TRUE(toTrip(t, 3));
            setField(*t, "planned_arrival_dt", TJValue::fromDateTime(c.latest));
            t->post();
        }
        addOrder(card, c.order);
        // The regular customer is client 8 in the route's text.
        QString expected = c.route;
        expected.replace(QStringLiteral("c8"), u'c' + value(QStringLiteral("select to_client_id from tbDocDeliveryOrder where id = 3")));
        EXPECT_EQ(route(t), expected);
        EXPECT_EQ(sides(orders(card), c.order), c.sides);
        EXPECT_EQ(CellText(*orders(card), "from_deliveryStatus"), QStringLiteral("Запланировано"));
        if (!c.newTripAt.isEmpty()) {
            ASSERT_TRUE(toTrip(t, 4));
            EXPECT_EQ(t->fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime().toString(Qt::ISODate), c.newTripAt);
            EXPECT_EQ(CellText(*t, "table_id"), tableId("tbPoint"));
            EXPECT_EQ(CellText(*t, "name"), value(QStringLiteral("select name from tbPoint where id = 72")));
            EXPECT_EQ(CellText(*t, "address"), value(QStringLiteral("select from_address from tbDocDeliveryOrder where id = 2")));
        }
        discard(card);
    }
}

// On a new waybill: both sides new make two consecutive trips at today's
// midnight; a side some waybill already records gets no trip here.
TEST_F(WaybillTripsEndToEnd, ANewWaybillMakesTripsForNewSidesOnlyAtTodaysMidnight)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocWaybillCard", QString(), {QStringLiteral("inserted_docDeliveryOrder_id"), 4});
    ASSERT_TRUE(card);
    TJTable* t = trips(card);
    EXPECT_EQ(route(t), QStringLiteral("1:c") + value(QStringLiteral("select from_client_id from tbDocDeliveryOrder where id = 4"))
                            + QStringLiteral(" 2:w1"));
    EXPECT_EQ(sides(orders(card), 4), QStringLiteral("1/1 2/1"));
    const QDateTime midnight(Today(), QTime(0, 0));
    for (int no : {1, 2}) {
        ASSERT_TRUE(toTrip(t, no));
        EXPECT_EQ(t->fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime(), midnight) << no;
    }
    setField(card->table, "inserted_docDeliveryOrder_id", TJValue(5));
    EXPECT_EQ(t->recordCount(), 2) << "НД-000005's sides are ПЛ-000016's";
    EXPECT_EQ(sides(orders(card), 5), QStringLiteral("null/null null/null"));
    discard(card);
}

// A request goes onto the trip to its point, or onto a new last trip there
// with the point's table and caption.
TEST_F(WaybillTripsEndToEnd, ARequestGoesOnTheTripToItsPoint)
{
    TfmMain main(context);
    main.show();
    const int request = requestId("СЗ-000031");
    TfmCard* done = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(done);
    addRequest(done, request);
    EXPECT_EQ(requestTrip(requests(done), request), QStringLiteral("1/1"));
    EXPECT_EQ(CellText(*requests(done), "deliveryStatus"), QStringLiteral("Запланировано"));
    EXPECT_EQ(trips(done)->recordCount(), 4);
    discard(done);

    TfmCard* planned = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(planned);
    addRequest(planned, request);
    EXPECT_EQ(requestTrip(requests(planned), request), QStringLiteral("4/1"));
    TJTable* t = trips(planned);
    ASSERT_TRUE(toTrip(t, 4));
    EXPECT_EQ(CellText(*t, "point_id"), QStringLiteral("72"));
    EXPECT_EQ(CellText(*t, "table_id"), tableId("tbPoint"));
    EXPECT_EQ(CellText(*t, "table_caption"), value(QStringLiteral("select caption from tbTable where name = 'tbPoint'")));
    EXPECT_EQ(t->fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime(), demoAt(2, QTime(13, 0)));
    discard(planned);
}

// The editor on the warehouse's trip: its order as a loading, no request,
// the service counts off; typed 4, the trips, orders and requests follow.
TEST_F(WaybillTripsEndToEnd, TheEditorMovesATripAndThePagesFollow)
{
    TfmMain main(context);
    main.show();
    const int request = requestId("СЗ-000031");
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    addRequest(c, request);
    TJTable* t = trips(c);
    ASSERT_TRUE(toTrip(t, 2));
    QStringList seen;
    whenModal<TfmWaybillTrip>([&](TfmWaybillTrip& e) {
        seen << e.windowTitle() << e.pageControl->tabText(0) << e.pageControl->tabText(1)
             << e.pageControl->tabText(2) << CellText(e.tbOrders, "action")
             << (e.edPlannedCount->isEnabled() ? QStringLiteral("counts on") : QStringLiteral("counts off"))
             << e.edName->text();
        e.edTripNo->setValue(4);
        e.btOK->click();
    });
    TFmMenuArgs edit{c, t};
    fi("fiDocWaybillCard")->OnMenuEdit(edit);
    EXPECT_TRUE(edit.done);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Пункт назначения путевого листа"), QStringLiteral("Наряды (1 поз.)"),
                                 QStringLiteral("Сервисные заявки (0 поз.)"), QStringLiteral("Примечание водителя"),
                                 QStringLiteral("Загрузка"), QStringLiteral("counts off"),
                                 value(QStringLiteral("select name from tbWarehouse where id = 1"))}));
    EXPECT_EQ(CellText(*t, "trip_no"), QStringLiteral("4")) << "the moved trip is current";
    EXPECT_EQ(route(t), QStringLiteral("1:p72 2:c3 3:p74 4:w1"));
    EXPECT_EQ(sides(orders(c), 5), QStringLiteral("4/2 2/2")) << "a done side keeps its status";
    EXPECT_EQ(requestTrip(requests(c), request), QStringLiteral("1/1"));

    // The point's trip with the request, whose counts the editor lets edit;
    // a driver's note marks its tab.
    ASSERT_TRUE(toTrip(t, 1));
    whenModal<TfmWaybillTrip>([&](TfmWaybillTrip& e) {
        seen = {e.pageControl->tabText(1), e.edPlannedCount->isEnabled() ? QStringLiteral("counts on")
                                                                         : QStringLiteral("counts off")};
        e.edDriverNote->setPlainText(QStringLiteral("Код домофона 15"));
        seen << e.pageControl->tabText(2);
        e.btOK->click();
    });
    TFmMenuArgs again{c, t};
    fi("fiDocWaybillCard")->OnMenuEdit(again);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Сервисные заявки (1 поз.)"), QStringLiteral("counts on"),
                                 QStringLiteral("Примечание водителя (указано)")}));
    EXPECT_EQ(CellText(*t, "driver_note"), QStringLiteral("Код домофона 15"));
    discard(c);
}

// A new trip typed 2 goes in as 2 and the trips after it, with what is on
// them, move on; typed past the end it is the last.
TEST_F(WaybillTripsEndToEnd, ANewTripTakesItsNumberAndTheRestMoveOn)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    const auto add = [&](int typed) {
        whenModal<TfmWaybillTrip>([&](TfmWaybillTrip& e) {
            EXPECT_EQ(e.edTripNo->value(), t->recordCount() + 1);
            e.edTripNo->setValue(typed);
            e.edPhone->setText(QStringLiteral("+7 495 000-00-00"));
            e.btOK->click();
        });
        TFmMenuArgs insert{c, t};
        fi("fiDocWaybillCard")->OnMenuInsert(insert);
        EXPECT_TRUE(insert.done);
    };
    add(2);
    EXPECT_EQ(route(t), QStringLiteral("1:p72 2: 3:w1 4:c3 5:p74"));
    EXPECT_EQ(sides(orders(c), 5), QStringLiteral("3/2 4/2"));
    add(9);
    EXPECT_EQ(route(t), QStringLiteral("1:p72 2: 3:w1 4:c3 5:p74 6:"));
    discard(c);
}

// Closing the editor otherwise than by OK asks while the record changed
// (always for a new trip): Cancel keeps it open, No drops the change, Yes
// saves.
TEST_F(WaybillTripsEndToEnd, ClosingAfterAChangeAsksWhetherToSave)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    const TWaybillTripTables tables = TWaybillTrips::tablesOf(*c);
    ASSERT_TRUE(toTrip(t, 3));
    const QString phone = CellText(*t, "phone");
    {
        TfmWaybillTrip e(tables, nullptr, c);
        e.setTripId(FieldId(*t, "id"));
        e.show();
        prompt.clear();
        e.btCancel->click();
        EXPECT_TRUE(asked().isEmpty()) << "nothing changed, nothing asked";
        EXPECT_FALSE(e.isVisible());
    }
    {
        TfmWaybillTrip e(tables, nullptr, c);
        e.setTripId(FieldId(*t, "id"));
        e.show();
        e.edPhone->setText(QStringLiteral("112"));
        prompt.clear();
        prompt.answer({idCancel, idNo});
        e.btCancel->click();
        EXPECT_TRUE(e.isVisible()) << "Cancel keeps it open";
        e.btCancel->click();
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(asked(), (QStringList{QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохранить изменения?")}));
        ASSERT_TRUE(toTrip(t, 3));
        EXPECT_EQ(CellText(*t, "phone"), phone) << "No drops the change";
    }
    {
        TfmWaybillTrip e(tables, nullptr, c);
        e.setNewTrip();
        e.show();
        prompt.clear();
        prompt.answer(idYes);
        e.reject();
        EXPECT_EQ(asked(), QStringList{QStringLiteral("Сохранить изменения?")}) << "a new trip always asks";
        EXPECT_EQ(t->recordCount(), 5) << "Yes saved it";
    }
    discard(c);
}

// The editor's time editors keep arrival, delay and departure together as
// the user types; text that is no date changes nothing.
TEST_F(WaybillTripsEndToEnd, TheEditorsTimesFollowWhatTheUserTypes)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    ASSERT_TRUE(toTrip(t, 1));
    {
        TfmWaybillTrip e(TWaybillTrips::tablesOf(*c), &admin);
        e.setTripId(FieldId(*t, "id"));
        e.show();
        const QString day = demoDay(2).toString(QStringLiteral("dd.MM.yyyy"));
        const auto shown = [&] {
            return e.edPlannedArrival->text() + QStringLiteral(" | ") + QString::number(e.edPlannedDelay->value())
                   + QStringLiteral(" | ") + e.edPlannedDeparture->text();
        };
        EXPECT_EQ(shown(), day + QStringLiteral(" 09:00 | 20 | ") + day + QStringLiteral(" 09:20"));
        e.edPlannedArrival->setText(day + QStringLiteral(" 10:00"));
        EXPECT_EQ(shown(), day + QStringLiteral(" 10:00 | 20 | ") + day + QStringLiteral(" 10:20"));
        e.edPlannedDelay->setValue(30);
        EXPECT_EQ(shown(), day + QStringLiteral(" 10:00 | 30 | ") + day + QStringLiteral(" 10:30"));
        e.edPlannedDeparture->setText(day + QStringLiteral(" 09:00"));
        EXPECT_EQ(shown(), day + QStringLiteral(" 09:00 | 0 | ") + day + QStringLiteral(" 09:00"));
        e.edPlannedArrival->setText(QStringLiteral("завтра"));
        EXPECT_EQ(e.edPlannedDeparture->text(), day + QStringLiteral(" 09:00"));
        EXPECT_EQ(CellText(e.table, "planned_delay"), QStringLiteral("0"));
        EXPECT_EQ(e.table.fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime(), demoAt(2, QTime(9, 0)));
        // The actual triple is the same and apart.
        e.edRealArrival->setText(day + QStringLiteral(" 09:10"));
        e.edRealDeparture->setText(day + QStringLiteral(" 09:55"));
        EXPECT_EQ(CellText(e.table, "real_delay"), QStringLiteral("45"));
        EXPECT_EQ(CellText(e.table, "planned_delay"), QStringLiteral("0"));
        e.btOK->click();
    }
    ASSERT_TRUE(toTrip(t, 1));
    EXPECT_EQ(t->fieldByName(QStringLiteral("planned_departure_dt"))->asDateTime(), demoAt(2, QTime(9, 0)));
    EXPECT_EQ(CellText(*t, "real_delay"), QStringLiteral("45"));
    discard(c);
}

// The editor keeps the user's grid layouts: a column hidden in one editor
// is hidden in the next.
TEST_F(WaybillTripsEndToEnd, TheEditorKeepsTheGridLayouts)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    const auto column = [](GridView* grid, const char* field) {
        GridLayoutModel& l = *grid->layoutModel();
        return &l.column(l.findColumn(grid->objectName() + QLatin1String(field)));
    };
    ASSERT_TRUE(toTrip(trips(c), 2));
    {
        TfmWaybillTrip e(TWaybillTrips::tablesOf(*c), &admin);
        e.setTripId(FieldId(*trips(c), "id"));
        e.show();
        EXPECT_TRUE(column(e.gridOrders, "base_docNo")->visible);
        e.gridOrders->setColumnVisible(e.gridOrders->columnOf(QStringLiteral("base_docNo")), false);
        e.btCancel->click();
    }
    {
        TfmWaybillTrip e(TWaybillTrips::tablesOf(*c), &admin);
        e.setTripId(FieldId(*trips(c), "id"));
        e.show();
        EXPECT_FALSE(column(e.gridOrders, "base_docNo")->visible);
        EXPECT_TRUE(column(e.gridRequests, "point")->visible);
        e.gridOrders->setColumnVisible(e.gridOrders->columnOf(QStringLiteral("base_docNo")), true);
        e.btCancel->click();
    }
    discard(c);
}

// The type button offers the three kinds of destination only; a point
// chosen lets the service counts be edited, and the destination's chooser
// then writes the point and its name.
TEST_F(WaybillTripsEndToEnd, TheTypeChooserOffersTheThreeKindsOfDestination)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    {
        TfmWaybillTrip e(TWaybillTrips::tablesOf(*c), &admin);
        e.setNewTrip();
        e.show();
        EXPECT_FALSE(e.edPlannedCount->isEnabled());
        QStringList offered;
        whenListChooserLoaded([&](TfmTable* chooser) {
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Выбор типа пункта назначения"));
            for (int i = 1; i <= chooser->table.recordCount(); ++i) {
                chooser->table.setRecNo(i);
                offered << CellText(chooser->table, "id");
            }
            chooser->edSearch->setText(value(QStringLiteral("select caption from tbTable where name = 'tbPoint'")));
            chooser->searchStep();
            chooser->btOK->click();
        });
        e.btChooseType->click();
        offered.sort();
        QStringList expected{tableId("tbWarehouse"), tableId("tbClient"), tableId("tbPoint")};
        expected.sort();
        EXPECT_EQ(offered, expected);
        EXPECT_EQ(CellText(e.table, "table_id"), tableId("tbPoint"));
        EXPECT_EQ(e.edTableCaption->text(), value(QStringLiteral("select caption from tbTable where name = 'tbPoint'")));
        EXPECT_TRUE(e.edPlannedCount->isEnabled());

        whenListChooserLoaded([&](TfmTable* chooser) {
            chooser->edSearch->setText(value(QStringLiteral("select name from tbPoint where id = 73")));
            chooser->searchStep();
            chooser->btOK->click();
        });
        e.btChooseName->click();
        EXPECT_EQ(CellText(e.table, "point_id"), QStringLiteral("73"));
        EXPECT_EQ(e.edName->text(), value(QStringLiteral("select name from tbPoint where id = 73")));
        EXPECT_EQ(e.edAddress->toPlainText(), value(QStringLiteral("select address from tbPoint where id = 73")));
        prompt.answer(idNo);
        e.btCancel->click();
    }
    discard(c);
}

// The number buttons move the current trip through an editor never shown;
// they do nothing past either end or on a waybill of one trip.
TEST_F(WaybillTripsEndToEnd, TheNumberButtonsMoveTheCurrentTripWithinTheWaybill)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    struct Case {
        const char* button;
        int current;
        QString route;
    };
    const Case cases[] = {
        {"mnDecreaseTripNumber", 1, QStringLiteral("1:p72 2:w1 3:c3 4:p74")},
        {"mnIncreaseTripNumber", 4, QStringLiteral("1:p72 2:w1 3:c3 4:p74")},
        {"mnIncreaseTripNumber", 1, QStringLiteral("1:w1 2:p72 3:c3 4:p74")},
        {"mnSetLastTripNumber", 1, QStringLiteral("1:p72 2:c3 3:p74 4:w1")},
        {"mnSetFirstTripNumber", 3, QStringLiteral("1:p74 2:p72 3:c3 4:w1")},
        {"mnDecreaseTripNumber", 4, QStringLiteral("1:p74 2:p72 3:w1 4:c3")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.button << " on " << k.current);
        QAction* a = tripButton(c, k.button);
        ASSERT_TRUE(a);
        ASSERT_TRUE(toTrip(t, k.current));
        a->trigger();
        EXPECT_EQ(route(t), k.route);
    }
    EXPECT_EQ(sides(orders(c), 5), QStringLiteral("3/2 4/2"));
    QStringList hints;
    for (const char* name : {"mnSetFirstTripNumber", "mnDecreaseTripNumber", "mnIncreaseTripNumber", "mnSetLastTripNumber"})
        hints << tripButton(c, name)->toolTip();
    EXPECT_EQ(hints, (QStringList{QStringLiteral("Установить первый номер"), QStringLiteral("Уменьшить номер"),
                                  QStringLiteral("Увеличить номер"), QStringLiteral("Установить последний номер")}));
    discard(c);

    TfmCard* one = openCard("fiDocWaybillCard", waybillId("ПЛ-000021"));
    ASSERT_TRUE(one);
    ASSERT_EQ(trips(one)->recordCount(), 1);
    tripButton(one, "mnSetLastTripNumber")->trigger();
    tripButton(one, "mnIncreaseTripNumber")->trigger();
    EXPECT_EQ(CellText(*trips(one), "trip_no"), QStringLiteral("1"));
    EXPECT_FALSE(one->hasChanges());
    discard(one);
}

// The delete asks; Yes takes what was on the trip off it, statuses too, and
// closes the gap; No leaves everything.
TEST_F(WaybillTripsEndToEnd, DeletingATripTakesItsOrdersOffAndClosesTheGap)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    TJTable* o = orders(c);
    ASSERT_TRUE(o->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(5)));
    ASSERT_TRUE(toTrip(t, 2));
    prompt.answer(idNo);
    TFmMenuArgs no{c, t};
    fi("fiDocWaybillCard")->OnMenuDelete(no);
    EXPECT_TRUE(no.done);
    EXPECT_EQ(route(t), QStringLiteral("1:p72 2:w1 3:c3 4:p74"));
    ASSERT_TRUE(toTrip(t, 2));
    prompt.answer(idYes);
    TFmMenuArgs yes{c, t};
    fi("fiDocWaybillCard")->OnMenuDelete(yes);
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("Удалить запись?"), QStringLiteral("Удалить запись?")}));
    EXPECT_EQ(route(t), QStringLiteral("1:p72 2:c3 3:p74"));
    EXPECT_EQ(sides(o, 5), QStringLiteral("null/null 2/2"));
    EXPECT_EQ(CellText(*o, "from_deliveryStatus"), QStringLiteral("null"));
    discard(c);
}

// The trip chooser offers the trips to the same destination; OK on none
// changes nothing; a trip made from it shows at once; button 1 clears.
TEST_F(WaybillTripsEndToEnd, TheTripChooserOffersTripsToTheSameDestination)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TJTable* o = orders(c);
    TJTable* t = trips(c);
    const auto click = [&](int order, const char* field, int button) {
        ASSERT_TRUE(o->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(order)));
        TFmButtonColumnArgs a{c, o, QLatin1String(field), button};
        fi("fiDocWaybillCard")->OnButtonColumnClick(a);
    };
    // НД-000006 is loaded at warehouse 2, where no trip goes.
    int offered = -1;
    whenModal<TfmWaybillTripDialog>([&](TfmWaybillTripDialog& d) {
        offered = d.tbTrips.recordCount();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор поездки"));
        d.btOK->click();
    });
    click(6, "from_trip_no", 0);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(sides(o, 6), QStringLiteral("null/null null/null"));

    // A trip to warehouse 2 made from the chooser is offered at once and
    // taken.
    QStringList shown;
    whenModal<TfmWaybillTripDialog>([&](TfmWaybillTripDialog& d) {
        shown << QString::number(d.tbTrips.recordCount());
        d.RunEditor = [&](TfmWaybillTrip& e) {
            e.loadTrip();
            SetFieldValue(e.table, "table_id", TJValue(tableId("tbWarehouse").toInt()));
            SetFieldValue(e.table, "warehouse_id", TJValue(2));
            e.saveTrip();
            return true;
        };
        d.mnNew->trigger();
        shown << QString::number(d.tbTrips.recordCount()) << CellText(d.tbTrips, "trip_no");
        d.btOK->click();
    });
    click(6, "from_trip_no", 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("4")}));
    EXPECT_EQ(sides(o, 6), QStringLiteral("4/1 null/null"));
    EXPECT_EQ(t->recordCount(), 4);

    // The cafe's unloading: the cafe's trip only.
    whenModal<TfmWaybillTripDialog>([&](TfmWaybillTripDialog& d) {
        shown = {QString::number(d.tbTrips.recordCount()), CellText(d.tbTrips, "trip_no")};
        d.btCancel->click();
    });
    click(5, "to_trip_no", 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));

    click(5, "to_trip_no", 1);
    EXPECT_EQ(sides(o, 5), QStringLiteral("2/1 null/null"));
    EXPECT_EQ(CellText(*o, "to_deliveryStatus"), QStringLiteral("null"));
    discard(c);
}

// The editor's destination: a type change clears the other kinds and the
// name; a destination chosen reads its details, silently into empty ones,
// after asking over different ones; a trip gone is an error.
TEST_F(WaybillTripsEndToEnd, TheEditorReadsTheDestinationsDetails)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TfmWaybillTrip e(TWaybillTrips::tablesOf(*c), &admin);
    e.setNewTrip();
    e.loadTrip();
    TJTable& r = e.table;
    EXPECT_EQ(errorOf([&] { e.chooseDestination(); }), QStringLiteral("Выберите тип пункта назначения."));
    SetFieldValue(r, "table_id", TJValue(tableId("tbWarehouse").toInt()));
    SetFieldValue(r, "warehouse_id", TJValue(1));
    EXPECT_TRUE(asked().isEmpty()) << "empty details are filled without asking";
    EXPECT_EQ(CellText(r, "address"), value(QStringLiteral("select address from tbWarehouse where id = 1")));
    EXPECT_EQ(CellText(r, "phone"), value(QStringLiteral("select phones from tbWarehouse where id = 1")));
    EXPECT_EQ(e.edAddress->toPlainText(), CellText(r, "address"));

    SetFieldValue(r, "person", TJValue(QStringLiteral("Кладовщик")));
    prompt.answer(idNo);
    SetFieldValue(r, "warehouse_id", TJValue(2));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Установить реквизиты пункта назначения из справочника?")});
    EXPECT_EQ(CellText(r, "address"), value(QStringLiteral("select address from tbWarehouse where id = 1")));
    prompt.answer({idYes, idYes});
    SetFieldValue(r, "warehouse_id", TJValue(1));
    SetFieldValue(r, "warehouse_id", TJValue(2));
    EXPECT_EQ(CellText(r, "address"), value(QStringLiteral("select address from tbWarehouse where id = 2")));

    SetFieldValue(r, "name", TJValue(QStringLiteral("Склад")));
    SetFieldValue(r, "table_id", TJValue(tableId("tbPoint").toInt()));
    EXPECT_EQ(CellText(r, "warehouse_id"), QStringLiteral("null"));
    EXPECT_EQ(CellText(r, "name"), QStringLiteral("null"));

    TfmWaybillTrip gone(TWaybillTrips::tablesOf(*c), &admin);
    gone.setTripId(987654);
    EXPECT_EQ(errorOf([&] { gone.loadTrip(); }), QStringLiteral("Record 987654 not found."));
    discard(c);
}

// A trip moved in the editor is what the server keeps: saved and read
// again, the route, the orders' trips and the counts follow.
TEST_F(WaybillTripsEndToEnd, AMovedTripIsSavedAndTheServersRouteFollows)
{
    TfmMain main(context);
    main.show();
    const QString id = waybillId("ПЛ-000016");
    TfmCard* c = openCard("fiDocWaybillCard", id);
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    ASSERT_TRUE(toTrip(t, 4));
    whenModal<TfmWaybillTrip>([&](TfmWaybillTrip& e) {
        e.edTripNo->setValue(1);
        e.btOK->click();
    });
    TFmMenuArgs edit{c, t};
    fi("fiDocWaybillCard")->OnMenuEdit(edit);
    EXPECT_EQ(route(t), QStringLiteral("1:p74 2:p72 3:w1 4:c3"));
    ASSERT_TRUE(c->apply(true));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(route(trips(c)), QStringLiteral("1:p74 2:p72 3:w1 4:c3")) << "read back";
    EXPECT_EQ(value(QStringLiteral("select from_trip_no || '>' || to_trip_no from tbDocWaybillOrder where docWaybill_id = ")
                    + id + QStringLiteral(" and docDeliveryOrder_id = 5")),
              QStringLiteral("3>4"));
    EXPECT_EQ(value(QStringLiteral("select route from tbDocWaybill where id = ") + id),
              value(QStringLiteral("select (select name from tbPoint where id = 74) || ' - ' || (select name from tbPoint "
                                   "where id = 72) || ' - ' || (select name from tbWarehouse where id = 1) || ' - ' || "
                                   "(select name from tbClient where id = 3) from rdb$database")));
    EXPECT_EQ(value(QStringLiteral("select planned_trip_count || '/' || real_trip_count || ' ' || planned_vmService_count "
                                   "|| '/' || real_vmService_count from tbDocWaybill where id = ")
                    + id),
              QStringLiteral("4/4 3/3"));
    c->close();
}
