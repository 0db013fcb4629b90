#include "logistics/priority/ServicePriorityRules.h"

#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zx {

double ServicePriorityDayNumber(const QDateTime& dt)
{
    const QTime t = dt.time();
    return double(dt.date().toJulianDay()) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime ServicePriorityDateTime(double day)
{
    const double whole = std::floor(day);
    qint64 ms = std::llround((day - whole) * 86400000.0);
    QDate date = QDate::fromJulianDay(qint64(whole));
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---- Statements

QString ServicePriorityIds(const QString& stored)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    QStringList ids;
    for (const QString& part : stored.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (whole.match(id).hasMatch())
            ids << QString::number(id.toInt());
    }
    return ids.join(QLatin1Char(','));
}

namespace {

QString filterClause(int filter, const QString& stored, const QString& column, const QString& lead)
{
    const QString ids = ServicePriorityIds(stored);
    if (filter == 1)
        return ids.isEmpty() ? lead + QStringLiteral("0 = 1") : lead + column + QStringLiteral(" in (") + ids + QLatin1Char(')');
    if (filter == 2 && !ids.isEmpty())
        return lead + column + QStringLiteral(" not in (") + ids + QLatin1Char(')');
    return QString();
}

} // namespace

QString SnackFilterClause(int filter, const QString& ids)
{
    return filterClause(filter, ids, QStringLiteral("Nomenclature.id"), QStringLiteral(" and "));
}

QString ContainerFilterClause(int filter, const QString& ids)
{
    return filterClause(filter, ids, QStringLiteral("ContainerType.id"), QStringLiteral(" where "));
}

namespace {

struct TRestriction {
    bool on = false;
    QString user;

    QString point(const QString& column) const
    {
        return QStringLiteral("inner join tbPoint Point on Point.id = ") + column + QLatin1Char(' ');
    }
    QString subdivision(const QString& column) const
    {
        return QStringLiteral("inner join tbSubdivision Subdivision on Subdivision.id = ") + column + QLatin1Char(' ');
    }
    QString firmUser() const
    {
        return QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + user + QLatin1Char(' ');
    }
    QString vmUser() const
    {
        return QStringLiteral("inner join tbUser VmFilterUser on VmFilterUser.id = ") + user + QLatin1Char(' ');
    }
    QString firmCondition(const QString& gap = QString()) const
    {
        return QStringLiteral("FirmFilterUser.allFirms = 1 or ") + gap
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = ") + user
            + QStringLiteral(" and firm_id = Subdivision.firm_id and hasAccess = 1)");
    }
    QString vmCondition(const QString& column) const
    {
        return QStringLiteral("VmFilterUser.allVms = 1 or exists(select {F first 1}{M top 1} id from tbUserVm where user_id = ")
            + user + QStringLiteral(" and vm_id = ") + column + QLatin1Char(')');
    }
    // The joins of a statement over machines, placed at VM.point_id.
    QString vmJoins(const QString& pointColumn) const
    {
        return on ? point(pointColumn) + subdivision(QStringLiteral("Point.subdivision_id")) + firmUser() + vmUser()
                  : QString();
    }
    QString bothConditions(const QString& vmColumn) const
    {
        return QStringLiteral("(") + firmCondition() + QStringLiteral(") and (") + vmCondition(vmColumn)
            + QStringLiteral(") ");
    }
};

// The three levels of the rate statements above the rows of the intervals
// (level0, one row per interval and goods with h1, h2, b, d, whole_days,
// internal_holiday_count and quantity), grouped by keys.
QString rateLevels(const QString& level0, const QString& keys)
{
    QString quarters;
    for (int q = 1; q <= 4; ++q) {
        const QString a = QString::number(360 * (q - 1)), z = QString::number(360 * q);
        const QString a2 = QString::number(1440 + 360 * (q - 1)), z2 = QString::number(1440 + 360 * q);
        const QString first = QStringLiteral("(minvalue(e, %1) - maxvalue(b, %2))").arg(z, a);
        const QString second = QStringLiteral("(minvalue(e, %1) - maxvalue(b, %2))").arg(z2, a2);
        for (const char* kind : {"w", "h"}) {
            const bool w = *kind == 'w';
            quarters += QStringLiteral(", %1 + case when %2 > 0 and h1 = %3 then %2 else 0 end"
                                       " + case when %4 > 0 and h2 = %3 then %4 else 0 end as d%5%6")
                            .arg(w ? QStringLiteral("internal_w") : QStringLiteral("internal_h"), first,
                                 w ? QStringLiteral("0") : QStringLiteral("1"), second, QString::number(q),
                                 QLatin1String(kind));
        }
    }
    QString means, having;
    for (int q = 1; q <= 4; ++q)
        for (const char* kind : {"w", "h"}) {
            const QString d = QStringLiteral("d%1%2").arg(q).arg(QLatin1String(kind));
            means += QStringLiteral(", case when sum(%1) > 0 then sum(v * %1) / sum(%1) end as v%2%3")
                         .arg(d)
                         .arg(q)
                         .arg(QLatin1String(kind));
            if (!having.isEmpty())
                having += QStringLiteral(" or ");
            having += QStringLiteral("sum(v * %1) > 0").arg(d);
        }
    const QString level1 = QStringLiteral("select ") + keys
        + QStringLiteral(", h1, h2, b, cast(quantity as float)/d*60 as v,"
                         " (whole_days - internal_holiday_count) * 360 as internal_w,"
                         " internal_holiday_count * 360 as internal_h,"
                         " b + d - whole_days * 1440 as e from (")
        + level0 + QStringLiteral(") Interval_ ");
    const QString level2 = QStringLiteral("select ") + keys + QStringLiteral(", v") + quarters + QStringLiteral(" from (")
        + level1 + QStringLiteral(") Quarter_ ");
    return QStringLiteral("select ") + keys + means + QStringLiteral(" from (") + level2
        + QStringLiteral(") Weighed_ group by ") + keys + QStringLiteral(" having ") + having;
}

// What every interval row carries about its two visits.
const char* const kIntervalColumns =
    "case when H1.id is not null then 1 else 0 end as h1, "
    "case when H2.id is not null then 1 else 0 end as h2, "
    "extract(hour from Prev.docDt)*60 + extract(minute from Prev.docDt) as b, "
    "case when dateDiff(minute, Prev.docDt, Main.docDt)>0 then dateDiff(minute, Prev.docDt, Main.docDt) else 1 end as d, "
    "case when dateDiff(day, Prev.docDt, Main.docDt)>1 then dateDiff(day, Prev.docDt, Main.docDt)-1 else 0 end as whole_days, "
    "coalesce(case when Main.docDate > Prev.docDate+1 then (select count(*) from tbWorkday where dt between "
    "Prev.docDate+1 and Main.docDate-1 and isWorkday=0) end, 0) as internal_holiday_count";

// The interval's own visit (Main) is joined by its key to a derived table of
// the window's documents, so that the engine reads only the window's lines:
// grouped lines joined by a condition the engine cannot push into them would
// be grouped whole, over all the history kept.
const char* const kIntervalJoins =
    "inner join tbDocVMService Main on Main.id = Sale.docVmService_id "
    "inner join tbDocVMService Prev On Prev.id = Main.prev_docVmService_id "
    "inner join tbVM VM on VM.id = Main.vm_id and VM.isDeleted = 0 and VM.point_id is not null "
    "inner join tbDocVmPlacing Placing On Placing.id = Main.docVmPlacing_id and Placing.point_id = VM.point_id ";

const char* const kIntervalDays =
    "left join tbWorkday H1 On H1.dt = Prev.docDate and H1.isWorkday=0 "
    "left join tbWorkday H2 On H2.dt = Main.docDate and H2.isWorkday=0 ";

QString snackHistoryStatement()
{
    // The sales of a product in a document are summed first, over the
    // window's documents only; the interval's columns are then worked out
    // once per document and product. The outer join makes the engine go
    // from the documents to their lines: joined inner, once the lines
    // outnumber the window's documents enough, it reads every line kept and
    // looks its document up.
    const QString level0 = QStringLiteral("select Main.vm_id, Sale.nomenclature_id, ") + QLatin1String(kIntervalColumns)
        + QStringLiteral(", Sale.quantity "
                         "from (select Line.docVmService_id, Line.nomenclature_id, sum(Line.total_quantity) as quantity "
                         "from tbDocVMService Doc "
                         "left join tbDocVMServiceSale Line on Line.docVmService_id = Doc.id "
                         "where Doc.docDt >= ? and Doc.isActual = 1 and Line.nomenclature_id is not null "
                         "and Line.isSnack = 1 "
                         "group by Line.docVmService_id, Line.nomenclature_id) Sale ")
        + QLatin1String(kIntervalJoins) + QLatin1String(kIntervalDays);
    return rateLevels(level0, QStringLiteral("vm_id, nomenclature_id"));
}

QString fillerHistoryStatement()
{
    QString columns, picks;
    for (int n = 1; n <= 17; ++n) {
        columns += QStringLiteral(" ,sum(Line.total_quantity*Line.bev_container_%1) as container_%1 ").arg(n);
        picks += QStringLiteral(" when %1 then coalesce(Sale.container_%1, 0)").arg(n);
    }
    // What each of the window's documents took of its containers, summed
    // once per document rather than once per container line. A visit that
    // sold no drink used nothing of its containers: its interval weighs in
    // with a rate of 0. Grouped by the machine too, which changes no group,
    // the window's documents are sorted instead of the key of every
    // document kept being walked in order.
    const QString sale = QStringLiteral("from (select Doc.id as docVmService_id") + columns
        + QStringLiteral("from tbDocVMService Doc "
                         "inner join tbVM VM on VM.id = Doc.vm_id and VM.isDeleted = 0 and VM.point_id is not null "
                         "left join tbDocVMServiceSale Line on Line.docVmService_id = Doc.id "
                         "where Doc.docDt >= ? and Doc.isActual = 1 "
                         "group by Doc.vm_id, Doc.id) Sale ");
    const QString level0 = QStringLiteral("select Main.vm_id, Filler.container_no, Filler.containerType_id, ")
        + QLatin1String(kIntervalColumns) + QStringLiteral(", case Filler.container_no") + picks
        + QStringLiteral(" end as quantity ") + sale + QLatin1String(kIntervalJoins)
        // "+ 0": through the index of the ingredient types the engine would
        // read every container line ever kept for each visit of the window.
        + QStringLiteral("inner join tbDocVMServiceFiller Filler on Filler.docVmService_id = Main.id "
                         "and Filler.container_no > 0 and Filler.containerType_id + 0 > 0 ")
        + QLatin1String(kIntervalDays) + QStringLiteral("where Main.docDt >= ? and Main.isActual = 1 ");
    return rateLevels(level0, QStringLiteral("vm_id, container_no, containerType_id"));
}

} // namespace

TServicePriorityStatements ServicePriorityStatements(const TServicePriorityQueryOptions& options)
{
    TRestriction r;
    r.on = options.login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) != 0;
    r.user = QString::number(options.userId);
    TServicePriorityStatements s;

    QString operators = QStringLiteral("E1.name as operator1_employee");
    QString operatorJoins = QStringLiteral("left join tbEmployee E1 On E1.id = Main.operator1_employee_id ");
    for (int n = 1; n <= 7; ++n) {
        operators += QStringLiteral(", E1_%1.name as operator1_%1_employee").arg(n);
        operatorJoins += QStringLiteral("left join tbEmployee E1_%1 On E1_%1.id = Main.operator1_%1_employee_id ").arg(n);
    }
    s.point = QStringLiteral("select Main.id, Main.name, cast(null as {FO Timestamp}{M DateTime}) as deadline, ") + operators
        + QStringLiteral(" from tbPoint Main inner join (select point_id from tbVm where isDeleted = 0 and "
                         "last_docVmService_id is not null group by point_id) VmPoint On VmPoint.point_id = Main.id ")
        + operatorJoins;
    if (r.on)
        s.point += r.subdivision(QStringLiteral("Main.subdivision_id")) + r.firmUser() + QStringLiteral("where ")
            + r.firmCondition(QStringLiteral("      ")) + QLatin1Char(' ');

    // A machine whose model was never set still has goods to run out of:
    // an inner join on the model would leave its goods without their
    // machine and stop the whole tree.
    s.vm = QStringLiteral("select Main.id, Main.name, Main.point_id, VmModel.vmKind_id, LastDocVmService.docDt as "
                          "last_docVmService_dt,        cast(null as {FO Timestamp}{M DateTime}) as deadline from tbVM "
                          "Main left join tbVmModel VmModel On VmModel.id = Main.vmModel_id inner join tbDocVmService "
                          "LastDocVmService On LastDocVmService.id = Main.last_docVmService_id ")
        + r.vmJoins(QStringLiteral("Main.point_id")) + QStringLiteral("where Main.isDeleted = 0 and Main.point_id is not null");
    if (r.on)
        s.vm += QStringLiteral(" and ") + r.bothConditions(QStringLiteral("Main.id"));

    // The register's movements summed per product as the server writes them:
    // summing them here would read the register's whole history each time.
    s.rest = QStringLiteral("select vm_id, cell_container, productType_id, round(sum(quantity), 6) as quantity, "
                            "round(sum(quantity * N.base_weight), 6) as weight from tbRegVMGoodsRest X "
                            "inner join tbNomenclature N on N.id = X.nomenclature_id ");
    if (r.on)
        s.rest += QStringLiteral("inner join tbVM VM on VM.id = X.vm_id ") + r.vmJoins(QStringLiteral("VM.point_id"))
            + QStringLiteral("where ") + r.bothConditions(QStringLiteral("X.vm_id"));
    s.rest += QStringLiteral("group by vm_id, cell_container, productType_id "
                             "having sum(quantity) <> 0 or sum(quantity * N.base_weight) <> 0");

    s.snack = QStringLiteral("select   Main.id,   Doc.vm_id,   Main.cell,   Main.isSnack,   Nomenclature.id as "
                             "nomenclature_id,   Nomenclature.name as nomenclature,   Main.snack_volume from "
                             "tbDocVMServiceSale Main inner join tbDocVMService Doc On Doc.id+0 = Main.docVmService_id "
                             "and Doc.isActual = 1 inner join tbVM VM on VM.id = Doc.vm_id and VM.last_docVmService_id = "
                             "Doc.id and VM.isDeleted = 0 and VM.point_id is not null Inner Join tbNomenclature "
                             "Nomenclature On Nomenclature.id = Main.new_nomenclature_id ")
        + SnackFilterClause(options.snackFilter, options.snackIds) + QLatin1Char(' ')
        + QStringLiteral("Left Join tbOKEI OKEI On OKEI.id = Nomenclature.base_okei_id ")
        + r.vmJoins(QStringLiteral("VM.point_id"))
        + QStringLiteral("where coalesce(Main.disconnected, 0) = 0 and Main.isSnack = 1 ");
    if (r.on)
        s.snack += QStringLiteral("and ") + r.bothConditions(QStringLiteral("Doc.vm_id"));
    s.snack += QStringLiteral("order by Doc.vm_id, Main.cell");

    s.filler = QStringLiteral("select   Main.id,   Doc.vm_id,   Main.container_no,   Main.new_containerType_id as "
                              "containerType_id,   ContainerType.name as containerType,   Main.new_gram_receipt as "
                              "gram_receipt from tbDocVMServiceFiller Main inner join tbDocVMService Doc On Doc.id = "
                              "Main.docVmService_id and Doc.isActual = 1 inner join tbVM VM on VM.id = Doc.vm_id and "
                              "VM.last_docVmService_id = Doc.id and VM.isDeleted = 0 and VM.point_id is not null left "
                              "join tbContainerType ContainerType On ContainerType.id = Main.new_containerType_id ")
        + r.vmJoins(QStringLiteral("VM.point_id"))
        + ContainerFilterClause(options.containerTypeFilter, options.containerTypeIds) + QLatin1Char(' ');
    // Without a where of its own the conditions extend the last join's.
    if (r.on)
        s.filler += QStringLiteral("and ") + r.bothConditions(QStringLiteral("Doc.vm_id"));
    s.filler += QStringLiteral(" order by Doc.vm_id, Main.container_no");

    s.snackHistory = snackHistoryStatement();
    s.fillerHistory = fillerHistoryStatement();
    s.holiday = QStringLiteral("select dt from tbWorkday where dt between ? and ? and isWorkday = 0");
    return s;
}

