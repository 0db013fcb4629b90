// A receipt's header and lines worked out against zx-server's demo
// catalogue, the catalogue prices stored through the dialog and read back as
// the goods card shows them, and the folder filter over the folder tree.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "reference/ReferenceServices.h"
#include "stock/StockServices.h"
#include "stock/rules/GoodsLineRules.h"
#include "stock/rules/fmNomenclatureFoldersDialog.h"
#include "stock/rules/fmNomenclaturePriceDialog.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QListWidget>
#include <QCheckBox>
#include <QDateEdit>

#include <gtest/gtest.h>

#include <cmath>

ZX_SUITE_LABELS(GoodsOnServer, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString N(const char* name) { return QString::fromLatin1(name); }

class GoodsOnServer : public ServerSuite {
protected:
    void SetUp() override { ASSERT_TRUE(logIn(client)); }

    TJValue value(const QString& sql)
    {
        TJTable t;
        t.JClient = &client;
        t.setSqlText(sql);
        t.selectFromDB(30);
        return t.isEmpty() ? TJValue() : t.field(0)->value();
    }
    QList<qint64> ids(const QString& sql)
    {
        TJTable t;
        t.JClient = &client;
        t.setSqlText(sql);
        t.selectFromDB(30);
        QList<qint64> out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asLargeInt();
        return out;
    }

    TJClient client;
};

// A receipt card's header and lines, wired to the rules over the server as
// the card wires them; the repricing is the card's own action.
struct ReceiptFixture {
    explicit ReceiptFixture(TJClient& client)
        : source(&client), rules(goodsCardRules(TGoodsCardKind::Receipt), source)
    {
        header.addField(N("id"), TFieldType::Integer);
        header.addField(N("docDt"), TFieldType::DateTime);
        for (const char* name : {"firm_id", "client_id", "contract_id", "priceType_id", "currency_id"})
            header.addField(N(name), TFieldType::Integer);
        for (const char* name : {"contract", "priceType", "currency"})
            header.addField(N(name), TFieldType::String, 200);
        header.addField(N("currencyRate"), TFieldType::Float);
        header.open();
        header.OnFieldChange = [this](TField& f) {
            rules.headerFieldChange(header, f, header.getPrevValue(&f), [this] { recalcGoodsPrices(lines); });
        };
        for (const char* name : {"id", "nomenclature_id", "okei_id", "ndsRate_id"})
            lines.addField(N(name), TFieldType::Integer);
        for (const char* name : {"nomenclature", "okei", "ndsRate", "barcode"})
            lines.addField(N(name), TFieldType::String, 200);
        for (const char* name : {"coeff", "quantity", "price", "amount", "ndsRatePercent", "ndsAmount"})
            lines.addField(N(name), TFieldType::Float);
        lines.open();
        lines.OnFieldChange = [this](TField& f) { rules.lineFieldChange(lines, f, &header); };
    }
    // The header as a supplier order fills it: controls off, no rules.
    void fillHeader(const QDateTime& docDt, int currency, int priceType)
    {
        header.disableControls();
        header.append();
        header.fieldByName(N("docDt"))->setAsDateTime(docDt);
        header.fieldByName(N("currency_id"))->setAsInteger(currency);
        header.fieldByName(N("priceType_id"))->setAsInteger(priceType);
        header.fieldByName(N("client_id"))->setAsInteger(5);
        header.post();
        header.enableControls();
    }
    void addLine(int item, double quantity)
    {
        lines.append();
        lines.fieldByName(N("quantity"))->setAsFloat(quantity);
        lines.fieldByName(N("nomenclature_id"))->setAsInteger(item);
        lines.post();
    }
    TField* h(const char* name) { return header.fieldByName(N(name)); }
    TField* l(const char* name) { return lines.fieldByName(N(name)); }

    TConnectionQuerySource source;
    TGoodsLineRules rules;
    TJTable header;
    TJTable lines;
};

} // namespace

