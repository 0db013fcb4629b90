// What the fiscal receipt windows work out alone: a receipt's state, its
// colour and card status, the price a payment order gives a receipt's one
// line, the product names a register cannot print, and the test receipt's
// lines with their counter.

#include "trade/fiscal/CashRegisterSaleLines.h"
#include "trade/fiscal/VmSaleRules.h"

#include "core/text/Error.h"

#include <QColor>

#include <functional>

#include <gtest/gtest.h>

using namespace zx;

namespace {

QString vsQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString vsErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// ---- States -------------------------------------------------------------------------------

TEST(VmSaleStates, TheFirstStateThatHoldsGivesTheColourAndTheCardStatus)
{
    const QColor green(0xBB, 0xFF, 0xBB), yellow(0xFF, 0xFF, 0xBB), red(0xFF, 0xBB, 0xBB);
    struct TCase {
        const char* name;
        TVmSaleFacts facts;
        QColor color;
        const char* status;
    };
    const TCase cases[] = {
        {"sent without a fiscal document", {1, false, 0, 0}, green, "- Отправлен в ОФД"},
        {"sent outweighs impossible", {1, false, 0, 1}, green, "- Отправлен в ОФД"},
        {"kit online's document", {0, true, 2, 0}, green, "- Создан фискальный документ"},
        {"our server's document", {0, true, 1, 0}, yellow, "- Создан фискальный документ"},
        {"a document outweighs impossible", {0, true, 1, 1}, yellow, "- Создан фискальный документ"},
        {"impossible", {0, false, 0, 1}, red, ""},
        {"kit online without a document", {0, false, 2, 0}, QColor(), ""},
        {"waiting", {0, false, 0, 0}, QColor(), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TVmSaleState s = VmSaleState(c.facts);
        EXPECT_EQ(VmSaleStateColor(s), c.color);
        EXPECT_EQ(VmSaleStateStatus(VmSaleState(c.facts, true)), vsQ(c.status));
    }
}

TEST(VmSaleStates, OnlyTheCardCountsASentMarkOtherThanOneAsSent)
{
    const TVmSaleFacts odd{2, true, 1, 0};
    EXPECT_EQ(VmSaleState(odd), TVmSaleState::DocumentCreated);
    EXPECT_EQ(VmSaleState(odd, true), TVmSaleState::SentToOfd);
}

// ---- The line a payment order fills ---------------------------------------------------------

TEST(VmSaleOrderLine, ThePriceIsTheAmountPerPieceWhenExactElseOnePieceOfTheWholeAmount)
{
    struct TCase {
        double amount, quantity, price, newQuantity;
    };
    const TCase cases[] = {
        {1500, 1, 1500, 1},   {1500, 3, 500, 3},    {100, 3, 100, 1},  {0.1, 2, 0.05, 2},
        {0.1, 3, 0.1, 1},     {1500, 0, 1500, 1},   {1500, -2, 1500, 1}, {99.99, 1, 99.99, 1},
        {1500, 2.5, 600, 2.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " / " << c.quantity);
        const TVmSaleLinePrice p = VmSaleOrderLinePrice(c.amount, c.quantity);
        EXPECT_DOUBLE_EQ(p.price, c.price);
        EXPECT_DOUBLE_EQ(p.quantity, c.newQuantity);
        EXPECT_NEAR(p.price * p.quantity, c.amount, 1e-9) << "the line never exceeds the payment";
    }
}

// ---- Names the register prints --------------------------------------------------------------

TEST(VmSaleOemText, ANameWithACharacterTheOemPageLacksIsRefusedNamingIt)
{
    EXPECT_EQ(vsErrorOf([] { RequireOemText(vsQ("Кофе Латте Ёё №1 ?"), vsQ("Товар")); }), QString())
        << "Russian letters, the sign of number and a question mark itself print";
    // Guillemets are Windows' own: the OEM page has none.
    EXPECT_EQ(vsErrorOf([] { RequireOemText(vsQ("Кофе «Латте»"), vsQ("Товар")); }),
              vsQ("Поле «Товар»: символ «\u00AB» (U+00AB) касса не напечатает: его нет в кодировке OEM (CP866)."));
    EXPECT_EQ(vsErrorOf([] { RequireOemText(vsQ("Чай за 5€"), vsQ("Товар")); }),
              vsQ("Поле «Товар»: символ «€» (U+20AC) касса не напечатает: его нет в кодировке OEM (CP866)."));
    EXPECT_EQ(vsErrorOf([] { RequireOemText(vsQ("Smoothie 🍓"), vsQ("Товар")); }),
              vsQ("Поле «Товар»: символ «🍓» (U+1F353) касса не напечатает: его нет в кодировке OEM (CP866)."));
}

// ---- The test receipt's lines ----------------------------------------------------------------

TEST(CashRegisterSaleLines, TheDialogStartsWithTwoDrinksAndTheFirstLineAddedIsProductThreeAtThirty)
{
    TCashRegisterSaleLines lines;
    lines.reset();
    ASSERT_EQ(lines.lines().size(), 2u);
    EXPECT_EQ(lines.lines()[0].product, vsQ("Эспрессо"));
    EXPECT_DOUBLE_EQ(lines.lines()[0].price, 30);
    EXPECT_EQ(lines.lines()[1].product, vsQ("Капучино"));
    EXPECT_DOUBLE_EQ(lines.lines()[1].price, 50);
    EXPECT_EQ(lines.current(), 0);
    lines.append();
    EXPECT_EQ(lines.lines().back().id, 3);
    EXPECT_EQ(lines.lines().back().product, vsQ("Продукт 3"));
    EXPECT_EQ(lines.lines().back().quantity, 1);
    EXPECT_DOUBLE_EQ(lines.lines().back().price, 30);
    EXPECT_DOUBLE_EQ(lines.total(), 110);
    // A line without a nomenclature id sends 0.
    lines.line(0).nomenclatureId = 501;
    const auto positions = lines.positions();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].nomenclatureId, 501);
    EXPECT_EQ(positions[2].nomenclatureId, 0);
}

TEST(CashRegisterSaleLines, DeletingCancelsAnInsertionElseDeletesTheCurrentLine)
{
    TCashRegisterSaleLines lines;
    lines.reset();
    lines.append();
    lines.setCurrent(1);
    // The insertion was posted by leaving the line: deleting takes the current one.
    lines.removeCurrent();
    ASSERT_EQ(lines.lines().size(), 2u);
    EXPECT_EQ(lines.lines()[1].product, vsQ("Продукт 3"));
    lines.append();
    EXPECT_TRUE(lines.inserting());
    lines.removeCurrent();
    ASSERT_EQ(lines.lines().size(), 2u) << "only the new line went";
    EXPECT_EQ(lines.lines()[0].product, vsQ("Эспрессо"));
    lines.append();
    EXPECT_EQ(lines.lines().back().product, vsQ("Продукт 5")) << "the counter does not go back";
    lines.setCurrent(0);
    lines.removeCurrent();
    lines.removeCurrent();
    lines.removeCurrent();
    EXPECT_TRUE(lines.lines().empty());
    lines.removeCurrent();
    EXPECT_EQ(lines.current(), -1);
}
