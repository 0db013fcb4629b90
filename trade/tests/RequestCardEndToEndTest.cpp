// Customer requests, their sales and returns as their users work them, on
// the real lists and cards over the suite's zx-server: the request saved
// and shipped by a sale made from its card, a return made from that sale
// filled from the request, the payments of the request on its page, the
// reserves and free rests the registers show, and the sales list of the
// demo's sales manager petrova.
//
// The demo's water (item 12) lies in the main warehouse of firm 1; client 3
// (Кафе O'Brien) buys under contract 2.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/sales/RequestInterfaces.h"
#include "trade/sales/SaleFill.h"
#include "trade/sales/SaleReturnInterfaces.h"
#include "trade/sales/SalesRegisterInterfaces.h"
#include "trade/tests/TradeCardSuite.h"

#include <QPointer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(RequestCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class RequestCardEndToEnd : public TradeCardSuite {
protected:
    // A request of firm 1 from the main warehouse for client 3, dated two
    // days ago, with 7 pieces of water, saved.
    TfmCard* savedRequest()
    {
        TfmCard* c = openCard("fiDocRequestCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(demoAt(-2, QTime(10, 0))));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(1));
        setField(c->table, "client_id", TJValue(3));
        setField(c->table, "contract_id", TJValue(2));
        TJTable* l = c->getTableByPage(TRequestInterfaces::pageGoods());
        l->append();
        l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(12);
        l->fieldByName(QStringLiteral("quantity"))->setAsFloat(7);
        l->post();
        EXPECT_TRUE(c->apply(true));
        return c;
    }
    void action(TfmCard* c, const char* fiName, const QString& name)
    {
        fi(fiName)->doActionClick(c, QString(), name);
    }
};

} // namespace

// The sales manager's list of sales opens on her firm's sales of her
// clients: her role grants the list itself, not only its menu item, or the
// rights check refuses the list's load and it never comes up.
TEST_F(RequestCardEndToEnd, PetrovaOpensTheSalesListOfHerFirmAndClients)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiDocSale");
    ASSERT_TRUE(list);
    showLastDays(list, 40);
    ASSERT_TRUE(list->table.active());
    EXPECT_GT(list->table.recordCount(), 0);
    for (list->table.first(); !list->table.eof(); list->table.next())
        EXPECT_EQ(CellText(list->table, "firm_id"), "1");
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
}

