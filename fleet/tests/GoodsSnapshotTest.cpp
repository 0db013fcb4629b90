#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "fleet/FleetServices.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

const char* const kGsSaleInts[] = {"cell", "isSnack", "new_nomenclature_id", "snack_volume", "total_quantity",
                                   "snack_old_posting_quantity", "snack_out_quantity", "snack_complaint_quantity",
                                   "snack_new_posting_quantity", "snack_in_quantity"};
const char* const kGsFillerInts[] = {"container_no", "new_containerType_id", "new_nomenclature_id",
                                     "new_gram_receipt"};
const char* const kGsFillerFloats[] = {"volume", "min_volume", "old_posting_quantity", "out_quantity",
                                       "new_posting_quantity", "in_quantity", "in_coeff"};

// A drink in cell 1 (recipe: container 1 gives 10, container 3 gives 2.5),
// a snack in cell 11 and one container, as a service document loads them.
struct GsFixture {
    TJTable sales, filler;

    GsFixture()
    {
        sales.addField(QStringLiteral("id"), TFieldType::Integer);
        for (const char* name : kGsSaleInts)
            sales.addField(QLatin1String(name), TFieldType::Integer);
        for (int n = 1; n <= 17; ++n)
            sales.addField(QStringLiteral("bev_new_container_%1").arg(n), TFieldType::Float);
        sales.addField(QStringLiteral("new_keepingTime"), TFieldType::String, 20);
        sales.open();
        addSale({{"cell", 1}, {"isSnack", 0}, {"new_nomenclature_id", 5}, {"total_quantity", 40}},
                {{1, 10}, {3, 2.5}});
        addSale({{"cell", 11},
                 {"isSnack", 1},
                 {"new_nomenclature_id", 7},
                 {"snack_volume", 12},
                 {"total_quantity", 5},
                 {"snack_old_posting_quantity", 3},
                 {"snack_out_quantity", 1},
                 {"snack_complaint_quantity", 0},
                 {"snack_new_posting_quantity", 2},
                 {"snack_in_quantity", 6}},
                {});
        sales.edit();
        sales.fieldByName(QStringLiteral("new_keepingTime"))->setAsString(QStringLiteral("31.01.2027"));
        sales.post();

        filler.addField(QStringLiteral("id"), TFieldType::Integer);
        for (const char* name : kGsFillerInts)
            filler.addField(QLatin1String(name), TFieldType::Integer);
        for (const char* name : kGsFillerFloats)
            filler.addField(QLatin1String(name), TFieldType::Float);
        filler.open();
        filler.append();
        filler.fieldByName(QStringLiteral("id"))->setAsInteger(1);
        const std::pair<const char*, double> values[] = {
            {"container_no", 1}, {"new_containerType_id", 2}, {"new_nomenclature_id", 9}, {"new_gram_receipt", 1},
            {"volume", 1500},    {"min_volume", 100},        {"old_posting_quantity", 200}, {"out_quantity", 0},
            {"new_posting_quantity", 300}, {"in_quantity", 1000}, {"in_coeff", 1}};
        for (const auto& [name, value] : values)
            filler.fieldByName(QLatin1String(name))->setAsFloat(value);
        filler.post();
    }

    void addSale(std::initializer_list<std::pair<const char*, int>> ints,
                 std::initializer_list<std::pair<int, double>> recipe)
    {
        const int id = sales.recordCount() + 1;
        sales.append();
        sales.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        for (const auto& [name, value] : ints)
            sales.fieldByName(QLatin1String(name))->setAsInteger(value);
        for (const auto& [container, grams] : recipe)
            sales.fieldByName(QStringLiteral("bev_new_container_%1").arg(container))->setAsFloat(grams);
        sales.post();
    }

    void set(TJTable& t, int row, const char* name, double value)
    {
        t.gotoBookmark(t.recordAt(row));
        t.edit();
        t.fieldByName(QLatin1String(name))->setAsFloat(value);
        t.post();
    }

    QString snapshot() { return getGoodsSettingsAndMoving(sales, filler); }
};

} // namespace

TEST(GoodsSnapshot, FourLinesOfSettingsAndMovementsInTheRowsOrder)
{
    GsFixture f;
    const QString drinkRecipe = QStringLiteral("10  2,5") + QString(14, QLatin1Char(' '));
    const QString expected = QStringLiteral("1 0 5 ") + drinkRecipe + QStringLiteral("\t11 1 7 12\t") + QChar(13)
                             + QStringLiteral("1 2 9 1 1500 100\t") + QChar(13)
                             + QStringLiteral("1 0 40\t11 1 11 3 1 0 5 2 6 31.01.2027\t") + QChar(13)
                             + QStringLiteral("1 200 0 300 1000 1\t");
    EXPECT_EQ(f.snapshot(), expected);
}

