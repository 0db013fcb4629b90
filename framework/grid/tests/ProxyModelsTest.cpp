/*
 * Tests the tree, grouping and filter proxies over one DataSetModel while the dataset beneath them
 * changes. Edits go into the TDataSet and the model passes them on as signals; the tree and
 * grouping proxies have to follow without a reset where rows were added, removed, edited or moved,
 * so that views keep their current row. QAbstractItemModelTester watches the proxies in fatal
 * mode, so an inconsistent signal sequence stops the run even where no expectation looks. A long
 * random run compares proxies followed step by step with proxies built afresh.
 */
#include "framework/grid/CurrentRowSync.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/FieldFilterProxyModel.h"
#include "framework/grid/GroupingProxyModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemModelTester>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace zx;

namespace {

// One record to post. The strings are UTF-8 and not owned, so what they point to must live until
// the record is written; an empty parent means a Null parent_id.
struct Item {
    int id;
    std::optional<int> parent;
    const char* name;
    const char* kind;
    double qty;
};

// After the last row, or (inCursorsPlace) in the cursor's place.
void putItem(TDataSet& ds, const Item& item, bool inCursorsPlace)
{
    if (inCursorsPlace)
        ds.insert();
    else
        ds.append();
    ds.fieldByName("id")->setAsInteger(item.id);
    if (item.parent)
        ds.fieldByName("parent_id")->setAsInteger(*item.parent);
    ds.fieldByName("name")->setAsString(QString::fromUtf8(item.name));
    ds.fieldByName("kind")->setAsString(QString::fromUtf8(item.kind));
    ds.fieldByName("qty")->setAsFloat(item.qty);
    ds.post();
}

void addItem(TDataSet& ds, const Item& item)
{
    putItem(ds, item, false);
}

void insertItem(TDataSet& ds, const Item& item)
{
    putItem(ds, item, true);
}

// Shared dataset and model. ds is declared before model, and both before a derived class's
// proxies, so destruction runs from the watchers back to the data.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        // A hidden field gets no model column, which is why name is column 1 in these tests
        // although it is the third field. The proxies still find parent_id by its field name.
        ds.addField("parent_id", TFieldType::Integer)->setVisible(false);
        ds.addField("name", TFieldType::String, 50);
        ds.addField("kind", TFieldType::String, 20);
        ds.addField("qty", TFieldType::Float);
        ds.open();
    }

    void fill(std::initializer_list<Item> items)
    {
        for (const Item& item : items)
            addItem(ds, item);
        ds.first();
    }

    // Inserts, edits, deletes, reorders and reloads the dataset while the
    // testers watch every model over it.
    void churn()
    {
        // Parent 1 exists in the fixtures that hold a tree, so this row hangs under it there until
        // the next edit clears the parent and sends it to the top. That edit() reaches it because
        // posting leaves the cursor on the new record.
        addItem(ds, {50, 1, "новый", "z", 1});
        ds.edit();
        ds.fieldByName("parent_id")->clear();
        ds.post();
        ds.first();
        ds.edit();
        ds.fieldByName("name")->setAsString(QStringLiteral("правка"));
        ds.fieldByName("kind")->setAsString(QStringLiteral("q"));
        ds.post();
        ds.setRecNo(2);
        ds.edit();
        ds.fieldByName("qty")->setAsFloat(42);
        ds.post();
        ds.last();
        ds.deleteRecord();
        ds.setSortFields("name DESC");
        ds.setSortFields(QString());
        // Between disableControls() and enableControls() the watchers are not told of single
        // steps: they must cope with the whole content being replaced at once.
        ds.disableControls();
        ds.emptyTable();
        addItem(ds, {1, std::nullopt, "один", "a", 1});
        addItem(ds, {2, 1, "два", "a", 2});
        ds.enableControls();
        ds.first();
        ds.deleteRecord();
        // Reopening leaves the dataset empty, so each test that calls churn() can go on to expect
        // no rows.
        ds.close();
        ds.open();
    }

    TDataSet ds;
    DataSetModel model{&ds};
};

