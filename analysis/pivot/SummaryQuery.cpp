/*
 * Turns a pivot definition into SQL in two layers: an inner statement that groups and aggregates
 * the source rows, and a result selection that reads it as a derived table named Main.
 * prepareSourceSelection has to run first, because it puts the saved filter's text into the
 * source's where; buildQuery then registers that filter's parameters, collects the joins the
 * groupings, aggregates and conditions need, and writes both layers. A grouping on a dictionary's
 * name is replaced by its key in the inner layer, and the name is joined back outside.
 * SummaryResult.cpp later looks the columns up by the names formed here.
 */
#include "analysis/pivot/SummaryQuery.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"

namespace zx {

namespace {

const QString kSummaryLineBreak = QStringLiteral("\r\n");

bool summaryFlagOn(const TXmlElement& fld, const char* aggregate)
{
    // The aggregate is on for the text 1 alone, blanks around it aside; any other text, such as
    // true, leaves it off.
    return fld.childText(QLatin1String(aggregate)).trimmed() == u"1";
}

bool summaryHasText(const QStringList& list, const QString& text)
{
    // Aliases are compared without regard to case, so C and c count as one join and are not listed
    // twice.
    return list.contains(text, Qt::CaseInsensitive);
}

// "Сумма | Продажи" gives the caption and the band apart, both trimmed.
void setSummaryCaption(TSelection& sel, const QString& alias, const QString& text)
{
    // A missing column is skipped quietly. buildQuery relies on this: it sets the captions of all
    // five aggregates of a field, though just the switched-on ones have columns.
    TSelectionColumn* column = sel.findColumn(alias);
    if (!column)
        return;
    // The first bar splits the text, so A | B | C gives the caption A and the band B | C; without
    // a bar the band is cleared.
    const qsizetype bar = text.indexOf(u'|');
    column->caption = (bar < 0 ? text : text.left(bar)).trimmed();
    column->band = bar < 0 ? QString() : text.mid(bar + 1).trimmed();
}

QString summaryJoinParent(const TLeftJoin& j)
{
    // A join without a parent alias holds a whole expression in parentField, which goes after the
    // equals sign as it stands.
    return j.parentAlias.isEmpty() ? j.parentField : j.parentAlias + u'.' + j.parentField;
}

} // namespace

TXmlElement& SummaryElement(TXmlElement& definition, const QString& name)
{
    // Asking for a setting can change the document, since a missing one is added. This is why
    // prepareSourceSelection and buildQuery take the definition as non-const.
    if (TXmlElement* c = definition.child(name))
        return *c;
    return definition.addChild(name);
}

QStringList SummaryAliases(const TXmlElement& definition, const QString& name)
{
    QStringList list;
    // The order of the entries is kept, as it sets the nesting of the groups. Blank entries are
    // dropped; repeated ones are not merged.
    if (const TXmlElement* e = definition.child(name))
        for (const TXmlElement& fld : e->children)
            if (!fld.text.trimmed().isEmpty())
                list << fld.text.trimmed();
    return list;
}

std::vector<TSummaryFieldDef> SummaryFieldDefs(const TXmlElement& definition)
{
    std::vector<TSummaryFieldDef> list;
    if (const TXmlElement* summary = definition.child(QStringLiteral("summary")))
        for (const TXmlElement& fld : summary->children) {
            TSummaryFieldDef d;
            d.name = fld.childText(QStringLiteral("name")).trimmed();
            // An entry without a name has no source column to aggregate. One with a name but no
            // flag stays in the list: it adds no select column, yet buildQuery still collects the
            // joins of its expression.
            if (d.name.isEmpty())
                continue;
            d.sum = summaryFlagOn(fld, "sum");
            d.max = summaryFlagOn(fld, "max");
            d.min = summaryFlagOn(fld, "min");
            d.avg = summaryFlagOn(fld, "avg");
            d.cnt = summaryFlagOn(fld, "cnt");
            list.push_back(d);
        }
    return list;
}

QStringList TSummaryQuery::groupingAliases(const TXmlElement& definition)
{
    QStringList list;
    const QString x = definition.childText(QStringLiteral("xGrouping")).trimmed();
    if (!x.isEmpty())
        list << x;
    list << SummaryAliases(definition, QStringLiteral("yGrouping"));
    list << SummaryAliases(definition, QStringLiteral("additionalGrouping"));
    return list;
}

void TSummaryQuery::prepareSourceSelection(TSelection& source, TFmInterface* sourceInterface, TXmlElement& definition)
{
    source.clear();
    if (sourceInterface && sourceInterface->OnFormCreate) {
        // No form: the entity fills the statement exactly as for its list,
        // row restrictions included.
        TFmCreateArgs args{&source, nullptr};
        sourceInterface->OnFormCreate(args);
    }
    try {
        source.loadUserFields(SummaryElement(definition, QStringLiteral("userFields")));
    } catch (const Error& e) {
        // The pivot goes on without the user fields instead of failing; the saved filter below is
        // applied either way.
        source.removeUserFields();
        ShowWarningFmt(QStringLiteral("Ошибка загрузки дополнительных полей. %"), {e.message()});
    }
    // The filter gives its text here, and buildQuery calls it again with true for the parameters
    // and drops that text. The condition must therefore already stand in where by then.
    source.where = TSelection::AndConditions(
        source.where, source.getFilterSQL(SummaryElement(definition, QStringLiteral("filter")), false));
}

void TSummaryQuery::addReferencedJoins(const TSelection& source, const QString& text, QStringList& list)
{
    QString t = text;
    // Blanks ahead of a dot are removed until none is left, so "c  .name" becomes "c.name". A
    // blank after the dot does no harm: "c. name" yields the token "c." which still starts with
    // the prefix tested below.
    while (t.contains(QLatin1String(" .")))
        t.replace(QLatin1String(" ."), QLatin1String("."));
    // Whatever cannot be part of a qualified name becomes a separator: sum(c.price)*2 falls into
    // the tokens sum, c.price and 2.
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                          || u == u'_' || u == u'.' || u == u'\r';
        if (!keep)
            c = u'\r';
    }
    const QStringList tokens = t.split(u'\r', Qt::SkipEmptyParts);
    for (const TLeftJoin& j : source.leftJoins()) {
        if (summaryHasText(list, j.alias))
            continue;
        // The dot belongs to the prefix, so the alias c is not found in city.name.
        const QString prefix = j.alias + u'.';
        for (const QString& token : tokens)
            if (token.startsWith(prefix, Qt::CaseInsensitive)) {
                list << j.alias;
                break;
            }
    }
}

