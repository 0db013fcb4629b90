// The pages under the service plan without a window or a server: which page
// shows and comes to the front for each focus, the task log kept in front on
// a stepped clock, the document list of a point and day built from the
// plan's tables, and how a line of the task log is drawn.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/InterfaceLocale.h"
#include "core/wire/JValue.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDocList.h"
#include "logistics/plan/ServiceShedulePages.h"
#include "logistics/tests/ServiceShedulePlanKit.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace zx;
using namespace zx::test;

namespace {

using TPages = TServiceShedulePages;

// ---- Page selection

struct TPageCase {
    const char* what;
    bool hasRow, groupRow, dayColumn, vmColumn;
    // Indexed by page: the subdivision is first, the documents third and the task log last.
    std::array<bool, spPageCount> visible; // after
    // The page to bring forward, or -1 to leave the front as it is.
    int front;
};

// Only the focus comes from the case. The active page is not the log and no task is set as
// started, so the hold on the log plays no part here.
TPages::TInput detPageInput(const TPageCase& c)
{
    TPages::TInput in;
    in.hasRow = c.hasRow;
    in.groupRow = c.groupRow;
    in.dayColumn = c.dayColumn;
    in.vmColumn = c.vmColumn;
    in.active = spSubdivision;
    return in;
}

// A group row wins over the column: the second case has a day column and still shows the
// subdivision alone. For a point's row the column decides the front, and only a day column adds
// the documents.
TEST(ServiceSheduleDetailPages, FollowTheFocusedRowAndColumn)
{
    const TPageCase cases[] = {
        {"group row", true, true, false, false, {true, false, false, false, false}, spSubdivision},
        {"group row on a day", true, true, true, false, {true, false, false, false, false}, spSubdivision},
        {"point row on its name", true, false, false, false, {true, true, false, true, false}, spPoint},
        {"point row on a day", true, false, true, false, {true, true, true, true, false}, spDoc},
        {"point row on vm_ok or vm_cnt", true, false, false, true, {true, true, false, true, false}, spVM},
        {"empty plan", false, false, false, false, {false, false, false, false, false}, -1},
    };
    for (const TPageCase& c : cases) {
        TPages::TInput in = detPageInput(c);
        // The four pages that follow the row start visible and the log hidden. A false among the
        // first four therefore means that select() turned the page off, while the log's own flag
        // comes out as it went in.
        in.visible = {true, true, true, true, false};
        const TPages::TChoice choice = TPages::select(in);
        EXPECT_EQ(choice.visible, c.visible) << c.what;
        EXPECT_EQ(choice.front, c.front) << c.what;
    }
}

// The input has no row. The log is visible beforehand, and this alone makes the front differ from
// the "empty plan" case above, where nothing is left to show and the answer is -1.
TEST(ServiceSheduleDetailPages, AnEmptyPlanLeavesTheTaskLogInFront)
{
    TPages::TInput in;
    in.visible = {true, true, true, true, true};
    in.active = spPoint;
    const TPages::TChoice choice = TPages::select(in);
    EXPECT_EQ(choice.visible, (std::array<bool, spPageCount>{false, false, false, false, true}));
    EXPECT_EQ(choice.front, spStepLog);
}

// One input is changed step by step, so each check differs from the one before only by the fields
// set just above it. The focus stays on a day throughout, which makes spDoc the answer whenever
// nothing holds the log.
TEST(ServiceSheduleDetailPages, TheStartedTaskLogStaysUntilThreeSecondsAfterItWasSeenIdle)
{
    TPages::TInput in;
    in.hasRow = true;
    in.dayColumn = true;
    in.visible = {true, true, true, true, true};
    in.active = spStepLog;
    in.taskStarted = true;
    in.nowMs = 1'000'000;
    // Running: the log keeps the front whatever is focused, the pages still
    // follow the row.
    TPages::TChoice choice = TPages::select(in);
    // -1 means that the front is not touched, and since the log is the active page, it stays in
    // front.
    EXPECT_EQ(choice.front, -1);
    EXPECT_TRUE(choice.visible[spDoc]);
    // Seen idle: three seconds more, then the normal choice.
    in.taskFinishedMs = in.nowMs;
    // The limit belongs to the hold: with the task seen idle at 1'000'000, the log is still held
    // at exactly kLogPinMs later and released one millisecond after that.
    in.nowMs += TPages::kLogPinMs;
    EXPECT_EQ(TPages::select(in).front, -1) << "exactly 3 s after";
    in.nowMs += 1;
    EXPECT_EQ(TPages::select(in).front, spDoc);
    // The user looked at another page: nothing holds it.
    in.taskFinishedMs = 0;
    // The finish time is back to 0, so the task counts as running again. Only the active page
    // differs from the first check: the log is held just while it is the one being looked at.
    in.active = spVM;
    EXPECT_EQ(TPages::select(in).front, spDoc);
    // Without a started task the log page is only a page.
    in.active = spStepLog;
    // The log is active again but no task was started, which is enough to drop the hold.
    in.taskStarted = false;
    EXPECT_EQ(TPages::select(in).front, spDoc);
}

// ---- The document list

const int kDetDay = DayNumber(QDate(2026, 3, 3));

// A moment is the day number plus the part of the day gone by: 9:30 is 570 minutes, so 570 / 1440
// = 0.3958 is added.
TJValue detAt(int day, int h, int m) { return TJValue::fromDays(day + (h * 60 + m) / 1440.0); }
// A whole number of days, that is, midnight.
TJValue detDate(int day) { return TJValue::fromDays(day); }
// A default value, used for a column that is left empty in a row.
const TJValue kNull;

// Holds the plan's source tables, filled by hand, and the list built from them. The tables need no
// connection, so a test adds just the rows it is about, calls build() and compares rows().
struct DetDocFixture {
    TJTable service, placing, removal, request, trip;
    TJTable doc;

