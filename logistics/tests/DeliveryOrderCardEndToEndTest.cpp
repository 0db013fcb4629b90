// Delivery orders as the dispatcher makes them, on the real card over the
// suite's zx-server: what each kind of base document derives, where a placed
// machine is loaded, the questions before the route and its details are
// overwritten, the goods lines' unit and weight rules, the fill from the
// base document, and what the server posts.
//
// The demo: placing УС-000020 moved ТА-61 (model 6: 60 of item 14, 40 of
// item 15) from the business centre (point 72) to the station (73); removal
// СН-000004 took ТА-37 from point 72 into the main warehouse; sale 31 went
// from the main warehouse to client 8, one box of water (item 12, box = 24)
// and five of item 15; receipt 1 came from client 5. ТА-40 was never placed.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/fmMonitor.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "logistics/field/DeliveryOrderInterfaces.h"
#include "logistics/field/VMRemovalInterfaces.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(DeliveryOrderCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kRouteQuestion = QStringLiteral("Установить отправителя и получателя из документа-основания?");
const QString kSenderQuestion = QStringLiteral("Установить реквизиты отправителя из справочника?");
const QString kClearQuestion = QStringLiteral("Перед заполнением табличная часть будет очищена.");
const QString kSaveQuestion = QStringLiteral("Перед созданием наряда на доставку текущий документ будет сохранён.");

class DeliveryOrderCardEndToEnd : public LogisticsSuite {
protected:
    static TJTable* goods(TfmCard* c) { return c->getTableByPage(TDeliveryOrderInterfaces::pageGoods()); }
    QString tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where upper(name) = upper('%1')").arg(QLatin1String(name)));
    }
    QString reference(const char* table, const QString& docId) { return tableId(table) + u'-' + docId; }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    TfmCard* newOrder() { return openCard("fiDocDeliveryOrderCard", QString()); }
    void setBase(TfmCard* c, const QString& ref) { setField(c->table, "base_docJourn_id", TJValue(ref)); }
    // The route as "table:entity -> table:entity" with the entity id of its kind.
    static QString route(const TDataSet& t)
    {
        const auto side = [&t](const char* prefix) {
            const QString p = QLatin1String(prefix);
            QString entity = QStringLiteral("-");
            for (const char* kind : {"warehouse", "client", "point"}) {
                const QString v = CellText(t, (p + QLatin1String(kind) + QStringLiteral("_id")).toLatin1().constData());
                if (v != QLatin1String("null"))
                    entity = QLatin1String(kind) + u'=' + v;
            }
            return CellText(t, (p + QStringLiteral("table_id")).toLatin1().constData()) + u':' + entity;
        };
        return side("from_") + QStringLiteral(" -> ") + side("to_");
    }
    static QString lineList(TJTable* l)
    {
        QStringList out;
        for (l->first(); !l->eof(); l->next())
            out << CellText(*l, "nomenclature_id") + u'x' + CellText(*l, "quantity") + u'/' + CellText(*l, "okei_id");
        return out.join(u' ');
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// The server posted the demo's orders as the card would show them: totals
// from the lines, the status from the waybill side, nothing wrong with the
// posted ones; the two removals carry their firm and the point their machine
// stood at.
TEST_F(DeliveryOrderCardEndToEnd, TheDemoOrdersAndRemovalsArePostedByTheServer)
{
    EXPECT_EQ(value(QStringLiteral("select list(id || ':' || orderStatus_id || ':' || coalesce(actError, '-'), ' ') "
                                   "from (select * from tbDocDeliveryOrder where id not between 14900 and 14999 order by id)")),
              QStringLiteral("1:1:- 2:1:- 3:1:- 4:1:- 5:3:- 6:1:- 12900:3:-"));
    EXPECT_EQ(value(QStringLiteral("select quantity from tbDocDeliveryOrder where id = 1")), QStringLiteral("100"));
    EXPECT_EQ(value(QStringLiteral("select quantity from tbDocDeliveryOrder where id = 3")), QStringLiteral("29"))
        << "one box of 24 and five pieces";
    EXPECT_EQ(value(QStringLiteral("select trim(iif(abs(o.weight - (select sum(l.weight) from tbDocDeliveryOrderDetail l "
                                   "where l.docDeliveryOrder_id = o.id)) < 1e-9, 'same', 'differs')) from "
                                   "tbDocDeliveryOrder o where o.id = 1")),
              QStringLiteral("same"));
    EXPECT_EQ(value(QStringLiteral("select list(docNo || ':' || coalesce(firm_id, 0) || ':' || coalesce(point_id, 0), "
                                   "' ') from (select * from tbDocVMRemoval where docNo in ('СН-000004', 'СН-6102') "
                                   "order by docNo)")),
              QStringLiteral("СН-000004:1:72 СН-6102:1:73"));
    // Less the service plan's demo orders (ids 14900 ...).
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn j join tbTable t on t.id = j.table_id and t.name = "
                                   "'tbDocDeliveryOrder' where j.docId not between 14900 and 14999")),
              QStringLiteral("7"));
}

