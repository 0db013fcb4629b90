// A record's change history without a server: the operation tree (flat, and
// moments joining the record's operations with those of its lines), the
// toggles and table boxes, the values an operation shows and their colours.

#include "analysis/history/HistoryModel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zx;

namespace {

// Builds small current and history row sets by hand, runs them through the tree builders and
// BuildHistoryGrid, and compares the outcome with literal expected lists. The row helpers make the
// input, shown() flattens a tree into tuples that can be compared whole, and field() picks one
// grid row out by name. The grid tests take a history row, found through HistoryRowOf where the
// choice itself is under test, build the grid from it and then ask for cell colours. The tests
// share nothing but constants, and the expected orders rely on these three times ascending.
const QDateTime kCreated(QDate(2026, 9, 1), QTime(9, 0));
const QDateTime kChanged(QDate(2026, 10, 5), QTime(14, 30));
const QDateTime kDeleted(QDate(2026, 11, 2), QTime(8, 15));
constexpr qint64 kAdmin = 1, kIvanov = 2;

// Keys are stored in lower case, so a test may write isLocked or old_isLocked as the column lists
// do. A null value leaves its key out altogether, which is how these rows express an SQL null.
THistoryRow row(std::initializer_list<std::pair<const char*, TJValue>> values)
{
    THistoryRow r;
    for (const auto& [name, value] : values)
        if (!value.isNull())
            r.insert(QString::fromLatin1(name).toLower(), value);
    return r;
}

// The column set is given apart from the rows, so a column can exist while no row has a value for
// it, or while there are no rows at all. The grid tests depend on that difference: a field without
// a column is dropped, a field without a value still gets its row.
THistoryRows rows(const QStringList& columns, std::vector<THistoryRow> list)
{
    THistoryRows r;
    for (const QString& c : columns)
        r.columns.insert(c.toLower());
    r.rows = std::move(list);
    return r;
}

// A reference takes three columns here: client_id is the id, cur_client_id_ the client's present
// name, and ins_client_id_ the name it had when the record was inserted.
const QStringList kCurrentColumns = {"id", "sys_ins", "sys_user_id", "sys_user", "name", "client_id", "cur_client_id_",
                                     "ins_client_id_", "isLocked"};
// For a field there is an old_, a new_ and a ch_ column, the last being the changed flag.
// References add the names of that time with a trailing underscore, such as old_client_id_. The
// sys_ columns repeat the record's creation, so a history row can stand in for a current row that
// is gone.
const QStringList kHistoryColumns = {"id",       "rec_id",   "sys_ins",         "sys_user_id",   "sys_user",
                                     "tm",       "user_id",  "user_",           "isDeleted",     "old_name",
                                     "new_name", "ch_name",  "old_client_id",   "new_client_id", "ch_client_id",
                                     "old_client_id_", "new_client_id_", "ins_client_id_", "old_isLocked",
                                     "new_isLocked", "ch_isLocked"};

// The creator is fixed to kAdmin. Passing another creation time moves the record's insertion to
// another moment, as the fixture does for event 13.
THistoryRow current(qint64 id, const QDateTime& created = kCreated)
{
    return row({{"id", TJValue(id)},
                {"sys_ins", TJValue::fromDateTime(created)},
                {"sys_user_id", TJValue(kAdmin)},
                {"sys_user", TJValue(QStringLiteral("Администратор"))}});
}

// sys_ins and sys_user describe the creation of the record, tm and user_ this operation on it. Any
// user other than kAdmin gets the name Иванов. The row becomes a deletion through the deleted flag
// alone, not through its time: a row at kDeleted without the flag is an ordinary change.
THistoryRow change(qint64 recId, const QDateTime& tm, qint64 user, bool deleted = false,
                   const QDateTime& created = kCreated)
{
    return row({{"rec_id", TJValue(recId)},
                {"sys_ins", TJValue::fromDateTime(created)},
                {"sys_user_id", TJValue(kAdmin)},
                {"sys_user", TJValue(QStringLiteral("Администратор"))},
                {"tm", TJValue::fromDateTime(tm)},
                {"user_id", TJValue(user)},
                {"user_", TJValue(user == kAdmin ? QStringLiteral("Администратор") : QStringLiteral("Иванов"))},
                {"isDeleted", TJValue(deleted ? 1 : 0)}});
}

// The time goes through HistoryTimeText, so the expectations hold whatever format that function
// uses; what is pinned down here is the separator and the order of time and user.
QString nameAt(const QDateTime& tm, const char* user)
{
    return HistoryTimeText(tm) + QStringLiteral(" - ") + QString::fromUtf8(user);
}

// The tree's (depth, name, img) in the order it is shown.
std::vector<std::tuple<int, QString, int>> shown(const THistoryTree& tree, bool ins = true, bool change = true,
                                                 bool del = true, bool main = true, std::vector<bool> tables = {})
{
    // Depth comes from parent_id, where 0 means a top node. The default empty tables list suits
    // trees without line tables; with them, one flag is passed for each table.
    std::vector<std::tuple<int, QString, int>> out;
    for (int id : tree.visible(ins, change, del, main, tables)) {
        const THistoryNode* n = tree.node(id);
        out.emplace_back(n->parent_id == 0 ? 0 : 1, n->name, n->img);
    }
    return out;
}

using Shown = std::vector<std::tuple<int, QString, int>>;

// Three operations come from one current row and two history rows: the insertion is read from
// sys_ins and sys_user, the other two from tm and user_. The row at kDeleted has no deleted flag,
// hence hiChange. Node ids count from 1, so node(1) is the insertion.
TEST(HistoryTree, AFlatListStartsWithTheRecordsCreationAndGoesOnByChange)
{
    THistoryTableRows main;
    main.current = rows(kCurrentColumns, {current(7)});
    main.history = rows(kHistoryColumns, {change(7, kChanged, kIvanov), change(7, kDeleted, kAdmin)});
    THistoryTree tree;
    tree.buildFlat(main);
    EXPECT_EQ(shown(tree), (Shown{{0, nameAt(kCreated, "Администратор"), hiInsert},
                                  {0, nameAt(kChanged, "Иванов"), hiChange},
                                  {0, nameAt(kDeleted, "Администратор"), hiChange}}));
    EXPECT_EQ(tree.node(1)->user_id, kAdmin);
    EXPECT_EQ(tree.node(1)->rec_id, 7);
    EXPECT_EQ(tree.node(2)->user_id, kIvanov);
}

// The current set has columns but no rows, so the insertion has to come from the sys_ columns of
// the history. Two history rows still give one insertion, not two. The last row has its flag set
// and therefore becomes hiDelete.
TEST(HistoryTree, ADeletedRecordTakesItsCreationFromTheHistory)
{
    THistoryTableRows main;
    main.current = rows(kCurrentColumns, {});
    main.history = rows(kHistoryColumns, {change(9, kChanged, kIvanov), change(9, kDeleted, kAdmin, true)});
    THistoryTree tree;
    tree.buildFlat(main);
    EXPECT_EQ(shown(tree), (Shown{{0, nameAt(kCreated, "Администратор"), hiInsert},
                                  {0, nameAt(kChanged, "Иванов"), hiChange},
                                  {0, nameAt(kDeleted, "Администратор"), hiDelete}}));
    EXPECT_EQ(tree.node(1)->rec_id, 9) << "the history row's rec_id";
}

// The row has an id and nothing else. The record still gets its insertion node, with a question
// mark for the time and another for the user, rather than being skipped.
TEST(HistoryTree, UnknownPartsOfANameReadAsQuestionMarks)
{
    THistoryTableRows main;
    main.current = rows(kCurrentColumns, {row({{"id", TJValue(qint64(3))}})});
    THistoryTree tree;
    tree.buildFlat(main);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].name, QStringLiteral("? - ?"));
}

