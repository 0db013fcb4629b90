#include "trade/accruals/CardProjectRules.h"

#include <gtest/gtest.h>

using namespace zx;

// What the project card stores of the production day's start as the mask
// editor shows it: a whole time of the day, or nothing.
TEST(CardProjectRules, TheStartOfTheProductionDayIsAWholeTimeOfTheDayOrNothing)
{
    struct Case {
        const char* shown;
        const char* stored; // nullptr: refused
    };
    const Case cases[] = {
        {"07:30", "07:30"},
        {"00:00", "00:00"},
        {"23:59", "23:59"},
        {"", ""},
        {"  :  ", ""},   // the mask with nothing typed
        {":", ""},       // the same text with the mask's blanks stripped
        {"7:30", nullptr},
        {"07:3", nullptr},
        {"7 :30", nullptr}, // half-typed
        {"24:00", nullptr},
        {"23:60", nullptr},
        {"99:99", nullptr},
        {"07.30", nullptr},
        {"0730", nullptr},
        {"07:30:00", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::optional<QString> stored = BeginningOfDayText(QString::fromUtf8(c.shown));
        if (c.stored) {
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(*stored, QString::fromUtf8(c.stored));
        } else {
            EXPECT_FALSE(stored.has_value());
        }
    }
    EXPECT_EQ(BeginningOfDayError(), QStringLiteral("Укажите время в формате ЧЧ:ММ."));
}
