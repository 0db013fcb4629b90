// The downtime result tree on injected working rows: grouping, counts,
// roll-up, the location behind the percentage, the duration texts, detail
// rows and the moves of the customizing tree.

#include "analysis/downtime/VmErrorGrouping.h"
#include "analysis/downtime/VmErrorIntervals.h"
#include "analysis/downtime/VmErrorTree.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace zx;

namespace downtime_tree_test {

namespace {

// Each test feeds hand-made error rows to a Month, which loads them with a fixed set of machine
// placements and lets the interval engine work out its tables. The test then groups these into a
// tree and reads result rows by their key path, the key values joined with tabs. The steps depend
// on each other in that order: load, build the working tables, group, look up, and only then add
// detail rows. Times and durations are fractions of a day throughout and are turned into whole
// seconds for comparing. The duration texts and the moves of grouping fields are tested on their
// own, without a Month.
const QDate kDate1(2026, 11, 1);
const QDate kDate2(2026, 11, 30);
const QString kTab(QStringLiteral("\t"));

double at(int day, int hour, int minute = 0)
{
    return VmErrorDayNumber(QDateTime(QDate(2026, 11, day), QTime(hour, minute)));
}

// Rounds to the nearest second, because hours and minutes are rarely exact as binary fractions of
// a day. The tests can then compare with whole numbers: 3 / 24.0 of a day gives 10800 even if the
// product falls a hair short.
qint64 seconds(double days)
{
    return std::llround(days * 86400);
}

// Any firm number other than 1 gets the second firm's name, so the number alone decides which firm
// a point belongs to.
TVmErrorPoint point(int id, const char* name, int firm = 1)
{
    TVmErrorPoint p;
    p.point_id = id;
    p.point = QString::fromUtf8(name);
    p.town = QStringLiteral("Тверь");
    p.firm_id = firm;
    p.firm = firm == 1 ? QStringLiteral("Вендор") : QStringLiteral("Кофе-Сервис");
    return p;
}

// The serial number follows from the machine number (2 gives "S2"), and the model is the same for
// all rows. That is where an expected caption such as "Necta №S2" comes from.
TVmErrorRow error(const char* id, int vm, double tm, double end, const char* text)
{
    TVmErrorRow r;
    r.id = QLatin1String(id);
    r.vm_id = vm;
    r.vmModel_id = 3;
    r.vmModel = QStringLiteral("Necta");
    r.serialNumber = QStringLiteral("S") + QString::number(vm);
    r.tm = tm;
    r.end_tm = end;
    r.error_code = QStringLiteral("E");
    r.error = QString::fromUtf8(text);
    return r;
}

// A placement has a start and no end: the machine stays at the point until its next placement, or
// until the period ends.
TVmPlacementRow placing(int vm, double dt, const TVmErrorPoint& p)
{
    TVmPlacementRow row;
    row.vm_id = vm;
    row.docDt = dt;
    row.place = p;
    row.vmModel_id = 3;
    return row;
}

// Machine 1 at A for the month but for a stay at B from the 11th to the
// 21st; machine 2 at A; machine 3 (other firm) at C.
struct Month {
    TVmErrorIntervals engine;
    TVmErrorTree tree;