// The second build is given one line table that is itself empty: a table without rows must not
// leave a bare moment behind.
TEST(HistoryTree, NothingLoadedMakesNoNodes)
{
    THistoryTree tree;
    tree.buildFlat({});
    EXPECT_TRUE(tree.nodes.empty());
    tree.buildMoments({}, {THistoryTableRows{}});
    EXPECT_TRUE(tree.nodes.empty());
}

// A model with events: created together; a change of the model and of an
// event in one save; an event deleted and another added later.
struct MomentsFixture {
    // Event 11 lives through creation and change, event 12 is created and later deleted, and event
    // 13 is created at kDeleted by the same user who deletes 12. That last coincidence puts an
    // insertion and a deletion into one moment.
    THistoryTableRows model, events;
    THistoryTree tree;
    MomentsFixture()
    {
        model.caption = QStringLiteral("Модели ТА");
        model.current = rows(kCurrentColumns, {current(5)});
        model.history = rows(kHistoryColumns, {change(5, kChanged, kIvanov)});
        events.caption = QStringLiteral("События");
        events.current = rows(kCurrentColumns, {current(11), current(13, kDeleted)});
        // Event 12 is gone: its creation comes from its history rows.
        events.history = rows(kHistoryColumns, {change(11, kChanged, kIvanov), change(12, kDeleted, kAdmin, true)});
        tree.buildMoments(model, {events});
    }
};

