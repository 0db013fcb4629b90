#include "analysis/downtime/VmErrorIntervals.h"

#include "core/text/Error.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// The window and day arithmetic runs on whole milliseconds: a window bound
// made of midnight plus a fraction must meet a stored time of the same
// moment exactly, which day fractions in doubles do not promise.
qint64 toMs(double days)
{
    return qint64(std::llround(days * double(kMsPerDay)));
}

double fromMs(qint64 ms)
{
    return double(ms) / double(kMsPerDay);
}

qint64 dayOf(qint64 ms)
{
    return ms >= 0 ? ms / kMsPerDay * kMsPerDay : ((ms - kMsPerDay + 1) / kMsPerDay) * kMsPerDay;
}

QString sqlMoment(const QDate& date, const QTime& time = QTime(0, 0))
{
    return DateTimeToSQL(QDateTime(date, time));
}

} // namespace

double VmErrorDayNumber(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    return double(kDayZero.daysTo(dateTime.date())) + double(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime VmErrorDateTime(double dayNumber)
{
    const qint64 ms = toMs(dayNumber);
    const qint64 day = dayOf(ms);
    return QDateTime(kDayZero.addDays(day / kMsPerDay), QTime::fromMSecsSinceStartOfDay(int(ms - day)));
}

double RoundToSecond(double days)
{
    // nearbyint follows the current rounding mode, which is to nearest, ties to even.
    return std::nearbyint(days * 86400.0) / 86400.0;
}

bool IsVmPseudoError(const QString& code)
{
    return code == QLatin1String(kVmErrorShutdown) || code == QLatin1String(kVmErrorNoResponse)
        || code == QLatin1String(kVmErrorLowChange);
}

TVmErrorStatements VmErrorStatements(const QDate& date1, const QDate& date2, const QString& login, int userId)
{
    const QString d1 = sqlMoment(date1);
    const QString d2 = sqlMoment(date2.addDays(1));
    const QString d0 = sqlMoment(date1.addDays(-1), QTime(23, 59, 59));
    const QString uid = QString::number(userId);
    const bool restricted = login.compare(QLatin1String("admin"), Qt::CaseInsensitive) != 0;

    TVmErrorStatements s;
    s.errors = QStringLiteral("select   cast(Main.id as varchar(20)) as id,   Main.vm_id,   trim(VM.serialNumber) as serialNumber,   VmModel.id as vmModel_id,   VmModel.name as vmModel,   case when Main.tm >= ")
        + d1 + QStringLiteral(" then tm else cast(") + d1 + QStringLiteral(" as timestamp) end as tm, ")
        + QStringLiteral("  Main.error_code, ") + QStringLiteral("  VM.code as vm_code, ")
        + QStringLiteral("  case when coalesce(Main.end_tm, current_timestamp) > ") + d2
        + QStringLiteral(" then cast(") + d2
        + QStringLiteral(" as timestamp) else coalesce(Main.end_tm, current_timestamp) end as end_tm, ")
        + QStringLiteral("  coalesce(VMModelEvaEvent_1.name, VMModelEvaEvent_2.name || ' ' || Main.error_postfix, ")
        + QStringLiteral("           EvaEvent_1.name, EvaEvent_2.name || ' ' || Main.error_postfix, ")
        + QStringLiteral("           VmErrorCodes.name, Main.error_code) as error, ")
        // Empty here: the client fills them from the placements in force,
        // into columns of its own that keep the names whole.
        + QStringLiteral("  cast(null as int) as point_id, ") + QStringLiteral("  cast(null as varChar(30)) as point, ")
        + QStringLiteral("  cast(null as varChar(20)) as point_code, ")
        + QStringLiteral("  cast(null as varChar(30)) as town, ") + QStringLiteral("  cast(null as int) as pointType_id, ")
        + QStringLiteral("  cast(null as varChar(30)) as pointType, ")
        + QStringLiteral("  cast(null as int) as employee_id, ") + QStringLiteral("  cast(null as varChar(50)) as employee, ")
        + QStringLiteral("  cast(null as int) as subdivision_id, ")
        + QStringLiteral("  cast(null as varChar(30)) as subdivision, ") + QStringLiteral("  cast(null as int) as firm_id, ")
        + QStringLiteral("  cast(null as varChar(100)) as firm, ") + QStringLiteral("  cast(null as varChar(20)) as firm_code, ")
        + QStringLiteral("  cast(null as int) as shedule_works_on_holiday, ") + QStringLiteral("  1 as is_new ")
        + QStringLiteral("from tbVmError Main ")
        + QStringLiteral("left join tbVMModelEvaEvent VMModelEvaEvent_1 on VMModelEvaEvent_1.vmModel_id = Main.vmModel_id and VMModelEvaEvent_1.code = Main.error_code ")
        + QStringLiteral("left join tbVMModelEvaEvent VMModelEvaEvent_2 on VMModelEvaEvent_2.vmModel_id = Main.vmModel_id and VMModelEvaEvent_2.code = Main.error_prefix ")
        + QStringLiteral("left join tbEvaEvent EvaEvent_1 on EvaEvent_1.code = Main.error_code ")
        + QStringLiteral("left join tbEvaEvent EvaEvent_2 on EvaEvent_2.code = Main.error_prefix ")
        + QStringLiteral("left join tbVmErrorCodes VmErrorCodes on VmErrorCodes.code = Main.error_code ")
        + QStringLiteral("inner join tbVm Vm on Vm.id = Main.vm_id and terminal_id > 0 ")
        + QStringLiteral("inner join tbVmModel VmModel on VmModel.id = VM.vmModel_id ");
    const QString rightsJoins = QStringLiteral("inner join tbPoint Point on Point.id = VM.point_id ")
        + QStringLiteral("inner join tbSubdivision Subdivision on Subdivision.id = Point.subdivision_id ")
        + QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + uid + QStringLiteral(" ")
        + QStringLiteral("inner join tbUser VmFilterUser on VmFilterUser.id = ") + uid + QStringLiteral(" ");
    const auto rightsWhere = [&](const QString& vmField) {
        return QStringLiteral("and (") + QStringLiteral("FirmFilterUser.allFirms = 1 or ")
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = ") + uid
            + QStringLiteral(" and firm_id = Subdivision.firm_id and hasAccess = 1)") + QStringLiteral(") ")
            + QStringLiteral("and (") + QStringLiteral("VmFilterUser.allVms = 1 or ")
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserVm where user_id = ") + uid
            + QStringLiteral(" and vm_id = ") + vmField + QStringLiteral(")") + QStringLiteral(")");
    };
    if (restricted)
        s.errors += rightsJoins;
    s.errors += QStringLiteral("where Main.tm < ") + d2 + QStringLiteral(" and coalesce(Main.end_tm, current_timestamp) > ")
        + d1 + QStringLiteral(" and ")
        + QStringLiteral("      coalesce(VMModelEvaEvent_1.ignoreEvent, VMModelEvaEvent_2.ignoreEvent, 0) <> 1 ");
    if (restricted)
        s.errors += rightsWhere(QStringLiteral("Main.vm_id"));
    s.errors += QStringLiteral("order by Main.vm_id, Main.tm");

    s.placements = QStringLiteral("select M.vm_id, M.docDt, M.point_id, Point.name as point,        Point.code as point_code, Point.town, PointType.id as pointType_id, PointType.name as pointType, Point.shedule_works_on_holiday,        Subdivision.id as subdivision_id, Subdivision.name as subdivision,        Firm.id as firm_id, Firm.name as firm, Firm.code as firm_code,        Employee.id as employee_id, Employee.name as employee, VM.vmModel_id,        cast(null as float) as duration from (select vm_id, docDt, point_id         from tbDocVmPlacing where docDt >= ")
        + d1 + QStringLiteral(" and docDt < ") + d2 + QStringLiteral(" and isActual = 1 ") + QStringLiteral("union all ")
        + QStringLiteral("select vm_id, docDt, null as point_id from tbDocVmRemoval where docDt >= ") + d1
        + QStringLiteral(" and docDt < ") + d2 + QStringLiteral(" and isActual = 1 ") + QStringLiteral("union all ")
        + QStringLiteral("select Main.id as vm_id, cast(") + d0 + QStringLiteral(" as timestamp) as docDt, ")
        + QStringLiteral("   (select first 1 point_id ")
        + QStringLiteral("    from (select * from (select first 1 docDt, point_id         from tbDocVmPlacing where docDt < ")
        + d1 + QStringLiteral(" and vm_id = Main.id and isActual = 1 order by docDt desc) M ")
        + QStringLiteral("          union all ")
        + QStringLiteral("          select * from (select first 1 docDt, null as point_id from tbDocVmRemoval where docDt < ")
        + d1 + QStringLiteral(" and vm_id = Main.id and isActual = 1 order by docDt desc) M) ")
        + QStringLiteral("    order by docDt desc) as point_id ") + QStringLiteral("from tbVM Main ")
        + QStringLiteral("where Main.terminal_id > 0 ") + QStringLiteral(") M ")
        + QStringLiteral("left join tbPoint Point on Point.id = M.point_id ")
        + QStringLiteral("left join tbPointType PointType on PointType.id = Point.pointType_id ")
        + QStringLiteral("left join tbSubdivision Subdivision on Subdivision.id = Point.subdivision_id ")
        + QStringLiteral("left join tbFirm Firm on Firm.id = Subdivision.firm_id ")
        + QStringLiteral("left join tbEmployee Employee on Employee.id = Point.operator1_employee_id ")
        + QStringLiteral("left join tbVM VM on VM.id = M.vm_id ");
    if (restricted) {
        // The location behind the footer's percentage counts the machines the
        // user sees, by the same rule as the errors: the firm of the point the
        // machine stands at now and the machines listed for him. The rule
        // keeps or drops all rows of a machine, so no placement loses the one
        // that ends it.
        s.placements += QStringLiteral("inner join tbPoint CurrentPoint on CurrentPoint.id = VM.point_id ")
            + QStringLiteral("inner join tbSubdivision CurrentSubdivision on CurrentSubdivision.id = CurrentPoint.subdivision_id ")
            + QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + uid + QStringLiteral(" ")
            + QStringLiteral("inner join tbUser VmFilterUser on VmFilterUser.id = ") + uid + QStringLiteral(" ");
    }
    s.placements += QStringLiteral("where (M.docDt >= ") + d1 + QStringLiteral(" or M.point_id > 0) ");
    if (restricted) {
        s.placements += QStringLiteral("and (") + QStringLiteral("FirmFilterUser.allFirms = 1 or ")
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = ") + uid
            + QStringLiteral(" and firm_id = CurrentSubdivision.firm_id and hasAccess = 1)") + QStringLiteral(") ")
            + QStringLiteral("and (") + QStringLiteral("VmFilterUser.allVms = 1 or ")
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserVm where user_id = ") + uid
            + QStringLiteral(" and vm_id = M.vm_id)") + QStringLiteral(") ");
    }
    s.placements += QStringLiteral("order by M.vm_id, M.docDt");

    // dt is a date, which the engine will not read from a moment's text.
    const QString day1 = QLatin1Char('\'') + date1.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    const QString dayZ = QLatin1Char('\'') + date2.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    s.holidays = QStringLiteral("select dt from tbWorkday where dt between ") + day1 + QStringLiteral(" and ") + dayZ
        + QStringLiteral(" and isWorkday = 0 ") + QStringLiteral("order by dt");
    return s;
}

// ---- TSuperposition ----------------------------------------------------------

TSuperposition::TSuperposition(const std::vector<TVmErrorRow>* source, std::vector<TVmErrorRow>* target)
    : m_source(source), m_target(target)
{
}

TSuperposition::~TSuperposition()
{
    clear();
}

void TSuperposition::clear()
{
    m_events.clear();
}

void TSuperposition::add(const QString& sourceId, double start, double end)
{
    m_events.push_back({sourceId, start, +1, 0});
    m_events.push_back({sourceId, end, -1, 0});
}

void TSuperposition::run()
{
    if (m_events.size() <= 2)
        return;
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.tm < b.tm; });
    for (size_t i = m_events.size() - 1; i-- > 0;)
        m_events[i].duration = RoundToSecond(m_events[i + 1].tm - m_events[i].tm);
    int level = 0;
    int n = 0;
    for (const TEvent& e : m_events) {
        level += e.delta;
        if (level <= 1 || e.duration == 0)
            continue;
        int at = -1;
        if (m_index) {
            at = m_index->value(e.sourceId, -1);
        } else {
            for (size_t i = 0; i < m_source->size(); ++i)
                if ((*m_source)[i].id == e.sourceId) {
                    at = int(i);
                    break;
                }
        }
        if (at < 0)
            throw Error(QStringLiteral("Source record not found (TSuperposition.run)."));
        TVmErrorRow row = (*m_source)[size_t(at)];
        row.id = row.id + QLatin1Char('s') + QString::number(++n);
        row.is_new = 0;
        row.tm = row.end_tm;
        row.end_tm = row.tm - e.duration * (level - 1);
        row.error = Translate(QStringLiteral("<Наложение ошибок>"));
        m_target->push_back(std::move(row));
    }
}