    explicit Month(std::vector<TVmErrorRow> errors)
    {
        TVmErrorOptions o;
        o.date1 = kDate1;
        o.date2 = kDate2;
        o.windowOn = false;
        o.workDaysOnly = false;
        // One second before the period starts, so the machines already stand at their points when
        // it begins and a whole month counts as exactly 30 days.
        const double before = at(1, 0) - 1.0 / 86400;
        // Machine 1 is at A from the 1st to the 11th and from the 21st to the end, 10 + 10 = 20
        // days, and at B for the 10 days between. Machine 2 adds 30 days at A. The location
        // figures in the tests are sums of these.
        engine.load(o, std::move(errors),
                    {placing(1, before, point(10, "A")), placing(1, at(11, 0), point(11, "B")),
                     placing(1, at(21, 0), point(10, "A")), placing(2, before, point(10, "A")),
                     placing(3, before, point(12, "C", 2))},
                    {});
        engine.buildWorking();
    }
    // The names in y become nested tree levels, outermost first; those in a become extra columns
    // of the leaves.
    void group(const QStringList& y, const QStringList& a = {})
    {
        tree.build(engine.tbTemp, engine.tbInfo, y, a);
    }
    // A missing path throws with its parts in the message, since an index of -1 must not reach the
    // rows. The result refers into tree.rows, so it should be fetched again after detail rows were
    // added.
    const TVmErrorResultRow& row(const QStringList& path) const
    {
        const int i = tree.indexOf(path.join(kTab));
        if (i < 0)
            throw std::runtime_error(("no row " + path.join(QStringLiteral("/"))).toStdString());
        return tree.rows[size_t(i)];
    }
};

} // namespace

TEST(DowntimeTree, OverlappingErrorsShowTheUnionAtTheMachineAndTheCorrectionBelowIt)
{
    // The errors last 2 hours each, 10 to 12 and 11 to 13, and share one hour. The machine was
    // down from 10 to 13, so 3 hours, while its error rows add up to 4.
    Month m({error("1", 2, at(3, 10), at(3, 12), "Нет воды"), error("2", 2, at(3, 11), at(3, 13), "Нет стаканов")});
    m.group({QStringLiteral("point"), QStringLiteral("vm"), QStringLiteral("error")});
    const TVmErrorResultRow& vm = m.row({QStringLiteral("10"), QStringLiteral("2")});
    EXPECT_EQ(vm.f[0], QStringLiteral("Necta №S2"));
    EXPECT_EQ(seconds(vm.duration), 3 * 3600);
    EXPECT_EQ(vm.is_new, 2);
    EXPECT_EQ(seconds(m.row({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("Нет воды")}).duration), 7200);
    // The correction is a row of its own beside the errors, keyed by its caption. With -1 hour it
    // makes the children add up to their parent, 2 + 2 - 1 = 3, and with is_new 0 it leaves the
    // count of errors alone.
    const TVmErrorResultRow& overlap =
        m.row({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("<Наложение ошибок>")});
    EXPECT_EQ(seconds(overlap.duration), -3600);
    EXPECT_EQ(overlap.is_new, 0);
    EXPECT_EQ(overlap.parent_id, QStringLiteral("10\t2"));
    EXPECT_EQ(overlap.level, 2);
    EXPECT_EQ(m.tree.totalCount, 2);
    EXPECT_EQ(seconds(m.tree.totalDowntime), 3 * 3600);
    EXPECT_EQ(m.tree.treeCaption(), QStringLiteral("Торговая точка / ТА / Ошибка"));
}

TEST(DowntimeTree, AnErrorAcrossAMoveCountsAtAAndSplitsItsDowntime)
{
    // The move falls at midnight on the 11th: 12 hours of downtime lie before it and 6 after. The
    // error is counted once, at the point where it began, so B has downtime with a count of 0.
    Month m({error("5", 1, at(10, 12), at(11, 6), "Нет сдачи")});
    m.group({QStringLiteral("point")});
    const TVmErrorResultRow& a = m.row({QStringLiteral("10")});
    const TVmErrorResultRow& b = m.row({QStringLiteral("11")});
    EXPECT_EQ(a.f[0], QStringLiteral("A"));
    EXPECT_EQ(a.is_new, 1);
    EXPECT_EQ(seconds(a.duration), 12 * 3600);
    EXPECT_EQ(b.is_new, 0);
    EXPECT_EQ(seconds(b.duration), 6 * 3600);
    // Location: A is held by machine 2 all month and machine 1 for 20 days.
    EXPECT_EQ(seconds(a.location), (30 + 20) * 86400);
    EXPECT_EQ(seconds(b.location), 10 * 86400);
    // The percentage is optional, so it is checked before it is read. B held one machine for 10
    // days, or 240 hours, and 6 of those are 2.5 percent.
    ASSERT_TRUE(b.percent.has_value());
    EXPECT_NEAR(*b.percent, 6.0 / 240 * 100, 1e-9);
}

TEST(DowntimeTree, EveryLevelAddsItsChildrenOnceAndTheErrorKeyNeverNarrowsTheLocation)
{
    Month m({error("1", 1, at(3, 10), at(3, 11), "Нет воды"), error("2", 2, at(4, 10), at(4, 12), "Нет воды"),
             error("3", 3, at(5, 10), at(5, 13), "Нет воды"), error("4", 3, at(6, 10), at(6, 10, 30), "Замок")});
    // The error level stands between firm and point, so one path shows both rules: going from firm
    // to error keeps 60 days, and going on to point 10 leaves 20 for machine 1 and 30 for machine
    // 2.
    m.group({QStringLiteral("firm"), QStringLiteral("error"), QStringLiteral("point")});
    const TVmErrorResultRow& firm1 = m.row({QStringLiteral("1")});
    EXPECT_EQ(seconds(firm1.duration), 3 * 3600);
    EXPECT_EQ(firm1.is_new, 2);
    const TVmErrorResultRow& firm2 = m.row({QStringLiteral("2")});
    EXPECT_EQ(seconds(firm2.duration), 3 * 3600 + 1800);
    EXPECT_EQ(firm2.is_new, 2);
    // Firm 1 holds machines 1 and 2 all month (A, then B, then A again).
    EXPECT_EQ(seconds(firm1.location), 60 * 86400);
    // Under the error level the location stays that of the firm.
    EXPECT_EQ(seconds(m.row({QStringLiteral("1"), QStringLiteral("Нет воды")}).location), 60 * 86400);
    // The point level narrows it again.
    EXPECT_EQ(seconds(m.row({QStringLiteral("1"), QStringLiteral("Нет воды"), QStringLiteral("10")}).location),
              50 * 86400);
}

TEST(DowntimeTree, AdditionalFieldsMakeLeavesPerValueAndNarrowTheirLocation)
{
    Month m({error("1", 1, at(3, 10), at(3, 11), "Нет воды"), error("2", 2, at(4, 10), at(4, 12), "Нет воды"),
             error("3", 2, at(5, 10), at(5, 12), "Нет воды")});
    // The serial number column separates leaves by machine, and the key holds the machine's number
    // for it: "1", not "S1".
    m.group({QStringLiteral("point")}, {QStringLiteral("serialNumber"), QStringLiteral("error")});
    EXPECT_EQ(m.tree.additionalCaptions(), (QStringList{QStringLiteral("Серийный номер"), QStringLiteral("Ошибка")}));
    // One top row for A whose own leaf is its first machine, then a leaf for the second.
    const TVmErrorResultRow& first = m.row({QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("Нет воды")});
    // The row sits at the top level although its key has three parts: the first leaf is merged
    // into the row of its group, so f[0] is the tree column and the additional fields start at
    // f[1].
    EXPECT_EQ(first.level, 0);
    EXPECT_EQ(first.f[1], QStringLiteral("S1"));
    EXPECT_EQ(first.f[2], QStringLiteral("Нет воды"));
    EXPECT_EQ(seconds(first.duration), 3600);
    EXPECT_EQ(seconds(first.location), 20 * 86400);
    const TVmErrorResultRow& second = m.row({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("Нет воды")});
    // Both errors of machine 2 have the same text and fall into one leaf, 2 + 2 hours and a count
    // of 2. Its location is that machine's 30 days alone, without the 20 of machine 1.
    EXPECT_EQ(seconds(second.duration), 4 * 3600);
    EXPECT_EQ(second.is_new, 2);
    EXPECT_EQ(seconds(second.location), 30 * 86400);
}

TEST(DowntimeTree, AGroupWhoseMachinesStoodNowhereHasNoPercent)
{
    Month m({error("1", 2, at(3, 10), at(3, 11), "Нет воды")});
    m.group({QStringLiteral("point")});
    // No placement names point 99, so the time to measure downtime against is exactly 0 and offers
    // nothing to divide by.
    TVmErrorResultRow nowhere;
    nowhere.id = QStringLiteral("99");
    EXPECT_EQ(m.tree.locationDuration(nowhere, 0), 0.0);
    const TVmErrorResultRow& a = m.row({QStringLiteral("10")});
    EXPECT_TRUE(a.percent.has_value());
}

TEST(DowntimeTree, LongKeysKeepTheirParents)
{
    // The key of the parent is 300 characters long and the child's is longer still. A cut anywhere
    // would break the link, as parent_id has to equal the whole key of the parent.
    const QByteArray longName(300, 'x');
    Month m({error("1", 2, at(3, 10), at(3, 11), longName.constData())});
    m.group({QStringLiteral("error"), QStringLiteral("vm")});
    const TVmErrorResultRow& child = m.row({QString::fromLatin1(longName), QStringLiteral("2")});
    EXPECT_EQ(child.parent_id, QString::fromLatin1(longName));
    EXPECT_EQ(seconds(m.row({QString::fromLatin1(longName)}).duration), 3600);
}

TEST(DowntimeTree, DetailRowsAreAddedOnceUnderALeafGroupOnly)
{
    Month m({error("1", 2, at(3, 10), at(3, 11), "Нет воды"), error("2", 2, at(4, 9, 5), at(4, 12), "Замок")});
    m.group({QStringLiteral("point"), QStringLiteral("vm")});
    EXPECT_FALSE(m.tree.addDetailRows(QStringLiteral("10"))); // above the leaves
    const QString leaf = QStringLiteral("10\t2");
    // Detail rows go to the end of the rows in the order of the errors, so before + 1 is the
    // second error, the one of the 4th.
    const size_t before = m.tree.rows.size();
    ASSERT_TRUE(m.tree.addDetailRows(leaf));
    ASSERT_EQ(m.tree.rows.size(), before + 2);
    const TVmErrorResultRow& d = m.tree.rows[before + 1];
    // A detail row's key is the key of its group with the error's id added.
    EXPECT_EQ(d.id, leaf + QStringLiteral("\t2"));
    EXPECT_EQ(d.parent_id, leaf);
    EXPECT_EQ(d.level, 2);
    // Grouped by machine: the text names the error only.
    EXPECT_TRUE(d.f[0].startsWith(QStringLiteral("2026.11.04 09:05:00: "))) << d.f[0].toStdString();
    EXPECT_TRUE(d.f[0].endsWith(QStringLiteral(" - Замок"))) << d.f[0].toStdString();
    // From 9:05 to 12:00 is 2 hours 55 minutes. The location is taken over from the group, machine
    // 2 for the whole month.
    EXPECT_EQ(seconds(d.duration), 2 * 3600 + 55 * 60);
    EXPECT_EQ(seconds(d.location), 30 * 86400);
    // Refused twice for different reasons: the group already has its detail rows, and a detail row
    // is no group.
    EXPECT_FALSE(m.tree.addDetailRows(leaf));
    EXPECT_FALSE(m.tree.addDetailRows(d.id));

    // Here the group already tells the error, so the detail text ends with the machine instead.
    Month byError({error("1", 2, at(3, 10), at(3, 11), "Нет воды")});
    byError.group({QStringLiteral("error")});
    ASSERT_TRUE(byError.tree.addDetailRows(QStringLiteral("Нет воды")));
    EXPECT_TRUE(byError.tree.rows.back().f[0].endsWith(QStringLiteral(" - Necta №S2")))
        << byError.tree.rows.back().f[0].toStdString();
}

TEST(DowntimeDuration, TextsOfSpans)
{
    // Units of zero are left out before the first and after the last that counts, but kept in
    // between: 3601 gives "1 ч 0 мин 1 с" while 3600 gives "1 ч". A negative span has one sign in
    // front and is split by its size, so -129600 is minus one and a half days.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0 с"},
        {90, "1 мин 30 с"},
        {120, "2 мин"},
        {3600, "1 ч"},
        {3660, "1 ч 1 мин"},
        {3601, "1 ч 0 мин 1 с"},
        {86405, "1 д 0 ч 0 мин 5 с"},
        {86400 * 2 + 3600 * 5, "2 д 5 ч"},
        {86400 * 3 + 60, "3 д 0 ч 1 мин"},
        {86400, "1 д"},
        {-43200, "-12 ч"},
        {-129600, "-1 д 12 ч"},
        {-59, "-59 с"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.seconds / 86400), QString::fromUtf8(c.text)) << c.seconds;
    // The separator is taken from the default locale, as the expected text has to match on any
    // machine.
    EXPECT_EQ(formatDuration(1234.0), QStringLiteral("1") + QLocale().groupSeparator() + QStringLiteral("234 д"));
}