// Within a moment the operations go by table first and kind second, not by record id: event 13's
// insertion precedes event 12's deletion. The main table shows its bare caption, while a line adds
// its record id in brackets because several lines can share a caption.
TEST(HistoryTree, MomentsGatherTheOperationsOfOneTimeAndUserMainTableFirst)
{
    MomentsFixture f;
    EXPECT_EQ(shown(f.tree), (Shown{{0, nameAt(kCreated, "Администратор"), hiMoment},
                                    {1, QStringLiteral("Модели ТА"), hiInsert},
                                    {1, QStringLiteral("События [11]"), hiInsert},
                                    {1, QStringLiteral("События [12]"), hiInsert},
                                    {0, nameAt(kChanged, "Иванов"), hiMoment},
                                    {1, QStringLiteral("Модели ТА"), hiChange},
                                    {1, QStringLiteral("События [11]"), hiChange},
                                    {0, nameAt(kDeleted, "Администратор"), hiMoment},
                                    {1, QStringLiteral("События [13]"), hiInsert},
                                    {1, QStringLiteral("События [12]"), hiDelete}}));
    // The main table is number 0 and the events are number 1, so the deletion of event 12 sorts at
    // 1 * 10 + 3 = 13 and its insertion at 11. Moments carry -1, which keeps them clear of filters
    // such as table_no <> 0.
    for (const THistoryNode& n : f.tree.nodes)
        if (n.img == hiMoment)
            EXPECT_EQ(n.table_no, -1);
        else
            EXPECT_DOUBLE_EQ(n.sort_fld, n.table_no * 10 + n.img);
}

// The record is created by kAdmin and changed by kIvanov at the very same time. Grouping by time
// alone would give one moment here, so the user must be part of the key.
TEST(HistoryTree, AMomentOfTheSameTimeButAnotherUserIsAnotherMoment)
{
    THistoryTableRows main;
    main.caption = QStringLiteral("Клиенты");
    main.current = rows(kCurrentColumns, {current(1)});
    main.history = rows(kHistoryColumns, {change(1, kCreated, kIvanov)});
    THistoryTree tree;
    tree.buildMoments(main, {});
    EXPECT_EQ(std::count_if(tree.nodes.begin(), tree.nodes.end(), [](const THistoryNode& n) { return n.img == hiMoment; }),
              2);
}

