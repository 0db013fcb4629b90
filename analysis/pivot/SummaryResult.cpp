/*
 * Folds the flat rows of the grouped query into a tree for the pivot grid: one node per distinct
 * path of Y values and, with an X grouping, one set of columns per X value kept plus a total.
 * TSummaryShape::make reads the definition into names and captions. LoadSummaryResult first finds
 * and orders the X values, since they fix the layout of the slots, then makes and fills the nodes
 * row by row, adds the innermost ones into their ancestors and bulk-loads everything into the
 * result table. The slot number ties together a node's cells, the grand totals and the output
 * fields.
 */
#include "analysis/pivot/SummaryResult.h"

#include "analysis/pivot/SummaryQuery.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include "core/wire/JValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zx {

namespace {

// The fallback for value columns whose source field brings no format of its own. Its six decimals
// go with the rounding in summaryRound6.
const QString kSummaryNumberFormat = QStringLiteral("###,###,###,##0.######");

double summaryRound6(double value)
{
    // Removes the residue of binary addition: 0.1 + 0.2 is held as 0.30000000000000004 and comes
    // back as 0.3.
    return std::round(value * 1e6) / 1e6;
}

bool summaryIsDateKind(TFieldType k)
{
    // Cells of these kinds are carried as plain doubles like the others and turned back with
    // fromDays when the result is loaded.
    return k == TFieldType::Date || k == TFieldType::Time || k == TFieldType::DateTime;
}

QString summaryKeyText(const TField* f, TBookmark rec)
{
    // A null gives the empty text, so a null key and an empty one fall into the same group.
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
    // Count slots have no source field, Summary slots follow their kind, and Calc slots are added
    // up when numeric and otherwise just carried from the row.
    enum Role { Count, Summary, Calc } role = Count;
    TSummaryField::Kind kind = TSummaryField::skSum;
    bool numeric = true;
    // Equals the slot's place among the X columns, because the count slots stand first in the
    // list: 0 is the total, or the sole column when there is no X.
    int countSlot = 0;
    const TField* source = nullptr;
    TFieldType outType = TFieldType::Float;
    int outSize = 0;
    QString displayFormat;
};

// num, has and other are indexed by slot number. has tells an empty cell from a real 0. other
// holds the values of non-numeric calculated fields and stays empty until a row brings one, so it
// has to be tested before it is indexed.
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
    // When has is 0 the old content of the cell is ignored, so a fresh cell needs no special start
    // value for a maximum or minimum. The counts c and r matter to the average alone; callers pass
    // 0 for them when they sum.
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
    // An average of 10 over 2 records joined with 20 over 3 gives (10 * 2 + 20 * 3) / 5 = 16. c
    // must be the count before the new records are added, so callers raise the count after the
    // averages. With no records on either side an empty cell becomes 0 and a filled one stays.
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
    // The widths follow the field's type and leave out what escaping adds. LoadSummaryResult adds
    // that itself and then checks the longest real key against the sum.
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

// The key texts of one grouping column. The tree's keys are made of texts,
// so a raw value is turned into its text once, and values of one text share
// an id; rows of one group usually follow each other, so the row before is
// asked first.
class TKeyTexts {
public:
    explicit TKeyTexts(const TField* field) : m_field(field), m_class(storageClassOf(field->dataType())) {}

