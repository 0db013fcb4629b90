// The settings history of a machine: its statements and the account it
// writes from the rows they return.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "fleet/settings/VmStgHistory.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VmStgHistory, "unit");

using namespace zx;

namespace {

// A result set of the cell query: the fields the account reads, rows given
// as name=value pairs (absent: null).
void vshSalesFields(TJTable& t)
{
    t.addField(QStringLiteral("id"), TFieldType::Integer);
    t.addField(QStringLiteral("docNo"), TFieldType::String, 15);
    t.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    t.addField(QStringLiteral("isActual"), TFieldType::Integer);
    t.addField(QStringLiteral("point"), TFieldType::String, 50);
    t.addField(QStringLiteral("isSnack"), TFieldType::Integer);
    t.addField(QStringLiteral("cell"), TFieldType::Integer);
    t.addField(QStringLiteral("new_nomenclature_id"), TFieldType::Integer);
    t.addField(QStringLiteral("old_nomenclature_id"), TFieldType::Integer);
    t.addField(QStringLiteral("new_nomenclature"), TFieldType::String, 100);
    t.addField(QStringLiteral("old_nomenclature"), TFieldType::String, 100);
    // Seventeen recipe amounts, each a new and old pair with the name of what the container holds.
    // These result fields lack the bev_ prefix that the columns in the condition carry.
    for (int n = 1; n <= 17; ++n) {
        t.addField(QStringLiteral("new_container_%1").arg(n), TFieldType::Float);
        t.addField(QStringLiteral("old_container_%1").arg(n), TFieldType::Float);
        t.addField(QStringLiteral("containerType_%1").arg(n), TFieldType::String, 50);
    }
    // The five prices, again as pairs; the first is the standard price and the second is told as
    // price 1.
    for (const char* p : {"normal_price", "price1_price", "price2_price", "card_price", "card2_price"}) {
        t.addField(QStringLiteral("new_") + QLatin1String(p), TFieldType::Float);
        t.addField(QStringLiteral("old_") + QLatin1String(p), TFieldType::Float);
    }
    t.setTrackChanges(false);
    t.open();
}

// The same for the container query: container_no takes the place of isSnack and cell, and the
// recipe mode is a pair of integers, 1 for grams and 0 for not.
void vshFillerFields(TJTable& t)
{
    t.addField(QStringLiteral("id"), TFieldType::Integer);
    t.addField(QStringLiteral("docNo"), TFieldType::String, 15);
    t.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    t.addField(QStringLiteral("isActual"), TFieldType::Integer);
    t.addField(QStringLiteral("point"), TFieldType::String, 50);
    t.addField(QStringLiteral("container_no"), TFieldType::Integer);
    t.addField(QStringLiteral("new_nomenclature_id"), TFieldType::Integer);
    t.addField(QStringLiteral("old_nomenclature_id"), TFieldType::Integer);
    t.addField(QStringLiteral("new_nomenclature"), TFieldType::String, 100);
    t.addField(QStringLiteral("old_nomenclature"), TFieldType::String, 100);
    t.addField(QStringLiteral("new_gram_receipt"), TFieldType::Integer);
    t.addField(QStringLiteral("old_gram_receipt"), TFieldType::Integer);
    t.setTrackChanges(false);
    t.open();
}

// Appends and posts one row. The setter follows the type of the given value, not of the field:
// 50.0 goes through setAsFloat, a plain 50 through setAsInteger. Anything that is neither text nor
// double takes the integer branch, so this helper is not fit for dates.
void vshRow(TJTable& t, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    t.append();
    for (const auto& [name, v] : values) {
        TField* f = t.fieldByName(QLatin1String(name));
        if (v.typeId() == QMetaType::QString)
            f->setAsString(v.toString());
        else if (v.typeId() == QMetaType::Double)
            f->setAsFloat(v.toDouble());
        else
            f->setAsInteger(v.toInt());
    }
    t.post();
}

} // namespace

// Each term wraps both sides in coalesce(...,0). In SQL a comparison with null is not true, so
// without it a price going from nothing to 50 would be missed; with it, null against 0 counts as
// no change.
TEST(VmStgHistory, TheConditionFollowsTheBoxesInTheirOrder)
{
    TVmStgHistoryOptions o;
    // With no box ticked the condition still has to be a valid expression, as the statement puts
    // it in brackets after "and"; 0=1 lets no row through.
    EXPECT_EQ(vmStgHistoryCondition(o), QStringLiteral("0=1"));
    o.nomenclature = true;
    EXPECT_EQ(vmStgHistoryCondition(o),
              QStringLiteral("coalesce(PS.new_nomenclature_id,0) <> coalesce(S.new_nomenclature_id,0)"));
    o.nomenclature = false;
    o.price = true;
    const QString prices = vmStgHistoryCondition(o);
    EXPECT_TRUE(prices.startsWith(QStringLiteral("  coalesce(PS.new_normal_price,0) <> coalesce(S.new_normal_price,0) or ")));
    EXPECT_TRUE(prices.endsWith(QStringLiteral("coalesce(PS.new_card2_price,0) <> coalesce(S.new_card2_price,0)")));
    o.receipt = true;
    o.nomenclature = true;
    const QString all = vmStgHistoryCondition(o);
    // One product term, 17 containers and 5 prices make 23 terms, which 22 "or"s join.
    EXPECT_EQ(all.count(QStringLiteral(" or ")), 1 + 17 + 5 - 1);
    // The order is fixed as product, recipe, price, although price was ticked first here.
    EXPECT_LT(all.indexOf(QStringLiteral("bev_new_container_17")), all.indexOf(QStringLiteral("new_normal_price")));
    // The comma after container_1 keeps the search from matching container_10 to container_17.
    EXPECT_LT(all.indexOf(QStringLiteral("new_nomenclature_id")), all.indexOf(QStringLiteral("bev_new_container_1,")));
}

