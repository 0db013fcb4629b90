// Customer requests, their sales and the returns from customers posted by
// zx-server: a request holds its lines' goods back for its client in base
// units, a sale shipping them lets the reserve go as far as it still holds,
// and a return brings the goods back as a batch of its own at what the
// request's sales shipped them at, lowering the client's debt.
//
// The tests stock firm 2 in the main warehouse with goods of their own
// (firm 2 keeps nothing there in the demo), so that every balance starts
// at a known figure.

#include "appserver/tests/ServerTestKit.h"

#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerRequestPostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerRequestPostingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = server.client();
        requestTable = value("select id from tbTable where name = 'tbDocRequest'");
        saleTable = value("select id from tbTable where name = 'tbDocSale'");
        returnTable = value("select id from tbTable where name = 'tbDocSaleReturn'");
    }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    void exec(const QString& sql) { ExecSql(*client, sql); }
    void post(const QString& table, int id)
    {
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(table).arg(id));
    }
    static QString at(int days, const QTime& time = QTime(12, 0))
    {
        return DemoAt(days, time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // quantity pieces of item received into the main warehouse for firm 2 at
    // cost each, a week ago.
    void stock(int item, double quantity, double cost)
    {
        exec(QStringLiteral("insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                            "nomenclature_id, okei_id, posting_docJourn_id, primeCost, quantity_in) select t.id, "
                            "990000 + %1, 'П-Т', '%4', 2, 1, %1, n.base_okei_id, t.id || '-' || (990000 + %1), %3, %2 "
                            "from tbTable t, tbNomenclature n where t.name = 'tbDocEntrance' and n.id = %1")
                 .arg(item)
                 .arg(quantity)
                 .arg(cost)
                 .arg(at(-7)));
    }
    // A request of firm 2 from the main warehouse for client 5, dated
    // yesterday, not posted yet.
    void addRequest(int id, const QString& warehouse = QStringLiteral("1"))
    {
        exec(QStringLiteral("insert into tbDocRequest (id, isActual, docNo, docDt, firm_id, client_id, contract_id, "
                            "warehouse_id, currency_id, currencyRate) values (%1, 1, 'ЗТ-%1', '%2', 2, 5, 3, %3, 1, 1)")
                 .arg(id)
                 .arg(at(-1, QTime(9, 0)))
                 .arg(warehouse));
    }
    void addLine(const char* table, const char* link, int doc, int item, double quantity, double coeff, double price)
    {
        exec(QStringLiteral("insert into %1 (%2, nomenclature_id, quantity, okei_id, coeff, price, amount) select %3, "
                            "%4, %5, n.base_okei_id, %6, %7, %8 from tbNomenclature n where n.id = %4")
                 .arg(QLatin1String(table), QLatin1String(link))
                 .arg(doc)
                 .arg(item)
                 .arg(quantity)
                 .arg(coeff)
                 .arg(price)
                 .arg(quantity * price, 0, 'g', 17));
    }
    void addSale(int id, int request, int days = 0)
    {
        exec(QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDt, firm_id, client_id, contract_id, "
                            "warehouse_id, currency_id, currencyRate, docRequest_id) values (%1, 1, 'РТ-%1', '%2', 2, "
                            "5, 3, 1, 1, 1, %3)")
                 .arg(id)
                 .arg(at(days, QTime(10, 0)))
                 .arg(request));
    }
    void addReturn(int id, int request)
    {
        exec(QStringLiteral("insert into tbDocSaleReturn (id, isActual, docNo, docDt, firm_id, client_id, contract_id, "
                            "warehouse_id, currency_id, currencyRate, docRequest_id) values (%1, 1, 'ВТ-%1', '%2', 2, "
                            "5, 3, 1, 1, 1, %3)")
                 .arg(id)
                 .arg(at(0, QTime(11, 0)))
                 .arg(request));
    }
    // What the request still holds of item, and the item's free rest of
    // firm 2 in the main warehouse: stock plus reserves with in and out
    // swapped, as the free-rest register reads them.
    QString reserved(int request, int item)
    {
        return value(QStringLiteral("select coalesce(sum(reserve_in - reserve_out), 0) from tbRegReserve where "
                                    "docRequest_id = %1 and nomenclature_id = %2")
                         .arg(request)
                         .arg(item));
    }
    QString freeRest(int item)
    {
        return value(QStringLiteral("select coalesce(sum(q), 0) from (select coalesce(quantity_in, 0) - "
                                    "coalesce(quantity_out, 0) as q, firm_id, warehouse_id, nomenclature_id from "
                                    "tbRegWarehouse union all select coalesce(reserve_out, 0) - coalesce(reserve_in, "
                                    "0), firm_id, warehouse_id, nomenclature_id from tbRegReserve) where firm_id = 2 "
                                    "and warehouse_id = 1 and nomenclature_id = %1")
                         .arg(item));
    }
    QString stockOf(int item)
    {
        return value(QStringLiteral("select coalesce(sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)), 0) from "
                                    "tbRegWarehouse where firm_id = 2 and warehouse_id = 1 and nomenclature_id = %1")
                         .arg(item));
    }

    InProcessServer server;
    std::unique_ptr<TJClient> client;
    QString requestTable, saleTable, returnTable;
};

} // namespace

