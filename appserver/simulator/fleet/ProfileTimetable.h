#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace zx {

// One program run of a settings profile's EVA-DTS timetable: the program as
// the audits name it ("List 1", "List 2") and its time of day in minutes.
struct TProfileRun {
    QString prgName;
    int minute = 0;
};

// What a terminal reads from its machine's settings profile, the way the
// profile card reads it: the "timetable" text is a root element whose "eva"
// child holds "prg" elements, each a program number ("name") and its times
// of day as four-digit groups ("hhmm", "06001800"). Groups that are no time
// of day are skipped, as the card leaves them out of its list; an empty text
// runs nothing. Everything here is pure, so the fleet's tests can try it
// without a server.
class TProfileTimetable {
public:
    // Texts longer than this are no timetable a card could have saved.
    static constexpr qsizetype kMaxText = 1 << 20;

    // The runs in the order the profile lists them, each (program, minute)
    // once. Raises zx::Error naming the line and column when the text is no
    // XML, or when it is too long.
    static std::vector<TProfileRun> evaRuns(const QString& text);

    // The latest moment at or before now whose time of day is minute
    // (yesterday's when today's is still to come).
    static QDateTime latestRun(int minute, const QDateTime& now);

    // "hh:mm" as minutes of the day; -1 for anything else.
    static int windowMinute(const QString& hhmm);

    // Minutes of [from, to] that fall inside the daily window [begin, end)
    // (minutes of the day; end not after begin crosses midnight, equal ones
    // make the whole day). Counting stops once it reaches cap.
    static qint64 minutesInWindow(const QDateTime& from, const QDateTime& to, int begin, int end, qint64 cap);
};

} // namespace zx