    DetDocFixture()
    {
        // AppendPlanRow gets its values by position, so the order of fields here is the order of
        // values in the tests. It is not the same for each table: this one begins with the point,
        // the placings with the document.
        DefinePlanTable(service, {{"point_id", TFieldType::Integer}, {"docId", TFieldType::Integer},
                            {"docDate", TFieldType::DateTime}, {"docDt", TFieldType::DateTime},
                            {"docNo", TFieldType::String}, {"vmServiceKind", TFieldType::String},
                            {"employee", TFieldType::String}});
        DefinePlanTable(placing, {{"docId", TFieldType::Integer}, {"docNo", TFieldType::String},
                            {"docDt", TFieldType::DateTime}, {"docDate", TFieldType::DateTime},
                            {"point_id", TFieldType::Integer}, {"vm", TFieldType::String},
                            {"location", TFieldType::String}});
        DefinePlanTable(removal, {{"docId", TFieldType::Integer}, {"docNo", TFieldType::String},
                            {"docDt", TFieldType::DateTime}, {"docDate", TFieldType::DateTime},
                            {"point_id", TFieldType::Integer}, {"vm", TFieldType::String},
                            {"warehouse", TFieldType::String}});
        DefinePlanTable(request, {{"docId", TFieldType::Integer}, {"docNo", TFieldType::String},
                            {"docDt", TFieldType::DateTime}, {"docDate", TFieldType::DateTime},
                            {"point_id", TFieldType::Integer}, {"employee", TFieldType::String},
                            {"planned_arrival_dt", TFieldType::DateTime}, {"execDt", TFieldType::DateTime},
                            {"serviceWorkType", TFieldType::String}, {"waybillStatus_id", TFieldType::Integer}});
        // One row for each trip, not for each waybill: docId ties the trips of a waybill together.
        // The count and the three flags at the end say what was done on the trip.
        DefinePlanTable(trip, {{"id", TFieldType::Integer}, {"point_id", TFieldType::Integer},
                         {"trip_no", TFieldType::Integer}, {"planned_vmService_count", TFieldType::Integer},
                         {"planned_arrival_dt", TFieldType::DateTime}, {"real_arrival_dt", TFieldType::DateTime},
                         {"docId", TFieldType::Integer}, {"docNo", TFieldType::String},
                         {"docDt", TFieldType::DateTime}, {"employee", TFieldType::String},
                         {"hasVmPlacing", TFieldType::Integer}, {"hasVmRemoval", TFieldType::Integer},
                         {"hasServiceRequest", TFieldType::Integer}});
    }

    // The result points into this fixture's tables, so it must not outlive the fixture.
    TServiceSheduleSources sources()
    {
        TServiceSheduleSources s;
        s.vmService = &service;
        s.placing = &placing;
        s.removal = &removal;
        s.serviceRequest = &request;
        s.trip = &trip;
        return s;
    }

    void build(int point, int day)
    {
        // The caption function wraps the table's name in angle brackets, so docType in a row shows
        // which table the builder asked a caption for.
        TServiceSheduleDocList::build(doc, point, day, sources(),
                                      [](const QString& table) { return QStringLiteral("<") + table + QLatin1Char('>'); });
    }

