/*
 * Works out when the goods in each vending machine run out and arranges the answer as a tree of
 * points, machines and goods. ServicePriorityStatements writes the SQL, the functions ending in
 * "Of" turn fetched rows into plain structs, and the two rate functions turn visit intervals and
 * sale lines into hourly rates. BuildServicePriorityTree joins stock and rates, forecasts each
 * product and carries the earliest deadline up to its machine and point; the colour functions then
 * work from the finished rows. Moments are doubles counted in days, whose whole part is the date.
 * Rates sit in eight slots, two for each quarter of the day: working day, then day off.
 */
#include "logistics/priority/ServicePriorityRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace zx {

// The whole part is Qt's Julian day number, which changes at midnight, and the fraction is the
// share of the day gone: 18:00 gives .75. The forecast code relies on this when it takes floor()
// for the date and the fraction times 4 for the quarter.
double ServicePriorityDayNumber(const QDateTime& dt)
{
    const QTime t = dt.time();
    return double(dt.date().toJulianDay()) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime ServicePriorityDateTime(double day)
{
    const double whole = std::floor(day);
    // A double near today's day numbers resolves about 0.04 ms, so rounding to the nearest
    // millisecond restores the time that went in, where cutting off could lose one.
    qint64 ms = std::llround((day - whole) * 86400000.0);
    QDate date = QDate::fromJulianDay(qint64(whole));
    // A fraction just under 1 can round up to the full 86400000 ms, which QTime cannot hold; it
    // becomes 00:00 of the next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---- Statements

QString ServicePriorityIds(const QString& stored)
{
    // Nine digits at most keep toInt() within range. The list is spliced into statement text, so
    // just numbers and commas may come out: "7, x, 012,-3" becomes "7,12", and parts that do not
    // match are dropped silently.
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

// Filter 1 keeps the listed ids and filter 2 leaves them out; another value means no filter. An
// empty list under filter 1 selects nothing, hence "0 = 1", since "in ()" is not valid SQL. Under
// filter 2 it excludes nothing, so no clause is written. The lead is part of the result, so a
// caller can append it without checking whether there is a clause.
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
    // Begins with "and" because it extends the on condition of the inner join to Nomenclature; it
    // has to be placed right after that join.
    return filterClause(filter, ids, QStringLiteral("Nomenclature.id"), QStringLiteral(" and "));
}

QString ContainerFilterClause(int filter, const QString& ids)
{
    // Begins with "where", so it must follow the last join, and later conditions continue it with
    // "and". A line without a container type has a null id, which neither "in" nor "not in"
    // accepts: whenever a clause is written, such lines drop out.
    return filterClause(filter, ids, QStringLiteral("ContainerType.id"), QStringLiteral(" where "));
}

namespace {

// Pieces of SQL that limit a statement to the firms and machines a user may see. The conditions
// refer to the aliases Point, Subdivision, FirmFilterUser and VmFilterUser, so the matching joins
// have to stand earlier in the statement. Each join ends with a space so that pieces can be strung
// together.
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
        // A bare "or" at the top level: it can stand alone after "where", but beside another
        // condition it needs parentheses. The gap adds nothing but white space to the text.
        return QStringLiteral("FirmFilterUser.allFirms = 1 or ") + gap
            + QStringLiteral("exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = ") + user
            + QStringLiteral(" and firm_id = Subdivision.firm_id and hasAccess = 1)");
    }
    QString vmCondition(const QString& column) const
    {
        // For machines the existence of a tbUserVm row is enough, while a tbUserFirm row must also
        // carry hasAccess = 1.
        return QStringLiteral("VmFilterUser.allVms = 1 or exists(select {F first 1}{M top 1} id from tbUserVm where user_id = ")
            + user + QStringLiteral(" and vm_id = ") + column + QLatin1Char(')');
    }
    // The joins of a statement over machines, placed at VM.point_id.
    QString vmJoins(const QString& pointColumn) const
    {
        // Empty for an unrestricted user, so the statements can append it without a branch. The
        // order counts: Subdivision is reached through Point. These are inner joins, so a machine
        // whose point has no subdivision disappears for a restricted user.
        return on ? point(pointColumn) + subdivision(QStringLiteral("Point.subdivision_id")) + firmUser() + vmUser()
                  : QString();
    }
    QString bothConditions(const QString& vmColumn) const
    {
        // Both parts contain a top-level "or"; without their parentheses the "and" would bind
        // first and let one part bypass the other.
        return QStringLiteral("(") + firmCondition() + QStringLiteral(") and (") + vmCondition(vmColumn)
            + QStringLiteral(") ");
    }
};

// What every interval row carries about its two visits. The days off among
// them are looked up here, from the calendar: asked of the engine they made
// three look-ups of the calendar per interval, a third of the statement's work.
const char* const kIntervalColumns =
    "Prev.docDate as prev_docDate, Main.docDate, "
    "extract(hour from Prev.docDt)*60 + extract(minute from Prev.docDt) as b, "
    "case when dateDiff(minute, Prev.docDt, Main.docDt)>0 then dateDiff(minute, Prev.docDt, Main.docDt) else 1 end as d, "
    "case when dateDiff(day, Prev.docDt, Main.docDt)>1 then dateDiff(day, Prev.docDt, Main.docDt)-1 else 0 end as whole_days";

// Pairs each visit with the one before it, so a first visit yields no interval. The join to
// Placing keeps the visits made at the machine's present point; sales from a place it has since
// left do not shape its rates.
const char* const kIntervalJoins =
    "from tbDocVMService Main "
    "inner join tbDocVMService Prev On Prev.id = Main.prev_docVmService_id "
    "inner join tbVM VM on VM.id = Main.vm_id and VM.isDeleted = 0 and VM.point_id is not null "
    "inner join tbDocVmPlacing Placing On Placing.id = Main.docVmPlacing_id and Placing.point_id = VM.point_id ";

QString intervalsStatement()
{
    // b is the minute of the day at which the interval starts, d its length in minutes and
    // whole_days the full days between the two dates: from the 10th to the 13th there are 2. d is
    // at least 1, because TRateSums::add divides by it.
    return QStringLiteral("select Main.id, Main.vm_id, ") + QLatin1String(kIntervalColumns) + QLatin1Char(' ')
        + QLatin1String(kIntervalJoins) + QStringLiteral("where Main.docDt >= ? and Main.isActual = 1");
}

QString saleLinesStatement()
{
    QString containers;
    // ServicePrioritySaleLinesOf reads these columns by name into 17 slots, and
    // ServicePriorityContainerRates loops over as many, so the count has to change in all three
    // together.
    for (int n = 1; n <= 17; ++n)
        containers += QStringLiteral(", Line.bev_container_%1").arg(n);
    return QStringLiteral("select Line.docVmService_id, Line.nomenclature_id, Line.isSnack, Line.total_quantity")
        + containers
        + QStringLiteral(" from tbDocVMService Doc "
                         "inner join tbDocVMServiceSale Line on Line.docVmService_id = Doc.id "
                         "where Doc.docDt >= ? and Doc.isActual = 1");
}

QString fillerLinesStatement()
{
    // "+ 0": through the index of the ingredient types the engine would
    // read every container line ever kept for each visit of the window.
    return QStringLiteral("select Line.docVmService_id, Line.container_no, Line.containerType_id "
                          "from tbDocVMService Doc "
                          "inner join tbDocVMServiceFiller Line on Line.docVmService_id = Doc.id "
                          "and Line.container_no > 0 and Line.containerType_id + 0 > 0 "
                          "where Doc.docDt >= ? and Doc.isActual = 1");
}

} // namespace