// Each kind of base document brings its type, firm, end date, route and
// goods into a new order; a customer request gives no end date.
TEST_F(DeliveryOrderCardEndToEnd, EachDemoBaseKindDerivesTypeFirmEndDateRouteAndGoods)
{
    TfmMain main(context);
    main.show();
    const QString wh = tableId("tbWarehouse");
    const QString cl = tableId("tbClient");
    const QString pt = tableId("tbPoint");
    const QString request = value(QStringLiteral("select min(id) from tbDocRequest where warehouse_id is not null"));
    struct Case {
        const char* table;
        QString docId;
        QString type, firm, endDate, route;
        int lines;
    };
    const auto endOf = [this](const char* table, const QString& id) {
        return value(QStringLiteral("select cast(docDt as date) from %1 where id = %2").arg(QLatin1String(table), id));
    };
    const QString placing = value(QStringLiteral("select id from tbDocVMPlacing where docNo = 'УС-000020'"));
    const QString removal = value(QStringLiteral("select id from tbDocVMRemoval where docNo = 'СН-000004'"));
    const std::vector<Case> cases = {
        {"tbDocVMPlacing", placing, "1", "1", endOf("tbDocVMPlacing", placing),
         pt + QStringLiteral(":point=72 -> ") + pt + QStringLiteral(":point=73"), 2},
        {"tbDocVMRemoval", removal, "2", "1", endOf("tbDocVMRemoval", removal),
         pt + QStringLiteral(":point=72 -> ") + wh + QStringLiteral(":warehouse=1"), 0},
        {"tbDocSale", QStringLiteral("31"), "4", "1", endOf("tbDocSale", QStringLiteral("31")),
         wh + QStringLiteral(":warehouse=1 -> ") + cl + QStringLiteral(":client=8"), 2},
        {"tbDocEntrance", QStringLiteral("1"), "4", "1", endOf("tbDocEntrance", QStringLiteral("1")),
         cl + QStringLiteral(":client=5 -> ") + wh + QStringLiteral(":warehouse=1"),
         value(QStringLiteral("select count(*) from tbDocEntranceDetail where docEntrance_id = 1")).toInt()},
        {"tbDocRequest", request, "4", value(QStringLiteral("select firm_id from tbDocRequest where id = ") + request),
         QStringLiteral("null"),
         wh + QStringLiteral(":warehouse=") + value(QStringLiteral("select warehouse_id from tbDocRequest where id = ") + request)
             + QStringLiteral(" -> ") + cl + QStringLiteral(":client=")
             + value(QStringLiteral("select client_id from tbDocRequest where id = ") + request),
         value(QStringLiteral("select count(*) from tbDocRequestDetail where docRequest_id = ") + request).toInt()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        TfmCard* c = newOrder();
        ASSERT_TRUE(c);
        setBase(c, reference(k.table, k.docId));
        EXPECT_EQ(CellText(c->table, "deliveryOrderType_id"), QLatin1String(k.type.toLatin1()));
        EXPECT_FALSE(CellText(c->table, "deliveryOrderType").isEmpty());
        EXPECT_EQ(CellText(c->table, "firm_id"), k.firm);
        if (k.endDate == QLatin1String("null"))
            EXPECT_EQ(CellText(c->table, "endDt"), k.endDate);
        else
            EXPECT_EQ(c->table.fieldByName(QStringLiteral("endDt"))->asDateTime(),
                      QDateTime(QDate::fromString(k.endDate, QStringLiteral("dd.MM.yyyy")), QTime(0, 0)));
        EXPECT_EQ(route(c->table), k.route);
        EXPECT_EQ(goods(c)->recordCount(), k.lines);
        EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
        c->table.cancel();
        c->close();
        prompt.clear();
    }
}

// The placing's goods are its machine's model kit with its serial number;
// the route's details come from the points' directory.
TEST_F(DeliveryOrderCardEndToEnd, APlacingBringsTheModelsKitAndThePointsDetails)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    setBase(c, reference("tbDocVMPlacing", value(QStringLiteral("select id from tbDocVMPlacing where docNo = 'УС-000020'"))));
    EXPECT_EQ(CellText(c->table, "vm_count"), QStringLiteral("1"));
    EXPECT_EQ(CellText(c->table, "to_address"), value(QStringLiteral("select address from tbPoint where id = 73")));
    EXPECT_EQ(CellText(c->table, "from_business_hours"), value(QStringLiteral("select timetable from tbPoint where id = 72")));
    TJTable* l = goods(c);
    EXPECT_EQ(lineList(l), QStringLiteral("14x60/") + value(QStringLiteral("select base_okei_id from tbNomenclature where id = 14"))
                               + QStringLiteral(" 15x40/") + value(QStringLiteral("select base_okei_id from tbNomenclature where id = 15")));
    l->first();
    EXPECT_EQ(CellText(*l, "serialNumbers"), QStringLiteral("SN-0061"));
    c->table.cancel();
}