// ---- Customizing -----------------------------------------------------------------

TEST(DowntimeGrouping, StoredListsDecideTheSectionAndTheFixedOrderTheRank)
{
    // The stored order is not kept: "VM;point;" comes back as point, vm, with names matched
    // regardless of case. Of the 13 fields two go to each list, and the other 9 are hidden.
    const TVmErrorGrouping g = TVmErrorGrouping::fromStored(QStringLiteral("VM;point;"), QStringLiteral("error;town;"),
                                                            QString());
    EXPECT_EQ(g.section(TVmErrorGrouping::Y), (QStringList{QStringLiteral("point"), QStringLiteral("vm")}));
    EXPECT_EQ(g.section(TVmErrorGrouping::Additional), (QStringList{QStringLiteral("town"), QStringLiteral("error")}));
    EXPECT_EQ(g.section(TVmErrorGrouping::Hidden).size(), 9);
    EXPECT_EQ(g.stored(TVmErrorGrouping::Y), QStringLiteral("point;vm;"));
}

TEST(DowntimeGrouping, Moves)
{
    using G = TVmErrorGrouping;
    struct Case {
        const char* what;
        bool (*move)(G&);
        bool moved;
        const char* y;
        const char* a;
        const char* hiddenTail; // the last hidden fields
    };
    // The sections follow one another as Y, additional, hidden, and a move past an edge enters the
    // neighbour: firm, the first hidden field, goes up into the additional ones. A move that would
    // change nothing returns false, such as dropping point before vm, where it already stands.
    const Case cases[] = {
        {"top from hidden", [](G& g) { return g.top(QStringLiteral("town")); }, true, "town;point;vm;error;", "", "vm_code;"},
        {"top of the first", [](G& g) { return g.top(QStringLiteral("point")); }, false, "point;vm;error;", "", "vm_code;"},
        {"up within", [](G& g) { return g.up(QStringLiteral("error")); }, true, "point;error;vm;", "", "vm_code;"},
        {"up of the first Y stays", [](G& g) { return g.up(QStringLiteral("point")); }, false, "point;vm;error;", "", "vm_code;"},
        {"up of the first hidden", [](G& g) { return g.up(QStringLiteral("firm")); }, true, "point;vm;error;", "firm;", "vm_code;"},
        {"down of the last Y", [](G& g) { return g.down(QStringLiteral("error")); }, true, "point;vm;", "error;", "vm_code;"},
        {"down within", [](G& g) { return g.down(QStringLiteral("point")); }, true, "vm;point;error;", "", "vm_code;"},
        {"down of the last hidden", [](G& g) { return g.down(QStringLiteral("vm_code")); }, false, "point;vm;error;", "", "vm_code;"},
        {"bottom", [](G& g) { return g.bottom(QStringLiteral("vm")); }, true, "point;error;", "", "vm;"},
        {"bottom of a hidden", [](G& g) { return g.bottom(QStringLiteral("town")); }, false, "point;vm;error;", "", "vm_code;"},
        {"drop before a field", [](G& g) { return g.dropOnField(QStringLiteral("town"), QStringLiteral("vm")); }, true, "point;town;vm;error;", "", "vm_code;"},
        {"drop where it is", [](G& g) { return g.dropOnField(QStringLiteral("point"), QStringLiteral("vm")); }, false, "point;vm;error;", "", "vm_code;"},
        {"drop on a section", [](G& g) { return g.dropOnSection(QStringLiteral("point"), G::Additional); }, true, "vm;error;", "point;", "vm_code;"},
        {"drop on the empty space", [](G& g) { return g.dropOnField(QStringLiteral("point"), QString()); }, true, "vm;error;", "", "point;"},
    };
    for (const Case& c : cases) {
        // A fresh grouping for each case, so that no move builds on the one before.
        G g = G::fromStored(QStringLiteral("point;vm;error;"), QString(), QString());
        EXPECT_EQ(c.move(g), c.moved) << c.what;
        EXPECT_EQ(g.stored(G::Y), QLatin1String(c.y)) << c.what;
        EXPECT_EQ(g.stored(G::Additional), QLatin1String(c.a)) << c.what;
        EXPECT_TRUE(g.stored(G::Hidden).endsWith(QLatin1String(c.hiddenTail))) << c.what;
        // A move may only shift a field between sections, so the sizes must still add up to all
        // 13.
        EXPECT_EQ(g.section(G::Y).size() + g.section(G::Additional).size() + g.section(G::Hidden).size(), 13) << c.what;
    }
}

} // namespace downtime_tree_test
