// The days-of-month picker: what a day text checks, what OK gives back.

#include "framework/dialogs/fmMonthDays.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// The text is split at ", " and a piece counts when it is a whole number from 1 to 31; the rest is
// dropped without an error. The result is sorted and free of duplicates, so "31, 1" gives 1 and 31
// and "7, 7" gives one 7.
TEST(MonthDays, ATextChecksItsDaysAndDropsTheRest)
{
    struct Case {
        const char* text;
        QList<int> days;
    };
    const Case cases[] = {
        {"", {}},
        {"1, 15, 31", {1, 15, 31}},
        {"31, 1", {1, 31}},
        {"3, 32, слово, 0, -1", {3}},
        {"5,6", {}}, // not the card's ", " separator: one word
        {"7, 7", {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TfmMonthDays::daysOf(QString::fromUtf8(c.text)), c.days);
        TfmMonthDays d;
        d.setDays(QString::fromUtf8(c.text));
        EXPECT_EQ(d.checkedDays(), c.days);
    }
    EXPECT_EQ(TfmMonthDays::textOf({20, 2, 10}), "2, 10, 20");
}

// For day 15 that is bit 14, worth 16384; mask() gives back the value setMask took.
TEST(MonthDays, AMaskTicksDayDAtBitDMinusOne)
{
    TfmMonthDays d;
    d.setMask(1 | (1 << 14) | (1 << 30));
    EXPECT_EQ(d.checkedDays(), (QList<int>{1, 15, 31}));
    EXPECT_EQ(d.mask(), 1 | (1 << 14) | (1 << 30)) << "day 31 is bit 30";
    d.lbClearClick();
    EXPECT_EQ(d.mask(), 0);
}

TEST(MonthDays, OkReplacesTheTextOnlyWhenTheDaysDiffer)
{
    // execDialog() returns a function shared by all these dialogs, replaced here to play the user
    // between opening and closing. The test's last line puts the real exec back for whatever runs
    // next.
    TfmMonthDays::execDialog() = [](TfmMonthDays& d) {
        EXPECT_TRUE(d.box(3)->isChecked());
        EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("c31")), d.box(31));
        d.box(31)->setChecked(true);
        return int(QDialog::Accepted);
    };
    QString text = QStringLiteral("3, 32, слово");
    EXPECT_TRUE(TfmMonthDays::editDays(nullptr, text));
    EXPECT_EQ(text, "3, 31");

    TfmMonthDays::execDialog() = [](TfmMonthDays&) { return int(QDialog::Accepted); };
    EXPECT_FALSE(TfmMonthDays::editDays(nullptr, text));
    EXPECT_EQ(text, "3, 31");

    TfmMonthDays::execDialog() = [](TfmMonthDays& d) {
        d.lbClearClick();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(TfmMonthDays::editDays(nullptr, text));
    EXPECT_EQ(text, "3, 31") << "Cancel keeps the text";

    TfmMonthDays::execDialog() = [](TfmMonthDays& d) {
        d.lbClearClick();
        return int(QDialog::Accepted);
    };
    // Clearing all days counts as a change: true comes back and the text becomes empty.
    EXPECT_TRUE(TfmMonthDays::editDays(nullptr, text));
    EXPECT_EQ(text, "");
    TfmMonthDays::execDialog() = [](TfmMonthDays& d) { return d.exec(); };
}

} // namespace
