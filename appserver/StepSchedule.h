#pragma once

#include "core/services/StepFormats.h"

#include <QDateTime>

#include <optional>

namespace zx {

// When a task's timetable starts it next. The server alone reads timetables
// this way; the card only edits them.
//
// - The day rule picks the days: every N days counted from StartDate (from
//   the day serial 0 without one), the chosen weekdays, or the chosen days of
//   the month (a day the month lacks, as the 31st of February, is no day).
// - The time rule picks the moments of such a day: the listed times, or
//   every IntervalStep seconds from IntervalBegin (00:00 when empty) up to and
//   including IntervalEnd (the end of the day when empty).
// - StartDate and EndDate bound the days, both included.
// Startup is not a moment: the server starts such tasks when it starts.
class TStepSchedule {
public:
    // The first moment strictly after `after`; none when the timetable runs
    // the task by no day rule or has no moment left (EndDate passed, no
    // times). A rule whose values cannot be read raises zx::Error saying
    // which.
    static std::optional<QDateTime> nextStart(const TStepTimetable& t, const QDateTime& after);
    // The same from the stored text.
    static std::optional<QDateTime> nextStart(const QString& timetable, const QDateTime& after);

    // Days looked at ahead: beyond the longest day interval and any calendar.
    static constexpr int kLookAheadDays = 1100;
};

} // namespace zx