TEST(VmStgHistory, StatementsCarryTheMachineTheConditionAndOneCellFilter)
{
    TVmStgHistoryOptions o;
    o.nomenclature = true;
    const QString plain = vmStgHistorySaleSql(o, 31);
    // The bracket before the condition matters: "and" binds tighter than "or", so without it a
    // second term would let in rows of other machines.
    EXPECT_TRUE(plain.contains(QStringLiteral(" and Main.vm_id = 31 and (coalesce(PS.new_nomenclature_id,0)")));
    // Drinks (isSnack 0) come before snacks of the same date, then cells by number, which is the
    // order the account's lines are written in.
    EXPECT_TRUE(plain.endsWith(QStringLiteral(") order by Main.docDt, S.isSnack, S.cell")));
    // The last of the 17 container subqueries, so this shows that the numbering reaches its end.
    EXPECT_TRUE(plain.contains(QStringLiteral("F.container_no = 17) end as containerType_17, ")));
    EXPECT_FALSE(plain.contains(QStringLiteral(" and S.cell = ")));
    // A drink is picked by two tests, isSnack = 0 and the cell number, because a snack may have
    // the same number.
    o.drinkOn = true;
    o.drink = 3;
    // The number stands apart from the join that follows it.
    EXPECT_TRUE(vmStgHistorySaleSql(o, 31).contains(
        QStringLiteral("on S.docVmService_id = Main.id  and S.isSnack = 0 and S.cell = 3 left join tbNomenclature N"),
        Qt::CaseInsensitive));
    // The drink filter leaves the containers alone; theirs narrows them.
    EXPECT_FALSE(vmStgHistoryFillerSql(o, 31).contains(QStringLiteral(" and F.container_no = ")));
    o.drinkOn = false;
    o.containerOn = true;
    o.container = 2;
    // Only the switch counts: drink still holds 3, but with drinkOn off the sale statement has no
    // cell filter, as checked below.
    const QString fillers = vmStgHistoryFillerSql(o, 31);
    EXPECT_TRUE(fillers.contains(QStringLiteral(" and F.container_no = 2 left join tbNomenclature N")));
    EXPECT_TRUE(fillers.endsWith(QStringLiteral("order by Main.docDt, F.container_no")));
    EXPECT_FALSE(vmStgHistorySaleSql(o, 31).contains(QStringLiteral(" and S.cell = ")));
    EXPECT_EQ(vmStgHistoryFilterText(o), QStringLiteral("Контейнер 2"));
    o.containerOn = false;
    o.snackOn = true;
    // The snack number was never assigned, so 11 is the default of the options.
    EXPECT_EQ(vmStgHistoryFilterText(o), QStringLiteral("Снек 11"));
}

