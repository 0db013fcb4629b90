/*
 * Turns a flat table of aggregated rows into a tree of subtotals and describes the grid columns
 * that show it. BuildRegTree first gathers the horizontal values and each level's key fields, then
 * builds the rows in memory, adds the bottom rows into their ancestors and only at the end writes
 * them out. The text made by RegRowKey links these steps: it finds a horizontal value, an existing
 * row and a parent. Source fields are looked up before result is cleared, so a missing one throws
 * with result untouched. The result must be a different dataset from the source, whose rows are
 * still read after that clearing.
 */
#include "framework/forms/RegBalanceTree.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

// Also serves as a marker for "no special format": a source field carrying exactly this text is
// treated below like one without a format.
const QString kNumberFormat = QStringLiteral("###,###,###,##0.######");
const QString kMoneyFormat = QStringLiteral("###,###,###,##0.00");

// The registers name their money resources "amount" ("amount", in roubles,
// "amount_currency"). A balance computed by the statement, as quantity times
// cost, comes without the column's two decimals and would show its fractions
// of a kopeck: such a balance shows in roubles and kopecks like any sum.
bool isMoneyResource(const QString& alias)
{
    // The underscore belongs to the prefix: "amount_currency" matches, while "amounts" does not.
    return alias.startsWith(QLatin1String("amount_"), Qt::CaseInsensitive)
           || alias.compare(QLatin1String("amount"), Qt::CaseInsensitive) == 0;
}

// After escaping, a bare "_" in a key can only be a separator, and "\N" can only be a null,
// because a backslash from the text itself is doubled.
QString escapePart(const TJValue& v)
{
    // A null is told apart from an empty text: the drill-down asks "is null"
    // for one and "= ''" for the other.
    if (v.isNull())
        return QStringLiteral("\\N");
    QString t = v.toString();
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'_', QStringLiteral("\\u"));
    return t;
}

// Names that differ only in case count as one; the first spelling and its position stay, which
// fixes the order of the key parts.
void addDims(QStringList& into, const QStringList& dims)
{
    for (const QString& d : dims)
        if (FindDimension(into, d).isEmpty())
            into << d;
}

// Decides whether a user field is summed and whether an additional column gets the default number
// format. Resource columns are taken as numeric without this test.
bool isNumericKind(TFieldType k)
{
    switch (k) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::Largeint:
    case TFieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

// Throws instead of returning null, so callers use the pointer unchecked.
const TField* requireField(const TDataSet& table, const QString& name)
{
    const TField* f = table.findField(name);
    if (!f)
        throw Error(QStringLiteral("Field '%1' not found.").arg(name));
    return f;
}

// A tree row before it is written out. nums and set run in parallel, one entry per numeric slot; a
// false set means that no value arrived, which is kept apart from a sum of zero. Only bottom rows
// fill additional.
struct Row {
    QString id;
    QString parentId;
    QString category;
    int level = 0;
    std::vector<TJValue> additional;
    std::vector<double> nums;
    std::vector<bool> set;
};

} // namespace

// Removes the binary noise of repeated additions: 0.1 + 0.2 gives 0.30000000000000004, which comes
// back as 0.3.
double RegRound6(double value)
{
    return std::round(value * 1e6) / 1e6;
}

QString RegRowKey(int level, const std::vector<TJValue>& values)
{
    QString key = QString::number(level);
    for (const TJValue& v : values) {
        key += u'_';
        key += escapePart(v);
    }
    return key;
}