// Intervals, sale lines and filler lines take one date parameter each, and the rate functions
// match their rows by visit. With the same date in all three the windows agree; a line whose visit
// has no interval is ignored. The holiday statement takes two dates, both included.
TServicePriorityStatements ServicePriorityStatements(const TServicePriorityQueryOptions& options)
{
    TRestriction r;
    // The login "admin", in whatever case, sees everything: no joins or conditions are added for
    // it.
    r.on = options.login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) != 0;
    r.user = QString::number(options.userId);
    TServicePriorityStatements s;

    QString operators = QStringLiteral("E1.name as operator1_employee");
    QString operatorJoins = QStringLiteral("left join tbEmployee E1 On E1.id = Main.operator1_employee_id ");
    for (int n = 1; n <= 7; ++n) {
        operators += QStringLiteral(", E1_%1.name as operator1_%1_employee").arg(n);
        operatorJoins += QStringLiteral("left join tbEmployee E1_%1 On E1_%1.id = Main.operator1_%1_employee_id ").arg(n);
    }
    // The grouped subquery lists a point once however many machines it has, and leaves out points
    // without a visited, undeleted machine. The deadline is a typed null: the server supplies the
    // column but no value.
    s.point = QStringLiteral("select Main.id, Main.name, cast(null as {FO Timestamp}{M DateTime}) as deadline, ") + operators
        + QStringLiteral(" from tbPoint Main inner join (select point_id from tbVm where isDeleted = 0 and "
                         "last_docVmService_id is not null group by point_id) VmPoint On VmPoint.point_id = Main.id ")
        + operatorJoins;
    // Points are limited by firm alone, machines by firm and by machine. A machine that passes its
    // own statement therefore still finds its point, which BuildServicePriorityTree requires: it
    // throws when the point of a machine with goods is absent.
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
    // Both sums are tested because a group can hold several products: +2 of weight 0.5 and -2 of
    // weight 0.3 give quantity 0 but weight 0.4, and that group must stay.
    s.rest += QStringLiteral("group by vm_id, cell_container, productType_id "
                             "having sum(quantity) <> 0 or sum(quantity * N.base_weight) <> 0");

    // Reads the lines of each machine's last actual visit, with the product the cell held
    // afterwards. The filter clause sits directly behind the join to Nomenclature, since it
    // continues that join's condition.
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

    // The user joins go before the filter because the filter may open the "where". If there is
    // none, the user conditions extend the inner join to VmFilterUser and still remove rows;
    // attached to the left join before it, they would merely blank the container type.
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

    // The rate statements carry neither the user's restriction nor the product filters. Rates for
    // goods that are not in the tree find no row there and are passed over.
    s.intervals = intervalsStatement();
    s.daysOff = QStringLiteral("select dt from tbWorkday where isWorkday = 0");
    s.saleLines = saleLinesStatement();
    s.fillerLines = fillerLinesStatement();
    s.holiday = QStringLiteral("select dt from tbWorkday where dt between ? and ? and isWorkday = 0");
    return s;
}

