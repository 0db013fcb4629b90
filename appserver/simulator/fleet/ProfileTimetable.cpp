#include "appserver/simulator/fleet/ProfileTimetable.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace zx {

namespace {

constexpr int kProfileTimetableDay = 24 * 60;

// The reader's error as the profile card words it.
[[noreturn]] void profileTimetableFail(const QXmlStreamReader& xml)
{
    throw Error(TranslateFmt(QStringLiteral("Ошибка чтения расписания: % (строка %, позиция %)."),
                             {xml.errorString(), int(xml.lineNumber()), int(xml.columnNumber())}));
}

// Minutes of one complete group, or -1 when it is no time of day.
int profileTimetableGroup(QStringView group)
{
    if (group.size() != 4)
        return -1;
    for (const QChar c : group)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int h = group.left(2).toInt();
    const int m = group.mid(2).toInt();
    return h > 23 || m > 59 ? -1 : h * 60 + m;
}

// Reads a "prg" element (the reader stands on its start): the text of its
// first "name" and first "hhmm" children, all their inner text as the card
// takes it.
void profileTimetableProgram(QXmlStreamReader& xml, QString& name, QString& hhmm)
{
    bool haveName = false;
    bool haveTimes = false;
    while (xml.readNextStartElement()) {
        const QStringView tag = xml.qualifiedName();
        if (tag == QLatin1String("name") && !haveName) {
            name = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            haveName = true;
        } else if (tag == QLatin1String("hhmm") && !haveTimes) {
            hhmm = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            haveTimes = true;
        } else {
            xml.skipCurrentElement();
        }
    }
}

} // namespace

std::vector<TProfileRun> TProfileTimetable::evaRuns(const QString& text)
{
    std::vector<TProfileRun> runs;
    if (text.size() > kMaxText)
        throw Error(TranslateFmt(QStringLiteral("Расписание длиннее % символов."), {int(kMaxText)}));
    if (text.trimmed().isEmpty())
        return runs;
    QXmlStreamReader xml(text);
    // Prefixes are part of the names, as the card reads them.
    xml.setNamespaceProcessing(false);
    bool seenEva = false;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.qualifiedName() != QLatin1String("eva") || seenEva) {
                xml.skipCurrentElement();
                continue;
            }
            seenEva = true;
            while (xml.readNextStartElement()) {
                if (xml.qualifiedName().compare(QLatin1String("prg"), Qt::CaseInsensitive) != 0) {
                    xml.skipCurrentElement();
                    continue;
                }
                QString name;
                QString hhmm;
                profileTimetableProgram(xml, name, hhmm);
                const QString program = QStringLiteral("List ") + name;
                for (qsizetype i = 0; i + 4 <= hhmm.size(); i += 4) {
                    const int minute = profileTimetableGroup(QStringView(hhmm).mid(i, 4));
                    if (minute < 0)
                        continue;
                    const bool known = std::any_of(runs.begin(), runs.end(), [&](const TProfileRun& r) {
                        return r.minute == minute && r.prgName == program;
                    });
                    if (!known)
                        runs.push_back({program, minute});
                }
            }
        }
    }
    // The rest of the document must be well formed as well.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        profileTimetableFail(xml);
    return runs;
}

QDateTime TProfileTimetable::latestRun(int minute, const QDateTime& now)
{
    const QTime at(minute / 60, minute % 60);
    QDateTime run(now.date(), at, now.timeSpec());
    if (run > now)
        run = QDateTime(now.date().addDays(-1), at, now.timeSpec());
    return run;
}

int TProfileTimetable::windowMinute(const QString& hhmm)
{
    if (hhmm.size() != 5 || hhmm[2] != QLatin1Char(':'))
        return -1;
    return profileTimetableGroup(QString(hhmm.left(2) + hhmm.mid(3)));
}

qint64 TProfileTimetable::minutesInWindow(const QDateTime& from, const QDateTime& to, int begin, int end, qint64 cap)
{
    if (!from.isValid() || !to.isValid() || to <= from || cap <= 0)
        return 0;
    if (begin == end)
        return std::min(cap, from.secsTo(to) / 60);
    // Each day's window, from the day before the start (a window crossing
    // midnight reaches into the start's day) to the end's day.
    // A window of a minute a day reaches the cap within cap days: older
    // days cannot matter.
    const QDateTime start = std::max(from, to.addDays(-(cap + 2)));
    qint64 seconds = 0;
    for (QDate day = start.date().addDays(-1); day <= to.date(); day = day.addDays(1)) {
        const QDateTime open(day, QTime(begin / 60, begin % 60), from.timeSpec());
        const QDateTime close = end > begin ? QDateTime(day, QTime(end / 60, end % 60), from.timeSpec())
                                            : QDateTime(day.addDays(1), QTime(end / 60, end % 60), from.timeSpec());
        const QDateTime a = std::max(open, start);
        const QDateTime b = std::min(close, to);
        if (b > a)
            seconds += a.secsTo(b);
        if (seconds / 60 >= cap)
            return cap;
    }
    return seconds / 60;
}

} // namespace zx