// The fixture holds seven operations: four insertions, two changes and one deletion. Two of them
// belong to the model and five to the events. Without insertions 7 - 4 = 3 remain, and without the
// model 7 - 2 = 5.
TEST(HistoryTree, TogglesAndTableBoxesFilterOperationsButKeepMoments)
{
    MomentsFixture f;
    struct Case {
        const char* what;
        bool ins, change, del, main, events;
        int operations;
        QString filter;
    } cases[] = {
        {"everything", true, true, true, true, true, 7, QString()},
        {"no insertions", false, true, true, true, true, 3, QStringLiteral("img <> 1")},
        {"changes only", false, true, false, true, true, 2, QStringLiteral("img <> 1 and img <> 3")},
        {"lines only", true, true, true, false, true, 5, QStringLiteral("table_no <> 0")},
        {"the model only", true, true, true, true, false, 2, QStringLiteral("table_no <> 1")},
    };
    for (const Case& c : cases) {
        const Shown s = shown(f.tree, c.ins, c.change, c.del, c.main, {c.events});
        // All three moments remain even when nothing under them passes. With changes only, the
        // first and the last moment have no visible operation left and are still listed.
        EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const auto& t) { return std::get<2>(t) == hiMoment; }), 3)
            << c.what;
        EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const auto& t) { return std::get<2>(t) != hiMoment; }),
                  c.operations)
            << c.what;
        // The filter text must describe the same choice as visible(): each switched-off kind or
        // table adds one condition, and with everything on the text is empty.
        EXPECT_EQ(THistoryTree::filterText(c.ins, c.change, c.del, c.main, {c.events}), c.filter) << c.what;
    }
}

// Switching everything off would leave no operations to show, so insertions, or the main table,
// come back on. A state with at least one switch on is left as it is, which the last two toggle
// cases and the second fixTables call check.
TEST(HistoryTree, ReleasingEveryToggleOrTableBringsBackTheFirst)
{
    struct Case {
        bool ins, change, del;
        bool insAfter;
    } toggles[] = {{false, false, false, true}, {false, true, false, false}, {false, false, true, false}};
    for (const Case& c : toggles) {
        bool ins = c.ins, change = c.change, del = c.del;
        THistoryTree::fixToggles(ins, change, del);
        EXPECT_EQ(ins, c.insAfter);
        EXPECT_EQ(change, c.change);
        EXPECT_EQ(del, c.del);
    }
    // fixTables changes its first argument in place and takes the line tables only as input, so
    // main is the one box it can turn back on. It has to be reset before the second call.
    bool main = false;
    THistoryTree::fixTables(main, {false, false});
    EXPECT_TRUE(main);
    main = false;
    THistoryTree::fixTables(main, {false, true});
    EXPECT_FALSE(main) << "a line table still shows";
}

// ---- The grid of an operation.

const std::vector<THistoryField> kFields = {
    {"id", "Код", "", false},
    {"name", "Наименование", "", false},
    {"client_id", "Клиент", "", true},
    {"isLocked", "Заблокирован", "check", false},
    {"sys_ins", "Создано", "", false},
    {"note", "", "", false},         // no caption: not shown
    {"missing", "Нет в выборке", "", false},  // no column: not shown
};

// Takes the row by value, so the result of current() or change() is extended as a copy. Null
// values are left out just as in row().
THistoryRow withValues(THistoryRow r, std::initializer_list<std::pair<const char*, TJValue>> values)
{
    for (const auto& [name, value] : values)
        if (!value.isNull())
            r.insert(QString::fromLatin1(name).toLower(), value);
    return r;
}

// The pointer leads into the given vector and is valid until that vector is changed or reassigned.
// The result is null when the grid has no such row, and the callers dereference it at once, so ask
// for fields the grid is known to hold.
const THistoryGridRow* field(const std::vector<THistoryGridRow>& grid, const char* name)
{
    for (const THistoryGridRow& r : grid)
        if (r.fld == QLatin1String(name))
            return &r;
    return nullptr;
}

