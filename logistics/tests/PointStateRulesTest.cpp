// The point state board without a server: the stored layout texts, the
// statements, today's operator, the model built from machine rows, the texts
// and tile layout of the drawing, zoom and the mouse rules.

#include "core/wire/JValue.h"
#include "logistics/board/PointStateRules.h"

#include <QDateTime>
#include <QRect>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// ---- Colours

TEST(PointStateColors, WindowsValuesAreBlueGreenRedFromTheHighByte)
{
    // A Windows colour keeps red in its lowest byte, so 0x0000FF is pure red, while QColor takes
    // red first. Reading the number as ordinary RGB would swap red and blue on the board.
    EXPECT_EQ(ColorFromWin(0x0000FF), QColor(0xFF, 0, 0));
    EXPECT_EQ(ColorFromWin(0xFF0000), QColor(0, 0, 0xFF));
    EXPECT_EQ(ColorFromWin(0x008080), QColor(0x80, 0x80, 0));
    // Three different bytes show that each channel lands in its own place: 0x56 is the low byte
    // and becomes red, 0x34 stays green, 0x12 is the high byte and becomes blue. The next line
    // takes the same colour back.
    EXPECT_EQ(ColorFromWin(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(WinFromColor(QColor(0x56, 0x34, 0x12)), 0x123456);
    EXPECT_EQ(WinFromColor(ColorFromWin(0x333333)), 0x333333);
}

TEST(PointStateColors, StateColourTakesTheWorstFlag)
{
    // The flags rank error, warning, off line. Each of the first four rows clears the strongest
    // flag left, so the colour falls from red to olive, blue and green; the last row shows that an
    // error needs no other flag to give red.
    struct Case {
        bool error, warning, disconnected;
        int colour;
    } cases[] = {
        {true, true, true, pointStateColor::Red},    {false, true, true, pointStateColor::Olive},
        {false, false, true, pointStateColor::Blue}, {false, false, false, pointStateColor::Green},
        {true, false, false, pointStateColor::Red},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointStateColor(c.error, c.warning, c.disconnected), c.colour);
}

// ---- Stored layout

TEST(PointStateLayoutText, SavingReplacesItsOwnLineAndKeepsTheOthers)
{
    // A line holds the box id, then left, top, width and height, and ends with CR LF.
    QString map = QStringLiteral("7;10;20;200;100\r\n72;30;40;300;150\r\n");
    map = PutMapLine(map, 72, QStringLiteral("50;60;310;160"));
    // Id 9 has no line yet, so its line is added at the end, whereas 72 was rewritten where it
    // stood.
    map = PutMapLine(map, 9, QStringLiteral("1;2;3;4"));
    EXPECT_EQ(map, QStringLiteral("7;10;20;200;100\r\n72;50;60;310;160\r\n9;1;2;3;4\r\n"));
    // "7;" is not the line of 72, nor "72;" of 7.
    EXPECT_EQ(MapLineRest(map, 7), QStringLiteral("10;20;200;100"));
    // "72;" ends in "2;", so a plain substring search would hand box 2 the layout of box 72. The
    // id has to match from the start of a line.
    EXPECT_EQ(MapLineRest(map, 2), QString());
    // QString compares null and empty as equal, so the line above can't tell them apart; this one
    // pins down that a missing line gives a null string.
    EXPECT_TRUE(MapLineRest(map, 2).isNull());
}

TEST(PointStateLayoutText, StoredBoundsNeedFourNumbersAndASize)
{
    const QString map = QStringLiteral("1;10;20;200;100\n2;10;20;0;100\n3;10;20;200;-5\n4;x;20;200;100\n5;10;20\n");
    TBoxBounds b;
    EXPECT_TRUE(StoredBounds(map, 1, b));
    EXPECT_EQ(b, (TBoxBounds{10, 20, 200, 100}));
    for (int id : {2, 3, 4, 5, 6})
        EXPECT_FALSE(StoredBounds(map, id, b)) << id;
    // The text is written in the order in which it is read, so saved bounds can be loaded again.
    // The id is not part of it; PutMapLine takes that separately.
    EXPECT_EQ(BoundsText(TBoxBounds{10, 20, 200, 100}), QStringLiteral("10;20;200;100"));
}

TEST(PointStateLayoutText, UnplacedBoxesFillAGridOverTheWindowWithoutOverlapping)
{
    struct Case {
        int count, width, height;
        // The expected columns are given by hand and not worked out by the grid's own formula, so
        // a change to that formula shows up here.
        int columns; // expected grid
    };
    // 1203 by 611 gives cells of 401 by 203, which are no multiples of ten, so that case exercises
    // the rounding. Forty boxes in 800 by 500 crowd the window: seven columns and six rows leave
    // cells of about 114 by 83.
    for (const Case& c : {Case{1, 1000, 600, 1}, Case{5, 1000, 600, 3}, Case{9, 1203, 611, 3}, Case{12, 1600, 900, 4},
                          Case{40, 800, 500, 7}}) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<TBoxBounds> boxes;
        for (int i = 0; i < c.count; ++i)
            boxes.push_back(GridBounds(i, c.count, c.width, c.height));
        for (size_t i = 0; i < boxes.size(); ++i) {
            const TBoxBounds& b = boxes[i];
            // Dragging also works in steps of ten, so a box placed by the grid starts on the same
            // raster as one placed by hand.
            for (int v : {b.left, b.top, b.width, b.height})
                EXPECT_EQ(v % 10, 0) << v;
            // The least size holds even when the cells would be smaller, which is why a crowded
            // board may grow past the window.
            EXPECT_GE(b.width, kGridMinBoxWidth);
            EXPECT_GE(b.height, kGridMinBoxHeight);
            // A QRect made from a width ends one pixel before left + width, so boxes that merely
            // touch do not count as overlapping.
            const QRect r(b.left, b.top, b.width, b.height);
            // Starting at i + 1 compares each pair once and keeps a box from being compared with
            // itself.
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(r.intersects(QRect(boxes[j].left, boxes[j].top, boxes[j].width, boxes[j].height)))
                    << i << " and " << j;
        }
        // The first row holds the expected number of columns.
        EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [&](const TBoxBounds& b) { return b.top == boxes[0].top; }),
                  std::min(c.columns, c.count));
        // A board that fits stays inside the window; a larger one scrolls.
        const int rows = (c.count + c.columns - 1) / c.columns;
        // The limits below apply only when a cell can hold a box of the least size and a gap of
        // ten. The row count is rounded up: 5 boxes in 3 columns give (5 + 2) / 3 = 2 rows.
        if (c.width / c.columns >= kGridMinBoxWidth + 10 && c.height / rows >= kGridMinBoxHeight + 10)
            for (const TBoxBounds& b : boxes) {
                EXPECT_LE(b.left + b.width, c.width);
                EXPECT_LE(b.top + b.height, c.height);
            }
    }
    // One box alone takes the window less its margin.
    EXPECT_EQ(GridBounds(0, 1, 1000, 600), (TBoxBounds{10, 10, 990, 590}));
}

