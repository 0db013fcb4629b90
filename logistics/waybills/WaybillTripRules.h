#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace zx {

// The trips of a waybill are numbered 1..n without gaps, and the orders and
// requests it carries name their trips by number. These rules keep every
// number pointing at the same stop when a stop moves, arrives or goes, and
// keep each stop's arrival, delay and departure consistent. No dataset, no
// window: the trip editor, the delete and the number buttons all use them.

// The number a trip is saved under when the user typed `wanted` in a waybill
// of `tripCount` trips: a new trip goes at most right after the last one, an
// existing one at most to the last place, none below 1.
int clampTripNo(int wanted, int tripCount, bool newTrip);

// Another trip's number after the trip numbered oldNo moved to newNo: those
// in between shift by one to make room, the rest stay. The moving trip
// itself (t = oldNo) is written by the caller.
int tripNoAfterMove(int t, int oldNo, int newNo);

// A loading, unloading or request's trip number after the move: as the
// trips, and one on the moving trip follows it. Empty stays empty.
std::optional<int> tripRefAfterMove(std::optional<int> v, int oldNo, int newNo);

// After trip k was deleted: what was on it has no trip, what came after it
// comes one earlier.
std::optional<int> tripRefAfterDelete(std::optional<int> v, int k);
int tripNoAfterDelete(int t, int k);

// Where a new trip is planned: an hour after the latest planned arrival, or
// today's midnight when no trip has one; a midnight stays as it is (a trip
// planned for the day, not for an hour of it).
QDateTime nextTripArrival(const std::optional<QDateTime>& latest, const QDate& today);

// ---- The time triple of a trip (planned or actual): arrival, the delay in
// minutes and the departure.
struct TTripTimes {
    std::optional<QDateTime> arrival;
    std::optional<int> delay;
    std::optional<QDateTime> departure;

    bool operator==(const TTripTimes&) const = default;
};

// What a date editor's text means: trimmed, read as a date with or without
// the time; nothing for text that is no date or a date at or before the
// day count's zero.
std::optional<QDateTime> readTripTime(const QString& text);

// The arrival set to a: with a delay the departure follows; without one a
// later departure gives the delay, an earlier one is pulled up to a.
TTripTimes tripArrivalChanged(TTripTimes t, const QDateTime& a);
// The departure set to d: the arrival follows back from the delay when it is
// empty, never stays after d, and the delay is what lies between.
TTripTimes tripDepartureChanged(TTripTimes t, const QDateTime& d);
// The delay set to m: with an arrival the departure follows.
TTripTimes tripDelayChanged(TTripTimes t, int m);

// Whole minutes between two moments, to the nearest.
int tripMinutesBetween(const QDateTime& from, const QDateTime& to);

} // namespace zx