// The name really changes, from Кофейня to Кафе, while the client keeps id 2 and was merely
// renamed later. One history row thus covers both colours: pink for another value, yellow for the
// same record under another name.
TEST(HistoryGrid, AChangeShowsOldAndNewAndAnUntouchedFieldKeepsItsOldValue)
{
    const THistoryRows cur = rows(kCurrentColumns, {withValues(current(7), {{"name", TJValue(QStringLiteral("Кафе"))},
                                                                            {"client_id", TJValue(qint64(2))},
                                                                            {"cur_client_id_", TJValue(QStringLiteral("Ромашка-Плюс"))},
                                                                            {"isLocked", TJValue(1)}})});
    const THistoryRows hist = rows(
        kHistoryColumns,
        {withValues(change(7, kChanged, kIvanov), {{"old_name", TJValue(QStringLiteral("Кофейня"))},
                                                   {"new_name", TJValue(QStringLiteral("Кафе"))},
                                                   {"ch_name", TJValue(1)},
                                                   {"old_client_id", TJValue(qint64(2))},
                                                   {"new_client_id", TJValue(qint64(2))},
                                                   {"old_client_id_", TJValue(QStringLiteral("Ромашка"))},
                                                   {"new_client_id_", TJValue(QStringLiteral("Ромашка"))},
                                                   {"ch_client_id", TJValue(0)},
                                                   {"old_isLocked", TJValue(0)},
                                                   {"new_isLocked", TJValue(1)},
                                                   {"ch_isLocked", TJValue(1)}})});
    // The row pointers are elements of the row sets passed beside them: the set tells which
    // columns exist, the row supplies the values.
    const auto grid = BuildHistoryGrid(kFields, false, hiChange, cur, &cur.rows[0], hist, &hist.rows[0]);
    ASSERT_EQ(grid.size(), 3u) << "id, sys_ins, an empty caption and a field without a column are left out";
    const THistoryGridRow* name = field(grid, "name");
    EXPECT_EQ(name->oldText, QStringLiteral("Кофейня"));
    EXPECT_EQ(name->newText, QStringLiteral("Кафе"));
    EXPECT_EQ(name->currentText, QStringLiteral("Кафе"));
    EXPECT_EQ(name->id, 2) << "the field's index + 1";
    const THistoryGridRow* client = field(grid, "client_id");
    EXPECT_EQ(client->oldText, QStringLiteral("Ромашка")) << "the name it had then";
    EXPECT_EQ(client->newText, client->oldText);
    EXPECT_EQ(client->new_id, QStringLiteral("2"));
    EXPECT_EQ(client->currentText, QStringLiteral("Ромашка-Плюс"));
    EXPECT_EQ(client->current_id, QStringLiteral("2"));
    // A plain value has no ids, so the colouring can compare nothing but its texts. For a
    // reference, equal ids with different texts mean a renaming, and different ids mean another
    // record.
    EXPECT_TRUE(name->current_id.isEmpty()) << "ids only for references";

    // The client renamed since: its present name in light yellow; the
    // changed name pink between old and new.
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Current, *client, true, true, true), QColor(238, 238, 119));
    EXPECT_EQ(HistoryCellColour(THistoryColumn::New, *client, true, true, true), QColor(238, 238, 119));
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::Old, *client, true, true, true).isValid());
    // The three flags say whether the old, the new and the current column are visible, in that
    // order. The new name equals the present one, so New is pink here because of Old, and Current
    // stays uncoloured.
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Old, *name, true, true, true), QColor(255, 170, 170));
    EXPECT_EQ(HistoryCellColour(THistoryColumn::New, *name, true, true, true), QColor(255, 170, 170));
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::Current, *name, true, true, true).isValid());
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::Caption, *name, true, true, true).isValid());
}