TEST(PointStateLayoutText, ColoursAndIdListsReadOnlyWhatIsWellFormed)
{
    const QString colours = QStringLiteral("1;255\n2;blue\n");
    EXPECT_EQ(StoredColor(colours, 1, 0xFFFFFF), 255);
    EXPECT_EQ(StoredColor(colours, 2, 0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(StoredColor(colours, 3, 0xFFFFFF), 0xFFFFFF);
    // The ids are pasted into a statement: anything but a whole number goes.
    EXPECT_EQ(WholeNumberLines(QStringLiteral("1\r\n 2 \n1) or 1=1 --\n\n3x\n99999999999\n-4\n")),
              (QStringList{"1", "2", "-4"}));
}

// ---- Statements

TEST(PointStateStatements, MachinesJoinTheUserAndFilterOnlyWhereAsked)
{
    TPointStateOptions o;
    // The login is matched without regard to case: ADMIN here and admin further down both give a
    // statement without the access conditions.
    const QString admin = PointStateVmSql(o, QStringLiteral("ADMIN"), 1);
    EXPECT_TRUE(admin.contains(QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = 1 left join")));
    EXPECT_FALSE(admin.contains(QStringLiteral("tbUserFirm")));
    EXPECT_FALSE(admin.contains(QStringLiteral("S.id in(")));
    EXPECT_TRUE(admin.endsWith(QStringLiteral(" order by P.name, Main.name ")));

    // An ordinary login is held to both tables: its firm must be open to it, and its machines are
    // looked up by user. The user id 7 has to appear in each subquery.
    const QString user = PointStateVmSql(o, QStringLiteral("petrova"), 7);
    EXPECT_TRUE(user.contains(QStringLiteral("tbUserFirm where user_id = 7 and firm_id = S.firm_id and hasAccess = 1")));
    EXPECT_TRUE(user.contains(QStringLiteral("tbUserVm where user_id = 7 and vm_id = Main.id")));

    o.filterBySubdivision = true;
    // A filter switched on with no ids chosen adds no condition. An empty "in()" would not be
    // valid SQL, so this case has to show the whole board.
    EXPECT_FALSE(PointStateVmSql(o, QStringLiteral("admin"), 1).contains(QStringLiteral(" And S.id in(")));
    o.filterSubdivisionIds = {QStringLiteral("2"), QStringLiteral("3")};
    // Grouping changes the sort order too: subdivision names come first, then the points and
    // machines within them.
    o.groupByPoint = false;
    const QString filtered = PointStateVmSql(o, QStringLiteral("admin"), 1);
    EXPECT_TRUE(filtered.contains(QStringLiteral("coalesce(P.isDeleted, 0) = 0 And S.id in(2,3) order by S.name, P.name, Main.name ")));
    // The ids stay in the options while the filter is off and must not reach the statement; the
    // switch alone decides.
    o.filterBySubdivision = false;
    EXPECT_FALSE(PointStateVmSql(o, QStringLiteral("admin"), 1).contains(QStringLiteral("S.id in(")));
}

TEST(PointStateStatements, SalesAndEmployeesOnlyForShownLines)
{
    TPointStateOptions o;
    // With none of these lines shown there is nothing to ask, and an empty text says so. The
    // employee statement is empty as well, because the operator options are off by default.
    o.showLastLoading = o.showLastSale = o.showTodaySale = o.showYesterdaySale = false;
    EXPECT_TRUE(PointStateSaleSql(o).isEmpty());
    EXPECT_TRUE(PointStateEmployeeSql(o).isEmpty());
    o.showYesterdaySale = true;
    const QString yesterday = PointStateSaleSql(o);
    // The machine id leads the select and is also the group key, so the result has one row per
    // machine.
    EXPECT_TRUE(yesterday.startsWith(QStringLiteral("select Main.vm_id ")));
    EXPECT_TRUE(yesterday.contains(QStringLiteral("yesterday_quantity")));
    // A day difference of exactly 1 picks yesterday's documents by the database server's clock.
    EXPECT_TRUE(yesterday.contains(QStringLiteral("{F DateDiff(DAY, Main.docDate, cast('now' as timeStamp)) = 1}")));
    EXPECT_FALSE(yesterday.contains(QStringLiteral("today_amount")));
    EXPECT_FALSE(yesterday.contains(QStringLiteral("lastLoadingDt")));
    EXPECT_TRUE(yesterday.endsWith(QStringLiteral("from tbDocVmService Main where Main.isActual = 1 group by Main.vm_id ")));
    o.showLastLoading = true;
    const QString both = PointStateSaleSql(o);
    // The position in the select does not follow the order of switching on: loading was enabled
    // second and still comes first.
    EXPECT_LT(both.indexOf(QStringLiteral("lastLoadingDt")), both.indexOf(QStringLiteral("yesterday_quantity")));
    EXPECT_TRUE(both.contains(QStringLiteral("Main.vmServiceKind_id in (2, 4)")));
    // Showing the phone alone is enough to need the employees. The "?" takes the day that is
    // compared with the two dates of a period.
    o.showOperatorPhone = true;
    EXPECT_TRUE(PointStateEmployeeSql(o).contains(QStringLiteral("? between beg_date and end_date")));
}

// ---- Today's operator

TEST(PointStateOperator, DayOperatorElseDefaultDroppedWhenAbsentOrOnLeave)
{
    // The last field marks an employee on leave, and the hash key is the employee id that the
    // point rows refer to.
    QHash<int, TPsEmployeeRow> e;
    e.insert(1, {QStringLiteral("Один"), QStringLiteral("+1"), false});
    e.insert(2, {QStringLiteral("Два"), QStringLiteral("+2"), false});
    e.insert(3, {QStringLiteral("Три"), QStringLiteral("+3"), true}); // on leave
    TPsPointRow p;
    p.operator1 = 1;
    // The array counts from 0 and weekdays from 1, so Saturday, day 6, is entry 5. A set entry
    // replaces operator1 for that day.
    p.operator1Day[5] = 3; // Saturday: on leave
    p.operator1Day[6] = 9; // Sunday: no such employee
    // operator2 steps in when the day's choice can't be used. Saturday gives 3, on leave, and
    // Sunday gives 9, unknown, so both end at 2. operator1 is not tried again, though employee 1
    // is available. Monday has no entry of its own and takes operator1.
    p.operator2 = 2;
    struct Case {
        int weekday;
        const char* name;
    } cases[] = {{1, "Один"}, {6, "Два"}, {7, "Два"}};
    for (const Case& c : cases)
        EXPECT_EQ(OperatorOfToday(p, c.weekday, e).name, QString::fromUtf8(c.name)) << c.weekday;
    EXPECT_EQ(OperatorOfToday(p, 1, e).phone, QStringLiteral("+1"));
    p.operator2 = 3;
    EXPECT_TRUE(OperatorOfToday(p, 6, e).name.isEmpty());
    TPsPointRow none;
    EXPECT_TRUE(OperatorOfToday(none, 3, e).name.isEmpty());
}

// ---- The model

struct PointStateModel : ::testing::Test {
    TPsReference ref;
    TPointStateOptions o;
    QDate today{2026, 12, 16}; // a Wednesday
    void SetUp() override
    {
        // Both points below belong to subdivision 2, and point 10 comes first in the reference.
        // The subdivision test relies on that order.
        ref.subdivisions = {{1, QStringLiteral("Центр"), QStringLiteral("руб.")}, {2, QStringLiteral("Вокзалы"), QStringLiteral("USD")}};
        TPsPointRow a;
        a.id = 10;
        a.name = QStringLiteral("Точка А");
        a.subdivisionId = 2;
        a.operator1 = 5;
        TPsPointRow b;
        b.id = 11;
        b.name = QStringLiteral("Точка Б");
        b.subdivisionId = 2;
        b.operator1 = 6;
        ref.points = {a, b};
        ref.employees.insert(5, {QStringLiteral("Пятый"), QStringLiteral("+5"), false});
        ref.employees.insert(6, {QStringLiteral("Шестой"), QStringLiteral("+6"), false});
    }
    // The defaults describe a machine without error text, error flag or disconnection time. disc
    // is a day number with the time as its fraction; 0 means that no time is known.
    static TPsVmRow vm(int id, int point, int sub, int image, const char* err = "", int hasError = 0, double disc = 0)
    {
        TPsVmRow r;
        r.id = id;
        r.pointId = point;
        r.point = point == 10 ? QStringLiteral("Точка А") : QStringLiteral("Точка Б");
        r.subdivisionId = sub;
        r.imageIndex = image;
        r.errDescr = QString::fromUtf8(err);
        r.hasVmError = hasError;
        r.disconnectionTm = disc;
        r.name = QStringLiteral("ТА %1").arg(id);
        return r;
    }
    // The options are read at the call, so a test changes o before building. A null sales pointer
    // means that there are no sales to add. The callback gives every box the same bounds, since
    // layout plays no part in these tests.
    QVector<TContainerInfo> build(const QVector<TPsVmRow>& vms, const QHash<int, TPsSaleRow>* sales)
    {
        QVector<TContainerInfo> out;
        BuildPointStateModel(out, vms, sales, o, ref, today, [](TContainerInfo& c) { c.bounds = {10, 10, 100, 50}; });
        return out;
    }
};

TEST_F(PointStateModel, FlagsGiveTheStateColourAndANeverReportedTerminalIsNotBlue)
{
    const QVector<TContainerInfo> c = build({vm(1, 10, 2, 0), vm(2, 10, 2, 1, "", 0, 0), // never reported
                                             vm(3, 11, 2, 9, "Мало стаканов", 0, 46000.5),
                                             vm(4, 11, 2, 0)},
                                            nullptr);
    ASSERT_EQ(c.size(), 2);
    // Machine 2 has the same image index as the blue case below but no disconnection time, and so
    // leaves its box green.
    EXPECT_EQ(c[0].stateColor, pointStateColor::Green);
    // Point 11 has a warning and a machine off line at once. The warning wins the colour, while
    // hasDisconnected still records the other.
    EXPECT_EQ(c[1].stateColor, pointStateColor::Olive);
    EXPECT_TRUE(c[1].hasDisconnected);
    EXPECT_TRUE(c[1].tiles[0].warning);
    EXPECT_FALSE(c[1].tiles[0].hasError);
    // The never-reported machine shows the off-line icon and, with nothing to
    // tell, keeps its name in the state phase.
    const TVMInfo& never = c[0].tiles[1];
    EXPECT_EQ(never.type, 1);
    EXPECT_EQ(never.disconnectionTm, 0);
    EXPECT_TRUE(TileStateText(never, today).isEmpty());
    const QVector<TContainerInfo> blue = build({vm(5, 10, 2, 1, "", 0, 46000.5)}, nullptr);
    EXPECT_EQ(blue[0].stateColor, pointStateColor::Blue);
    // The error flag outranks the disconnection time that the same machine carries.
    const QVector<TContainerInfo> red = build({vm(5, 10, 2, 3, "Нет воды", 1, 46000.5)}, nullptr);
    EXPECT_EQ(red[0].stateColor, pointStateColor::Red);
}

TEST_F(PointStateModel, ANeverReportedMachineIsHealthyForTheTileRule)
{
    // With "Исправные ТА" off it gets no tile, as a working one would, unless
    // it has an error text.
    o.showVmOk = false;
    const QVector<TContainerInfo> c = build({vm(1, 10, 2, 1), vm(2, 10, 2, 9, "Нет воды")}, nullptr);
    ASSERT_EQ(c.size(), 1);
    // The machine without a tile is still counted, so the number of tiles can't stand in for
    // machineCount.
    EXPECT_EQ(c[0].machineCount, 2);
    ASSERT_EQ(c[0].tiles.size(), 1);
    EXPECT_EQ(c[0].tiles[0].id, 2);
    EXPECT_FALSE(c[0].hasDisconnected);
    // An error text without the error flag is only a warning, hence olive and not red.
    EXPECT_EQ(c[0].stateColor, pointStateColor::Olive);
    EXPECT_EQ(TileStateText(c[0].tiles[0], today), QStringLiteral("Нет воды"));
}

TEST_F(PointStateModel, HealthyMachinesWithoutTilesStillCountAndSell)
{
    o.showVmOk = false;
    QHash<int, TPsSaleRow> sales;
    // The fields are last loading, last sale, today's quantity and amount, then yesterday's
    // quantity and amount.
    sales.insert(1, {46000.25, 46001.5, 3, 150.0, 2, 80.0});
    sales.insert(2, {46000.75, 46000.5, 1, 50.5, 0, 0});
    const QVector<TContainerInfo> c = build({vm(1, 10, 2, 0), vm(2, 10, 2, 8, "Мало сдачи")}, &sales);
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].machineCount, 2);
    ASSERT_EQ(c[0].tiles.size(), 1);
    EXPECT_EQ(c[0].tiles[0].id, 2);
    // Sums run over both machines, although only the second has a tile: 3 + 1 = 4 and 150 + 50.5 =
    // 200.5.
    EXPECT_EQ(c[0].todayQuantity, 4);
    EXPECT_DOUBLE_EQ(c[0].todayAmount, 200.5);
    EXPECT_EQ(c[0].yesterdayQuantity, 2);
    // The times are maxima taken separately: the latest loading, 46000.75, is machine 2's and the
    // latest sale, 46001.5, machine 1's.
    EXPECT_DOUBLE_EQ(c[0].lastLoading, 46000.75);
    EXPECT_DOUBLE_EQ(c[0].lastSale, 46001.5);
    // A line switched off adds nothing.
    o.showTodaySale = false;
    o.showLastSale = false;
    const QVector<TContainerInfo> off = build({vm(1, 10, 2, 0)}, &sales);
    EXPECT_EQ(off[0].todayQuantity, 0);
    EXPECT_EQ(off[0].lastSale, 0);
    EXPECT_EQ(off[0].yesterdayQuantity, 2);
}

TEST_F(PointStateModel, BySubdivisionNamesCarryThePointAndTheOperatorOfItsFirstPoint)
{
    o.groupByPoint = false;
    o.showOperator = true;
    // The machine of point 11 comes first on purpose. The operator must follow the order of points
    // in the reference; going by the first machine row would give employee 6.
    const QVector<TContainerInfo> c = build({vm(1, 11, 2, 0), vm(2, 10, 2, 0), vm(3, 10, 7, 0)}, nullptr);
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].name, QStringLiteral("Вокзалы"));
    EXPECT_EQ(c[0].currency, QStringLiteral("USD"));
    EXPECT_EQ(c[0].tiles[0].name, QStringLiteral("Точка Б, ТА 1"));
    EXPECT_EQ(c[0].operatorName, QStringLiteral("Пятый")); // of point 10, the first of the subdivision
    EXPECT_EQ(c[0].machineCount, 2);
    // A subdivision the reference does not know: a box without a name.
    EXPECT_EQ(c[1].id, 7);
    EXPECT_TRUE(c[1].name.isEmpty());
    // Both tile names have 13 characters, and on a tie the first keeps its place.
    EXPECT_EQ(c[0].longestNameIndex, 0);
}