// ---- Forecast

const char* ServicePriorityRateField(int index)
{
    static const char* const names[] = {"v1w", "v1h", "v2w", "v2h", "v3w", "v3h", "v4w", "v4h"};
    return index >= 0 && index < 8 ? names[index] : "";
}

bool TServicePriorityCalendar::isDayOff(double day) const
{
    return daysOff.contains(qint64(std::floor(day)));
}

double ServicePrioritySaleRateAt(const TServicePriorityRates& rates, double t, const TServicePriorityCalendar& calendar)
{
    const double day = std::floor(t);
    const int quarter = std::clamp(int(std::floor((t - day) * 4)), 0, 3);
    const std::optional<double>& rate = rates[size_t(quarter * 2 + (calendar.isDayOff(t) ? 1 : 0))];
    return rate.value_or(0.0);
}

double ServicePriorityForecast(double start, double rest, const TServicePriorityRates& rates, double horizon,
                               const TServicePriorityCalendar& calendar)
{
    if (rest <= 0)
        return start;
    double sumW = 0, sumH = 0;
    for (int q = 0; q < 4; ++q) {
        sumW += rates[size_t(q * 2)].value_or(0.0);
        sumH += rates[size_t(q * 2 + 1)].value_or(0.0);
    }
    const double avgW = sumW / 4, avgH = sumH / 4;
    const bool byWorkdays = avgW > 0 && start + rest / (avgW * 24) <= horizon;
    const bool byDaysOff = avgH > 0 && start + rest / (avgH * 24) <= horizon;
    if (!byWorkdays && !byDaysOff)
        return horizon;
    double t = start;
    while (rest > 0 && t < horizon) {
        const double day = std::floor(t);
        const int quarter = std::clamp(int(std::floor((t - day) * 4)), 0, 3);
        const double boundary = day + (quarter + 1) * 0.25;
        const double hours = (boundary - t) * 24;
        const double rate = ServicePrioritySaleRateAt(rates, t, calendar);
        if (rest >= rate * hours) {
            rest -= rate * hours;
            t = boundary;
        } else {
            return t + rest / (rate * 24);
        }
    }
    return t;
}

