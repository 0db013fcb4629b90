// Waybills as the server posts them and the card saves them, on a zx-server
// of the suite's own: the summaries and cross fields of the demo's rounds,
// the posting errors, the question before a posted waybill takes over an
// operation another one holds, what the order cards then show, and cars
// saved without a name.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "logistics/tests/LogisticsSuite.h"
#include "testsupport/ConnectionKit.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>

#include <gtest/gtest.h>

// Runs the cards and the posting procedure against a live server, then reads the tables back with
// plain queries. Some tests change rows by hand and call the procedure themselves; others save
// through a card and check what the server made of it in the other documents. A scripted prompt
// answers the questions and records them, so a test can also show that none was asked. The server
// is started once for the whole suite, so rows changed or added by direct statements are put back
// or deleted before the test ends.
ZX_SUITE_LABELS(WaybillPostingEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class WaybillPostingEndToEnd : public LogisticsSuite {
public:
    // The server records what the card sends.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // Finds a waybill by its number, so the tests need not know the ids. The number goes into the
    // statement as it is, so it must not hold a quote.
    QString waybillId(const char* docNo)
    {
        return value(QStringLiteral("select id from tbDocWaybill where docNo = '%1'").arg(QString::fromUtf8(docNo)));
    }
    QString tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name)));
    }
    // Calls the server's posting procedure for one waybill. The outcome depends on the stored
    // isActual, so the same call also unposts: set isActual to 0 first, then post.
    void post(const QString& waybill)
    {
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(tableId("tbDocWaybill"), waybill));
    }
    // Gives the texts of the questions recorded since the prompt was last cleared; an empty list
    // means that a save went through without asking.
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    // Joins the side and the word status into a column name: to_ reads to_status, for the
    // unloading, and from_ reads from_status, for the loading. The Latin-1 bytes are a temporary
    // that lives until CellText returns.
    static QString orderStatus(TfmCard* order, const char* side)
    {
        return CellText(order->table, (QLatin1String(side) + QStringLiteral("status")).toLatin1().constData());
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// The demo's rounds as the rule posted them: the route, the counts planned
// and done, and on the orders and requests the waybill that carries them.
TEST_F(WaybillPostingEndToEnd, TheServerPostsTheDemoRoundsSummariesAndCrossFields)
{
    const QString done = waybillId("ПЛ-000016");
    // The expected route is joined from the names as the tables hold them, so renaming a point in
    // the demo does not break the check. Firebird's rdb$database has one row and serves here to
    // select a plain expression.
    EXPECT_EQ(value(QStringLiteral("select route from tbDocWaybill where id = ") + done),
              value(QStringLiteral("select (select name from tbPoint where id = 72) || ' - ' || (select name from "
                                   "tbWarehouse where id = 1) || ' - ' || (select name from tbClient where id = 3) || "
                                   "' - ' || (select name from tbPoint where id = 74) from rdb$database")));
    // Reads in pairs, planned before done: 4 of 4 trips, 3 of 3 machine services and 1 of 1
    // movings, then no planned placings and no planned requests. A null in one of the counters
    // would make the whole joined text null, so this also shows that they are filled.
    EXPECT_EQ(value(QStringLiteral("select planned_trip_count || '/' || real_trip_count || ' ' || planned_vmService_count "
                                   "|| '/' || real_vmService_count || ' ' || planned_moving_count || '/' || "
                                   "real_moving_count || ' ' || planned_vmPlacing_count || ' ' || "
                                   "planned_serviceReq_count from tbDocWaybill where id = ")
                    + done),
              QStringLiteral("4/4 3/3 1/1 0 0"));
    EXPECT_EQ(value(QStringLiteral("select min_planned_date || ' ' || max_planned_date from tbDocWaybill where id = ") + done),
              demoDay(-3).toString(Qt::ISODate) + u' ' + demoDay(-3).toString(Qt::ISODate));
    // Both sides of order 5 name this waybill. The trim is needed because iif pads the shorter
    // literal to the length of the longer, so done would come back with three spaces after it.
    EXPECT_EQ(value(QStringLiteral("select from_docWaybill_id || ' ' || to_docWaybill_id || ' ' || "
                                   "trim(iif(to_real_dt is not null, 'done', 'planned')) || ' ' || orderStatus_id from "
                                   "tbDocDeliveryOrder where id = 5")),
              done + u' ' + done + QStringLiteral(" done 3"));
    const QString yesterday = waybillId("ПЛ-000015");
    EXPECT_EQ(value(QStringLiteral("select docWaybill_id || ' ' || trim(iif(real_dt is not null, 'done', 'planned')) from "
                                   "tbDocServiceRequest where docNo = 'СЗ-000031'")),
              yesterday + QStringLiteral(" done"));
    EXPECT_EQ(value(QStringLiteral("select planned_serviceReq_count || '/' || real_serviceReq_count from tbDocWaybill "
                                   "where id = ")
                    + yesterday),
              QStringLiteral("1/1"));
    // The unposted plan names nothing; the cancelled round neither.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocDeliveryOrder where from_docWaybill_id = %1 or "
                                   "to_docWaybill_id = %1")
                        .arg(waybillId("ПЛ-000023"))),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select planned_trip_count || ' ' || coalesce(actError, '-') from tbDocWaybill where "
                                   "docNo = 'ПЛ-000021'")),
              QStringLiteral("1 -"));
    // Each round keeps its own summaries, whichever was posted last.
    EXPECT_EQ(value(QStringLiteral("select list(docNo || '=' || planned_trip_count, ' ') from (select * from "
                                   "tbDocWaybill order by docNo)")),
              QStringLiteral("ПЛ-000015=2 ПЛ-000016=4 ПЛ-000021=1 ПЛ-000022=1 ПЛ-000023=3 ПЛ-014900=2 ПЛ-014901=3 "
                             "ПЛ-015100=1 ПЛ-015101=2 ПЛ-015200=2 ПЛ-015201=2"));
    // The journal holds as many waybill rows as there are waybills, so the unposted and cancelled
    // ones count in it too.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where table_id = ") + tableId("tbDocWaybill")),
              value(QStringLiteral("select count(*) from tbDocWaybill")));
}

