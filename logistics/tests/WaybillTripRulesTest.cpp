// The trip numbers of a waybill as the editor, the delete and the number
// buttons change them, over a waybill of four trips with orders and requests
// on them; and the time triple of a trip.

#include "logistics/waybills/WaybillTripRules.h"

#include <QStringList>
#include <QTime>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zx;

namespace {

using Ref = std::optional<int>;

// A waybill in numbers: each trip by the stop it goes to (its letter), each
// order by its loading and unloading trip, each request by its trip.
struct Waybill {
    // The letter identifies a trip while its number changes, so the vector's order means nothing
    // and a new trip may simply be appended.
    std::vector<std::pair<char, int>> trips; // stop, number
    std::vector<std::pair<Ref, Ref>> orders;
    std::vector<Ref> requests;

    // The stops in number order, "ABCD".
    QString route() const
    {
        // Starts with a question mark per trip. A duplicate or out-of-range number leaves at least
        // one of them standing, so a broken numbering cannot pass for a valid route.
        QString out(int(trips.size()), u'?');
        for (const auto& [stop, no] : trips)
            if (no >= 1 && no <= int(trips.size()))
                out[no - 1] = QChar::fromLatin1(stop);
        return out;
    }
    static QString ref(Ref r) { return r ? QString::number(*r) : QStringLiteral("-"); }
    QString refs() const
    {
        // Orders come first, then requests, in their stored order, with a dash for no trip. The
        // untouched sample reads "1>4 2>3 2>4 ->- 2 4 -".
        QStringList out;
        for (const auto& [from, to] : orders)
            out << ref(from) + u'>' + ref(to);
        for (const Ref& r : requests)
            out << ref(r);
        return out.join(u' ');
    }
};

// The editor's save: the typed number clamped, the others shifted, the
// trip itself written last (a new one appended).
void save(Waybill& w, std::optional<char> existing, char newStop, int typed)
{
    const int n = int(w.trips.size());
    const bool isNew = !existing;
    // A new trip counts as coming from the place after the last, so an insertion is a move like
    // any other: typed 2 among four trips, it moves from 5 to 2 and pushes 2, 3 and 4 on by one.
    int oldNo = n + 1;
    for (const auto& [stop, no] : w.trips)
        if (existing && stop == *existing)
            oldNo = no;
    // Clamping comes before the comparison with the old number. Typed 9 on trip 1 of four becomes
    // 4, and the shifts below work with 4, not 9.
    const int newNo = clampTripNo(typed, n, isNew);
    if (newNo != oldNo) {
        // The moving trip is left out here because its own number is written at the end; the
        // others only make room for it.
        for (auto& [stop, no] : w.trips)
            if (!existing || stop != *existing)
                no = tripNoAfterMove(no, oldNo, newNo);
        // References differ from the trips above: one to the moved trip must follow it to the new
        // number. Moving 4 to 2 turns 1>4 into 1>2, while 2>3 becomes 3>4 because both its trips
        // were pushed on.
        for (auto& [from, to] : w.orders) {
            from = tripRefAfterMove(from, oldNo, newNo);
            to = tripRefAfterMove(to, oldNo, newNo);
        }
        for (Ref& r : w.requests)
            r = tripRefAfterMove(r, oldNo, newNo);
    }
    if (isNew)
        w.trips.push_back({newStop, newNo});
    else
        for (auto& [stop, no] : w.trips)
            if (stop == *existing)
                no = newNo;
}

void remove(Waybill& w, char gone)
{
    // The number has to be read before the trip is erased, since the references and the remaining
    // trips are both adjusted by it. The letter must be on the waybill, as 0 is no trip's number.
    int k = 0;
    for (const auto& [stop, no] : w.trips)
        if (stop == gone)
            k = no;
    // A reference to the deleted trip becomes none and a higher one drops by one. Without trip 2,
    // the order 2>3 becomes ->2 and 1>4 becomes 1>3.
    for (auto& [from, to] : w.orders) {
        from = tripRefAfterDelete(from, k);
        to = tripRefAfterDelete(to, k);
    }
    for (Ref& r : w.requests)
        r = tripRefAfterDelete(r, k);
    // Erased before the renumbering, so the loop below meets only trips that stay.
    std::erase_if(w.trips, [gone](const auto& t) { return t.first == gone; });
    for (auto& [stop, no] : w.trips)
        no = tripNoAfterDelete(no, k);
}

// A, B, C, D on trips 1..4; orders loaded on 1 and unloaded on 4, loaded on
// 2 and unloaded on 3, unloaded on 4 before a loading on 2, on no trip;
// requests on 2, 4 and none.
Waybill fourTrips()
{
    return Waybill{{{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}},
                   {{1, 4}, {2, 3}, {2, 4}, {Ref(), Ref()}},
                   {2, 4, Ref()}};
}

} // namespace