// ---- TVmErrorIntervals ---------------------------------------------------------

TVmErrorIntervals::TVmErrorIntervals() : m_superposition(&table, &tbTemp)
{
    m_superposition.setSourceIndex(&m_tableIndex);
}

void TVmErrorIntervals::dropRepeatedPlacements(std::vector<TVmPlacementRow>& placements)
{
    if (placements.size() < 2)
        return;
    int prevVm = -1;
    int prevPoint = -1;
    std::vector<TVmPlacementRow> kept;
    kept.reserve(placements.size());
    for (TVmPlacementRow& row : placements) {
        if (row.vm_id == prevVm && row.place.point_id == prevPoint)
            continue;
        prevVm = row.vm_id;
        prevPoint = row.place.point_id;
        kept.push_back(std::move(row));
    }
    placements = std::move(kept);
}

double TVmErrorIntervals::placementDurations(std::vector<TVmPlacementRow>& placements, const QDate& date1,
                                             const QDate& date2)
{
    const double periodStart = VmErrorDayNumber(QDateTime(date1, QTime(0, 0)));
    const double periodEnd = VmErrorDayNumber(QDateTime(date2.addDays(1), QTime(0, 0)));
    double total = 0;
    for (size_t i = placements.size(); i-- > 0;) {
        TVmPlacementRow& row = placements[i];
        const bool lastOfVm = i + 1 == placements.size() || placements[i + 1].vm_id != row.vm_id;
        const double end = lastOfVm ? periodEnd : placements[i + 1].docDt;
        const double start = std::max(row.docDt, periodStart);
        row.duration = row.place.point_id > 0 ? end - start : 0;
        if (row.place.point_id > 0)
            total += row.duration;
    }
    return total;
}

