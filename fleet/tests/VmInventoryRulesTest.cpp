/*
 * Checks the rules for inventory documents as plain functions, with no server or form: which
 * machines a condition covers, how far the actual figure is from the book one and in what colour
 * that is shown, and how the posting document reads. The last rule exists twice, as a value and as
 * a SQL expression, and both have to give the same texts.
 */
#include "core/text/Error.h"
#include "fleet/documents/VmInventoryRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zx;

TEST(VmInventoryRules, TheMachineConditionNamesTheShorterListOrEveryMachine)
{
    const QList<int> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const auto condition = [&](int chosenCount) {
        return VmInventoryCondition(ten.mid(0, chosenCount), ten.mid(chosenCount));
    };
    EXPECT_EQ(condition(1), QStringLiteral(" in (1)"));
    EXPECT_EQ(condition(4), QStringLiteral(" in (1,2,3,4)"));
    EXPECT_EQ(condition(5), QStringLiteral(" not in (6,7,8,9,10)")) << "as many chosen as left out";
    EXPECT_EQ(condition(9), QStringLiteral(" not in (10)"));
    // With none left out the second list is empty, so the condition is a plain comparison and not
    // an empty in-list, which standard SQL does not accept.
    EXPECT_EQ(condition(10), QStringLiteral(" > 0"));
    try {
        condition(0);
        ADD_FAILURE() << "no machine chosen must raise";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не выбран ни один торговый автомат."));
    }
}

TEST(VmInventoryRules, TheDeviationIsActualLessBookToSixPlaces)
{
    struct Case {
        std::optional<double> real, reg;
        double delta;
    };
    const std::optional<double> none;
    // A missing side counts as zero, so none against 3 gives -3. Differences below half a
    // millionth vanish: 10.0000004 less 10 rounds to 0.
    const Case cases[] = {
        {9, 10, -1},          {10.0000004, 10, 0}, {9.9999996, 10, 0},     {1.000001, 1, 0.000001},
        {none, 3, -3},        {2.5, none, 2.5},    {none, none, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VmInventoryDelta(c.real, c.reg), c.delta)
            << c.real.value_or(-99) << " " << c.reg.value_or(-99);
    // EXPECT_DOUBLE_EQ takes -0 and 0 as equal, so the sign needs its own check; -0.0000004 would
    // round to -0.
    EXPECT_FALSE(std::signbit(VmInventoryDelta(9.9999996, 10))) << "no negative zero to show as -0";
}

TEST(VmInventoryRules, ALineIsGreenForASurplusPinkForAShortageAndPlainOtherwise)
{
    const QColor green(187, 255, 187), pink(255, 221, 221);
    struct Case {
        const char* text;
        std::optional<QColor> color;
    };
    // The colour is chosen from the text of the number: spaces around it are allowed, while text
    // that is no number or overflows a double, such as 1e999, gives no colour.
    const Case cases[] = {
        {"1", green}, {"0.000001", green}, {"-0.5", pink}, {"0", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {"1e999", std::nullopt}, {" -2 ", pink},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VmInventoryRowColor(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(VmInventoryRules, ThePostingDocumentShowsTypeNumberAndDateOrTheBareKey)
{
    // The key decides: without it there is no document, whatever else is given.
    EXPECT_FALSE(VmInventoryPostingDoc(QString(), QStringLiteral("Обслуживание ТА"), QStringLiteral("ОБ-1"),
                                       QDate(2024, 3, 5)));
    EXPECT_EQ(VmInventoryPostingDoc(QStringLiteral("12-5"), QStringLiteral("Обслуживание ТА"), QString(), QDate()),
              QStringLiteral("<12-5>"));
    EXPECT_EQ(VmInventoryPostingDoc(QStringLiteral("12-5"), QStringLiteral("Обслуживание ТА"),
                                    QStringLiteral("ОБ-000001"), QDate(2024, 3, 5)),
              QStringLiteral("Обслуживание ТА № ОБ-000001 от 2024-03-05"));
    // The words of a translation go into the statement as literals.
    const QString sql = VmInventoryPostingDocSQL(QStringLiteral(" n' "), QStringLiteral(" d "));
    EXPECT_TRUE(sql.contains(QStringLiteral("tbTable__Dict.caption || ' n'' ' || tbDocJourn__Dict.docNo || ' d ' || "
                                            "cast(tbDocJourn__Dict.docDt as date)")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("'<' || posting_docJourn_id || '>'")));
}