QString ServicePriorityRemainingText(double now, double forecast, double rest, int maxDelay)
{
    if (rest <= 0 || forecast <= now)
        return Translate(QStringLiteral("Товар закончился"));
    if (forecast > std::floor(now) + maxDelay)
        return QString();
    const double r = forecast - now;
    long long days = (long long)std::floor(r);
    QString text;
    if (days >= 1) {
        long long hours = std::llround((r - double(days)) * 24);
        // 23.6 hours are a day more, not "24 ч.".
        if (hours >= 24) {
            ++days;
            hours = 0;
        }
        text = QString::number(days) + QLatin1Char(' ') + Translate(QStringLiteral("д."));
        if (hours > 0)
            text += QLatin1Char(' ') + QString::number(hours) + QLatin1Char(' ') + Translate(QStringLiteral("ч."));
    } else {
        long long minutesAll = std::llround(r * 24 * 60);
        const long long hours = minutesAll / 60;
        const long long minutes = minutesAll % 60;
        if (hours >= 24)
            text = QStringLiteral("1 ") + Translate(QStringLiteral("д."));
        else {
            if (hours > 0)
                text = QString::number(hours) + QLatin1Char(' ') + Translate(QStringLiteral("ч."));
            text += QLatin1Char(' ') + QString::number(minutes) + QLatin1Char(' ') + Translate(QStringLiteral("мин."));
        }
        text = text.trimmed();
    }
    return TranslateFmt(QStringLiteral("Товар закончится через %"), {text});
}

