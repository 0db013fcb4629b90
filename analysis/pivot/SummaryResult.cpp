#include "analysis/pivot/SummaryResult.h"

#include "analysis/pivot/SummaryQuery.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zx {

namespace {

const QString kSummaryNumberFormat = QStringLiteral("###,###,###,##0.######");

double summaryRound6(double value)
{
    return std::round(value * 1e6) / 1e6;
}

bool summaryIsDateKind(TFieldType k)
{
    return k == TFieldType::Date || k == TFieldType::Time || k == TFieldType::DateTime;
}

QString summaryKeyText(const TField* f, TBookmark rec)
{
    return f->isNullAt(rec) ? QString() : f->valueAt(rec).toString();
}

QString summaryCaptionAndBand(const TSelectionColumn* c)
{
    return c->band.isEmpty() ? c->caption : c->caption + QStringLiteral(" | ") + c->band;
}

// One value cell of a node: what the column aggregates and which cell of the
// node holds the record count it is weighted by.
struct TResultSlot {
    QString name;
    enum Role { Count, Summary, Calc } role = Count;
    TSummaryField::Kind kind = TSummaryField::skSum;
    bool numeric = true;
    int countSlot = 0;
    const TField* source = nullptr;
    TFieldType outType = TFieldType::Float;
    int outSize = 0;
    QString displayFormat;
};

struct TResultNode {
    QString id;
    QString parentId;
    QString category;
    int level = 0;
    std::vector<TJValue> additional;
    std::vector<double> num;
    std::vector<char> has;
    std::vector<TJValue> other;
};

// The aggregate rules of one cell: v joins a value that stood for c records
// with r records of its own.
void accumulateCell(TSummaryField::Kind kind, double& cell, char& has, double v, double c, double r)
{
    switch (kind) {
    case TSummaryField::skSum:
    case TSummaryField::skCnt:
        cell = has ? cell + v : v;
        break;
    case TSummaryField::skMax:
        if (!has || cell < v)
            cell = v;
        break;
    case TSummaryField::skMin:
        if (!has || cell > v)
            cell = v;
        break;
    case TSummaryField::skAvg: {
        const double avg = has ? cell : 0;
        if (c + r > 0)
            cell = (avg * c + v * r) / (c + r);
        else if (!has)
            cell = 0;
        break;
    }
    }
    has = 1;
}

int summaryKeyColumnWidth(const TDataSet& table, const TField* f)
{
    const TFieldType k = f->dataType();
    if (k == TFieldType::String || k == TFieldType::FixedChar || k == TFieldType::WideString)
        return f->size();
    if (summaryIsDateKind(k))
        return 23;
    if (isBlobField(k)) {
        int longest = 0;
        for (int i = 0; i < table.recordCount(); ++i)
            longest = std::max(longest, int(summaryKeyText(f, table.recordAt(i)).size()));
        return longest;
    }
    return 10;
}

} // namespace

const TField* SummaryResultField(const TDataSet& table, const QString& name)
{
    if (const TField* f = table.findField(name))
        return f;
    if (name.size() >= 32)
        if (const TField* f = table.findField(name.left(31)))
            return f;
    return table.fieldByName(name);
}

QString SummaryNodeKey(int level, const QStringList& texts)
{
    QString key = QString::number(level);
    for (QString t : texts) {
        t.replace(u'\\', QStringLiteral("\\\\"));
        t.replace(u'_', QStringLiteral("\\_"));
        key += u'_';
        key += t;
    }
    return key;
}

QString SummaryFooterText(const TJValue& value)
{
    if (!value.isInteger() && !value.isFloat())
        return QString();
    return FormatFloat(QStringLiteral("###,###,###,##0.00"), value.toDouble());
}