// ---- Forecast

const char* ServicePriorityRateField(int index)
{
    // The order is that of the rate slots, quarter times two plus one for a day off: index 5 is
    // "v3h". An index outside 0 to 7 gives an empty name.
    static const char* const names[] = {"v1w", "v1h", "v2w", "v2h", "v3w", "v3h", "v4w", "v4h"};
    return index >= 0 && index < 8 ? names[index] : "";
}

// ---- Sale rates

namespace {

// What a group of intervals adds up, per quarter and day type: the minutes
// weighed and the rates times them. As in SQL, an interval without a rate
// still counts its minutes, and a sum of no rate at all is no sum.
struct TRateSums {
    // Slot (q - 1) * 2 is quarter q on working days and the next slot is the same quarter on days
    // off. The flags keep "no rate known" apart from a weighed sum of 0.
    std::array<qint64, 8> minutes{};
    std::array<double, 8> weighed{};
    std::array<bool, 8> anyWeighed{};

    void add(const TServicePriorityInterval& in, std::optional<double> quantity)
    {
        // A rate goes through a single-precision float on its way, as the
        // engine's "cast(quantity as float)" makes it.
        const std::optional<double> v =
            quantity ? std::optional<double>(double(float(*quantity)) / double(in.d) * 60) : std::nullopt;
        // Each full day between the visits puts 360 minutes into every quarter. The days off among
        // them go to the day-off slots, so holidays must not exceed wholeDays.
        const qint64 internalW = (in.wholeDays - in.holidays) * 360;
        const qint64 internalH = in.holidays * 360;
        for (int q = 1; q <= 4; ++q) {
            qint64 w = internalW, h = internalH;
            if (in.b) {
                const qint64 b = *in.b;
                // Cutting out the full days leaves a strip of two days: minutes 0 to 1440 are the
                // first date, 1440 to 2880 the last. From 20:00 Monday to 10:00 Thursday, b =
                // 1200, d = 3720 and wholeDays = 2, so e = 2040. Quarter 4 gets 240 minutes on
                // Monday; on Thursday quarter 1 gets 360 and quarter 2 gets 240. These 840 minutes
                // and the 2880 of the full days make up d again.
                const qint64 e = b + in.d - in.wholeDays * 1440;
                const qint64 first = std::min<qint64>(e, 360 * q) - std::max<qint64>(b, 360 * (q - 1));
                const qint64 second = std::min<qint64>(e, 1440 + 360 * q) - std::max<qint64>(b, 1440 + 360 * (q - 1));
                if (first > 0)
                    (in.h1 ? h : w) += first;
                if (second > 0)
                    (in.h2 ? h : w) += second;
            }
            // v is a quantity per hour: 30 sold in 720 minutes is 2.5. The same v is applied to
            // all slots, as an interval does not tell when within it the sales fell; the slots
            // differ by the minutes that weigh it.
            const size_t iw = size_t((q - 1) * 2), ih = iw + 1;
            minutes[iw] += w;
            minutes[ih] += h;
            if (v) {
                weighed[iw] += *v * double(w);
                weighed[ih] += *v * double(h);
                anyWeighed[iw] = anyWeighed[ih] = true;
            }
        }
    }
    // A group without a single positive rate gives no result row, so the tree leaves its rates
    // unset and forecasts no consumption.
    bool kept() const
    {
        for (size_t i = 0; i < 8; ++i)
            if (anyWeighed[i] && weighed[i] > 0)
                return true;
        return false;
    }
    // The mean weighted by minutes: 60 minutes at 2 and 180 at 4 give (120 + 720) / 240 = 3.5. A
    // slot without minutes stays empty, which also avoids dividing by zero.
    TServicePriorityRates rates() const
    {
        TServicePriorityRates r;
        for (size_t i = 0; i < 8; ++i)
            if (minutes[i] > 0 && anyWeighed[i])
                r[i] = weighed[i] / double(minutes[i]);
        return r;
    }
};

QHash<int, const TServicePriorityInterval*> intervalsByDoc(const std::vector<TServicePriorityInterval>& intervals)
{
    // The hash points into the caller's vector, which must neither change nor go away while it is
    // in use. If a visit occurs twice, the later interval replaces the earlier one.
    QHash<int, const TServicePriorityInterval*> byDoc;
    byDoc.reserve(qsizetype(intervals.size()));
    for (const auto& in : intervals)
        byDoc.insert(in.doc, &in);
    return byDoc;
}

// A sum of nullable numbers: null when every one was null.
void addTo(std::optional<double>& sum, std::optional<double> value)
{
    if (value)
        sum = sum.value_or(0.0) + *value;
}

} // namespace