TEST_F(GoodsOnServer, AnItemIsPricedAtTheDocumentDateAndRepricedWhenTheDateMoves)
{
    ReceiptFixture card(client);
    // Roubles, at the wholesale price type whose prices are in dollars.
    card.fillHeader(QDateTime(demoDay(-50), QTime(9, 30)), 1, 2);
    card.addLine(33, 2);
    card.lines.first();
    EXPECT_EQ(card.l("okei_id")->asInteger(), 1);
    EXPECT_EQ(card.l("okei")->asString(), QStringLiteral("шт"));
    EXPECT_EQ(card.l("coeff")->asFloat(), 1);
    EXPECT_EQ(card.l("price")->asFloat(), roundHalfEven(card.l("price")->asFloat(), 2));
    EXPECT_NEAR(card.l("price")->asFloat(), 0.55 * 88.3, 0.0051) << "dollars at April's rate";
    EXPECT_EQ(card.l("amount")->asFloat(), 2 * card.l("price")->asFloat());
    EXPECT_EQ(card.l("ndsRate_id")->asInteger(), 3);
    EXPECT_EQ(card.l("ndsRatePercent")->asFloat(), 20);
    EXPECT_EQ(card.l("barcode")->asString(), QStringLiteral("4600000000330"));

    // A pack of 24.
    card.lines.edit();
    card.l("okei_id")->setAsInteger(4);
    card.lines.post();
    EXPECT_EQ(card.l("coeff")->asFloat(), 24);
    EXPECT_NEAR(card.l("price")->asFloat(), 24 * 0.55 * 88.3, 0.13);

    // The date moves into July: the rate stays, the prices are asked for.
    TScriptedPrompt prompt{idYes, idYes};
    TPromptServiceScope scope(&prompt);
    card.header.edit();
    card.h("docDt")->setAsDateTime(QDateTime(demoDay(41), QTime(9, 30)));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пересчитать цены?"));
    EXPECT_EQ(card.h("currencyRate")->asFloat(), 1) << "a rouble document";
    EXPECT_EQ(card.l("okei_id")->asInteger(), 4) << "the pack stays";
    EXPECT_EQ(card.l("price")->asFloat(), roundHalfEven(24 * 0.6 * 88.3, 2));
    EXPECT_EQ(card.l("amount")->asFloat(), 2 * card.l("price")->asFloat());
    EXPECT_EQ(card.l("ndsAmount")->asFloat(), roundHalfEven(card.l("amount")->asFloat() * 20 / 120, 2));

    // In dollars the price is the catalogue's own.
    card.h("currency_id")->setAsInteger(2);
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(card.h("currencyRate")->asFloat(), 88.3);
    EXPECT_EQ(card.l("price")->asFloat(), 14.4);
}

TEST_F(GoodsOnServer, AContractLikeTheHeaderAsksNothingAnotherOneRepricesOnce)
{
    ReceiptFixture card(client);
    card.fillHeader(QDateTime(demoDay(-50), QTime(9, 30)), 2, 2);
    card.addLine(33, 1);
    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    card.header.edit();
    card.h("contract_id")->setAsInteger(21);
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(card.h("currency_id")->asInteger(), 2);

    card.h("contract_id")->setAsInteger(22);
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(card.h("currency_id")->asInteger(), 1);
    EXPECT_EQ(card.h("currency")->asString(), QStringLiteral("руб."));
    EXPECT_EQ(card.h("priceType_id")->asInteger(), 1);
    EXPECT_EQ(card.h("priceType")->asString(), QStringLiteral("Розничная"));
    EXPECT_EQ(card.h("currencyRate")->asFloat(), 1);
    card.lines.first();
    EXPECT_EQ(card.l("price")->asFloat(), 52);

    // Another supplier drops the contract.
    card.h("client_id")->setAsInteger(2);
    EXPECT_TRUE(card.h("contract_id")->isNull());
}

TEST_F(GoodsOnServer, SharedRoutinesTakeTheBaseUnitAndTheListedCoefficient)
{
    TJTable lines;
    lines.JClient = &client;
    for (const char* name : {"id", "goods_id", "unit_id"})
        lines.addField(N(name), TFieldType::Integer);
    lines.addField(N("unit_name"), TFieldType::String, 50);
    lines.addField(N("k"), TFieldType::Float);
    lines.open();
    lines.OnFieldChange = [&](TField& f) {
        getNomenclatureBaseUnit(lines, f, N("goods_id"), N("unit_id"), N("unit_name"));
        getNomenclatureUnitCoeff(lines, f, N("goods_id"), N("unit_id"), N("k"));
    };
    lines.append();
    lines.fieldByName(N("goods_id"))->setAsInteger(33);
    EXPECT_EQ(lines.fieldByName(N("unit_id"))->asInteger(), 1);
    EXPECT_EQ(lines.fieldByName(N("unit_name"))->asString(), QStringLiteral("шт"));
    EXPECT_EQ(lines.fieldByName(N("k"))->asFloat(), 1);
    lines.fieldByName(N("unit_id"))->setAsInteger(4);
    EXPECT_EQ(lines.fieldByName(N("k"))->asFloat(), 24);
    // Another item listing the pack keeps it, at its own coefficient.
    lines.fieldByName(N("goods_id"))->setAsInteger(34);
    EXPECT_EQ(lines.fieldByName(N("unit_id"))->asInteger(), 4);
    EXPECT_EQ(lines.fieldByName(N("k"))->asFloat(), 24);
    // Weight, not listed for the nut bar: one base unit.
    lines.fieldByName(N("unit_id"))->setAsInteger(2);
    EXPECT_EQ(lines.fieldByName(N("k"))->asFloat(), 1);
    // Goods without a base unit: no unit.
    lines.fieldByName(N("goods_id"))->setAsInteger(36);
    EXPECT_TRUE(lines.fieldByName(N("unit_id"))->isNull());
    EXPECT_TRUE(lines.fieldByName(N("unit_name"))->isNull());
    EXPECT_TRUE(lines.fieldByName(N("k"))->isNull());
}

