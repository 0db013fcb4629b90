/*
 * Turns the current and history rows of a record into a tree of operations and into the old, new
 * and current values of one operation. Dataset rows are first copied into lower-case keyed maps.
 * The tree is then built either flat or as moments with operations beneath them, and node ids are
 * positions in the shared node vector, so each build starts by clearing it. For a chosen node,
 * HistoryRowOf finds the index of its history row, the grid builder takes that row and the current
 * one, and the colour function compares the resulting texts and ids.
 */
#include "analysis/history/HistoryModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <algorithm>
#include <functional>

namespace zx {

namespace {

const QColor kHistoryPink(255, 170, 170);
// Yellow is kept for a reference whose id is the same on both sides while its text differs; other
// differences are pink.
const QColor kHistoryYellow(238, 238, 119);

QString orQuestion(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// Missing parts stay visible: with neither a valid time nor a user the name reads "? - ?".
QString nodeName(const QDateTime& tm, const QString& user)
{
    return orQuestion(HistoryTimeText(tm)) + QStringLiteral(" - ") + orQuestion(user);
}

} // namespace

QString THistoryRows::text(const THistoryRow& row, const QString& name)
{
    const TJValue v = value(row, name);
    if (v.isNull())
        return QString();
    // Times take the same format as the node names, so an invalid time gives an empty text just as
    // a null does.
    if (v.type() == TJValueType::DateTime)
        return HistoryTimeText(v.toDateTime());
    return v.toString();
}

// Compares displayed texts, not typed values, so a numeric id matches its decimal text and a null
// matches an empty value. The column set is copied even when no row matches, so hasColumn keeps
// answering for the whole selection.
THistoryRows THistoryRows::where(const QString& column, const QString& value) const
{
    THistoryRows out;
    out.columns = columns;
    for (const THistoryRow& row : rows)
        if (text(row, column) == value)
            out.rows.push_back(row);
    return out;
}

THistoryRows THistoryRows::of(TDataSet& data)
{
    THistoryRows out;
    // Columns are recorded apart from the values: a column that is null in each row still counts
    // as present, which the grid relies on when it picks fields and insertion texts.
    for (int i = 0; i < data.fieldCount(); ++i)
        out.columns.insert(data.field(i)->fieldName().toLower());
    out.rows.reserve(size_t(data.recordCount()));
    for (int r = 0; r < data.recordCount(); ++r) {
        const TBookmark rec = data.recordAt(r);
        THistoryRow row;
        for (int i = 0; i < data.fieldCount(); ++i) {
            const TField* f = data.field(i);
            // Nulls are left out, so a lookup cannot tell a null from an absent column; hasColumn
            // can.
            if (!f->isNullAt(rec))
                row.insert(f->fieldName().toLower(), f->valueAt(rec));
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

QString HistoryTimeText(const QDateTime& tm)
{
    return tm.isValid() ? tm.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Milliseconds become days, shifted by a constant: 1970-01-01 00:00 UTC gives 25569.0 and noon of
// that day 25569.5. An invalid time gives 0 and so sorts ahead of present-day moments.
double THistoryTree::sortValue(const QDateTime& tm)
{
    if (!tm.isValid())
        return 0;
    return double(tm.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

// An id is the position plus one, which lets node() index directly and leaves 0 free as the parent
// of top-level nodes. Removing or reordering nodes would break both the lookup and the parent
// links.
int THistoryTree::add(THistoryNode node)
{
    node.id = int(nodes.size()) + 1;
    nodes.push_back(std::move(node));
    return nodes.back().id;
}

void THistoryTree::buildFlat(const THistoryTableRows& main)
{
    nodes.clear();
    const THistoryRows& cur = main.current;
    const THistoryRows& hist = main.history;
    if (cur.rows.empty() && hist.rows.empty())
        return;
    THistoryNode ins;
    // The current row is preferred; for a record that is gone the first history row supplies the
    // insertion's time and user. The record's id is then read from rec_id, since in a history row
    // it is not under id.
    const THistoryRow& from = cur.rows.empty() ? hist.rows.front() : cur.rows.front();
    ins.tm = THistoryRows::value(from, QStringLiteral("sys_ins")).toDateTime();
    ins.name = nodeName(ins.tm, THistoryRows::text(from, QStringLiteral("sys_user")));
    ins.user_id = THistoryRows::value(from, QStringLiteral("sys_user_id")).toInt64();
    ins.rec_id = THistoryRows::value(from, cur.rows.empty() ? QStringLiteral("rec_id") : QStringLiteral("id")).toInt64();
    ins.img = hiInsert;
    ins.sort_fld = sortValue(ins.tm);
    add(ins);
    // These nodes keep the default parent 0 and table 0, so the whole flat list is top level and
    // answers to the main table's box.
    for (const THistoryRow& row : hist.rows) {
        THistoryNode n;
        n.tm = THistoryRows::value(row, QStringLiteral("tm")).toDateTime();
        n.name = nodeName(n.tm, THistoryRows::text(row, QStringLiteral("user_")));
        n.user_id = THistoryRows::value(row, QStringLiteral("user_id")).toInt64();
        n.rec_id = THistoryRows::value(row, QStringLiteral("rec_id")).toInt64();
        n.img = THistoryRows::value(row, QStringLiteral("isDeleted")).toInt() == 1 ? hiDelete : hiChange;
        n.sort_fld = sortValue(n.tm);
        add(n);
    }
}

// Finds or creates the top-level node for a time and user, so operations done together share one
// parent. An id is returned rather than a pointer because a later add may reallocate the vector.
// An existing moment keeps the name it was first given.
int THistoryTree::momentOf(const QDateTime& tm, qint64 userId, const QString& name)
{
    for (const THistoryNode& n : nodes)
        if (n.parent_id == 0 && n.tm == tm && n.user_id == userId)
            return n.id;
    THistoryNode m;
    m.name = name;
    m.img = hiMoment;
    m.tm = tm;
    m.table_no = -1;
    m.user_id = userId;
    m.sort_fld = sortValue(tm);
    return add(m);
}

void THistoryTree::addRecord(int tableNo, const QString& caption, const THistoryRows& current,
                             const THistoryRows& history)
{
    if (current.rows.empty() && history.rows.empty())
        return;
    const bool gone = current.rows.empty();
    const THistoryRow& from = gone ? history.rows.front() : current.rows.front();
    const QDateTime sysIns = THistoryRows::value(from, QStringLiteral("sys_ins")).toDateTime();
    const qint64 sysUser = THistoryRows::value(from, QStringLiteral("sys_user_id")).toInt64();
    const qint64 recId = THistoryRows::value(from, gone ? QStringLiteral("rec_id") : QStringLiteral("id")).toInt64();
    // Adds one operation under a moment. All operations of the record share the caption and the
    // record id taken from the first available row.
    const auto operation = [&](int parent, const QDateTime& tm, qint64 user, int img) {
        THistoryNode n;
        n.name = caption;
        n.parent_id = parent;
        n.tm = tm;
        n.user_id = user;
        n.img = img;
        n.table_no = tableNo;
        n.rec_id = recId;
        // Within a moment, operations order by table and then by kind: a change in the main table
        // gets 2, an insertion in child table 1 gets 11, a deletion there 13. This holds while the
        // kinds stay below 10.
        n.sort_fld = tableNo * 10 + img;
        add(n);
    };
    operation(momentOf(sysIns, sysUser, nodeName(sysIns, THistoryRows::text(from, QStringLiteral("sys_user")))), sysIns,
              sysUser, hiInsert);
    for (const THistoryRow& row : history.rows) {
        const QDateTime tm = THistoryRows::value(row, QStringLiteral("tm")).toDateTime();
        const qint64 user = THistoryRows::value(row, QStringLiteral("user_id")).toInt64();
        const int img = THistoryRows::value(row, QStringLiteral("isDeleted")).toInt() == 1 ? hiDelete : hiChange;
        operation(momentOf(tm, user, nodeName(tm, THistoryRows::text(row, QStringLiteral("user_")))), tm, user, img);
    }
}

void THistoryTree::buildMoments(const THistoryTableRows& main, const std::vector<THistoryTableRows>& children)
{
    nodes.clear();
    addRecord(0, main.caption, main.current, main.history);
    for (size_t i = 0; i < children.size(); ++i) {
        const THistoryTableRows& child = children[i];
        // Collects the distinct line ids, current lines first, then those found only in history,
        // so deleted lines get their operations too. Each id is then passed on with just its own
        // rows.
        QStringList ids;
        for (const THistoryRow& row : child.current.rows) {
            const QString id = THistoryRows::text(row, QStringLiteral("id"));
            if (!ids.contains(id))
                ids << id;
        }
        for (const THistoryRow& row : child.history.rows) {
            const QString id = THistoryRows::text(row, QStringLiteral("rec_id"));
            if (!ids.contains(id))
                ids << id;
        }
        // Child tables are numbered from 1 because 0 is the main table; visible() subtracts the 1
        // again.
        for (const QString& id : ids)
            addRecord(int(i) + 1, child.caption + QStringLiteral(" [") + id + u']',
                      child.current.where(QStringLiteral("id"), id), child.history.where(QStringLiteral("rec_id"), id));
    }
}

const THistoryNode* THistoryTree::node(int id) const
{
    return id >= 1 && size_t(id) <= nodes.size() ? &nodes[size_t(id) - 1] : nullptr;
}

// The pointers lead into the node vector and are valid only until nodes are added or cleared. The
// stable sort keeps insertion order for equal keys, such as several changes of one record at the
// same moment.
std::vector<const THistoryNode*> THistoryTree::childrenOf(int parentId) const
{
    std::vector<const THistoryNode*> out;
    for (const THistoryNode& n : nodes)
        if (n.parent_id == parentId)
            out.push_back(&n);
    std::stable_sort(out.begin(), out.end(),
                     [](const THistoryNode* a, const THistoryNode* b) { return a->sort_fld < b->sort_fld; });
    return out;
}

std::vector<int> THistoryTree::visible(bool showIns, bool showChange, bool showDelete, bool mainTable,
                                       const std::vector<bool>& childTables) const
{
    const auto shown = [&](const THistoryNode& n) {
        if (n.table_no == -1)
            return true;
        if ((n.img == hiInsert && !showIns) || (n.img == hiChange && !showChange) || (n.img == hiDelete && !showDelete))
            return false;
        if (n.table_no == 0)
            return mainTable;
        // A table beyond the end of the flags counts as checked, so an empty list hides no child
        // table.
        return size_t(n.table_no) > childTables.size() || childTables[size_t(n.table_no) - 1];
    };
    std::vector<int> out;
    std::function<void(int)> walk = [&](int parent) {
        for (const THistoryNode* n : childrenOf(parent)) {
            // Skipping a node skips its subtree as well. Moments pass the test, so one stays
            // listed even when all its operations are filtered out.
            if (!shown(*n))
                continue;
            out.push_back(n->id);
            walk(n->id);
        }
    };
    walk(0);
    return out;
}

QString THistoryTree::filterText(bool showIns, bool showChange, bool showDelete, bool mainTable,
                                 const std::vector<bool>& childTables)
{
    QString f;
    if (!showIns)
        f += QStringLiteral(" and img <> ") + QString::number(hiInsert);
    if (!showChange)
        f += QStringLiteral(" and img <> ") + QString::number(hiChange);
    if (!showDelete)
        f += QStringLiteral(" and img <> ") + QString::number(hiDelete);
    if (!mainTable)
        f += QStringLiteral(" and table_no <> 0");
    for (size_t i = 0; i < childTables.size(); ++i)
        if (!childTables[i])
            f += QStringLiteral(" and table_no <> ") + QString::number(i + 1);
    // Each condition starts with " and ", five characters, and the first one is cut here. With
    // deletions off and the second child table unchecked the result is "img <> 3 and table_no <>
    // 2". With no conditions the text stays empty.
    return f.mid(5);
}

void THistoryTree::fixToggles(bool& showIns, bool& showChange, bool& showDelete)
{
    if (!showIns && !showChange && !showDelete)
        showIns = true;
}

void THistoryTree::fixTables(bool& mainTable, const std::vector<bool>& childTables)
{
    // With no child tables at all none_of is true, so the main table cannot stay unchecked.
    if (!mainTable && std::none_of(childTables.begin(), childTables.end(), [](bool b) { return b; }))
        mainTable = true;
}

// Rows are scanned in their given order and the first match wins, so for an insertion the history
// must list the record's earliest row first. The result is an index into history.rows, and a
// moment gives -1.
int HistoryRowOf(const THistoryNode& node, const THistoryRows& history)
{
    const QString rec = QString::number(node.rec_id);
    for (size_t i = 0; i < history.rows.size(); ++i) {
        const THistoryRow& row = history.rows[i];
        if (THistoryRows::text(row, QStringLiteral("rec_id")) != rec)
            continue;
        switch (node.img) {
        case hiInsert: return int(i);
        case hiChange:
            if (THistoryRows::value(row, QStringLiteral("tm")).toDateTime() == node.tm
                && THistoryRows::value(row, QStringLiteral("user_id")).toInt64() == node.user_id)
                return int(i);
            break;
        case hiDelete:
            if (THistoryRows::value(row, QStringLiteral("isDeleted")).toInt() == 1)
                return int(i);
            break;
        default: return -1;
        }
    }
    return -1;
}

std::vector<THistoryGridRow> BuildHistoryGrid(const std::vector<THistoryField>& fields, bool document, int img,
                                              const THistoryRows& currentRows, const THistoryRow* current,
                                              const THistoryRows& historyRows, const THistoryRow* history)
{
    static const QStringList skipped = {QStringLiteral("id"),          QStringLiteral("sys_ins"),
                                        QStringLiteral("attachment_count"), QStringLiteral("sys_user_id"),
                                        QStringLiteral("sync_unload"), QStringLiteral("sync_relation"),
                                        QStringLiteral("sync_updater"), QStringLiteral("sys_furl")};
    static const QStringList documentSkipped = {QStringLiteral("docDate"), QStringLiteral("postingDt"),
                                                QStringLiteral("actError")};
    std::vector<THistoryGridRow> out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const THistoryField& field = fields[i];
        const QString& f = field.name;
        if (field.caption.isEmpty() || !currentRows.hasColumn(f) || skipped.contains(f, Qt::CaseInsensitive)
            || (document && documentSkipped.contains(f, Qt::CaseInsensitive)))
            continue;
        const bool fk = field.foreignKey;
        THistoryGridRow r;
        // Numbered by position in the schema's field list, so skipped fields leave gaps in the
        // ids.
        r.id = int(i) + 1;
        r.cpt = field.caption;
        r.fld = f;
        r.guiType = field.guiType;
        const auto idOf = [&](const THistoryRow* row, const QString& column) {
            return fk && row ? THistoryRows::text(*row, column) : QString();
        };
        const QString oldName = QStringLiteral("old_") + f, newName = QStringLiteral("new_") + f;
        const QString insName = QStringLiteral("ins_") + f + u'_';
        // A reference is shown through the column with a trailing underscore and its raw column
        // serves as the id; a plain field is shown from the raw column and has no id. For a
        // reference "x", old_x_ is the text and old_x the id.
        const auto textOf = [&](const THistoryRow* row, const QString& plain, const QString& named) {
            return row ? THistoryRows::text(*row, fk ? named : plain) : QString();
        };
        if (current) {
            r.currentText = textOf(current, f, QStringLiteral("cur_") + f + u'_');
            r.current_id = idOf(current, f);
        }
        // An insertion fills the new side only. The first history row's old values are what the
        // record held before its first change; without history the current row still holds them.
        // An ins_ column, where the selection has one, takes precedence for the text.
        if (img == hiInsert) {
            if (history) {
                r.newText = historyRows.hasColumn(insName) ? THistoryRows::text(*history, insName)
                                                           : textOf(history, oldName, oldName + u'_');
                r.new_id = idOf(history, oldName);
            } else if (current) {
                r.newText = currentRows.hasColumn(insName) ? THistoryRows::text(*current, insName)
                                                           : textOf(current, f, QStringLiteral("cur_") + f + u'_');
                r.new_id = idOf(current, f);
            }
        } else if (history) {
            r.oldText = textOf(history, oldName, oldName + u'_');
            r.old_id = idOf(history, oldName);
            if (img == hiChange) {
                // A zero or missing ch_ flag means the field was not touched by this change, so
                // the old value is repeated as the new one instead of reading the new_ columns.
                if (THistoryRows::value(*history, QStringLiteral("ch_") + f).toInt() == 0) {
                    r.newText = r.oldText;
                    r.new_id = r.old_id;
                } else {
                    r.newText = textOf(history, newName, newName + u'_');
                    r.new_id = idOf(history, newName);
                }
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

QColor HistoryCellColour(THistoryColumn column, const THistoryGridRow& row, bool oldVisible, bool newVisible,
                         bool currentVisible)
{
    QColor colour;
    // Compares new with current while both columns are visible. Id 7 on both sides with texts "A"
    // and "B" gives yellow; ids 7 and 8, or two empty ids as for plain fields, give pink.
    if ((column == THistoryColumn::New && currentVisible) || (column == THistoryColumn::Current && newVisible)) {
        if (row.currentText != row.newText)
            colour = row.current_id != row.new_id || (row.current_id.isEmpty() && row.new_id.isEmpty())
                         ? kHistoryPink
                         : kHistoryYellow;
    }
    // Runs last, so in the new column a difference from the old value turns yellow into pink.
    if ((column == THistoryColumn::Old || column == THistoryColumn::New) && oldVisible && newVisible
        && row.oldText != row.newText)
        colour = kHistoryPink;
    return colour;
}

QString HistoryCheckText(const QString& value)
{
    // The test is on the exact text, so "00" or "false" also gives the mark.
    return !value.isEmpty() && value != QLatin1String("0") ? QStringLiteral("v") : QString();
}

} // namespace zx