TEST_F(ServerRequestPostingTest, ARequestReservesItsLinesInBaseUnitsAndIsWorthItsLinesToTheKopeck)
{
    ASSERT_EQ(stockOf(12), "0") << "firm 2 keeps no water in the main warehouse";
    stock(12, 48, 20);
    addRequest(81001);
    addLine("tbDocRequestDetail", "docRequest_id", 81001, 12, 1, 24, 100.0 / 3); // a box of 24
    addLine("tbDocRequestDetail", "docRequest_id", 81001, 12, 3, 1, 0.125);
    post(requestTable, 81001);
    EXPECT_EQ(value("select amount || '|' || coalesce(actError, '') from tbDocRequest where id = 81001"), "33.71|");
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(reserve_in) || ' ' || max(client_id) || ' ' || "
                                   "max(contract_id) || ' ' || max(okei_id) from tbRegReserve where table_id = %1 and "
                                   "docId = 81001")
                        .arg(requestTable)),
              value("select '2 27.000000 5 3 ' || base_okei_id from tbNomenclature where id = 12"));
    EXPECT_EQ(freeRest(12), "21");

    // Unposted, marked deleted or deleted: the reserve goes.
    exec("update tbDocRequest set isActual = 0 where id = 81001");
    post(requestTable, 81001);
    EXPECT_EQ(reserved(81001, 12), "0");
    exec("update tbDocRequest set isActual = 1 where id = 81001");
    post(requestTable, 81001);
    EXPECT_EQ(reserved(81001, 12), "27");
    exec("delete from tbDocRequest where id = 81001");
    EXPECT_EQ(freeRest(12), "48");
}

TEST_F(ServerRequestPostingTest, ARequestWithoutAWarehouseIsAPostingErrorAndReservesNothing)
{
    addRequest(81002, QStringLiteral("null"));
    addLine("tbDocRequestDetail", "docRequest_id", 81002, 12, 5, 1, 40);
    post(requestTable, 81002);
    EXPECT_EQ(value("select amount || '|' || actError from tbDocRequest where id = 81002"),
              QStringLiteral("200.00|Не указан склад."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegReserve where table_id = %1 and docId = 81002")
                        .arg(requestTable)),
              "0");
}

// The reserve of 5 out of 12 leaves 7 free; the sale of the 5 leaves 7 in
// stock and nothing reserved, so still 7 free. A sale shipping more than
// the request holds lets go only what is held; unposting it holds it again.
TEST_F(ServerRequestPostingTest, ASaleOfTheRequestLetsItsReserveGoAsFarAsItHolds)
{
    stock(14, 12, 30);
    addRequest(81003);
    addLine("tbDocRequestDetail", "docRequest_id", 81003, 14, 5, 1, 55);
    post(requestTable, 81003);
    EXPECT_EQ(freeRest(14), "7");

    addSale(81004, 81003);
    addLine("tbDocSaleDetail", "docSale_id", 81004, 14, 5, 1, 55);
    post(saleTable, 81004);
    ASSERT_EQ(value("select coalesce(actError, '') from tbDocSale where id = 81004"), "");
    EXPECT_EQ(stockOf(14), "7");
    EXPECT_EQ(reserved(81003, 14), "0");
    EXPECT_EQ(freeRest(14), "7");

    // One more piece shipped by the same sale: nothing more to let go.
    exec("update tbDocSaleDetail set quantity = 6, amount = 330 where docSale_id = 81004");
    post(saleTable, 81004);
    EXPECT_EQ(reserved(81003, 14), "0");
    EXPECT_EQ(value(QStringLiteral("select sum(reserve_out) from tbRegReserve where table_id = %1 and docId = 81004")
                        .arg(saleTable)),
              "5");

    exec("update tbDocSale set isActual = 0 where id = 81004");
    post(saleTable, 81004);
    EXPECT_EQ(reserved(81003, 14), "5");
    EXPECT_EQ(freeRest(14), "7");
    exec("update tbDocSale set isActual = 1 where id = 81004");
    post(saleTable, 81004);
    exec("delete from tbDocSale where id = 81004");
    EXPECT_EQ(reserved(81003, 14), "5");
}