void TVmErrorIntervals::splitAtPlacements(std::vector<TVmErrorRow>& errors,
                                          const std::vector<TVmPlacementRow>& placements)
{
    const size_t loaded = errors.size();
    size_t p = 0;             // next placement row not read yet
    size_t vmFirst = 0;       // the current machine's placement rows [vmFirst, vmEnd)
    size_t vmEnd = 0;
    int currentVm = -1;
    std::vector<TVmErrorRow> appended;
    for (size_t r = 0; r < loaded; ++r) {
        TVmErrorRow& row = errors[r];
        if (row.vm_id != currentVm) {
            currentVm = row.vm_id;
            while (p < placements.size() && placements[p].vm_id < currentVm)
                ++p;
            vmFirst = p;
            while (p < placements.size() && placements[p].vm_id == currentVm)
                ++p;
            vmEnd = p;
        }
        if (vmFirst == vmEnd)
            continue;
        const double E = row.end_tm;
        long i = -1;
        for (size_t k = vmFirst; k < vmEnd && placements[k].docDt <= row.tm; ++k)
            i = long(k - vmFirst);
        const long count = long(vmEnd - vmFirst);
        const auto endOf = [&](long index) {
            return index + 1 < count && placements[vmFirst + size_t(index + 1)].docDt < E
                ? placements[vmFirst + size_t(index + 1)].docDt
                : E;
        };
        if (i >= 0)
            row.place = placements[vmFirst + size_t(i)].place;
        row.end_tm = endOf(i);
        TVmErrorRow previous = row;
        int k = 0;
        while (i + 1 < count && placements[vmFirst + size_t(i + 1)].docDt < E) {
            TVmErrorRow piece = row;
            piece.id = row.id + QLatin1Char('-') + QString::number(++k);
            piece.is_new = 0;
            piece.tm = previous.end_tm;
            ++i;
            piece.place = placements[vmFirst + size_t(i)].place;
            piece.end_tm = endOf(i);
            previous = piece;
            appended.push_back(std::move(piece));
        }
    }
    for (TVmErrorRow& piece : appended)
        errors.push_back(std::move(piece));
    std::stable_sort(errors.begin(), errors.end(), [](const TVmErrorRow& a, const TVmErrorRow& b) {
        return a.vm_id != b.vm_id ? a.vm_id < b.vm_id : a.tm < b.tm;
    });
}

