// Kitting as the storekeeper works it, on the real list and card over the
// suite's zx-server: the components filled from the product's bill, again
// with or without clearing, in other units; the cost-share column of taking
// apart; the costs taken from their documents; the card saved and posted.
//
// The demo's box of sweets (37) is two chocolate bars (33, also sold in packs
// of 24) and a nut bar (34); the suite lets it be counted in packs of 6 too.
// The cash expense РК-004 (150) paid for the boxes of КМ-001.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/EntranceSuite.h"
#include "stock/warehouse/CompleteInterfaces.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CompleteCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kClearComponentsQuestion = QStringLiteral("Очистить список комплектующих перед заполнением?");

class CompleteCardEndToEnd : public EntranceSuite {
public:
    static void SetUpTestSuite()
    {
        startServer({QStringLiteral("insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (37, 4, 6)")});
    }

protected:
    static TJTable* components(TfmCard* c) { return c->getTableByPage(TCompleteInterfaces::pageComponents()); }
    static TJTable* expenses(TfmCard* c) { return c->getTableByPage(TCompleteInterfaces::pageExpenses()); }
    static double num(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    // The components: "item quantity unit coeff" in the page's order.
    static QStringList rows(TJTable& t)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(CellText(t, "nomenclature_id"))
                       .arg(num(t, "quantity"))
                       .arg(CellText(t, "okei"))
                       .arg(num(t, "coeff"));
        return out;
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    // A new kitting of firm 1 in the main warehouse, of kind.
    TfmCard* newKitting(int kind = 1)
    {
        TfmCard* c = openCard("fiDocCompleteCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(1));
        setField(c->table, "completeKind_id", TJValue(kind));
        return c;
    }
    void fill(TfmCard* c)
    {
        fi("fiDocCompleteCard")->doActionClick(c, TCompleteInterfaces::pageComponents(), TCompleteInterfaces::actionFill());
    }
    static bool shareShown(TfmCard* c)
    {
        auto* page = qobject_cast<TfrTable*>(c->findFrameByPage(TCompleteInterfaces::pageComponents()));
        EXPECT_TRUE(page);
        if (!page)
            return false;
        const GridLayoutModel& l = *page->grid->layoutModel();
        for (int i = 0; i < l.columnCount(); ++i)
            if (l.column(i).fieldName == QLatin1String("price"))
                return l.column(i).visible;
        ADD_FAILURE() << "no share column";
        return false;
    }
    QString journalOf(const char* table, int id)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(table))) + u'-'
               + QString::number(id);
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// The product chosen on an empty page fills it at once. Filled again with
// No, the components get their quantities worked out anew, not added to, and
// the rows that are no components stay; Cancel changes nothing, Yes starts
// from an empty page.
TEST_F(CompleteCardEndToEnd, FillingAgainReplacesTheQuantitiesOfTheComponents)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting();
    ASSERT_TRUE(c);
    setField(c->table, "nomenclature_id", TJValue(37));
    EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
    EXPECT_EQ(CellText(c->table, "okei"), "шт");
    EXPECT_EQ(num(c->table, "coeff"), 1);
    TJTable* l = components(c);
    EXPECT_EQ(rows(*l), (QStringList{QStringLiteral("33 2 шт 1"), QStringLiteral("34 1 шт 1")}));
    ASSERT_TRUE(l->locate(QStringLiteral("nomenclature_id"), TJValue(33)));
    EXPECT_EQ(CellText(*l, "nomenclature"), "Батончик шоколадный 50 г");
    EXPECT_EQ(CellText(*l, "parent_nomenclature"), "Батончики");

    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(5);
    l->post();
    setField(c->table, "quantity", TJValue(3));
    c->table.post();
    const QStringList thrice = {QStringLiteral("33 6 шт 1"), QStringLiteral("34 3 шт 1"), QStringLiteral("15 5 шт 1")};
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        prompt.clear();
        prompt.answer(idNo);
        fill(c);
        EXPECT_EQ(asked(), QStringList{kClearComponentsQuestion});
        EXPECT_EQ(rows(*l), thrice);
    }

    setField(c->table, "quantity", TJValue(4));
    prompt.clear();
    prompt.answer(idCancel);
    fill(c);
    EXPECT_EQ(rows(*l), thrice) << "Cancel fills nothing";
    EXPECT_FALSE(l->controlsDisabled());

    prompt.clear();
    prompt.answer(idYes);
    fill(c);
    EXPECT_EQ(rows(*l), (QStringList{QStringLiteral("33 8 шт 1"), QStringLiteral("34 4 шт 1")}));
    c->table.cancel();
}