TEST(TripNumbers, EveryOrderAndRequestKeepsItsStopAsTripsMoveArriveAndGo)
{
    struct Case {
        const char* what;
        std::optional<char> existing; // the trip saved; none: a new trip E
        // The raw number as typed, possibly out of range; save() clamps it.
        int typed;
        QString route, refs;
    };
    const Case cases[] = {
        {"a new trip typed 2 goes in as 2", std::nullopt, 2, QStringLiteral("AEBCD"),
         QStringLiteral("1>5 3>4 3>5 ->- 3 5 -")},
        {"a new trip typed 7 is saved as 5", std::nullopt, 7, QStringLiteral("ABCDE"),
         QStringLiteral("1>4 2>3 2>4 ->- 2 4 -")},
        {"a new trip typed 0 goes first", std::nullopt, 0, QStringLiteral("EABCD"),
         QStringLiteral("2>5 3>4 3>5 ->- 3 5 -")},
        {"4 moved to 2 pushes 2 and 3 on, its orders follow", 'D', 2, QStringLiteral("ADBC"),
         QStringLiteral("1>2 3>4 3>2 ->- 3 2 -")},
        {"2 moved to 4 pulls 3 and 4 back", 'B', 4, QStringLiteral("ACDB"),
         QStringLiteral("1>3 4>2 4>3 ->- 4 3 -")},
        {"an existing trip moved to 9 becomes the last", 'A', 9, QStringLiteral("BCDA"),
         QStringLiteral("4>3 1>2 1>3 ->- 1 3 -")},
        {"a trip saved on its own number changes nothing", 'C', 3, QStringLiteral("ABCD"),
         QStringLiteral("1>4 2>3 2>4 ->- 2 4 -")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh waybill for each case, so no move builds on the one before.
        Waybill w = fourTrips();
        save(w, c.existing, 'E', c.typed);
        EXPECT_EQ(w.route(), c.route);
        EXPECT_EQ(w.refs(), c.refs);
    }
}

TEST(TripNumbers, DeletingATripClearsWhatWasOnItAndClosesTheGap)
{
    struct Case {
        char gone;
        QString route, refs;
    };
    // Deleting the first, a middle and the last trip covers both effects. Without A, everything
    // shifts: 1>4 becomes ->3 and 2>4 becomes 1>3. Without D, nothing shifts and only the
    // references to 4 are cleared.
    const Case cases[] = {
        {'B', QStringLiteral("ACD"), QStringLiteral("1>3 ->2 ->3 ->- - 3 -")},
        {'A', QStringLiteral("BCD"), QStringLiteral("->3 1>2 1>3 ->- 1 3 -")},
        {'D', QStringLiteral("ABC"), QStringLiteral("1>- 2>3 2>- ->- 2 - -")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gone);
        Waybill w = fourTrips();
        remove(w, c.gone);
        EXPECT_EQ(w.route(), c.route);
        EXPECT_EQ(w.refs(), c.refs);
    }
}

// The range starts at 1 and ends at the count, or one past it for a new trip. So 5 of 4 stays 5
// when new but becomes 4 when existing, and the first trip of an empty waybill gets 1 whatever was
// typed.
TEST(TripNumbers, ClampingKeepsNumbersInsideTheWaybill)
{
    struct Case {
        int wanted, count;
        bool isNew;
        int saved;
    };
    const Case cases[] = {
        {2, 4, true, 2}, {7, 4, true, 5}, {5, 4, true, 5}, {5, 4, false, 4}, {9, 4, false, 4},
        {0, 4, false, 1}, {-3, 4, true, 1}, {1, 0, true, 1}, {3, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " of " << c.count << (c.isNew ? " new" : " existing"));
        EXPECT_EQ(clampTripNo(c.wanted, c.count, c.isNew), c.saved);
    }
}

TEST(TripArrival, ANewTripComesAnHourAfterTheLatestUnlessThatIsAMidnight)
{
    // Differs from the day of the trips, so a result built on the wrong date would show. It is
    // used only when there is no latest arrival.
    const QDate today(2026, 12, 15);
    const QDate day(2026, 12, 18);
    EXPECT_EQ(nextTripArrival(QDateTime(day, QTime(14, 30)), today), QDateTime(day, QTime(15, 30)));
    EXPECT_EQ(nextTripArrival(QDateTime(day, QTime(0, 0)), today), QDateTime(day, QTime(0, 0)));
    EXPECT_EQ(nextTripArrival(std::nullopt, today), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(nextTripArrival(QDateTime(day, QTime(23, 30)), today), QDateTime(day.addDays(1), QTime(0, 30)))
        << "over midnight into the next day";
}

namespace {

// Times share one fixed day, so a case differs only in its clock time.
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s));
}

// Prints arrival, delay and departure as "10:00 30 10:30", with a dash for an unset part. Dates
// and seconds are not shown.
QString show(const TTripTimes& t)
{
    return (t.arrival ? t.arrival->toString(QStringLiteral("hh:mm")) : QStringLiteral("-")) + u' '
           + (t.delay ? QString::number(*t.delay) : QStringLiteral("-")) + u' '
           + (t.departure ? t.departure->toString(QStringLiteral("hh:mm")) : QStringLiteral("-"));
}

} // namespace