// ---- Tree

double ServicePriorityHorizon(double now, int maxDelay)
{
    return std::floor(now) + maxDelay + 1;
}

std::vector<TServicePriorityRow> BuildServicePriorityTree(const TServicePriorityInput& input, double now, int maxDelay)
{
    const double horizon = ServicePriorityHorizon(now, maxDelay);
    std::vector<TServicePriorityRow> rows;
    QHash<QString, size_t> byId;
    const auto add = [&](TServicePriorityRow row) -> TServicePriorityRow& {
        byId.insert(row.id, rows.size());
        rows.push_back(std::move(row));
        return rows.back();
    };
    const auto find = [&](const QString& id) -> TServicePriorityRow* {
        const auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &rows[*it];
    };

    for (const auto& p : input.points) {
        TServicePriorityRow row;
        row.id = QStringLiteral("p%1").arg(p.id);
        row.img = spiPoint;
        row.name = p.name;
        row.deadline = horizon;
        row.delta = p.operators;
        add(std::move(row));
    }
    QHash<int, const TServicePriorityInput::VM*> vms;
    for (const auto& vm : input.vms) {
        vms.insert(vm.id, &vm);
        TServicePriorityRow row;
        row.id = QStringLiteral("v%1").arg(vm.id);
        row.parent_id = QStringLiteral("p%1").arg(vm.point_id);
        row.img = spiVM;
        row.name = vm.name;
        row.deadline = horizon;
        row.last_audit = vm.last_docVmService_dt;
        add(std::move(row));
    }
    QHash<QString, const TServicePriorityInput::Rest*> rests;
    for (const auto& r : input.rests)
        rests.insert(QStringLiteral("%1_%2_%3").arg(r.vm_id).arg(r.cell_container).arg(r.productType_id), &r);
    const auto restOf = [&](int vm, int cell, int type) {
        return rests.value(QStringLiteral("%1_%2_%3").arg(vm).arg(cell).arg(type), nullptr);
    };

    for (const auto& s : input.snacks) {
        if (!s.isSnack)
            continue;
        const QString id = QStringLiteral("s%1_%2").arg(s.vm_id).arg(s.nomenclature_id);
        TServicePriorityRow* row = find(id);
        if (!row) {
            TServicePriorityRow r;
            r.id = id;
            r.parent_id = QStringLiteral("v%1").arg(s.vm_id);
            r.img = spiSnack;
            r.name = s.nomenclature;
            r.deadline = horizon;
            row = &add(std::move(r));
        }
        if (const auto* rest = restOf(s.vm_id, s.cell, 1))
            row->rest = row->rest.value_or(0.0) + rest->quantity;
    }
    for (const auto& h : input.snackHistory)
        if (TServicePriorityRow* row = find(QStringLiteral("s%1_%2").arg(h.vm_id).arg(h.nomenclature_id)))
            row->v = h.v;

    std::vector<size_t> containerRows;
    for (const auto& f : input.fillers) {
        TServicePriorityRow r;
        r.id = QStringLiteral("f%1_%2").arg(f.vm_id).arg(f.container_no);
        r.parent_id = QStringLiteral("v%1").arg(f.vm_id);
        r.img = spiContainer;
        r.name = f.containerType;
        r.container_no = f.container_no;
        r.containerType_id = f.containerType_id;
        r.deadline = horizon;
        if (const auto* rest = restOf(f.vm_id, f.container_no, 2))
            r.rest = f.gram_receipt ? double(std::llround(rest->weight * 1000)) : rest->quantity;
        if (find(r.id)) // a container listed twice is one row
            continue;
        containerRows.push_back(rows.size());
        add(std::move(r));
    }
    // A container's own history wins; the history of another container of
    // the machine with the same ingredient (the ingredient was moved) only
    // fills a container that has none of its own.
    QSet<size_t> exact;
    for (const auto& h : input.fillerHistory) {
        TServicePriorityRow* row = find(QStringLiteral("f%1_%2").arg(h.vm_id).arg(h.container_no));
        if (row && row->containerType_id == h.containerType_id) {
            row->v = h.v;
            exact.insert(size_t(row - rows.data()));
        }
    }
    for (const auto& h : input.fillerHistory) {
        TServicePriorityRow* own = find(QStringLiteral("f%1_%2").arg(h.vm_id).arg(h.container_no));
        if (own && own->containerType_id == h.containerType_id)
            continue;
        const QString parent = QStringLiteral("v%1").arg(h.vm_id);
        for (size_t i : containerRows) {
            TServicePriorityRow& row = rows[i];
            if (row.parent_id == parent && row.containerType_id == h.containerType_id) {
                if (!exact.contains(i))
                    row.v = h.v;
                break;
            }
        }
    }

    // Forecasts, and the earliest of them up to machines and points.
    QHash<int, double> vmDeadline, pointDeadline;
    for (TServicePriorityRow& row : rows) {
        if (!row.isGoods())
            continue;
        const int vmId = row.parent_id.mid(1).toInt();
        const auto* vm = vms.value(vmId, nullptr);
        if (!vm)
            throw Error(QStringLiteral("VM %1 not found.").arg(row.parent_id.mid(1)));
        const double start = vm->last_docVmService_dt.value_or(0.0);
        const double rest = row.rest.value_or(0.0);
        const double forecast = ServicePriorityForecast(start, rest, row.v, horizon, input.calendar);
        row.deadline = forecast;
        row.delta = ServicePriorityRemainingText(now, forecast, rest, maxDelay);
        const auto v = vmDeadline.constFind(vmId);
        if (v == vmDeadline.constEnd() || *v > forecast) {
            vmDeadline.insert(vmId, forecast);
            if (!find(QStringLiteral("p%1").arg(vm->point_id)))
                throw Error(QStringLiteral("Point %1 not found.").arg(vm->point_id));
            const auto p = pointDeadline.constFind(vm->point_id);
            if (p == pointDeadline.constEnd() || *p > forecast)
                pointDeadline.insert(vm->point_id, forecast);
        }
    }
    for (TServicePriorityRow& row : rows) {
        if (row.img == spiVM) {
            const auto it = vmDeadline.constFind(row.id.mid(1).toInt());
            if (it != vmDeadline.constEnd())
                row.deadline = *it;
        } else if (row.img == spiPoint) {
            const auto it = pointDeadline.constFind(row.id.mid(1).toInt());
            if (it != pointDeadline.constEnd())
                row.deadline = *it;
        }
    }
    return rows;
}

// ---- Colours

QColor ServicePriorityRowColour(const TServicePriorityRow& row, double today)
{
    if (row.isGoods() && (!row.rest || *row.rest <= 0))
        return QColor(0xFF, 0xCC, 0xCC);
    if (!row.deadline || *row.deadline <= 0)
        return QColor();
    const double day = std::floor(*row.deadline) - std::floor(today);
    if (day <= 0)
        return QColor(0xFF, 0xCC, 0xCC);
    if (day == 1)
        return QColor(0xEE, 0xEE, 0x00);
    if (day == 2)
        return QColor(0x99, 0xFF, 0x99);
    return QColor();
}

QColor ServicePriorityCellColour(const QColor& rowColour, const TServicePriorityCellState& state)
{
    if (state.searchHit)
        return state.selected ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0xFF, 0x00);
    if (state.focusedCell)
        return QColor();
    if (state.focusedRow && rowColour.isValid())
        return DarkenColor(rowColour);
    return rowColour;
}

} // namespace zx
