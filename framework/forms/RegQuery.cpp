/*
 * Writes the statement that sums a register's movements into opening, incoming and outgoing
 * amounts for each combination of grouping dimensions. BuildRegQuery puts an inner aggregation
 * into the selection's FROM text, and the column groups then add their outer columns over it.
 * Price valuation goes inside the aggregation or outside it, depending on whether goods are among
 * the dimensions. TRegRequery is independent of the builder: it holds the texts of the last
 * successful query, so that the caller can skip one that would bring nothing new.
 */
#include "framework/forms/RegQuery.h"

#include "core/query/Selection.h"

#include <algorithm>

namespace zx {

void SortIgnoringCase(QStringList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

namespace {

const QString kRound = QStringLiteral("6");

// Counts null as 0. Without it a null on one side would make the whole difference "in minus out"
// null, and sum would skip that movement.
QString nz(const QString& expr)
{
    return QStringLiteral("case when ") + expr + QStringLiteral(" is null then 0 else ") + expr
           + QStringLiteral(" end");
}

// Three aggregates for one resource: _0 is in minus out before dt0_1, while _in and _out cover
// dt0_1 onwards. An incoming 10 before the period, then 4 in and 1 out within it, give 10, 4 and
// 1. The upper bound is not tested here but in the where clause. Each aggregate starts with a
// comma, which the builder strips from the first when no dimension precedes it.
QString resourceLine(const TResourcePair& r)
{
    const QString& n = r.name;
    return QStringLiteral(",round(sum( case when docDt < ?dt0_1 then  ") + nz(r.inExpr) + QStringLiteral("- ")
           + nz(r.outExpr) + QStringLiteral(" else 0 end ), ") + kRound + QStringLiteral(") as ") + n
           + QStringLiteral("_0 ") + QStringLiteral(",round(sum( case when docDt >= ?dt0_1 then  ") + nz(r.inExpr)
           + QStringLiteral("  else 0 end ), ") + kRound + QStringLiteral(") as ") + n + QStringLiteral("_in ")
           + QStringLiteral(",round(sum( case when docDt >= ?dt0_1 then  ") + nz(r.outExpr)
           + QStringLiteral("  else 0 end ), ") + kRound + QStringLiteral(") as ") + n + QStringLiteral("_out ");
}

// Finds the price valid at the period's end: the newest date not after dt0_2 for each item, then
// the row of that date, then the same for the rate of the price's currency. Prices dated the 1st
// and the 10th with a period ending on the 5th give the one of the 1st. The order is fixed, as
// each join uses the alias of the one before. Left joins keep goods that have no price.
QStringList priceJoins(qint64 priceType)
{
    const QString p = QString::number(priceType);
    // Grouped by the field itself, not by its position, which not every
    // server the system runs on accepts.
    return {
        QStringLiteral("left join (select nomenclature_id, max(dt) as max_dt from tbNomenclaturePrice where "
                       "priceType_id = ")
            + p
            + QStringLiteral(" and dt <= ?dt0_2 group by nomenclature_id) NP_MAX on NP_MAX.nomenclature_id = "
                             "Main.nomenclature_id "),
        QStringLiteral("left join tbNomenclaturePrice NP on NP.nomenclature_id = NP_MAX.nomenclature_id and "
                       "NP.priceType_id = ")
            + p + QStringLiteral(" and NP.dt = NP_MAX.max_dt"),
        QStringLiteral("left join (select currency_id, max(dt) as max_dt from tbCurrencyRate where dt <= ?dt0_2 "
                       "group by currency_id) CURRENCY_MAX on CURRENCY_MAX.currency_id = NP.currency_id"),
        QStringLiteral("left join tbCurrencyRate CurrencyRate on CurrencyRate.dt = CURRENCY_MAX.max_dt and "
                       "CurrencyRate.currency_id = CURRENCY_MAX.currency_id"),
    };
}

// A dimension shared by several columns is taken once, in the spelling met first, so the select
// and group by lists do not repeat it. An absent group adds nothing.
void collectDims(const TRegColumns* group, QStringList& into)
{
    if (!group)
        return;
    for (const auto& c : group->items())
        for (const QString& d : c->dimensions)
            if (FindDimension(into, d).isEmpty())
                into << d;
}

} // namespace

TRegQuery BuildRegQuery(const TRegQueryInput& in, TSelection& sel)
{
    TRegQuery q;
    sel.clear();
    sel.clearParams();
    sel.keyField = QStringLiteral("id");

    collectDims(in.horzColumns, q.groupDims);
    collectDims(in.vertColumns, q.groupDims);
    collectDims(in.additionalColumns, q.groupDims);
    SortIgnoringCase(q.groupDims);
    QStringList mainDims;
    for (const QString& d : q.groupDims)
        mainDims << QStringLiteral("Main.") + d;
    const QString dimList = mainDims.join(u',');
    // Decides where prices are applied. If nomenclature_id survives the aggregation, prices can be
    // joined to the summed rows. If not, the item is no longer known outside, so each movement
    // must be valued inside, before it is summed.
    bool goodsGrouped = false;
    for (const QString& d : mainDims)
        goodsGrouped = goodsGrouped || d.compare(QStringLiteral("Main.nomenclature_id"), Qt::CaseInsensitive) == 0;

    const bool admin = in.login.toLower() == QStringLiteral("admin");
    const QString user = QString::number(in.userId);
    const bool valuation = in.priceValuation && in.priceTypeId > 0;

    QStringList& lines = q.innerLines;
    lines << QStringLiteral("(select ") + dimList;
    for (size_t i = 0; i < in.resources.size(); ++i) {
        QString line = resourceLine(in.resources[i]);
        // Without a grouping dimension the first aggregate opens the list.
        if (i == 0 && dimList.isEmpty())
            line.remove(0, 1);
        lines << line;
    }
    lines << QStringLiteral("from ") + in.sourceTable + QStringLiteral(" Main");
    if (valuation && !goodsGrouped) {
        lines << priceJoins(in.priceTypeId);
        // Valuation by text replacement: only a cost spelled exactly like this, without spaces but
        // in any case, gets the price. It runs over the lines made so far, before the register's
        // condition is added, so the condition keeps its own wording.
        static const std::pair<QString, QString> swaps[] = {
            {QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_in*NP.price*coalesce(CurrencyRate.rate, 1)")},
            {QStringLiteral("quantity_out*primeCost"), QStringLiteral("quantity_out*NP.price*coalesce(CurrencyRate.rate, 1)")},
        };
        for (QString& l : lines)
            for (const auto& [from, to] : swaps)
                l.replace(from, to, Qt::CaseInsensitive);
    }
    if (!admin) {
        // The join names no field of Main: it sets the user's own row beside each movement, and
        // the access conditions below read their flags from it. Join and conditions must therefore
        // stay under the same admin test.
        lines << QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + user;
        if (in.filterByClient)
            lines << QStringLiteral("inner join tbClient ClientFilterUser on ClientFilterUser.id = Main.client_id");
    }
    // There is no lower bound, because movements before the period make up the opening amounts.
    lines << QStringLiteral("where Main.docDt <= ?dt0_2");
    // Before the grouping: the condition may name a field no column groups by.
    if (!in.condition.trimmed().isEmpty())
        lines << QStringLiteral(" And (") + in.condition + u')';
    if (!admin) {
        // Each restriction passes if the user's "all" flag is set or a link covers the movement.
        // For firms the link must also have hasAccess = 1; for tbUserVm the row alone is enough.
        // The leading "And" relies on the where line already being there.
        QString cond = QStringLiteral(" And (FirmFilterUser.allFirms = 1 or  exists(select id from tbUserFirm where "
                                      "user_id = ")
                       + user + QStringLiteral(" and firm_id = Main.firm_id and hasAccess = 1))");
        if (in.filterByVm)
            cond += QStringLiteral(" And (FirmFilterUser.allVms = 1 or  exists(select id from tbUserVm where user_id = ")
                    + user + QStringLiteral(" and vm_id = Main.vm_id))");
        if (in.filterByClient)
            cond += QStringLiteral(" And (FirmFilterUser.allClients = 1 or ClientFilterUser.employee_id = "
                                   "FirmFilterUser.employee_id)");
        lines << cond;
    }
    // Without dimensions there is no group by, and the aggregates give a single total row.
    if (!dimList.isEmpty())
        lines << QStringLiteral("group by ") + dimList;
    // The aggregation takes the same alias as the source inside it, so the text of priceJoins,
    // which refers to Main.nomenclature_id, fits both places.
    lines << QStringLiteral(") Main ");
    if (valuation && goodsGrouped) {
        const QStringList joins = priceJoins(in.priceTypeId);
        lines << joins;
    }
    sel.from = lines.join(u'\n');

    QStringList keep;
    // With valuation only the quantities decide, so a row with goods but no price is still kept.
    // The result is a chain of "or" without outer parentheses; it must be wrapped before being
    // combined with "and", which binds tighter.
    if (valuation) {
        keep << QStringLiteral("quantity_0 <> 0 or quantity_in <> 0 or quantity_out <> 0");
    } else {
        for (const TResourcePair& r : in.resources)
            keep << r.name + QStringLiteral("_0 <> 0 or ") + r.name + QStringLiteral("_in <> 0 or ") + r.name
                        + QStringLiteral("_out <> 0 ");
    }
    q.keepCondition = keep.join(QStringLiteral(" or "));

    for (const TRegColumns* g : {in.horzColumns, in.vertColumns, in.additionalColumns, in.resourceColumns})
        if (g)
            g->putToSelection(sel);

    if (valuation && goodsGrouped) {
        const QString price = QStringLiteral("*NP.price*coalesce(CurrencyRate.rate, 1), ") + kRound + u')';
        // These replace expressions of columns already in the selection, so putToSelection must
        // have run first; an alias that is not there is passed over. Opening 10, in 5 and out 3 at
        // price 2.5 and rate 1 give amount_1 = round(12 * 2.5) = 30. A missing rate counts as 1.
        const std::pair<const char*, QString> revalued[] = {
            {"amount_0", QStringLiteral("round(Main.quantity_0") + price},
            {"amount_in", QStringLiteral("round(Main.quantity_in") + price},
            {"amount_out", QStringLiteral("round(Main.quantity_out") + price},
            {"amount_1", QStringLiteral("round((Main.quantity_0 + Main.quantity_in - Main.quantity_out)") + price},
        };
        for (const auto& [alias, expr] : revalued)
            if (TSelectionColumn* c = sel.findColumn(QString::fromLatin1(alias)))
                c->expression = expr;
    }

    QStringList grouping;
    for (const TRegColumns* g : {in.horzColumns, in.vertColumns, in.additionalColumns})
        if (g)
            for (const auto& c : g->items())
                grouping << c->alias;
    // Sorting makes the key independent of the arrangement: A across with B down gives the same
    // key as B across with A down.
    SortIgnoringCase(grouping);
    q.groupingKey = grouping.join(u'\n');

    // Rows that share the vertical and additional values must come together, with the horizontal
    // values in order inside them, so the horizontal alias goes last. A vertical firm_id with a
    // horizontal alias vm gives "Main.firm_id,vm". Without a horizontal column no order is set.
    if (in.horzColumns && in.horzColumns->count() > 0) {
        QStringList order;
        // Qualified: a lookup's joined table may hold a field of the same name.
        for (const TRegColumns* g : {in.vertColumns, in.additionalColumns})
            if (g)
                for (const auto& c : g->items())
                    for (const QString& d : c->dimensions)
                        if (!order.contains(QStringLiteral("Main.") + d, Qt::CaseInsensitive))
                            order << QStringLiteral("Main.") + d;
        order << in.horzColumns->item(0)->alias;
        q.orderBy = order.join(u',');
        sel.orderBy = q.orderBy;
    }
    return q;
}

bool TRegRequery::needed(bool onlyIfChanged, const QString& grouping, const QString& userFields,
                         const QString& where) const
{
    // The texts are compared exactly, so even a difference in letter case asks the server again.
    // Until the first remember, and after forget, the answer is always true.
    return !onlyIfChanged || !m_valid || grouping != m_grouping || userFields != m_userFields || where != m_where;
}

void TRegRequery::remember(const QString& grouping, const QString& userFields, const QString& where)
{
    m_valid = true;
    m_grouping = grouping;
    m_userFields = userFields;
    m_where = where;
}

} // namespace zx