// A component row in a unit of its own keeps it, and its quantity comes in
// that unit; a product counted in packs first comes to its base units, in
// which the bill counts the components.
TEST_F(CompleteCardEndToEnd, FillingConvertsBetweenTheUnitsOfProductAndComponents)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting();
    ASSERT_TRUE(c);
    setField(c->table, "nomenclature_id", TJValue(37));
    setField(c->table, "okei_id", TJValue(4));
    EXPECT_EQ(num(c->table, "coeff"), 6) << "the product's pack";
    setField(c->table, "quantity", TJValue(2));
    TJTable* l = components(c);
    ASSERT_TRUE(l->locate(QStringLiteral("nomenclature_id"), TJValue(33)));
    l->edit();
    l->fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    l->fieldByName(QStringLiteral("okei"))->setAsString(QStringLiteral("уп"));
    l->post();
    EXPECT_EQ(num(*l, "coeff"), 24);

    prompt.answer(idNo);
    fill(c);
    // Two packs of six boxes: 24 chocolate bars are one pack of 24, and 12
    // nut bars.
    EXPECT_EQ(rows(*l), (QStringList{QStringLiteral("33 1 уп 24"), QStringLiteral("34 12 шт 1")}));
    c->table.cancel();
}

// Taking apart shows the cost shares; the other kind hides them, and a saved
// card shows them as its kind says when it is loaded.
TEST_F(CompleteCardEndToEnd, TheCostShareColumnFollowsTheKind)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting(2);
    ASSERT_TRUE(c);
    EXPECT_TRUE(shareShown(c));
    setField(c->table, "completeKind_id", TJValue(1));
    EXPECT_FALSE(shareShown(c));
    setField(c->table, "completeKind_id", TJValue(2));
    EXPECT_TRUE(shareShown(c));
    setField(c->table, "nomenclature_id", TJValue(35));
    setField(c->table, "docNo", TJValue(QStringLiteral("КМ-Д")));
    setField(c->table, "isActual", TJValue(0));
    ASSERT_TRUE(c->apply(true));
    const QString id = CellText(c->table, "id");
    c->close();

    TfmCard* saved = openCard("fiDocCompleteCard", id);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(shareShown(saved));
    TfmCard* demo = openCard("fiDocCompleteCard", value(QStringLiteral("select id from tbDocComplete where docNo = 'КМ-001'")));
    ASSERT_TRUE(demo);
    EXPECT_FALSE(shareShown(demo));
}

// Clearing the header's product clears its unit; on an empty page the fill
// it sets off stops with its message, a page with rows stays as it is.
TEST_F(CompleteCardEndToEnd, ClearingTheProductClearsItsUnitAndFillsNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting();
    ASSERT_TRUE(c);
    // Chocolate in bars has no components: the page stays empty.
    setField(c->table, "nomenclature_id", TJValue(35));
    EXPECT_EQ(CellText(c->table, "okei_id"), "1");
    EXPECT_TRUE(components(c)->isEmpty());
    EXPECT_EQ(errorOf([&] { setField(c->table, "nomenclature_id", TJValue()); }),
              QStringLiteral("Укажите номенклатуру в шапке документа."));
    EXPECT_EQ(CellText(c->table, "okei_id"), "null");
    EXPECT_EQ(CellText(c->table, "okei"), "null");
    EXPECT_EQ(CellText(c->table, "coeff"), "null");

    setField(c->table, "nomenclature_id", TJValue(37));
    ASSERT_EQ(components(c)->recordCount(), 2);
    EXPECT_EQ(errorOf([&] { setField(c->table, "nomenclature_id", TJValue()); }), QString());
    EXPECT_EQ(CellText(c->table, "okei_id"), "null");
    EXPECT_EQ(components(c)->recordCount(), 2);
    EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
    c->table.cancel();
}