const TLeftJoin* TSummaryQuery::dictionaryJoin(const TSelection& source, const QString& alias)
{
    const QString expression = source.getColumnExpression(alias);
    // Three things make a dictionary grouping: the expression is a plain column, its field is
    // called name, and its table is a left join that hangs on another alias. Anything else is
    // grouped on its own expression.
    if (!TSelection::IsSimpleColumn(expression))
        return nullptr;
    if (TSelection::GetColumnField(expression).compare(QLatin1String("name"), Qt::CaseInsensitive) != 0)
        return nullptr;
    const TLeftJoin* j = source.findLeftJoin(TSelection::GetColumnTable(expression));
    // A join on a whole expression has no key column to group on.
    if (!j || j->parentAlias.isEmpty())
        return nullptr;
    return j;
}

QString TSummaryQuery::buildQuery(TSelection& source, TSelection& result, TXmlElement& definition,
                                  const TFilterBarWhere& filterBarWhere)
{
    const QStringList groupings = groupingAliases(definition);
    const std::vector<TSummaryFieldDef> summary = SummaryFieldDefs(definition);

    // ---- The joins the grouped statement needs.
    QStringList joins;
    auto addJoin = [&](const QString& alias) {
        if (!summaryHasText(joins, alias))
            joins << alias;
    };
    for (const QString& g : groupings) {
        const QString expression = source.getColumnExpression(g);
        if (TSelection::IsSimpleColumn(expression)) {
            const TLeftJoin* j = source.findLeftJoin(TSelection::GetColumnTable(expression));
            if (!j)
                continue;
            // With c joined on o.customer_id, a grouping on c.name groups on o.customer_id, so the
            // inner statement needs o and not c. When o is the main table it is no left join, and
            // nothing is added.
            if (dictionaryJoin(source, g)) {
                if (source.findLeftJoin(j->parentAlias))
                    addJoin(j->parentAlias);
            } else {
                addJoin(j->alias);
            }
        } else {
            addReferencedJoins(source, expression, joins);
        }
    }
    for (const TSummaryFieldDef& s : summary)
        addReferencedJoins(source, source.getColumnExpression(s.name), joins);
    addReferencedJoins(source, source.where, joins);
    // Parameters from earlier use are dropped before the saved filter, and then the filter bar,
    // register theirs. Clearing after either call would leave markers in the statement without
    // values.
    source.clearParams();
    // Dates of the saved filter's lists travel as parameters: registered
    // here, where the statement that carries their markers is made.
    source.getFilterSQL(SummaryElement(definition, QStringLiteral("filter")), true);
    const QString barWhere = filterBarWhere ? filterBarWhere(source) : QString();
    addReferencedJoins(source, barWhere, joins);
    // addJoin appends to the list while it is walked, so the loop goes by index and reads the size
    // anew each time. That way the parent of a parent is reached too: r brings in c, and c brings
    // in o.
    for (qsizetype i = 0; i < joins.size(); ++i) {
        const TLeftJoin* j = source.findLeftJoin(joins[i]);
        if (j && !j->parentAlias.isEmpty() && source.findLeftJoin(j->parentAlias))
            addJoin(source.findLeftJoin(j->parentAlias)->alias);
    }

    // ---- The inner statement.
    QStringList lines;
    // The count opens the select list, so each later column can start with a comma. It is selected
    // whether or not the definition shows it, because averages are weighted by it when the tree is
    // built.
    lines << QStringLiteral("select count(*) as cnt");
    QStringList groupBy;
    for (const QString& g : groupings) {
        if (const TLeftJoin* j = dictionaryJoin(source, g)) {
            const QString line = QStringLiteral(", ") + j->parentAlias + u'.' + j->parentField + QStringLiteral(" as ")
                                 + j->parentAlias + QStringLiteral("__") + j->parentField;
            // Two dictionaries can hang on the same key column. Selecting it twice would give the
            // derived table two columns of one name.
            if (!lines.contains(line))
                lines << line;
            groupBy << j->parentAlias + u'.' + j->parentField;
        } else {
            const QString expression = source.getColumnExpression(g);
            lines << QStringLiteral(", ") + expression + QStringLiteral(" as ") + g;
            groupBy << expression;
        }
    }
    for (const TSummaryFieldDef& s : summary) {
        const QString e = source.getColumnExpression(s.name);
        if (s.sum)
            lines << QStringLiteral(", sum(") + e + QStringLiteral(") as ") + s.name + QStringLiteral("_sum");
        if (s.min)
            lines << QStringLiteral(", min(") + e + QStringLiteral(") as ") + s.name + QStringLiteral("_min");
        if (s.max)
            lines << QStringLiteral(", max(") + e + QStringLiteral(") as ") + s.name + QStringLiteral("_max");
        if (s.avg)
            lines << QStringLiteral(", avg(") + e + QStringLiteral(") as ") + s.name + QStringLiteral("_avg");
        // This counts the different values of the field within a group, unlike the cnt column,
        // which counts the rows.
        if (s.cnt)
            lines << QStringLiteral(", count(distinct ") + e + QStringLiteral(") as ") + s.name + QStringLiteral("_cnt");
    }
    lines << QStringLiteral("from ") + source.from;
    // The joins are written in the source's order, not in the order they were collected, so a
    // parent keeps its place relative to the joins that refer to it.
    for (const TLeftJoin& j : source.leftJoins())
        if (summaryHasText(joins, j.alias))
            lines << QStringLiteral("Left Join ") + j.table + u' ' + j.alias + QStringLiteral(" On ") + j.alias + u'.'
                         + j.keyField + QStringLiteral(" = ") + summaryJoinParent(j);
    const QString where = TSelection::AndConditions(source.where, barWhere);
    if (!where.isEmpty())
        lines << QStringLiteral("where ") + where;
    lines << QStringLiteral("group by");
    for (qsizetype i = 0; i < groupBy.size(); ++i)
        lines << groupBy[i] + (i + 1 < groupBy.size() ? QStringLiteral(",") : QString());
    const QString inner = lines.join(kSummaryLineBreak);

    // ---- The result selection over it.
    result.clear();
    result.clearParams();
    // The inner text, markers included, becomes the from of the result selection, so the
    // parameters have to move there with it.
    for (int i = 0; i < source.getParamCount(); ++i) {
        const TJParameter& p = source.getParamByIndex(i);
        result.addParam(source.getParamName(i), p.value, p.fieldType);
    }
    result.from = u'(' + inner + QStringLiteral(") Main");
    result.addCol(QStringLiteral("Main.cnt"), QStringLiteral("cnt"));
    for (const QString& g : groupings) {
        if (const TLeftJoin* j = dictionaryJoin(source, g)) {
            // The key has the alias given to it in the inner statement. For c.name on
            // o.customer_id the modal column reads like "Main.o__customer_id customers id name":
            // key, dictionary table, its key field, its shown field.
            const QString key = j->parentAlias + QStringLiteral("__") + j->parentField;
            // The dictionary is joined on the key its own join uses.
            result.AddModalColumn(QStringLiteral("Main.") + key + u' ' + j->table + u' ' + j->keyField + u' '
                                      + TSelection::GetColumnField(source.getColumnExpression(g)),
                                  QStringLiteral("group_") + g);
        } else {
            result.addCol(QStringLiteral("Main.") + g, QStringLiteral("group_") + g);
        }
    }
    // kOrder and the flags in on run in parallel, so a change to one needs the same change in the
    // other. The aliases formed from them must equal those in the inner select list.
    static const char* const kOrder[] = {"sum", "min", "max", "avg", "cnt"};
    for (const TSummaryFieldDef& s : summary) {
        const bool on[] = {s.sum, s.min, s.max, s.avg, s.cnt};
        for (int k = 0; k < 5; ++k)
            if (on[k]) {
                const QString alias = s.name + u'_' + QLatin1String(kOrder[k]);
                result.addCol(QStringLiteral("Main.") + alias, alias);
            }
    }

    const QString category = Translate(QStringLiteral("Категория"));
    for (const QString& g : groupings) {
        const TSelectionColumn* c = source.getColumnByAlias(g);
        setSummaryCaption(result, QStringLiteral("group_") + g, c->caption + QStringLiteral(" | ") + category);
    }
    for (const TSummaryFieldDef& s : summary) {
        const TSelectionColumn* c = source.getColumnByAlias(s.name);
        // For a column without a band the text ends in a bare bar, which setSummaryCaption reads
        // as an empty band.
        const QString band = QStringLiteral(" | ") + c->band;
        setSummaryCaption(result, s.name + QStringLiteral("_sum"), c->caption + band);
        setSummaryCaption(result, s.name + QStringLiteral("_max"),
                   c->caption + QStringLiteral(": ") + Translate(QStringLiteral("максимум")) + band);
        setSummaryCaption(result, s.name + QStringLiteral("_min"),
                   c->caption + QStringLiteral(": ") + Translate(QStringLiteral("минимум")) + band);
        setSummaryCaption(result, s.name + QStringLiteral("_avg"),
                   c->caption + QStringLiteral(": ") + Translate(QStringLiteral("среднее")) + band);
        setSummaryCaption(result, s.name + QStringLiteral("_cnt"),
                   c->caption + QStringLiteral(": ") + Translate(QStringLiteral("количество")) + band);
    }
    // The setting decides the caption alone; the cnt column itself is in the result in any case.
    if (definition.childText(QStringLiteral("count")).trimmed() == u"1")
        setSummaryCaption(result, QStringLiteral("cnt"), Translate(QStringLiteral("Кол-во | Записи")));

    try {
        result.loadUserFields(SummaryElement(definition, QStringLiteral("externalUserFields")));
    } catch (const Error& e) {
        result.removeUserFields();
        ShowWarningFmt(QStringLiteral("Ошибка загрузки дополнительных полей. %"), {e.message()});
    }
    TXmlElement& externalFilter = SummaryElement(definition, QStringLiteral("externalFilter"));
    // This condition works on the grouped rows, where the aggregates are plain columns of Main, so
    // it stays out of the inner where.
    result.additionalWhere = result.getFilterSQL(externalFilter, true);
    result.cleanFilter(externalFilter);
    return inner;
}

} // namespace zx
