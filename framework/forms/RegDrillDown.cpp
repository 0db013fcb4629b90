/*
 * Builds the SQL that lists the documents behind one balance-tree row, then turns its result into
 * child rows with running balances. BuildRegDrillQuery grows the text and the parameter list side
 * by side: the markers are positional, so a new "?" needs its value pushed at the same point.
 * BuildRegDocRows reads the answer by the column aliases that the query writes, so the two must
 * change together. Its balances follow the record order, which comes from the query's order by
 * Main.docDt.
 */
#include "framework/forms/RegDrillDown.h"

#include "framework/controls/DateInterval.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include "framework/forms/RegBalanceTree.h"

namespace zx {

namespace {

// Kinds whose values may be written into the statement as digits; a value of another kind goes
// through a parameter.
bool isDrillIntegerKind(TFieldType k)
{
    switch (k) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Largeint:
    case TFieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

} // namespace

TRegDrillQuery BuildRegDrillQuery(const TRegDrillInput& in)
{
    // dims and values are read by the same index below, so unequal lengths would run past the end
    // of values or leave a dimension's value unused.
    if (in.values.size() != size_t(in.dims.size()))
        throw Error(QStringLiteral(
            "Unexpected error: last_level_val.count <> last_level_dims.Count (TfmReg.gridExpanding)."));
    TRegDrillQuery q;
    const TJValue start = TJValue::fromDays(DateToDays(in.periodStart));
    const TJValue end = TJValue::fromDays(DayEndDays(in.periodEnd));
    q.lines << QStringLiteral("select Main.docId,        Main.table_id,        T.name as table_name,        "
                              "T.caption as table_caption,        Main.docNo,        Main.docDt,        "
                              "coalesce(Main.docDt_, Main.docDt) as  docDt_ ");
    for (const TResourcePair& r : in.resources) {
        // One aggregate for one side of a resource. Null amounts and movements before the start
        // count as 0. The leading comma is correct because the fixed columns always come first.
        auto part = [&](const QString& expr, const QString& suffix) {
            return QStringLiteral(",round(sum( case when docDt >= ? then  case when ") + expr
                   + QStringLiteral(" is null then 0 else ") + expr + QStringLiteral(" end  else 0 end ), 6) as ")
                   + r.name + suffix;
        };
        q.lines << part(r.inExpr, QStringLiteral("_in ")) + part(r.outExpr, QStringLiteral("_out "));
        // One value for each marker of the two parts above, in and out. With two resources the
        // start is pushed four times before the where clause adds its own pair.
        q.params.push_back({start, TFieldType::DateTime});
        q.params.push_back({start, TFieldType::DateTime});
    }
    // A left join, so a movement whose table_id has no row in tbTable still appears, with a null
    // name and caption.
    q.lines << QStringLiteral("from ") + in.sourceTable + QStringLiteral(" Main ")
                   + QStringLiteral("left join tbTable T on T.id = Main.table_id ")
                   + QStringLiteral("where docDt between ? and ? ");
    q.params.push_back({start, TFieldType::DateTime});
    q.params.push_back({end, TFieldType::DateTime});
    // A register opened on one machine drills into that machine's documents
    // only, even when no column groups by it.
    if (!in.condition.trimmed().isEmpty())
        q.lines << QStringLiteral("and (") + in.condition + u')';
    for (qsizetype i = 0; i < in.dims.size(); ++i) {
        const QString d = QStringLiteral("Main.") + in.dims[i];
        const TJValue& v = in.values[size_t(i)];
        // kinds may be shorter than dims; a dimension without a kind is treated as a string and so
        // is sent as a parameter.
        const TFieldType kind = i < qsizetype(in.kinds.size()) ? in.kinds[size_t(i)] : TFieldType::String;
        // In SQL a comparison with null is never true, so a null value needs its own test and
        // takes no parameter.
        if (v.isNull()) {
            q.lines << QStringLiteral("and ") + d + QStringLiteral(" is null");
        } else if (isDrillIntegerKind(kind) && v.isInteger()) {
            // Both the field kind and the value itself must be integer to get here. Dimension
            // firm_id with value 7 gives "and Main.firm_id = 7".
            q.lines << QStringLiteral("and ") + d + QStringLiteral(" = ") + QString::number(v.toInt64());
        } else {
            q.lines << QStringLiteral("and ") + d + QStringLiteral(" = ?");
            q.params.push_back({v, kind});
        }
    }
    // Grouped by the expressions, not their positions.
    q.lines << QStringLiteral("group by Main.docId, Main.table_id, T.name, T.caption, Main.docNo, Main.docDt, "
                              "coalesce(Main.docDt_, Main.docDt) order by Main.docDt");
    return q;
}

QString PadNumber(int n, int count)
{
    // The width is the digit count of the total: n = 7 with count = 120 gives "007". A number
    // longer than the width is not cut.
    const int width = int(QString::number(count).size());
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

std::vector<TRegDocRow> BuildRegDocRows(const QString& parentKey, const TDataSet& docs,
                                        const std::vector<TResourcePair>& resources,
                                        const std::vector<double>& opening)
{
    std::vector<TRegDocRow> rows;
    const int count = docs.recordCount();
    const TField* fDoc = docs.fieldByName(QStringLiteral("docId"));
    const TField* fTableName = docs.fieldByName(QStringLiteral("table_name"));
    const TField* fCaption = docs.fieldByName(QStringLiteral("table_caption"));
    const TField* fNo = docs.fieldByName(QStringLiteral("docNo"));
    const TField* fDt = docs.fieldByName(QStringLiteral("docDt_"));
    std::vector<const TField*> fIn, fOut;
    for (const TResourcePair& r : resources) {
        fIn.push_back(docs.fieldByName(r.name + QStringLiteral("_in")));
        fOut.push_back(docs.fieldByName(r.name + QStringLiteral("_out")));
    }
    // The opening list may be shorter or longer than the resources: missing balances start at 0
    // and surplus ones are dropped, so running[r] below is always in range.
    std::vector<double> running = opening;
    running.resize(resources.size(), 0.0);
    for (int k = 0; k < count; ++k) {
        const TBookmark rec = docs.recordAt(k);
        TRegDocRow row;
        const TJValue docId = fDoc->valueAt(rec);
        // The parent key is part of the id, so the same document under two different bottom rows
        // gets two different ids. A null docId leaves nothing after the underscore.
        row.id = parentKey + u'_' + (docId.isNull() ? QString() : docId.toString());
        row.parentId = parentKey;
        const QString dt = fDt->isNullAt(rec) ? QString()
                                              : FieldDaysText(TFieldType::DateTime, fDt->valueAt(rec).toDays());
        // Numbering starts at 1 and is padded to equal length, so sorting the captions as text
        // keeps the record order: 12 documents run from "01: " to "12: ".
        row.category = PadNumber(k + 1, count) + QStringLiteral(": ")
                       + TranslateFmt(QStringLiteral("% №% от %"),
                                      {fCaption->valueAt(rec).toString(), fNo->valueAt(rec).toString(), dt});
        row.tableName = fTableName->valueAt(rec).toString();
        for (size_t r = 0; r < resources.size(); ++r) {
            const double in = RegRound6(fIn[r]->isNullAt(rec) ? 0 : fIn[r]->floatAt(rec));
            const double out = RegRound6(fOut[r]->isNullAt(rec) ? 0 : fOut[r]->floatAt(rec));
            // The opening is stored before running changes. Opening 10, in 5 and out 3 give
            // closing 12, and the next document opens at 12. Rounding at each step keeps
            // floating-point error from building up over many documents.
            row.opening.push_back(RegRound6(running[r]));
            row.in.push_back(in);
            row.out.push_back(out);
            running[r] = RegRound6(running[r] + in - out);
            row.closing.push_back(running[r]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QString RegCardInterfaceName(const QString& tableName)
{
    // The first two characters are cut off whatever they are, and at least one must remain to name
    // the interface.
    if (tableName.size() < 3)
        return QString();
    return QStringLiteral("fi") + tableName.mid(2) + QStringLiteral("Card");
}

} // namespace zx