    // A plain copy of the columns the tests compare, which stays as it is when doc is built again.
    struct TRowSeen {
        int id;
        int kind;
        int docId;
        QString docType;
        QString note;
    };
    std::vector<TRowSeen> rows()
    {
        std::vector<TRowSeen> seen;
        for (int r = 0; r < doc.recordCount(); ++r) {
            // Rows are read by record, not by moving the cursor. That is why a test can still
            // check afterwards where build() left it.
            const int64_t rec = doc.recordAt(r);
            const auto text = [&](const char* f) { return doc.fieldByName(QLatin1String(f))->valueAt(rec).toString(); };
            seen.push_back({text("id").toInt(), text("table_id").toInt(), text("docId").toInt(), text("docType"),
                            text("note")});
        }
        return seen;
    }
};

// The wanted point is 7. The rows around it differ in one thing each, so a missing filter would
// show as an extra row, and two points on either side check that the search neither starts too
// early nor runs on too far.
TEST(ServiceSheduleDetailDocs, EachSourceInItsOrderWithItsKindCaptionAndNote)
{
    DetDocFixture f;
    // Rows of a smaller point before and a greater one after: passed over.
    AppendPlanRow(f.service, {TJValue(5), TJValue(90), detDate(kDetDay), detAt(kDetDay, 9, 0), TJValue(QStringLiteral("ОБ-90")),
                       TJValue(QStringLiteral("Загрузка")), TJValue(QStringLiteral("Петров"))});
    AppendPlanRow(f.service, {TJValue(7), TJValue(91), detDate(kDetDay), detAt(kDetDay, 9, 30), TJValue(QStringLiteral("ОБ-91")),
                       TJValue(QStringLiteral("Инкассация")), TJValue(QStringLiteral("Иванов"))});
    // The right point on the next day: only the date keeps it out.
    AppendPlanRow(f.service, {TJValue(7), TJValue(92), detDate(kDetDay + 1), detAt(kDetDay + 1, 9, 0),
                       TJValue(QStringLiteral("ОБ-92")), TJValue(QStringLiteral("Загрузка")), kNull});
    AppendPlanRow(f.service, {TJValue(9), TJValue(93), detDate(kDetDay), detAt(kDetDay, 9, 0), TJValue(QStringLiteral("ОБ-93")),
                       TJValue(QStringLiteral("Загрузка")), kNull});
    AppendPlanRow(f.placing, {TJValue(31), TJValue(QStringLiteral("УС-31")), detAt(kDetDay, 10, 0), detDate(kDetDay),
                       TJValue(7), TJValue(QStringLiteral("ТА-1")), TJValue(QStringLiteral("Холл"))});
    AppendPlanRow(f.placing, {TJValue(32), TJValue(QStringLiteral("УС-32")), detAt(kDetDay, 11, 0), detDate(kDetDay),
                       TJValue(7), TJValue(QStringLiteral("ТА-2")), kNull});
    AppendPlanRow(f.removal, {TJValue(41), TJValue(QStringLiteral("СН-41")), detAt(kDetDay, 12, 0), detDate(kDetDay),
                       TJValue(7), TJValue(QStringLiteral("ТА-3")), TJValue(QStringLiteral("Основной"))});
    // Left over are service 91, placings 31 and 32 and removal 41, in this order.
    f.build(7, kDetDay);
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), 4u);
    // Ids are given by the list itself and run on across the sources: the first row has 1 and the
    // removal, from another table, has 4.
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].kind, TServiceSheduleDocList::dkVmService);
    EXPECT_EQ(rows[0].docId, 91);
    EXPECT_EQ(rows[0].docType, QStringLiteral("<tbDocVmService>"));
    EXPECT_EQ(rows[0].note, QStringLiteral("Инкассация"));
    EXPECT_EQ(rows[1].kind, TServiceSheduleDocList::dkVmPlacing);
    EXPECT_EQ(rows[1].docType, QStringLiteral("<tbDocVmPlacing>"));
    EXPECT_EQ(rows[1].note, QStringLiteral("ТА: ТА-1. Местоположение: Холл"));
    EXPECT_EQ(rows[2].note, QStringLiteral("ТА: ТА-2")) << "no location, no second sentence";
    EXPECT_EQ(rows[3].id, 4);
    EXPECT_EQ(rows[3].kind, TServiceSheduleDocList::dkVmRemoval);
    EXPECT_EQ(rows[3].docType, QStringLiteral("<tbDocVmRemoval>"));
    EXPECT_EQ(rows[3].note, QStringLiteral("ТА: ТА-3. На склад: Основной"));
    EXPECT_EQ(f.doc.recNo(), 1) << "the list ends on its first row";
}

