// The downtime computation on injected tables: the statements sent, the
// placements prepared, errors split where machines moved, the options that
// drop pieces, the cuts of non-working days and the night window, and the
// overlap correction.

#include "analysis/downtime/VmErrorIntervals.h"
#include "core/text/Error.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace zx;

namespace downtime_intervals_test {

namespace {

// November 2026: the 1st is a Sunday.
const QDate kDate1(2026, 11, 1);
// The last day belongs to the period, so the period ends at midnight of 1 December and is 30 whole
// days long.
const QDate kDate2(2026, 11, 30);

// A moment of November 2026 as a day number, where 1.0 is a day and the time is the fraction.
// Expected borders are built with it and mostly compared exactly, so the engine's cuts have to
// land on the same double.
double at(int day, int hour, int minute = 0, int second = 0)
{
    return VmErrorDayNumber(QDateTime(QDate(2026, 11, day), QTime(hour, minute, second)));
}

// Day fractions such as 1 / 86400 have no exact binary value. Lengths are therefore rounded to
// whole seconds before they are compared.
qint64 seconds(double days)
{
    return std::llround(days * 86400);
}

// Point 0 stands for no point, such as the warehouse, and gets no name.
TVmErrorPoint place(int pointId, int worksOnHoliday = 0)
{
    TVmErrorPoint p;
    p.point_id = pointId;
    if (pointId > 0)
        p.point = QStringLiteral("Точка ") + QString::number(pointId);
    p.shedule_works_on_holiday = worksOnHoliday;
    return p;
}

// The row carries no place of its own. A test either sets one or lets splitAtPlacements fill it
// from the placements.
TVmErrorRow error(const char* id, int vm, double tm, double end, const char* code = "EA1",
                  const char* text = "Нет воды")
{
    TVmErrorRow r;
    r.id = QLatin1String(id);
    r.vm_id = vm;
    r.vmModel_id = 1;
    r.vmModel = QStringLiteral("Модель");
    r.serialNumber = QStringLiteral("SN") + QString::number(vm);
    r.tm = tm;
    r.end_tm = end;
    r.error_code = QLatin1String(code);
    r.error = QString::fromUtf8(text);
    return r;
}

// The machine stands at the point from this moment until its next placement row, or to the end of
// the period if there is none.
TVmPlacementRow placing(int vm, double dt, int point, int worksOnHoliday = 0)
{
    TVmPlacementRow p;
    p.vm_id = vm;
    p.docDt = dt;
    p.place = place(point, worksOnHoliday);
    p.vmModel_id = 1;
    return p;
}

// Only the period is set, the rest stays as TVmErrorOptions starts out. The tests below rely on
// that: working days only and the night window are on, the window runs from 20:00 to 08:00, and
// the minimum duration is 600 seconds but switched off.
TVmErrorOptions defaults()
{
    TVmErrorOptions o;
    o.date1 = kDate1;
    o.date2 = kDate2;
    return o;
}

// Seconds of each interval, "hh:mm-hh:mm@day" for reading failures.
std::vector<std::pair<double, double>> plain(const TIntervalArray& a)
{
    std::vector<std::pair<double, double>> out;
    for (const TVmInterval& i : a)
        out.emplace_back(i.start, i.end);
    return out;
}

} // namespace

// ---- Statements ---------------------------------------------------------------

TEST(DowntimeStatements, AdminSeesEveryMachineAndThePeriodBoundsAreWholeDays)
{
    // An error is clipped to the period on both sides, and one without an end counts up to the
    // current moment. The upper bound is midnight after the last day, otherwise 30 November would
    // be lost.
    const TVmErrorStatements s = VmErrorStatements(kDate1, kDate2, QStringLiteral("ADMIN"), 1);
    EXPECT_TRUE(s.errors.contains(QStringLiteral("case when Main.tm >= '2026-11-01 00:00:00.000' then tm")));
    EXPECT_TRUE(s.errors.contains(
        QStringLiteral("coalesce(Main.end_tm, current_timestamp) > '2026-12-01 00:00:00.000' then cast('2026-12-01 00:00:00.000' as timestamp)")));
    EXPECT_TRUE(s.errors.endsWith(QStringLiteral("<> 1 order by Main.vm_id, Main.tm")));
    EXPECT_FALSE(s.errors.contains(QStringLiteral("FirmFilterUser")));
    EXPECT_FALSE(s.placements.contains(QStringLiteral("FirmFilterUser")));
    // The place a machine held before the period is dated one second before its start, so it sorts
    // ahead of a change made at midnight of the first day. The placement tests build the same row
    // as at(1, 0) - 1.0 / 86400.
    EXPECT_TRUE(s.placements.contains(QStringLiteral("cast('2026-10-31 23:59:59.000' as timestamp) as docDt")));
    EXPECT_TRUE(s.placements.endsWith(QStringLiteral("where (M.docDt >= '2026-11-01 00:00:00.000' or M.point_id > 0) order by M.vm_id, M.docDt")));
    EXPECT_EQ(s.holidays, QStringLiteral("select dt from tbWorkday where dt between '2026-11-01' and "
                                         "'2026-11-30' and isWorkday = 0 order by dt"));
}

TEST(DowntimeStatements, AnotherUserGetsTheFirmAndMachineRightsInBothStatements)
{
    // The user id 17 goes into the joins and the rights subqueries, which the ADMIN statements
    // above do not have.
    const TVmErrorStatements s = VmErrorStatements(kDate1, kDate2, QStringLiteral("petrova"), 17);
    EXPECT_TRUE(s.errors.contains(QStringLiteral(
        "inner join tbVmModel VmModel on VmModel.id = VM.vmModel_id inner join tbPoint Point on Point.id = VM.point_id ")));
    EXPECT_TRUE(s.errors.contains(QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = 17 ")));
    EXPECT_TRUE(s.errors.contains(QStringLiteral(
        "exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = 17 and firm_id = Subdivision.firm_id and hasAccess = 1)")));
    // The order by follows the brackets without a space. The check compares exact text, so a
    // change of spacing in the builder fails here.
    EXPECT_TRUE(s.errors.endsWith(QStringLiteral(" and vm_id = Main.vm_id))order by Main.vm_id, Main.tm")));
    // The location behind the percentage counts her machines only.
    EXPECT_TRUE(s.placements.contains(QStringLiteral("inner join tbUser VmFilterUser on VmFilterUser.id = 17 ")));
    EXPECT_TRUE(s.placements.contains(QStringLiteral("firm_id = CurrentSubdivision.firm_id and hasAccess = 1")));
    EXPECT_TRUE(s.placements.contains(QStringLiteral("where user_id = 17 and vm_id = M.vm_id)")));
}

// ---- Placements ----------------------------------------------------------------

TEST(DowntimePlacements, RepeatsOfTheSamePlaceLeaveTheFirstRow)
{
    // Six rows become four. The second row at point 5 and the second at point 0 repeat the place
    // before them and go. The row that stays keeps its earlier date, 4 November for the removal,
    // because that is when the place really changed.
    std::vector<TVmPlacementRow> p = {placing(1, at(1, 0) - 1.0 / 86400, 5), placing(1, at(3, 10), 5),
                                      placing(1, at(4, 10), 0), placing(1, at(5, 10), 0),
                                      placing(2, at(2, 10), 5), placing(2, at(6, 10), 6)};
    TVmErrorIntervals::dropRepeatedPlacements(p);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].place.point_id, 5);
    EXPECT_EQ(p[1].place.point_id, 0);
    EXPECT_EQ(p[1].docDt, at(4, 10));
    EXPECT_EQ(p[2].vm_id, 2);
    EXPECT_EQ(p[3].place.point_id, 6);
}

TEST(DowntimePlacements, DurationsRunToTheNextChangeOrThePeriodEndAndRemovalsCountNothing)
{
    // Machine 1 stands at point 5 from the 1st to the 11th and at point 6 from the 21st to
    // midnight of 1 December, 10 days each. Machine 2 stands from noon of the 16th, 14 days and 12
    // hours. The ten days without a point add nothing, so the total is 34 days and 12 hours.
    std::vector<TVmPlacementRow> p = {placing(1, at(1, 0) - 1.0 / 86400, 5), placing(1, at(11, 0), 0),
                                      placing(1, at(21, 0), 6), placing(2, at(16, 12), 7)};
    const double total = TVmErrorIntervals::placementDurations(p, kDate1, kDate2);
    EXPECT_EQ(seconds(p[0].duration), 10 * 86400); // from Date1, not from the second before it
    EXPECT_EQ(p[1].duration, 0);
    EXPECT_EQ(seconds(p[2].duration), 10 * 86400);
    EXPECT_EQ(seconds(p[3].duration), 14 * 86400 + 12 * 3600);
    EXPECT_EQ(seconds(total), 34 * 86400 + 12 * 3600);
}

TEST(DowntimePlacements, AnErrorAcrossAMoveIsSplitWithThePointInForce)
{
    // Error 7 lasts from 09:00 on the 10th to 09:00 on the 12th and meets two moves, on the 11th
    // at 09:00 and at 21:00. It becomes three pieces, and with the two untouched errors that makes
    // five rows.
    std::vector<TVmErrorRow> e = {error("7", 1, at(10, 9), at(12, 9)), error("8", 2, at(3, 9), at(3, 10)),
                                  error("9", 3, at(2, 9), at(2, 10))};
    // The rows are ordered by machine and then by date, as the placements statement returns them.
    const std::vector<TVmPlacementRow> p = {placing(1, at(1, 0) - 1.0 / 86400, 5), placing(1, at(11, 9), 6),
                                            placing(1, at(11, 21), 0), placing(3, at(5, 0), 8)};
    TVmErrorIntervals::splitAtPlacements(e, p);
    ASSERT_EQ(e.size(), 5u);
    // Machine 1: at A, then B, then the warehouse.
    EXPECT_EQ(e[0].id, QStringLiteral("7"));
    EXPECT_EQ(e[0].is_new, 1);
    EXPECT_EQ(e[0].place.point_id, 5);
    // A piece ends at the very moment the next one begins, so the pieces together last as long as
    // the error did.
    EXPECT_EQ(e[0].end_tm, at(11, 9));
    EXPECT_EQ(e[1].id, QStringLiteral("7-1"));
    EXPECT_EQ(e[1].is_new, 0);
    EXPECT_EQ(e[1].place.point_id, 6);
    EXPECT_EQ(e[1].place.point, QStringLiteral("Точка 6"));
    EXPECT_EQ(e[1].tm, at(11, 9));
    EXPECT_EQ(e[1].end_tm, at(11, 21));
    EXPECT_EQ(e[2].id, QStringLiteral("7-2"));
    EXPECT_EQ(e[2].place.point_id, 0);
    EXPECT_EQ(e[2].end_tm, at(12, 9));
    // Machine 2 has no placements: unchanged; machine 3 stood nowhere yet.
    EXPECT_EQ(e[3].vm_id, 2);
    EXPECT_EQ(e[3].place.point_id, 0);
    EXPECT_EQ(e[4].vm_id, 3);
    EXPECT_EQ(e[4].place.point_id, 0);
    EXPECT_EQ(e[4].end_tm, at(2, 10));
}

// ---- Which pieces take part ----------------------------------------------------

TEST(DowntimeAccept, OptionsDropPiecesInTheirOrder)
{
    // Each case changes one thing against an error that would be accepted. The code decides which
    // switch applies: 0*1 to shutdown, 0*2 to noResponse and 0*5 to lowChange. The minimum is
    // inclusive, so 600 seconds pass and 599 do not.
    struct Case {
        const char* what;
        int point;
        const char* code;
        double seconds;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(TVmErrorOptions&);
        bool accepted;
    };
    const Case cases[] = {
        {"no point", 0, "EA1", 3600, [](TVmErrorOptions&) {}, false},
        {"plain", 5, "EA1", 3600, [](TVmErrorOptions&) {}, true},
        {"shutdown on", 5, "0*1", 3600, [](TVmErrorOptions&) {}, true},
        {"shutdown off", 5, "0*1", 3600, [](TVmErrorOptions& o) { o.shutdown = false; }, false},
        {"no answer off", 5, "0*2", 3600, [](TVmErrorOptions& o) { o.noResponse = false; }, false},
        {"no answer off, other code", 5, "0*5", 3600, [](TVmErrorOptions& o) { o.noResponse = false; }, true},
        {"low change off", 5, "0*5", 3600, [](TVmErrorOptions& o) { o.lowChange = false; }, false},
        {"minimum exactly", 5, "EA1", 600, [](TVmErrorOptions& o) { o.minDurationOn = true; }, true},
        {"one second short", 5, "EA1", 599, [](TVmErrorOptions& o) { o.minDurationOn = true; }, false},
        {"short, option off", 5, "EA1", 1, [](TVmErrorOptions&) {}, true},
        {"ignored, any case", 5, "EA1", 3600,
         [](TVmErrorOptions& o) { o.ignoredOn = true; o.ignored = {QStringLiteral("нет ВОДЫ")}; }, false},
        {"ignored list off", 5, "EA1", 3600,
         [](TVmErrorOptions& o) { o.ignored = {QStringLiteral("Нет воды")}; }, true},
    };
    for (const Case& c : cases) {
        TVmErrorIntervals engine;
        engine.options = defaults();
        c.set(engine.options);
        // The length is added as a fraction of a day, and 600 / 86400 is not exact in binary. The
        // case of the exact minimum therefore also shows that rounding does not push a piece below
        // the limit.
        TVmErrorRow row = error("1", 1, at(10, 10), at(10, 10) + c.seconds / 86400, c.code);
        // The place has to be set by hand because acceptError is called without the split that
        // would fill it. A piece at point 0 is refused whatever the options say.
        row.place = place(c.point);
        EXPECT_EQ(engine.acceptError(row), c.accepted) << c.what;
    }
}

// ---- Cuts ----------------------------------------------------------------------

TEST(DowntimeCuts, NonWorkingDaysAreCutFromMidnightToMidnight)
{
    TVmErrorIntervals engine;
    engine.options = defaults();
    // Only the holidays matter here, so errors and placements are empty. The 7th and 8th are a
    // weekend and the 10th is a lone Tuesday, which gives a gap of two days and a gap of one.
    engine.load(engine.options, {}, {}, {QDate(2026, 11, 7), QDate(2026, 11, 8), QDate(2026, 11, 10)});
    struct Case {
        const char* what;
        bool worksOnHolidays;
        double start, end;
        std::vector<std::pair<double, double>> expected;
    };
    // With two gaps, an error from noon of the 6th to 06:00 of the 11th keeps the rest of the 6th,
    // the whole 9th and the first six hours of the 11th. An error that lies wholly within holidays
    // keeps nothing, and the result is then an empty list, not a piece of zero length.
    const Case cases[] = {
        {"across a weekend", false, at(6, 18), at(9, 9), {{at(6, 18), at(7, 0)}, {at(9, 0), at(9, 9)}}},
        {"begins on a holiday", false, at(7, 12), at(9, 9), {{at(9, 0), at(9, 9)}}},
        {"two holiday gaps", false, at(6, 12), at(11, 6),
         {{at(6, 12), at(7, 0)}, {at(9, 0), at(10, 0)}, {at(11, 0), at(11, 6)}}},
        {"ends on a holiday", false, at(9, 12), at(10, 6), {{at(9, 12), at(10, 0)}}},
        {"within a holiday", false, at(8, 1), at(8, 6), {}},
        {"point works on holidays", true, at(6, 18), at(9, 9), {{at(6, 18), at(9, 9)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain(engine.splitByWorkdays(c.worksOnHolidays, c.start, c.end)), c.expected) << c.what;
    // The holidays are still loaded, so it is the option alone that leaves the error whole.
    engine.options.workDaysOnly = false;
    EXPECT_EQ(plain(engine.splitByWorkdays(false, at(6, 18), at(9, 9))),
              (std::vector<std::pair<double, double>>{{at(6, 18), at(9, 9)}}));
}

TEST(DowntimeCuts, TheDailyWindowIsCutAcrossMidnightAndWithinADay)
{
    // The window from S to E is the time left out. When S is later than E it runs over midnight,
    // when it is earlier it lies within one day, and when they are equal nothing is cut.
    struct Case {
        const char* what;
        int S, E; // hours
        double start, end;
        std::vector<std::pair<double, double>> expected;
    };
    // Two days with the window 20 to 8: from 10:00 on the 3rd to 10:00 on the 5th, there remain
    // 10:00 to 20:00, then 08:00 to 20:00 on the 4th, then 08:00 to 10:00 on the 5th. With the
    // window 12 to 13, the error ending at 12:30 on the 4th loses its last half hour and ends at
    // 12:00.
    const Case cases[] = {
        {"across midnight", 20, 8, at(3, 18), at(4, 9), {{at(3, 18), at(3, 20)}, {at(4, 8), at(4, 9)}}},
        {"begins in the window", 20, 8, at(3, 22), at(4, 9), {{at(4, 8), at(4, 9)}}},
        {"begins before dawn", 20, 8, at(4, 3), at(4, 9), {{at(4, 8), at(4, 9)}}},
        {"wholly inside", 20, 8, at(3, 21), at(4, 7), {}},
        {"two days", 20, 8, at(3, 10), at(5, 10),
         {{at(3, 10), at(3, 20)}, {at(4, 8), at(4, 20)}, {at(5, 8), at(5, 10)}}},
        {"ends at the window", 20, 8, at(3, 18), at(3, 20), {{at(3, 18), at(3, 20)}}},
        {"within a day", 12, 13, at(3, 11), at(4, 12, 30),
         {{at(3, 11), at(3, 12)}, {at(3, 13), at(4, 12)}}},
        {"within a day, begins inside", 12, 13, at(3, 12, 30), at(3, 14), {{at(3, 13), at(3, 14)}}},
        {"S = E cuts nothing", 8, 8, at(3, 1), at(3, 23), {{at(3, 1), at(3, 23)}}},
    };
    for (const Case& c : cases) {
        TVmErrorIntervals engine;
        engine.options = defaults();
        // The hours are divided by a double, since an integer division would turn each hour here
        // into 0.
        engine.options.windowStart = c.S / 24.0;
        engine.options.windowEnd = c.E / 24.0;
        EXPECT_EQ(plain(engine.splitByWindow(c.start, c.end)), c.expected) << c.what;
    }
    TVmErrorIntervals off;
    off.options = defaults();
    off.options.windowOn = false;
    EXPECT_EQ(plain(off.splitByWindow(at(3, 22), at(4, 7))),
              (std::vector<std::pair<double, double>>{{at(3, 22), at(4, 7)}}));
}

// ---- Overlaps ------------------------------------------------------------------

namespace {

// The total is taken over all rows, the negative corrections included. The corrections are
// expected in the order in which they appear in tbTemp.
struct WorkingCase {
    const char* what;
    std::vector<TVmErrorRow> errors;
    qint64 totalSeconds;
    int corrections;
    std::vector<qint64> correctionSeconds;
};

// Runs the whole computation, load and then buildWorking, and returns the engine with tbTemp
// filled. The window is off unless asked for, so the overlap tests see no cuts by the hour.
TVmErrorIntervals built(std::vector<TVmErrorRow> errors, const QList<QDate>& holidays = {},
                        bool window = false)
{
    TVmErrorIntervals engine;
    TVmErrorOptions o = defaults();
    o.windowOn = window;
    std::vector<TVmPlacementRow> p;
    // Both machines stand at point 5 from before the period. Without a placement their errors
    // would have point 0 and be dropped, so a test may only use machines 1 and 2.
    for (int vm : {1, 2})
        p.push_back(placing(vm, at(1, 0) - 1.0 / 86400, 5));
    engine.load(o, std::move(errors), std::move(p), holidays);
    engine.buildWorking();
    return engine;
}

} // namespace

TEST(DowntimeOverlaps, AMachinesDowntimeIsTheUnionOfItsPieces)
{
    // The staggered errors last 9 hours together but cover only 10:00 to 15:00. Two run from 11 to
    // 12, three from 12 to 13 and two from 13 to 14, so the corrections are -1, -2 and -1 hours
    // and leave 5. A span with n errors running is corrected by n - 1 times its length. Errors
    // that only touch need no correction.
    const WorkingCase cases[] = {
        {"two overlapping", {error("1", 1, at(3, 10), at(3, 12)), error("2", 1, at(3, 11), at(3, 13), "EA2")},
         3 * 3600, 1, {-3600}},
        {"three alike",
         {error("1", 1, at(3, 10), at(3, 11)), error("2", 1, at(3, 10), at(3, 11), "EA2"),
          error("3", 1, at(3, 10), at(3, 11), "EA3")},
         3600, 1, {-7200}},
        {"three staggered",
         {error("1", 1, at(3, 10), at(3, 13)), error("2", 1, at(3, 11), at(3, 14), "EA2"),
          error("3", 1, at(3, 12), at(3, 15), "EA3")},
         5 * 3600, 3, {-3600, -7200, -3600}},
        {"touching", {error("1", 1, at(3, 10), at(3, 11)), error("2", 1, at(3, 11), at(3, 12), "EA2")}, 7200, 0, {}},
        {"other machines never overlap",
         {error("1", 1, at(3, 10), at(3, 12)), error("2", 2, at(3, 10), at(3, 12))}, 4 * 3600, 0, {}},
        {"a single piece", {error("1", 1, at(3, 10), at(3, 12))}, 7200, 0, {}},
    };
    for (const WorkingCase& c : cases) {
        const TVmErrorIntervals engine = built(c.errors);
        qint64 total = 0;
        std::vector<qint64> corrections;
        for (const TVmErrorRow& w : engine.tbTemp) {
            // A correction row ends before it starts, so its length is negative and a plain sum
            // over the rows gives the union.
            total += seconds(w.end_tm - w.tm);
            if (w.error == QStringLiteral("<Наложение ошибок>")) {
                corrections.push_back(seconds(w.end_tm - w.tm));
                // A correction must not raise the number of errors, only lower the downtime.
                EXPECT_EQ(w.is_new, 0) << c.what;
                EXPECT_TRUE(w.id.contains(QLatin1Char('s'))) << c.what;
            }
        }
        EXPECT_EQ(total, c.totalSeconds) << c.what;
        EXPECT_EQ(int(corrections.size()), c.corrections) << c.what;
        EXPECT_EQ(corrections, c.correctionSeconds) << c.what;
    }
}

TEST(DowntimeOverlaps, TheCorrectionRowCarriesTheMachineAndPointOfTheSpanOpener)
{
    const TVmErrorIntervals engine =
        built({error("1", 1, at(3, 10), at(3, 12)), error("2", 1, at(3, 11), at(3, 13), "EA2")});
    ASSERT_EQ(engine.tbTemp.size(), 3u);
    // The correction comes after the two error rows. It is copied from error 2, whose start at
    // 11:00 opened the overlap, so it has that error's code EA2, and its id is the opener's id
    // followed by s1.
    const TVmErrorRow& c = engine.tbTemp[2];
    EXPECT_EQ(c.id, QStringLiteral("2s1"));
    EXPECT_EQ(c.vm_id, 1);
    EXPECT_EQ(c.place.point_id, 5);
    EXPECT_EQ(c.error_code, QStringLiteral("EA2"));
}

TEST(DowntimeOverlaps, AMissingSourceRowStopsTheRunAndClearsTheEvents)
{
    std::vector<TVmErrorRow> source = {error("1", 1, at(3, 10), at(3, 12))};
    std::vector<TVmErrorRow> target;
    TSuperposition s(&source, &target);
    s.add(QStringLiteral("1"), at(3, 10), at(3, 12));
    // Id 99 has events but no row in the source. The overlap it opens at 11:00 has nothing to copy
    // the machine and point from, so run throws.
    s.add(QStringLiteral("99"), at(3, 11), at(3, 13));
    try {
        s.run();
        // Reached only if run did not throw. FAIL records the failure and returns from the test,
        // so the catch below does not take it for the expected error.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Source record not found (TSuperposition.run)."));
    }
    // After the throw the object can still be cleared. The target is empty as well, so no
    // half-made correction is left behind.
    s.clear();
    EXPECT_EQ(s.eventCount(), 0);
    EXPECT_TRUE(target.empty());
}

TEST(DowntimeWorking, AnErrorCutByTheNightCountsOnceOnItsFirstKeptPiece)
{
    // Begins inside the night window, so its first day keeps nothing.
    const TVmErrorIntervals engine = built({error("1", 1, at(3, 22), at(5, 10))}, {}, true);
    ASSERT_EQ(engine.tbTemp.size(), 2u);
    EXPECT_EQ(engine.tbTemp[0].tm, at(4, 8));
    EXPECT_EQ(engine.tbTemp[0].is_new, 1);
    EXPECT_EQ(engine.tbTemp[1].tm, at(5, 8));
    EXPECT_EQ(engine.tbTemp[1].is_new, 0);
}

TEST(DowntimeWorking, PiecesCutByHolidaysAndTheWindowKeepTheirOrderAndOneCount)
{
    // The holidays leave 18:00 to midnight on the 6th and midnight to 09:00 on the 9th. The window
    // then shortens these to 18:00 to 20:00 and 08:00 to 09:00, which are 2 hours and 1 hour.
    const TVmErrorIntervals engine = built({error("1", 1, at(6, 18), at(9, 9))}, {QDate(2026, 11, 7), QDate(2026, 11, 8)}, true);
    ASSERT_EQ(engine.tbTemp.size(), 2u);
    EXPECT_EQ(seconds(engine.tbTemp[0].end_tm - engine.tbTemp[0].tm), 2 * 3600);
    EXPECT_EQ(seconds(engine.tbTemp[1].end_tm - engine.tbTemp[1].tm), 3600);
    // The sum is checked because two cuts in a row could each mark a first piece, and the error
    // would then count twice or not at all.
    EXPECT_EQ(engine.tbTemp[0].is_new + engine.tbTemp[1].is_new, 1);
}

TEST(DowntimeWorking, RoundToSecondTiesToEven)
{
    // Half a second goes to the even neighbour: 0.5 to 0, and both 1.5 and 2.5 to 2. Rounding
    // halves away from zero would give 1 and 3 for the first and third.
    EXPECT_EQ(RoundToSecond(0.5 / 86400) * 86400, 0.0);
    EXPECT_EQ(RoundToSecond(1.5 / 86400) * 86400, 2.0);
    EXPECT_EQ(RoundToSecond(2.5 / 86400) * 86400, 2.0);
    EXPECT_EQ(RoundToSecond(-1.5 / 86400) * 86400, -2.0);
}

} // namespace downtime_intervals_test