// A round partly made: the trip never driven counts among the planned ones
// only, and so do the machine services written on it. The demo's round is
// put back as it was.
TEST_F(WaybillPostingEndToEnd, ATripNeverDrivenCountsAsPlannedOnly)
{
    const QString done = waybillId("ПЛ-000016");
    // Trip 4 is the last of this round, so taking its real times away has to move the round's last
    // real time as well as its counts.
    const QString trip =
        value(QStringLiteral("select id from tbDocWaybillTrip where docWaybill_id = %1 and trip_no = 4").arg(done));
    const QString counts = QStringLiteral("select planned_trip_count || '/' || real_trip_count || ' ' || "
                                          "planned_vmService_count || '/' || real_vmService_count from tbDocWaybill "
                                          "where id = ") + done;
    // Gives the number of trip %2 when the waybill's latest real time is that trip's departure,
    // and 0 when it is not or when either time is null.
    const QString lastReal = QStringLiteral("select iif(w.max_real_dt = t.real_departure_dt, t.trip_no, 0) from "
                                            "tbDocWaybill w join tbDocWaybillTrip t on t.docWaybill_id = w.id where "
                                            "w.id = %1 and t.trip_no = %2");
    const QString arrival =
        value(QStringLiteral("select cast(real_arrival_dt as varchar(30)) from tbDocWaybillTrip where id = ") + trip);
    const QString departure =
        value(QStringLiteral("select cast(real_departure_dt as varchar(30)) from tbDocWaybillTrip where id = ") + trip);
    // Without a real arrival there would be nothing to take away, and an empty text could not be
    // cast back to a timestamp, so the test stops before it changes anything.
    ASSERT_FALSE(arrival.isEmpty());
    ASSERT_EQ(value(QStringLiteral("select real_vmService_count from tbDocWaybillTrip where id = ") + trip),
              QStringLiteral("1"));

    exec(QStringLiteral("update tbDocWaybillTrip set real_arrival_dt = null, real_departure_dt = null where id = ")
         + trip);
    post(done);
    // Trips go from 4/4 to 4/3 and services from 3/3 to 3/2, since the trip had one service done;
    // the planned halves stay.
    EXPECT_EQ(value(counts), QStringLiteral("4/3 3/2"));
    EXPECT_EQ(value(lastReal.arg(done, QStringLiteral("3"))), QStringLiteral("3"));

    exec(QStringLiteral("update tbDocWaybillTrip set real_arrival_dt = cast('%1' as timestamp), real_departure_dt = "
                        "cast('%2' as timestamp) where id = %3")
             .arg(arrival, departure, trip));
    post(done);
    EXPECT_EQ(value(counts), QStringLiteral("4/4 3/3"));
    EXPECT_EQ(value(lastReal.arg(done, QStringLiteral("4"))), QStringLiteral("4"));
}