// Where a placed machine is loaded: at the point of its latest earlier
// posted placing, at the warehouse of a removal, at a warehouse not named
// when it never stood anywhere; a removal dated like a placing takes that
// placing's point, and so does the server.
TEST_F(DeliveryOrderCardEndToEnd, APlacedMachineIsLoadedWhereItsHistoryLeftIt)
{
    exec(QStringLiteral("insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, firm_id) values "
                        "(9401, 1, 'УС-9401', dateadd(-50 day to zxDemoNow()), 40, 75, 1)"));
    exec(QStringLiteral("insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, firm_id) values "
                        "(9402, 1, 'УС-9402', dateadd(-40 day to zxDemoNow()), 40, 74, 1)"));
    exec(QStringLiteral("insert into tbDocVMRemoval (id, isActual, docNo, docDt, vm_id, warehouse_id, firm_id) values "
                        "(9403, 1, 'СН-9403', dateadd(-30 day to zxDemoNow()), 40, 2, 1)"));
    exec(QStringLiteral("insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, firm_id) values "
                        "(9404, 1, 'УС-9404', dateadd(-20 day to zxDemoNow()), 40, 72, 1)"));
    exec(QStringLiteral("insert into tbDocVMRemoval (id, isActual, docNo, docDt, vm_id, warehouse_id, firm_id) values "
                        "(9405, 1, 'СН-9405', dateadd(-20 day to zxDemoNow()), 40, 1, 1)"));
    exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocVMRemoval'), 9405)"));
    EXPECT_EQ(value(QStringLiteral("select point_id from tbDocVMRemoval where id = 9405")), QStringLiteral("72"));

    TfmMain main(context);
    main.show();
    const QString wh = tableId("tbWarehouse");
    const QString pt = tableId("tbPoint");
    const std::pair<const char*, QString> cases[] = {
        {"УС-9401", wh + QStringLiteral(":- -> ") + pt + QStringLiteral(":point=75")},
        {"УС-9402", pt + QStringLiteral(":point=75 -> ") + pt + QStringLiteral(":point=74")},
        {"УС-9404", wh + QStringLiteral(":warehouse=2 -> ") + pt + QStringLiteral(":point=72")},
        {"СН-9405", pt + QStringLiteral(":point=72 -> ") + wh + QStringLiteral(":warehouse=1")},
    };
    for (const auto& [docNo, expected] : cases) {
        SCOPED_TRACE(docNo);
        const bool removal = QString::fromUtf8(docNo).startsWith(QStringLiteral("СН"));
        const char* table = removal ? "tbDocVMRemoval" : "tbDocVMPlacing";
        TfmCard* c = newOrder();
        ASSERT_TRUE(c);
        setBase(c, reference(table, value(QStringLiteral("select id from %1 where docNo = '%2'")
                                              .arg(QLatin1String(table), QString::fromUtf8(docNo)))));
        EXPECT_EQ(route(c->table), expected);
        c->table.cancel();
        c->close();
    }
}

// The route is taken over silently into an empty order or one that already
// has it; an order with a route of its own asks, and No keeps it.
TEST_F(DeliveryOrderCardEndToEnd, TheRouteQuestionComesOnlyWhenTheRouteDiffers)
{
    TfmMain main(context);
    main.show();
    const QString wh = tableId("tbWarehouse");
    const QString cl = tableId("tbClient");
    TfmCard* same = newOrder();
    ASSERT_TRUE(same);
    setField(same->table, "from_table_id", TJValue(wh.toInt()));
    setField(same->table, "from_warehouse_id", TJValue(1));
    setField(same->table, "to_table_id", TJValue(cl.toInt()));
    setField(same->table, "to_client_id", TJValue(8));
    prompt.clear();
    setBase(same, reference("tbDocSale", QStringLiteral("31")));
    EXPECT_FALSE(asked().contains(kRouteQuestion));
    same->table.cancel();

    TfmCard* own = newOrder();
    ASSERT_TRUE(own);
    setField(own->table, "from_table_id", TJValue(wh.toInt()));
    setField(own->table, "from_warehouse_id", TJValue(2));
    prompt.clear();
    prompt.answer(idNo);
    setBase(own, reference("tbDocSale", QStringLiteral("31")));
    EXPECT_EQ(asked(), QStringList{kRouteQuestion});
    EXPECT_EQ(route(own->table), wh + QStringLiteral(":warehouse=2 -> null:-"));
    EXPECT_EQ(CellText(own->table, "deliveryOrderType_id"), QStringLiteral("4")) << "the rest is derived all the same";
    own->table.cancel();
}