// Covers both sources of the entered values. With a later change they come from that change's old_
// columns, since the current row may hold something newer; without one the current row itself is
// what was entered.
TEST(HistoryGrid, AnInsertionShowsWhatWasEnteredFromTheFirstChangeOrTheRecord)
{
    const THistoryRows cur = rows(kCurrentColumns, {withValues(current(7), {{"name", TJValue(QStringLiteral("Кафе"))},
                                                                            {"client_id", TJValue(qint64(2))},
                                                                            {"cur_client_id_", TJValue(QStringLiteral("Ромашка-Плюс"))},
                                                                            {"ins_client_id_", TJValue(QStringLiteral("Ромашка"))}})});
    // Changed since: what was entered is the first change's old values.
    const THistoryRows hist = rows(kHistoryColumns, {withValues(change(7, kChanged, kIvanov),
                                                                {{"old_name", TJValue(QStringLiteral("Кофейня"))},
                                                                 {"old_client_id", TJValue(qint64(3))},
                                                                 {"ins_client_id_", TJValue(QStringLiteral("Ландыш"))}})});
    // An insertion node needs only its record id to find its history row; time and user stay
    // unset, because the row sought is a later change and would not match them.
    THistoryNode ins;
    ins.img = hiInsert;
    ins.rec_id = 7;
    ASSERT_EQ(HistoryRowOf(ins, hist), 0);
    auto grid = BuildHistoryGrid(kFields, false, hiInsert, cur, &cur.rows[0], hist, &hist.rows[0]);
    EXPECT_EQ(field(grid, "name")->newText, QStringLiteral("Кофейня"));
    // Both row sets have an ins_client_id_, and the one from the history row wins: Ландыш, not
    // Ромашка. It belongs to the old id 3, while the current row's name belongs to id 2.
    EXPECT_EQ(field(grid, "client_id")->newText, QStringLiteral("Ландыш"));
    EXPECT_EQ(field(grid, "client_id")->new_id, QStringLiteral("3"));
    EXPECT_TRUE(field(grid, "name")->oldText.isEmpty());
    // The ids are 3 and 2, so this is another record and not a renaming. The old column is passed
    // as hidden, as an insertion has no old values.
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Current, *field(grid, "client_id"), false, true, true),
              QColor(255, 170, 170))
        << "another record now";

    // Never changed: the record as it is, the reference named as it was
    // at the insertion; the current column agrees but for the renaming.
    const THistoryRows none = rows(kHistoryColumns, {});
    // A null history row means that the record was never changed. Assigning to grid replaces its
    // rows, so each field is looked up afresh below instead of keeping a pointer from the first
    // half.
    grid = BuildHistoryGrid(kFields, false, hiInsert, cur, &cur.rows[0], none, nullptr);
    EXPECT_EQ(field(grid, "name")->newText, QStringLiteral("Кафе"));
    EXPECT_EQ(field(grid, "name")->currentText, QStringLiteral("Кафе"));
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::Current, *field(grid, "name"), false, true, true).isValid());
    EXPECT_EQ(field(grid, "client_id")->newText, QStringLiteral("Ромашка"));
    EXPECT_EQ(field(grid, "client_id")->new_id, QStringLiteral("2"));
    // Both ids are 2 now and only the names differ, Ромашка against Ромашка-Плюс, so the same cell
    // that was pink above turns yellow.
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Current, *field(grid, "client_id"), false, true, true),
              QColor(238, 238, 119));
}

// The record has two history rows with different old names, A and B. Getting B proves that the
// deleting row was used and not the first one of the record.
TEST(HistoryGrid, ADeletionShowsTheOldValuesOnly)
{
    const THistoryRows cur = rows(kCurrentColumns, {});
    const THistoryRows hist = rows(
        kHistoryColumns, {withValues(change(9, kChanged, kIvanov), {{"old_name", TJValue(QStringLiteral("A"))},
                                                                    {"new_name", TJValue(QStringLiteral("B"))},
                                                                    {"ch_name", TJValue(1)}}),
                          withValues(change(9, kDeleted, kAdmin, true), {{"old_name", TJValue(QStringLiteral("B"))}})});
    THistoryNode del;
    del.img = hiDelete;
    del.rec_id = 9;
    const int at = HistoryRowOf(del, hist);
    // This must be fatal: HistoryRowOf returns -1 when it finds nothing, and size_t(-1) used as an
    // index below would read far outside the rows.
    ASSERT_EQ(at, 1);
    const auto grid = BuildHistoryGrid(kFields, false, hiDelete, cur, nullptr, hist, &hist.rows[size_t(at)]);
    EXPECT_EQ(field(grid, "name")->oldText, QStringLiteral("B"));
    EXPECT_TRUE(field(grid, "name")->newText.isEmpty());
    EXPECT_TRUE(field(grid, "name")->currentText.isEmpty());
}

