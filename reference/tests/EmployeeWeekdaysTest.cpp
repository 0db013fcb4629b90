// How the operator page of the employee card colours its weekday columns,
// read from the drawing arguments rather than from pixels.

#include "reference/EmployeeWeekdays.h"

#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

// Checks the three steps behind the weekday columns: a field name is turned into a day number, and
// that number then decides how the column's header and its cells are drawn. Days run from 1 to 7,
// with 6 and 7 as the weekend, and 0 means the field is no weekday. The drawing functions change
// the arguments they are given, so each test fills a fresh set, calls the function and compares
// what it left there.
ZX_SUITE_LABELS(EmployeeWeekdays, "unit");

using namespace zx;

namespace {

const QColor kWeekendShade(255, 238, 238);
const QColor kOddDayShade(238, 238, 238);
const QColor kMarkedShade(166, 202, 240);

TEST(EmployeeWeekdays, FieldNamesGiveTheirWeekday)
{
    // Case does not matter, but the whole name must be "wd" and a digit from 1 to 7. A digit out
    // of range, a missing digit or a longer prefix gives 0.
    const struct {
        const char* field;
        int weekday;
    } cases[] = {
        {"wd1", 1}, {"wd4", 4}, {"WD7", 7}, {"Wd6", 6}, {"wd0", 0}, {"wd8", 0},
        {"wd", 0},  {"wdx", 0}, {"name", 0}, {"xwd1", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(weekdayOfField(QString::fromLatin1(c.field)), c.weekday);
    }
}

TEST(EmployeeWeekdays, HeadersAreCentredBoldOnTheirDaysShade)
{
    // Days 2 and 4 are expected in the palette's window colour, so it is read at run time instead
    // of being written down as a constant.
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QColor expected[] = {kOddDayShade, window, kOddDayShade, window, kOddDayShade, kWeekendShade,
                               kWeekendShade};
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        TGridHeaderDrawArgs args;
        args.column = day + 2;
        args.text = QStringLiteral("Пн");
        // A colour unlike the expected shades. Were the header to leave days 2 and 4 alone, as the
        // cell function does, this one would remain and fail the comparison.
        args.background = QColor(1, 2, 3);
        ASSERT_FALSE(args.font.bold());
        drawWeekdayColumnHeader(day, args);
        // An invalid QColor still returns a number from rgb(), so validity is checked before the
        // shades are compared.
        ASSERT_TRUE(args.background.isValid());
        EXPECT_EQ(args.background.rgb(), expected[day - 1].rgb());
        EXPECT_TRUE(args.font.bold());
        EXPECT_EQ(args.alignment, Qt::AlignCenter);
        EXPECT_EQ(args.text, QStringLiteral("Пн"));
        EXPECT_EQ(args.column, day + 2);
    }
}

TEST(EmployeeWeekdays, CellsTakeTheirDaysShadeAndMarkedDaysAPlus)
{
    const QColor before(10, 20, 30);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Focus outranks the mark, and the mark outranks the day's shade, but only for the background.
    // A focused "1" on day 3 keeps its old colour and still becomes a centred plus. Unmarked days
    // 2 and 4 have no shade, so they keep the colour they came with.
    const struct {
        int day;
        const char* text;
        bool focused;
        QColor background;
        const char* shown;
        Qt::Alignment alignment;
    } cases[] = {
        {1, "", false, kOddDayShade, "", left},
        {2, "", false, before, "", left},
        {3, "", false, kOddDayShade, "", left},
        {4, "", false, before, "", left},
        {5, "", false, kOddDayShade, "", left},
        {6, "", false, kWeekendShade, "", left},
        {7, "", false, kWeekendShade, "", left},
        {1, "1", false, kMarkedShade, "+", Qt::AlignCenter},
        {2, "1", false, kMarkedShade, "+", Qt::AlignCenter},
        {4, "1", false, kMarkedShade, "+", Qt::AlignCenter},
        {6, "1", false, kMarkedShade, "+", Qt::AlignCenter},
        {7, "1", false, kMarkedShade, "+", Qt::AlignCenter},
        // Only the exact mark turns into a plus.
        {6, "2", false, kWeekendShade, "2", left},
        {6, " 1", false, kWeekendShade, " 1", left},
        // The focused cell keeps the focus colours, marked or not.
        {6, "", true, before, "", left},
        {3, "1", true, before, "+", Qt::AlignCenter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.day << " text '" << c.text << "' focused " << c.focused);
        TGridCellDrawArgs args;
        args.text = QString::fromLatin1(c.text);
        args.focused = c.focused;
        args.background = before;
        drawEmployeeWeekdayCell(c.day, args);
        EXPECT_EQ(args.background.rgb(), c.background.rgb());
        EXPECT_EQ(args.text, QString::fromLatin1(c.shown));
        EXPECT_EQ(args.alignment, c.alignment);
    }
}

} // namespace