std::vector<TServicePrioritySnackRate> ServicePrioritySnackRates(const std::vector<TServicePriorityInterval>& intervals,
                                                               const std::vector<TServicePrioritySaleLine>& sales)
{
    // Sales are summed per visit and product, then gathered per machine and product over the
    // visits. Lines without a product, or whose visit has no interval, are left out at the first
    // step, so the look-up in the second finds its interval and can be dereferenced unchecked.
    const auto byDoc = intervalsByDoc(intervals);
    // A visit's lines of one product are summed before its interval weighs
    // them: two cells of a product are one rate.
    std::map<std::pair<int, int>, std::optional<double>> perVisit;
    for (const auto& line : sales)
        if (line.isSnack && line.nomenclature_id && byDoc.contains(line.doc))
            addTo(perVisit[{line.doc, *line.nomenclature_id}], line.quantity);
    std::map<std::pair<int, int>, TRateSums> groups;
    for (const auto& [key, quantity] : perVisit) {
        const TServicePriorityInterval* in = byDoc.value(key.first);
        groups[{in->vm_id, key.second}].add(*in, quantity);
    }
    std::vector<TServicePrioritySnackRate> rates;
    for (const auto& [key, sums] : groups)
        if (sums.kept())
            rates.push_back({key.first, key.second, sums.rates()});
    return rates;
}

