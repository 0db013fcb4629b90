// Goods an operator bought on the road, on the real list and card over the
// suite's zx-server: what the list counts as paid, the supplier's and the
// contract's rules, the card's refusal of a receipt without supplier, the
// payment page, and the goods coming to the operator when it is saved.

#include "framework/base/Availability.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/EmplEntranceInterfaces.h"
#include "stock/rules/fmNomenclaturePriceDialog.h"
#include "stock/tests/EmplOwnSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(EmplEntranceCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class EmplEntranceCardEndToEnd : public EmplOwnSuite {
protected:
    QString tableId() { return value(QStringLiteral("select id from tbTable where name = 'tbDocEmplEntrance'")); }
    // A posted receipt of operator employeeId dated days from the demo's
    // today, of one line of amount, paid by him when byHimself.
    QString receipt(int employeeId, int days, double amount, bool byHimself)
    {
        static int n = 0;
        const QString docNo = QStringLiteral("ПТО-Т%1").arg(++n);
        exec(QStringLiteral("insert into tbDocEmplEntrance (isActual, docNo, docDt, firm_id, employee_id, client_id, "
                            "currency_id, currencyRate, paidByEmployee) values (1, '%1', '%2', 1, %3, 107, 1, 1, %4)")
                 .arg(docNo, demoAt(days, QTime(9, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(employeeId)
                 .arg(byHimself ? 1 : 0));
        const QString id = value(QStringLiteral("select id from tbDocEmplEntrance where docNo = '%1'").arg(docNo));
        exec(QStringLiteral("insert into tbDocEmplEntranceDetail (docEmplEntrance_id, nomenclature_id, quantity, okei_id, "
                            "coeff, price, amount) values (%1, 14, 1, 1, 1, %2, %2)")
                 .arg(id)
                 .arg(amount));
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(tableId(), id));
        return id;
    }
    void payment(const char* table, const QString& receiptId, int actual, double amount, double rate)
    {
        exec(QStringLiteral("insert into %1 (isActual, docNo, docDt, firm_id, base_docJourn_id, amount, currency_id, "
                            "currencyRate, contract_amount, contract_currency_id) values (%2, 'ОП-Т', current_timestamp, "
                            "1, '%3-%4', %5, 1, %6, %5, 1)")
                 .arg(QLatin1String(table))
                 .arg(actual)
                 .arg(tableId(), receiptId)
                 .arg(amount)
                 .arg(rate));
    }
    TfmTable* listOn(int days)
    {
        TfmTable* list = openLoadedList("fiDocEmplEntrance");
        if (!list)
            return nullptr;
        auto* period = list->findChild<TDateInterval*>();
        EXPECT_TRUE(period);
        if (!period)
            return nullptr;
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(demoDay(days), demoDay(days));
        list->reload();
        return list;
    }
    static QAction* cardAction(TfmCard* c, const QString& caption)
    {
        for (QAction* a : c->pmAction->actions())
            if (a->data().toString() == caption)
                return a;
        return nullptr;
    }
};

// Paid by the operator himself, a receipt counts its whole amount as paid
// without any payment; otherwise only posted cash and bank payments count,
// each at its amount × rate.
TEST_F(EmplEntranceCardEndToEnd, TheListCountsWhatThePaymentsAndTheOperatorPaid)
{
    TfmMain main(context);
    main.show();
    employee(10741);
    const QString own = receipt(10741, -20, 300, true);
    const QString firms = receipt(10741, -20, 500, false);
    payment("tbDocCashExpense", firms, 1, 100, 1);
    payment("tbDocBankExpense", firms, 1, 50, 2);
    payment("tbDocBankExpense", firms, 0, 70, 1);
    TfmTable* list = listOn(-20);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(own.toInt())));
    EXPECT_EQ(num(list->table, "paid_amount"), 300);
    EXPECT_EQ(CellText(list->table, "paidByEmployee"), "1");
    EXPECT_EQ(num(list->table, "regAmount"), 300);
    EXPECT_EQ(CellText(list->table, "client"), "Киоск \"Родник\" у вокзала");
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(firms.toInt())));
    EXPECT_EQ(num(list->table, "paid_amount"), 200) << "100 in cash and 50 at rate 2; the unposted 70 not";

    // The demo: Петрова's own water, paid by her, a dozen bottles at 45.
    // It is dated hours before the demo was made: the day before, at night.
    const int demoDocDay = value(QStringLiteral("select datediff(day from cast(zxDemoNow() as date) to "
                                                "cast(docDt as date)) from tbDocEmplEntrance where docNo = 'ПТО-000001'"))
                               .toInt();
    TfmTable* today = listOn(demoDocDay);
    ASSERT_TRUE(today);
    ASSERT_TRUE(today->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ПТО-000001"))));
    EXPECT_EQ(num(today->table, "paid_amount"), 540);
    EXPECT_EQ(CellText(today->table, "employee"), "Петрова Мария Олеговна");
    EXPECT_EQ(CellText(today->table, "cashFlowType"), "Оплата поставщику");

    TfmCard* c = openCard("fiDocEmplEntranceCard", firms);
    ASSERT_TRUE(c);
    TJTable* pay = page(c, TEmplEntranceInterfaces::pagePayments());
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->recordCount(), 3) << "the page lists every payment, posted or not";
}