// A request has two days of its own, and it is listed on either but not on the days between: a
// match with one of two dates, not a range.
TEST(ServiceSheduleDetailDocs, ARequestIsListedOnItsPlannedAndItsExecutionDay)
{
    DetDocFixture f;
    // The names are days of March: kDetDay is the 3rd, so fifth is two days on. The document
    // itself is dated the 1st, which takes no part in the choice.
    const int third = kDetDay, fifth = kDetDay + 2;
    AppendPlanRow(f.request, {TJValue(51), TJValue(QStringLiteral("СЗ-51")), detAt(third - 2, 14, 0), detDate(third - 2),
                       TJValue(7), TJValue(QStringLiteral("Сидоров")), detAt(third, 11, 0), detAt(fifth, 15, 30),
                       TJValue(QStringLiteral("Ремонт")), kNull});
    for (int day : {third, fifth}) {
        // Built again into the same table: a single row on the second turn also shows that the
        // rows of the first were cleared.
        f.build(7, day);
        const auto rows = f.rows();
        // Prints the offset from the planned day, 0 or 2, to tell which turn failed.
        ASSERT_EQ(rows.size(), 1u) << day - third;
        EXPECT_EQ(rows[0].kind, TServiceSheduleDocList::dkServiceRequest);
        EXPECT_EQ(rows[0].docId, 51);
        EXPECT_EQ(rows[0].note, QStringLiteral("Ремонт"));
    }
    f.build(7, third + 1);
    EXPECT_TRUE(f.rows().empty()) << "the day between";
}

// The waybill's trips become one row, and the note is made of the trips' texts one after the
// other. The waybill is dated the day before, so it is the planned arrival that puts it on this
// day.
TEST(ServiceSheduleDetailDocs, TripsMakeOneWaybillRowWithEachTripOnce)
{
    DetDocFixture f;
    // Formatted by the same function as the note, so the test checks the sentence and not the form
    // of the date.
    const QString planned1 = DateTimeText(detAt(kDetDay, 9, 30).toDateTime());
    const QString real1 = DateTimeText(detAt(kDetDay, 9, 42).toDateTime());
    const QString planned2 = DateTimeText(detAt(kDetDay, 16, 0).toDateTime());
    // Trip 1 carries two orders: the statement brings it twice.
    for (int i = 0; i < 2; ++i)
        AppendPlanRow(f.trip, {TJValue(61), TJValue(7), TJValue(1), TJValue(2), detAt(kDetDay, 9, 30), detAt(kDetDay, 9, 42),
                        TJValue(600), TJValue(QStringLiteral("ПЛ-600")), detAt(kDetDay - 1, 8, 0),
                        TJValue(QStringLiteral("Иванов")), TJValue(1), TJValue(i), TJValue(0)});
    // Trip 3 has no real arrival and a service count of 0, so its note names the request alone and
    // ends after the planned time.
    AppendPlanRow(f.trip, {TJValue(62), TJValue(7), TJValue(3), TJValue(0), detAt(kDetDay, 16, 0), kNull, TJValue(600),
                    TJValue(QStringLiteral("ПЛ-600")), detAt(kDetDay - 1, 8, 0), TJValue(QStringLiteral("Иванов")),
                    TJValue(0), TJValue(0), TJValue(1)});
    // Another waybill's trip of another day.
    AppendPlanRow(f.trip, {TJValue(63), TJValue(7), TJValue(1), TJValue(1), detAt(kDetDay + 1, 9, 0), kNull, TJValue(601),
                    TJValue(QStringLiteral("ПЛ-601")), detAt(kDetDay, 8, 0), kNull, TJValue(0), TJValue(0), TJValue(0)});
    f.build(7, kDetDay);
    const auto rows = f.rows();
    // Waybill 601 is dated on the wanted day, yet it is left out because its trip arrives on the
    // next.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, TServiceSheduleDocList::dkWaybill);
    EXPECT_EQ(rows[0].docId, 600);
    EXPECT_EQ(rows[0].docType, QStringLiteral("<tbDocWaybill>"));
    // The two copies of trip 1 differ in hasVmRemoval, 0 and then 1, and the note names no
    // removal: the first copy gives the trip's actions and the second is passed over. Each trip's
    // text ends in a full stop and a blank, so the texts join without a separator and the note
    // keeps the blank at its end.
    EXPECT_EQ(rows[0].note, QStringLiteral("Поездка №1 (Обслуживание ТА, Установка ТА). Прибытие: ") + planned1
                                + QStringLiteral(" (плановое) / ") + real1 + QStringLiteral(" (фактическое). ")
                                + QStringLiteral("Поездка №3 (Сервисная заявка). Прибытие: ") + planned2
                                + QStringLiteral(" (плановое). "));
}