std::vector<TServicePriorityContainerRate>
ServicePriorityContainerRates(const std::vector<TServicePriorityInterval>& intervals,
                              const std::vector<TServicePrioritySaleLine>& sales,
                              const std::vector<TServicePriorityFillerLine>& fillers)
{
    const auto byDoc = intervalsByDoc(intervals);
    // What each visit drew from its 17 numbered containers, summed over the sale lines as quantity
    // times the line's share for that container: 10 sold with a share of 7 adds 70.
    QHash<int, std::array<double, 17>> used;
    for (const auto& line : sales) {
        if (!line.quantity || !byDoc.contains(line.doc))
            continue;
        std::array<double, 17>& sums = used[line.doc];
        for (size_t n = 0; n < 17; ++n)
            if (const auto share = line.container(n))
                sums[n] += *line.quantity * *share;
    }
    std::map<std::tuple<int, int, int>, TRateSums> groups;
    for (const auto& f : fillers) {
        // Here the interval can be missing, since filler lines were not checked against the
        // intervals beforehand.
        const TServicePriorityInterval* in = byDoc.value(f.doc, nullptr);
        if (!in || f.container_no <= 0 || f.containerType_id <= 0)
            continue;
        std::optional<double> quantity; // a container above 17 has no column: no rate
        if (f.container_no <= 17) {
            const auto it = used.constFind(f.doc);
            // A visit without usable sale lines counts as 0 drawn and not as unknown: it supplies
            // a rate of 0 whose minutes pull the mean down. Container numbers start at 1, the
            // slots at 0.
            quantity = it == used.constEnd() ? 0.0 : (*it)[size_t(f.container_no - 1)];
        }
        groups[{in->vm_id, f.container_no, f.containerType_id}].add(*in, quantity);
    }
    std::vector<TServicePriorityContainerRate> rates;
    for (const auto& [key, sums] : groups)
        if (sums.kept())
            rates.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), sums.rates()});
    return rates;
}

namespace {

std::optional<qint64> intAt(const TField* f, TBookmark rec)
{
    // Keeps a null apart from a stored 0, on which the sums and the fallbacks of the readers below
    // depend.
    return f->isNullAt(rec) ? std::nullopt : std::optional<qint64>(f->intAt(rec));
}

std::optional<double> floatAt(const TField* f, TBookmark rec)
{
    return f->isNullAt(rec) ? std::nullopt : std::optional<double>(f->floatAt(rec));
}

} // namespace