TEST(GoodsSnapshot, TheTablesKeepTheirRowAndSort)
{
    GsFixture f;
    const QString unsorted = f.snapshot();
    f.sales.setSortFields(QStringLiteral("cell DESC"));
    f.sales.first();
    const QString sortedFirst = f.sales.fieldByName(QStringLiteral("cell"))->asString();
    f.sales.next();
    const TBookmark current = f.sales.getBookmark();
    const QString text = f.snapshot();
    EXPECT_EQ(f.sales.getBookmark(), current);
    EXPECT_EQ(f.sales.sortFields(), QStringLiteral("cell DESC"));
    f.sales.first();
    EXPECT_EQ(f.sales.fieldByName(QStringLiteral("cell"))->asString(), sortedFirst);
    EXPECT_EQ(text, unsorted) << "a sort the user clicked is no change of the document";
}

TEST(GoodsSnapshot, EmptyTablesGiveFourEmptyLines)
{
    TJTable sales, filler;
    sales.addField(QStringLiteral("id"), TFieldType::Integer);
    sales.addField(QStringLiteral("cell"), TFieldType::Integer);
    sales.open();
    EXPECT_EQ(getGoodsSettingsAndMoving(sales, filler), QString(3, QChar(13))) << "the closed table counts as empty";
}

TEST(GoodsSnapshot, ChangesOfTheDocumentAreSettingsMovementsOrBoth)
{
    struct Case {
        const char* what;
        std::function<void(GsFixture&)> change;
        int result;
    };
    const Case cases[] = {
        {"nothing", [](GsFixture&) {}, 0},
        {"a snack cell's quantities", [](GsFixture& f) { f.set(f.sales, 1, "snack_in_quantity", 8); }, 2},
        {"a drink's sales", [](GsFixture& f) { f.set(f.sales, 0, "total_quantity", 41); }, 2},
        {"a cell's product", [](GsFixture& f) { f.set(f.sales, 1, "new_nomenclature_id", 8); }, 1},
        {"a product and quantities",
         [](GsFixture& f) {
             f.set(f.sales, 1, "new_nomenclature_id", 8);
             f.set(f.sales, 1, "snack_out_quantity", 6);
         },
         3},
        {"a recipe", [](GsFixture& f) { f.set(f.sales, 0, "bev_new_container_17", 1); }, 1},
        {"a snack cell's volume", [](GsFixture& f) { f.set(f.sales, 1, "snack_volume", 10); }, 1},
        {"a container's gram flag", [](GsFixture& f) { f.set(f.filler, 0, "new_gram_receipt", 0); }, 1},
        {"a container's loading", [](GsFixture& f) { f.set(f.filler, 0, "in_quantity", 900); }, 2},
        {"the snack quantities of a drink cell", [](GsFixture& f) { f.set(f.sales, 0, "snack_in_quantity", 3); }, 0},
    };
    for (const Case& c : cases) {
        GsFixture f;
        const QString before = f.snapshot();
        c.change(f);
        EXPECT_EQ(compareGoodsSnapshots(before, f.snapshot()), c.result) << c.what;
    }
}

TEST(GoodsSnapshot, TextsAreComparedByTheirFirstFourLines)
{
    const QChar cr(13);
    const QString four = QStringLiteral("a") + cr + QStringLiteral("b") + cr + QStringLiteral("c") + cr
                         + QStringLiteral("d");
    struct Case {
        const char* what;
        QString before, after;
        int result;
    };
    const Case cases[] = {
        {"equal", four, four, 0},
        {"empty and empty lines", QString(), QString(3, cr), 0},
        {"line breaks of another kind", four, QStringLiteral("a\r\nb\nc\rd"), 0},
        {"a trailing break", four, four + cr, 0},
        {"the second line", four, QStringLiteral("a\rB\rc\rd"), 1},
        {"the fourth line", four, QStringLiteral("a\rb\rc\rD"), 2},
        {"everything", four, QStringLiteral("A\rb\rC\rd"), 3},
        {"a lost last line", four, QStringLiteral("a\rb\rc"), 2},
        {"nothing stored before", QString(), four, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareGoodsSnapshots(c.before, c.after), c.result) << c.what;
}