TSummaryShape TSummaryShape::make(const TXmlElement& definition, const TSelection& source)
{
    TSummaryShape s;
    auto keyColumn = [&](const QString& alias) {
        if (const TLeftJoin* j = TSummaryQuery::dictionaryJoin(source, alias))
            return j->parentAlias + QStringLiteral("__") + j->parentField;
        return QStringLiteral("group_") + alias;
    };
    s.xAlias = definition.childText(QStringLiteral("xGrouping")).trimmed();
    if (!s.xAlias.isEmpty()) {
        s.xKeyColumn = keyColumn(s.xAlias);
        s.xDisplayColumn = QStringLiteral("group_") + s.xAlias;
    }
    for (const QString& y : SummaryAliases(definition, QStringLiteral("yGrouping"))) {
        s.yAliases << y;
        s.yKeyColumns << keyColumn(y);
        s.yCaptions << source.getColumnByAlias(y)->caption;
    }
    for (const QString& a : SummaryAliases(definition, QStringLiteral("additionalGrouping"))) {
        s.additionalColumns << QStringLiteral("group_") + a;
        s.additionalCaptions << summaryCaptionAndBand(source.getColumnByAlias(a));
    }
    for (const TSummaryFieldDef& d : SummaryFieldDefs(definition)) {
        const TSelectionColumn* c = source.getColumnByAlias(d.name);
        const std::pair<bool, TSummaryField::Kind> kinds[] = {
            {d.sum, TSummaryField::skSum}, {d.max, TSummaryField::skMax}, {d.min, TSummaryField::skMin}, {d.avg, TSummaryField::skAvg}, {d.cnt, TSummaryField::skCnt}};
        for (const auto& [on, kind] : kinds) {
            if (!on)
                continue;
            static const char* const suffix[] = {"_sum", "_max", "_min", "_avg", "_cnt"};
            static const char* const word[] = {"", "максимум", "минимум", "среднее", "количество"};
            TSummaryField f;
            f.name = d.name + QLatin1String(suffix[kind]);
            f.kind = kind;
            f.caption = kind == TSummaryField::skSum ? c->caption
                                      : c->caption + QStringLiteral(": ") + Translate(QString::fromUtf8(word[kind]));
            f.band = c->band;
            s.summary.push_back(f);
        }
    }
    if (const TXmlElement* fields = definition.child(QStringLiteral("externalUserFields")))
        for (const TXmlElement& e : fields->children) {
            const QString name = e.childText(QStringLiteral("name")).trimmed();
            if (!name.isEmpty())
                s.userFields.push_back(
                    {name, e.childText(QStringLiteral("caption")), e.childText(QStringLiteral("group"))});
        }
    s.count = definition.childText(QStringLiteral("count")).trimmed() == u"1";
    return s;
}