std::vector<TServicePriorityInterval> ServicePriorityIntervalsOf(const TDataSet& rows, const TDataSet& daysOff)
{
    std::vector<qint64> offDays;
    if (const TField* dt = daysOff.findField(QStringLiteral("dt")))
        for (int r = 0; r < daysOff.recordCount(); ++r)
            if (!dt->isNullAt(daysOff.recordAt(r)))
                offDays.push_back(qint64(std::floor(dt->floatAt(daysOff.recordAt(r)))));
    // Sorting is needed for the binary searches, and removing duplicates for the count of days
    // off, which is a distance between two positions: a date listed twice would count twice. With
    // days off 10, 12 and 14, an interval from 10 to 14 finds one, as both ends are excluded.
    std::sort(offDays.begin(), offDays.end());
    offDays.erase(std::unique(offDays.begin(), offDays.end()), offDays.end());
    const auto isOff = [&](std::optional<qint64> day) {
        return day && std::binary_search(offDays.begin(), offDays.end(), *day);
    };

    const TField* id = rows.fieldByName(QStringLiteral("id"));
    const TField* vm = rows.fieldByName(QStringLiteral("vm_id"));
    const TField* prevDate = rows.fieldByName(QStringLiteral("prev_docDate"));
    const TField* date = rows.fieldByName(QStringLiteral("docDate"));
    const TField* b = rows.fieldByName(QStringLiteral("b"));
    const TField* d = rows.fieldByName(QStringLiteral("d"));
    const TField* wholeDays = rows.fieldByName(QStringLiteral("whole_days"));
    const auto dayAt = [](const TField* f, TBookmark rec) {
        return f->isNullAt(rec) ? std::nullopt : std::optional<qint64>(qint64(std::floor(f->floatAt(rec))));
    };
    std::vector<TServicePriorityInterval> out;
    out.reserve(size_t(rows.recordCount()));
    for (int r = 0; r < rows.recordCount(); ++r) {
        const TBookmark rec = rows.recordAt(r);
        TServicePriorityInterval in;
        in.doc = int(intAt(id, rec).value_or(0));
        in.vm_id = int(intAt(vm, rec).value_or(0));
        const std::optional<qint64> first = dayAt(prevDate, rec), last = dayAt(date, rec);
        // An unknown date counts as a working day.
        in.h1 = isOff(first);
        in.h2 = isOff(last);
        // The days off strictly between the two visits' dates.
        if (first && last && *last > *first + 1)
            in.holidays = std::lower_bound(offDays.begin(), offDays.end(), *last)
                - std::upper_bound(offDays.begin(), offDays.end(), *first);
        // A null start stays null, and add() then weighs just the full days. The length falls back
        // to 1 and not 0, because it is a divisor.
        in.b = intAt(b, rec);
        in.d = intAt(d, rec).value_or(1);
        in.wholeDays = intAt(wholeDays, rec).value_or(0);
        out.push_back(in);
    }
    return out;
}

std::vector<TServicePrioritySaleLine> ServicePrioritySaleLinesOf(const TDataSet& rows)
{
    const TField* doc = rows.fieldByName(QStringLiteral("docVmService_id"));
    const TField* nomenclature = rows.fieldByName(QStringLiteral("nomenclature_id"));
    const TField* isSnack = rows.fieldByName(QStringLiteral("isSnack"));
    const TField* quantity = rows.fieldByName(QStringLiteral("total_quantity"));
    // The fields are looked up once before the loop, so that a row costs no search by name. Slot n
    // holds column bev_container_(n + 1).
    std::array<const TField*, 17> containers{};
    for (size_t n = 0; n < containers.size(); ++n)
        containers[n] = rows.fieldByName(QStringLiteral("bev_container_%1").arg(n + 1));
    std::vector<TServicePrioritySaleLine> out;
    out.reserve(size_t(rows.recordCount()));
    for (int r = 0; r < rows.recordCount(); ++r) {
        const TBookmark rec = rows.recordAt(r);
        TServicePrioritySaleLine line;
        line.doc = int(intAt(doc, rec).value_or(0));
        if (const auto n = intAt(nomenclature, rec))
            line.nomenclature_id = int(*n);
        // A null or a value other than 1 marks the line as no snack; ServicePrioritySnackRates
        // then skips it, while its container shares still count in ServicePriorityContainerRates.
        line.isSnack = intAt(isSnack, rec).value_or(0) == 1;
        line.quantity = floatAt(quantity, rec);
        for (size_t n = 0; n < containers.size(); ++n)
            line.setContainer(n, floatAt(containers[n], rec));
        out.push_back(line);
    }
    return out;
}