QStringList namesUnder(const QAbstractItemModel& m, const QModelIndex& parent, int column = 1)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out << m.index(r, column, parent).data().toString();
    return out;
}

// ---- The key/parent tree ----------------------------------------------------------------------

class TreeTest : public ProxyTest {
protected:
    // Records 5 to 8 carry the parents a tree cannot honour: 99 does not exist, 6 names itself,
    // and 7 and 8 name each other.
    void SetUp() override
    {
        ProxyTest::SetUp();
        fill({{1, std::nullopt, "корень", "a", 1},
              {2, 1, "ветка", "a", 2},
              {3, 1, "лист", "b", 3},
              {4, 2, "внук", "b", 4},
              {5, 99, "сирота", "c", 5},
              {6, 6, "сам себе", "c", 6},
              {7, 8, "цикл-7", "d", 7},
              {8, 7, "цикл-8", "d", 8}});
        tree.setSourceModel(&model);
        tree.setFields("id", "parent_id");
    }

    SelfRefTreeProxyModel tree;
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TreeTest, ParentsMakeTheTreeAndBadParentsMakeRoots)
{
    // Following parents up from 7 gives 8 and then 7 again, so 8, whose link would close the loop,
    // becomes the root and keeps 7 as its child. No record is lost from the tree.
    EXPECT_EQ(namesUnder(tree, {}), (QStringList{"корень", "сирота", "сам себе", "цикл-8"}));
    const QModelIndex root = tree.index(0, 0);
    EXPECT_EQ(namesUnder(tree, root), (QStringList{"ветка", "лист"}));
    EXPECT_EQ(namesUnder(tree, tree.index(0, 0, root)), (QStringList{"внук"}));
    EXPECT_EQ(namesUnder(tree, tree.index(3, 0)), (QStringList{"цикл-7"}));
    // Expand buttons only where there are children.
    EXPECT_TRUE(tree.hasChildren(root));
    EXPECT_FALSE(tree.hasChildren(tree.index(1, 0, root)));
    EXPECT_FALSE(tree.hasChildren(tree.index(1, 0)));
    EXPECT_TRUE(tree.flags(tree.index(1, 0, root)) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(tree.flags(root) & Qt::ItemNeverHasChildren);
}

TEST_F(TreeTest, LocateByKeyAndMapBothWays)
{
    const QModelIndex grandchild = tree.indexOfKey(TJValue(4));
    ASSERT_TRUE(grandchild.isValid());
    EXPECT_EQ(grandchild.siblingAtColumn(1).data().toString(), QStringLiteral("внук"));
    EXPECT_EQ(grandchild.parent().siblingAtColumn(1).data().toString(), QStringLiteral("ветка"));
    EXPECT_EQ(tree.mapToSource(grandchild).row(), 3);
    EXPECT_EQ(tree.mapFromSource(model.index(3, 2)), grandchild.siblingAtColumn(2));
    // 99 occurs as a parent but no record has it as its key; a Null key matches nothing either.
    EXPECT_FALSE(tree.indexOfKey(TJValue(99)).isValid());
    EXPECT_FALSE(tree.indexOfKey(TJValue()).isValid());
}

TEST_F(TreeTest, ANewParentMovesTheRowAndOtherEditsChangeOneRow)
{
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    ds.setRecNo(4);
    ds.edit();
    ds.fieldByName("qty")->setAsFloat(40);
    ds.post();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    // The last signal's top-left index is the row itself, found under its parent, not its flat
    // source position.
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>(), tree.indexOfKey(TJValue(4)));

    ds.setRecNo(5);
    ds.edit();
    ds.fieldByName("parent_id")->setAsInteger(3);
    ds.post();
    EXPECT_EQ(tree.indexOfKey(TJValue(5)).parent(), tree.indexOfKey(TJValue(3)));
    EXPECT_TRUE(tree.hasChildren(tree.indexOfKey(TJValue(3))));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TreeTest, InsertsDeletesAndNewParentsFollowRowByRow)
{
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&tree, &QAbstractItemModel::rowsMoved);
    // Posted with its parent, the new record moves under it.
    addItem(ds, {9, 3, "новый лист", "e", 9});
    EXPECT_EQ(tree.indexOfKey(TJValue(9)).parent(), tree.indexOfKey(TJValue(3)));
    // An orphan finds its parent when the parent arrives.
    addItem(ds, {99, std::nullopt, "найденный", "e", 0});
    EXPECT_EQ(tree.indexOfKey(TJValue(5)).parent(), tree.indexOfKey(TJValue(99)));
    // The children of a deleted record become roots; its subtree stays whole.
    ASSERT_TRUE(ds.locate("id", TJValue(2)));
    // Record 4 was under 2. With 2 gone its parent no longer exists, so it moves to the top, where
    // roots keep dataset order: 1, 4, 6, 8, 99.
    ds.deleteRecord();
    EXPECT_FALSE(tree.indexOfKey(TJValue(4)).parent().isValid());
    EXPECT_EQ(namesUnder(tree, {}), (QStringList{"корень", "внук", "сам себе", "цикл-8", "найденный"}));
    EXPECT_EQ(namesUnder(tree, tree.index(0, 0)), (QStringList{"лист"}));
    EXPECT_EQ(namesUnder(tree, tree.indexOfKey(TJValue(3))), (QStringList{"новый лист"}));
    // Deleting a record with a subtree takes only that record away.
    ASSERT_TRUE(ds.locate("id", TJValue(1)));
    ds.deleteRecord();
    EXPECT_EQ(namesUnder(tree, {}), (QStringList{"лист", "внук", "сам себе", "цикл-8", "найденный"}));
    EXPECT_EQ(resets.count(), 0);
    // Two appends and two deletes account for the inserted and removed rows. Records that change
    // parent along the way, 9, 5, 4 and 3, must be reported as moves, because a removal followed
    // by an insert would cost a view its selection there.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_GE(moved.count(), 3);
}