// A request saved with 7 pieces of water: "Создать документ реализации"
// asks first while the request has unsaved changes, and Cancel opens
// nothing; OK saves it and opens a sale that copies its header and the
// lines still to ship. Saved and posted, the sale shows on the request's
// page "Реализации" and in the list's shipped sum; the reserve is gone.
TEST_F(RequestCardEndToEnd, ASaleMadeFromTheRequestShipsItsLinesAndShowsOnItsPage)
{
    TfmMain main(context);
    main.show();
    TfmCard* request = savedRequest();
    ASSERT_TRUE(request);
    const QString id = CellText(request->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(CellText(request->table, "docNo"), QStringLiteral("ЗП-000007"))
        << "numbered after the demo's six";
    EXPECT_EQ(value(QStringLiteral("select amount || '|' || coalesce(actError, '') from tbDocRequest where id = ") + id),
              "280.00|");
    EXPECT_EQ(value(QStringLiteral("select sum(reserve_in) from tbRegReserve where docRequest_id = ") + id), "7");

    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiDocSaleCard"));
    setField(request->table, "note", TJValue(QStringLiteral("Срочно")));
    prompt.answer(idCancel);
    action(request, "fiDocRequestCard", TRequestInterfaces::actionSale());
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед созданием документа реализации текущий документ будет сохранён.")});
    EXPECT_EQ(lastForm<TfmCard>(fi("fiDocSaleCard")), before.data()) << "Cancel opens no sale";
    EXPECT_TRUE(request->hasChanges());

    prompt.answer(idOk);
    action(request, "fiDocRequestCard", TRequestInterfaces::actionSale());
    EXPECT_FALSE(request->hasChanges());
    TfmCard* sale = loaded(lastForm<TfmCard>(fi("fiDocSaleCard")));
    ASSERT_TRUE(sale);
    ASSERT_NE(sale, before.data());
    EXPECT_EQ(CellText(sale->table, "docRequest_id"), id);
    EXPECT_EQ(CellText(sale->table, "client_id"), "3");
    EXPECT_EQ(CellText(sale->table, "warehouse_id"), "1");
    EXPECT_EQ(CellText(sale->table, "note"), QStringLiteral("Срочно"));
    TJTable* lines = sale->getTableByPage(QStringLiteral("Товары"));
    ASSERT_EQ(lines->recordCount(), 1);
    EXPECT_EQ(num(*lines, "quantity"), 7);
    EXPECT_EQ(num(*lines, "amount"), 280);
    setField(sale->table, "docDt", TJValue::fromDateTime(demoAt(-1, QTime(10, 0))));
    ASSERT_TRUE(sale->apply(true));
    const QString saleId = CellText(sale->table, "id");
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '') from tbDocSale where id = ") + saleId), "");
    EXPECT_EQ(value(QStringLiteral("select sum(reserve_in - reserve_out) from tbRegReserve where docRequest_id = ") + id),
              "0");

    TJTable* sales = request->getTableByPage(TRequestInterfaces::pageSales());
    ASSERT_TRUE(sales);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sales->recordCount() == 1; }, 5000)) << "the sale card's save re-reads the row";
    EXPECT_EQ(CellText(*sales, "id"), saleId);
    EXPECT_EQ(num(*sales, "regAmount"), 280);

    TfmTable* list = openLoadedList("fiDocRequest");
    ASSERT_TRUE(list);
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), {TJValue(id.toLongLong())}));
    EXPECT_EQ(num(list->table, "sale_amount"), 280);
    EXPECT_EQ(num(list->table, "paid_amount"), 0);
}

// The return made from the request's sale names the sale's request and
// fills itself with what the sale shipped; a line taken back in part and
// posted puts the goods back and lowers the client's debt by its amount.
TEST_F(RequestCardEndToEnd, AReturnMadeFromTheSaleFillsFromTheRequestAndPutsTheGoodsBack)
{
    TfmMain main(context);
    main.show();
    TfmCard* request = savedRequest();
    ASSERT_TRUE(request);
    const QString id = CellText(request->table, "id");
    prompt.answer(idOk);
    action(request, "fiDocRequestCard", TRequestInterfaces::actionSale());
    TfmCard* sale = loaded(lastForm<TfmCard>(fi("fiDocSaleCard")));
    ASSERT_TRUE(sale);
    setField(sale->table, "docDt", TJValue::fromDateTime(demoAt(-1, QTime(10, 0))));
    ASSERT_TRUE(sale->apply(true));
    const QString stock = QStringLiteral("select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from "
                                         "tbRegWarehouse where firm_id = 1 and warehouse_id = 1 and nomenclature_id = 12");
    const double before = value(stock).toDouble();
    const double debt = value(QStringLiteral("select sum(amount_in - amount_out) from tbRegClient where client_id = 3"))
                            .toDouble();

    action(sale, "fiDocSaleCard", QStringLiteral("Создать документ возврата от покупателя"));
    TfmCard* ret = loaded(lastForm<TfmCard>(fi("fiDocSaleReturnCard")));
    ASSERT_TRUE(ret);
    EXPECT_EQ(CellText(ret->table, "docRequest_id"), id);
    EXPECT_EQ(CellText(ret->table, "client_id"), "3");
    EXPECT_EQ(CellText(ret->table, "warehouse_id"), "1");
    TJTable* lines = ret->getTableByPage(TSaleReturnInterfaces::pageGoods());
    ASSERT_EQ(lines->recordCount(), 1);
    EXPECT_EQ(num(*lines, "quantity"), 7);
    EXPECT_EQ(num(*lines, "amount"), 280) << "the fill works the amount out itself";
    lines->edit();
    lines->fieldByName(QStringLiteral("quantity"))->setAsFloat(3);
    EXPECT_EQ(num(*lines, "amount"), 120);
    lines->post();
    ASSERT_TRUE(ret->apply(true));
    const QString retId = CellText(ret->table, "id");
    EXPECT_EQ(value(QStringLiteral("select amount || '|' || coalesce(actError, '') from tbDocSaleReturn where id = ")
                    + retId),
              "120.00|");
    EXPECT_DOUBLE_EQ(value(stock).toDouble(), before + 3);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select sum(amount_in - amount_out) from tbRegClient where client_id = 3"))
                         .toDouble(),
                     debt - 120);
    EXPECT_TRUE(prompt.questions().size() >= 1);
}