// Trips numbered with a gap, a row naming a trip the waybill lacks and rows
// without their order or request are posting errors; unposting clears them.
TEST_F(WaybillPostingEndToEnd, WrongTripsAndRowsArePostingErrors)
{
    // Builds a waybill marked as posted, with four mistakes in its rows, one for each line of the
    // message checked below.
    exec(QStringLiteral("insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id) values "
                        "(9701, 1, 'ПЛ-9701', zxDemoNow(), 1, 1)"));
    exec(QStringLiteral("insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, point_id) values (9701, 9701, 1, 72)"));
    // Number 2 is skipped: the waybill has two trips, so the numbers expected are 1 to 2, and 3
    // falls outside them.
    exec(QStringLiteral("insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, point_id) values (9702, 9701, 3, 73)"));
    exec(QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, to_trip_no, "
                        "to_deliveryStatus_id) values (9701, 9701, 4, 5, 1)"));
    exec(QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id) values (9702, 9701)"));
    exec(QStringLiteral("insert into tbDocWaybillServiceReq (id, docWaybill_id, trip_no, deliveryStatus_id) values "
                        "(9701, 9701, 1, 1)"));
    post(QStringLiteral("9701"));
    // The four mistakes are gathered in one text; the posting does not stop at the first one
    // found. The lines are parted by CR LF, with none after the last.
    EXPECT_EQ(value(QStringLiteral("select actError from tbDocWaybill where id = 9701")),
              QStringLiteral("Поездки пронумерованы не по порядку: ожидаются номера от 1 до 2 без пропусков.\r\n"
                             "Наряд №НД-000004: указана поездка, которой нет в путевом листе.\r\n"
                             "На странице нарядов есть строка без наряда.\r\n"
                             "На странице сервисных заявок есть строка без заявки."));
    EXPECT_EQ(value(QStringLiteral("select coalesce(to_docWaybill_id, 0) from tbDocDeliveryOrder where id = 4")),
              QStringLiteral("0"))
        << "a row on a missing trip plans nothing";
    // With isActual at 0 the next post clears the message, even though the wrong rows have not
    // been corrected.
    exec(QStringLiteral("update tbDocWaybill set isActual = 0 where id = 9701"));
    post(QStringLiteral("9701"));
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocWaybill where id = 9701")), QStringLiteral("-"));
    // The check of the demo's rounds lists the waybills by number, and one left here would show up
    // in that list.
    exec(QStringLiteral("delete from tbDocWaybill where id = 9701"));
}

