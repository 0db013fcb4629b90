// The stored texts of the settings dialogs and their controls, both ways.

#include "mainwindow/ParamsCodec.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace zx;

// Each text runs through both index functions, so one table shows where the two encodings part.
// Snack numbers are shifted by one, "0" being item 1 and "2" item 3, with "3" kept for the empty
// item 0. Ingredient numbers are the item index itself.
TEST(ParamsCodec, SnackAndIngredientItems)
{
    struct Case {
        const char* stored;
        int snack;
        int filler;
    };
    const Case cases[] = {
        {"", 1, 0},    // never stored: snacks load, ingredients nothing
        {"0", 1, 0},   //
        {"1", 2, 1},   //
        {"2", 3, 2},   //
        {"3", 0, 3},   // snacks: none of the choices
        {"5", 0, 5},   //
        {"6", 0, 0},   // beyond the lists
        {"-1", 0, 0},  //
        {"x", 0, 0},   //
        {" 2 ", 3, 2}, // blanks around a number do not matter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TParamsCodec::snackIndex(QString::fromUtf8(c.stored)), c.snack) << c.stored;
        EXPECT_EQ(TParamsCodec::fillerIndex(QString::fromUtf8(c.stored)), c.filler) << c.stored;
    }
    // The empty item: snacks "3", ingredients "0"; each item comes back as it was.
    EXPECT_EQ(TParamsCodec::snackStored(0), QStringLiteral("3"));
    EXPECT_EQ(TParamsCodec::fillerStored(0), QStringLiteral("0"));
    // The round trip alone would also pass if both directions were shifted alike, so fixed texts
    // are checked beside it: item 0 must give "3" and item 1 must give "0".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TParamsCodec::snackIndex(TParamsCodec::snackStored(i)), i);
    // This bound comes from the codec and follows its list, while the snack bound above is a
    // literal 4 to be kept in step by hand.
    for (int i = 0; i < TParamsCodec::kFillerItems; ++i)
        EXPECT_EQ(TParamsCodec::fillerIndex(TParamsCodec::fillerStored(i)), i);
    EXPECT_EQ(TParamsCodec::snackStored(1), QStringLiteral("0"));
}

// Ids end up in "... where id = " and "in (...)": anything but a positive
// whole number is none.
TEST(ParamsCodec, IdsThatAreNotPositiveWholeNumbersAreNone)
{
    struct Case {
        const char* stored;
        qint64 id;
    };
    // The whole text has to be a number: "1 or 1=1" gives 0, not its leading 1. "99999999999"
    // would fit a qint64 and is still none, so the accepted range is narrower than the returned
    // type.
    const Case cases[] = {
        {"", 0}, {"7", 7}, {" 12 ", 12}, {"0", 0}, {"-5", 0}, {"1 or 1=1", 0}, {"1)", 0}, {"1,2", 0},
        {"1e3", 0}, {"99999999999", 0}, {"+3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TParamsCodec::id(QString::fromUtf8(c.stored)), c.id) << c.stored;
    EXPECT_EQ(TParamsCodec::idStored(0), QString());
    EXPECT_EQ(TParamsCodec::idStored(-3), QString());
    EXPECT_EQ(TParamsCodec::idStored(42), QStringLiteral("42"));
    // Bad entries are dropped before joining, so no empty place is left between commas.
    EXPECT_EQ(TParamsCodec::idList({QStringLiteral("3"), QString(), QStringLiteral("1 or 1=1"), QStringLiteral("8")}),
              QStringLiteral("3,8"));
    // With no usable id the list is an empty text, so a caller has to leave the query out instead
    // of building "in ()".
    EXPECT_EQ(TParamsCodec::idList({QString(), QStringLiteral("-5")}), QString());
}

TEST(ParamsCodec, FlagsAndWholeNumbers)
{
    EXPECT_TRUE(TParamsCodec::flag(QStringLiteral("1")));
    EXPECT_FALSE(TParamsCodec::flag(QString()));
    EXPECT_FALSE(TParamsCodec::flag(QStringLiteral("yes")));
    // Merging settings never stored are on.
    EXPECT_TRUE(TParamsCodec::flag(QString(), true));
    EXPECT_TRUE(TParamsCodec::flag(QStringLiteral("1"), true));
    // The default counts for an empty text only; a stored "0" stays off even where the default is
    // on.
    EXPECT_FALSE(TParamsCodec::flag(QStringLiteral("0"), true));

    EXPECT_EQ(TParamsCodec::whole(QString(), -1000, 1000), 0);
    EXPECT_EQ(TParamsCodec::whole(QStringLiteral("-7"), -1000, 1000), -7);
    // Numbers are clamped into the range, 5000 in 0..1000 becoming 1000, while a text that is no
    // number gives 0.
    EXPECT_EQ(TParamsCodec::whole(QStringLiteral("5000"), 0, 1000), 1000);
    EXPECT_EQ(TParamsCodec::whole(QStringLiteral("abc"), 0, 1000), 0);
}

TEST(ParamsCodec, PricesAreKeptWithAPointAndNoGrouping)
{
    struct Typed {
        const char* text;
        bool ok;
        const char* stored;
    };
    // A comma or a point may separate decimals, and plain or non-breaking blanks may group digits:
    // "1 500,50" becomes 1500.5 and is stored without the trailing zero. A failed text also yields
    // 0, so only ok tells it from a typed zero.
    const Typed cases[] = {
        {"1500,5", true, "1500.5"},      {"1500.5", true, "1500.5"}, {"1 500,50", true, "1500.5"},
        {"1\u00a0500,25", true, "1500.25"}, {"2000", true, "2000"},     {"0,1", true, "0.1"},
        {"", false, "0"},                {"abc", false, "0"},        {"1,2,3", false, "0"},
    };
    for (const Typed& c : cases) {
        bool ok = false;
        const double value = TParamsCodec::typedDecimal(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(TParamsCodec::decimalStored(value), QLatin1String(c.stored)) << c.text;
    }
    // Two decimals are kept and large values never turn to exponent form.
    EXPECT_EQ(TParamsCodec::decimalStored(1234567.891), QStringLiteral("1234567.89"));
    EXPECT_DOUBLE_EQ(TParamsCodec::decimal(QStringLiteral("1500.5")), 1500.5);
    EXPECT_DOUBLE_EQ(TParamsCodec::decimal(QStringLiteral("не число")), 0);
    EXPECT_DOUBLE_EQ(TParamsCodec::decimal(QString()), 0);
}
