/*
 * Checks how the cells and list rows of a service document are drawn, and the search for a
 * repeated product, with a table of cases in each test. The cell tests build row facts with
 * sdhRow, pass them to serviceSaleCellLook with a column name and a focus flag, and compare the
 * blank, colour or bold part of the answer. An invalid QColor() in a case means that no colour is
 * set. The last test fills a small table in memory and compares the row index that
 * serviceDocDuplicatedRow returns.
 */
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "fleet/FleetServices.h"
#include "fleet/documents/ServiceDocHooks.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

const QColor kSdhGrey(187, 187, 187);
const QColor kSdhChanged(187, 255, 187);

// The defaults let a case name only the facts it is about: sdhRow(true) is a snack row with
// unchanged goods and no keeping times.
TServiceSaleRowFacts sdhRow(bool snack, bool changed = false, bool keeping = false)
{
    TServiceSaleRowFacts r;
    r.isSnack = snack;
    r.goodsChanged = changed;
    r.hasKeepingTimes = keeping;
    return r;
}

} // namespace

TEST(ServiceSaleCellLook, EachKindOfCellBlanksAndGreysWhatItDoesNotUse)
{
    struct Case {
        const char* column;
        TServiceSaleRowFacts row;
        bool focused;
        bool blank;
        QColor color;
    };
    // Focus takes away the grey but not the blanking: snack_empty_cells in a focused drink row is
    // still blank, with no colour. BEV_NEW_CONTAINER_17 is recognised in upper case, while
    // Snack_In_Quantity in a drink row is neither blank nor grey, so the case of the letters
    // matters for the snack columns.
    const Case cases[] = {
        {"snack_in_quantity", sdhRow(false), false, true, kSdhGrey},
        {"new_keepingTime", sdhRow(false), false, true, kSdhGrey},
        {"snack_old_fact_quantity", sdhRow(false), false, true, kSdhGrey},
        {"snack_empty_cells", sdhRow(false), true, true, QColor()},
        {"snack_in_quantity", sdhRow(true), false, false, QColor()},
        {"bev_container_3", sdhRow(false), false, false, QColor()},
        {"bev_container_3", sdhRow(true), false, true, kSdhGrey},
        {"BEV_NEW_CONTAINER_17", sdhRow(true), false, true, kSdhGrey},
        {"bev_new_container_1", sdhRow(true), true, true, QColor()},
        {"total_quantity", sdhRow(true), false, false, QColor()},
        {"total_quantity", sdhRow(false), false, false, QColor()},
        {"Snack_In_Quantity", sdhRow(false), false, false, QColor()},
    };
    for (const Case& c : cases) {
        const TServiceSaleCellLook look = serviceSaleCellLook(QLatin1String(c.column), c.row, c.focused);
        EXPECT_EQ(look.blank, c.blank) << c.column << " snack " << c.row.isSnack << " focused " << c.focused;
        EXPECT_EQ(look.color, c.color) << c.column << " snack " << c.row.isSnack << " focused " << c.focused;
    }
}

TEST(ServiceSaleCellLook, ChangedGoodsMarkTheFiveColumnsOfTheCellUnlessFocused)
{
    struct Case {
        const char* column;
        bool changed;
        bool focused;
        QColor color;
    };
    // Letter case does not matter here, but the whole name must match: NEW_NOMENCLATURE is marked,
    // while user_cell is not, although it ends in "cell".
    const Case cases[] = {
        {"nomenclature", true, false, kSdhChanged},     {"NEW_NOMENCLATURE", true, false, kSdhChanged},
        {"cell", true, false, kSdhChanged},             {"isSnack", true, false, kSdhChanged},
        {"Disconnected", true, false, kSdhChanged},     {"cell", true, true, QColor()},
        {"cell", false, false, QColor()},               {"user_cell", true, false, QColor()},
        {"total_quantity", true, false, QColor()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceSaleCellLook(QLatin1String(c.column), sdhRow(true, c.changed), c.focused).color, c.color)
            << c.column << " changed " << c.changed << " focused " << c.focused;
    EXPECT_EQ(serviceSaleCellLook(QStringLiteral("cell"), sdhRow(false, true), false).color, kSdhChanged)
        << "a drink cell's goods too";
}

TEST(ServiceSaleCellLook, ALoadSplitByExpiryIsBoldAlsoInTheFocusedCell)
{
    struct Case {
        const char* column;
        bool keeping;
        bool focused;
        bool bold;
    };
    // The same keeping times leave snack_new_posting_quantity plain, so bold depends on the column
    // too. Unlike the colours, it survives focus.
    const Case cases[] = {
        {"snack_in_quantity", true, false, true}, {"snack_in_quantity", true, true, true},
        {"snack_in_quantity", false, false, false}, {"snack_new_posting_quantity", true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceSaleCellLook(QLatin1String(c.column), sdhRow(true, false, c.keeping), c.focused).bold, c.bold)
            << c.column << " keeping " << c.keeping << " focused " << c.focused;
}

TEST(ServiceSaleCellLook, TheListIsYellowOverGreenWhenTheMoneyWasNotHandedIn)
{
    const QColor green(204, 255, 204), yellow(255, 255, 170);
    struct Case {
        bool unchecked;
        double collected;
        bool delivered;
        QColor color;
    };
    // Money collected but not delivered gives yellow even when unchecked is set, so yellow is
    // decided before green. Green remains for an unchecked row with nothing collected or with the
    // money delivered. A negative sum such as -5 does not count as money outstanding.
    const Case cases[] = {
        {true, 0, false, green},  {true, 500, false, yellow}, {true, 500, true, green},
        {false, 500, false, yellow}, {false, 0, false, QColor()}, {false, -5, false, QColor()},
        {false, 500, true, QColor()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceDocRowColor(c.unchecked, c.collected, c.delivered), c.color)
            << c.unchecked << " " << c.collected << " " << c.delivered;
}

TEST(ServiceDocDuplicates, TheFirstRowRepeatingAnEarlierRowsProduct)
{
    struct Case {
        std::vector<std::optional<int>> products;
        int row;
    };
    const std::optional<int> none;
    // Rows count from 0, and -1 means no repeat. {1, 2, 2, 1} gives 2, the earliest row that
    // repeats one above it, not row 3. Empty products do not repeat each other, and an empty row
    // between two equal products does not hide the repeat.
    const Case cases[] = {
        {{}, -1},          {{5, 6, 7}, -1},       {{5, 6, 5, 5}, 2}, {{none, none, 4}, -1},
        {{4, none, 4}, 2}, {{1, 2, 2, 1}, 2},
    };
    for (const Case& c : cases) {
        TJTable t;
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("new_nomenclature_id"), TFieldType::Integer);
        t.open();
        for (const std::optional<int>& p : c.products) {
            // Taken before the append, so ids start at 1 while the expected row starts at 0.
            const int id = t.recordCount() + 1;
            t.append();
            t.fieldByName(QStringLiteral("id"))->setAsInteger(id);
            // A missing product is left unset instead of being written as 0, which would be a
            // value that two rows could share.
            if (p)
                t.fieldByName(QStringLiteral("new_nomenclature_id"))->setAsInteger(*p);
            t.post();
        }
        EXPECT_EQ(serviceDocDuplicatedRow(t), c.row) << c.products.size();
    }
}