// Whichever value changes, the others are brought in line so that the departure never precedes the
// arrival. Two known values give the third, and a value with nothing to pair with leaves the rest
// alone.
TEST(TripTimes, ArrivalDelayAndDepartureFollowEachOther)
{
    enum Change { Arrival, Departure, Delay };
    struct Step {
        Change change;
        // Read for an arrival or departure step; a delay step leaves it empty and uses the minutes
        // instead.
        QDateTime when;
        int minutes = 0;
    };
    struct Case {
        const char* what;
        // Given by position as arrival, delay, departure.
        TTripTimes start;
        std::vector<Step> steps;
        QString result;
    };
    // In the two-step case the first step gives 10:00 30 10:30. The departure of 09:00 then lies
    // before the arrival, so the arrival drops to 09:00 and the delay to 0 instead of going
    // negative.
    const Case cases[] = {
        {"10:00 with a delay of 30 leaves at 10:30", {std::nullopt, 30, std::nullopt}, {{Arrival, at(10, 0)}},
         QStringLiteral("10:00 30 10:30")},
        {"then a departure of 09:00 pulls the arrival up to it, no delay",
         {std::nullopt, 30, std::nullopt},
         {{Arrival, at(10, 0)}, {Departure, at(9, 0)}},
         QStringLiteral("09:00 0 09:00")},
        {"an arrival before a set departure gives the delay", {std::nullopt, std::nullopt, at(11, 15)}, {{Arrival, at(10, 40)}},
         QStringLiteral("10:40 35 11:15")},
        {"an arrival after a set departure pulls the departure to it", {std::nullopt, std::nullopt, at(9, 0)},
         {{Arrival, at(10, 0)}}, QStringLiteral("10:00 - 10:00")},
        {"an arrival alone stays alone", {std::nullopt, std::nullopt, std::nullopt}, {{Arrival, at(10, 0)}}, QStringLiteral("10:00 - -")},
        {"a departure with neither arrival nor delay changes nothing else", {std::nullopt, std::nullopt, std::nullopt},
         {{Departure, at(12, 0)}}, QStringLiteral("- - 12:00")},
        {"a departure with a delay but no arrival gives the arrival", {std::nullopt, 45, std::nullopt}, {{Departure, at(12, 0)}},
         QStringLiteral("11:15 45 12:00")},
        {"a departure with an arrival gives the delay", {at(8, 0), std::nullopt, std::nullopt}, {{Departure, at(9, 20)}},
         QStringLiteral("08:00 80 09:20")},
        {"the delay moves the departure of a set arrival", {at(8, 0), 10, at(8, 10)}, {{Delay, {}, 25}},
         QStringLiteral("08:00 25 08:25")},
        {"the delay without an arrival moves nothing", {std::nullopt, 10, at(8, 10)}, {{Delay, {}, 25}},
         QStringLiteral("- 25 08:10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTripTimes t = c.start;
        // A step works on the result of the one before, as successive edits in the card would.
        for (const Step& s : c.steps)
            t = s.change == Arrival     ? tripArrivalChanged(t, s.when)
                : s.change == Departure ? tripDepartureChanged(t, s.when)
                                        : tripDelayChanged(t, s.minutes);
        EXPECT_EQ(show(t), c.result);
    }
}

// Seconds count: 30 min 29 s gives 30 and 30 min 31 s gives 31. The delay derived from a departure
// is rounded alike, so 44 min 40 s is stored as 45.
TEST(TripTimes, MinutesAreRoundedToTheNearestWholeMinute)
{
    EXPECT_EQ(tripMinutesBetween(at(10, 0), at(10, 30, 29)), 30);
    EXPECT_EQ(tripMinutesBetween(at(10, 0), at(10, 30, 31)), 31);
    EXPECT_EQ(tripDepartureChanged({at(10, 0), std::nullopt, std::nullopt}, at(10, 44, 40)).delay, 45);
}

TEST(TripTimes, OnlyTextThatIsADateAfterTheDayCountsZeroIsRead)
{
    struct Case {
        QString text;
        std::optional<QDateTime> read;
    };
    // Blanks around the text are ignored and a date alone means midnight. A bad hour rejects the
    // whole text rather than falling back to the date, and 30.12.1899 itself is already refused.
    const Case cases[] = {
        {QStringLiteral(" 18.12.2026 10:30 "), at(10, 30)},
        {QStringLiteral("18.12.2026 10:30:15"), at(10, 30, 15)},
        {QStringLiteral("18.12.2026"), at(0, 0)},
        {QStringLiteral("2026-12-18 10:30"), at(10, 30)},
        {QStringLiteral("18.12.2026 25:00"), std::nullopt},
        {QStringLiteral("32.12.2026"), std::nullopt},
        {QStringLiteral("завтра"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("  .  .       :  "), std::nullopt},
        {QStringLiteral("30.12.1899"), std::nullopt},
        {QStringLiteral("01.01.1800 10:00"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Compares optionals, so a rejected text must give no value at all, not an invalid
        // date-time.
        EXPECT_EQ(readTripTime(c.text), c.read);
    }
}