// ---- Texts

TEST(PointStateTexts, TimesAndSales)
{
    const QDate today(2026, 12, 16);
    const double now = TJValue::fromDateTime(QDateTime(today, QTime(9, 5))).toDays();
    // This is only about nine hours before the other time but on another date. The calendar day
    // decides between clock time and date, not the hours passed.
    const double before = TJValue::fromDateTime(QDateTime(today.addDays(-1), QTime(23, 59))).toDays();
    EXPECT_EQ(PointStateTimeText(0, today), QStringLiteral("-"));
    EXPECT_EQ(PointStateTimeText(now, today), QStringLiteral("09:05"));
    EXPECT_EQ(PointStateTimeText(before, today), QStringLiteral("15.12.2026"));
    // The quantity alone decides on the dash; the amount of 10 is ignored.
    EXPECT_EQ(PointStateSalesText(0, 10, QStringLiteral("руб.")), QStringLiteral("-"));
    // Only the two ends of the text are compared, which leaves the decimal separator open. A whole
    // amount, as in the last check, is shown without decimals.
    EXPECT_TRUE(PointStateSalesText(3, 150.5, QStringLiteral("руб.")).startsWith(QStringLiteral("3 (150")));
    EXPECT_TRUE(PointStateSalesText(3, 150.5, QStringLiteral("руб.")).endsWith(QStringLiteral("5 руб.)")));
    EXPECT_EQ(PointStateSalesText(2, 80, QStringLiteral("USD")), QStringLiteral("2 (80 USD)"));
}

