// The waybill card as the dispatcher edits it, on the demo over a zx-server,
// nothing saved: the car and the driver proposing each other, status 2
// recording the plan as fact, the command fields through the forms that set
// them, and the colours of the orders page.
//
// The demo: Иванов (employee 2) drives cars 1 and 3, Смирнов (5) car 2.
// ПЛ-000023 (unposted, status 1) plans trip 1 at the cafe (client 3), trip 2
// at the main warehouse, trip 3 at client 8; it carries НД-000005, which the
// done ПЛ-000016 loaded and unloaded, unloaded on trip 1 before its loading
// on trip 2, and НД-000006 on no trip.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"
#include "logistics/field/DeliveryOrderInterfaces.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(WaybillCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kDoneQuestion = QStringLiteral("Проставить отметки о выполнении запланированных заданий?");

// Acts on the modal chooser once it has loaded; a chooser left open is
// cancelled so that its loop ends.
void whenChooserLoaded(std::function<void(TfmTable*)> act)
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

class WaybillCardEndToEnd : public LogisticsSuite {
public:
    // Nothing here is saved.
    static void SetUpTestSuite() { shareServer(); }

protected:
    static TJTable* page(TfmCard* c, const QString& caption) { return c->getTableByPage(caption); }
    static TJTable* orders(TfmCard* c) { return page(c, TWaybillInterfaces::pageOrders()); }
    static TJTable* requests(TfmCard* c) { return page(c, TWaybillInterfaces::pageRequests()); }
    static TJTable* trips(TfmCard* c) { return page(c, TWaybillInterfaces::pageRoute()); }
    QString waybillId(const char* docNo)
    {
        return value(QStringLiteral("select id from tbDocWaybill where docNo = '%1'").arg(QString::fromUtf8(docNo)));
    }
    // The rows of a page as "key:field=value,..." in page order.
    static QString rows(TJTable* t, const char* key, std::initializer_list<const char*> fields)
    {
        QStringList out;
        for (int i = 0; i < t->recordCount(); ++i) {
            t->setRecNo(i + 1);
            QStringList cells;
            for (const char* f : fields)
                cells << QLatin1String(f) + u'=' + CellText(*t, f);
            out << CellText(*t, key) + u':' + cells.join(u',');
        }
        return out.join(u' ');
    }
    static bool locate(TJTable* t, const char* field, int id)
    {
        return t->locate(QLatin1String(field), TJValue(id));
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

// The car proposes its driver while no employee is set; the employee his
// only car while no car is set.
TEST_F(WaybillCardEndToEnd, TheCarAndTheDriverProposeEachOther)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> set;
        QString employee, car;
        // The lookup the rule filled, whose shown name follows its id.
        const char* proposed;
    };
    const Case cases[] = {
        {"a car proposes its driver", {{"car_id", 1}}, QStringLiteral("2"), QStringLiteral("1"), "employee"},
        {"an employee with one car gets it", {{"employee_id", 5}}, QStringLiteral("5"), QStringLiteral("2"), "car"},
        {"an employee with two cars gets none", {{"employee_id", 2}}, QStringLiteral("2"), QStringLiteral("null"),
         nullptr},
        {"a car chosen while an employee is set leaves him", {{"employee_id", 2}, {"car_id", 2}}, QStringLiteral("2"),
         QStringLiteral("2"), nullptr},
        {"an employee chosen while a car is set leaves it", {{"employee_id", 4}, {"car_id", 3}, {"employee_id", 5}},
         QStringLiteral("5"), QStringLiteral("3"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmCard* card = openCard("fiDocWaybillCard", QString());
        ASSERT_TRUE(card);
        for (const auto& [field, id] : c.set)
            setField(card->table, field, TJValue(id));
        EXPECT_EQ(CellText(card->table, "employee_id"), c.employee);
        EXPECT_EQ(CellText(card->table, "car_id"), c.car);
        if (c.proposed && QLatin1String(c.proposed) == QLatin1String("employee"))
            EXPECT_EQ(CellText(card->table, "employee"),
                      value(QStringLiteral("select name from tbEmployee where id = ") + c.employee));
        if (c.proposed && QLatin1String(c.proposed) == QLatin1String("car"))
            EXPECT_EQ(CellText(card->table, "car"), value(QStringLiteral("select name from tbCar where id = ") + c.car));
        card->table.cancel();
        card->close();
    }
}

// A new waybill is planned; status 2 from another status asks, and Yes
// copies the plan into the empty facts only and marks the planned parts
// done, each page back on its row. No, or a status that already was 2,
// changes nothing else.
TEST_F(WaybillCardEndToEnd, StatusTwoRecordsThePlanAsFactWhereNoFactIsEntered)
{
    TfmMain main(context);
    main.show();
    TfmCard* fresh = openCard("fiDocWaybillCard", QString());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(CellText(fresh->table, "waybillStatus_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(fresh->table, "waybillStatus"), QStringLiteral("Запланирован"));
    fresh->table.cancel();
    fresh->close();

    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TJTable* t = trips(c);
    TJTable* o = orders(c);
    ASSERT_EQ(t->recordCount(), 3);
    // A fact entered for trip 1 beforehand.
    ASSERT_TRUE(locate(t, "trip_no", 1));
    setField(*t, "real_delay", TJValue(5));
    t->post();
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 6));
    const QString before = rows(t, "trip_no", {"real_arrival_dt", "real_delay", "real_departure_dt"});
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 6));

