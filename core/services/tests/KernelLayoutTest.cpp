/*
 * Checks how FollowsLayout matches a list of values against a layout string. A table of cases
 * feeds it layouts and values and compares the verdict and, on a refusal, part of the explanation.
 * A separate test goes through the params and results layouts of kKernelKinds and checks their
 * spelling itself, without calling the matcher.
 */
#include "core/services/KernelKinds.h"
#include "core/services/KernelLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace zx;
using namespace zx::kernel;

namespace {

TJValue IntV(int v) { return TJValue(v); }
TJValue LongV(qint64 v) { return TJValue(v); }
TJValue RealV(double v) { return TJValue(v); }
TJValue TextV(const char* v) { return TJValue(QString::fromLatin1(v)); }

struct LayoutCase {
    const char* name;
    const char* layout;
    std::vector<TJValue> values;
    // Decides whether a narrower integer may stand where l or u asks for a wide one: an Int8
    // against u is refused under Exact and accepted under AnyInteger.
    TWideLetters wide;
    bool follows;
    const char* why; // part of the explanation when it does not
};

std::vector<LayoutCase> layoutCases()
{
    const auto exact = TWideLetters::Exact;
    const auto any = TWideLetters::AnyInteger;
    // "i[iid]" means one i, then whole groups of three, so 7 values fit as 1 + 2 * 3. Three values
    // leave the group with two of its three, and the message names index 3, counted from zero,
    // where the next value should be.
    return {
        {"GroupRepeated", "i[iid]", {IntV(1), IntV(2), IntV(3), RealV(4), IntV(5), IntV(6), RealV(7)}, exact, true, ""},
        {"GroupAbsent", "i[iid]", {IntV(1)}, exact, true, ""},
        {"GroupCutShort", "i[iid]", {IntV(1), IntV(2), IntV(3)}, exact, false, "incomplete group at value 3"},
        {"WrongLetterInGroup", "i[iid]", {IntV(1), IntV(2), IntV(3), TextV("x")}, exact, false, "value 3"},
        {"WrongLetter", "is", {IntV(1), IntV(2)}, exact, false, "value 1"},
        {"TooFew", "iis", {IntV(1)}, exact, false, "1 values where 3 are needed"},
        {"TooMany", "i", {IntV(1), IntV(2), IntV(3)}, exact, false, "2 values too many"},
        {"OptionalEmpty", "?s", {}, exact, true, ""},
        {"OptionalStillChecked", "?s", {IntV(1)}, exact, false, "value 0"},
        {"RequiredEmpty", "s", {}, exact, false, "0 values where 1 are needed"},
        {"StreamNotChecked", "*", {IntV(1), TextV("x")}, exact, true, ""},
        {"NoParameters", "", {}, exact, true, ""},
        {"WideExact", "lu", {LongV(1), TJValue::fromUInt32(2)}, exact, true, ""},
        {"NarrowForWideRefusedWhenSent", "lu", {LongV(1), TJValue::fromInt8(0)}, exact, false, "value 1"},
        {"NarrowForWideTakenWhenReceived", "lu", {LongV(1), TJValue::fromInt8(0)}, any, true, ""},
        {"WideForNarrowRefusedEitherWay", "i", {LongV(1)}, any, false, "value 0"},
        {"FloatIsNoInteger", "i", {RealV(1)}, any, false, "value 0"},
    };
}

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class KernelLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KernelLayout, MatchesValuesAgainstTheLetters)
{
    const LayoutCase& c = GetParam();
    QString why;
    EXPECT_EQ(FollowsLayout(c.layout, c.values, &why, c.wide), c.follows) << why.toStdString();
    if (!c.follows) {
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelLayout, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Every layout in the shared table must be one the matcher reads: a stray
// letter would refuse every request of its kind.
TEST(KernelLayoutTable, EveryLetterIsKnown)
{
    // Kept by hand beside the matcher's own letters, so a letter newly used in the table fails
    // here until it is added.
    const std::string_view letters = "iyodctlus";
    for (const TKernelKindInfo& info : kKernelKinds) {
        for (std::string_view layout : {info.params, info.results}) {
            SCOPED_TRACE(std::string(info.operation) + " " + std::string(layout));
            if (layout == "*")
                continue;
            if (!layout.empty() && layout.front() == '?')
                layout.remove_prefix(1);
            // A group has to close the layout. For "i[iid]" open is 1 and the size 6; "[]" gives 2
            // > 2 and fails as empty.
            const size_t open = layout.find('[');
            if (open != std::string_view::npos) {
                EXPECT_EQ(layout.back(), ']');
                EXPECT_GT(layout.size(), open + 2) << "an empty group";
                layout = std::string_view(layout.data(), layout.size() - 1);
            }
            // Without a group, open is npos and no position is skipped. A second '[' or a '?' past
            // the front fails as an unknown letter.
            for (size_t n = 0; n < layout.size(); ++n) {
                if (n == open)
                    continue;
                EXPECT_NE(letters.find(layout[n]), std::string_view::npos) << "letter " << layout[n];
            }
        }
    }
}

} // namespace