    int idOf(TBookmark rec)
    {
        if (m_field->isNullAt(rec)) {
            // The null's id is looked up once and remembered. It is the id of the empty text, so a
            // field that holds an empty string shares it.
            if (m_null < 0)
                m_null = intern(QString());
            return m_null;
        }
        switch (m_class) {
        case TStorageClass::Int32:
        case TStorageClass::Int64:
            return lookUp(m_ints, m_field->intAt(rec), rec);
        case TStorageClass::Double: {
            // The bit pattern serves as the hash key, so a NaN finds its entry again, which a
            // comparison by value would not allow. Doubles with different bits but the same text
            // still meet in intern.
            const double d = m_field->floatAt(rec);
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return lookUp(m_doubles, bits, rec);
        }
        case TStorageClass::Text: {
            const QByteArrayView raw = m_field->textAt(rec);
            // m_lastText is tested first because m_lastRaw starts out empty, and an empty first
            // value would otherwise match it. The sizes are compared before memcmp so that it
            // reads no further than both texts reach.
            if (m_lastText >= 0 && raw.size() == m_lastRaw.size()
                && (raw.isEmpty() || std::memcmp(raw.data(), m_lastRaw.constData(), size_t(raw.size())) == 0))
                return m_lastText;
            m_lastRaw = raw.toByteArray();
            auto it = m_texts.constFind(m_lastRaw);
            if (it == m_texts.cend())
                it = m_texts.insert(m_lastRaw, intern(summaryKeyText(m_field, rec)));
            m_lastText = it.value();
            return m_lastText;
        }
        }
        // The remaining storage classes have no raw key here, so their text is built for each row.
        return intern(summaryKeyText(m_field, rec));
    }
    // The reference points into a vector that idOf may grow, so it must not be held across another
    // idOf call.
    const QString& text(int id) const { return m_text[size_t(id)]; }
    // "_" and the text escaped, as a node key holds it.
    const QString& keyPart(int id) const { return m_keyPart[size_t(id)]; }
    // The characters escaping adds.
    int escapes(int id) const { return m_escapes[size_t(id)]; }
    // Serves the blob columns, whose key width is taken from the texts found.
    int longest() const
    {
        int n = 0;
        for (const QString& t : m_text)
            n = std::max(n, int(t.size()));
        return n;
    }

private:
    template <typename Key>
    int lookUp(QHash<Key, int>& map, Key key, TBookmark rec)
    {
        // The text is built at the first meeting with a raw value; later rows with the same value
        // cost one hash lookup.
        auto it = map.constFind(key);
        if (it == map.cend())
            it = map.insert(key, intern(summaryKeyText(m_field, rec)));
        return it.value();
    }
    int intern(const QString& text)
    {
        auto it = m_ids.constFind(text);
        if (it != m_ids.cend())
            return it.value();
        // Ids run from 0 in the order of first appearance and index m_text, m_keyPart and
        // m_escapes, which therefore have to grow together.
        const int id = int(m_text.size());
        m_ids.insert(text, id);
        m_text.push_back(text);
        // SummaryNodeKey returns "0_" and the escaped text, and mid(1) cuts off the level digit.
        // The escaping rule thus stays in one place.
        m_keyPart.push_back(SummaryNodeKey(0, {text}).mid(1));
        // Each underscore and each backslash gains one backslash, so their number is the growth of
        // the text: a_b_c grows by 2.
        m_escapes.push_back(int(text.count(u'_') + text.count(u'\\')));
        return id;
    }

    const TField* m_field;
    TStorageClass m_class;
    QHash<qint64, int> m_ints;
    QHash<quint64, int> m_doubles;
    QHash<QByteArray, int> m_texts;
    QByteArray m_lastRaw;
    int m_lastText = -1;
    int m_null = -1;
    QHash<QString, int> m_ids;
    std::vector<QString> m_text;
    std::vector<QString> m_keyPart;
    std::vector<int> m_escapes;
};

} // namespace

const TField* SummaryResultField(const TDataSet& table, const QString& name)
{
    if (const TField* f = table.findField(name))
        return f;
    // A long name may stand in the table cut to 31 characters, so names of 32 or more are tried in
    // that length as well. If that fails too, the full name goes to fieldByName; callers use the
    // field returned without testing it.
    if (name.size() >= 32)
        if (const TField* f = table.findField(name.left(31)))
            return f;
    return table.fieldByName(name);
}