TEST(PointStateTexts, LongNamesAreCutWithDotsButNeverBelowFourCharacters)
{
    // Ten pixels a character make the limits easy to count. The first name has 8 characters and
    // just fits in 80; for 100 there is room for 7 characters and three dots.
    const auto width = [](const QString& t) { return int(t.size()) * 10; };
    EXPECT_EQ(CutContainerName(QStringLiteral("Короткое"), 80, width), QStringLiteral("Короткое"));
    EXPECT_EQ(CutContainerName(QStringLiteral("Бизнес-центр Тверской"), 100, width), QStringLiteral("Бизнес-..."));
    // Even with no width at all, one letter and the dots remain, so the result may be wider than
    // the limit.
    EXPECT_EQ(CutContainerName(QStringLiteral("Бизнес-центр Тверской"), 0, width), QStringLiteral("Б..."));
}

TEST(PointStateTexts, StateTextOfATile)
{
    const QDate today(2026, 12, 16);
    TVMInfo t;
    EXPECT_TRUE(TileStateText(t, today).isEmpty());
    t.errorText = QStringLiteral("Нет воды");
    EXPECT_EQ(TileStateText(t, today), QStringLiteral("Нет воды"));
    t.disconnectionTm = TJValue::fromDateTime(QDateTime(today, QTime(8, 30))).toDays();
    EXPECT_EQ(TileStateText(t, today), QStringLiteral("Нет воды. Отсоединён 08:30"));
    t.errorText = QStringLiteral("Нет воды.");
    // A text that already ends in a full stop gets no second one before the off-line part.
    EXPECT_EQ(TileStateText(t, today), QStringLiteral("Нет воды. Отсоединён 08:30"));
    t.errorText.clear();
    EXPECT_EQ(TileStateText(t, today), QStringLiteral("Отсоединён 08:30"));
    EXPECT_EQ(TileStateColor(1), QColor(0, 0, 0xFF));
    EXPECT_EQ(TileStateColor(3), QColor(0xFF, 0, 0));
    EXPECT_EQ(TileStateColor(9), QColor(0x80, 0x80, 0));
    EXPECT_EQ(TileStateColor(11), QColor(0x80, 0x80, 0x80));
}