void TVmErrorIntervals::load(const TVmErrorOptions& o, std::vector<TVmErrorRow> errors,
                             std::vector<TVmPlacementRow> placements, const QList<QDate>& days)
{
    options = o;
    table = std::move(errors);
    tbInfo = std::move(placements);
    holidays.clear();
    for (const QDate& d : days)
        holidays.insert(int(kDayZero.daysTo(d)));
    dropRepeatedPlacements(tbInfo);
    totalLocation = placementDurations(tbInfo, options.date1, options.date2);
    splitAtPlacements(table, tbInfo);
    m_tableIndex.clear();
    m_tableIndex.reserve(qsizetype(table.size()));
    for (size_t i = 0; i < table.size(); ++i)
        m_tableIndex.insert(table[i].id, int(i));
    tbTemp.clear();
}

bool TVmErrorIntervals::acceptError(const TVmErrorRow& row) const
{
    if (row.place.point_id <= 0)
        return false;
    if ((row.error_code == QLatin1String(kVmErrorShutdown) && !options.shutdown)
        || (row.error_code == QLatin1String(kVmErrorNoResponse) && !options.noResponse)
        || (row.error_code == QLatin1String(kVmErrorLowChange) && !options.lowChange))
        return false;
    // In whole seconds, so that a piece of exactly the minimum stays.
    if (options.minDurationOn && qint64(options.minDuration) * 60 * 1000 > toMs(row.end_tm) - toMs(row.tm))
        return false;
    if (options.ignoredOn)
        for (const QString& text : options.ignored)
            if (text.compare(row.error, Qt::CaseInsensitive) == 0)
                return false;
    return true;
}