// Row 0 has the right record and time but another user, row 2 the right time and user but another
// record. Only row 1 matches on all three, so dropping any one of the comparisons of record or
// user would show up here.
TEST(HistoryGrid, TheHistoryRowOfAChangeIsTheOneOfItsTimeAndUser)
{
    const THistoryRows hist = rows(kHistoryColumns, {change(4, kChanged, kIvanov), change(4, kChanged, kAdmin),
                                                     change(5, kChanged, kAdmin)});
    THistoryNode n;
    n.img = hiChange;
    n.rec_id = 4;
    n.tm = kChanged;
    n.user_id = kAdmin;
    EXPECT_EQ(HistoryRowOf(n, hist), 1);
    n.tm = kDeleted;
    EXPECT_EQ(HistoryRowOf(n, hist), -1);
    // A deletion is looked up by the deleted flag, not by a matching change: record 4 has history
    // rows, yet none of them is a deletion, so the answer is -1.
    n.img = hiDelete;
    EXPECT_EQ(HistoryRowOf(n, hist), -1) << "no deleting row";
}

// The second argument marks the record as a document. With it, docNo is the one row left of five
// fields; without it there are four. The current row has a value for docNo alone, so the other
// rows appear because their columns exist, not because they are filled.
TEST(HistoryGrid, ADocumentLeavesItsDatesAndPostingErrorsOut)
{
    const std::vector<THistoryField> fields = {{"docNo", "Номер", "", false},
                                               {"docDate", "Дата", "", false},
                                               {"postingDt", "Проведён", "", false},
                                               {"actError", "Ошибки", "", false},
                                               {"attachment_count", "Вложения", "", false}};
    const THistoryRows cur = rows({"id", "docNo", "docDate", "postingDt", "actError", "attachment_count"},
                                  {row({{"id", TJValue(qint64(1))}, {"docNo", TJValue(QStringLiteral("ОЦ-1"))}})});
    const THistoryRows none = rows(kHistoryColumns, {});
    EXPECT_EQ(BuildHistoryGrid(fields, true, hiInsert, cur, &cur.rows[0], none, nullptr).size(), 1u);
    EXPECT_EQ(BuildHistoryGrid(fields, false, hiInsert, cur, &cur.rows[0], none, nullptr).size(), 4u);
}

// All three texts differ, so whatever stays uncoloured does so because of the hidden columns. A
// cell is compared only with a visible neighbour: with New hidden, Current is not compared with
// Old instead.
TEST(HistoryGrid, ColoursFollowTheVisibleColumns)
{
    THistoryGridRow r;
    r.oldText = QStringLiteral("1");
    r.newText = QStringLiteral("2");
    r.currentText = QStringLiteral("3");
    // Both ids empty: a plain value that differs is pink.
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Current, r, true, true, true), QColor(255, 170, 170));
    // Without the current column nothing compares new with current, and
    // old with new needs both.
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::New, r, false, true, false).isValid());
    EXPECT_FALSE(HistoryCellColour(THistoryColumn::Current, r, true, false, true).isValid());
    EXPECT_EQ(HistoryCellColour(THistoryColumn::Old, r, true, true, false), QColor(255, 170, 170));
}

// A zero and an absent value read alike, as empty text, so an unset flag cannot be told from a
// missing one in this form.
TEST(HistoryGrid, ACheckFieldReadsAsAMark)
{
    EXPECT_EQ(HistoryCheckText(QStringLiteral("1")), QStringLiteral("v"));
    EXPECT_EQ(HistoryCheckText(QStringLiteral("0")), QString());
    EXPECT_EQ(HistoryCheckText(QString()), QString());
}

} // namespace
