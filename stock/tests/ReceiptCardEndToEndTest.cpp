// The goods rules on the receipt card: its header and its page "Товары"
// over zx-server's tables, edited as the user edits them, its actions run as
// the toolbar runs them, and the lines saved and read back.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "stock/StockServices.h"
#include "stock/tests/EntranceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ReceiptCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ReceiptCardEndToEnd : public EntranceSuite {
protected:
    static TJTable* lines(TfmCard* c) { return c->getTableByPage(QStringLiteral("Товары")); }
    static double num(TDataSet& t, const char* name) { return t.fieldByName(QLatin1String(name))->asFloat(); }

    // A new receipt of firm 1 from supplier 5 in roubles at the wholesale
    // price type (whose catalogue prices are in dollars), typed field by
    // field as the user types them.
    TfmCard* newReceipt(const QDateTime& docDt)
    {
        card = fi("fiDocEntranceCard");
        TfmCard* c = openCard("fiDocEntranceCard", QString());
        // An error of the card's statements shows as a message.
        for (const auto& q : prompt.questions())
            ADD_FAILURE() << q.text.toStdString();
        if (!c)
            return nullptr;
        setField(c->table, "docNo", TJValue(QStringLiteral("П-7")));
        setField(c->table, "docDt", TJValue::fromDateTime(docDt));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "client_id", TJValue(5));
        setField(c->table, "warehouse_id", TJValue(1));
        setField(c->table, "currency_id", TJValue(1));
        setField(c->table, "priceType_id", TJValue(2));
        c->table.post();
        return c;
    }

    TFmInterface* card = nullptr;
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(ReceiptCardEndToEnd, AnItemTypedOnThePageBringsItsUnitPriceAndVatAndIsSaved)
{
    TfmMain main(context);
    TfmCard* c = newReceipt(QDateTime(demoDay(-50), QTime(9, 30)));
    ASSERT_TRUE(c);
    EXPECT_EQ(num(c->table, "currencyRate"), 1) << "a rouble document";
    TJTable* l = lines(c);
    ASSERT_TRUE(l);
    l->append();
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(2);
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(33);
    l->post();
    EXPECT_EQ(l->fieldByName(QStringLiteral("okei"))->asString(), QStringLiteral("шт"));
    EXPECT_EQ(num(*l, "coeff"), 1);
    EXPECT_NEAR(num(*l, "price"), 0.55 * 88.3, 0.0051) << "dollars at April's rate";
    EXPECT_EQ(num(*l, "amount"), 2 * num(*l, "price"));
    EXPECT_EQ(l->fieldByName(QStringLiteral("barcode"))->asString(), QStringLiteral("4600000000330"));
    EXPECT_EQ(num(*l, "ndsAmount"), roundHalfEven(num(*l, "amount") * 20 / 120, 2));

    // A pack of 24 rescales the price; the quantity stays as typed.
    l->edit();
    l->fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    l->post();
    EXPECT_EQ(num(*l, "coeff"), 24);
    EXPECT_EQ(num(*l, "quantity"), 2);
    const double packPrice = num(*l, "price");
    EXPECT_NEAR(packPrice, 24 * 0.55 * 88.3, 0.13);

    ASSERT_TRUE(c->apply(true));
    const QString id = c->table.fieldByName(QStringLiteral("id"))->asString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocEntranceDetail where docEntrance_id = ") + id),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("select okei_id from tbDocEntranceDetail where docEntrance_id = ") + id),
              QStringLiteral("4"));
    EXPECT_NEAR(value(QStringLiteral("select price from tbDocEntranceDetail where docEntrance_id = ") + id).toDouble(),
                packPrice, 1e-9);
}

TEST_F(ReceiptCardEndToEnd, ANewDateAsksOnceAndTheCardsOwnActionReprices)
{
    TfmMain main(context);
    TfmCard* c = newReceipt(QDateTime(demoDay(-50), QTime(9, 30)));
    ASSERT_TRUE(c);
    TJTable* l = lines(c);
    ASSERT_TRUE(l);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(33);
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(3);
    l->post();
    const double aprilPrice = num(*l, "price");

    prompt.answer(idYes);
    setField(c->table, "docDt", TJValue::fromDateTime(QDateTime(demoDay(41), QTime(9, 30))));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пересчитать цены?"));
    l->first();
    EXPECT_EQ(num(*l, "price"), roundHalfEven(0.6 * 88.3, 2)) << "July's catalogue price";
    EXPECT_NE(num(*l, "price"), aprilPrice);
    EXPECT_EQ(num(*l, "amount"), 3 * num(*l, "price"));

    // Declined, the lines keep their prices.
    prompt.clear();
    prompt.answer(idNo);
    setField(c->table, "docDt", TJValue::fromDateTime(QDateTime(demoDay(-50), QTime(9, 30))));
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(num(*l, "price"), roundHalfEven(0.6 * 88.3, 2));

    // The toolbar's action asks again and takes April's price back.
    prompt.clear();
    prompt.answer(idYes);
    card->doActionClick(c, QStringLiteral("Товары"), QStringLiteral("Пересчитать цены"));
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(num(*l, "price"), aprilPrice);
    c->table.cancel();
}

} // namespace