std::vector<TServicePriorityFillerLine> ServicePriorityFillerLinesOf(const TDataSet& rows)
{
    const TField* doc = rows.fieldByName(QStringLiteral("docVmService_id"));
    const TField* no = rows.fieldByName(QStringLiteral("container_no"));
    const TField* type = rows.fieldByName(QStringLiteral("containerType_id"));
    std::vector<TServicePriorityFillerLine> out;
    out.reserve(size_t(rows.recordCount()));
    for (int r = 0; r < rows.recordCount(); ++r) {
        const TBookmark rec = rows.recordAt(r);
        // Nulls become 0, and ServicePriorityContainerRates drops lines whose container number or
        // type is not positive.
        out.push_back({int(intAt(doc, rec).value_or(0)), int(intAt(no, rec).value_or(0)),
                       int(intAt(type, rec).value_or(0))});
    }
    return out;
}

bool TServicePriorityCalendar::isDayOff(double day) const
{
    // daysOff has to use the same day numbers as the moments passed in, since the whole part of
    // the moment is what is looked up.
    return daysOff.contains(qint64(std::floor(day)));
}

double ServicePrioritySaleRateAt(const TServicePriorityRates& rates, double t, const TServicePriorityCalendar& calendar)
{
    const double day = std::floor(t);
    // At .6 of a day the quarter is floor(2.4) = 2, so the rate comes from slot 4, or slot 5 on a
    // day off. A slot without a rate counts as no sales.
    const int quarter = std::clamp(int(std::floor((t - day) * 4)), 0, 3);
    const std::optional<double>& rate = rates[size_t(quarter * 2 + (calendar.isDayOff(t) ? 1 : 0))];
    return rate.value_or(0.0);
}

// Walks from start through the quarters of the day, taking off what each sells at its rate, until
// the rest is used up or the horizon is reached. An empty stock returns start itself, and a stock
// that lasts longer returns the horizon.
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
    // A check on averages that spares the walk: missing quarters count as 0, and if neither the
    // working-day nor the day-off average would empty the stock by the horizon, the horizon is the
    // answer. A rest of 48 at an average of 2 an hour lasts one day.
    const double avgW = sumW / 4, avgH = sumH / 4;
    const bool byWorkdays = avgW > 0 && start + rest / (avgW * 24) <= horizon;
    const bool byDaysOff = avgH > 0 && start + rest / (avgH * 24) <= horizon;
    if (!byWorkdays && !byDaysOff)
        return horizon;
    double t = start;
    while (rest > 0 && t < horizon) {
        const double day = std::floor(t);
        const int quarter = std::clamp(int(std::floor((t - day) * 4)), 0, 3);
        // Each step ends at the next quarter boundary, because the rate can change there. From .4
        // of a day the boundary is .5, 2.4 hours away; at a rate of 5 that uses 12. A rest of 6
        // would instead end 6 / 120 = .05 of a day later, at .45.
        const double boundary = day + (quarter + 1) * 0.25;
        const double hours = (boundary - t) * 24;
        const double rate = ServicePrioritySaleRateAt(rates, t, calendar);
        // The comparison also catches a rate of 0: nothing is taken and the walk moves on, so the
        // division in the other branch meets a positive rate.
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
    // Goods that outlast the last day of interest get no text. The horizon lies a day beyond this
    // limit, so a forecast that merely hit the horizon ends here too.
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
        // The whole span is rounded to minutes once and then split, so the minutes cannot come out
        // as 60: .1 of a day is 144 minutes, 2 hours and 24 minutes. A span that rounds up to 1440
        // minutes reads as one day.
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
        // Without hours the text begins with the space meant to separate them from the minutes.
        text = text.trimmed();
    }
    return TranslateFmt(QStringLiteral("Товар закончится через %"), {text});
}

// ---- Tree

double ServicePriorityHorizon(double now, int maxDelay)
{
    // Midnight after the last day of interest: now = 100.4 and a delay of 3 give 104. Being a
    // whole day number it falls on a quarter boundary, so the forecast's walk cannot step past it.
    return std::floor(now) + maxDelay + 1;
}