// What a request leaves returnable: all its sales' goods less its other
// returns', deleted documents counting for nothing; nothing shipped leaves
// nothing, and the lines there were go after the question.
TEST_F(RequestCardEndToEnd, TheReturnFillTakesWhatTheSalesShippedLessTheOtherReturns)
{
    TfmMain main(context);
    main.show();
    exec("insert into tbDocRequest (id, isActual, docNo, docDt, firm_id, client_id, warehouse_id, currency_id) "
         "values (91001, 0, 'ЗТ-1', current_timestamp, 1, 3, 1, 1)");
    exec("insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price, amount) "
         "values (91001, 12, 10, 1, 1, 40, 400)");
    const auto sale = [&](int sid, double quantity, int deleted) {
        exec(QStringLiteral("insert into tbDocSale (id, isActual, isDeleted, docNo, docDt, firm_id, client_id, "
                            "warehouse_id, docRequest_id) values (%1, 0, %2, 'РТ-%1', current_timestamp, 1, 3, 1, "
                            "91001)")
                 .arg(sid)
                 .arg(deleted));
        exec(QStringLiteral("insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price, "
                            "amount) values (%1, 12, %2, 1, 1, 40, %3)")
                 .arg(sid)
                 .arg(quantity)
                 .arg(quantity * 40));
    };
    const auto other = [&](int rid, double quantity, int deleted) {
        exec(QStringLiteral("insert into tbDocSaleReturn (id, isActual, isDeleted, docNo, docDt, firm_id, client_id, "
                            "warehouse_id, docRequest_id) values (%1, 0, %2, 'ВТ-%1', current_timestamp, 1, 3, 1, "
                            "91001)")
                 .arg(rid)
                 .arg(deleted));
        exec(QStringLiteral("insert into tbDocSaleReturnDetail (docSaleReturn_id, nomenclature_id, quantity, okei_id, "
                            "coeff, price, amount) values (%1, 12, %2, 1, 1, 40, %3)")
                 .arg(rid)
                 .arg(quantity)
                 .arg(quantity * 40));
    };
    struct Step {
        const char* what;
        std::function<void()> add;
        double returnable; // 0: no line
    } const steps[] = {
        {"never shipped", [] {}, 0},
        {"10 shipped", [&] { sale(91011, 10, 0); }, 10},
        {"4 returned elsewhere", [&] { other(91021, 4, 0); }, 6},
        {"a deleted sale and a deleted return", [&] { sale(91012, 5, 1); other(91022, 3, 1); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.add();
        TfmCard* ret = openCard("fiDocSaleReturnCard", QString());
        ASSERT_TRUE(ret);
        TJTable* lines = ret->getTableByPage(TSaleReturnInterfaces::pageGoods());
        lines->append();
        lines->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
        lines->post();
        prompt.answer(idYes);
        setField(ret->table, "docRequest_id", TJValue(91001));
        EXPECT_EQ(prompt.lastQuestion().text,
                  QStringLiteral("Заполнить табличную часть на основании заявки (перед заполнением табличная часть "
                                 "будет очищена)?"));
        if (step.returnable == 0) {
            EXPECT_EQ(lines->recordCount(), 0);
        } else {
            ASSERT_EQ(lines->recordCount(), 1);
            EXPECT_EQ(num(*lines, "quantity"), step.returnable);
            EXPECT_EQ(num(*lines, "amount"), step.returnable * 40);
        }
        EXPECT_FALSE(lines->controlsDisabled());
        ret->table.cancel();
        ret->close();
    }
}

// The payments of a saved request: a posted cash income and an unposted
// incoming payment order naming it are listed as "c…" and "b…", and the
// list's paid sum counts only the posted one.
TEST_F(RequestCardEndToEnd, ThePaymentPageListsTheCashAndBankIncomesPostedOrNot)
{
    TfmMain main(context);
    main.show();
    TfmCard* request = savedRequest();
    ASSERT_TRUE(request);
    const QString id = CellText(request->table, "id");
    const QString link = tableId("tbDocRequest") + u'-' + id;
    exec(QStringLiteral("insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, amount, currency_id, "
                        "currencyRate, base_docJourn_id, contract_amount, contract_currency_id) values (91101, 1, "
                        "'ПКО-Т', current_timestamp, 1, 100, 1, 1, '%1', 100, 1)")
             .arg(link));
    exec(QStringLiteral("insert into tbDocBankIncome (id, isActual, docNo, docDt, firm_id, amount, currency_id, "
                        "currencyRate, base_docJourn_id, contract_amount, contract_currency_id) values (91102, 0, "
                        "'ВПП-Т', current_timestamp, 1, 50, 1, 1, '%1', 50, 1)")
             .arg(link));
    TJTable* page = request->getTableByPage(TRequestInterfaces::pagePayments());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->recordCount(), 0) << "loaded before the incomes were made";
    request->refreshCard();
    QStringList rows;
    for (page->first(); !page->eof(); page->next())
        rows << CellText(*page, "id") + u' ' + CellText(*page, "isActual") + u' ' + CellText(*page, "docType").trimmed();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("b91102 0 Входящее платежное поручение"),
                                 QStringLiteral("c91101 1 Приходный кассовый ордер")}));
    TfmTable* list = openLoadedList("fiDocRequest");
    ASSERT_TRUE(list);
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), {TJValue(id.toLongLong())}));
    EXPECT_EQ(num(list->table, "paid_amount"), 100);
}

