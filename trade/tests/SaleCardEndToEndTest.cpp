// Sales as their users work them, on the real list and card over the
// suite's zx-server: a new sale worked out from its
// contract to its lines and saved into both registers with the request the
// server makes for it, the question before that and its Cancel, the fill
// from the warehouse's stock and the posting error of a sale short of goods.
//
// The demo's contract 6 of ООО "Перспектива" (client 8) gives the regular
// customer's 10 % in roubles at the retail price type; water (item 12) costs
// 40 a piece there and comes in boxes of 24; sale 34 asks a hundred packs of
// nut bars the main warehouse has not got.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/sales/SaleInterfaces.h"
#include "trade/tests/TradeCardSuite.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SaleCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kRequestQuestion = QStringLiteral("Для данной реализации будет автоматически создана заявка покупателя.");

class SaleCardEndToEnd : public TradeCardSuite {
protected:
    static TJTable* lines(TfmCard* c) { return c->getTableByPage(TSaleInterfaces::pageGoods()); }
    QString saleTable() { return value(QStringLiteral("select id from tbTable where name = 'tbDocSale'")); }
    // A new sale of firm 1 from the main warehouse, dated yesterday.
    TfmCard* newSale()
    {
        TfmCard* c = openCard("fiDocSaleCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(demoAt(-1, QTime(10, 0))));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(1));
        return c;
    }
    // Presses OK in the goods folder dialog once it shows: no folder filter.
    static void answerFoldersOk()
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !qobject_cast<QDialog*>(w))
                    continue;
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btOk"))) {
                    timer->stop();
                    timer->deleteLater();
                    ok->click();
                    return;
                }
            }
        });
        timer->start();
    }
    void action(TfmCard* c, const QString& name) { fi("fiDocSaleCard")->doActionClick(c, TSaleInterfaces::pageGoods(), name); }
};

} // namespace

// The contract brings currency, price type and discount; a line of water
// is priced at the retail 40 less 10 %, in boxes at 24 times that; a typed
// amount gives the price and stays. Saved after the question, the sale is
// numbered, journaled and posted: both registers moved, and on reload it
// names the request the server made for it.
TEST_F(SaleCardEndToEnd, ANewSaleFromItsContractToItsLinesIsPostedWithTheServersRequest)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newSale();
    ASSERT_TRUE(c);
    setField(c->table, "client_id", TJValue(8));
    setField(c->table, "contract_id", TJValue(6));
    EXPECT_EQ(CellText(c->table, "currency_id"), "1");
    EXPECT_EQ(CellText(c->table, "priceType_id"), "1");
    EXPECT_EQ(CellText(c->table, "reduction_id"), "3");
    EXPECT_EQ(num(c->table, "reduction_percent"), 10);
    EXPECT_EQ(num(c->table, "currencyRate"), 1);
    EXPECT_TRUE(asked().isEmpty()) << "no lines, nothing to reprice";

    TJTable* l = lines(c);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(12);
    EXPECT_EQ(CellText(*l, "okei"), "шт");
    EXPECT_EQ(num(*l, "price_non_reduced"), 40);
    EXPECT_EQ(num(*l, "price"), 36);
    EXPECT_EQ(num(*l, "amount"), 36);
    EXPECT_EQ(CellText(*l, "ndsRate_id"), "3");
    EXPECT_EQ(num(*l, "ndsAmount"), 6);
    l->fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    EXPECT_EQ(num(*l, "coeff"), 24);
    EXPECT_EQ(num(*l, "price_non_reduced"), 960);
    EXPECT_EQ(num(*l, "price"), 864);
    EXPECT_EQ(num(*l, "amount"), 864);
    l->post();
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(3);
    l->fieldByName(QStringLiteral("amount"))->setAsFloat(100);
    EXPECT_EQ(num(*l, "price"), 33.33);
    EXPECT_EQ(num(*l, "amount"), 100);
    EXPECT_EQ(num(*l, "price_non_reduced"), 37.03);
    l->post();

    prompt.answer(idOk);
    ASSERT_TRUE(c->apply(true));
    EXPECT_EQ(asked(), QStringList{kRequestQuestion});
    const QString id = CellText(c->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_TRUE(CellText(c->table, "docNo").startsWith(QStringLiteral("Р-"))) << CellText(c->table, "docNo").toStdString();
    EXPECT_EQ(value(QStringLiteral("select amount || ' ' || isActual from tbDocJourn where id = '%1-%2'")
                        .arg(saleTable(), id)),
              "964.00 1");
    EXPECT_EQ(value(QStringLiteral("select sum(quantity_out) from tbRegWarehouse where table_id = %1 and docId = %2")
                        .arg(saleTable(), id)),
              "27");
    EXPECT_EQ(value(QStringLiteral("select amount_in || ' ' || client_id || ' ' || contract_id from tbRegClient where "
                                   "table_id = %1 and docId = %2")
                        .arg(saleTable(), id)),
              "964.00 8 6");
    // Reloaded: the request the server made, its number shown.
    EXPECT_FALSE(CellText(c->table, "docRequest_id") == QStringLiteral("null"));
    EXPECT_EQ(CellText(c->table, "docRequest"),
              value(QStringLiteral("select R.docNo from tbDocRequest R join tbDocSale S on S.docRequest_id = R.id "
                                   "where S.id = ")
                    + id));
    ASSERT_EQ(lines(c)->recordCount(), 2);
    lines(c)->last();
    EXPECT_EQ(num(*lines(c), "amount"), 100) << "the typed amount comes back as typed";
    EXPECT_GT(num(c->table, "client_debt"), 0);
}

