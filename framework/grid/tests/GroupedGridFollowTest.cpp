// A grouped grid over a dataset that changes under it: rows arrive, leave and
// change group while the user's expanded groups and current row stay put.
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/GroupingProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Four records in two groups, напиток (ids 1 and 3) and снек (ids 2 and 4), shown in a real
// GridView grouped by kind. The tests change records through TDataSet calls alone and then read
// the view back, so each change has to travel from the dataset through the models to the panes.
class GroupedGridFollowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        ds.addField("name", TFieldType::String, 50);
        ds.addField("kind", TFieldType::String, 20);
        ds.open();
        for (const auto& [id, name, kind] : std::vector<std::tuple<int, const char*, const char*>>{
                 {1, "Кофе", "напиток"}, {2, "Вафли", "снек"}, {3, "Чай", "напиток"}, {4, "Чипсы", "снек"}})
            add(id, name, kind);
        ds.first();
        const int band = layout.addBand(QStringLiteral("Товар"));
        layout.addColumn("id", band, 40);
        layout.addColumn("name", band, 90);
        layout.addColumn("kind", band, 80);
        // Grouping is in the layout before the view receives it; both tests begin by asserting
        // that a grouping model came of it.
        layout.setGroupIndex(layout.findColumn("kind"), 0);
        view.setDataSet(&ds);
        view.setLayoutModel(&layout);
        view.resize(600, 400);
        view.show();
    }

    void add(int id, const char* name, const char* kind)
    {
        ds.append();
        ds.fieldByName("id")->setAsInteger(id);
        ds.fieldByName("name")->setAsString(QString::fromUtf8(name));
        ds.fieldByName("kind")->setAsString(QString::fromUtf8(kind));
        ds.post();
    }

    // Finds a top-level row by its raw group value, not by its shown text, which also carries the
    // record count. The result is a plain QModelIndex that goes stale when rows change, so callers
    // ask again after each change; an unknown value gives an invalid index.
    QModelIndex group(const QString& value) const
    {
        const QAbstractItemModel* m = view.viewModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(GroupingProxyModel::GroupValueRole).toString() == value)
                return m->index(r, 0);
        return {};
    }

    // Asks each pane that is a QTreeView about the same index. With no such pane it answers false,
    // so a check cannot pass merely because there was nothing to ask.
    bool expandedInEveryPane(const QModelIndex& at) const
    {
        bool any = false;
        for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
            if (auto* tree = qobject_cast<QTreeView*>(view.pane(side))) {
                any = true;
                if (!tree->isExpanded(at))
                    return false;
            }
        }
        return any;
    }

    // The view is given pointers to the dataset and the layout, so it is declared last and
    // destroyed first.
    TDataSet ds;
    GridLayoutModel layout;
    GridView view;
};

TEST_F(GroupedGridFollowTest, ChangesKeepTheExpandedGroupsAndTheCurrentRow)
{
    ASSERT_NE(view.groupingModel(), nullptr);
    QAbstractItemModelTester tester(view.viewModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A model reset would make the tree views forget their expanded rows. The count must still be
    // zero after the appends, the move and the deletion, which shows that they arrived as
    // finer-grained row changes.
    QSignalSpy resets(view.viewModel(), &QAbstractItemModel::modelReset);
    view.setExpanded(group(QStringLiteral("напиток")), true);
    ASSERT_TRUE(expandedInEveryPane(group(QStringLiteral("напиток"))));

    // A row arrives in the expanded group, another makes a group of its own.
    add(5, "Сок", "напиток");
    add(6, "Пломбир", "десерт");
    // Ids 1 and 3 were there and 5 has joined them, which makes three.
    EXPECT_EQ(group(QStringLiteral("напиток")).data().toString(), QStringLiteral("напиток | Записей: 3"));
    EXPECT_TRUE(group(QStringLiteral("десерт")).isValid());
    // A row leaves the expanded group for another; one is deleted.
    ASSERT_TRUE(ds.locate("id", TJValue(1)));
    ds.edit();
    ds.fieldByName("kind")->setAsString(QStringLiteral("снек"));
    ds.post();
    ASSERT_TRUE(ds.locate("id", TJValue(2)));
    ds.deleteRecord();
    // Id 1 has left напиток, leaving 3 and 5; снек had 2 and 4, gained 1 and lost 2, leaving 4 and
    // 1.
    EXPECT_EQ(group(QStringLiteral("напиток")).data().toString(), QStringLiteral("напиток | Записей: 2"));
    EXPECT_EQ(group(QStringLiteral("снек")).data().toString(), QStringLiteral("снек | Записей: 2"));
    EXPECT_TRUE(expandedInEveryPane(group(QStringLiteral("напиток"))));
    EXPECT_EQ(resets.count(), 0);

    // The moved record, made current, keeps the selection while it moves back.
    ASSERT_TRUE(ds.locate("id", TJValue(1)));
    // locate() moves the dataset's cursor, and the view's current index is expected to follow it
    // without any call on the view.
    const QModelIndex before = view.selectionModel()->currentIndex();
    ASSERT_TRUE(before.isValid());
    EXPECT_EQ(before.parent(), group(QStringLiteral("снек")));
    ds.edit();
    ds.fieldByName("kind")->setAsString(QStringLiteral("напиток"));
    ds.post();
    // The index is read again because the one taken before the post described the row's place in
    // the old group.
    const QModelIndex after = view.selectionModel()->currentIndex();
    EXPECT_EQ(after.parent(), group(QStringLiteral("напиток")));
    EXPECT_EQ(after.siblingAtColumn(view.columnOf("name")).data().toString(), QStringLiteral("Кофе"));
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 1);
    // Runs whatever was posted for later while the tester is still alive to check the model.
    QCoreApplication::processEvents();
}