// Four cell rows and two container rows make four documents: 62 and 63 from one cell row each, 64
// from two cells and a container, 65 from a container alone.
TEST(VmStgHistory, TheAccountOfCellsAndContainers)
{
    TJTable sales;
    vshSalesFields(sales);
    // Document 62: drink 3 changed its product; document 63: its price went
    // from nothing to 50; document 64: its recipe and a snack's price 1.
    vshRow(sales, {{"id", 62}, {"docNo", QStringLiteral("ОБ-62")}, {"isActual", 1}, {"isSnack", 0}, {"cell", 3},
                   {"new_nomenclature_id", 13}, {"old_nomenclature_id", 12}, {"new_nomenclature", QStringLiteral("Сок")},
                   {"old_nomenclature", QStringLiteral("Вода ")}});
    // old_normal_price is left out and so is null, which the account must write as "" and not as
    // 0.
    vshRow(sales, {{"id", 63}, {"isSnack", 0}, {"cell", 3}, {"new_nomenclature_id", 13}, {"old_nomenclature_id", 13},
                   {"new_nomenclature", QStringLiteral("Сок")}, {"old_nomenclature", QStringLiteral("Сок")},
                   {"new_normal_price", 50.0}});
    // Only the old name is given, so the heading of an unchanged cell has to be found there. The
    // standard price is 50 on both sides and must give no line, while container 1 going from 8 to
    // 10 gives one.
    vshRow(sales, {{"id", 64}, {"isSnack", 0}, {"cell", 3}, {"new_nomenclature_id", 13}, {"old_nomenclature_id", 13},
                   {"old_nomenclature", QStringLiteral("Сок")}, {"new_normal_price", 50.0}, {"old_normal_price", 50.0},
                   {"new_container_1", 10.0}, {"old_container_1", 8.0},
                   {"containerType_1", QStringLiteral("Кофе в зёрнах")}});
    // A second row of document 64, which must join the text of the first and not start another
    // document.
    vshRow(sales, {{"id", 64}, {"isSnack", 1}, {"cell", 12}, {"new_nomenclature_id", 14}, {"old_nomenclature_id", 14},
                   {"old_nomenclature", QStringLiteral("Чипсы")}, {"new_price1_price", 40.0},
                   {"old_price1_price", 45.5}});
    TJTable fillers;
    vshFillerFields(fillers);
    // Neither the product (11 and 11) nor the mode (1 and 1) differs. The row still gets its line
    // and sets the filler flag, so choosing changed containers is left to the statement.
    vshRow(fillers, {{"id", 64}, {"container_no", 2}, {"new_nomenclature_id", 11}, {"old_nomenclature_id", 11},
                     {"new_nomenclature", QStringLiteral("Чай")}, {"new_gram_receipt", 1}, {"old_gram_receipt", 1}});
    // Product 17 becomes 10 and the mode goes from 1 to 0, so the line has an arrow and the mode
    // is told below it as Да -> Нет.
    vshRow(fillers, {{"id", 65}, {"docNo", QStringLiteral("ОБ-65")}, {"container_no", 1}, {"new_nomenclature_id", 10},
                     {"old_nomenclature_id", 17}, {"new_nomenclature", QStringLiteral("Кофе")},
                     {"old_nomenclature", QStringLiteral("Кофе 1000 г")}, {"new_gram_receipt", 0}, {"old_gram_receipt", 1}});

    TVmStgHistoryOptions o;
    o.nomenclature = o.price = o.receipt = o.filler = true;
    const QList<TVmStgHistoryRow> rows = vmStgHistoryRows(sales, &fillers, o);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].id, 62);
    EXPECT_EQ(rows[0].docNo, QStringLiteral("ОБ-62"));
    // The old name was stored with a trailing space, which must not show before the arrow.
    EXPECT_EQ(rows[0].changes, QStringLiteral("Напиток 3: Вода -> Сок\n"));
    EXPECT_TRUE(rows[0].productChanged);
    EXPECT_FALSE(rows[0].priceChanged || rows[0].fillerChanged || rows[0].receiptChanged);
    EXPECT_EQ(rows[1].changes, QStringLiteral("Напиток 3: Сок\n       Стандартная цена: \"\" -> 50\n"));
    EXPECT_TRUE(rows[1].priceChanged);
    EXPECT_FALSE(rows[1].productChanged);
    // Cells first, then the containers of the same document, in one text.
    EXPECT_EQ(rows[2].changes, QStringLiteral("Напиток 3: Сок\n       Кофе в зёрнах: 8 -> 10\nСнек 12: Чипсы\n"
                                              "       Цена 1: 45.5 -> 40\nКонтейнер 2: Чай\n"));
    // The flags gather over the rows of a document: the recipe from drink 3, the price from snack
    // 12, the filler from container 2.
    EXPECT_TRUE(rows[2].receiptChanged && rows[2].priceChanged && rows[2].fillerChanged);
    // A document with containers only comes last, with only that ticked.
    EXPECT_EQ(rows[3].id, 65);
    EXPECT_EQ(rows[3].changes,
              QStringLiteral("Контейнер 1: Кофе 1000 г -> Кофе\n       Рецептура в граммах: Да -> Нет\n"));
    EXPECT_TRUE(rows[3].fillerChanged);
    EXPECT_FALSE(rows[3].productChanged || rows[3].priceChanged || rows[3].receiptChanged);

    // Prices and recipes unasked: only the product lines.
    TVmStgHistoryOptions products;
    products.nomenclature = true;
    // The same table is read a second time, so the function must not depend on where the first
    // reading left the current row. A null container table means none was asked for, and document
    // 65 drops out.
    const QList<TVmStgHistoryRow> plain = vmStgHistoryRows(sales, nullptr, products);
    ASSERT_EQ(plain.size(), 3);
    // The options take away the price and recipe lines but not the rows: both cells keep their
    // heading though their products did not change.
    EXPECT_EQ(plain[2].changes, QStringLiteral("Напиток 3: Сок\nСнек 12: Чипсы\n"));
    EXPECT_FALSE(plain[2].priceChanged || plain[2].receiptChanged);
}