// A directory row without any details overwrites nothing; one with details
// asks before it replaces those the order has, and No keeps them.
TEST_F(DeliveryOrderCardEndToEnd, DirectoryDetailsReplaceTheOrdersOnlyWhenThereAreAnyAndTheUserAgrees)
{
    exec(QStringLiteral("insert into tbWarehouse (id, name) values (9501, 'Склад без реквизитов')"));
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    setField(c->table, "from_address", TJValue(QStringLiteral("Задний двор")));
    setField(c->table, "from_table_id", TJValue(tableId("tbWarehouse").toInt()));
    prompt.clear();
    setField(c->table, "from_warehouse_id", TJValue(9501));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(CellText(c->table, "from_address"), QStringLiteral("Задний двор"));

    prompt.answer(idNo);
    setField(c->table, "from_warehouse_id", TJValue(1));
    EXPECT_EQ(asked(), QStringList{kSenderQuestion});
    EXPECT_EQ(CellText(c->table, "from_address"), QStringLiteral("Задний двор"));
    prompt.clear();
    prompt.answer(idYes);
    setField(c->table, "from_warehouse_id", TJValue(2));
    EXPECT_EQ(asked(), QStringList{kSenderQuestion});
    EXPECT_EQ(CellText(c->table, "from_address"), value(QStringLiteral("select address from tbWarehouse where id = 2")));
    EXPECT_EQ(CellText(c->table, "from_phone"), value(QStringLiteral("select phones from tbWarehouse where id = 2")));
    c->table.cancel();
}

// A goods line: the item's base unit unless the line's unit is one of the
// item's units; the unit's coefficient scales the unit weight; a weight typed
// on a line of quantity 0 stays, without a unit weight.
TEST_F(DeliveryOrderCardEndToEnd, AGoodsLineKeepsOrReplacesItsUnitAndWorksItsWeightsOut)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    const double w12 = value(QStringLiteral("select base_weight from tbNomenclature where id = 12")).toDouble();
    ASSERT_GT(w12, 0);
    TJTable* l = goods(c);
    l->append();
    setField(*l, "nomenclature_id", TJValue(12));
    EXPECT_EQ(CellText(*l, "okei_id"), value(QStringLiteral("select base_okei_id from tbNomenclature where id = 12")));
    EXPECT_EQ(CellText(*l, "coeff"), QStringLiteral("1"));
    EXPECT_NEAR(l->fieldByName(QStringLiteral("okei_weight"))->asFloat(), std::nearbyint(w12 * 100) / 100, 1e-9);
    setField(*l, "okei_id", TJValue(4));
    EXPECT_EQ(CellText(*l, "coeff"), QStringLiteral("24"));
    const double box = l->fieldByName(QStringLiteral("okei_weight"))->asFloat();
    EXPECT_NEAR(box, std::nearbyint(24 * std::nearbyint(w12 * 100)) / 100, 1e-9);
    EXPECT_NEAR(l->fieldByName(QStringLiteral("weight"))->asFloat(), box, 1e-9) << "quantity 1 of a box";

    // Item 33 comes in boxes too: the line keeps its unit; item 14 does not.
    ASSERT_EQ(value(QStringLiteral("select count(*) from tbNomenclatureUnit where nomenclature_id = 33 and okei_id = 4")),
              QStringLiteral("1"));
    setField(*l, "nomenclature_id", TJValue(33));
    EXPECT_EQ(CellText(*l, "okei_id"), QStringLiteral("4"));
    setField(*l, "nomenclature_id", TJValue(14));
    EXPECT_EQ(CellText(*l, "okei_id"), value(QStringLiteral("select base_okei_id from tbNomenclature where id = 14")));

    setField(*l, "quantity", TJValue(0.0));
    setField(*l, "weight", TJValue(5.0));
    EXPECT_EQ(CellText(*l, "okei_weight"), QStringLiteral("null"));
    EXPECT_EQ(CellText(*l, "weight"), QStringLiteral("5")) << "the typed weight stays";
    setField(*l, "quantity", TJValue(4.0));
    setField(*l, "weight", TJValue(10.0));
    EXPECT_NEAR(l->fieldByName(QStringLiteral("okei_weight"))->asFloat(), 2.5, 1e-9);
    c->table.cancel();
}