// Saving a posted waybill that plans an operation another waybill holds asks
// first; Cancel sends nothing, OK saves, and the server cancels the
// operation in the other waybill. The order card follows: planned, done,
// and nothing once the waybill is unposted.
TEST_F(WaybillPostingEndToEnd, APostedWaybillTakesOverAnOperationOnlyAfterTheQuestion)
{
    TfmMain main(context);
    main.show();
    const QString plan = waybillId("ПЛ-000023");
    const QString done = waybillId("ПЛ-000016");
    TfmCard* c = openCard("fiDocWaybillCard", plan);
    ASSERT_TRUE(c);
    // Unposted: saved without a question.
    setField(c->table, "note", TJValue(QStringLiteral("Клиенты, склад, кафе")));
    ASSERT_TRUE(c->apply(true));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(value(QStringLiteral("select note from tbDocWaybill where id = ") + plan), QStringLiteral("Клиенты, склад, кафе"));

    setField(c->table, "isActual", TJValue(1));
    // The question comes up inside apply, so the answer has to be queued before the call.
    prompt.answer(idCancel);
    // The returned calls are dropped: this reading empties the record, so the next one gives just
    // what the refused save sent.
    ServerCalls(admin, true);
    EXPECT_THROW(c->apply(true), Abort);
    const QStringList calls = ServerCalls(admin, true);
    ASSERT_EQ(calls.size(), 1) << calls.join(u'\n').toStdString();
    EXPECT_TRUE(calls.first().contains(QStringLiteral("from tbDocDeliveryOrder Main left join tbDocWaybill FW")))
        << "only the check went to the server";
    ASSERT_EQ(asked().size(), 1);
    // Both the loading and the unloading were done there: two messages, a
    // line each, and the sentence for several.
    const QStringList lines = asked().first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << asked().first().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Загрузка по наряду №НД-000005 от "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" выполнена в путевом листе №ПЛ-000016 от "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Выгрузка по наряду №НД-000005 от "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" выполнена в путевом листе №ПЛ-000016 от "))) << lines[1].toStdString();
    // The text has CR LF and then one more CR before this sentence; the split takes away the CR
    // LF, so the extra CR stays at the start of the line. The wording is the plural one, used here
    // for two messages.
    EXPECT_EQ(lines[2], QStringLiteral("\rСоответствующие операции в указанных путевых листах будут отменены."));
    EXPECT_EQ(value(QStringLiteral("select isActual from tbDocWaybill where id = ") + plan), QStringLiteral("0"))
        << "nothing sent";
    // The edit stays in the card after Cancel, so the next apply can send it without setting
    // isActual again.
    EXPECT_TRUE(c->hasChanges());

    prompt.clear();
    prompt.answer(idOk);
    ASSERT_TRUE(c->apply(true));
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(value(QStringLiteral("select isActual || ' ' || coalesce(actError, '-') from tbDocWaybill where id = ") + plan),
              QStringLiteral("1 -"));
    EXPECT_EQ(value(QStringLiteral("select to_docWaybill_id from tbDocDeliveryOrder where id = 5")), plan);
    EXPECT_EQ(value(QStringLiteral("select from_docWaybill_id from tbDocDeliveryOrder where id = 5")), plan);
    TfmCard* other = openCard("fiDocWaybillCard", done);
    ASSERT_TRUE(other);
    TJTable* otherOrders = other->getTableByPage(TWaybillInterfaces::pageOrders());
    ASSERT_TRUE(otherOrders->locate(QStringLiteral("docDeliveryOrder_id"), TJValue(5)));
    EXPECT_EQ(CellText(*otherOrders, "to_deliveryStatus"), QStringLiteral("Отменено"));
    EXPECT_EQ(CellText(*otherOrders, "from_deliveryStatus"), QStringLiteral("Отменено"));
    // Down from 1/1 in the demo: a cancelled operation stops counting as planned, not only as
    // done.
    EXPECT_EQ(value(QStringLiteral("select planned_moving_count || '/' || real_moving_count from tbDocWaybill where id = ")
                    + done),
              QStringLiteral("0/0"))
        << "its summaries follow";
    other->close();

    // Saved again with nothing held elsewhere: no question.
    prompt.clear();
    // The plan is posted and still carries order 5, but the other waybill's operations are
    // cancelled by now, so there is nothing left to report.
    setField(c->table, "note", TJValue(QStringLiteral("Клиенты и кафе")));
    ASSERT_TRUE(c->apply(true));
    EXPECT_TRUE(asked().isEmpty());

    TfmCard* order = openCard("fiDocDeliveryOrderCard", QStringLiteral("5"));
    ASSERT_TRUE(order);
    const QString unloading = value(QStringLiteral("select planned_arrival_dt from tbDocWaybillTrip where docWaybill_id = ")
                                    + plan + QStringLiteral(" and trip_no = 1"));
    EXPECT_TRUE(orderStatus(order, "to_").startsWith(QStringLiteral("Запланировано на "))) << orderStatus(order, "to_").toStdString();
    EXPECT_EQ(CellText(order->table, "to_docWaybill_id"), plan);
    EXPECT_FALSE(unloading.isEmpty());
    order->close();

    prompt.clear();
    // Queued before the status is changed, so that the answer is ready whether the question comes
    // from the change or from the save.
    prompt.answer(idYes);
    setField(c->table, "waybillStatus_id", TJValue(2));
    ASSERT_TRUE(c->apply(true));
    order = openCard("fiDocDeliveryOrderCard", QStringLiteral("5"));
    ASSERT_TRUE(order);
    EXPECT_TRUE(orderStatus(order, "to_").startsWith(QStringLiteral("Выполнено "))) << orderStatus(order, "to_").toStdString();
    EXPECT_TRUE(orderStatus(order, "from_").startsWith(QStringLiteral("Выполнено ")));
    EXPECT_EQ(value(QStringLiteral("select orderStatus_id from tbDocDeliveryOrder where id = 5")), QStringLiteral("3"));
    order->close();

    prompt.clear();
    setField(c->table, "isActual", TJValue(0));
    ASSERT_TRUE(c->apply(true));
    order = openCard("fiDocDeliveryOrderCard", QStringLiteral("5"));
    ASSERT_TRUE(order);
    // Unposting does not hand the order back to ПЛ-000016, whose operations were cancelled by the
    // takeover; the order is left with no waybill, and its own status is 1.
    EXPECT_EQ(orderStatus(order, "to_"), QString());
    EXPECT_EQ(orderStatus(order, "from_"), QString());
    EXPECT_EQ(value(QStringLiteral("select orderStatus_id from tbDocDeliveryOrder where id = 5")), QStringLiteral("1"));
    order->close();
    c->close();
}