TEST_F(TreeTest, AParentTakenFromTheOwnSubtreeIsCutWhereTheLoopCloses)
{
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    // A selection model keeps its current index through moves but loses it on a reset, so it shows
    // which of the two happened.
    QItemSelectionModel selection(&tree);
    selection.setCurrentIndex(tree.indexOfKey(TJValue(1)), QItemSelectionModel::SelectCurrent);
    ASSERT_TRUE(ds.locate("id", TJValue(1)));
    ds.edit();
    // The parents now run 1, 4, 2 and back to 1. The posted link of 1 is honoured and the one from
    // 2 to 1 is cut, which leaves 2 at the top with 4, 1 and 3 below it in that order.
    ds.fieldByName("parent_id")->setAsInteger(4);
    ds.post();
    EXPECT_EQ(namesUnder(tree, {}), (QStringList{"ветка", "сирота", "сам себе", "цикл-8"}));
    EXPECT_EQ(tree.indexOfKey(TJValue(1)).parent(), tree.indexOfKey(TJValue(4)));
    EXPECT_EQ(namesUnder(tree, tree.indexOfKey(TJValue(1))), (QStringList{"лист"}));
    // The record moved with its subtree and the view's current row on it.
    EXPECT_EQ(selection.currentIndex(), tree.indexOfKey(TJValue(1)));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TreeTest, ASecondOwnerOfAKeyTakesOverWhenTheFirstGoes)
{
    // Keys need not be unique: with two records of key 3, children go to the first in dataset
    // order.
    addItem(ds, {3, std::nullopt, "двойник", "e", 0});
    // The first record with key 3 keeps the grandchild-to-be.
    addItem(ds, {10, 3, "под тройкой", "e", 0});
    EXPECT_EQ(tree.indexOfKey(TJValue(10)).parent().siblingAtColumn(1).data().toString(), QStringLiteral("лист"));
    // Located by name, since key 3 would fit both.
    ASSERT_TRUE(ds.locate("name", TJValue(QStringLiteral("лист"))));
    ds.deleteRecord();
    EXPECT_EQ(tree.indexOfKey(TJValue(10)).parent().siblingAtColumn(1).data().toString(), QStringLiteral("двойник"));
}

TEST_F(TreeTest, StaysConsistentWhileTheDatasetChanges)
{
    churn();
    EXPECT_EQ(tree.rowCount(), 0);
}