// A base chosen while the goods page has lines leaves them; the fill asks
// before it clears them (Cancel keeps them) and then writes the base
// document's lines as they are, without the line rules: the box stays a box.
TEST_F(DeliveryOrderCardEndToEnd, TheFillAsksBeforeClearingAndWritesTheLinesAsTheyAre)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    TJTable* l = goods(c);
    l->append();
    setField(*l, "nomenclature_id", TJValue(14));
    setField(*l, "quantity", TJValue(3.0));
    l->post();
    setBase(c, reference("tbDocSale", QStringLiteral("31")));
    EXPECT_EQ(lineList(l), QStringLiteral("14x3/") + value(QStringLiteral("select base_okei_id from tbNomenclature where id = 14")));

    prompt.clear();
    prompt.answer(idCancel);
    fi("fiDocDeliveryOrderCard")->doActionClick(c, TDeliveryOrderInterfaces::pageGoods(), TDeliveryOrderInterfaces::actionFill());
    EXPECT_EQ(asked(), QStringList{kClearQuestion});
    EXPECT_EQ(l->recordCount(), 1);

    prompt.clear();
    prompt.answer(idOk);
    fi("fiDocDeliveryOrderCard")->doActionClick(c, TDeliveryOrderInterfaces::pageGoods(), TDeliveryOrderInterfaces::actionFill());
    EXPECT_EQ(asked(), QStringList{kClearQuestion});
    EXPECT_EQ(lineList(l), QStringLiteral("12x1/4 15x5/1"));
    l->first();
    const double w12 = value(QStringLiteral("select base_weight from tbNomenclature where id = 12")).toDouble();
    EXPECT_EQ(CellText(*l, "coeff"), QStringLiteral("24"));
    EXPECT_DOUBLE_EQ(l->fieldByName(QStringLiteral("okei_weight"))->asFloat(), 24 * w12) << "not rounded";
    EXPECT_FALSE(l->controlsDisabled());
    c->table.cancel();
}

// Saved, the order is numbered and posted by the server: reloaded, it shows
// the server's totals and status; an order with nothing right is saved all
// the same with every posting error.
TEST_F(DeliveryOrderCardEndToEnd, ASavedOrderComesBackWithTheServersTotalsStatusAndErrors)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    setBase(c, reference("tbDocSale", QStringLiteral("31")));
    ASSERT_TRUE(c->apply(true));
    const QString id = CellText(c->table, "id");
    EXPECT_GT(id.toInt(), 0);
    EXPECT_EQ(CellText(c->table, "docNo"), QStringLiteral("НД-000008"));
    EXPECT_EQ(value(QStringLiteral("select cast(quantity as integer) || ':' || orderStatus_id from tbDocDeliveryOrder where id = ") + id),
              QStringLiteral("29:1"));
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocDeliveryOrder where id = ") + id),
              QStringLiteral("-"));

    TfmCard* bad = newOrder();
    ASSERT_TRUE(bad);
    setField(bad->table, "firm_id", TJValue(1));
    setField(bad->table, "deliveryOrderType_id", TJValue(3));
    setField(bad->table, "startDt", TJValue::fromDateTime(demoAt(2, QTime(0, 0))));
    setField(bad->table, "endDt", TJValue::fromDateTime(demoAt(1, QTime(0, 0))));
    TJTable* l = goods(bad);
    l->append();
    setField(*l, "quantity", TJValue(0.0));
    l->post();
    prompt.clear();
    bad->apply(true);
    const QString badId = CellText(bad->table, "id");
    ASSERT_GT(badId.toInt(), 0) << "saved all the same";
    EXPECT_EQ(value(QStringLiteral("select actError from tbDocDeliveryOrder where id = ") + badId),
              QStringLiteral("Не указаны ни отправитель, ни получатель.\r\n"
                             "Конечная дата доставки раньше начальной.\r\nСтрока 1: не указан товар.\r\n"
                             "Строка 1: не указано количество."));
    // The card asks for the type; an order saved without one by other means
    // is refused by the server's rule all the same.
    exec(QStringLiteral("insert into tbDocDeliveryOrder (id, isActual, docDt, firm_id, to_table_id) values "
                        "(9601, 1, zxDemoNow(), 1, (select id from tbTable where name = 'tbPoint'))"));
    exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = "
                        "'tbDocDeliveryOrder'), 9601)"));
    EXPECT_EQ(value(QStringLiteral("select actError from tbDocDeliveryOrder where id = 9601")),
              QStringLiteral("Не указан тип наряда."));
}