TEST_F(GoodsOnServer, CataloguePricesFromTheDialogShowOnTheGoodsCardsPricesPage)
{
    ReceiptFixture card(client);
    card.fillHeader(QDateTime(QDate(2031, 2, 3), QTime(10, 45)), 1, 1);
    card.lines.disableControls();
    for (const auto& [item, price, unit] : {std::tuple{35, 125.0, 1}, std::tuple{33, 1100.0, 4}}) {
        card.lines.append();
        card.l("nomenclature_id")->setAsInteger(item);
        card.l("price")->setAsFloat(price);
        card.l("okei_id")->setAsInteger(unit);
        card.lines.post();
    }
    card.lines.enableControls();

    {
        TfmNomenclaturePriceDialog d(&client);
        d.setTables(&card.header, &card.lines);
        d.chbSetupClient->setChecked(false);
        d.btOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The card's hidden price rows and its page at the day.
    TJTable hidden;
    hidden.JClient = &client;
    hidden.setSqlText(QStringLiteral("select id, priceType_id, dt, okei_id, currency_id, price from tbNomenclaturePrice "
                                     "where nomenclature_id = 35"));
    hidden.selectFromDB(30);
    TJTable page;
    loadNomenclaturePricesAtDate(hidden, page, QDate(2031, 2, 3));
    ASSERT_TRUE(page.locate(N("priceType_id"), TJValue(1)));
    EXPECT_EQ(page.fieldByName(N("dt"))->asDateTime(), QDateTime(QDate(2031, 2, 3), QTime(0, 0)));
    EXPECT_EQ(page.fieldByName(N("price"))->asFloat(), 125);
    EXPECT_EQ(page.fieldByName(N("okei_id"))->asInteger(), 1);
    EXPECT_EQ(value(QStringLiteral("select price from tbNomenclaturePrice where nomenclature_id = 33 and okei_id = 4 "
                                   "and dt = '2031-02-03'"))
                  .toDouble(),
              1100);
    EXPECT_TRUE(value(QStringLiteral("select client_id from tbNomenclature where id = 35")).isNull());

    // The supplier alone: no price, the main supplier set.
    const qint64 prices = value(QStringLiteral("select count(*) from tbNomenclaturePrice")).toInt64();
    {
        TfmNomenclaturePriceDialog d(&client);
        d.setTables(&card.header, &card.lines);
        d.chbSetupPrice->setChecked(false);
        d.chbSetupClient->setChecked(true);
        d.btOkClick();
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbNomenclaturePrice")).toInt64(), prices);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbNomenclature where id in (33, 35) and client_id = 5")).toInt(), 2);

    // A unit the item does not have: the server's text, the dialog stays,
    // nothing written.
    card.lines.first();
    card.lines.disableControls();
    card.lines.edit();
    card.l("okei_id")->setAsInteger(2);
    card.lines.post();
    card.lines.enableControls();
    TfmNomenclaturePriceDialog d(&client);
    d.setTables(&card.header, &card.lines);
    d.edDate->setDate(QDate(2031, 3, 1));
    try {
        d.btOkClick();
        ADD_FAILURE() << "the server took a unit the item does not have";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Единица измерения 2 не относится к товару \"Шоколад плиточный 100 г\"."));
    }
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbNomenclaturePrice")).toInt64(), prices);
}

TEST_F(GoodsOnServer, TheFolderConditionSelectsTheNestedProductsOrTheRest)
{
    const auto goods = [&](TNomenclatureFolderFilter filter, const QList<qint64>& folders) {
        return ids(QStringLiteral("select Main.id from tbNomenclature Main where Main.isFolder = 0 and ")
                   + nomenclatureFoldersCondition(filter, QStringLiteral("Main.id"), folders)
                   + QStringLiteral(" order by Main.id"));
    };
    EXPECT_EQ(goods(TNomenclatureFolderFilter::In, {30}), (QList<qint64>{33, 34, 35, 36, 37}));
    EXPECT_EQ(goods(TNomenclatureFolderFilter::In, {32, 2}), (QList<qint64>{10, 11, 17, 33, 34, 6037}));
    const QList<qint64> rest = goods(TNomenclatureFolderFilter::NotIn, {30});
    EXPECT_TRUE(rest.contains(10));
    EXPECT_TRUE(rest.contains(15));
    for (qint64 id : {33, 34, 35, 36})
        EXPECT_FALSE(rest.contains(id)) << id;

    // A stored list the user edited by hand: only the folder that is one.
    TfmNomenclatureFoldersDialog d(&client);
    d.readIds = [] { return QStringLiteral("32,x;drop,10"); };
    d.loadFolders();
    ASSERT_EQ(d.edFolders->count(), 1);
    EXPECT_EQ(d.edFolders->item(0)->text(), QStringLiteral("Батончики"));
    EXPECT_EQ(d.folderIds(), QList<qint64>{32});
}