TIntervalArray TVmErrorIntervals::splitByWorkdays(bool worksOnHolidays, double start, double end) const
{
    if (worksOnHolidays || !options.workDaysOnly || holidays.isEmpty())
        return {{start, end}};
    const qint64 endMs = toMs(end);
    const qint64 lastDay = dayOf(endMs);
    const auto holiday = [this](qint64 dayMs) { return holidays.contains(int(dayMs / kMsPerDay)); };
    TIntervalArray result;
    qint64 s = toMs(start);
    for (;;) {
        qint64 c = 0;
        for (qint64 d = dayOf(s); d <= lastDay; d += kMsPerDay)
            if (!holiday(d)) {
                c = d == dayOf(s) ? s : d;
                break;
            }
        if (c <= 0 || c >= endMs)
            break;
        qint64 e = endMs;
        for (qint64 d = dayOf(c) + kMsPerDay; d <= lastDay; d += kMsPerDay)
            if (holiday(d)) {
                e = d;
                break;
            }
        result.push_back({fromMs(c), fromMs(e)});
        s = e + kMsPerDay;
    }
    return result;
}

TIntervalArray TVmErrorIntervals::splitByWindow(double start, double end) const
{
    const qint64 S = toMs(options.windowStart);
    const qint64 E = toMs(options.windowEnd);
    if (!options.windowOn || S == E)
        return {{start, end}};
    const qint64 endMs = toMs(end);
    const auto leaveWindow = [&](qint64 x) {
        const qint64 day = dayOf(x);
        const qint64 f = x - day;
        if (S < E)
            return S <= f && f < E ? day + E : x;
        if (f < E)
            return day + E;
        if (f >= S)
            return day + E + kMsPerDay;
        return x;
    };
    const auto pieceEnd = [&](qint64 b) -> qint64 {
        if (endMs <= b)
            return 0;
        const qint64 day = dayOf(b);
        const qint64 f = b - day;
        qint64 e;
        if (S < E)
            e = f >= S ? day + S + kMsPerDay : day + S;
        else
            e = f >= S ? 0 : day + S;
        if (e == 0)
            return 0;
        return std::min(e, endMs);
    };
    TIntervalArray result;
    qint64 b = leaveWindow(toMs(start));
    while (b < endMs) {
        const qint64 e = pieceEnd(b);
        if (b >= e)
            break;
        result.push_back({fromMs(b), fromMs(e)});
        b = leaveWindow(e);
    }
    return result;
}

void TVmErrorIntervals::buildWorking()
{
    tbTemp.clear();
    m_superposition.clear();
    int previousVm = 0;
    bool any = false;
    try {
        for (const TVmErrorRow& row : table) {
            if (!acceptError(row))
                continue;
            if (any && row.vm_id != previousVm) {
                m_superposition.run();
                m_superposition.clear();
            }
            any = true;
            previousVm = row.vm_id;
            // The error counts once, on its first piece that is kept: a piece
            // cut away by the night or a holiday does not take the count with it.
            bool first = true;
            for (const TVmInterval& day : splitByWorkdays(row.place.shedule_works_on_holiday == 1, row.tm, row.end_tm))
                for (const TVmInterval& piece : splitByWindow(day.start, day.end)) {
                    TVmErrorRow kept = row;
                    kept.tm = piece.start;
                    kept.end_tm = piece.end;
                    kept.is_new = first ? row.is_new : 0;
                    first = false;
                    tbTemp.push_back(std::move(kept));
                    m_superposition.add(row.id, piece.start, piece.end);
                }
        }
        m_superposition.run();
    } catch (...) {
        m_superposition.clear();
        throw;
    }
    m_superposition.clear();
}

} // namespace zx