    prompt.answer(idNo);
    setField(c->table, "waybillStatus_id", TJValue(2));
    EXPECT_EQ(asked(), QStringList{kDoneQuestion});
    EXPECT_EQ(rows(t, "trip_no", {"real_arrival_dt", "real_delay", "real_departure_dt"}), before);
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 5));
    EXPECT_EQ(CellText(*o, "from_deliveryStatus_id"), QStringLiteral("1"));

    // Back to 1 and to 2 again: asked again, Yes this time.
    setField(c->table, "waybillStatus_id", TJValue(1));
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 6));
    prompt.clear();
    prompt.answer(idYes);
    setField(c->table, "waybillStatus_id", TJValue(2));
    EXPECT_EQ(asked(), QStringList{kDoneQuestion});
    EXPECT_EQ(CellText(*o, "docDeliveryOrder_id"), QStringLiteral("6")) << "the page's current row restored";
    for (int trip = 1; trip <= 3; ++trip) {
        SCOPED_TRACE(trip);
        ASSERT_TRUE(locate(t, "trip_no", trip));
        EXPECT_EQ(CellText(*t, "real_arrival_dt"), CellText(*t, "planned_arrival_dt"));
        EXPECT_EQ(CellText(*t, "real_departure_dt"), CellText(*t, "planned_departure_dt"));
        EXPECT_EQ(CellText(*t, "real_delay"), trip == 1 ? QStringLiteral("5") : CellText(*t, "planned_delay"))
            << "an entered fact stays";
    }
    EXPECT_EQ(rows(o, "docDeliveryOrder_id",
                   {"from_deliveryStatus_id", "from_deliveryStatus", "to_deliveryStatus_id", "to_deliveryStatus"}),
              QStringLiteral("5:from_deliveryStatus_id=2,from_deliveryStatus=Выполнено,to_deliveryStatus_id=2,"
                             "to_deliveryStatus=Выполнено "
                             "6:from_deliveryStatus_id=null,from_deliveryStatus=null,to_deliveryStatus_id=null,"
                             "to_deliveryStatus=null"));
    c->table.cancel();
    c->close();

    // ПЛ-000016 is done already: choosing 2 again asks nothing.
    TfmCard* done = openCard("fiDocWaybillCard", waybillId("ПЛ-000016"));
    ASSERT_TRUE(done);
    prompt.clear();
    setField(done->table, "waybillStatus_id", TJValue(2));
    EXPECT_TRUE(asked().isEmpty());
    done->table.cancel();
    done->close();
}

