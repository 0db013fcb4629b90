#include "logistics/plan/ServiceSheduleCells.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "reference/ReferenceServices.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cmath>

namespace zx {

namespace {

// 30 December 1899, day 0 of the day counts, as a Julian day: a constant,
// so that other units may count days while statics are being made.
constexpr qint64 kDayZeroJulian = 2415019;
constexpr qint64 kMsPerDay = 86400000;

qint64 daysToMs(double days) { return std::llround(days * double(kMsPerDay)); }

int wholeDay(double days) { return int(std::floor(days)); }

const TField* fieldOf(const TDataSet& table, const char* name) { return table.findField(QLatin1String(name)); }

int intOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? int(f->asLargeInt()) : 0;
}

double daysOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? f->asDays() : 0.0;
}

bool isNullField(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return !f || f->isNull();
}

QString textOf(const TDataSet& table, const char* name)
{
    const TField* f = fieldOf(table, name);
    return f && !f->isNull() ? f->asString() : QString();
}

// Halves go to the even neighbour, as the schedule's start was rounded when
// the plan was designed.
double roundHalfEven(double x)
{
    const double low = std::floor(x);
    const double rest = x - low;
    if (rest > 0.5)
        return low + 1;
    if (rest < 0.5)
        return low;
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

struct TShedule {
    int type = 0;
    int period = 1;
    int weekDays = 0;
    int monthDays = 0;
    double start = 0;
    double end = 0;
    bool worksOnHoliday = false;
    bool serveOnHoliday = false;
    int worksOnHolidayValue = 0;
    qint64 holidayCount = 0;
};

TShedule sheduleOf(const TDataSet& point)
{
    TShedule s;
    s.type = intOf(point, "shedule_type");
    s.period = std::max(1, intOf(point, "shedule_day_period"));
    s.weekDays = intOf(point, "shedule_week_days");
    s.monthDays = intOf(point, "shedule_month_days");
    s.start = daysOf(point, "shedule_start_dt");
    s.end = daysOf(point, "shedule_end_dt");
    s.worksOnHolidayValue = intOf(point, "shedule_works_on_holiday");
    s.worksOnHoliday = s.worksOnHolidayValue != 0;
    s.serveOnHoliday = intOf(point, "shedule_serve_on_holiday") != 0;
    s.holidayCount = intOf(point, "holiday_count");
    return s;
}

// The pattern alone, without the holidays counted since the start.
bool patternPlans(const TShedule& s, int day, qint64 shift)
{
    switch (s.type) {
    case 1: {
        // The remainder keeps the dividend's sign: a day before the start
        // that is a multiple of the period away is planned too.
        const qint64 offset = qint64(day) - qint64(roundHalfEven(s.start)) - shift;
        return offset % s.period == 0;
    }
    case 2: {
        const int weekDay = DayDate(day).dayOfWeek();
        return (s.weekDays >> (weekDay - 1)) & 1;
    }
    case 3: {
        const int monthDay = DayDate(day).day();
        return (s.monthDays >> (monthDay - 1)) & 1;
    }
    default:
        return false;
    }
}

// The visit days of one schedule; holidays as a set of day numbers.
void sheduleDaysInto(const TShedule& s, int firstDay, int lastDay, const QSet<int>& holidays,
                     const std::function<void(int)>& planned)
{
    if (s.type < 1 || s.type > 3)
        return;
    // Only a point neither open nor served on holidays counts working days;
    // the server counted those before the period under the same rule.
    const bool countsWorkingDays = s.type == 1 && !s.worksOnHoliday && !s.serveOnHoliday;
    qint64 h = countsWorkingDays ? s.holidayCount : 0;
    for (int d = firstDay; d <= lastDay; ++d) {
        if (s.start > 0 && double(d) < s.start)
            continue;
        if (s.end > 0 && double(d) > s.end)
            continue;
        const bool holiday = holidays.contains(d);
        if (holiday && countsWorkingDays)
            ++h;
        if (holiday && !s.serveOnHoliday)
            continue;
        if (patternPlans(s, d, h)) {
            planned(d);
            continue;
        }
        if (s.serveOnHoliday || (s.type == 1 && s.worksOnHolidayValue != 1))
            continue;
        // A visit that fell on a run of holidays moves to the first working
        // day after it, looking back a month at most.
        for (int i = d - 1; i >= d - 31; --i) {
            if (!holidays.contains(i))
                break;
            if (patternPlans(s, i, 0)) {
                planned(d);
                break;
            }
        }
    }
}

QSet<int> holidaysOf(TDataSet* holiday)
{
    QSet<int> days;
    if (!holiday || !holiday->active())
        return days;
    const TField* dt = holiday->findField(QStringLiteral("dt"));
    if (!dt)
        return days;
    for (holiday->first(); !holiday->eof(); holiday->next())
        if (!dt->isNull())
            days.insert(wholeDay(dt->asDays()));
    return days;
}

void writeMachineTexts(TDataSet& vm)
{
    if (!vm.active())
        return;
    TField* vmStatus = vm.findField(QStringLiteral("vm_status"));
    TField* terminalStatus = vm.findField(QStringLiteral("terminal_status"));
    if (!vmStatus || !terminalStatus)
        return;
    const bool filtered = vm.filtered();
    vm.disableControls();
    vm.setFiltered(false);
    const auto dtText = [&](const char* name) {
        const TField* f = fieldOf(vm, name);
        return f && !f->isNull() ? DateTimeText(DaysToDateTime(f->asDays())) : QString();
    };
    try {
        for (vm.first(); !vm.eof(); vm.next()) {
            QString terminal;
            if (intOf(vm, "isConnected") == 1)
                terminal = TranslateFmt(QStringLiteral("Подключен к серверу %"), {dtText("connection_tm")});
            else if (!isNullField(vm, "disconnection_tm"))
                terminal = TranslateFmt(QStringLiteral("Отключен от сервера %"), {dtText("disconnection_tm")});
            const QString error = textOf(vm, "err_descr");
            const QString state = error.isEmpty()
                                      ? TranslateFmt(QStringLiteral("Рабочее состояние (%)"), {dtText("state_tm")})
                                      : error + QStringLiteral(" (") + dtText("state_tm") + QLatin1Char(')');
            vm.edit();
            if (terminal.isEmpty())
                terminalStatus->clear();
            else
                terminalStatus->setAsString(terminal);
            vmStatus->setAsString(state);
            vm.post();
        }
    } catch (...) {
        if (vm.isEditing())
            vm.cancel();
        vm.setFiltered(filtered);
        vm.enableControls();
        throw;
    }
    vm.setFiltered(filtered);
    vm.enableControls();
}

// Walks a source ordered by point and finds each row's plan row, searching
// only when the point changes.
class TPlanRows {
public:
    TPlanRows(TDataSet& plan, int firstDay, int lastDay) : m_plan(plan), m_first(firstDay), m_last(lastDay)
    {
        m_id = plan.findField(QStringLiteral("id"));
        for (int d = firstDay; d <= lastDay; ++d)
            m_days.push_back(plan.findField(QString::number(d)));
    }
    bool moveTo(const TJValue& pointId)
    {
        if (!m_id || pointId.isNull())
            return false;
        const qint64 id = pointId.toInt64();
        if (m_found && m_current == id)
            return true;
        m_current = id;
        m_found = m_plan.locate(QStringLiteral("id"), TJValue(id));
        return m_found;
    }
    void orDay(int day, int bits, bool evenWhenZero = false)
    {
        if (day < m_first || day > m_last)
            return;
        TField* f = m_days[size_t(day - m_first)];
        const int old = f->isNull() ? 0 : f->asInteger();
        if ((old | bits) == old && !(evenWhenZero && f->isNull()))
            return;
        m_plan.edit();
        f->setAsInteger(old | bits);
        m_plan.post();
    }

private:
    TDataSet& m_plan;
    int m_first, m_last;
    TField* m_id = nullptr;
    std::vector<TField*> m_days;
    qint64 m_current = 0;
    bool m_found = false;
};

} // namespace

