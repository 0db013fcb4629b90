#include "fleet/payment/PmTuningFill.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zx;

namespace {

TPmTuningSource ptDrink(int cell, const char* auditCell = "")
{
    TPmTuningSource s;
    s.cell = cell;
    s.isSnack = 0;
    s.audit_cell = QLatin1String(auditCell);
    return s;
}

TPmTuningSource ptSnack(int cell, const char* auditCell = "")
{
    TPmTuningSource s = ptDrink(cell, auditCell);
    s.isSnack = 1;
    return s;
}

// "cell>vm_cell" of each line, "/off" or "/on" where the previous tuning
// said whether the cell was switched off.
QString ptCells(const std::vector<TPmTuningLine>& lines)
{
    QStringList out;
    for (const TPmTuningLine& l : lines) {
        QString text = QStringLiteral("%1>%2").arg(l.cell).arg(l.vm_cell ? QString::number(*l.vm_cell) : "null");
        if (l.disconnected)
            text += *l.disconnected ? QStringLiteral("/off") : QStringLiteral("/on");
        out << text;
    }
    return out.join(u' ');
}

} // namespace

TEST(PmTuningFill, TheTopCellIsTheLargestTenBelowTheHighestCellOtherThanSnacks)
{
    struct Case {
        std::vector<TPmTuningSource> source;
        int top;
    };
    const Case cases[] = {
        {{}, -1},
        {{ptSnack(11), ptSnack(12)}, -1},
        {{ptDrink(1), ptDrink(8), ptSnack(11)}, 0},
        {{ptDrink(10)}, 0},
        {{ptDrink(3), ptDrink(20)}, 10},
        {{ptDrink(23), ptDrink(1)}, 20},
        {{ptDrink(30)}, 20},
        {{ptDrink(0)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PmTuningTopCell(c.source), c.top) << c.source.size();
}

TEST(PmTuningFill, SnackCellsMoveToTheModelsFirstSnackCellAndAfterTheDrinksInTheMachine)
{
    struct Case {
        const char* what;
        std::vector<TPmTuningSource> source;
        std::optional<int> minSnack;
        const char* cells;
    };
    const Case cases[] = {
        {"no lines", {}, 21, ""},
        {"a model without a first snack cell counts from 11", {ptDrink(1), ptSnack(11)}, std::nullopt, "1>1 11>11"},
        {"first snack cell 21 shifts snacks by ten", {ptDrink(1), ptSnack(11), ptSnack(12)}, 21, "1>1 21>11 22>12"},
        {"drinks 1-8: snacks keep their cells in the machine", {ptDrink(8), ptSnack(11)}, 11, "8>8 11>11"},
        {"drinks to 20", {ptDrink(20), ptSnack(11)}, 11, "20>20 11>21"},
        {"drinks to 23, first snack cell 21", {ptDrink(1), ptDrink(23), ptSnack(11), ptSnack(15)}, 21,
         "1>1 23>23 21>31 25>35"},
        {"snacks alone", {ptSnack(11), ptSnack(40)}, 11, "11>11 40>40"},
        {"drinks alone", {ptDrink(5), ptDrink(23)}, 11, "5>5 23>23"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ptCells(FillPmTuningLines(c.source, {}, c.minSnack)), QLatin1String(c.cells)) << c.what;
}

TEST(PmTuningFill, ThePreviousTuningKeepsTheMachinesCellsByAuditCellAndSwitchedOffCellsByNewCell)
{
    const std::vector<TPmTuningPrevious> previous = {
        {23, 55, 0},          // the audit's cell 23 is cell 55 in the machine
        {21, 77, 1},          // cell 21 switched off
        {7, std::nullopt, 1}, // a cell without its machine number
    };
    const std::vector<TPmTuningSource> source = {
        ptDrink(23, "23"), // mapped by its audit cell
        ptSnack(11, "7"),  // mapped to a cell the machine numbers not at all
        ptSnack(12, " "),  // no audit cell: the top rule
        ptSnack(13, "99"), // an audit cell the previous tuning lacks: the top rule
        ptDrink(5, "x"),   // an audit cell that is no number
    };
    // minSnack 21: 11 becomes 21, which the previous tuning switched off.
    EXPECT_EQ(ptCells(FillPmTuningLines(source, previous, 21)), QStringLiteral("23>55/on 21>null/off 22>32 23>33/on 5>5"));
    EXPECT_EQ(ptCells(FillPmTuningLines(source, {}, 21)), QStringLiteral("23>23 21>31 22>32 23>33 5>5"));
}

TEST(PmTuningFill, ProductsAndPricesComeFromTheServiceLine)
{
    TPmTuningSource s = ptSnack(12);
    s.nomenclature_id = 501;
    s.nomenclature = QStringLiteral("Шоколад");
    s.normal_price = 60;
    s.price1_price = 55;
    s.card_price = 58;
    s.card2_price = std::nullopt;
    const std::vector<TPmTuningLine> lines = FillPmTuningLines({s}, {}, std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    const TPmTuningLine& l = lines[0];
    EXPECT_EQ(l.isSnack, 1);
    EXPECT_EQ(l.nomenclature_id, 501);
    EXPECT_EQ(l.nomenclature, QStringLiteral("Шоколад"));
    EXPECT_EQ(l.normal_price, 60);
    EXPECT_EQ(l.price1_price, 55);
    EXPECT_EQ(l.card1_price, 58);
    EXPECT_FALSE(l.card2_price);
    EXPECT_FALSE(l.disconnected);
}

TEST(PmTuningFill, OtherPricesFollowTheStandardPriceUnlessSetApart)
{
    struct Case {
        const char* what;
        std::optional<double> before;
        TPmTuningPrices prices;
        TPmTuningPrices after;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"50 to 60: equal, empty and apart", 50, {50, none, 45}, {60, 60, 45}},
        {"all apart", 50, {45, 40, 70}, {45, 40, 70}},
        {"the standard price was empty: only empty ones follow", none, {50, none, 45}, {50, 60, 45}},
    };
    for (const Case& c : cases) {
        const TPmTuningPrices got = PmTuningFollowNormalPrice(c.prices, c.before, 60);
        EXPECT_EQ(got.card1_price, c.after.card1_price) << c.what;
        EXPECT_EQ(got.card2_price, c.after.card2_price) << c.what;
        EXPECT_EQ(got.price1_price, c.after.price1_price) << c.what;
    }
}