// ---- Tiles: a font whose "1" is size wide and 2 × size high, names of
// nameChars characters.
TTileMetrics fakeMetrics(int nameChars)
{
    // Each callback takes a font size and answers in pixels. Growing in step with the size, they
    // let the expected layouts be worked out by hand.
    TTileMetrics m;
    m.height = [](int size) { return 2 * size; };
    m.oneWidth = [](int size) { return size; };
    m.longestWidth = [nameChars](int size) { return nameChars * size; };
    return m;
}

TEST(PointStateTiles, NothingOrGreyWhenThereIsNoRoom)
{
    // The arguments are the box width, the top and bottom of the tile area, and the number of
    // tiles. Zero columns means nothing to draw, either for lack of height or for lack of tiles.
    EXPECT_EQ(LayoutTiles(200, 50, 50, 3, fakeMetrics(6)).columns, 0);
    EXPECT_EQ(LayoutTiles(200, 10, 100, 0, fakeMetrics(6)).columns, 0);
    // 198 × 20 / 8 = 495 square pixels a tile.
    EXPECT_TRUE(LayoutTiles(200, 10, 30, 8, fakeMetrics(6)).grey);
    // One tile fewer gives 198 × 20 / 7, about 566 square pixels each, which is enough. The limit
    // lies between that and 495.
    EXPECT_FALSE(LayoutTiles(200, 10, 30, 7, fakeMetrics(6)).grey);
}