// A return takes back part of what the request's sale shipped: the goods
// come in as the return's own batch at the sale's cost, the client owes
// the return's amount less; a line in another item, never shipped, is
// valued at its price.
TEST_F(ServerRequestPostingTest, AReturnBringsTheGoodsBackAtTheirShippedCostAndLowersTheDebt)
{
    stock(14, 10, 30);
    addRequest(81005);
    addLine("tbDocRequestDetail", "docRequest_id", 81005, 14, 10, 1, 55);
    post(requestTable, 81005);
    addSale(81006, 81005, -1);
    addLine("tbDocSaleDetail", "docSale_id", 81006, 14, 10, 1, 55);
    post(saleTable, 81006);
    ASSERT_EQ(stockOf(14), "0");

    addReturn(81007, 81005);
    addLine("tbDocSaleReturnDetail", "docSaleReturn_id", 81007, 14, 4, 1, 55);
    addLine("tbDocSaleReturnDetail", "docSaleReturn_id", 81007, 15, 2, 1, 12.345);
    post(returnTable, 81007);
    EXPECT_EQ(value("select amount || '|' || coalesce(actError, '') from tbDocSaleReturn where id = 81007"),
              "244.69|");
    EXPECT_EQ(stockOf(14), "4");
    EXPECT_EQ(value(QStringLiteral("select list(nomenclature_id || ':' || cast(quantity_in as numeric(18, 2)) || '@' || "
                                   "cast(primeCost as numeric(18, 3)) || ':' || iif(posting_docJourn_id = '%1-81007', "
                                   "'own', posting_docJourn_id), ' ') from (select * from tbRegWarehouse where "
                                   "table_id = %1 and docId = 81007 order by nomenclature_id)")
                        .arg(returnTable)),
              "14:4.00@30.000:own 15:2.00@12.345:own");
    EXPECT_EQ(value(QStringLiteral("select amount_in || ' ' || amount_out || ' ' || client_id || ' ' || contract_id "
                                   "from tbRegClient where table_id = %1 and docId = 81007")
                        .arg(returnTable)),
              "0.00 244.69 5 3");

    exec("update tbDocSaleReturn set isDeleted = 1 where id = 81007");
    post(returnTable, 81007);
    EXPECT_EQ(stockOf(14), "0");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegClient where table_id = %1 and docId = 81007")
                        .arg(returnTable)),
              "0");
    exec("update tbDocSaleReturn set isDeleted = 0 where id = 81007");
    post(returnTable, 81007);
    exec("delete from tbDocSaleReturn where id = 81007");
    EXPECT_EQ(stockOf(14), "0");
}

TEST_F(ServerRequestPostingTest, AReturnWithoutClientWarehouseOrLinesMovesNothing)
{
    exec(QStringLiteral("insert into tbDocSaleReturn (id, isActual, docNo, docDt, firm_id) values (81008, 1, 'ВТ-0', "
                        "'%1', 2)")
             .arg(at(0)));
    post(returnTable, 81008);
    EXPECT_EQ(value("select actError from tbDocSaleReturn where id = 81008"),
              QStringLiteral("Не указан контрагент.\r\nНе указан склад.\r\nВ документе нет строк."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegClient where table_id = %1 and docId = 81008")
                        .arg(returnTable)),
              "0");
}
