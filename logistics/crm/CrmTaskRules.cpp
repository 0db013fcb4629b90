/*
 * Keeps a task record consistent while its fields change and prepares it for saving. fieldChanged
 * first corrects the changed field and runs the client and status cascades, then offers the name
 * to the start, duration and end rules of the planned and the real period. Assignments re-enter
 * fieldChanged at once, so the cascades are nested calls on the shared record. m_guard silences
 * the time rules while related fields are written together; an assignment after the guard is
 * released then sets them off. beforePost is a separate last step.
 */
#include "logistics/crm/CrmTaskRules.h"

#include "core/text/Translate.h"

#include <QTime>

#include <cmath>

namespace zx {

namespace {

// Rounding of the time model: an exact half goes to the even neighbour.
double nearest(double x)
{
    // Follows the current floating-point rounding mode, by default to nearest even: 2.5 gives 2
    // and 3.5 gives 4.
    return std::nearbyint(x);
}

const QString kStatus = QStringLiteral("crmTaskStatus_id");

// Joins the period and the part, so "planned" and "start_dt" give "planned_start_dt"; one rule can
// thus serve both periods.
QString field(const QString& prefix, const char* part)
{
    return prefix + QLatin1Char('_') + QLatin1String(part);
}

QString hhmm(const QDateTime& moment)
{
    return moment.time().toString(QStringLiteral("hh:mm"));
}

// The date and time fields of both periods, each with the time field that
// goes with it.
struct TDateTimePair {
    const char* date;
    const char* time;
};
constexpr TDateTimePair kDateTimePairs[] = {
    {"planned_start_dt", "planned_start_tm"},
    {"planned_end_dt", "planned_end_tm"},
    {"real_start_dt", "real_start_tm"},
    {"real_end_dt", "real_end_tm"},
};

} // namespace

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Null and an empty string count as the same, while empty and 0 differ, since 0 has the text
    // "0".
    if (isEmptyValue(a) || isEmptyValue(b))
        return isEmptyValue(a) == isEmptyValue(b);
    return a.toString() == b.toString();
}

bool isEmptyValue(const QVariant& value)
{
    return value.isNull() || !value.isValid() || value.toString().isEmpty();
}

QDate dateOfValue(const QVariant& value)
{
    if (isEmptyValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        break;
    }
    // Ten characters cover the date in both accepted forms, so "2024-03-05T10:00" is read as 5
    // March 2024 and a time behind the date does no harm.
    const QString text = value.toString().trimmed();
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
    return date;
}