// A trip number set on a page plans the part; cleared, the part has no
// status.
TEST_F(WaybillCardEndToEnd, ATripNumberSetPlansThePartClearedClearsItsStatus)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TJTable* o = orders(c);
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 6));
    setField(*o, "from_trip_no", TJValue(2));
    EXPECT_EQ(CellText(*o, "from_deliveryStatus_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(*o, "from_deliveryStatus"), QStringLiteral("Запланировано"));
    EXPECT_EQ(CellText(*o, "to_deliveryStatus_id"), QStringLiteral("null"));
    setField(*o, "from_trip_no", TJValue());
    EXPECT_EQ(CellText(*o, "from_deliveryStatus_id"), QStringLiteral("null"));
    EXPECT_EQ(CellText(*o, "from_deliveryStatus"), QStringLiteral("null"));
    c->table.cancel();
    c->close();
}

// "Создать путевой лист" of the order list opens a new waybill with the
// order and its firm; "Добавить в путевой лист..." brings the chosen
// waybill's open card to the front and adds the order there at once. The
// same order sent again adds nothing while it is on the page, and again once
// its row was deleted.
TEST_F(WaybillCardEndToEnd, TheOrderListsActionsHandTheOrderToAWaybill)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocDeliveryOrder");
    ASSERT_TRUE(list);
    showLastDays(list, 400);
    ASSERT_TRUE(locate(&list->table, "id", 4));
    TFmInterface* cards = fi("fiDocWaybillCard");
    fi("fiDocDeliveryOrder")->doActionClick(list, QString(), TDeliveryOrderInterfaces::actionCreateWaybill());
    TfmCard* created = loaded(lastForm<TfmCard>(cards));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->windowTitle(), QStringLiteral("Новый путевой лист"));
    EXPECT_EQ(CellText(created->table, "firm_id"), value(QStringLiteral("select firm_id from tbDocDeliveryOrder where id = 4")));
    EXPECT_EQ(CellText(created->table, "inserted_docDeliveryOrder_id"), QStringLiteral("null")) << "emptied";
    EXPECT_EQ(rows(orders(created), "docDeliveryOrder_id", {"docDeliveryOrder", "from_name", "to_table_id"}),
              QStringLiteral("4:docDeliveryOrder=НД-000004,from_name=")
                  + value(QStringLiteral("select c.name from tbDocDeliveryOrder o join tbClient c on c.id = "
                                         "o.from_client_id where o.id = 4"))
                  + QStringLiteral(",to_table_id=") + value(QStringLiteral("select id from tbTable where name = 'tbWarehouse'")));
    created->table.cancel();
    created->close();

    const QString id = waybillId("ПЛ-000023");
    TfmCard* open = openCard("fiDocWaybillCard", id);
    ASSERT_TRUE(open);
    TJTable* o = orders(open);
    ASSERT_EQ(o->recordCount(), 2);
    const size_t forms = cards->openForms().size();
    const auto addToWaybill = [&] {
        whenChooserLoaded([&](TfmTable* chooser) {
            // The waybill is planned for the day after tomorrow.
            showLastDays(chooser, 31, 3);
            chooser->edSearch->setText(QStringLiteral("ПЛ-000023"));
            chooser->searchStep();
            chooser->btOK->click();
        });
        fi("fiDocDeliveryOrder")->doActionClick(list, QString(), TDeliveryOrderInterfaces::actionAddToWaybill());
        QApplication::processEvents();
    };
    addToWaybill();
    EXPECT_EQ(cards->openForms().size(), forms) << "the open card took it";
    EXPECT_EQ(rows(o, "docDeliveryOrder_id", {"docDeliveryOrder"}),
              QStringLiteral("5:docDeliveryOrder=НД-000005 6:docDeliveryOrder=НД-000006 4:docDeliveryOrder=НД-000004"));
    addToWaybill();
    EXPECT_EQ(o->recordCount(), 3) << "already on the page";
    ASSERT_TRUE(locate(o, "docDeliveryOrder_id", 4));
    o->deleteRecord();
    ASSERT_EQ(o->recordCount(), 2);
    addToWaybill();
    EXPECT_EQ(o->recordCount(), 3) << "sent again after its row was deleted";
    open->table.cancel();
    open->close();
}