// ---- Grouping ---------------------------------------------------------------------------------

class GroupingTest : public ProxyTest {
protected:
    // Three drinks and two snacks, and quantities of 10 three times and 2 twice, so grouping by
    // either column gives two groups of different size.
    void SetUp() override
    {
        ProxyTest::SetUp();
        fill({{1, std::nullopt, "Кофе", "напиток", 10},
              {2, std::nullopt, "Чай", "напиток", 2},
              {3, std::nullopt, "Батончик", "снэк", 10},
              {4, std::nullopt, "Вода", "напиток", 10},
              {5, std::nullopt, "Чипсы", "снэк", 2}});
        groups.setSourceModel(&model);
    }

    int column(const char* field) const { return model.columnOf(QString::fromUtf8(field)); }

    GroupingProxyModel groups;
    QAbstractItemModelTester tester{&groups, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(GroupingTest, WithoutGroupsTheRowsAreFlat)
{
    EXPECT_EQ(groups.rowCount(), 5);
    EXPECT_FALSE(groups.isGroup(groups.index(0, 0)));
    EXPECT_EQ(groups.mapToSource(groups.index(4, 1)), model.index(4, 1));
}

TEST_F(GroupingTest, GroupRowsShowTheValueAndTheCount)
{
    groups.setGroupColumns({column("kind")});
    ASSERT_EQ(groups.rowCount(), 2);
    const QModelIndex drinks = groups.index(0, 0);
    EXPECT_TRUE(groups.isGroup(drinks));
    EXPECT_EQ(drinks.data().toString(), QStringLiteral("напиток | Записей: 3"));
    EXPECT_EQ(groups.index(1, 0).data().toString(), QStringLiteral("снэк | Записей: 2"));
    EXPECT_FALSE(groups.index(0, 1).data().isValid());
    EXPECT_EQ(drinks.data(GroupingProxyModel::GroupCountRole).toInt(), 3);
    EXPECT_EQ(drinks.data(GroupingProxyModel::GroupValueRole).toString(), QStringLiteral("напиток"));
    // The rows keep the dataset's order inside their group.
    EXPECT_EQ(namesUnder(groups, drinks), (QStringList{"Кофе", "Чай", "Вода"}));
    // A group row stands for no record, so callers that map to the source must expect an invalid
    // index.
    EXPECT_FALSE(groups.mapToSource(drinks).isValid());
    // Source row 3 is Вода, the third drink, hence row 2 inside its group.
    EXPECT_EQ(groups.mapFromSource(model.index(3, 1)), groups.index(2, 1, drinks));
}

TEST_F(GroupingTest, NestedGroupsOrderNumbersByValue)
{
    // Чай goes from 2 to 9, which makes the quantities 2, 9 and 10; as text, 10 would come first.
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName("qty")->setAsFloat(9);
    ds.post();
    groups.setGroupColumns({column("qty"), column("kind")});
    // 9 before 10: by value, not by text.
    ASSERT_EQ(groups.rowCount(), 3);
    EXPECT_TRUE(groups.index(0, 0).data().toString().startsWith(QStringLiteral("2 | Записей: 1")));
    const QModelIndex ten = groups.index(2, 0);
    EXPECT_EQ(ten.data(GroupingProxyModel::GroupCountRole).toInt(), 3);
    ASSERT_EQ(groups.rowCount(ten), 2);
    EXPECT_EQ(groups.index(0, 0, ten).data().toString(), QStringLiteral("напиток | Записей: 2"));
    EXPECT_EQ(groups.index(0, 0, ten).data(GroupingProxyModel::GroupLevelRole).toInt(), 1);
    EXPECT_EQ(namesUnder(groups, groups.index(1, 0, ten)), (QStringList{"Батончик"}));
    // Three quantity groups, and four kind groups inside them: one each under 2 and 9, two under
    // 10.
    EXPECT_EQ(groups.groupIndexes().size(), 3 + 4);
}

TEST_F(GroupingTest, TextGroupsAreOrderedWithoutRegardToCase)
{
    addItem(ds, {6, std::nullopt, "Квас", "Морс", 1});
    addItem(ds, {7, std::nullopt, "Лёд", "лёд", 1});
    groups.setGroupColumns({column("kind")});
    QStringList values;
    for (int r = 0; r < groups.rowCount(); ++r)
        values << groups.index(r, 0).data(GroupingProxyModel::GroupValueRole).toString();
    // By character code the capital М would come before the small л; without case, л precedes м.
    EXPECT_EQ(values, (QStringList{"лёд", "Морс", "напиток", "снэк"}));
}

TEST_F(GroupingTest, TheCountUsesThousandsGrouping)
{
    // Keeps the 1200 appends from being announced to the tester one by one.
    ds.disableControls();
    for (int i = 0; i < 1200; ++i)
        addItem(ds, {100 + i, std::nullopt, "x", "много", 1});
    ds.enableControls();
    groups.setGroupColumns({column("kind")});
    const QModelIndex many = groups.index(0, 0);
    EXPECT_EQ(many.data().toString(),
              QStringLiteral("много | Записей: ") + FormatFloat(QStringLiteral("###,###,##0"), 1200));
    EXPECT_EQ(groups.rowCount(many), 1200);
}

TEST_F(GroupingTest, AnEditOutsideTheGroupedColumnsChangesOneRow)
{
    groups.setGroupColumns({column("kind")});
    QSignalSpy resets(&groups, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&groups, &QAbstractItemModel::dataChanged);
    ds.setRecNo(3);
    ds.edit();
    ds.fieldByName("name")->setAsString(QStringLiteral("Вафли"));
    ds.post();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>(), groups.index(0, 0, groups.index(1, 0)));

    // The cursor is still on record 3. A changed kind moves the row between groups and changes
    // both counts, again without a reset.
    ds.edit();
    ds.fieldByName("kind")->setAsString(QStringLiteral("напиток"));
    ds.post();
    ASSERT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral("напиток | Записей: 4"));
    EXPECT_EQ(groups.index(1, 0).data().toString(), QStringLiteral("снэк | Записей: 1"));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(GroupingTest, InsertsAndDeletesFollowTheGroupsRowByRow)
{
    groups.setGroupColumns({column("kind")});
    QSignalSpy resets(&groups, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&groups, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&groups, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&groups, &QAbstractItemModel::dataChanged);
    addItem(ds, {6, std::nullopt, "Сок", "напиток", 3});
    ASSERT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral("напиток | Записей: 4"));
    EXPECT_EQ(namesUnder(groups, groups.index(0, 0)), (QStringList{"Кофе", "Чай", "Вода", "Сок"}));
    // A new row under a group alters the count in the group's own text, so the group row needs a
    // dataChanged of its own. Its place among the signals is left open, hence the scan over all of
    // them.
    bool countShown = false;
    for (const auto& args : changed)
        countShown = countShown || args.at(0).value<QModelIndex>() == groups.index(0, 0);
    EXPECT_TRUE(countShown);
    // A new value makes its group in its sorted place.
    addItem(ds, {7, std::nullopt, "Пломбир", "десерт", 1});
    ASSERT_EQ(groups.rowCount(), 3);
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral("десерт | Записей: 1"));
    // The last row of a group takes the group with it.
    ds.last();
    ds.deleteRecord();
    ASSERT_EQ(groups.rowCount(), 2);
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(namesUnder(groups, groups.index(0, 0)), (QStringList{"Чай", "Вода", "Сок"}));
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral("напиток | Записей: 3"));
    EXPECT_EQ(groups.mapFromSource(model.index(0, 1)), groups.index(0, 1, groups.index(0, 0)));
    EXPECT_EQ(resets.count(), 0);
    // Lower bounds, because group rows that appear and vanish are reported as well.
    EXPECT_GE(inserted.count(), 2);
    EXPECT_GE(removed.count(), 2);
}