double NowDays() { return DateTimeToDays(QDateTime::currentDateTime()); }

int DayNumber(const QDate& date) { return int(date.toJulianDay() - kDayZeroJulian); }

QDate DayDate(int dayNumber) { return QDate::fromJulianDay(dayNumber + kDayZeroJulian); }

bool TServiceSheduleCells::isOverdue(int delayMinutes, double now, double planned)
{
    const qint64 plannedMs = daysToMs(planned);
    const qint64 nowMs = daysToMs(now);
    if (plannedMs % kMsPerDay == 0)
        return wholeDay(now) > wholeDay(planned);
    return plannedMs + qint64(delayMinutes) * 60000 < nowMs;
}

QList<bool> TServiceSheduleCells::sheduleDays(const TDataSet& point, int firstDay, int lastDay,
                                              const QList<int>& holidays)
{
    QList<bool> days(std::max(0, lastDay - firstDay + 1), false);
    const QSet<int> set(holidays.begin(), holidays.end());
    sheduleDaysInto(sheduleOf(point), firstDay, lastDay, set, [&](int d) { days[d - firstDay] = true; });
    return days;
}

void TServiceSheduleCells::calculateCells(TDataSet& plan, int firstDay, int lastDay,
                                          const TServiceSheduleSources& sources,
                                          const TServiceSheduleOptions& options, double now)
{
    if (sources.vm)
        writeMachineTexts(*sources.vm);

    // The structure: the point's fields, the operators, the days.
    TDataSet& point = *sources.point;
    plan.disableControls();
    struct TEnable {
        TDataSet& t;
        ~TEnable() { t.enableControls(); }
    } enable{plan};
    plan.close();
    plan.clearFields();
    for (int i = 0; i < point.fieldCount(); ++i) {
        const TField* f = point.field(i);
        plan.addField(f->fieldName(), f->dataType(), f->size());
    }
    plan.addField(QStringLiteral("operators1"), TFieldType::String, 1000);
    plan.addField(QStringLiteral("operators2"), TFieldType::String, 1000);
    for (int d = firstDay; d <= lastDay; ++d)
        plan.addField(QString::number(d), TFieldType::Integer);
    plan.open();

    const QSet<int> holidays = holidaysOf(sources.holiday);
    const int pointFields = point.fieldCount();
    TField* operators1 = plan.findField(QStringLiteral("operators1"));
    TField* operators2 = plan.findField(QStringLiteral("operators2"));
    std::vector<TField*> dayFields;
    for (int d = firstDay; d <= lastDay; ++d)
        dayFields.push_back(plan.findField(QString::number(d)));
    if (point.active()) {
        for (point.first(); !point.eof(); point.next()) {
            plan.append();
            for (int i = 0; i < pointFields; ++i)
                if (!point.field(i)->isNull())
                    plan.field(i)->setValue(point.field(i)->value());
            operators1->setAsString(getPointOperatorsText(point, QStringLiteral("operator1_")));
            operators2->setAsString(getPointOperatorsText(point, QStringLiteral("operator2_")));
            for (TField* f : dayFields)
                f->setAsInteger(0);
            if (options.showShedule)
                sheduleDaysInto(sheduleOf(point), firstDay, lastDay, holidays,
                                [&](int d) { dayFields[size_t(d - firstDay)]->setAsInteger(pcShedule); });
            plan.post();
        }
    }

    TPlanRows rows(plan, firstDay, lastDay);
    const auto each = [](TDataSet* table, const std::function<void(TDataSet&)>& body) {
        if (!table || !table->active())
            return;
        const TField* pointId = table->findField(QStringLiteral("point_id"));
        if (!pointId)
            return;
        for (table->first(); !table->eof(); table->next())
            body(*table);
    };
    const auto pointOf = [](TDataSet& t) { return t.findField(QStringLiteral("point_id"))->value(); };

    if (options.showVmService || options.showPlacing || options.showRemoval) {
        each(sources.trip, [&](TDataSet& t) {
            if (!rows.moveTo(pointOf(t)) || isNullField(t, "planned_arrival_dt"))
                return;
            const double planned = daysOf(t, "planned_arrival_dt");
            int flags = 0;
            if (options.showVmService) {
                const int plannedCount = intOf(t, "planned_vmService_count");
                const int realCount = intOf(t, "real_vmService_count");
                const int served = intOf(t, "served_vm_cnt");
                if (plannedCount >= 1) {
                    flags |= pcServicePlanned;
                    if (isOverdue(options.closingDelay, now, planned))
                        flags |= pcServiceOverdue;
                    if (realCount < plannedCount && served < plannedCount)
                        flags |= pcServiceNotDone;
                }
                if (realCount + served > 0)
                    flags |= pcServiceDone;
            }
            if (options.showPlacing && intOf(t, "hasVmPlacing") > 0) {
                flags |= pcPlacingPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcPlacingOverdue;
                if (intOf(t, "vmPlacingDone") == 0)
                    flags |= pcPlacingNotDone;
            }
            if (options.showRemoval && intOf(t, "hasVmRemoval") > 0) {
                flags |= pcRemovalPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcRemovalOverdue;
                if (intOf(t, "vmRemovalDone") == 0)
                    flags |= pcRemovalNotDone;
            }
            rows.orDay(wholeDay(planned), flags, true);
        });
    }

    const auto documents = [&](TDataSet* table, int bit) {
        each(table, [&](TDataSet& t) {
            if (rows.moveTo(pointOf(t)) && !isNullField(t, "docDate"))
                rows.orDay(wholeDay(daysOf(t, "docDate")), bit);
        });
    };
    if (options.showVmService)
        documents(sources.vmService, pcServiceDone);
    if (options.showPlacing)
        documents(sources.placing, pcPlacingDone);
    if (options.showRemoval)
        documents(sources.removal, pcRemovalDone);

    if (options.showServiceReq) {
        each(sources.serviceRequest, [&](TDataSet& t) {
            if (!rows.moveTo(pointOf(t)))
                return;
            const double planned = daysOf(t, "planned_arrival_dt");
            const double executed = daysOf(t, "execDt");
            const int plannedDay = wholeDay(planned);
            const int executedDay = wholeDay(executed);
            if (!isNullField(t, "planned_arrival_dt") && plannedDay >= firstDay && plannedDay <= lastDay) {
                int flags = pcRequestPlanned;
                if (isOverdue(options.closingDelay, now, planned))
                    flags |= pcRequestOverdue;
                if (plannedDay != executedDay)
                    flags |= pcRequestNotDone;
                rows.orDay(plannedDay, flags);
            }
            if (executedDay >= firstDay && executedDay <= lastDay)
                rows.orDay(executedDay, pcRequestDone);
        });
    }
    plan.first();
}

} // namespace zx