// The request opener (the request card, once it comes) gives the card a
// request id: the request is read through the request list's selection and
// added once.
TEST_F(WaybillCardEndToEnd, ARequestSentToTheCardIsAddedOnce)
{
    TfmMain main(context);
    main.show();
    const QString request = value(QStringLiteral("select id from tbDocServiceRequest where docNo = 'СЗ-000031'"));
    const QString id = waybillId("ПЛ-000023");
    TfmCard* c = openCard("fiDocWaybillCard", id, {QStringLiteral("inserted_docServiceRequest_id"), request.toInt()});
    ASSERT_TRUE(c);
    TJTable* r = requests(c);
    EXPECT_EQ(rows(r, "docServiceRequest_id", {"docServiceRequest", "point_id", "point", "address", "isDeparture"}),
              request + QStringLiteral(":docServiceRequest=СЗ-000031,point_id=72,point=")
                  + value(QStringLiteral("select name from tbPoint where id = 72"))
                  + QStringLiteral(",address=125009, Москва г, Тверская ул, дом 7,isDeparture=1"));
    fi("fiDocWaybillCard")->open({QStringLiteral("inserted_docServiceRequest_id"), request.toInt()}, id, false);
    EXPECT_EQ(r->recordCount(), 1);
    c->table.cancel();
    c->close();
}

// Machine services planned for a point go to its trip of that calendar day,
// or to a new last trip with the point's details.
TEST_F(WaybillCardEndToEnd, MachineServicesJoinThePointsTripOfTheDayOrMakeOne)
{
    TfmMain main(context);
    main.show();
    const QString id = waybillId("ПЛ-000023");
    const auto plan = [&](int count, const QDateTime& when) {
        fi("fiDocWaybillCard")
            ->open({QStringLiteral("inserted_vmService_count"), count, QStringLiteral("inserted_vmService_dt"), when,
                    QStringLiteral("inserted_point_id"), 73},
                   id, false);
    };
    plan(2, demoAt(2, QTime(14, 0)));
    TfmCard* c = lastForm<TfmCard>(fi("fiDocWaybillCard"));
    ASSERT_TRUE(loaded(c));
    TJTable* t = trips(c);
    plan(1, demoAt(2, QTime(16, 30)));
    plan(1, demoAt(3, QTime(9, 0)));
    EXPECT_EQ(t->recordCount(), 5);
    ASSERT_TRUE(locate(t, "trip_no", 4));
    EXPECT_EQ(CellText(*t, "point_id"), QStringLiteral("73"));
    EXPECT_EQ(CellText(*t, "planned_vmService_count"), QStringLiteral("3")) << "two, then one more the same day";
    EXPECT_EQ(t->fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime(), demoAt(2, QTime(14, 0)));
    EXPECT_EQ(CellText(*t, "table_id"), value(QStringLiteral("select id from tbTable where name = 'tbPoint'")));
    EXPECT_EQ(CellText(*t, "address"), value(QStringLiteral("select address from tbPoint where id = 73")));
    EXPECT_EQ(CellText(*t, "business_hours"), value(QStringLiteral("select timetable from tbPoint where id = 73")));
    ASSERT_TRUE(locate(t, "trip_no", 5));
    EXPECT_EQ(CellText(*t, "planned_vmService_count"), QStringLiteral("1"));
    EXPECT_EQ(t->fieldByName(QStringLiteral("planned_arrival_dt"))->asDateTime(), demoAt(3, QTime(9, 0)));
    for (const char* field : {"inserted_point_id", "inserted_vmService_count", "inserted_vmService_dt"})
        EXPECT_EQ(CellText(c->table, field), QStringLiteral("null")) << field;
    c->table.cancel();
    c->close();
}

