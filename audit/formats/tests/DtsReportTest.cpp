#include "audit/formats/DtsReport.h"
#include "audit/formats/VMModelInfo.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

TEST(DtsReport, LinesEveryKindOfLineEndEndsALineAndBlankLinesStay)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"A*1\r\nB*2\nC*3\rD*4", {"A*1", "B*2", "C*3", "D*4"}},
        {"A*1\r\n\r\nB*2\r\n", {"A*1", "", "B*2"}},
        {"A*1\n\rB*2", {"A*1", "", "B*2"}}, // LF then CR: two line ends
        {"\r\r", {"", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDtsReport(QString::fromUtf8(c.text)).lines(), c.lines) << c.text;
}

TEST(DtsReport, LinesSplitGivesSegmentAndFieldsUntrimmed)
{
    const struct {
        const char* line;
        const char* segment;
        QStringList fields;
    } cases[] = {
        {"ID1*12345*ABC", "ID1", {"12345", "ABC"}},
        {"CA2*", "CA2", {""}},
        {"CA2* 5 **x", "CA2", {" 5 ", "", "x"}},
        {"no star", "", {}},
        {"*1*2", "", {"1", "2"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const TDtsLine d = SplitDtsLine(QString::fromUtf8(c.line));
        EXPECT_EQ(d.segment, QString::fromUtf8(c.segment)) << c.line;
        EXPECT_EQ(d.fields, c.fields) << c.line;
    }
}

TEST(DtsReport, ElementsOnlyTheFirstLineOfASegmentCountsInAnyCase)
{
    const TDtsReport r(QStringLiteral("DXS*X\r\nid1*12345*ABC\r\nCA2*10*2\r\nCA2*99*9*7\r\nCA15*x\nCA1501*wrong\n"
                                      "VA1* 300 *3"));
    const struct {
        const char* element;
        const char* value;
    } cases[] = {
        {"ID101", "12345"},  {"ID102", "ABC"},   {"ID103", ""},   {"id102", "ABC"},
        {"CA201", "10"},     {"CA203", ""},      // the second CA2 line has field 3, never read
        {"CA1501", "x"},     {"VA101", " 300 "}, // untrimmed
        {"VA102", "3"},      {"EA301", ""},      {"ID1", ""},     {"ID10x", ""},
        {"CA", ""},          {"ID100", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getDtsElement(r, QString::fromUtf8(c.element)), QString::fromUtf8(c.value)) << c.element;
}

TEST(DtsReport, ElementsProductLineSearchStopsAtTheNextProduct)
{
    const TDtsReport r(QStringLiteral("PA1*1*50\nPA3*1*1\nPA1*2*60\npa2*20*2000\nPA1*3*70\nPA2*30*3000"));
    EXPECT_EQ(FindProductLine(u"PA2*", r, 1), QString());
    EXPECT_EQ(FindProductLine(u"PA3*", r, 1), QStringLiteral("PA3*1*1"));
    EXPECT_EQ(FindProductLine(u"PA2*", r, 3), QStringLiteral("pa2*20*2000"));
    EXPECT_EQ(FindProductLine(u"PA2*", r, 5), QStringLiteral("PA2*30*3000"));
    EXPECT_EQ(FindProductLine(u"PA2*", r, 6), QString());
}

TEST(DtsReport, MachineCodeLettersAndZerosGoAndTheFallbackFillsAnEmptyId)
{
    const struct {
        const char* fallback;
        const char* id;
        const char* code;
    } cases[] = {
        {"", "ABC000123", "123"}, {"", "AB0012", "AB0012"}, {"0042", "000", "42"},  {"", "abc123", "abc123"},
        {"7", "ABC", "ABC"},      {"7", "ABC0", "7"},       {"007", "", "7"},       {"", "", ""},
        {"", "ABCD12", "D12"},    {"", "0A1", "A1"},        {"x", "ÄBC12", "ÄBC12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseMachineCode(QString::fromUtf8(c.fallback), QString::fromUtf8(c.id)),
                  QString::fromUtf8(c.code))
            << c.id;
}

TEST(DtsReport, IntegersOnlyPlainDecimalIntegersOf32Bits)
{
    EXPECT_EQ(DtsToInt(u"123"), 123);
    EXPECT_EQ(DtsToInt(u"-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ(DtsToInt(u"+7"), 7);
    for (const char16_t* bad : {u"", u"-", u" 1", u"1 ", u"2147483648", u"1.5", u"0x10", u"99999999999999999999"})
        EXPECT_FALSE(DtsToInt(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    EXPECT_THROW(DtsToIntOrThrow(u"1,5"), ConvertError);
}

TEST(DtsModel, PriceListsFirstMatchingKindNamesTheList)
{
    TVMModelInfo m;
    EXPECT_EQ(priceListName(0, m), QStringLiteral("Нормальные продажи")); // all six are 0
    m.eva_pricelist_normal = 1;
    m.eva_pricelist_card = 1;
    m.eva_pricelist_price1 = 2;
    m.eva_pricelist_price2 = 3;
    m.eva_pricelist_free = 4;
    m.eva_pricelist_test = 5;
    const struct {
        int number;
        const char* name;
    } cases[] = {{1, "Нормальные продажи"}, {2, "Продажи по ценам 1"}, {3, "Продажи по ценам 2"},
                 {4, "Бесплатные продажи"}, {5, "Тестовые продажи"},   {0, "Продажи по картам"},
                 {10, "Прайс-лист 10"}};
    m.eva_pricelist_card = 0; // card now answers 0, normal still 1
    for (const auto& c : cases)
        EXPECT_EQ(priceListName(c.number, m), QString::fromUtf8(c.name)) << c.number;
}

TEST(DtsModel, ProductCellsModelNumberingDecidesTheCell)
{
    TVMModelInfo none;
    TVMModelInfo drinks;
    drinks.drink_count = 10;
    drinks.min_drink_cell = 1;
    TVMModelInfo snacks;
    snacks.snack_shelf = 6;
    snacks.snack_spiral = 8;
    snacks.min_snack_cell = 11;
    TVMModelInfo snacksFrom0 = snacks;
    snacksFrom0.min_snack_cell = 0;
    TVMModelInfo both = drinks; // drinks 1-10 and a prefixed 6x8 snack numbering
    both.snack_shelf = 6;
    both.snack_spiral = 8;
    both.snack_prefix = QStringLiteral("S");
    both.min_snack_cell = 11;
    TVMModelInfo prefixed;
    prefixed.drink_count = 5;
    prefixed.drink_prefix = QStringLiteral("D");
    prefixed.min_drink_cell = 1;
    TVMModelInfo wide = snacks; // ten spirals: spiral 0 is a cell
    wide.snack_spiral = 10;

    const struct {
        const char* what;
        const TVMModelInfo& model;
        const char* id;
        TCellKind kind;
        int number;
    } cases[] = {
        {"drink", drinks, "5", TCellKind::Drink, 5},
        {"past the drinks, not a snack model", drinks, "11", TCellKind::None, 11},
        {"first drink", drinks, "1", TCellKind::Drink, 1},
        {"below the first drink", drinks, "0", TCellKind::None, 0},
        {"lettered shelf", snacks, "A5", TCellKind::Snack, 15},
        {"seventh shelf of six", snacks, "70", TCellKind::None, 70},
        {"spiral 0", snacks, "20", TCellKind::None, 20},
        {"last cell", snacks, "68", TCellKind::Snack, 68},
        {"spiral 9 of 8", snacks, "19", TCellKind::None, 19},
        {"lower-case letter not replaced", snacks, "a5", TCellKind::None, 5},
        {"below the first snack", snacks, "10", TCellKind::None, 10},
        {"snack 0 from 0", snacksFrom0, "0", TCellKind::Snack, 11},
        {"no numbering", none, "B-12x", TCellKind::Plain, 12},
        {"no numbering, no digits", none, "ABC", TCellKind::Plain, 0},
        {"no numbering, inner dash", none, "1-2", TCellKind::Plain, 0},
        {"no numbering, too long", none, "99999999999", TCellKind::Plain, 0},
        {"drink wins over snack", both, "5", TCellKind::Drink, 5},
        {"snack by its prefix", both, "S12", TCellKind::Snack, 12},
        {"snack prefix any case", both, "sB3", TCellKind::Snack, 23},
        {"drink prefix", prefixed, "D3", TCellKind::Drink, 3},
        {"drink prefix any case", prefixed, "d3", TCellKind::Drink, 3},
        {"drink without its prefix", prefixed, "3", TCellKind::None, 3},
        {"ten spirals", wide, "20", TCellKind::Snack, 20},
    };
    for (const auto& c : cases) {
        const TCellRef ref = productToCell(QString::fromUtf8(c.id), c.model);
        EXPECT_EQ(int(ref.kind), int(c.kind)) << c.what;
        if (ref.kind != TCellKind::None) {
            EXPECT_EQ(ref.number, c.number) << c.what;
        }
    }
}

TEST(DtsModel, ProductCellsModelFromTheRecordReadsNullAsZeroAndTheFlagOnlyAsOne)
{
    TDataSet ds;
    for (const char* name : {"drink_count", "min_drink_cell", "snack_shelf", "snack_spiral", "min_snack_cell",
                             "ignore_LA1", "eva_pricelist_normal", "eva_pricelist_card"})
        ds.addField(QString::fromLatin1(name), TFieldType::Integer);
    ds.addField(QStringLiteral("drink_prefix"), TFieldType::String, 10);
    ds.open();
    const auto model = [&](int ignore) {
        ds.append();
        ds.fieldByName(QStringLiteral("drink_count"))->setAsInteger(8);
        ds.fieldByName(QStringLiteral("drink_prefix"))->setAsString(QStringLiteral("D"));
        ds.fieldByName(QStringLiteral("eva_pricelist_card"))->setAsInteger(3);
        if (ignore >= 0)
            ds.fieldByName(QStringLiteral("ignore_LA1"))->setAsInteger(ignore);
        ds.post();
        return VMModelInfoFromRecord(ds);
    };
    const TVMModelInfo m = model(-1);
    EXPECT_EQ(m.drink_count, 8);
    EXPECT_EQ(m.drink_prefix, QStringLiteral("D"));
    EXPECT_EQ(m.min_drink_cell, 0);
    EXPECT_EQ(m.eva_pricelist_card, 3);
    EXPECT_EQ(m.eva_pricelist_test, 0); // no such field
    EXPECT_FALSE(m.ignore_LA1);
    EXPECT_TRUE(model(1).ignore_LA1);
    EXPECT_FALSE(model(2).ignore_LA1);
}