// From an unsaved removal: Cancel leaves everything as it was; OK saves it,
// opens the order derived from it, and the order's save shows on the
// removal's page. The placing card does the same with the machine
// subsystem's own save rule still in force.
TEST_F(DeliveryOrderCardEndToEnd, AnUnsavedRemovalOrPlacingIsSavedBeforeItsOrderIsMade)
{
    TfmMain main(context);
    main.show();
    const QString removals = value(QStringLiteral("select count(*) from tbDocVMRemoval"));
    TfmCard* r = openCard("fiDocVMRemovalCard", QString());
    ASSERT_TRUE(r);
    setField(r->table, "firm_id", TJValue(1));
    setField(r->table, "vm_id", TJValue(31));
    setField(r->table, "warehouse_id", TJValue(2));
    TFmInterface* orders = fi("fiDocDeliveryOrderCard");
    const size_t before = orders->openForms().size();
    prompt.answer(idCancel);
    fi("fiDocVMRemovalCard")->doActionClick(r, QString(), TVMRemovalInterfaces::actionCreateOrder());
    EXPECT_EQ(asked(), QStringList{kSaveQuestion});
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocVMRemoval")), removals);
    EXPECT_EQ(orders->openForms().size(), before);

    prompt.clear();
    prompt.answer(idOk);
    fi("fiDocVMRemovalCard")->doActionClick(r, QString(), TVMRemovalInterfaces::actionCreateOrder());
    const QString removalId = CellText(r->table, "id");
    ASSERT_GT(removalId.toInt(), 0);
    EXPECT_EQ(CellText(r->table, "point_id"), QStringLiteral("72")) << "the server's answer on reload";
    TfmCard* order = loaded(lastForm<TfmCard>(orders));
    ASSERT_TRUE(order);
    EXPECT_EQ(CellText(order->table, "deliveryOrderType_id"), QStringLiteral("2"));
    EXPECT_EQ(CellText(order->table, "base_docJourn_id"), reference("tbDocVMRemoval", removalId));
    EXPECT_EQ(CellText(order->table, "from_point_id"), QStringLiteral("72"));
    ASSERT_TRUE(order->apply(true));
    QApplication::processEvents();
    TJTable* page = r->getTableByPage(TVMRemovalInterfaces::pageOrders());
    ASSERT_TRUE(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->recordCount() == 1; }, 5000));
    EXPECT_EQ(CellText(*page, "id"), CellText(order->table, "id"));

    // Changing the machine blanks the shown point until the next reload.
    setField(r->table, "vm_id", TJValue(32));
    EXPECT_EQ(CellText(r->table, "point"), QStringLiteral("null"));

    TfmCard* p = openCard("fiDocVMPlacingCard", QString());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->findFrameByPage(TVMRemovalInterfaces::pageOrders()));
    setField(p->table, "firm_id", TJValue(1));
    setField(p->table, "vm_id", TJValue(40));
    setField(p->table, "point_id", TJValue(75));
    setField(p->table, "note", TJValue(QStringLiteral("   ")));
    prompt.clear();
    prompt.answer(idOk);
    fi("fiDocVMPlacingCard")->doActionClick(p, QString(), TVMRemovalInterfaces::actionCreateOrder());
    const QString placingId = CellText(p->table, "id");
    ASSERT_GT(placingId.toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select coalesce(note, 'null') from tbDocVMPlacing where id = ") + placingId),
              QStringLiteral("null"))
        << "the placing's own save rule ran";
    TfmCard* fromPlacing = loaded(lastForm<TfmCard>(orders));
    ASSERT_TRUE(fromPlacing);
    EXPECT_EQ(CellText(fromPlacing->table, "deliveryOrderType_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(fromPlacing->table, "to_point_id"), QStringLiteral("75"));
    fromPlacing->table.cancel();
}

// The two menu commands open their lists, and the monitor's command for a
// machine standing at a point makes a removal of it.
TEST_F(DeliveryOrderCardEndToEnd, TheMenusAndTheMonitorReachTheOrdersAndRemovals)
{
    TfmMain main(context);
    main.show();
    for (const auto& [item, list, caption] :
         {std::tuple{"mnDocDeliveryOrder", "fiDocDeliveryOrder", "Наряды на доставку"},
          std::tuple{"mnDocVMRemoval", "fiDocVMRemoval", "Снятия ТА"}}) {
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
    auto* m = qobject_cast<TfmMonitor*>(fmMonitor());
    ASSERT_TRUE(m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->handOvers() > 0; }, 20000));
    ASSERT_TRUE(m->table.locate(QStringLiteral("id"), TJValue(QStringLiteral("v33"))));
    m->preparePmVM();
    ASSERT_TRUE(m->mnRemoveFromPoint->isEnabled());
    m->mnRemoveFromPoint->trigger();
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocVMRemovalCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новое снятие ТА"));
    EXPECT_EQ(CellText(card->table, "vm_id"), QStringLiteral("33"));
    ASSERT_TRUE(card->findFrameByPage(TVMRemovalInterfaces::pageOrders()));
    card->table.cancel();
}

