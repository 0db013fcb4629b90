#pragma once

#include "core/wire/JValue.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDataSet;

using THistoryRow = QHash<QString, TJValue>;

// The rows of one selection of the record's history window, values by
// column name (lower case); a null value is no entry.
struct THistoryRows {
    QSet<QString> columns;
    std::vector<THistoryRow> rows;

    bool hasColumn(const QString& name) const { return columns.contains(name.toLower()); }
    // As the window shows it: empty for null.
    static QString text(const THistoryRow& row, const QString& name);
    static TJValue value(const THistoryRow& row, const QString& name) { return row.value(name.toLower()); }
    // The rows whose column equals the value.
    THistoryRows where(const QString& column, const QString& value) const;
    // Every row of a loaded dataset.
    static THistoryRows of(TDataSet& data);
};

// A node of the operation tree. img: 0 a moment, 1 insertion, 2 change,
// 3 deletion; table_no: 0 the main table, i the i-th child table, -1 a moment.
struct THistoryNode {
    int id = 0;
    QString name;
    int img = 0;
    int parent_id = 0;
    QDateTime tm;
    int table_no = 0;
    qint64 rec_id = 0;
    qint64 user_id = 0;
    double sort_fld = 0;
};

enum THistoryImage { hiMoment = 0, hiInsert = 1, hiChange = 2, hiDelete = 3 };

// The nodes of one table of the window: its caption (for a child table the
// node reads "caption [id]"), its current rows and its history rows.
struct THistoryTableRows {
    QString caption;
    THistoryRows current;
    THistoryRows history;
};

class THistoryTree {
public:
    std::vector<THistoryNode> nodes;

    // Without child tables: the insertion, then every history row, top level.
    void buildFlat(const THistoryTableRows& main);
    // With child tables: moments of (time, user) with the operations of the
    // main record and of every line of the child tables under them.
    void buildMoments(const THistoryTableRows& main, const std::vector<THistoryTableRows>& children);

    // The ids of the nodes the filter shows, in tree order (parents first,
    // children by sort_fld), moments always.
    std::vector<int> visible(bool showIns, bool showChange, bool showDelete, bool mainTable,
                             const std::vector<bool>& childTables) const;
    const THistoryNode* node(int id) const;
    std::vector<const THistoryNode*> childrenOf(int parentId) const;

    // The filter text the toggles and table boxes make: empty for none.
    static QString filterText(bool showIns, bool showChange, bool showDelete, bool mainTable,
                              const std::vector<bool>& childTables);
    // Releasing the last of the three toggles presses the insertions' again.
    static void fixToggles(bool& showIns, bool& showChange, bool& showDelete);
    // The main table unchecked with no child table checked is checked again.
    static void fixTables(bool& mainTable, const std::vector<bool>& childTables);

    // A time as a day number with the day's fraction, the order of the tree.
    static double sortValue(const QDateTime& tm);

private:
    void addRecord(int tableNo, const QString& caption, const THistoryRows& current, const THistoryRows& history);
    int momentOf(const QDateTime& tm, qint64 userId, const QString& name);
    int add(THistoryNode node);
};

// One field of the grid, as the schema describes it.
struct THistoryField {
    QString name;
    QString caption;
    QString guiType;
    bool foreignKey = false;
};

struct THistoryGridRow {
    int id = 0;
    QString cpt, fld, guiType;
    QString oldText, newText, currentText;
    QString old_id, new_id, current_id;
};

// The grid of an operation: one row per shown field with the values the
// operation had. history: the operation's history row (null when none, as
// for a record never changed); current: the record's current row (null when
// it is gone or the operation is a deletion).
std::vector<THistoryGridRow> BuildHistoryGrid(const std::vector<THistoryField>& fields, bool document, int img,
                                              const THistoryRows& currentRows, const THistoryRow* current,
                                              const THistoryRows& historyRows, const THistoryRow* history);
// How the window writes a moment.
QString HistoryTimeText(const QDateTime& tm);
// The history row an operation node shows: for an insertion the record's
// first, for a change the one of the node's time and user, for a deletion
// the deleting one; -1 when there is none.
int HistoryRowOf(const THistoryNode& node, const THistoryRows& history);

// Which value column a cell is in.
enum class THistoryColumn { Caption, Old, New, Current };
// The colour of a cell that is neither focused nor selected; invalid when
// it keeps the grid's.
QColor HistoryCellColour(THistoryColumn column, const THistoryGridRow& row, bool oldVisible, bool newVisible,
                         bool currentVisible);
// How a check field's value reads: "v" for a value other than empty and "0".
QString HistoryCheckText(const QString& value);

} // namespace zx