QString SummaryNodeKey(int level, const QStringList& texts)
{
    QString key = QString::number(level);
    for (QString t : texts) {
        // Backslashes are doubled first; done second, this would also double those put before the
        // underscores. Escaping keeps paths apart: the single text a_b gives 0_a\_b, while the two
        // texts a and b give 0_a_b.
        t.replace(u'\\', QStringLiteral("\\\\"));
        t.replace(u'_', QStringLiteral("\\_"));
        key += u'_';
        key += t;
    }
    return key;
}

QString SummaryFooterText(const TJValue& value)
{
    // Only integer and float values get a footer text; for anything else the footer stays blank.
    if (!value.isInteger() && !value.isFloat())
        return QString();
    return FormatFloat(QStringLiteral("###,###,###,##0.00"), value.toDouble());
}

TSummaryShape TSummaryShape::make(const TXmlElement& definition, const TSelection& source)
{
    TSummaryShape s;
    // A dictionary grouping is keyed by the column that reaches the dictionary, another one by its
    // own group_ column. The spelling must match the aliases in TSummaryQuery::buildQuery, or the
    // field is not found in the loaded table.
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
    // The three Y lists are filled together and share an index, which is also the level in the
    // tree. Each alias must name a source column, as its caption is read at once.
    for (const QString& y : SummaryAliases(definition, QStringLiteral("yGrouping"))) {
        s.yAliases << y;
        s.yKeyColumns << keyColumn(y);
        s.yCaptions << source.getColumnByAlias(y)->caption;
    }
    // Additional columns are taken by their shown value, even for a dictionary name; that value's
    // text also goes into the key of the innermost node.
    for (const QString& a : SummaryAliases(definition, QStringLiteral("additionalGrouping"))) {
        s.additionalColumns << QStringLiteral("group_") + a;
        s.additionalCaptions << summaryCaptionAndBand(source.getColumnByAlias(a));
    }
    for (const TSummaryFieldDef& d : SummaryFieldDefs(definition)) {
        const TSelectionColumn* c = source.getColumnByAlias(d.name);
        // This order fixes the order of the grid's columns. It differs from the one in buildQuery,
        // where the minimum precedes the maximum, and may do so because the fields are found by
        // name.
        const std::pair<bool, TSummaryField::Kind> kinds[] = {
            {d.sum, TSummaryField::skSum}, {d.max, TSummaryField::skMax}, {d.min, TSummaryField::skMin}, {d.avg, TSummaryField::skAvg}, {d.cnt, TSummaryField::skCnt}};
        for (const auto& [on, kind] : kinds) {
            if (!on)
                continue;
            // Both tables are indexed by the kind's numeric value, so they must follow the order
            // of the enum. The suffixes must also equal those buildQuery writes.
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
    // The tree hangs on the Y groupings, so a definition without one is refused here, before
    // result is touched.
    if (levels == 0)
        throw Error(Translate(QStringLiteral("Вертикальная группировка должна содержать минимум одно поле.")));

    // The bookmarks are collected once, so that the X pass and the node pass can both go by row
    // number, which is also the index of rowX.
    std::vector<TBookmark> recs;
    recs.reserve(size_t(table.recordCount()));
    for (int i = 0; i < table.recordCount(); ++i)
        recs.push_back(table.recordAt(i));

    const TField* cntField = SummaryResultField(table, QStringLiteral("cnt"));
    std::vector<const TField*> yKeys, yShown, addl;
    for (int i = 0; i < levels; ++i) {
        // The key column decides which rows belong together, and the group_ column gives the
        // caption. Two dictionary entries of the same name therefore stay two nodes.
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
        TKeyTexts xTexts(xKey);
        // Per key text, its value's place among the values found; -1 until seen.
        std::vector<int> valueOfText;
        QHash<QString, int> seen;
        for (size_t r = 0; r < recs.size(); ++r) {
            const int id = xTexts.idOf(recs[r]);
            if (size_t(id) >= valueOfText.size())
                valueOfText.resize(size_t(id) + 1, -1);
            int& value = valueOfText[size_t(id)];
            // The case-folded text is made once per exact text. Rows with abc and ABC have
            // different ids but share one X value, whose key and caption come from the row met
            // first.
            if (value < 0) {
                const QString folded = xTexts.text(id).toCaseFolded();
                auto it = seen.constFind(folded);
                if (it == seen.cend()) {
                    it = seen.insert(folded, int(tree.xValues.size()));
                    tree.xValues.push_back({xTexts.text(id), summaryKeyText(xShown, recs[r])});
                }
                value = it.value();
            }
            rowX[r] = value;
        }
        std::vector<int> order(tree.xValues.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Captions that are equal apart from case keep the order in which the rows brought them.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return tree.xValues[size_t(a)].caption.compare(tree.xValues[size_t(b)].caption, Qt::CaseInsensitive) < 0;
        });
        // order leads from the new place to the old one; position is its inverse, needed because
        // rowX still holds old places. For example, order {2, 0, 1} gives position {1, 2, 0}.
        std::vector<int> position(order.size());
        std::vector<TXDimValue> sorted;
        for (size_t p = 0; p < order.size(); ++p) {
            position[size_t(order[p])] = int(p);
            sorted.push_back(tree.xValues[size_t(order[p])]);
        }
        tree.xValues = std::move(sorted);
        const int perValue = int(shape.summary.size() + shape.userFields.size());
        const int fieldsSoFar = 3 + int(shape.additionalColumns.size());
        // The last values by caption are dropped until the test passes, and hiddenCount tells how
        // many went. The added 1 stands for the total. With 3 fields per value, 9 values and no
        // additional columns, 3 * 10 + 3 = 33 is held against the limit.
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
    // The number of places each measure takes: the total in place 0 and one for each X value kept,
    // or a single place without X.
    const int per = hasX ? nx + 1 : 1;

    // ---- Slots: counts, aggregates, calculated fields, each per column group.
    std::vector<TResultSlot> slotList;
    // With X, sales_sum becomes sales_sum_0 for the total and sales_sum_1 and up for the X values;
    // without X the name stays bare. The grid columns at the end are built on the same names and
    // must follow any change here.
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
            // The cells are computed as doubles, so a Largeint source is put out as a Float field.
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
    // Places run within a measure first. With 3 X values and 2 aggregates per is 4: the counts
    // take slots 0 to 3, the aggregates 4 to 7 and 8 to 11, and calculated fields start at 4 * (1
    // + 2) = 12. The second aggregate for X value 2 is slot 4 + 1 * 4 + 2 = 10.
    const int summaryBase = per;
    const int calcBase = per * (1 + int(shape.summary.size()));
    // A null reads as 0. For a calculated field the cell's has flag is set from a null test of its
    // own further down, so the cell the row fills stays empty and does not show 0.
    auto valueOf = [](const TResultSlot& s, TBookmark rec) { return s.source->isNullAt(rec) ? 0.0 : s.source->floatAt(rec); };

    // ---- Nodes. A node is its parent and its key text (the innermost also
    // the additional columns' texts); its key, the level and the escaped
    // texts of its path, is written once, when it is made.
    std::vector<TKeyTexts> yTexts, addlTexts;
    for (const TField* f : yKeys)
        yTexts.emplace_back(f);
    for (const TField* f : addl)
        addlTexts.emplace_back(f);
    // nodes, parentOf and pathOf grow together and share an index. Links are indexes and not
    // pointers, because the vector moves its nodes as it grows.
    std::vector<TResultNode> nodes;
    std::vector<int> parentOf;
    // The escaped texts of a node's path without its level.
    std::vector<QString> pathOf;
    QHash<quint64, int> byParentAndText;
    // The additional texts of an innermost node, and its text with them.
    QHash<QByteArray, int> addlTuples;
    // Numbers the pairs of innermost text and additional tuple, so that two rows with the same Y
    // path but different additional values become two nodes.
    QHash<quint64, int> textAndTuple;
    std::vector<QString> tupleKeys;
    std::vector<double> grand(slotCount, 0.0);
    std::vector<char> grandHas(slotCount, 0);
    int escapes = 0;
    int longestKey = 0;
    std::vector<int> ids(size_t(levels), -1), lastIds(size_t(levels), -1), lastNodes(size_t(levels), -1);
    std::vector<int> addlIds(addl.size(), -1), lastAddlIds(addl.size(), -1);
    QByteArray tupleBytes;

    for (size_t r = 0; r < recs.size(); ++r) {
        const TBookmark rec = recs[r];
        // Adds up the characters escaping puts into this row's full key; the largest sum over the
        // rows later widens the id field.
        int e = 0;
        for (int i = 0; i < levels; ++i) {
            ids[size_t(i)] = yTexts[size_t(i)].idOf(rec);
            e += yTexts[size_t(i)].escapes(ids[size_t(i)]);
        }
        for (size_t a = 0; a < addl.size(); ++a) {
            addlIds[a] = addlTexts[a].idOf(rec);
            e += addlTexts[a].escapes(addlIds[a]);
        }
        escapes = std::max(escapes, e);
        // The row before's nodes serve as long as the path is the same.
        bool samePath = r > 0;
        int parent = -1;
        int at = -1;
        for (int i = 0; i < levels; ++i) {
            const bool innermost = i == levels - 1;
            // Once one level differs, the deeper ones are looked up again even when their ids
            // match: after Rome / 2020, the 2020 of Oslo / 2020 is a different node.
            samePath = samePath && ids[size_t(i)] == lastIds[size_t(i)]
                       && (!innermost || addlIds == lastAddlIds);
            if (samePath) {
                at = lastNodes[size_t(i)];
            } else {
                int key = ids[size_t(i)];
                QString tupleKey;
                if (innermost && !addl.empty()) {
                    // The raw bytes of the ids form one hash key for the whole tuple, whatever the
                    // number of additional columns.
                    tupleBytes.clear();
                    for (int id : addlIds)
                        tupleBytes.append(reinterpret_cast<const char*>(&id), sizeof id);
                    auto tuple = addlTuples.constFind(tupleBytes);
                    if (tuple == addlTuples.cend()) {
                        QString k;
                        for (size_t a = 0; a < addl.size(); ++a)
                            k += addlTexts[a].keyPart(addlIds[a]);
                        tupleKeys.push_back(k);
                        tuple = addlTuples.insert(tupleBytes, int(tupleKeys.size()) - 1);
                    }
                    // Text id and tuple id together fill 64 bits, but the node key below has 32
                    // left for them, so the pair is exchanged for a running number.
                    const quint64 pair = (quint64(quint32(key)) << 32) | quint32(tuple.value());
                    auto both = textAndTuple.constFind(pair);
                    if (both == textAndTuple.cend())
                        both = textAndTuple.insert(pair, int(textAndTuple.size()));
                    key = both.value();
                }
                // The parent goes into the upper half, moved up by 1 so that 0 can stand for no
                // parent: text 5 under node 2 gives the halves 3 and 5. The level is not needed in
                // the key, as the parent settles it.
                const quint64 nodeKey = (quint64(quint32(parent + 1)) << 32) | quint32(key);
                auto found = byParentAndText.constFind(nodeKey);
                if (found != byParentAndText.cend()) {
                    at = found.value();
                } else {
                    // The path grows by one part per level, so Rome and then 2020 give the path
                    // _Rome_2020 and the id 1_Rome_2020, the form SummaryNodeKey writes.
                    // Additional texts go into the id alone; an innermost node has no children to
                    // inherit them.
                    QString path = (parent >= 0 ? pathOf[size_t(parent)] : QString())
                                   + yTexts[size_t(i)].keyPart(ids[size_t(i)]);
                    QString id = QString::number(i) + path;
                    if (innermost && !addl.empty()) {
                        QString k;
                        for (size_t a = 0; a < addl.size(); ++a)
                            k += addlTexts[a].keyPart(addlIds[a]);
                        id += k;
                    }
                    longestKey = std::max(longestKey, int(id.size()));
                    TResultNode n;
                    n.id = std::move(id);
                    n.parentId = parent >= 0 ? nodes[size_t(parent)].id : QString();
                    // The row that makes the node supplies its caption; later rows of the same key
                    // do not change it.
                    n.category = summaryKeyText(yShown[size_t(i)], rec);
                    n.level = i;
                    n.num.assign(slotCount, 0.0);
                    n.has.assign(slotCount, 0);
                    nodes.push_back(std::move(n));
                    parentOf.push_back(parent);
                    pathOf.push_back(std::move(path));
                    at = int(nodes.size()) - 1;
                    byParentAndText.insert(nodeKey, at);
                }
            }
            lastNodes[size_t(i)] = at;
            if (innermost) {
                TResultNode& n = nodes[size_t(at)];
                const double rc = cntField->isNullAt(rec) ? 0 : cntField->floatAt(rec);
                // With X, 0 marks a row whose X value was dropped: it goes into the totals here
                // and is kept out of the X cells by the test on j below. Without X, 0 is the sole
                // column.
                const int j = hasX ? rowX[r] : 0;
                if (hasX) {
                    // The totals over all X values, the dropped ones too.
                    for (size_t s = 0; s < shape.summary.size(); ++s) {
                        const size_t sl = size_t(summaryBase) + s * size_t(per);
                        const double v = summaryRound6(valueOf(slotList[sl], rec));
                        accumulateCell(slotList[sl].kind, n.num[sl], n.has[sl], v, n.num[0], rc);
                        accumulateCell(slotList[sl].kind, grand[sl], grandHas[sl], v, grand[0], rc);
                    }
                    // The count is raised after the aggregates, which weigh their old content by
                    // the count before this row. Done earlier, the averages would take this row's
                    // records in twice.
                    accumulateCell(TSummaryField::skSum, n.num[0], n.has[0], rc, 0, 0);
                    accumulateCell(TSummaryField::skSum, grand[0], grandHas[0], rc, 0, 0);
                    for (size_t u = 0; u < shape.userFields.size(); ++u) {
                        const size_t sl = size_t(calcBase) + u * size_t(per);
                        // Non-numeric values cannot be added up, so the total of such a field
                        // stays empty.
                        if (!slotList[sl].numeric)
                            continue;
                        const double v = valueOf(slotList[sl], rec);
                        accumulateCell(TSummaryField::skSum, n.num[sl], n.has[sl], v, 0, 0);
                        accumulateCell(TSummaryField::skSum, grand[sl], grandHas[sl], v, 0, 0);
                    }
                }
                // Rows that differ in X alone come to the same innermost node, so the list is
                // emptied before it is filled; otherwise it would grow with each of them.
                n.additional.clear();
                for (const TField* f : addl)
                    n.additional.push_back(f->valueAt(rec));
                if (!hasX || j > 0) {
                    for (size_t s = 0; s < shape.summary.size(); ++s) {
                        const size_t sl = size_t(summaryBase) + s * size_t(per) + size_t(j);
                        const double v = summaryRound6(valueOf(slotList[sl], rec));
                        // The query has already aggregated the row, so its value goes into the
                        // cell as it is. The grand total has to accumulate over the nodes,
                        // weighted by the count collected so far in the same column.
                        n.num[sl] = v;
                        n.has[sl] = 1;
                        accumulateCell(slotList[sl].kind, grand[sl], grandHas[sl], v, grand[size_t(j)], rc);
                    }
                    n.num[size_t(j)] = rc;
                    n.has[size_t(j)] = 1;
                    // As with the totals above, the column's grand count grows after the averages
                    // that are weighted by it.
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
            parent = at;
        }
        // The swap keeps this row's ids for the comparison with the next one without a new
        // allocation; the vectors swapped in are fully overwritten by the next row.
        std::swap(ids, lastIds);
        std::swap(addlIds, lastAddlIds);
    }

    // ---- The key width.
    int width = 12;
    const auto columnWidth = [&](const TField* f, const TKeyTexts& texts) {
        // For a blob the texts already collected give the longest key, which spares another walk
        // over the records.
        return isBlobField(f->dataType()) ? texts.longest() : summaryKeyColumnWidth(table, f);
    };
    for (size_t i = 0; i < yKeys.size(); ++i)
        width += columnWidth(yKeys[i], yTexts[i]) + 1;
    for (size_t a = 0; a < addl.size(); ++a)
        width += columnWidth(addl[a], addlTexts[a]) + 1;
    // Escaped characters lengthen a key beyond its columns' widths.
    width += escapes;
    tree.idWidth = width;
    // The test comes before result is closed and cleared, so a key that is too long leaves the
    // caller's table as it was.
    if (longestKey > width)
        throw Error(QStringLiteral("ID field is too small (TfmSummary.loadResultTable)."));

    // ---- Climbing: every innermost node is added into its ancestors, the
    // counts first, since the averages are weighted by them. Empty cells of a
    // node are left out: an X value a node never had is no value of 0.
    if (levels >= 2) {
        for (size_t k = 0; k < nodes.size(); ++k) {
            const TResultNode& inner = nodes[k];
            if (inner.level != levels - 1)
                continue;
            // An innermost node is added straight into each of its ancestors. Nodes in between are
            // never passed on themselves; if they were, the levels above would get the same
            // records more than once.
            for (int p = parentOf[k]; p >= 0; p = parentOf[size_t(p)]) {
                TResultNode& up = nodes[size_t(p)];
                for (int x = 0; x < per; ++x)
                    if (inner.has[size_t(x)]) {
                        up.num[size_t(x)] = summaryRound6((up.has[size_t(x)] ? up.num[size_t(x)] : 0) + inner.num[size_t(x)]);
                        up.has[size_t(x)] = 1;
                    }
                for (size_t sl = size_t(per); sl < slotCount; ++sl) {
                    const TResultSlot& s = slotList[sl];
                    // Skipping the non-numeric slots leaves such fields empty on the upper levels.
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
                        // Unlike in accumulateCell, the ancestor's count m already includes this
                        // node's rc records, so the old weight is m - rc. An average of 4 with m =
                        // 6, joined by 7 over rc = 2, gives (4 * 4 + 7 * 2) / 6 = 5.
                        const double m = up.num[size_t(s.countSlot)];
                        const double rc = inner.num[size_t(s.countSlot)];
                        if (m > 0)
                            up.num[sl] = ((up.has[sl] ? up.num[sl] : 0) * (m - rc) + v * rc) / m;
                        break;
                    }
                    }
                    up.has[sl] = 1;
                }
            }
        }
    }

    // ---- The tree table, loaded as a fetch loads one: a record posted
    // through the edit buffer costs a pass over every field for each value
    // set, and a pivot may have a thousand.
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
    // out runs parallel to slotList, so out[sl] is the field of slot sl.
    for (const TResultSlot& s : slotList) {
        TField* o = result.addField(s.name, s.outType, isTextField(s.outType) ? s.outSize : 0);
        o->setDisplayFormat(s.displayFormat);
        out.push_back(o);
    }
    result.fieldByName(QStringLiteral("category"))->setDisplayLabel(tree.categoryCaption);
    // Parents before their children, and siblings as the rows came.
    std::vector<size_t> order(nodes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A parent_id starts with the parent's level: the top nodes with their empty one come first,
    // then the children of level 0 with 0_ in front, then those of level 1. Equal parents compare
    // as equal, and the stable sort leaves those rows in place.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return nodes[a].parentId < nodes[b].parentId; });
    const TField* fId = result.fieldByName(QStringLiteral("id"));
    const TField* fParent = result.fieldByName(QStringLiteral("parent_id"));
    const TField* fCategory = result.fieldByName(QStringLiteral("category"));
    const auto text = [](const TField* f, const QString& value) { return WireTextOf(value, f->displayLabel()); };
    const TJValue none;
    result.beginBulkLoad(nodes.size());
    try {
        for (size_t i : order) {
            // Each field added above gets one value per record, an empty one where the node has
            // none. A new field therefore needs its append in this loop as well.
            const TResultNode& n = nodes[i];
            result.bulkAppendValue(fId->index(), text(fId, n.id));
            // A top node has no parent and gets an empty value here, not an empty text.
            result.bulkAppendValue(fParent->index(), n.parentId.isEmpty() ? none : text(fParent, n.parentId));
            result.bulkAppendValue(fCategory->index(), text(fCategory, n.category));
            for (size_t a = 0; a < outAddl.size(); ++a)
                result.bulkAppendValue(outAddl[a]->index(), a < n.additional.size() ? n.additional[a] : none);
            for (size_t sl = 0; sl < slotCount; ++sl) {
                const int column = out[sl]->index();
                // other is still empty in nodes above the innermost level and in those no row gave
                // a non-numeric value.
                if (!slotList[sl].numeric)
                    result.bulkAppendValue(column, n.other.empty() ? none : n.other[sl]);
                else if (!n.has[sl])
                    result.bulkAppendValue(column, none);
                else if (summaryIsDateKind(slotList[sl].outType))
                    result.bulkAppendValue(column, TJValue::fromDays(n.num[sl]));
                else
                    result.bulkAppendValue(column, TJValue(n.num[sl]));
            }
            result.bulkEndRecord();
        }
    } catch (...) {
        // The load is ended on this way out too, and the error then goes on to the caller.
        result.abortBulkLoad();
        throw;
    }
    result.endBulkLoad();
    // The cursor on the last record, where appending them one by one left it.
    result.setRecNo(result.recordCount());
    // The totals are keyed by the name of the output field. A slot that no row reached gets no
    // entry, so a reader must expect a missing key, which is not the same as a total of 0.
    for (size_t sl = 0; sl < slotCount; ++sl)
        if (grandHas[sl] && slotList[sl].numeric)
            tree.grandTotals.insert(slotList[sl].name, TJValue(grand[sl]));

    // ---- The grid's columns.
    for (size_t i = 0; i < addl.size(); ++i)
        tree.columns.push_back({shape.additionalColumns[qsizetype(i)], shape.additionalCaptions[qsizetype(i)], false});
    const QString records = Translate(QStringLiteral("Кол-во | Записи"));
    // The text after the bar is the band. Sum in the band Sales for Rome becomes "Sum | Sales -
    // Rome"; without a band of its own the X caption takes that place, as in "Sum | Rome".
    auto withBand = [](const QString& caption, const QString& band, const QString& tail) {
        return band.isEmpty() ? caption + QStringLiteral(" | ") + tail
                              : caption + QStringLiteral(" | ") + band + QStringLiteral(" - ") + tail;
    };
    auto calcNumeric = [&](size_t u) { return slotList[size_t(calcBase) + u * size_t(per)].numeric; };
    if (hasX) {
        // The grid shows the X values first and the total last, although the total holds place 0
        // in the table. j starts at 1 to match the suffixes of the slots.
        for (int j = 1; j <= nx; ++j) {
            const QString xc = tree.xValues[size_t(j - 1)].caption;
            for (const TSummaryField& f : shape.summary)
                tree.columns.push_back({f.name + u'_' + QString::number(j), withBand(f.caption, f.band, xc), true});
            // The count fields are in the table in any case; the setting decides only whether the
            // grid gets columns for them.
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
        // withBand is not used here, because an aggregate without a band is to read "Sum - Итого"
        // and not have the total as its band.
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
        // Without X there is one place per measure, so names go without a suffix and captions
        // without an X part.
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