TEST(PointStateTiles, ColumnsFontAndHitRectangles)
{
    // Names 12 "1"s wide: wide = 6. Aspects 30.1, 7.5, 3.3 for 1, 2, 3
    // columns: only the search down to half of wide takes 3.
    const TTilesLayout l = LayoutTiles(602, 100, 220, 6, fakeMetrics(12));
    EXPECT_FALSE(l.grey);
    EXPECT_EQ(l.columns, 3);
    EXPECT_EQ(l.rows, 2);
    // Two pixels of the width go to the frame: 600 / 3 = 200. The height is (220 - 100) / 2 = 60.
    EXPECT_DOUBLE_EQ(l.cellWidth, 200.0);
    EXPECT_DOUBLE_EQ(l.cellHeight, 60.0);
    // The height allows size 20 (40 = round(60 × 2/3)); the name and two
    // heights must fit 200: 16 × size, so 12.
    EXPECT_EQ(l.fontSize, 12);
    // s is the side of the icon, twice the font size. Centred in its cell it starts at 100 + (60 -
    // 24) / 2 = 118.
    EXPECT_EQ(l.s, 24);
    ASSERT_EQ(l.hits.size(), 6);
    // Column by column: tiles 0 and 1 in the first column, 2 starts the second.
    EXPECT_EQ(l.icons[0], QRect(QPoint(12, 118), QPoint(36, 142)));
    EXPECT_EQ(l.texts[0].left(), 48);
    // The hit area spans icon and name up to the cell's right edge, so a click on either finds the
    // tile.
    EXPECT_EQ(l.hits[0], QRect(QPoint(12, 118), QPoint(200, 142)));
    EXPECT_EQ(l.hits[1].top(), 178);
    EXPECT_EQ(l.hits[2], QRect(QPoint(212, 118), QPoint(400, 142)));
    // Tile 5 is in column 5 / 2 = 2 and row 5 % 2 = 1, so it starts at 2 × 200 + 12 = 412 and 118
    // + 60 = 178.
    EXPECT_EQ(l.hits[5], QRect(QPoint(412, 178), QPoint(600, 202)));
}