// Cancel on the question leaves the sale unsaved and in the card; a sale
// without client is refused before it is asked.
TEST_F(SaleCardEndToEnd, CancelOnTheRequestQuestionSavesNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newSale();
    ASSERT_TRUE(c);
    TJTable* l = lines(c);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    l->post();
    const QString before = value(QStringLiteral("select count(*) from tbDocSale"));
    EXPECT_EQ(errorOf([&] { c->apply(true); }), "Укажите контрагента.");
    EXPECT_TRUE(asked().isEmpty());

    setField(c->table, "client_id", TJValue(2));
    prompt.answer(idCancel);
    try {
        c->apply(true);
    } catch (...) {
    }
    EXPECT_EQ(asked(), QStringList{kRequestQuestion});
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocSale")), before);
    EXPECT_LE(CellText(c->table, "id").toInt(), 0);
    EXPECT_TRUE(c->hasChanges());
}

// The stock of the main warehouse before the sale's date, by item and
// expiry date, becomes its lines in base units, without prices.
TEST_F(SaleCardEndToEnd, TheFillFromStockTakesTheRestsBeforeTheDate)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newSale();
    ASSERT_TRUE(c);
    const QString dt = demoAt(-1, QTime(10, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const int rests = value(QStringLiteral("select count(*) from (select nomenclature_id, keepingTime from "
                                           "tbRegWarehouse where docDt < '%1' and firm_id = 1 and warehouse_id = 1 "
                                           "group by nomenclature_id, keepingTime having round(sum(coalesce(quantity_in, "
                                           "0) - coalesce(quantity_out, 0)), 6) > 0)")
                                  .arg(dt))
                          .toInt();
    ASSERT_GT(rests, 0);
    answerFoldersOk();
    action(c, TSaleInterfaces::actionFillFromStock());
    TJTable* l = lines(c);
    EXPECT_EQ(l->recordCount(), rests);
    EXPECT_FALSE(l->controlsDisabled());
    EXPECT_EQ(l->recNo(), 1);
    for (l->first(); !l->eof(); l->next()) {
        EXPECT_EQ(num(*l, "coeff"), 1);
        EXPECT_GT(num(*l, "quantity"), 0);
        EXPECT_EQ(CellText(*l, "price"), "null") << "prices come with «Пересчитать цены»";
    }
}

// Short of goods, the demo's sale shows the server's word on its errors
// page, and nothing left the warehouse.
TEST_F(SaleCardEndToEnd, AShortSaleShowsItsPostingErrorOnTheErrorsPage)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocSaleCard", QStringLiteral("34"));
    ASSERT_TRUE(c);
    const int errors = c->getPageIndex(QStringLiteral("Ошибки проведения"));
    ASSERT_GE(errors, 0);
    EXPECT_TRUE(c->PageControl->isTabVisible(errors));
    EXPECT_TRUE(CellText(c->table, "actError").startsWith(QStringLiteral("Строка 1: на складе не хватает товара")))
        << CellText(c->table, "actError").toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegWarehouse where table_id = %1 and docId = 34").arg(saleTable())),
              "0");
}