// ---- The printed order and the route page's rows

namespace {

QStringList printedOrder(TfmCard* card)
{
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
    card->mnPrintReport->trigger();
    for (QAction* a : reports.menu()->actions())
        if (a->text() == QStringLiteral("Наряд на доставку"))
            a->trigger();
    reports.menu()->hide();
    if (!prepared)
        return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.pdf"));
    ExportReportToPdf(*prepared, file, QStringLiteral("Наряд"));
    QFile pdf(file);
    EXPECT_TRUE(pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-");
    QStringList texts;
    for (const TPreparedPage& page : prepared->pages)
        for (const TPreparedText& item : page.items)
            texts << item.text;
    return texts;
}

} // namespace

// The order made from the demo placing prints its number, type, base
// document, both sides with their details, its goods and their weight, the
// operators' lines to fill in by hand and the page count; an order without a
// base document and without weight prints neither line.
TEST_F(DeliveryOrderCardEndToEnd, TheOrderPrintsWhatItCarriesFromWhereToWhere)
{
    TfmMain main(context);
    main.show();
    TfmCard* placed = openCard("fiDocDeliveryOrderCard", QStringLiteral("1"));
    ASSERT_TRUE(placed);
    const QStringList texts = printedOrder(placed);
    SCOPED_TRACE(texts.join(u'|').toStdString());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Наряд на доставку № НД-000001 от ")
                               + value(QStringLiteral("select lpad(extract(day from docDt), 2, '0') || '.' || "
                                                      "lpad(extract(month from docDt), 2, '0') || '.' || extract(year "
                                                      "from docDt) from tbDocDeliveryOrder where id = 1"))));
    EXPECT_TRUE(texts.contains(value(QStringLiteral("select name from tbDeliveryOrderType where id = 1"))));
    const QString placingNo = value(QStringLiteral("select j.docNo from tbDocDeliveryOrder o join tbDocJourn j on j.id "
                                                   "= o.base_docJourn_id where o.id = 1"));
    EXPECT_EQ(texts.filter(QStringLiteral(" №") + placingNo + QStringLiteral(" от ")).size(), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("Отправитель")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Получатель")));
    const QString toPoint = value(QStringLiteral("select p.name from tbDocDeliveryOrder o join tbPoint p on p.id = "
                                                 "o.to_point_id where o.id = 1"));
    EXPECT_EQ(texts.filter(QStringLiteral(": ") + toPoint).size(), 1);
    for (const QString& goods : value(QStringLiteral("select list(n.name, '|') from tbDocDeliveryOrderDetail d join "
                                                     "tbNomenclature n on n.id = d.nomenclature_id where "
                                                     "d.docDeliveryOrder_id = 1"))
                                    .split(u'|'))
        EXPECT_TRUE(texts.contains(goods)) << goods.toStdString();
    const double weight = value(QStringLiteral("select sum(weight) from tbDocDeliveryOrderDetail where "
                                               "docDeliveryOrder_id = 1"))
                              .toDouble();
    EXPECT_EQ(texts.contains(QStringLiteral("Вес: ")), weight != 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("Дата и время загрузки:")));
    EXPECT_FALSE(texts.contains(QStringLiteral("//"))) << "no waybill, no operator between slashes";
    EXPECT_TRUE(texts.contains(QStringLiteral("Страница 1 из 1")));
    placed->close();

    TfmCard* bare = newOrder();
    ASSERT_TRUE(bare);
    setField(bare->table, "firm_id", TJValue(1));
    setField(bare->table, "deliveryOrderType_id", TJValue(3));
    setField(bare->table, "endDt", TJValue::fromDateTime(demoAt(2, QTime(0, 0))));
    setField(bare->table, "to_table_id", TJValue(tableId("tbPoint").toInt()));
    setField(bare->table, "to_point_id", TJValue(72));
    prompt.answer(idNo);
    ASSERT_TRUE(bare->apply(true));
    const QStringList plain = printedOrder(bare);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain.contains(QStringLiteral("Основание: "))) << plain.join(u'|').toStdString();
    EXPECT_FALSE(plain.contains(QStringLiteral("Вес: ")));
    EXPECT_FALSE(plain.contains(QStringLiteral("Отправитель"))) << "an empty side is left out";
    EXPECT_TRUE(plain.contains(QStringLiteral("Получатель")));
    bare->close();
    EXPECT_TRUE(main.close());
}