// Rows as a view walks them: each row's first-column text, leaves by name.
QStringList dumpGroups(const QAbstractItemModel& m, const QModelIndex& parent = {}, const QString& indent = {})
{
    // Depth is written as leading spaces, so equal rows nested differently give different lists.
    // That lets one comparison cover the whole shape, and it works on the key tree or a flat model
    // too.
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex at = m.index(r, 0, parent);
        if (m.hasChildren(at)) {
            out << indent + at.data().toString();
            out += dumpGroups(m, at, indent + QLatin1Char(' '));
        } else {
            out << indent + m.index(r, 1, parent).data().toString();
        }
    }
    return out;
}

TEST_F(GroupingTest, ARegroupedRowMovesWithTheViewsCurrentRowAndNestedGroupsFollow)
{
    groups.setGroupColumns({column("kind"), column("qty")});
    QItemSelectionModel selection(&groups);
    // Ties the dataset's cursor to the view's current row: the locate() below must already show up
    // in the selection.
    CurrentRowSync sync(&model, &selection);
    QSignalSpy resets(&groups, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(ds.locate("name", TJValue(QStringLiteral("Чай"))));
    // A persistent index follows its row through moves and turns invalid on a removal, so it tells
    // a true move from a remove and insert.
    const QPersistentModelIndex tea = selection.currentIndex();
    ASSERT_TRUE(tea.isValid());
    // Typing leaves the row where it is; the post moves it into a new
    // chain of groups, and the group it leaves empty goes.
    ds.edit();
    ds.fieldByName("kind")->setAsString(QStringLiteral("вода"));
    EXPECT_EQ(groups.rowCount(), 2);
    ds.post();
    EXPECT_EQ(resets.count(), 0);
    // Чай was alone under напиток and 2, so that inner group vanishes, while вода and its own 2
    // are created ahead of напиток.
    EXPECT_EQ(dumpGroups(groups), (QStringList{"вода | Записей: 1", " 2 | Записей: 1", "  Чай",
                                              "напиток | Записей: 2", " 10 | Записей: 2", "  Кофе", "  Вода",
                                              "снэк | Записей: 2", " 2 | Записей: 1", "  Чипсы",
                                              " 10 | Записей: 1", "  Батончик"}));
    EXPECT_TRUE(tea.isValid());
    EXPECT_EQ(selection.currentIndex(), QModelIndex(tea));
    EXPECT_EQ(tea.sibling(tea.row(), 1).data().toString(), QStringLiteral("Чай"));
    EXPECT_EQ(ds.fieldByName("name")->asString(), QStringLiteral("Чай"));
    // Deleting the current record through the grouped view keeps the view
    // and the cursor on one record.
    ds.deleteRecord();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(groups.rowCount(), 2);
    // Model rows count from 0 and record numbers from 1.
    EXPECT_EQ(sync.sourceRow(selection.currentIndex()), ds.recNo() - 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(GroupingTest, ReadingTheDatasetDirectlyGroupsAsTheShownTextsDo)
{
    // Values shown alike share a group: floats rounded by the display
    // format, Null and an empty text.
    ds.fieldByName("qty")->setDisplayFormat("0");
    // Under the format "0", 10.2 shows as 10 and 2.4 as 2, so these rows must join the groups of
    // the exact values.
    addItem(ds, {6, std::nullopt, "Морс", "напиток", 10.2});
    addItem(ds, {7, std::nullopt, "Без вида", "", 2.4});
    addItem(ds, {8, std::nullopt, "Пусто", "", 2});
    // The cursor is on record 8, posted last; its kind and quantity become Null.
    ds.edit();
    ds.fieldByName("kind")->clear();
    ds.fieldByName("qty")->clear();
    ds.post();
    // Behind the identity proxy the source is no longer a DataSetModel, so this second grouping
    // has nothing but the model's data to work from. Both must arrive at the same groups for each
    // set of columns.
    QIdentityProxyModel plain;
    plain.setSourceModel(&model);
    GroupingProxyModel throughTexts;
    throughTexts.setSourceModel(&plain);
    const QList<QList<int>> cases = {{column("kind")}, {column("qty")}, {column("qty"), column("kind")},
                                     {column("name")}, {column("id")}};
    for (const auto& columns : cases) {
        groups.setGroupColumns(columns);
        throughTexts.setGroupColumns(columns);
        EXPECT_EQ(dumpGroups(groups), dumpGroups(throughTexts));
    }
    groups.setGroupColumns({column("qty")});
    // Null is shown as empty text and sorts first. The 2 group holds records 2, 5 and 7, the 10
    // group 1, 3, 4 and 6.
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral(" | Записей: 1"));
    EXPECT_EQ(groups.index(1, 0).data().toString(), QStringLiteral("2 | Записей: 3"));
    EXPECT_EQ(groups.index(2, 0).data().toString(), QStringLiteral("10 | Записей: 4"));
}

TEST_F(GroupingTest, StaysConsistentWhileTheDatasetChanges)
{
    groups.setGroupColumns({column("kind"), column("qty")});
    churn();
    EXPECT_EQ(groups.rowCount(), 0);
    groups.setGroupColumns({});
    EXPECT_EQ(groups.rowCount(), 0);
}

// Many random appends, inserts in the middle, deletes, edits, bulk changes
// and reorders: after each, the proxies followed row by row equal proxies
// laid out afresh, and the testers saw every step.
TEST_F(ProxyTest, FollowingRowByRowEndsWhereALayoutFromScratchDoes)
{
    fill({{1, std::nullopt, "a", "x", 1}, {2, 1, "b", "y", 2}, {3, 2, "c", "x", 1}});
    SelfRefTreeProxyModel tree;
    tree.setSourceModel(&model);
    tree.setFields("id", "parent_id");
    GroupingProxyModel groups;
    groups.setSourceModel(&model);
    const QList<int> groupColumns{model.columnOf("kind"), model.columnOf("qty")};
    groups.setGroupColumns(groupColumns);
    GroupingProxyModel flat; // no grouping columns: the rows as they are
    flat.setSourceModel(&model);
    QAbstractItemModelTester flatTester(&flat, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester treeTester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester groupTester(&groups, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy treeResets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy groupResets(&groups, &QAbstractItemModel::modelReset);

    // A fixed seed repeats the same sequence on every run, so the step number in a failure is
    // enough to return to it.
    QRandomGenerator rng(20261212);
    const char* const kinds[] = {"x", "y", "z", ""};
    // Zero means no parent. Values run to 13 while ids end at 12, so orphans can occur, and with
    // ids drawn at random so can repeated keys, self-parents and loops.
    auto randomParent = [&]() -> std::optional<int> {
        const int p = int(rng.bounded(14));
        return p == 0 ? std::nullopt : std::optional<int>(p);
    };
    auto editRandomRow = [&] {
        ds.setRecNo(int(rng.bounded(ds.recordCount())) + 1);
        ds.edit();
        switch (rng.bounded(4)) {
        case 0:
            if (const auto p = randomParent())
                ds.fieldByName("parent_id")->setAsInteger(*p);
            else
                ds.fieldByName("parent_id")->clear();
            break;
        case 1:
            ds.fieldByName("kind")->setAsString(QString::fromLatin1(kinds[rng.bounded(4)]));
            break;
        case 2:
            // A new id can take children away from this record and hand it others, even though no
            // child was edited.
            ds.fieldByName("id")->setAsInteger(int(rng.bounded(12)) + 1);
            break;
        default:
            ds.fieldByName("qty")->setAsFloat(rng.bounded(3));
        }
        ds.post();
    };
    int expectedResets = 0;
    int insertsInTheMiddle = 0;
    // Of 20 equally likely operations 4 append, 3 insert, 5 delete, 6 edit, 1 edits two rows in
    // bulk and 1 reorders. Below three records the step appends whatever was drawn, so the random
    // record numbers have a row to hit.
    for (int step = 0; step < 400; ++step) {
        const int op = int(rng.bounded(20));
        if (op < 7 || ds.recordCount() < 3) {
            // Item keeps a bare pointer, so the bytes need a variable that outlives the post.
            const QByteArray name = "n" + QByteArray::number(step);
            const Item item{int(rng.bounded(12)) + 1, randomParent(), name.constData(), kinds[rng.bounded(4)],
                            double(rng.bounded(3))};
            if (op < 4 || ds.recordCount() < 3) {
                addItem(ds, item);
            } else {
                // Inserted before a row, which moves that row and all after it.
                ds.setRecNo(int(rng.bounded(ds.recordCount())) + 1);
                insertItem(ds, item);
                ++insertsInTheMiddle;
            }
        } else if (op < 12) {
            ds.setRecNo(int(rng.bounded(ds.recordCount())) + 1);
            ds.deleteRecord();
        } else if (op < 18) {
            editRandomRow();
        } else if (op == 18) {
            // Edits of neighbouring rows arrive as one change.
            ds.disableControls();
            editRandomRow();
            editRandomRow();
            ds.enableControls();
        } else {
            ds.setSortFields(QStringLiteral("kind;id DESC"));
            ds.setSortFields(QString());
            // Setting the order and clearing it are two new layouts, each a reset in both proxies.
            expectedResets += 2;
        }
        // Built from nothing at each step, these show the layout the followed proxies should have
        // reached by now.
        SelfRefTreeProxyModel freshTree;
        freshTree.setSourceModel(&model);
        freshTree.setFields("id", "parent_id");
        GroupingProxyModel freshGroups;
        freshGroups.setSourceModel(&model);
        freshGroups.setGroupColumns(groupColumns);
        ASSERT_EQ(dumpGroups(tree), dumpGroups(freshTree)) << "step " << step;
        ASSERT_EQ(dumpGroups(groups), dumpGroups(freshGroups)) << "step " << step;
        ASSERT_EQ(dumpGroups(flat), dumpGroups(model)) << "step " << step;
    }
    // Guards against a random run that never reached this branch and so proved nothing about it.
    EXPECT_GT(insertsInTheMiddle, 0);
    // Only the reorders laid the proxies out again.
    EXPECT_GT(expectedResets, 0);
    // One reset more would mean a proxy gave up following some step and laid itself out again.
    EXPECT_EQ(treeResets.count(), expectedResets);
    EXPECT_EQ(groupResets.count(), expectedResets);
}

} // namespace

// ---- A page table's filter --------------------------------------------------------------------

namespace {

// Filters on parent_id, which the model hides: the value has to come from the field, not from a
// shown column.
class FilterTest : public ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        fill({{1, std::nullopt, "корень", "a", 1},
              {2, 1, "ветка", "a", 2},
              {3, 1, "лист", "b", 3},
              {4, 2, "внук", "b", 4}});
        filter.setSourceModel(&model);
    }

    FieldFilterProxyModel filter;
    QAbstractItemModelTester tester{&filter, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(FilterTest, ShowsTheRowsWhoseFieldEqualsTheValue)
{
    // In turn: an exact match, a field name in other case with 2.0 equal to the integer 2, Null
    // matching records without a parent, a value nobody has, an unknown field that shows nothing,
    // and an empty field name that switches the filter off.
    const struct {
        const char* field;
        TJValue value;
        QStringList names;
    } cases[] = {
        {"parent_id", TJValue(1), {"ветка", "лист"}},
        {"PARENT_ID", TJValue(2.0), {"внук"}},
        {"parent_id", TJValue(), {"корень"}},
        {"parent_id", TJValue(7), {}},
        {"no_such_field", TJValue(1), {}},
        {"", TJValue(1), {"корень", "ветка", "лист", "внук"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        filter.setFieldFilter(QString::fromUtf8(c.field), c.value);
        EXPECT_EQ(namesUnder(filter, {}), c.names);
    }
}

TEST_F(FilterTest, EditsMoveRowsInAndOut)
{
    filter.setFieldFilter("parent_id", TJValue(1));
    // Record 4 had parent 2 and was filtered out; the posted 1 brings it in.
    ds.setRecNo(4);
    ds.edit();
    ds.fieldByName("parent_id")->setAsInteger(1);
    ds.post();
    EXPECT_EQ(namesUnder(filter, {}), (QStringList{"ветка", "лист", "внук"}));
    addItem(ds, {5, 1, "новый", "c", 5});
    EXPECT_EQ(filter.rowCount(), 4);
    // The row churn() appends passes the filter under parent 1 and drops out when its parent is
    // cleared.
    churn();
    EXPECT_EQ(filter.rowCount(), 0);
}