// A new receipt: the supplier's change clears the contract, a receipt
// without supplier is refused, the money actions wait greyed for their
// cards, and saved, the goods come to the operator at their amount.
TEST_F(EmplEntranceCardEndToEnd, TheCardKeepsItsSupplierAndPutsTheGoodsOnTheOperator)
{
    TfmMain main(context);
    main.show();
    employee(10742);
    TfmCard* c = openCard("fiDocEmplEntranceCard", QString());
    ASSERT_TRUE(c);
    for (const QString& caption :
         {TEmplEntranceInterfaces::actionCashExpense(), TEmplEntranceInterfaces::actionBankExpense()}) {
        QAction* a = cardAction(c, caption);
        ASSERT_TRUE(a) << caption.toStdString();
        EXPECT_FALSE(a->isEnabled()) << caption.toStdString();
    }
    setField(c->table, "docDt", TJValue::fromDateTime(demoAt(-1, QTime(15, 0))));
    setField(c->table, "firm_id", TJValue(1));
    setField(c->table, "employee_id", TJValue(10742));
    setField(c->table, "currency_id", TJValue(1));
    setField(c->table, "client_id", TJValue(5));
    setField(c->table, "contract_id", TJValue(22));
    ASSERT_EQ(CellText(c->table, "contract_id"), "22");
    setField(c->table, "client_id", TJValue(107));
    EXPECT_EQ(CellText(c->table, "contract_id"), "null") << "another supplier, no contract";

    TJTable& l = *lines(c);
    l.append();
    l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(12);
    l.fieldByName(QStringLiteral("quantity"))->setAsFloat(6);
    l.fieldByName(QStringLiteral("price"))->setAsFloat(50);
    l.post();
    EXPECT_EQ(num(l, "amount"), 300);
    EXPECT_EQ(CellText(l, "okei"), "шт");

    setField(c->table, "client_id", TJValue());
    EXPECT_EQ(errorOf([&] { c->apply(true); }),
              "Не указан контрагент (поставщик). Поступление без контрагента не будет видно ни в списке, ни в карточке.");
    setField(c->table, "client_id", TJValue(107));
    ASSERT_TRUE(c->apply(true));
    const QString id = CellText(c->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(CellText(c->table, "actError"), "null");
    EXPECT_EQ(value(QStringLiteral("select amount from tbDocEmplEntrance where id = %1").arg(id)), "300");
    EXPECT_EQ(held(10742, 12), "6");
    EXPECT_EQ(value(QStringLiteral("select cast(primeCost as numeric(18, 2)) || ' ' || posting_docJourn_id from "
                                   "tbRegEmplGoods where table_id = %1 and docId = %2")
                        .arg(tableId(), id)),
              QStringLiteral("50.00 %1-%2").arg(tableId(), id));
    EXPECT_TRUE(page(c, TEmplEntranceInterfaces::pagePayments())->isEmpty());

    // The line's price goes to the catalogue through the price dialog.
    bool shown = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TfmNomenclaturePriceDialog*>(w); dialog && dialog->isVisible()) {
                shown = true;
                dialog->reject();
            }
    });
    action(c, QStringLiteral("Товары"), TEmplEntranceInterfaces::actionStorePrices());
    EXPECT_TRUE(shown) << "\"Занести цены в справочник\" opens the price dialog";
}

} // namespace