// A cost line takes the amount of the document it names while it has none;
// an amount typed stays whatever document is named.
TEST_F(CompleteCardEndToEnd, ACostLineTakesItsDocumentsAmountOnlyWhileItHasNone)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting();
    ASSERT_TRUE(c);
    // The document column is headed as its page names it.
    auto* page = qobject_cast<TfrTable*>(c->findFrameByPage(TCompleteInterfaces::pageExpenses()));
    ASSERT_TRUE(page);
    const int document = page->grid->columnOf(QStringLiteral("base_docJourn"));
    ASSERT_GE(document, 0);
    EXPECT_EQ(page->grid->model()->headerData(document, Qt::Horizontal).toString(), QStringLiteral("Документ"));

    TJTable* e = expenses(c);
    e->append();
    e->fieldByName(QStringLiteral("base_docJourn_id"))->setAsString(journalOf("tbDocCashExpense", 4));
    EXPECT_EQ(num(*e, "amount"), 150);
    e->fieldByName(QStringLiteral("base_docJourn_id"))->setAsString(journalOf("tbDocCashExpense", 1));
    EXPECT_EQ(num(*e, "amount"), 150) << "the amount it took stays";
    e->post();

    // A key that is no journal's finds nothing, whatever it spells.
    e->append();
    e->fieldByName(QStringLiteral("base_docJourn_id"))->setAsString(QStringLiteral("0' or id <> '"));
    EXPECT_EQ(CellText(*e, "amount"), "null");
    e->cancel();

    e->append();
    e->fieldByName(QStringLiteral("amount"))->setAsFloat(40);
    e->fieldByName(QStringLiteral("base_docJourn_id"))->setAsString(journalOf("tbDocCashExpense", 4));
    EXPECT_EQ(num(*e, "amount"), 40);
    e->post();
    c->table.cancel();
}

// Saved, the kitting is posted: the components leave the warehouse and the
// boxes come in at what the bars and the boxes' cost line cost.
TEST_F(CompleteCardEndToEnd, PostingTakesTheComponentsOutAndBringsTheSetsIn)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newKitting();
    ASSERT_TRUE(c);
    setField(c->table, "quantity", TJValue(2));
    setField(c->table, "nomenclature_id", TJValue(37));
    EXPECT_EQ(rows(*components(c)), (QStringList{QStringLiteral("33 4 шт 1"), QStringLiteral("34 2 шт 1")}));
    TJTable* e = expenses(c);
    e->append();
    e->fieldByName(QStringLiteral("base_docJourn_id"))->setAsString(journalOf("tbDocCashExpense", 4));
    e->post();
    ASSERT_TRUE(c->apply(true));
    const QString id = CellText(c->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(CellText(c->table, "actError"), "null");
    const QString moved = QStringLiteral(
                              "select list(nomenclature_id || ':' || (coalesce(quantity_in, 0) - coalesce(quantity_out, 0)), "
                              "' ') from (select nomenclature_id, quantity_in, quantity_out from tbRegWarehouse where "
                              "table_id = (select id from tbTable where name = 'tbDocComplete') and docId = %1 order by "
                              "nomenclature_id, id)")
                              .arg(id);
    EXPECT_EQ(value(moved), "33:-4.000000 34:-2.000000 37:2.000000");
    const double bars = value(QStringLiteral("select sum(quantity_out * primeCost) from tbRegWarehouse where table_id = "
                                             "(select id from tbTable where name = 'tbDocComplete') and docId = %1")
                                  .arg(id))
                            .toDouble();
    EXPECT_NEAR(value(QStringLiteral("select amount from tbDocComplete where id = %1").arg(id)).toDouble(), bars + 150,
                0.005);
}

// The menu's items open the kittings and the report; the kinds are a
// read-only list.
TEST_F(CompleteCardEndToEnd, TheMenuOpensTheKittingsAndTheReport)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"fiDocComplete", "fiGoodsRestAndOrder", "fiCompleteKind"})
        EXPECT_TRUE(TAvailability::interfaceAvailable(QLatin1String(name))) << name;
    TfmTable* list = openLoadedList("fiDocComplete");
    ASSERT_TRUE(list);
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("КМ-001"))));
    EXPECT_EQ(CellText(list->table, "nomenclature"), "Набор сладостей");
    EXPECT_EQ(CellText(list->table, "completeKind"), "Комплектация");
    EXPECT_EQ(num(list->table, "quantity"), 5);

    TfmTable* kinds = openLoadedList("fiCompleteKind");
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->table.recordCount(), 2);
    EXPECT_TRUE(kinds->columnReadOnly(QStringLiteral("name")));
}

} // namespace