// A request done in a posted waybill is reported when another posted
// waybill plans it; a planned one only while that waybill is planned. The
// request then names the waybill that saved last, with its dates.
TEST_F(WaybillPostingEndToEnd, ARequestHeldElsewhereIsReportedByTheStatusRule)
{
    TfmMain main(context);
    main.show();
    const QString request = value(QStringLiteral("select id from tbDocServiceRequest where docNo = 'СЗ-000031'"));
    TfmCard* c = openCard("fiDocWaybillCard", QString(), {QStringLiteral("inserted_docServiceRequest_id"), request.toInt()});
    ASSERT_TRUE(c);
    setField(c->table, "firm_id", TJValue(1));
    setField(c->table, "employee_id", TJValue(5));
    TJTable* trips = c->getTableByPage(TWaybillInterfaces::pageRoute());
    TJTable* requests = c->getTableByPage(TWaybillInterfaces::pageRequests());
    // The request came onto a trip of its own to its point.
    ASSERT_EQ(requests->recordCount(), 1);
    ASSERT_EQ(trips->recordCount(), 1);
    EXPECT_EQ(CellText(*trips, "point_id"), QStringLiteral("72"));
    EXPECT_EQ(CellText(*requests, "trip_no"), QStringLiteral("1"));
    ASSERT_EQ(CellText(*requests, "deliveryStatus_id"), QStringLiteral("1"));

    // Planned here while this waybill is not planned itself: not reported.
    setField(c->table, "waybillStatus_id", TJValue(3));
    // An answer is queued although no question is expected: if one came, the save would go on and
    // the check of the empty list would report it.
    prompt.answer(idOk);
    ASSERT_TRUE(c->apply(true));
    EXPECT_TRUE(asked().isEmpty());
    const QString id = CellText(c->table, "id");
    EXPECT_EQ(CellText(c->table, "docNo"), QStringLiteral("ПЛ-000024"));

    prompt.clear();
    prompt.answer(idOk);
    // The one edit since the silent save is the waybill's status, from 3 to 1, so this alone makes
    // the planned request count and brings up the question.
    setField(c->table, "waybillStatus_id", TJValue(1));
    ASSERT_TRUE(c->apply(true));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().first().startsWith(QStringLiteral("Сервисная заявка №СЗ-000031 от ")));
    EXPECT_TRUE(asked().first().contains(QStringLiteral(" выполнена в путевом листе №ПЛ-000015 от ")));
    EXPECT_TRUE(asked().first().endsWith(
        QStringLiteral(".\r\n\rСоответствующие операции в указанном путевом листе будут отменены.")));
    // The request now follows the waybill saved last: it has a planned date and no real one,
    // though it had been done under ПЛ-000015.
    EXPECT_EQ(value(QStringLiteral("select docWaybill_id || ' ' || iif(planned_dt is not null, 'planned', '-') || ' ' || "
                                   "iif(real_dt is null, 'not done', 'done') from tbDocServiceRequest where id = ")
                    + request),
              id + QStringLiteral(" planned not done"));
    // The row in the earlier waybill is kept, not deleted, and set to status 3, which the print
    // packet's statement of requests leaves out.
    EXPECT_EQ(value(QStringLiteral("select r.deliveryStatus_id from tbDocWaybillServiceReq r join tbDocWaybill w on "
                                   "w.id = r.docWaybill_id where w.docNo = 'ПЛ-000015'")),
              QStringLiteral("3"));
    // Deleted outright, the waybill names nothing any more.
    c->close();
    exec(QStringLiteral("delete from tbDocWaybill where id = ") + id);
    // The request does not return to ПЛ-000015, where its row was cancelled, but is left without a
    // waybill.
    EXPECT_EQ(value(QStringLiteral("select coalesce(docWaybill_id, 0) from tbDocServiceRequest where id = ") + request),
              QStringLiteral("0"));
}

// A car saved without a name is named after its model and number.
TEST_F(WaybillPostingEndToEnd, ACarSavedWithoutANameIsNamedAfterItsModelAndNumber)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiCarCard", QString());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Новый автомобиль"));
    setField(c->table, "carModel_id", TJValue(2));
    setField(c->table, "carModel", TJValue(QStringLiteral("Лада Ларгус")));
    // The name itself is left unset, which is what makes the save compose one.
    setField(c->table, "carNumber", TJValue(QStringLiteral("Е001КХ777")));
    ASSERT_TRUE(c->apply(true));
    // The car is looked up by its number, since the test has not read the new id. The name is the
    // model, a space and the number in double quotes.
    EXPECT_EQ(value(QStringLiteral("select name from tbCar where carNumber = 'Е001КХ777'")),
              QStringLiteral("Лада Ларгус \"Е001КХ777\""));
    // The open card takes up the composed name without being reopened, and its title changes from
    // the one for a new car.
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Автомобиль Лада Ларгус \"Е001КХ777\""));
    c->close();
}