// Calls tripNote() on single records, without building a list. The two rows are the extremes: each
// action set, and none.
TEST(ServiceSheduleDetailDocs, EveryActionOfATripInItsOrder)
{
    DetDocFixture f;
    // The first action comes from the planned service count being above 0, the other three from
    // their flags; the text keeps this order.
    AppendPlanRow(f.trip, {TJValue(61), TJValue(7), TJValue(2), TJValue(1), detAt(kDetDay, 0, 0), kNull, TJValue(600),
                    TJValue(QStringLiteral("ПЛ-600")), kNull, kNull, TJValue(1), TJValue(1), TJValue(1)});
    AppendPlanRow(f.trip, {TJValue(62), TJValue(7), TJValue(3), TJValue(0), detAt(kDetDay, 0, 0), kNull, TJValue(600),
                    TJValue(QStringLiteral("ПЛ-600")), kNull, kNull, TJValue(0), TJValue(0), TJValue(0)});
    const QString day = DateTimeText(detAt(kDetDay, 0, 0).toDateTime());
    EXPECT_EQ(TServiceSheduleDocList::tripNote(f.trip, f.trip.recordAt(0)),
              QStringLiteral("Поездка №2 (Обслуживание ТА, Установка ТА, Снятие ТА, Сервисная заявка). Прибытие: ") + day
                  + QStringLiteral(" (плановое). "));
    // With no action the brackets stay, empty, and the rest of the sentence is unchanged.
    EXPECT_EQ(TServiceSheduleDocList::tripNote(f.trip, f.trip.recordAt(1)),
              QStringLiteral("Поездка №3 (). Прибытие: ") + day + QStringLiteral(" (плановое). "));
}

// Plain numbers instead of the dk constants: table_id in the list holds these values, and a change
// in the numbering would show here.
TEST(ServiceSheduleDetailDocs, KindsOpenTheirCards)
{
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(1), QStringLiteral("fiDocVMServiceCard"));
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(2), QStringLiteral("fiDocWaybillCard"));
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(3), QStringLiteral("fiDocVMPlacingCard"));
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(4), QStringLiteral("fiDocVMRemovalCard"));
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(5), QStringLiteral("fiDocServiceRequestCard"));
    // A kind outside the known ones gives an empty name instead of some card.
    EXPECT_EQ(TServiceSheduleDocList::cardInterface(0), QString());
}

// ---- The task log

TEST(ServiceSheduleDetailLog, ErrorsRedUnlessSelectedNewestBoldControlBytesBlank)
{
    // Characters 8, 11 and 12 stand between the letters and a tab, 9, at the end. The tab is there
    // to show that it is kept.
    const QString raw = QStringLiteral("a") + QChar(8) + QStringLiteral("b") + QChar(11) + QStringLiteral("c")
                        + QChar(12) + QStringLiteral("d") + QChar(9);
    const struct {
        // packet is the line's own and latest the newest in the log. The line is bold when they
        // are equal, whatever its type and whether or not it is selected.
        int type, packet, latest;
        bool selected, red, bold;
    } cases[] = {
        {1, 4, 4, false, true, true},  {1, 4, 4, true, false, true}, {0, 4, 4, false, false, true},
        {1, 3, 4, false, true, false}, {2, 3, 4, false, false, false},
    };
    for (const auto& c : cases) {
        // Red needs type 1 and no selection: type 1 in the older packet 3 is red but not bold, the
        // same type when selected is not red, and types 0 and 2 are not red at all.
        const TStepLogCellLook look = StepLogCellLook(raw, c.type, c.packet, c.latest, c.selected);
        EXPECT_EQ(look.red, c.red) << c.type << c.selected;
        EXPECT_EQ(look.bold, c.bold) << c.packet;
        EXPECT_EQ(look.text, QStringLiteral("a b c d") + QChar(9)) << "only 8, 11 and 12";
    }
    // The panel's width is taken off twice and the date column's once: 800 - 2 * 24 - 136 = 616.
    EXPECT_EQ(StepLogMessageWidth(800, 24, 136), 800 - 48 - 136);
}

} // namespace