QString appendWording(const QString& text, const QString& wording)
{
    // The memo's lines: a break at the very end starts no line of its own.
    QString lines = text;
    // One final break is dropped, as two characters when it is "\r\n", so "a\r\n" plus "b" gives
    // "a\nb" without a blank line between. With an empty text the leading break goes in the trim.
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(lines.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    return (lines + QLatin1Char('\n') + wording).trimmed();
}

bool isChooserStartChar(QChar c)
{
    const char16_t u = c.unicode();
    // The range stops at '9' because ':' and ';' follow it directly; the next one resumes at '<'.
    if (u >= u'!' && u <= u'9')
        return true;
    if (u >= u'<' && u <= u'Z')
        return true;
    if (u == u'^' || u == u'_' || u == u'|' || u == u'~')
        return true;
    if (u >= u'a' && u <= u'z')
        return true;
    // Ё (0x0401) and ё (0x0451) lie outside this block.
    return u >= 0x0410 && u <= 0x044F;
}

TCrmTaskRules::TCrmTaskRules(TCrmTaskRecordPort& record, TClock clock)
    : m_record(record), m_clock(std::move(clock))
{
}

QDateTime TCrmTaskRules::now() const
{
    // Without a given clock the local system time serves.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// Reads hours from the first two characters and minutes from the fourth and fifth, and cuts off
// what follows. Numbers too large are lowered instead of refused: "25:70" becomes "23:59". A
// result fed in again comes back unchanged, which fieldChanged needs, because it writes the result
// to the field that called it.
QVariant TCrmTaskRules::normalizeTime(const QVariant& value)
{
    if (isEmptyValue(value))
        return {};
    QString text = value.toString().trimmed();
    if (text.size() <= 3)
        return {};
    // "9:30" becomes "09:30", which puts hours and minutes at the fixed places read below.
    if (text.size() == 4)
        text.prepend(QLatin1Char('0'));
    // Digits only: a sign would pass as a number and leave a text such as
    // "-1:30" that no reader of the time fields takes.
    const auto number = [](QStringView digits, bool& ok) {
        ok = digits.size() == 2 && digits[0].isDigit() && digits[1].isDigit();
        return ok ? digits.toInt() : 0;
    };
    bool okHours = false;
    bool okMinutes = false;
    int hours = number(QStringView(text).mid(0, 2), okHours);
    int minutes = number(QStringView(text).mid(3, 2), okMinutes);
    if (!okHours || !okMinutes)
        return {};
    hours = qMin(hours, 23);
    minutes = qMin(minutes, 59);
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

QString TCrmTaskRules::periodName(int unitId)
{
    switch (unitId) {
    case CrmMinutes:
        return Translate(QStringLiteral("мин."));
    case CrmHours:
        return Translate(QStringLiteral("ч."));
    case CrmDays:
        return Translate(QStringLiteral("д."));
    case CrmWeeks:
        return Translate(QStringLiteral("нед."));
    case CrmMonths:
        return Translate(QStringLiteral("мес."));
    default:
        return {};
    }
}

QDateTime TCrmTaskRules::moment(const QString& prefix, const QString& part) const
{
    const QDate date = dateOfValue(m_record.value(prefix + QLatin1Char('_') + part + QStringLiteral("_dt")));
    const QVariant time = normalizeTime(m_record.value(prefix + QLatin1Char('_') + part + QStringLiteral("_tm")));
    // A date without a usable time counts from midnight.
    QTime t(0, 0);
    if (!time.isNull())
        t = QTime::fromString(time.toString(), QStringLiteral("hh:mm"));
    // UTC: a period that crosses a clock change keeps its length in hours.
    return QDateTime(date, t, Qt::UTC);
}

// Skips assignments that would change nothing, since even an equal value sets off another
// fieldChanged.
void TCrmTaskRules::setIfDiffers(const QString& name, const QVariant& value)
{
    const QVariant present = m_record.value(name);
    if (isEmptyValue(present) && isEmptyValue(value))
        return;
    // The record may return a timestamp for a date field. Its text would differ from that of a
    // plain date although the day is the same, so days are compared.
    if (value.typeId() == QMetaType::QDate) {
        if (dateOfValue(present) != value.toDate())
            m_record.setValue(name, value);
        return;
    }
    if (present.toString() != value.toString())
        m_record.setValue(name, value);
}

// Picks the largest unit that fits exactly, from months down to minutes. Times of day count only
// when the dates are less than a day apart. The callers in the time rules hold the guard: at guard
// 0, writing the duration would start durationChanged while the old unit is still in place, and
// the end would move.
bool TCrmTaskRules::normalizeDuration(const QString& prefix)
{
    const QDate startDate = dateOfValue(m_record.value(field(prefix, "start_dt")));
    const QDate endDate = dateOfValue(m_record.value(field(prefix, "end_dt")));
    if (!startDate.isValid() || !endDate.isValid())
        return false;
    const qint64 days = startDate.daysTo(endDate);
    double duration = 0;
    int unit = 0;
    // An estimate that addMonths must confirm. 1 March to 1 April is 31 days, n is 1 and the dates
    // meet: 1 month. 1 to 29 March is 28 days, n is 1 too, but a month later is 1 April, so the
    // span falls through and becomes 4 weeks.
    const double n = nearest(double(days) / 30);
    if (days >= 28 && startDate.addMonths(int(n)) == endDate) {
        duration = n;
        unit = CrmMonths;
    } else if (days >= 7 && qint64(nearest(double(days))) % 7 == 0) {
        duration = nearest(double(days) / 7);
        unit = CrmWeeks;
    } else if (days >= 1) {
        duration = nearest(double(days));
        unit = CrmDays;
    } else {
        // Reached for the same day and also for an end date before the start date; the latter
        // gives negative hours and ends in the false branch.
        const QDateTime start = moment(prefix, QStringLiteral("start"));
        const QDateTime end = moment(prefix, QStringLiteral("end"));
        const double hours = double(start.msecsTo(end)) / 3600000.0;
        // Hours are taken for whole half hours. 90 minutes: 90 equals 30 * 3, giving 1.5 hours. 45
        // minutes: 1.5 rounds to 2, 30 * 2 is 60, so it stays 45 minutes. Equal moments give 0
        // minutes.
        if (hours >= 0.5 && nearest(hours * 60) == 30 * nearest(hours * 2)) {
            duration = nearest(hours * 2) / 2;
            unit = CrmHours;
        } else if (end < start) {
            return false;
        } else {
            duration = nearest(hours * 60);
            unit = CrmMinutes;
        }
    }
    m_record.setValue(field(prefix, "duration"), duration);
    m_record.setValue(field(prefix, "period_id"), unit);
    m_record.setValue(field(prefix, "period"), periodName(unit));
    return true;
}

// Minutes to weeks are added as fixed lengths, months by the calendar. 1.5 hours from 23:00 ends
// at 00:30, and the end date moves to the next day.
void TCrmTaskRules::setEndFromStart(const QString& prefix)
{
    const QDateTime start = moment(prefix, QStringLiteral("start"));
    const double duration = m_record.value(field(prefix, "duration")).toDouble();
    const int unit = m_record.value(field(prefix, "period_id")).toInt();
    QDateTime end = start;
    switch (unit) {
    case CrmMinutes:
        end = start.addMSecs(std::llround(duration * 60000.0));
        break;
    case CrmHours:
        end = start.addMSecs(std::llround(duration * 3600000.0));
        break;
    case CrmDays:
        end = start.addMSecs(std::llround(duration * 86400000.0));
        break;
    case CrmWeeks:
        end = start.addMSecs(std::llround(duration * 7 * 86400000.0));
        break;
    case CrmMonths:
        // A fraction of a month is dropped, so 1.5 counts as 1. Where the target month is shorter,
        // addMonths takes its last day: 31 January gives the end of February.
        end = QDateTime(start.date().addMonths(int(std::trunc(duration))), start.time(), Qt::UTC);
        break;
    default:
        break;
    }
    setIfDiffers(field(prefix, "end_dt"), end.date());
    // For days and longer the end time is left as entered; only the date follows.
    if (unit == CrmMinutes || unit == CrmHours)
        setIfDiffers(field(prefix, "end_tm"), hhmm(end));
}

// Mirrors setEndFromStart: an end on 10 May at 01:00 with 2 hours gives a start on 9 May at 23:00.
// An empty unit reads as 0 and matches no case, so the start takes the end's date and its time
// field stays.
void TCrmTaskRules::setStartFromEnd(const QString& prefix)
{
    const QDateTime end = moment(prefix, QStringLiteral("end"));
    const double duration = m_record.value(field(prefix, "duration")).toDouble();
    const int unit = m_record.value(field(prefix, "period_id")).toInt();
    QDateTime start = end;
    switch (unit) {
    case CrmMinutes:
        start = end.addMSecs(-std::llround(duration * 60000.0));
        break;
    case CrmHours:
        start = end.addMSecs(-std::llround(duration * 3600000.0));
        break;
    case CrmDays:
        start = end.addMSecs(-std::llround(duration * 86400000.0));
        break;
    case CrmWeeks:
        start = end.addMSecs(-std::llround(duration * 7 * 86400000.0));
        break;
    case CrmMonths:
        start = QDateTime(end.date().addMonths(-int(std::trunc(duration))), end.time(), Qt::UTC);
        break;
    default:
        break;
    }
    setIfDiffers(field(prefix, "start_dt"), start.date());
    if (unit == CrmMinutes || unit == CrmHours)
        setIfDiffers(field(prefix, "start_tm"), hhmm(start));
}

// A known duration wins over a known end: moving the start shifts the end and keeps the length.
// Only when duration or unit is missing is the length measured from the two dates.
void TCrmTaskRules::startChanged(const QString& prefix, const QString& changed)
{
    if (m_guard != 0 || (changed != field(prefix, "start_dt") && changed != field(prefix, "start_tm")))
        return;
    ++m_ruleRuns;
    beginUpdate();
    if (!isEmptyValue(m_record.value(field(prefix, "start_dt")))) {
        if (!isEmptyValue(m_record.value(field(prefix, "duration")))
            && !isEmptyValue(m_record.value(field(prefix, "period_id"))))
            setEndFromStart(prefix);
        else if (!isEmptyValue(m_record.value(field(prefix, "end_dt"))))
            normalizeDuration(prefix);
    }
    endUpdate();
}

// Waits until start, duration and unit are all present, so a duration entered before its unit
// changes nothing yet.
void TCrmTaskRules::durationChanged(const QString& prefix, const QString& changed)
{
    if (m_guard != 0 || (changed != field(prefix, "duration") && changed != field(prefix, "period_id")))
        return;
    ++m_ruleRuns;
    beginUpdate();
    if (!isEmptyValue(m_record.value(field(prefix, "start_dt")))
        && !isEmptyValue(m_record.value(field(prefix, "duration")))
        && !isEmptyValue(m_record.value(field(prefix, "period_id"))))
        setEndFromStart(prefix);
    endUpdate();
}

// With a start present, the new end normally changes the duration. If it cannot, as when 10:00 for
// 2 hours gets an end at 09:00 that day, the duration is kept and the start moves back to 07:00.
void TCrmTaskRules::endChanged(const QString& prefix, const QString& changed)
{
    if (m_guard != 0 || (changed != field(prefix, "end_dt") && changed != field(prefix, "end_tm")))
        return;
    ++m_ruleRuns;
    beginUpdate();
    if (!isEmptyValue(m_record.value(field(prefix, "end_dt")))) {
        const bool hasStart = !isEmptyValue(m_record.value(field(prefix, "start_dt")));
        if (!hasStart || !normalizeDuration(prefix))
            setStartFromEnd(prefix);
    }
    endUpdate();
}

// Corrections come before the time rules, so these compute with a normalised time and, after a
// status change, with the real dates filled in. A correction made through setValue returns here as
// a nested call and must settle there: the corrected value needs no second correction.
void TCrmTaskRules::fieldChanged(const QString& name)
{
    const QVariant value = m_record.value(name);

    // The same client may be assigned again; without the comparison that would drop the contact
    // person too.
    if (name == QLatin1String("client_id") && !sameValue(m_record.prevValue(name), value)) {
        m_record.setValue(QStringLiteral("contactPerson_id"), QVariant());
        m_record.setValue(QStringLiteral("contactPerson"), QVariant());
        if (onClientChanged)
            onClientChanged();
    }

    // The status test also ends the recursion: the done cascade below assigns real_end_dt again
    // and comes back to this line.
    if (name == QLatin1String("real_end_dt") && !isEmptyValue(value) && m_record.value(kStatus).toInt() != CrmStatusDone)
        m_record.setValue(kStatus, int(CrmStatusDone));

    for (const TDateTimePair& pair : kDateTimePairs) {
        if (name == QLatin1String(pair.date) && isEmptyValue(value)) {
            const QString time = QLatin1String(pair.time);
            if (!isEmptyValue(m_record.value(time)))
                m_record.setValue(time, QVariant());
        }
        if (name == QLatin1String(pair.time)) {
            const QVariant normal = normalizeTime(value);
            // The second test catches a null result for a text that is no time, and such a text is
            // cleared. On the nested call both sides agree, so the field is not written again.
            if (normal.toString() != value.toString() || normal.isNull() != isEmptyValue(value))
                m_record.setValue(name, normal);
        }
    }

    if (name == QLatin1String("exec_percent") && !isEmptyValue(value)) {
        const int percent = value.toInt();
        if (percent < 0)
            m_record.setValue(name, 0);
        else if (percent > 100)
            m_record.setValue(name, 100);
    }

    // Only empty parts of the real start are filled, so a start entered earlier survives the
    // change of status.
    if (name == kStatus && m_record.value(kStatus).toInt() == CrmStatusRunning) {
        const QDateTime current = now();
        beginUpdate();
        if (isEmptyValue(m_record.value(QStringLiteral("real_start_dt"))))
            m_record.setValue(QStringLiteral("real_start_dt"), current.date());
        if (isEmptyValue(m_record.value(QStringLiteral("real_start_tm"))))
            m_record.setValue(QStringLiteral("real_start_tm"), hhmm(current));
        endUpdate();
        // Assigning the date to itself outside the guard changes no value but lets the start rule
        // run with both date and time in place. While an outer caller holds the guard it stays
        // silent.
        m_record.setValue(QStringLiteral("real_start_dt"), m_record.value(QStringLiteral("real_start_dt")));
    }

    if (name == kStatus && m_record.value(kStatus).toInt() == CrmStatusDone) {
        const QDateTime current = now();
        m_record.setValue(QStringLiteral("exec_percent"), 100);
        beginUpdate();
        // The planned length is copied before the end is announced, because the end rule may need
        // it: planned 2 hours, done at 15:00 and no real start gives a real start at 13:00. With a
        // real start present, the rule measures the duration from the dates and replaces the copy.
        if (isEmptyValue(m_record.value(QStringLiteral("real_duration")))) {
            m_record.setValue(QStringLiteral("real_duration"), m_record.value(QStringLiteral("planned_duration")));
            m_record.setValue(QStringLiteral("real_period_id"), m_record.value(QStringLiteral("planned_period_id")));
            m_record.setValue(QStringLiteral("real_period"), m_record.value(QStringLiteral("planned_period")));
        }
        if (isEmptyValue(m_record.value(QStringLiteral("real_end_dt"))))
            m_record.setValue(QStringLiteral("real_end_dt"), current.date());
        if (isEmptyValue(m_record.value(QStringLiteral("real_end_tm"))))
            m_record.setValue(QStringLiteral("real_end_tm"), hhmm(current));
        endUpdate();
        m_record.setValue(QStringLiteral("real_end_dt"), m_record.value(QStringLiteral("real_end_dt")));
    }

    const QString planned = QStringLiteral("planned");
    const QString real = QStringLiteral("real");
    // The six calls watch different fields, so at most one of them acts on a given name.
    startChanged(planned, name);
    startChanged(real, name);
    durationChanged(planned, name);
    durationChanged(real, name);
    endChanged(planned, name);
    endChanged(real, name);
}

void TCrmTaskRules::copyStart()
{
    // Without the guard the end would first be computed from the new date and the old time.
    beginUpdate();
    m_record.setValue(QStringLiteral("real_start_dt"), m_record.value(QStringLiteral("planned_start_dt")));
    endUpdate();
    m_record.setValue(QStringLiteral("real_start_tm"), m_record.value(QStringLiteral("planned_start_tm")));
}

void TCrmTaskRules::copyEnd()
{
    beginUpdate();
    // The guard holds back the time rules alone: a date given here still marks the task done,
    // which may fill an empty end time with the current one. The planned time is written
    // afterwards and replaces it.
    m_record.setValue(QStringLiteral("real_end_dt"), m_record.value(QStringLiteral("planned_end_dt")));
    endUpdate();
    m_record.setValue(QStringLiteral("real_end_tm"), m_record.value(QStringLiteral("planned_end_tm")));
}

void TCrmTaskRules::copyDuration()
{
    beginUpdate();
    m_record.setValue(QStringLiteral("real_duration"), m_record.value(QStringLiteral("planned_duration")));
    endUpdate();
    // The duration rule runs here, on the unit; the unit's text below is watched by no time rule.
    m_record.setValue(QStringLiteral("real_period_id"), m_record.value(QStringLiteral("planned_period_id")));
    m_record.setValue(QStringLiteral("real_period"), m_record.value(QStringLiteral("planned_period")));
}

void TCrmTaskRules::setCurrentStart()
{
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime current = now();
    beginUpdate();
    m_record.setValue(QStringLiteral("real_start_dt"), current.date());
    endUpdate();
    m_record.setValue(QStringLiteral("real_start_tm"), hhmm(current));
}

void TCrmTaskRules::setCurrentEnd()
{
    const QDateTime current = now();
    beginUpdate();
    // As in copyEnd, this date also moves the task to done.
    m_record.setValue(QStringLiteral("real_end_dt"), current.date());
    endUpdate();
    m_record.setValue(QStringLiteral("real_end_tm"), hhmm(current));
}

bool TCrmTaskRules::beforePost(const std::function<bool()>& askNoTimeFrame)
{
    if (m_record.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
        const QVariant type = m_record.value(QStringLiteral("crmTaskType"));
        if (!isEmptyValue(type))
            m_record.setValue(QStringLiteral("name"), type);
    }

    // An empty flag reads as 0 and makes a moment task as well. The guard keeps the zero durations
    // and the copied dates from setting off the time rules halfway through.
    if (m_record.value(QStringLiteral("hasDuration")).toInt() == 0) {
        beginUpdate();
        m_record.setValue(QStringLiteral("planned_duration"), 0);
        m_record.setValue(QStringLiteral("real_duration"), 0);
        for (const QString& prefix : {QStringLiteral("planned"), QStringLiteral("real")}) {
            const bool noEnd = isEmptyValue(m_record.value(field(prefix, "end_dt")));
            // A task not done has no real end to give: one made up here
            // would mark it done, and the status the user chose (under way,
            // paused, cancelled) would be lost. Its real start stays.
            if (noEnd && prefix == QLatin1String("real") && m_record.value(kStatus).toInt() != CrmStatusDone)
                continue;
            // A start given alone (the type changed after it, or the caller's
            // values) would be wiped by copying the empty end over it: the
            // end takes it first.
            if (noEnd && !isEmptyValue(m_record.value(field(prefix, "start_dt")))) {
                m_record.setValue(field(prefix, "end_dt"), m_record.value(field(prefix, "start_dt")));
                m_record.setValue(field(prefix, "end_tm"), m_record.value(field(prefix, "start_tm")));
            }
            // Where both are given the end wins: 5 May to 8 May becomes 8 May for both. A start
            // alone on 5 May at 10:00 has already been copied to the end and returns unchanged.
            m_record.setValue(field(prefix, "start_dt"), m_record.value(field(prefix, "end_dt")));
            m_record.setValue(field(prefix, "start_tm"), m_record.value(field(prefix, "end_tm")));
        }
        endUpdate();
    }

    // Evaluated after the copying above, on dates alone; a time without a date is no time frame.
    const bool noTimeFrame = isEmptyValue(m_record.value(QStringLiteral("deadline")))
                             && isEmptyValue(m_record.value(QStringLiteral("planned_start_dt")))
                             && isEmptyValue(m_record.value(QStringLiteral("planned_end_dt")))
                             && isEmptyValue(m_record.value(QStringLiteral("real_start_dt")))
                             && isEmptyValue(m_record.value(QStringLiteral("real_end_dt")));
    // Without a callback the save goes on. A refusal does not undo the name or the dates already
    // written.
    if (noTimeFrame && askNoTimeFrame && !askNoTimeFrame())
        return false;
    return true;
}

} // namespace zx