TRegTree BuildRegTree(const TRegTreeInput& in, TDataSet& result)
{
    TRegTree tree;
    const TDataSet& table = *in.table;
    // A group that was not supplied reads as an empty one, so only the source table is mandatory.
    static const TRegColumns none;
    const TRegColumns& vert = in.vertColumns ? *in.vertColumns : none;
    const TRegColumns& addl = in.additionalColumns ? *in.additionalColumns : none;
    const TRegColumns& res = in.resourceColumns ? *in.resourceColumns : none;
    // Only the first horizontal column splits the resources.
    const TRegColumn* xCol = in.horzColumns && in.horzColumns->count() > 0 ? in.horzColumns->item(0) : nullptr;
    const int levels = vert.count();
    tree.levelCount = levels;
    // The code below relies on at least one level, for example when it takes the back of
    // levelDims.
    if (levels == 0)
        throw Error(Translate(QStringLiteral("Вертикальная группировка должна содержать минимум одно поле.")));

    // The source rows are walked by record number, so the table's cursor
    // and its views stay as the user left them.
    std::vector<TBookmark> recs;
    recs.reserve(size_t(table.recordCount()));
    for (int i = 0; i < table.recordCount(); ++i)
        recs.push_back(table.recordAt(i));

    // ---- Horizontal values.
    std::vector<const TField*> xDimFields;
    const TField* xField = nullptr;
    QHash<QString, int> xIndex;
    if (xCol) {
        xField = requireField(table, xCol->alias);
        for (const QString& d : xCol->dimensions)
            xDimFields.push_back(requireField(table, d));
        QSet<QString> seen;
        // The key comes from the dimensions and not from the shown text, so two different values
        // with the same caption keep separate columns.
        auto xKeyAt = [&](TBookmark rec) {
            std::vector<TJValue> parts;
            for (const TField* f : xDimFields)
                parts.push_back(f->valueAt(rec));
            return RegRowKey(0, parts);
        };
        for (TBookmark rec : recs) {
            const QString key = xKeyAt(rec);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const TJValue v = xField->valueAt(rec);
            tree.xValues.push_back({key, v.isNull() ? QString() : v.toString()});
        }
        // Equal captions stay in the order in which the source first gave them. Null values have
        // an empty caption and sort to the front.
        std::stable_sort(tree.xValues.begin(), tree.xValues.end(), [](const TXDimValue& a, const TXDimValue& b) {
            return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
        });
    }

    // ---- Level dimensions.
    std::vector<QStringList> levelDims(static_cast<size_t>(levels));
    // Dimensions accumulate from level to level: with firm_id above item_id, level 0 is keyed by
    // firm_id and level 1 by both. The same item under two firms therefore gives two rows, each
    // with its own parent.
    QStringList acc;
    for (int i = 0; i < levels; ++i) {
        addDims(acc, vert.item(i)->dimensions);
        // The additional columns' dimensions join the bottom key, so source rows that differ in
        // them are not merged into one bottom row.
        if (i == levels - 1)
            for (const auto& c : addl.items())
                addDims(acc, c->dimensions);
        levelDims[size_t(i)] = acc;
    }
    // Same order as the values stored in bottomValues, so the two can be read side by side.
    tree.lastLevelDims = levelDims.back();
    std::vector<std::vector<const TField*>> levelFields(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i)
        for (const QString& d : levelDims[size_t(i)])
            levelFields[size_t(i)].push_back(requireField(table, d));
    std::vector<const TField*> categoryFields;
    QStringList categoryCaptions;
    for (const auto& c : vert.items()) {
        categoryFields.push_back(requireField(table, c->alias));
        categoryCaptions << c->caption;
    }
    tree.categoryCaption = categoryCaptions.join(u'/');
    std::vector<const TField*> addlFields;
    for (const auto& c : addl.items())
        addlFields.push_back(requireField(table, c->alias));

    // ---- The value sources: resource columns, then user fields.
    struct Source {
        QString name;
        QString caption;
        const TField* field;
        bool numeric;
        bool resource;
    };
    // The order of this list fixes the slot numbers, the result fields and the order of the grid
    // columns.
    std::vector<Source> sources;
    for (const auto& c : res.items()) {
        const TField* f = requireField(table, c->alias);
        sources.push_back({c->alias, c->caption, f, true, true});
    }
    for (const TUserFieldDescr& u : in.userFields) {
        const TField* f = requireField(table, u.name);
        sources.push_back({u.name, u.caption, f, isNumericKind(f->dataType()), false});
    }

    // ---- Fields.
    result.close();
    result.clearFields();
    // The three fixed fields are id, parent_id and category; table_name is added only without a
    // horizontal column.
    int fieldsSoFar = 3 + int(addlFields.size()) + (xCol ? 0 : 1);
    if (xCol) {
        const int per = int(sources.size());
        // Each horizontal value costs one field per source, and the + 1 is the total. With 3
        // sources and no additional columns, 339 values fit: 3 * 340 + 3 = 1023. Values are
        // dropped from the end of the sorted list, and the loop also stops when none are left.
        while (!tree.xValues.empty() && per * (int(tree.xValues.size()) + 1) + fieldsSoFar > kRegMaxFields) {
            tree.xValues.pop_back();
            ++tree.hiddenCount;
        }
        // Filled after the dropping, so a dropped value has no index and its amounts reach only
        // the total.
        for (int k = 0; k < int(tree.xValues.size()); ++k)
            xIndex.insert(tree.xValues[size_t(k)].key, k);
    }
    const int nx = int(tree.xValues.size());
    const int perSource = xCol ? nx + 1 : 1;

    // Field slot of source s, horizontal slot x (0: total, k: value k).
    auto slot = [&](int s, int x) { return s * perSource + x; };
    QStringList numFieldNames;
    std::vector<bool> slotNumeric;
    for (const Source& s : sources) {
        if (xCol) {
            for (int x = 0; x <= nx; ++x) {
                numFieldNames << s.name + u'_' + QString::number(x);
                slotNumeric.push_back(s.numeric);
            }
        } else {
            numFieldNames << s.name;
            slotNumeric.push_back(s.numeric);
        }
    }

    // ---- Rows, held in memory and written out once: parents are found by key.
    std::vector<Row> rows;
    QHash<QString, int> byKey;
    const size_t slotCount = size_t(numFieldNames.size());
    std::vector<const TField*> xDims = xDimFields;
    for (TBookmark rec : recs) {
        QString parent;
        // Goes from the top level down, with parent holding the key of the level just handled. It
        // is empty at level 0, which later marks the end of the climb.
        for (int i = 0; i < levels; ++i) {
            std::vector<TJValue> parts;
            for (const TField* f : levelFields[size_t(i)])
                parts.push_back(f->valueAt(rec));
            const QString key = RegRowKey(i, parts);
            const bool bottom = i == levels - 1;
            auto it = byKey.constFind(key);
            int r;
            if (it == byKey.constEnd()) {
                r = int(rows.size());
                Row row;
                row.id = key;
                row.parentId = parent;
                row.level = i;
                // The category text is taken from the first source row that has this key.
                const TJValue cat = categoryFields[size_t(i)]->valueAt(rec);
                row.category = cat.isNull() ? QString() : cat.toString();
                row.nums.assign(slotCount, 0.0);
                row.set.assign(slotCount, false);
                rows.push_back(std::move(row));
                byKey.insert(key, r);
                if (bottom)
                    tree.bottomValues.insert(key, parts);
            } else {
                r = *it;
            }
            if (bottom) {
                // byKey holds indexes because rows may move when it grows; this reference is taken
                // after the push_back and used only until the next one.
                Row& row = rows[size_t(r)];
                // When several source rows share a bottom key, the last one supplies the
                // additional values.
                row.additional.clear();
                for (const TField* f : addlFields)
                    row.additional.push_back(f->valueAt(rec));
                int x = -1;
                if (xCol) {
                    std::vector<TJValue> xp;
                    for (const TField* f : xDims)
                        xp.push_back(f->valueAt(rec));
                    // A value that was dropped gives -1. Other indexes shift by one below, since
                    // slot 0 is the total.
                    x = xIndex.value(RegRowKey(0, xp), -1);
                }
                for (int s = 0; s < int(sources.size()); ++s) {
                    const Source& src = sources[size_t(s)];
                    // Nulls do not mark the slot as set, so a cell that met only nulls stays
                    // unassigned instead of showing zero.
                    if (!src.numeric || src.field->isNullAt(rec))
                        continue;
                    const double v = src.field->floatAt(rec);
                    auto add = [&](int sl) {
                        row.nums[size_t(sl)] += v;
                        row.set[size_t(sl)] = true;
                    };
                    if (xCol) {
                        add(slot(s, 0));
                        if (x >= 0)
                            add(slot(s, x + 1));
                    } else {
                        add(slot(s, 0));
                    }
                }
            }
            parent = key;
        }
    }

    // ---- Roll-up and footer: every bottom row adds to each of its ancestors.
    for (size_t b = 0; b < rows.size(); ++b) {
        // Only bottom rows feed the footer; adding subtotals too would count amounts twice. Bottom
        // rows of 10 and 5 under one parent give a subtotal of 15 and a footer of 15, not 30.
        const Row& bottom = rows[b];
        if (bottom.level != levels - 1)
            continue;
        for (size_t sl = 0; sl < slotCount; ++sl)
            if (bottom.set[sl])
                tree.footerTotals[numFieldNames[qsizetype(sl)]] += bottom.nums[sl];
        QString p = bottom.parentId;
        while (!p.isEmpty()) {
            // A parent is always stored before its child, so a failed lookup means that the keys
            // are inconsistent.
            auto it = byKey.constFind(p);
            if (it == byKey.constEnd())
                throw Error(QStringLiteral("Parent id not found (TfmReg.loadResultTable)."));
            Row& up = rows[size_t(*it)];
            for (size_t sl = 0; sl < slotCount; ++sl) {
                if (!bottom.set[sl])
                    continue;
                // Rounded at each step so that errors do not build up; bottom rows and footer
                // totals keep their plain sums.
                up.nums[sl] = RegRound6(up.nums[sl] + bottom.nums[sl]);
                up.set[sl] = true;
            }
            p = up.parentId;
        }
    }

    // ---- The result dataset.
    int keyLength = 1;
    // The fields are sized to the longest key, because a shortened id would no longer match the
    // parent_id of its children.
    for (const Row& r : rows)
        keyLength = std::max(keyLength, int(r.id.size()));
    result.addField(QStringLiteral("id"), TFieldType::String, keyLength);
    result.addField(QStringLiteral("parent_id"), TFieldType::String, keyLength);
    result.addField(QStringLiteral("category"), TFieldType::String, 250);
    if (!xCol)
        result.addField(QStringLiteral("table_name"), TFieldType::String, 250);
    std::vector<TField*> outAddl;
    for (size_t i = 0; i < addlFields.size(); ++i) {
        const TField* f = addlFields[i];
        TField* o = result.addField(addl.item(int(i))->alias, f->dataType(), f->size());
        o->setDisplayFormat(f->displayFormat());
        outAddl.push_back(o);
    }
    std::vector<TField*> outNum;
    for (size_t sl = 0; sl < slotCount; ++sl) {
        // Reverses slot(): with perSource 3, slot 5 belongs to source 1.
        const Source& src = sources[sl / size_t(perSource)];
        TField* o = result.addField(numFieldNames[qsizetype(sl)], slotNumeric[sl] ? TFieldType::Float
                                                                              : src.field->dataType(),
                                    slotNumeric[sl] ? 0 : src.field->size());
        if (slotNumeric[sl]) {
            QString format = src.field->displayFormat();
            // A format set on the source field wins. Otherwise a resource named "amount" gets two
            // decimals, while a user field of that name gets the general number format.
            if (format.isEmpty() || format == kNumberFormat)
                format = src.resource && isMoneyResource(src.name) ? kMoneyFormat : kNumberFormat;
            o->setDisplayFormat(format);
        }
        outNum.push_back(o);
    }
    for (TField* f : outAddl)
        if (isNumericKind(f->dataType()) && f->displayFormat().isEmpty())
            f->setDisplayFormat(kNumberFormat);
    result.open();
    TField* fId = result.fieldByName(QStringLiteral("id"));
    TField* fParent = result.fieldByName(QStringLiteral("parent_id"));
    TField* fCategory = result.fieldByName(QStringLiteral("category"));
    for (const Row& r : rows) {
        result.append();
        fId->setAsString(r.id);
        // Top rows leave parent_id unassigned.
        if (!r.parentId.isEmpty())
            fParent->setAsString(r.parentId);
        fCategory->setAsString(r.category);
        // Rows above the bottom level have no additional values, so this loop does nothing for
        // them.
        for (size_t i = 0; i < r.additional.size() && i < outAddl.size(); ++i)
            outAddl[i]->setValue(r.additional[i]);
        for (size_t sl = 0; sl < slotCount; ++sl)
            if (r.set[sl])
                outNum[sl]->setAsFloat(r.nums[sl]);
        result.post();
    }

    // ---- The grid's columns.
    for (size_t i = 0; i < addlFields.size(); ++i)
        tree.columns.push_back({addl.item(int(i))->alias, addl.item(int(i))->caption, false, true});
    // An empty suffix, as for a null horizontal value, leaves the source's caption alone.
    auto sourceColumn = [&](const Source& s, const QString& field, const QString& suffix) {
        tree.columns.push_back({field, suffix.isEmpty() ? s.caption : s.caption + QStringLiteral(" - ") + suffix,
                                s.numeric, false});
    };
    if (xCol) {
        // Columns are grouped by value with the totals last, unlike the fields, which are grouped
        // by source with the total first. Sources a and b with two values give a_1, b_1, a_2, b_2,
        // a_0, b_0.
        for (int k = 1; k <= nx; ++k)
            for (const Source& s : sources)
                sourceColumn(s, s.name + u'_' + QString::number(k), tree.xValues[size_t(k - 1)].caption);
        const QString total = Translate(QStringLiteral("Итого"));
        for (const Source& s : sources)
            sourceColumn(s, s.name + QStringLiteral("_0"), total);
    } else {
        for (const Source& s : sources)
            sourceColumn(s, s.name, QString());
    }
    return tree;
}

} // namespace zx