// A record inserted in the middle (not appended) pushes every row from its
// place on by one: the groups must follow, the row that stood there included.
TEST_F(GroupedGridFollowTest, ARecordInsertedBeforeTheCurrentRowShiftsTheRowThatStoodThere)
{
    ASSERT_NE(view.groupingModel(), nullptr);
    QAbstractItemModelTester tester(view.viewModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setExpanded(group(QStringLiteral("напиток")), true);
    const int name = view.columnOf("name");
    // Lists the names in a group in view order. The group is looked up on each call, so the lambda
    // stays usable after rows have shifted.
    const auto namesIn = [&](const QString& value) {
        QStringList out;
        const QModelIndex g = group(value);
        for (int r = 0; r < view.viewModel()->rowCount(g); ++r)
            out << view.viewModel()->index(r, name, g).data().toString();
        return out;
    };
    ASSERT_TRUE(ds.locate("id", TJValue(3)));
    // A persistent index is updated by the model as rows move, so it shows whether the shift was
    // announced properly; a plain index would keep its old row number.
    const QPersistentModelIndex tea = view.selectionModel()->currentIndex().siblingAtColumn(name);
    ASSERT_EQ(tea.data().toString(), QStringLiteral("Чай"));
    ASSERT_EQ(tea.row(), 1);

    ds.insert();
    ds.fieldByName("id")->setAsInteger(7);
    ds.fieldByName("name")->setAsString(QStringLiteral("Морс"));
    ds.fieldByName("kind")->setAsString(QStringLiteral("напиток"));
    ds.post();

    // The records are now 1, 2, 7, 3, 4, and recNo() counts from one, so the new record is number
    // 3.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(namesIn(QStringLiteral("напиток")), (QStringList{"Кофе", "Морс", "Чай"}));
    EXPECT_EQ(namesIn(QStringLiteral("снек")), (QStringList{"Вафли", "Чипсы"}));
    EXPECT_EQ(group(QStringLiteral("напиток")).data().toString(), QStringLiteral("напиток | Записей: 3"));
    // The row that stood there moved down one, and the view's hold on it with it.
    EXPECT_EQ(tea.data().toString(), QStringLiteral("Чай"));
    EXPECT_EQ(tea.row(), 2);
    // Чай is fourth in the dataset, hence source row 3 counting from zero, while in its group it
    // is third, hence row 2.
    EXPECT_EQ(view.groupingModel()->mapToSource(tea).row(), 3);
    // The cursor stands on the new record, and the view on its row.
    EXPECT_EQ(view.selectionModel()->currentIndex().siblingAtColumn(name).data().toString(), QStringLiteral("Морс"));
    ds.next();
    EXPECT_EQ(view.selectionModel()->currentIndex().siblingAtColumn(name).data().toString(), QStringLiteral("Чай"));
    EXPECT_TRUE(expandedInEveryPane(group(QStringLiteral("напиток"))));
    QCoreApplication::processEvents();
}

} // namespace