TSummaryResultTree LoadSummaryResult(const TSummaryShape& shape, const TDataSet& table, TDataSet& result)
{
    TSummaryResultTree tree;
    const int levels = int(shape.yAliases.size());
    tree.levels = levels;
    tree.categoryCaption = shape.yCaptions.join(u'/');
    if (levels == 0)
        throw Error(Translate(QStringLiteral("Вертикальная группировка должна содержать минимум одно поле.")));

    std::vector<TBookmark> recs;
    recs.reserve(size_t(table.recordCount()));
    for (int i = 0; i < table.recordCount(); ++i)
        recs.push_back(table.recordAt(i));

    const TField* cntField = SummaryResultField(table, QStringLiteral("cnt"));
    std::vector<const TField*> yKeys, yShown, addl;
    for (int i = 0; i < levels; ++i) {
        yKeys.push_back(SummaryResultField(table, shape.yKeyColumns[i]));
        yShown.push_back(SummaryResultField(table, QStringLiteral("group_") + shape.yAliases[i]));
    }
    for (const QString& a : shape.additionalColumns)
        addl.push_back(SummaryResultField(table, a));

    // ---- X values: distinct without regard to case, ordered by caption.
    const bool hasX = !shape.xAlias.isEmpty();
    const TField* xKey = hasX ? SummaryResultField(table, shape.xKeyColumn) : nullptr;
    const TField* xShown = hasX ? SummaryResultField(table, shape.xDisplayColumn) : nullptr;
    std::vector<int> rowX(recs.size(), -1);
    if (hasX) {
        std::map<QString, int> seen;
        std::vector<int> firstOf;
        for (size_t r = 0; r < recs.size(); ++r) {
            const QString folded = summaryKeyText(xKey, recs[r]).toCaseFolded();
            auto [it, fresh] = seen.emplace(folded, int(tree.xValues.size()));
            if (fresh)
                tree.xValues.push_back({summaryKeyText(xKey, recs[r]), summaryKeyText(xShown, recs[r])});
            rowX[r] = it->second;
        }
        std::vector<int> order(tree.xValues.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return tree.xValues[size_t(a)].caption.compare(tree.xValues[size_t(b)].caption, Qt::CaseInsensitive) < 0;
        });
        std::vector<int> position(order.size());
        std::vector<TXDimValue> sorted;
        for (size_t p = 0; p < order.size(); ++p) {
            position[size_t(order[p])] = int(p);
            sorted.push_back(tree.xValues[size_t(order[p])]);
        }
        tree.xValues = std::move(sorted);
        const int perValue = int(shape.summary.size() + shape.userFields.size());
        const int fieldsSoFar = 3 + int(shape.additionalColumns.size());
        while (!tree.xValues.empty() && perValue * (int(tree.xValues.size()) + 1) + fieldsSoFar > kSummaryMaxFields) {
            tree.xValues.pop_back();
            ++tree.hiddenCount;
        }
        // Position 1..N of each row's value; 0 when it was dropped.
        for (int& x : rowX) {
            const int p = position[size_t(x)];
            x = p < int(tree.xValues.size()) ? p + 1 : 0;
        }
    }
    const int nx = int(tree.xValues.size());
    const int per = hasX ? nx + 1 : 1;

    // ---- Slots: counts, aggregates, calculated fields, each per column group.
    std::vector<TResultSlot> slotList;
    auto suffixed = [&](const QString& name, int x) { return hasX ? name + u'_' + QString::number(x) : name; };
    for (int x = 0; x < per; ++x) {
        TResultSlot s;
        s.name = suffixed(QStringLiteral("cnt"), x);
        s.role = TResultSlot::Count;
        s.countSlot = x;
        s.displayFormat = kSummaryNumberFormat;
        slotList.push_back(s);
    }
    for (const TSummaryField& f : shape.summary) {
        const TField* src = SummaryResultField(table, f.name);
        for (int x = 0; x < per; ++x) {
            TResultSlot s;
            s.name = suffixed(f.name, x);
            s.role = TResultSlot::Summary;
            s.kind = f.kind;
            s.countSlot = x;
            s.source = src;
            s.outType = src->dataType() == TFieldType::Largeint ? TFieldType::Float : src->dataType();
            s.outSize = src->size();
            s.displayFormat = src->displayFormat().isEmpty() ? kSummaryNumberFormat : src->displayFormat();
            slotList.push_back(s);
        }
    }
    for (const TSummaryUserField& u : shape.userFields) {
        const TField* src = SummaryResultField(table, u.name);
        for (int x = 0; x < per; ++x) {
            TResultSlot s;
            s.name = suffixed(u.name, x);
            s.role = TResultSlot::Calc;
            s.kind = TSummaryField::skSum;
            s.numeric = src->isNumeric();
            s.countSlot = x;
            s.source = src;
            s.outType = src->dataType() == TFieldType::Largeint ? TFieldType::Float : src->dataType();
            s.outSize = src->size();
            s.displayFormat = src->displayFormat();
            if (s.numeric && s.displayFormat.isEmpty())
                s.displayFormat = kSummaryNumberFormat;
            slotList.push_back(s);
        }
    }
    const size_t slotCount = slotList.size();
    const int summaryBase = per;
    const int calcBase = per * (1 + int(shape.summary.size()));
    auto valueOf = [](const TResultSlot& s, TBookmark rec) { return s.source->isNullAt(rec) ? 0.0 : s.source->floatAt(rec); };

    // ---- The key width.
    int width = 12;
    for (const TField* f : yKeys)
        width += summaryKeyColumnWidth(table, f) + 1;
    for (const TField* f : addl)
        width += summaryKeyColumnWidth(table, f) + 1;
    // Escaped characters lengthen a key beyond its columns' widths.
    int escapes = 0;
    for (TBookmark rec : recs) {
        int e = 0;
        for (const TField* f : yKeys)
            e += int(summaryKeyText(f, rec).count(u'_') + summaryKeyText(f, rec).count(u'\\'));
        for (const TField* f : addl)
            e += int(summaryKeyText(f, rec).count(u'_') + summaryKeyText(f, rec).count(u'\\'));
        escapes = std::max(escapes, e);
    }
    width += escapes;
    tree.idWidth = width;

    // ---- Nodes, found through a sorted list of their keys.
    std::vector<TResultNode> nodes;
    std::map<QString, int> byKey;
    std::vector<double> grand(slotCount, 0.0);
    std::vector<char> grandHas(slotCount, 0);
    auto newNode = [&](const QString& id, const QString& parent, const QString& category, int level) {
        TResultNode n;
        n.id = id;
        n.parentId = parent;
        n.category = category;
        n.level = level;
        n.num.assign(slotCount, 0.0);
        n.has.assign(slotCount, 0);
        nodes.push_back(std::move(n));
        byKey.emplace(id, int(nodes.size()) - 1);
        return int(nodes.size()) - 1;
    };

    for (size_t r = 0; r < recs.size(); ++r) {
        const TBookmark rec = recs[r];
        QStringList texts;
        QString parent;
        for (int i = 0; i < levels; ++i) {
            texts << summaryKeyText(yKeys[size_t(i)], rec);
            QStringList keyTexts = texts;
            const bool innermost = i == levels - 1;
            if (innermost)
                for (const TField* f : addl)
                    keyTexts << summaryKeyText(f, rec);
            const QString key = SummaryNodeKey(i, keyTexts);
            if (key.size() > width)
                throw Error(QStringLiteral("ID field is too small (TfmSummary.loadResultTable)."));
            auto found = byKey.find(key);
            int at = found == byKey.end()
                         ? newNode(key, parent, summaryKeyText(yShown[size_t(i)], rec), i)
                         : found->second;
            if (innermost) {
                TResultNode& n = nodes[size_t(at)];
                const double rc = cntField->isNullAt(rec) ? 0 : cntField->floatAt(rec);
                const int j = hasX ? rowX[r] : 0;
                if (hasX) {
                    // The totals over all X values, the dropped ones too.
                    for (size_t s = 0; s < shape.summary.size(); ++s) {
                        const size_t sl = size_t(summaryBase) + s * size_t(per);
                        const double v = summaryRound6(valueOf(slotList[sl], rec));
                        accumulateCell(slotList[sl].kind, n.num[sl], n.has[sl], v, n.num[0], rc);
                        accumulateCell(slotList[sl].kind, grand[sl], grandHas[sl], v, grand[0], rc);
                    }
                    accumulateCell(TSummaryField::skSum, n.num[0], n.has[0], rc, 0, 0);
                    accumulateCell(TSummaryField::skSum, grand[0], grandHas[0], rc, 0, 0);
                    for (size_t u = 0; u < shape.userFields.size(); ++u) {
                        const size_t sl = size_t(calcBase) + u * size_t(per);
                        if (!slotList[sl].numeric)
                            continue;
                        const double v = valueOf(slotList[sl], rec);
                        accumulateCell(TSummaryField::skSum, n.num[sl], n.has[sl], v, 0, 0);
                        accumulateCell(TSummaryField::skSum, grand[sl], grandHas[sl], v, 0, 0);
                    }
                }
                n.additional.clear();
                for (const TField* f : addl)
                    n.additional.push_back(f->valueAt(rec));
                if (!hasX || j > 0) {
                    for (size_t s = 0; s < shape.summary.size(); ++s) {
                        const size_t sl = size_t(summaryBase) + s * size_t(per) + size_t(j);
                        const double v = summaryRound6(valueOf(slotList[sl], rec));
                        n.num[sl] = v;
                        n.has[sl] = 1;
                        accumulateCell(slotList[sl].kind, grand[sl], grandHas[sl], v, grand[size_t(j)], rc);
                    }
                    n.num[size_t(j)] = rc;
                    n.has[size_t(j)] = 1;
                    accumulateCell(TSummaryField::skSum, grand[size_t(j)], grandHas[size_t(j)], rc, 0, 0);
                    for (size_t u = 0; u < shape.userFields.size(); ++u) {
                        const size_t sl = size_t(calcBase) + u * size_t(per) + size_t(j);
                        if (slotList[sl].numeric) {
                            const double v = valueOf(slotList[sl], rec);
                            n.num[sl] = v;
                            n.has[sl] = !slotList[sl].source->isNullAt(rec);
                            accumulateCell(TSummaryField::skSum, grand[sl], grandHas[sl], v, 0, 0);
                        } else {
                            if (n.other.empty())
                                n.other.resize(slotCount);
                            n.other[sl] = slotList[sl].source->valueAt(rec);
                        }
                    }
                }
            }
            parent = key;
        }
    }

    // ---- Climbing: every innermost node is added into its ancestors, the
    // counts first, since the averages are weighted by them. Empty cells of a
    // node are left out: an X value a node never had is no value of 0.
    if (levels >= 2) {
        for (TResultNode& inner : nodes) {
            if (inner.level != levels - 1)
                continue;
            QString p = inner.parentId;
            while (!p.isEmpty()) {
                auto it = byKey.find(p);
                if (it == byKey.end())
                    throw Error(QStringLiteral("Parent id not found (TfmSummry.loadResultTable)."));
                TResultNode& up = nodes[size_t(it->second)];
                for (int x = 0; x < per; ++x)
                    if (inner.has[size_t(x)]) {
                        up.num[size_t(x)] = summaryRound6((up.has[size_t(x)] ? up.num[size_t(x)] : 0) + inner.num[size_t(x)]);
                        up.has[size_t(x)] = 1;
                    }
                for (size_t sl = size_t(per); sl < slotCount; ++sl) {
                    const TResultSlot& s = slotList[sl];
                    if (!inner.has[sl] || !s.numeric)
                        continue;
                    const double v = inner.num[sl];
                    switch (s.role == TResultSlot::Calc ? TSummaryField::skSum : s.kind) {
                    case TSummaryField::skSum:
                    case TSummaryField::skCnt:
                        up.num[sl] = summaryRound6((up.has[sl] ? up.num[sl] : 0) + v);
                        break;
                    case TSummaryField::skMax:
                        if (!up.has[sl] || up.num[sl] < v)
                            up.num[sl] = v;
                        break;
                    case TSummaryField::skMin:
                        if (!up.has[sl] || up.num[sl] > v)
                            up.num[sl] = v;
                        break;
                    case TSummaryField::skAvg: {
                        const double m = up.num[size_t(s.countSlot)];
                        const double rc = inner.num[size_t(s.countSlot)];
                        if (m > 0)
                            up.num[sl] = ((up.has[sl] ? up.num[sl] : 0) * (m - rc) + v * rc) / m;
                        break;
                    }
                    }
                    up.has[sl] = 1;
                }
                p = up.parentId;
            }
        }
    }

    // ---- The tree table.
    result.close();
    result.clearFields();
    result.addField(QStringLiteral("id"), TFieldType::String, width);
    result.addField(QStringLiteral("parent_id"), TFieldType::String, width);
    result.addField(QStringLiteral("category"), TFieldType::String, 250);
    std::vector<TField*> outAddl;
    for (size_t i = 0; i < addl.size(); ++i) {
        TField* o = result.addField(shape.additionalColumns[qsizetype(i)], addl[i]->dataType(), addl[i]->size());
        o->setDisplayFormat(addl[i]->displayFormat());
        o->setDisplayLabel(shape.additionalCaptions[qsizetype(i)]);
        outAddl.push_back(o);
    }
    std::vector<TField*> out;
    for (const TResultSlot& s : slotList) {
        TField* o = result.addField(s.name, s.outType, isTextField(s.outType) ? s.outSize : 0);
        o->setDisplayFormat(s.displayFormat);
        out.push_back(o);
    }
    result.fieldByName(QStringLiteral("category"))->setDisplayLabel(tree.categoryCaption);
    result.open();
    // Parents before their children, and siblings as the rows came.
    std::vector<size_t> order(nodes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return nodes[a].parentId < nodes[b].parentId; });
    TField* fId = result.fieldByName(QStringLiteral("id"));
    TField* fParent = result.fieldByName(QStringLiteral("parent_id"));
    TField* fCategory = result.fieldByName(QStringLiteral("category"));
    for (size_t i : order) {
        const TResultNode& n = nodes[i];
        result.append();
        fId->setAsString(n.id);
        if (!n.parentId.isEmpty())
            fParent->setAsString(n.parentId);
        fCategory->setAsString(n.category);
        for (size_t a = 0; a < n.additional.size() && a < outAddl.size(); ++a)
            outAddl[a]->setValue(n.additional[a]);
        for (size_t sl = 0; sl < slotCount; ++sl) {
            if (!slotList[sl].numeric) {
                if (!n.other.empty() && !n.other[sl].isNull())
                    out[sl]->setValue(n.other[sl]);
                continue;
            }
            if (!n.has[sl])
                continue;
            if (summaryIsDateKind(slotList[sl].outType))
                out[sl]->setAsDays(n.num[sl]);
            else
                out[sl]->setAsFloat(n.num[sl]);
        }
        result.post();
    }
    for (size_t sl = 0; sl < slotCount; ++sl)
        if (grandHas[sl] && slotList[sl].numeric)
            tree.grandTotals.insert(slotList[sl].name, TJValue(grand[sl]));

    // ---- The grid's columns.
    for (size_t i = 0; i < addl.size(); ++i)
        tree.columns.push_back({shape.additionalColumns[qsizetype(i)], shape.additionalCaptions[qsizetype(i)], false});
    const QString records = Translate(QStringLiteral("Кол-во | Записи"));
    auto withBand = [](const QString& caption, const QString& band, const QString& tail) {
        return band.isEmpty() ? caption + QStringLiteral(" | ") + tail
                              : caption + QStringLiteral(" | ") + band + QStringLiteral(" - ") + tail;
    };
    auto calcNumeric = [&](size_t u) { return slotList[size_t(calcBase) + u * size_t(per)].numeric; };
    if (hasX) {
        for (int j = 1; j <= nx; ++j) {
            const QString xc = tree.xValues[size_t(j - 1)].caption;
            for (const TSummaryField& f : shape.summary)
                tree.columns.push_back({f.name + u'_' + QString::number(j), withBand(f.caption, f.band, xc), true});
            if (shape.count)
                tree.columns.push_back(
                    {QStringLiteral("cnt_") + QString::number(j), records + QStringLiteral(" - ") + xc, true});
            for (size_t u = 0; u < shape.userFields.size(); ++u) {
                const TSummaryUserField& f = shape.userFields[u];
                tree.columns.push_back(
                    {f.name + u'_' + QString::number(j), withBand(f.caption, f.group, xc), calcNumeric(u)});
            }
        }
        const QString total = Translate(QStringLiteral("Итого"));
        for (const TSummaryField& f : shape.summary)
            tree.columns.push_back({f.name + QStringLiteral("_0"),
                                    f.band.isEmpty() ? f.caption + QStringLiteral(" - ") + total
                                                     : f.caption + QStringLiteral(" | ") + f.band
                                                           + QStringLiteral(" - ") + total,
                                    true});
        if (shape.count)
            tree.columns.push_back({QStringLiteral("cnt_0"), records + QStringLiteral(" - ") + total, true});
        for (size_t u = 0; u < shape.userFields.size(); ++u) {
            const TSummaryUserField& f = shape.userFields[u];
            tree.columns.push_back({f.name + QStringLiteral("_0"), withBand(f.caption, f.group, total), calcNumeric(u)});
        }
    } else {
        for (const TSummaryField& f : shape.summary)
            tree.columns.push_back(
                {f.name, f.band.isEmpty() ? f.caption : f.caption + QStringLiteral(" | ") + f.band, true});
        if (shape.count)
            tree.columns.push_back({QStringLiteral("cnt"), records, true});
        for (size_t u = 0; u < shape.userFields.size(); ++u) {
            const TSummaryUserField& f = shape.userFields[u];
            tree.columns.push_back({f.name, f.group.isEmpty() ? f.caption : f.caption + QStringLiteral(" | ") + f.group,
                                    calcNumeric(u)});
        }
    }
    return tree;
}

} // namespace zx