// The orders page colours its rows through the cell-drawing arguments:
// НД-000005, loaded and unloaded in ПЛ-000016, has both trip cells silver
// and, unloaded here before it is loaded, its row in red; НД-000006, on no
// trip, is blue.
TEST_F(WaybillCardEndToEnd, TheOrdersPageColoursTripsHeldElsewhereAndMisplannedRows)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000023"));
    ASSERT_TRUE(c);
    TJTable* o = orders(c);
    auto* frame = qobject_cast<TfrPage*>(c->findFrameByPage(TWaybillInterfaces::pageOrders()));
    ASSERT_TRUE(frame && frame->view());
    GridView* grid = frame->view();
    struct Drawn {
        QColor background, font;
    };
    const auto draw = [&](int order, const char* field) {
        int row = -1;
        for (int i = 0; i < o->recordCount(); ++i)
            if (o->fieldByName(QStringLiteral("docDeliveryOrder_id"))->valueAt(o->recordAt(i)).toInt64() == order)
                row = i;
        EXPECT_GE(row, 0) << order;
        const int column = grid->columnOf(QLatin1String(field));
        EXPECT_GE(column, 0) << field;
        TFmGridDrawArgs a;
        a.fm = c;
        a.table = o;
        a.grid = grid;
        a.node = grid->model()->index(row, std::max(column, 0));
        a.column = column;
        c->fmInterface()->doGridDrawCell(a);
        return Drawn{a.color, a.textColor};
    };
    const QColor silver(0xC0, 0xC0, 0xC0), red(0xFF, 0, 0), blue(0, 0, 0xFF);
    EXPECT_EQ(draw(5, "to_trip_no").background, silver);
    EXPECT_EQ(draw(5, "from_trip_no").background, silver);
    EXPECT_FALSE(draw(5, "docDeliveryOrder").background.isValid());
    EXPECT_EQ(draw(5, "docDeliveryOrder").font, red);
    EXPECT_EQ(draw(5, "to_trip_no").font, red);
    EXPECT_EQ(draw(6, "weight").font, blue);
    EXPECT_FALSE(draw(6, "from_trip_no").background.isValid());
    // Another page of the card keeps the grid's colours.
    TJTable* t = trips(c);
    auto* route = qobject_cast<TfrPage*>(c->findFrameByPage(TWaybillInterfaces::pageRoute()));
    ASSERT_TRUE(route && route->view());
    TFmGridDrawArgs a;
    a.fm = c;
    a.table = t;
    a.grid = route->view();
    a.node = route->view()->model()->index(0, 0);
    a.column = 0;
    c->fmInterface()->doGridDrawCell(a);
    EXPECT_FALSE(a.color.isValid());
    EXPECT_FALSE(a.textColor.isValid());
    c->table.cancel();
    c->close();
}

// The card's pages and what they let the user do; the menu commands of
// cars and waybills open their lists.
TEST_F(WaybillCardEndToEnd, TheCardHasItsPagesAndTheMenusOpenTheLists)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", waybillId("ПЛ-000015"));
    ASSERT_TRUE(c);
    for (const QString& caption : {TWaybillInterfaces::pageRoute(), TWaybillInterfaces::pageOrders(),
                                   TWaybillInterfaces::pageRequests(), TWaybillInterfaces::pageIssues(),
                                   QStringLiteral("Примечание")})
        EXPECT_TRUE(c->findFrameByPage(caption)) << caption.toStdString();
    EXPECT_EQ(trips(c)->recordCount(), 2);
    EXPECT_EQ(rows(requests(c), "docServiceRequest", {"trip_no", "deliveryStatus"}),
              QStringLiteral("СЗ-000031:trip_no=1,deliveryStatus=Выполнено"));
    ASSERT_EQ(c->printReports().size(), 2u);
    EXPECT_EQ(c->printReports()[0]->name, QStringLiteral("Путевой лист"));
    for (const char* field : {"inserted_docDeliveryOrder_id", "inserted_docServiceRequest_id", "inserted_vmService_count",
                              "inserted_point_id", "inserted_vmService_dt"})
        EXPECT_EQ(CellText(c->table, field), QStringLiteral("null")) << field;
    c->close();

    for (const auto& [item, list, caption] : {std::tuple{"mnCar", "fiCar", "Автомобили"},
                                              std::tuple{"mnWaybill", "fiDocWaybill", "Путевые листы"}}) {
        SCOPED_TRACE(item);
        QAction* command = main.mainMenu()->item(QLatin1String(item));
        ASSERT_TRUE(command);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        TfmTable* opened = lastForm<TfmTable>(fi(list));
        ASSERT_TRUE(opened);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->table.active() && !opened->firstLoad; }, 20000));
        EXPECT_EQ(opened->windowTitle(), QString::fromUtf8(caption));
    }
}