// Adds points, machines, snacks and containers in that order, attaches the rates, forecasts the
// goods and finally lifts the earliest deadlines. Row ids are a letter and a number, p for points,
// v for machines, s and f for goods; parents are linked by these ids, and mid(1) recovers the
// number. Throws when goods name an unknown machine or their machine an unknown point.
std::vector<TServicePriorityRow> BuildServicePriorityTree(const TServicePriorityInput& input, double now, int maxDelay)
{
    const double horizon = ServicePriorityHorizon(now, maxDelay);
    std::vector<TServicePriorityRow> rows;
    // Holds positions and not pointers, because rows moves its elements when it grows. For the
    // same reason a reference from add or a pointer from find is good just until the next add.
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
        // The horizon is the starting value; a point or machine without goods keeps it.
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
    // The last part of the key is the product type: snacks are looked up with 1 and containers
    // with 2, so a cell and a container with the same number do not mix.
    const auto restOf = [&](int vm, int cell, int type) {
        return rests.value(QStringLiteral("%1_%2_%3").arg(vm).arg(cell).arg(type), nullptr);
    };

    for (const auto& s : input.snacks) {
        if (!s.isSnack)
            continue;
        // The id leaves out the cell, so a product in several cells of a machine shares one row
        // and its stock is added up: cells with 4 and 6 left give 10. If no cell has a stock
        // record, the rest stays unset.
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
        // With gram_receipt set, the stock is the weight times 1000, rounded to a whole number:
        // 0.2504 becomes 250. Otherwise it is the plain quantity.
        if (const auto* rest = restOf(f.vm_id, f.container_no, 2))
            r.rest = f.gram_receipt ? double(std::llround(rest->weight * 1000)) : rest->quantity;
        if (find(r.id)) // a container listed twice is one row
            continue;
        // Taken before the row is added, when the size of rows is still the index the new row will
        // get.
        containerRows.push_back(rows.size());
        add(std::move(r));
    }
    // A container's own history wins; the history of another container of
    // the machine with the same ingredient (the ingredient was moved) only
    // fills a container that has none of its own.
    QSet<size_t> exact;
    // This pass has to finish before the next one starts: history comes in no assumed order, and
    // the fallback must know every container that has its own.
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
        // If container 3 has history for ingredient 8 but now holds 5, and 8 sits in container 6,
        // the rates go to container 6. The search stops at the first container with the
        // ingredient, even when that one has its own rates, so a history serves one row at most.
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
        // Consumption runs from the last visit and not from now, so the forecast can lie in the
        // past; the text then says the goods have run out.
        const double start = vm->last_docVmService_dt.value_or(0.0);
        const double rest = row.rest.value_or(0.0);
        const double forecast = ServicePriorityForecast(start, rest, row.v, horizon, input.calendar);
        row.deadline = forecast;
        row.delta = ServicePriorityRemainingText(now, forecast, rest, maxDelay);
        // A point's deadline needs a look just when its machine's gets earlier: a forecast that
        // does not beat the machine's earliest cannot beat the point's, which is no later.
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
    // A second pass, because machines and points stand before their goods in rows and their
    // minimum is known once all goods are done.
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
    // Goods with no stock, or no stock record, take this colour whatever their deadline says.
    if (row.isGoods() && (!row.rest || *row.rest <= 0))
        return QColor(0xFF, 0xCC, 0xCC);
    if (!row.deadline || *row.deadline <= 0)
        return QColor();
    // Counts calendar dates, not hours: at 23:00 a deadline at 01:00 is already one day away.
    // Today and days past share a colour, tomorrow and the day after have their own, and later
    // ones get an invalid QColor, meaning none.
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
    // The order is the precedence: a search hit shows even in the focused cell, and the focused
    // cell gets no colour even in a coloured row. The rest of the focused row is darkened,
    // provided the row has a colour to darken.
    if (state.searchHit)
        return state.selected ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0xFF, 0x00);
    if (state.focusedCell)
        return QColor();
    if (state.focusedRow && rowColour.isValid())
        return DarkenColor(rowColour);
    return rowColour;
}

} // namespace zx
