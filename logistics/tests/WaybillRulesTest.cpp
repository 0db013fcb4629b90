// What the car and waybill cards compute without a server: the name a car
// is saved under, the colours of an order row on the waybill's orders page,
// and the question before a waybill cancels what another one planned.

#include "logistics/waybills/WaybillRules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zx;

// Feeds tables of hand-made inputs to the pure rule functions of WaybillRules.h and compares their
// exact results. Names and row colours are table-driven: a loop passes the fields of a case to one
// function and puts the case's label in the trace, so a failure names its row. The checks are
// EXPECT ones, so one wrong row does not hide those after it. The cases share only constants and
// can be reordered freely.
struct CarNameCase {
    const char* what;
    QString name, model, number;
    QString saved;
};

// A made name is the model, a space and the number in double quotes. Empty parts are not dropped,
// so no model and no number still give a space and two quotes.
TEST(CarName, ABlankNameIsMadeOfModelAndNumberATypedOneStays)
{
    const CarNameCase cases[] = {
        {"typed name kept", QStringLiteral("Фургон Иванова"), QStringLiteral("ГАЗель Next"), QStringLiteral("А123ВС777"),
         QStringLiteral("Фургон Иванова")},
        {"empty name made", QString(), QStringLiteral("ГАЗель Next"), QStringLiteral("А123ВС777"),
         QStringLiteral("ГАЗель Next \"А123ВС777\"")},
        {"blank name made", QStringLiteral("   "), QStringLiteral("Лада Ларгус"), QStringLiteral("М456ОР750"),
         QStringLiteral("Лада Ларгус \"М456ОР750\"")},
        {"nothing at all", QString(), QString(), QString(), QStringLiteral(" \"\"")},
        {"number only", QString(), QString(), QStringLiteral("В789КХ777"), QStringLiteral(" \"В789КХ777\"")},
        {"name with blanks around kept as typed", QStringLiteral(" Газель "), QStringLiteral("ГАЗель Next"),
         QStringLiteral("1"), QStringLiteral(" Газель ")},
    };
    for (const CarNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(carNameToSave(c.name, c.model, c.number), c.saved);
    }
}

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
// The waybill being painted. Rows use 7 for another holder, so a trip cell turns silver only when
// its side's holder is set and is not 23.
constexpr qint64 kThis = 23;

} // namespace

struct CellColourCase {
    const char* what;
    // Filled by position: the waybill holding the loading, the one holding the unloading, the
    // loading trip, the unloading trip.
    TWaybillOrderRow row;
    const char* field;
    // An invalid QColor() means the grid's own colour stays; it does not compare equal to a real
    // black.
    QColor background, font;
};

TEST(WaybillOrderColours, SilverMarksATripCellAnotherWaybillHoldsRedAndBlueMarkTheRow)
{
    const auto none = std::optional<qint64>();
    const CellColourCase cases[] = {
        {"loading elsewhere: its trip cell silver", {7, none, 2, 3}, "from_trip_no", kSilver, QColor()},
        {"loading elsewhere: the unloading cell plain", {7, none, 2, 3}, "to_trip_no", QColor(), QColor()},
        {"unloading elsewhere: its trip cell silver", {none, 7, 2, 3}, "TO_TRIP_NO", kSilver, QColor()},
        {"loading here: plain", {kThis, kThis, 2, 3}, "from_trip_no", QColor(), QColor()},
        {"another column of a row held elsewhere: plain", {7, 7, 2, 3}, "docDeliveryOrder", QColor(), QColor()},
        {"unloaded before loaded: red font", {none, none, 3, 1}, "weight", QColor(), kRed},
        {"same trip both ways: default font", {none, none, 2, 2}, "weight", QColor(), QColor()},
        {"no trips: blue font", {none, none, none, none}, "docDeliveryOrder", QColor(), kBlue},
        {"no trips, held elsewhere: silver and blue", {7, none, none, none}, "from_trip_no", kSilver, kBlue},
        {"only an unloading trip: default font", {none, none, none, 1}, "to_trip_no", QColor(), QColor()},
        {"red and silver together", {none, 7, 4, 1}, "to_trip_no", kSilver, kRed},
    };
    for (const CellColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The field name is matched whatever its case, as the TO_TRIP_NO row shows.
        const TWaybillCellColours colours = waybillOrderCellColours(c.row, kThis, QLatin1String(c.field));
        EXPECT_EQ(colours.background, c.background);
        EXPECT_EQ(colours.font, c.font);
    }
}

TEST(WaybillConflictQuestion, OneMessageOrSeveralEachOnALineThenTheClosingSentence)
{
    // No messages give an empty text without the closing sentence.
    EXPECT_TRUE(waybillConflictQuestion({}).isEmpty());
    EXPECT_EQ(waybillConflictQuestion({QStringLiteral("A.")}),
              QStringLiteral("A.\r\n\rСоответствующие операции в указанном путевом листе будут отменены."));
    // From two messages on, the closing sentence turns plural.
    EXPECT_EQ(waybillConflictQuestion({QStringLiteral("A."), QStringLiteral("B.")}),
              QStringLiteral("A.\r\nB.\r\n\rСоответствующие операции в указанных путевых листах будут отменены."));
}