TEST(PointStateTiles, OneColumnWhenNoSearchSucceeds)
{
    // Here wide is 10. One column has an aspect of about 16 and two of about 4, which skips the
    // range from 5 to 10, so a single column is the fallback.
    const TTilesLayout l = LayoutTiles(402, 0, 100, 4, fakeMetrics(20));
    EXPECT_EQ(l.columns, 1);
    EXPECT_EQ(l.rows, 4);
    // Cells are 25 high and round(25 × 2/3) = 17 allows size 8. The second tile starts at 25 + (25
    // - 16) / 2 = 29.5, rounded to 30.
    EXPECT_EQ(l.fontSize, 8);
    EXPECT_EQ(l.hits[1].top(), 30);
}

TEST(PointStateTiles, ANarrowCellShrinksTheFontToTheName)
{
    const TTilesLayout l = LayoutTiles(102, 0, 100, 1, fakeMetrics(10));
    EXPECT_EQ(l.columns, 1);
    // round(100 × 2/3) = 67 allows size 33, but 10 × size + 4 × size must stay within 100: 7.
    EXPECT_EQ(l.fontSize, 7);
}

// ---- Zoom

TEST(PointStateZoom, TextsOfTheZoomBox)
{
    // The two numbers passed below are the current zoom, 75, and the fitting zoom, 230. Text
    // without a number keeps the current zoom, percent signs are dropped wherever they stand, and
    // numbers are held between 10 and 400.
    struct Case {
        const char* text;
        int zoom;
    } cases[] = {{"abc", 75}, {"1000", 400}, {"5%", 10}, {"150%", 150}, {"%1%2%0", 120}, {"", 75}, {"Вписать", 230}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoomFromText(QString::fromUtf8(c.text), 75, 230), c.zoom) << c.text;
}

TEST(PointStateZoom, FitZoomShowsEveryBoxWithAMargin)
{
    EXPECT_EQ(FitZoom({}, 800, 600), 100);
    EXPECT_EQ(ZoomFromText(QStringLiteral("Вписать"), 75, FitZoom({}, 800, 600)), 100);
    // R = 390, B = 190: 800 / 400 × 100 = 200, 600 / 200 × 100 = 300.
    EXPECT_EQ(FitZoom({{10, 10, 100, 100}, {200, 40, 190, 150}}, 800, 600), 200);
    // The right edge is 2000, so 800 / 2010 × 100 = 39.8. It is cut to 39, because at 40 the board
    // would need 804 pixels.
    EXPECT_EQ(FitZoom({{10, 10, 1990, 100}}, 800, 600), 39);
}