// Whatever order a stored layout left the route rows in, the entity the type
// names stands right above its address, shown, and the others hidden.
TEST_F(DeliveryOrderCardEndToEnd, TheRoutesEntityRowStandsAboveItsAddress)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newOrder();
    ASSERT_TRUE(c);
    auto* page = qobject_cast<TfrCard*>(c->findFrameByPage(TDeliveryOrderInterfaces::pageRoute()));
    ASSERT_TRUE(page);
    TInspectorView* view = page->cardEdit;
    TInspectorModel* model = view->inspectorModel();
    const int client = model->findRowByFieldName(QStringLiteral("to_client"));
    const int point = model->findRowByFieldName(QStringLiteral("to_point"));
    const int phone = model->findRowByFieldName(QStringLiteral("to_phone"));
    const int address = model->findRowByFieldName(QStringLiteral("to_address"));
    ASSERT_GE(client, 0);
    ASSERT_GE(address, 0);
    // A layout that put the client below the phone.
    view->moveRowBefore(client, phone);
    view->moveRowBefore(point, phone);
    prompt.answer(idNo);
    setField(c->table, "to_table_id", TJValue(tableId("tbClient").toInt()));
    const std::vector<int> rows = view->visibleRowsInOrder();
    const auto at = [&rows](int id) { return std::find(rows.begin(), rows.end(), id) - rows.begin(); };
    ASSERT_NE(at(client), qsizetype(rows.size())) << "the client row shows";
    EXPECT_EQ(at(client) + 1, at(address));
    EXPECT_EQ(at(point), qsizetype(rows.size())) << "the point row is hidden";
    EXPECT_TRUE(view->updatesEnabled());
    c->table.cancel();
    c->close();
    EXPECT_TRUE(main.close());
}

// The page "Путевые листы" of an order a waybill carries opens that waybill,
// and so does the status button of the side it planned.
TEST_F(DeliveryOrderCardEndToEnd, TheWaybillsPageAndTheStatusOpenTheWaybill)
{
    TfmMain main(context);
    main.show();
    const QString orderId = value(QStringLiteral("select min(docDeliveryOrder_id) from tbDocWaybillOrder"));
    ASSERT_FALSE(orderId.isEmpty());
    const QString waybillNo = value(QStringLiteral("select w.docNo from tbDocWaybillOrder o join tbDocWaybill w on w.id = "
                                                   "o.docWaybill_id where o.docDeliveryOrder_id = %1 order by o.id")
                                        .arg(orderId));
    TfmCard* c = openCard("fiDocDeliveryOrderCard", orderId);
    ASSERT_TRUE(c);
    TJTable* waybills = c->getTableByPage(TDeliveryOrderInterfaces::pageWaybills());
    ASSERT_TRUE(waybills);
    ASSERT_GE(waybills->recordCount(), 1);
    waybills->first();
    EXPECT_EQ(CellText(*waybills, "docNo"), waybillNo);
    ASSERT_TRUE(fi("fiDocDeliveryOrderCard")->doMenuEdit(c, waybills));
    TfmCard* w = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(w);
    EXPECT_EQ(CellText(w->table, "docNo"), waybillNo);
    w->close();

    const char* side = CellText(c->table, "to_docWaybill_id") != QLatin1String("null") ? "to_status" : "from_status";
    const QString planned = value(QStringLiteral("select w.docNo from tbDocDeliveryOrder o join tbDocWaybill w on w.id = "
                                                 "coalesce(o.to_docWaybill_id, o.from_docWaybill_id) where o.id = ")
                                  + orderId);
    TFmButtonColumnArgs status{c, &c->table, QLatin1String(side), 0};
    fi("fiDocDeliveryOrderCard")->OnButtonColumnClick(status);
    w = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(w);
    EXPECT_EQ(CellText(w->table, "docNo"), planned);
    w->close();
    // The printed order names the operator of that waybill between slashes.
    const QString driver = value(QStringLiteral("select e.name from tbDocDeliveryOrder o join tbDocWaybill w on w.id = "
                                                "coalesce(o.to_docWaybill_id, o.from_docWaybill_id) join tbEmployee e "
                                                "on e.id = w.employee_id where o.id = ")
                                 + orderId);
    const QStringList texts = printedOrder(c);
    EXPECT_TRUE(texts.contains(u'/' + driver + u'/')) << texts.join(u'|').toStdString();
    c->close();
    EXPECT_TRUE(main.close());
}