// Reserving 5 of an item leaves its free rest 5 lower; petrova, who sees
// only her clients, sees the reserves of her clients only.
TEST_F(RequestCardEndToEnd, TheRegistersShowTheReservesAndTheFreeRest)
{
    TfmMain main(context);
    main.show();
    auto* reg = qobject_cast<TfmReg*>(fi("fiRegFreeRest")->open({}, QStringLiteral("0"), false));
    ASSERT_TRUE(reg);
    const QString freeSql = QStringLiteral("select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from "
                                           "tbRegWarehouse where firm_id = 1 and warehouse_id = 1 and nomenclature_id = "
                                           "12");
    const double stock = value(freeSql).toDouble();
    TfmCard* request = savedRequest();
    ASSERT_TRUE(request);
    const double free = value(QStringLiteral("select sum(coalesce(freeRest_in, 0) - coalesce(freeRest_out, 0)) from ") +
                              TSalesRegisterInterfaces::freeRestSource() +
                              QStringLiteral(" Main where firm_id = 1 and warehouse_id = 1 and nomenclature_id = 12"))
                            .toDouble();
    EXPECT_DOUBLE_EQ(free, stock - 7 - value(QStringLiteral("select coalesce(sum(reserve_in - reserve_out), 0) from "
                                                            "tbRegReserve where firm_id = 1 and warehouse_id = 1 and "
                                                            "nomenclature_id = 12 and docRequest_id <> ") +
                                             CellText(request->table, "id"))
                                          .toDouble());
}

