/*
 * Computes when a task's timetable fires next. The rule is checked and its times of day are turned
 * into seconds first; then days are tried one by one from the day of `after`, or from a later
 * StartDate. On a day that fits the day rule, firstSecond() picks the earliest time still ahead,
 * and if none is left the search goes on with the next day. A broken rule raises Error, while a
 * rule with nothing to come gives an empty result.
 */
#include "appserver/StepSchedule.h"

#include "core/text/Error.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

constexpr qint64 kMaxDays = 1000;
constexpr int kDaySeconds = 24 * 60 * 60;
// The day serial 0, which counts the days of a rule without a StartDate.
const QDate kSerialZero(1899, 12, 30);

// Only for a text that is not blank: nextStart() replaces a blank end of the window by the day's
// own limit before coming here.
QTime windowTime(const QString& text, const char* which)
{
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm"));
    if (!t.isValid())
        throw Error(QStringLiteral("Неверная %1 интервала в расписании задачи: \"%2\".")
                        .arg(QString::fromUtf8(which), text.left(20)));
    return t;
}

// The moments of a day the time rule gives, as seconds of the day, in order;
// only those after `after` seconds (-1: all).
std::optional<int> firstSecond(const TStepTimetable& t, const std::vector<int>& times, int after)
{
    if (t.timePeriod == TStepTimetable::TTimePeriod::Time) {
        // upper_bound needs the sorted list nextStart() prepares, and it skips a time equal to
        // `after`, so a start does not find itself again.
        const auto it = std::upper_bound(times.begin(), times.end(), after);
        if (it == times.end())
            return std::nullopt;
        return *it;
    }
    // For an interval rule `times` holds exactly the window's two ends.
    const int begin = times[0];
    const int end = times[1];
    const qint64 step = t.intervalStep();
    qint64 s = begin;
    // Rounds up to the next step counted from the window's beginning, strictly past `after`. With
    // begin 08:00 (28800), step 900 and after 08:15 (29700), 900 / 900 + 1 = 2 steps give 30600,
    // that is 08:30.
    if (after >= begin)
        s = begin + ((after - begin) / step + 1) * step;
    if (s > end)
        return std::nullopt;
    return int(s);
}

} // namespace

std::optional<QDateTime> TStepSchedule::nextStart(const QString& timetable, const QDateTime& after)
{
    return nextStart(ReadStepTimetable(timetable), after);
}

// The result is later than `after`, never equal to it. A day rule of None returns before any other
// field is checked.
std::optional<QDateTime> TStepSchedule::nextStart(const TStepTimetable& t, const QDateTime& after)
{
    using TDay = TStepTimetable::TDayPeriod;
    if (t.dayPeriod == TDay::None)
        return std::nullopt;
    if (t.dayPeriod == TDay::Day && (t.day < 1 || t.day > kMaxDays))
        throw Error(QStringLiteral("Интервал в днях в расписании задачи должен быть от 1 до %1, а не %2.")
                        .arg(kMaxDays)
                        .arg(t.day));
    std::vector<int> monthDays;
    if (t.dayPeriod == TDay::Month)
        monthDays = StepMonthDays(t.month);

    // Seconds of the day: the listed times, or the window's two ends.
    std::vector<int> times;
    if (t.timePeriod == TStepTimetable::TTimePeriod::Time) {
        for (const QTime& time : StepTimes(t.time))
            times.push_back(time.msecsSinceStartOfDay() / 1000);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.empty())
            return std::nullopt;
    } else {
        const qint64 step = t.intervalStep();
        if (step < 1 || step > kDaySeconds)
            throw Error(QStringLiteral("Период в расписании задачи должен быть от 1 секунды до суток, а не %1 с.")
                            .arg(step));
        const int begin = t.intervalBegin.trimmed().isEmpty()
                              ? 0
                              : windowTime(t.intervalBegin, "начало").msecsSinceStartOfDay() / 1000;
        // A blank end means 23:59:59, the last second of the day. The end belongs to the window: a
        // step that lands on it still fires.
        const int end = t.intervalEnd.trimmed().isEmpty()
                            ? kDaySeconds - 1
                            : windowTime(t.intervalEnd, "конец").msecsSinceStartOfDay() / 1000;
        if (end < begin)
            throw Error(QStringLiteral("Конец интервала в расписании задачи (%1) раньше его начала (%2).")
                            .arg(t.intervalEnd, t.intervalBegin));
        times = {begin, end};
    }

    // Counting days from a fixed date keeps the rhythm independent of `after`. With a StartDate on
    // the 10th and a step of 3 days, the rule fires on the 10th, 13th and 16th, so a search begun
    // on the 14th finds the 16th.
    const QDate anchor = t.startDate.isValid() ? t.startDate : kSerialZero;
    QDate day = after.date();
    if (t.startDate.isValid() && day < t.startDate)
        day = t.startDate;
    // The bound ends the search for a rule that matches no day, such as a week with no day chosen.
    for (int i = 0; i <= kLookAheadDays; ++i, day = day.addDays(1)) {
        if (t.endDate.isValid() && day > t.endDate)
            return std::nullopt;
        bool fires = false;
        switch (t.dayPeriod) {
        case TDay::Day: fires = anchor.daysTo(day) % t.day == 0; break;
        // Qt numbers the days of the week from Monday = 1, so week[0] is Monday.
        case TDay::Week: fires = t.week[size_t(day.dayOfWeek() - 1)]; break;
        case TDay::Month: fires = std::find(monthDays.begin(), monthDays.end(), day.day()) != monthDays.end(); break;
        case TDay::None: break;
        }
        if (!fires)
            continue;
        // Only the day of `after` has times already past; on a later day -1 admits even 00:00:00.
        // Milliseconds are dropped, which is harmless with whole-second times: at 10:00:00.500 the
        // value is 36000, and 10:00:00 is still skipped.
        const int afterSecond = day == after.date() ? after.time().msecsSinceStartOfDay() / 1000 : -1;
        if (const std::optional<int> s = firstSecond(t, times, afterSecond))
            return QDateTime(day, QTime::fromMSecsSinceStartOfDay(*s * 1000));
    }
    return std::nullopt;
}

} // namespace zx