// ---- Mouse

TEST(PointStateMouse, CursorZonesAndGrabbedEdges)
{
    // The edge zone is five pixels deep: in a box 200 wide, x from 0 to 4 is the left edge and x
    // from 195 the right one. The points at 4, 5, 194 and 195 stand on both sides of these limits.
    struct Case {
        int x, y;
        Qt::CursorShape cursor;
    } cases[] = {
        {0, 0, Qt::SizeFDiagCursor},    {195, 95, Qt::SizeFDiagCursor}, {196, 4, Qt::SizeBDiagCursor},
        {4, 96, Qt::SizeBDiagCursor},   {4, 50, Qt::SizeHorCursor},     {195, 50, Qt::SizeHorCursor},
        {100, 4, Qt::SizeVerCursor},    {100, 95, Qt::SizeVerCursor},   {5, 5, Qt::ArrowCursor},
        {194, 94, Qt::ArrowCursor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoneCursor(c.x, c.y, 200, 100), c.cursor) << c.x << "," << c.y;
    const TEdgeFlags corner = PressEdges(196, 96, 200, 100);
    EXPECT_TRUE(corner.right && corner.bottom && !corner.left && !corner.top);
    // No edge grabbed means that the drag moves the whole box.
    EXPECT_FALSE(PressEdges(5, 5, 200, 100).any());
}

TEST(PointStateMouse, DraggingMovesAndResizesWithinTheClamps)
{
    const TBoxBounds start{100, 100, 200, 100};
    // The edges are left, top, right, bottom; p is the pointer now and q where it was pressed,
    // both within the box. A move adds p - q and rounds to ten: 100 + 37 becomes 140, 100 + 13
    // becomes 110. A right or bottom edge takes the pointer's own position, so 263 gives width
    // 260. A left edge keeps the right one at 300: pulled too far, it stops at 200 with the least
    // width, 100.
    struct Case {
        const char* what;
        TEdgeFlags edges;
        QPoint p, q;
        TBoxBounds result;
    } cases[] = {
        {"move", {}, {57, 33}, {20, 20}, {140, 110, 200, 100}},
        {"move up and left, clamped", {}, {0, 0}, {150, 150}, {10, 10, 200, 100}},
        {"right edge", {false, false, true, false}, {263, 50}, {198, 50}, {100, 100, 260, 100}},
        {"right edge too narrow", {false, false, true, false}, {40, 50}, {198, 50}, {100, 100, 100, 100}},
        {"bottom edge too low", {false, false, false, true}, {50, 20}, {50, 98}, {100, 100, 200, 50}},
        {"left edge right keeps the right edge", {true, false, false, false}, {52, 50}, {2, 50}, {150, 100, 150, 100}},
        {"left edge past the least width", {true, false, false, false}, {182, 50}, {2, 50}, {200, 100, 100, 100}},
        {"top edge up", {false, true, false, false}, {50, -38}, {50, 2}, {100, 60, 200, 140}},
        {"corner", {false, false, true, true}, {246, 132}, {198, 98}, {100, 100, 250, 130}},
    };
    for (const Case& c : cases) {
        // DragBounds changes the bounds in place, so each case needs a fresh copy.
        TBoxBounds b = start;
        EXPECT_TRUE(DragBounds(b, c.edges, c.p, c.q)) << c.what;
        EXPECT_EQ(b, c.result) << c.what << ": " << b.left << ";" << b.top << ";" << b.width << ";" << b.height;
    }
    TBoxBounds b = start;
    // Four pixels on both axes change nothing and return false, which keeps a slightly shaky click
    // from moving the box. Five on one axis are enough.
    EXPECT_FALSE(DragBounds(b, {}, {24, 24}, {20, 20}));
    EXPECT_EQ(b, start);
    EXPECT_TRUE(DragBounds(b, {}, {25, 20}, {20, 20}));
}

TEST(PointStateMouse, DoubleClickRule)
{
    // 500 milliseconds still count, 501 do not. The distance is judged on each axis and in both
    // directions: 9 pixels pass, 10 fail. A false second argument refuses the pair however quick
    // and close the clicks are.
    EXPECT_TRUE(IsDoubleClick(500, true, {19, 19}, {10, 10}));
    EXPECT_FALSE(IsDoubleClick(501, true, {10, 10}, {10, 10}));
    EXPECT_FALSE(IsDoubleClick(100, false, {10, 10}, {10, 10}));
    EXPECT_FALSE(IsDoubleClick(100, true, {20, 10}, {10, 10}));
    EXPECT_FALSE(IsDoubleClick(100, true, {10, 0}, {10, 10}));
}

} // namespace