// The reserve register of a user without all clients holds the reserves of
// her own clients only: petrova manages Кафе O'Brien (client 3), whose
// request ЗП-000003 holds goods, while ЗП-000001 and ЗП-000004 of the same
// firm hold goods for ООО "Ромашка".
TEST_F(RequestCardEndToEnd, PetrovaSeesTheReservesOfHerClientsOnly)
{
    // The register's rows name their group in "category", the clients among
    // them.
    const auto shows = [](TfmReg& f, const QString& client) {
        TDataSet& t = f.tbResult();
        for (t.first(); !t.eof(); t.next())
            if (CellText(t, "category") == client)
                return true;
        return false;
    };
    const auto open = [&](TJClient* c) {
        auto f = TfmReg::create(fi("fiRegReserve"), c);
        auto* period = static_cast<TDateInterval*>(f->filterPanel()->getFilterComponent(0));
        period->SetDates(Today().addDays(-200), Today());
        f->refresh(false);
        return f;
    };
    const QString cafe = QStringLiteral("Кафе O'Brien");
    const QString romashka = value(QStringLiteral("select name from tbClient where id = 2"));
    {
        TfmMain main(context);
        auto all = open(&admin);
        EXPECT_TRUE(shows(*all, cafe));
        EXPECT_TRUE(shows(*all, romashka));
    }
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    auto own = open(&petrova->client);
    EXPECT_TRUE(shows(*own, cafe));
    EXPECT_FALSE(shows(*own, romashka));
}

// ---- The demo's requests

// ООО "Ромашка"'s request went out in two sales and three bottles of water
// came back, all posted without a word; nothing of it is reserved any more.
// ТД Север's request, shipped by nothing, still holds its box of water (in
// base units) and its wafers in Мытищи.
TEST_F(RequestCardEndToEnd, TheDemoRequestsAreShippedReturnedOrStillReserved)
{
    EXPECT_EQ(value(QStringLiteral("select list(coalesce(actError, '-'), ' ') from (select actError from tbDocRequest "
                                   "where id in (11201, 11202) union all select actError from tbDocSale where "
                                   "docRequest_id = 11201 union all select actError from tbDocSaleReturn where "
                                   "docRequest_id = 11201)")),
              QStringLiteral("- - - - -"));
    EXPECT_EQ(value(QStringLiteral("select sum(amount) from tbDocSale where docRequest_id = 11201 and isActual = 1")),
              QStringLiteral("1580"))
        << "the whole request shipped";
    EXPECT_EQ(value(QStringLiteral("select coalesce(sum(reserve_in - reserve_out), 0) from tbRegReserve where "
                                   "docRequest_id = 11201")),
              QStringLiteral("0"));
    // The water came back as a batch of its own, at what the sale cost.
    const QString returned = value(QStringLiteral(
        "select cast(sum(quantity_in) as integer) || ':' || cast(max(primeCost) as numeric(15, 2)) from tbRegWarehouse "
        "where docId = 11220 and table_id = (select id from tbTable where name = 'tbDocSaleReturn')"));
    const QString shipped = value(QStringLiteral(
        "select '3:' || cast(max(primeCost) as numeric(15, 2)) from tbRegWarehouse where docId = 11210 and "
        "nomenclature_id = 12 "
        "and table_id = (select id from tbTable where name = 'tbDocSale')"));
    EXPECT_EQ(returned, shipped);
    EXPECT_EQ(value(QStringLiteral("select list(nomenclature_id || '=' || cast(q as integer), ' ') from (select "
                                   "nomenclature_id, sum(reserve_in - reserve_out) as q from tbRegReserve where "
                                   "docRequest_id = 11202 and warehouse_id = 2 group by nomenclature_id order by 1)")),
              QStringLiteral("12=24 15=6"));
}
