/*
 * Checks a tree view that shows the rows of a flat data set as nodes, by way of a key field and a
 * parent field. A shared fixture fills an in-memory data set, binds the view to it and attaches
 * Qt's model tester, so the tests also run under its consistency checks. A test changes one end,
 * such as the data set, the layout or the model, and reads the result at another. Nodes are looked
 * up by key again after a change instead of keeping old indexes. The check box test builds its own
 * data set and view, because it needs other fields.
 */
#include "framework/grid/TreeListView.h"

#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridPanes.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMap>
#include <QMimeData>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace zx;

namespace {

// One test row. An empty parent leaves parent_id unset, which makes the row a top-level node.
struct Node {
    int id;
    std::optional<int> parent;
    const char* name;
    const char* kind;
};

// Folders: "Склад" (1) with "Напитки" (2, holding "Кофе" 4) and "Снеки" (3);
// "Архив" (5) at the top. Rows come unsorted, as a table loads them.
const Node kNodes[] = {
    {3, 1, "Снеки", "f"}, {1, std::nullopt, "Склад", "f"}, {4, 2, "Кофе", "i"},
    {5, std::nullopt, "Архив", "f"}, {2, 1, "Напитки", "f"},
};

// Goes through append and post like any other edit, so it serves both to fill the set before the
// view is bound and to add rows while the tree is showing.
void addNode(TDataSet& ds, const Node& n)
{
    ds.append();
    ds.fieldByName("id")->setAsInteger(n.id);
    if (n.parent)
        ds.fieldByName("parent_id")->setAsInteger(*n.parent);
    ds.fieldByName("name")->setAsString(QString::fromUtf8(n.name));
    ds.fieldByName("kind")->setAsString(QString::fromUtf8(n.kind));
    ds.post();
}

// Reads the direct children only, in the model's own row order, so comparing the list checks the
// sorting as well as the content. An invalid parent gives the top level.
QStringList namesUnder(const QAbstractItemModel* model, const QModelIndex& parent, int column)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r)
        out << model->index(r, column, parent).data().toString();
    return out;
}

// Members are destroyed in reverse order, so the view goes before the data set it shows. Keep ds
// declared above view.
class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        ds.addField("parent_id", TFieldType::Integer);
        ds.addField("name", TFieldType::String, 40);
        ds.addField("kind", TFieldType::String, 4);
        ds.open();
        for (const Node& n : kNodes)
            addNode(ds, n);
        // Appending leaves the cursor on the last row added; the view is bound with the cursor at
        // the start.
        ds.first();
        view.resize(400, 300);
        view.setTreeDataSet(&ds, QStringLiteral("id"), QStringLiteral("parent_id"));
        // In Fatal mode the tester ends the run as soon as the model breaks Qt's rules, for
        // instance by announcing rows it does not insert. It is attached after the binding and
        // then follows the changes the tests make.
        tester = std::make_unique<QAbstractItemModelTester>(view.treeModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // The tester watches the view's model, so it goes while both are still there.
    void TearDown() override { tester.reset(); }

    int nameColumn() const { return view.columnOf(QStringLiteral("name")); }
    // Asks for the index on each call, so a test can use it again after rows were added, moved or
    // sorted anew.
    QModelIndex node(int id) const { return view.indexOfKey(TJValue(id)); }
    // Gives null when the centre pane is not a QTreeView, which is why tests assert it before
    // relying on it.
    QTreeView* treePane() const { return qobject_cast<QTreeView*>(view.pane(TGridPaneSide::Center)); }

    TDataSet ds;
    TTreeListView view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The rows arrive with children ahead of their parents: 3 comes before 1, and 4 before 2. The tree
// must come out right all the same.
TEST_F(TreeListTest, TheKeyParentRowsAreShownAsATreeInTreePanes)
{
    EXPECT_TRUE(view.isTreeMode());
    ASSERT_TRUE(treePane());
    ASSERT_TRUE(view.layoutModel());
    EXPECT_TRUE(view.layoutModel()->isTreeList);
    EXPECT_EQ(view.dataSet(), &ds);
    const QModelIndex store = node(1);
    ASSERT_TRUE(store.isValid());
    // Node 1 holds 2 and 3. Node 4 lies under 2, so it does not count here.
    EXPECT_EQ(namesUnder(view.viewModel(), store, nameColumn()).size(), 2);
    EXPECT_EQ(view.keyOf(node(4)).toString(), QStringLiteral("4"));
    EXPECT_EQ(view.keyOf(node(4).parent()).toString(), QStringLiteral("2"));
}

// Covers the one-column look, the sorting it brings and whether both survive new rows and new
// panes.
TEST_F(TreeListTest, FolderTreeShowsOneSortedColumnWithoutHeader)
{
    view.show();
    view.setSingleColumn(QStringLiteral("name"));
    QTreeView* pane = treePane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isHeaderHidden());
    EXPECT_FALSE(view.headerVisible());
    // Each column is checked, so a key or parent column left visible would fail with its number in
    // the message.
    for (int c = 0; c < view.model()->columnCount(); ++c)
        EXPECT_EQ(pane->isColumnHidden(c), c != nameColumn()) << c;
    // Siblings come in the order of the column, at every level.
    EXPECT_EQ(namesUnder(view.viewModel(), {}, nameColumn()), (QStringList{"Архив", "Склад"}));
    EXPECT_EQ(namesUnder(view.viewModel(), node(1), nameColumn()), (QStringList{"Напитки", "Снеки"}));
    // The column fills the pane.
    EXPECT_EQ(pane->columnWidth(nameColumn()), pane->viewport()->width());
    // A row added later takes its sorted place; the open node stays open.
    view.setExpanded(node(1), true);
    // Appended last, yet expected first, since "Бакалея" sorts before "Напитки". The insertion
    // must also leave node 1 expanded.
    addNode(ds, {6, 1, "Бакалея", "f"});
    EXPECT_EQ(namesUnder(view.viewModel(), node(1), nameColumn()), (QStringList{"Бакалея", "Напитки", "Снеки"}));
    EXPECT_TRUE(view.isExpanded(node(1)));

    // Panes the grid makes anew keep the folder tree's look.
    view.setModel(nullptr);
    view.setModel(view.treeModel());
    // Lets queued set-up of the new panes run. The pane is then fetched again, as the pointer
    // taken above belongs to the earlier one.
    QApplication::processEvents();
    ASSERT_TRUE(treePane());
    EXPECT_TRUE(treePane()->isHeaderHidden());
}

// The callbacks receive a row number of the data set, not a position in the tree, and turn it into
// a record with recordAt().
TEST_F(TreeListTest, NodeImagesAndBoldAndGreyNodes)
{
    QPixmap folder(8, 8), item(8, 8);
    folder.fill(Qt::yellow);
    item.fill(Qt::blue);
    auto kindOf = [this](int row) {
        return ds.fieldByName("kind")->valueAt(ds.recordAt(row)).toString();
    };
    auto idOf = [this](int row) { return ds.fieldByName("id")->valueAt(ds.recordAt(row)).toString(); };
    // The callback returns a position in the icon list: kind "f" gives 0, the yellow picture, and
    // the rest give 1, the blue one. So node 2 is yellow and node 4 blue.
    view.treeModel()->setImages({QIcon(folder), QIcon(item)},
                                [kindOf](int row) { return kindOf(row) == QLatin1String("f") ? 0 : 1; });
    view.treeModel()->setBoldNodes([idOf](int row) { return idOf(row) == QLatin1String("2"); });
    view.treeModel()->setGreyNodes([idOf](int row) { return idOf(row) == QLatin1String("5"); });

    const QModelIndex coffee = node(4);
    const QModelIndex drinks = node(2);
    // Both pictures are filled with one colour, so a single pixel inside the 8 by 8 square tells
    // them apart. A missing icon gives an invalid colour, which equals neither.
    const auto pictureColour = [](const QModelIndex& index) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        return icon.isNull() ? QColor() : QColor(icon.pixmap(8, 8).toImage().pixel(2, 2));
    };
    // The picture only beside the node's first column.
    EXPECT_EQ(pictureColour(drinks), QColor(Qt::yellow));
    EXPECT_EQ(pictureColour(coffee), QColor(Qt::blue));
    EXPECT_FALSE(drinks.siblingAtColumn(nameColumn()).data(Qt::DecorationRole).isValid());

    // What the grid draws: bold and grey text, under its own rules.
    const QModelIndex drinksName = drinks.siblingAtColumn(nameColumn());
    EXPECT_TRUE(view.cellDrawArgs(drinksName).font.bold());
    EXPECT_FALSE(view.cellDrawArgs(coffee.siblingAtColumn(nameColumn())).font.bold());
    const QModelIndex archive = node(5).siblingAtColumn(nameColumn());
    // Grey means the palette's colour for disabled text. A node that is not grey returns no colour
    // at all, as the check on "Напитки" below shows.
    EXPECT_EQ(archive.data(Qt::ForegroundRole).value<QColor>(),
              QPalette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(drinksName.data(Qt::ForegroundRole).isValid());
}

// The picture has to follow the tree when the column it is drawn in changes, here from the key to
// the name.
TEST_F(TreeListTest, NodePicturesGoToTheColumnTheTreeIsDrawnIn)
{
    QPixmap item(8, 8);
    item.fill(Qt::blue);
    // Position 0 for each row, so a missing picture can only come from the column asked.
    view.treeModel()->setImages({QIcon(item)}, [](int) { return 0; });
    view.show();
    // One name column shown: the key column that held the pictures is hidden.
    view.setSingleColumn(QStringLiteral("name"));
    QApplication::processEvents();
    EXPECT_TRUE(node(4).siblingAtColumn(nameColumn()).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(node(4).siblingAtColumn(view.columnOf(QStringLiteral("id"))).data(Qt::DecorationRole).isValid());
}

TEST_F(TreeListTest, ChildrenAreLoadedOnceWhenANodeFirstOpens)
{
    // A field picker: fields of the tables under "Архив" come when it opens.
    // (The model tester asks other nodes for their children too.)
    QMap<QString, int> loads;
    // Takes two callbacks: the first loads the children of a key, the second tells from the row
    // whether a node can have children at all. Here that is so for kind "f".
    view.treeModel()->setChildLoader(
        [&](const TJValue& key) {
            // The count stands on the left of the test, so calls for other keys are counted too.
            // Rows are added only on the first call for key 5; they are posted to the data set
            // with parent 5 and reach the tree from there.
            if (++loads[key.toString()] > 1 || key.toInt() != 5)
                return;
            addNode(ds, {50, key.toInt(), "Поле 1", "i"});
            addNode(ds, {51, key.toInt(), "Поле 2", "i"});
        },
        [this](int row) { return ds.fieldByName("kind")->valueAt(ds.recordAt(row)).toString() == QLatin1String("f"); });
    const QModelIndex archive = node(5);
    // Not loaded yet, yet it shows the expand button; an item never does.
    EXPECT_EQ(view.viewModel()->rowCount(archive), 0);
    // The second callback alone decides this: "Архив" is of kind "f", so it claims children while
    // its row count is still 0. "Кофе" is of kind "i" and does not.
    EXPECT_TRUE(view.viewModel()->hasChildren(archive));
    EXPECT_FALSE(view.viewModel()->flags(archive) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(view.viewModel()->hasChildren(node(4)));

    view.show();
    view.setExpanded(archive, true);
    // The load may come through the event loop, so a few turns are allowed. The loop ends early
    // once key 5 was asked for.
    for (int i = 0; i < 5 && !loads.contains(QStringLiteral("5")); ++i)
        QApplication::processEvents();
    EXPECT_EQ(loads.value(QStringLiteral("5")), 1);
    // A node whose children are there already is not asked again.
    EXPECT_FALSE(loads.contains(QStringLiteral("1")));
    EXPECT_EQ(namesUnder(view.viewModel(), node(5), nameColumn()), (QStringList{"Поле 1", "Поле 2"}));
    EXPECT_TRUE(view.isExpanded(node(5)));
    EXPECT_TRUE(view.treeModel()->childrenLoaded(node(5)));

    // Closing and opening again does not load twice.
    view.setExpanded(node(5), false);
    view.setExpanded(node(5), true);
    // No early end here: the loop gives an unwanted second load the time to happen before the
    // count is checked.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(loads.value(QStringLiteral("5")), 1);
    EXPECT_EQ(view.viewModel()->rowCount(node(5)), 2);
}

// Without setSingleColumn() the tree keeps its header and its other columns.
TEST_F(TreeListTest, ASecondColumnIsShownBesideTheTree)
{
    // The field picker's layout: the name and the kind beside it.
    EXPECT_TRUE(view.headerVisible());
    const int kind = view.columnOf(QStringLiteral("kind"));
    ASSERT_GE(kind, 0);
    EXPECT_EQ(node(4).siblingAtColumn(kind).data().toString(), QStringLiteral("i"));
    EXPECT_FALSE(treePane()->isColumnHidden(kind));
    EXPECT_FALSE(treePane()->isHeaderHidden());
}

// Starts with one column too narrow and one too wide, then fits first the current column and
// afterwards all of them.
TEST_F(TreeListTest, FittingAColumnMeasuresNestedNodesWithTheirIndent)
{
    // The longest text sits two levels down: a fit over the roots alone
    // would cut it.
    ds.locate(QStringLiteral("id"), TJValue(4));
    ds.edit();
    ds.fieldByName("name")->setAsString(QStringLiteral("Кофе в зёрнах, арабика, пачка 1 кг"));
    ds.post();
    // Read back from the field, so the width below is measured on the text as it was stored.
    const QString longest = ds.fieldByName("name")->asString();
    const int name = nameColumn();
    const int kind = view.columnOf(QStringLiteral("kind"));
    ASSERT_GE(kind, 0);
    GridLayoutModel* layout = view.layoutModel();
    const int nameLayout = view.layoutColumnOf(name);
    const int kindLayout = view.layoutColumnOf(kind);
    // The tree is drawn in the first column shown: the name's, once the key's is hidden.
    layout->column(view.layoutColumnOf(view.columnOf(QStringLiteral("id")))).visible = false;
    layout->column(view.layoutColumnOf(view.columnOf(QStringLiteral("parent_id")))).visible = false;
    // The name starts at 20 and must grow; the kind starts at 300 and must shrink, since it holds
    // single letters.
    layout->column(nameLayout).width = 20;
    layout->column(kindLayout).width = 300;
    // The changes above were made in the layout model; applying them moves the tree to the name
    // column, which the next check confirms before anything is measured.
    view.applyLayout();
    ASSERT_EQ(treePane()->treePosition(), name);
    // bestFitColumn() works on the column of the current cell. That cell is put on a root node, so
    // the width cannot come from the long text being current.
    view.selectionModel()->setCurrentIndex(node(5).siblingAtColumn(name), QItemSelectionModel::ClearAndSelect);
    view.bestFitColumn();
    // "Кофе" lies under "Напитки" under "Склад", so its text starts after three indents: one for
    // the top level and one for each of the two levels below it.
    EXPECT_GE(layout->column(nameLayout).width,
              QFontMetrics(view.font()).horizontalAdvance(longest) + 3 * treePane()->indentation());
    EXPECT_EQ(layout->column(kindLayout).width, 300) << "only the current cell's column";
    view.bestFitColumns();
    EXPECT_LT(layout->column(kindLayout).width, 300);
}

// Calls the model's drag and drop methods directly, without mouse events. In Qt, row and column -1
// mean a drop on the parent item itself, not between its children.
TEST_F(TreeListTest, DroppingANodeOntoAnotherMakesItTheParent)
{
    view.setNodeDragDrop(true);
    TTreeListModel* model = view.treeModel();
    EXPECT_TRUE(treePane()->dragEnabled());
    EXPECT_TRUE(model->flags(node(3)) & Qt::ItemIsDragEnabled);

    // "Снеки" under "Архив".
    std::unique_ptr<QMimeData> mime(model->mimeData({node(3)}));
    ASSERT_TRUE(mime);
    ASSERT_TRUE(model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, node(5)));
    ASSERT_TRUE(model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, node(5)));
    // Back in Browse, so the new parent was posted and no edit is left open.
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    EXPECT_EQ(view.keyOf(node(3).parent()).toString(), QStringLiteral("5"));

    // Not onto itself, its own child or where it already is; not from another tree.
    std::unique_ptr<QMimeData> store(model->mimeData({node(1)}));
    // Node 4 is a grandchild of 1, by way of 2, so the ban must reach below the direct children.
    // Node 1 is at the top already, which makes the empty space its present place.
    EXPECT_FALSE(model->canDropMimeData(store.get(), Qt::MoveAction, -1, -1, node(1)));
    EXPECT_FALSE(model->canDropMimeData(store.get(), Qt::MoveAction, -1, -1, node(4)));
    EXPECT_FALSE(model->canDropMimeData(store.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    TTreeListModel other;
    std::unique_ptr<QMimeData> foreign(new QMimeData);
    // The data holds the address of the model the drag began in, then a line break and the key.
    // Key 2 exists in this tree and could move under 5, so the foreign address alone is the reason
    // for the refusal.
    foreign->setData(TTreeListModel::kNodeMimeType, QByteArray::number(quintptr(&other)) + "\n2");
    EXPECT_FALSE(model->canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, node(5)));

    // Onto the empty space: to the top level.
    std::unique_ptr<QMimeData> coffee(model->mimeData({node(4)}));
    ASSERT_TRUE(model->dropMimeData(coffee.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(node(4).parent().isValid());
    // Being at the top level is stored as Null in the parent field, not as 0 or as some other key.
    EXPECT_TRUE(ds.fieldByName("parent_id")->valueAt(ds.recordAt(view.treeModel()->dataSetRowOf(node(4)))).isNull());
}

// The handler gets the key of the dragged node and that of the target. When it returns false,
// dropMimeData() returns false as well and the parent stays as it was.
TEST_F(TreeListTest, AHandlerDecidesWhatADropDoes)
{
    view.setNodeDragDrop(true);
    TTreeListModel* model = view.treeModel();
    QString seen;
    model->setDropHandler([&](const TJValue& key, const TJValue& target) {
        seen = key.toString() + QLatin1Char('>') + target.toString();
        return false;
    });
    std::unique_ptr<QMimeData> mime(model->mimeData({node(2)}));
    EXPECT_FALSE(model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, node(5)));
    EXPECT_EQ(seen, QStringLiteral("2>5"));
    // Nothing moved.
    EXPECT_EQ(view.keyOf(node(2).parent()).toString(), QStringLiteral("1"));
}

// mimeData() still delivers data while dragging is off, so dropMimeData() has to refuse on its
// own; hiding the drag flag would not be enough.
TEST_F(TreeListTest, DragDropIsOffUntilAskedFor)
{
    TTreeListModel* model = view.treeModel();
    EXPECT_FALSE(model->flags(node(3)) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> mime(model->mimeData({node(3)}));
    ASSERT_TRUE(mime);
    EXPECT_FALSE(model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, node(5)));
    EXPECT_EQ(view.keyOf(node(3).parent()).toString(), QStringLiteral("1"));
}

} // namespace

// A picking tree: a point (1) whose two machines (2 ticked, 3 clear) make it
// partly ticked, stored as 2; a point (4) not worked out yet (Null).
TEST(TreeListCheckField, TicksShowFromTheFieldAndAClickOnTheBoxPostsIt)
{
    // Declared before the view, so the view is destroyed first.
    TDataSet ds;
    ds.addField("id", TFieldType::Integer);
    ds.addField("parent_id", TFieldType::Integer);
    ds.addField("name", TFieldType::String, 40);
    ds.addField("place", TFieldType::String, 40);
    ds.addField("checked", TFieldType::Integer);
    ds.open();
    const struct {
        int id;
        std::optional<int> parent;
        const char* name;
        const char* place;
        std::optional<int> checked;
    } rows[] = {{1, std::nullopt, "Вокзал", "", 2},
                {2, 1, "ТА-1", "Холл", 1},
                {3, 1, "ТА-2", "", 0},
                {4, std::nullopt, "Рынок", "", std::nullopt}};
    for (const auto& r : rows) {
        ds.append();
        ds.fieldByName("id")->setAsInteger(r.id);
        if (r.parent)
            ds.fieldByName("parent_id")->setAsInteger(*r.parent);
        ds.fieldByName("name")->setAsString(QString::fromUtf8(r.name));
        ds.fieldByName("place")->setAsString(QString::fromUtf8(r.place));
        if (r.checked)
            ds.fieldByName("checked")->setAsInteger(*r.checked);
        ds.post();
    }
    TTreeListView view;
    view.resize(300, 200);
    view.setTreeDataSet(&ds, QStringLiteral("id"), QStringLiteral("parent_id"));
    TTreeListModel* model = view.treeModel();
    const int name = view.columnOf(QStringLiteral("name"));
    model->setImageColumn(name);
    model->setCheckField(QStringLiteral("checked"));
    // Joins two fields into one text: node 2 becomes "ТА-1, Холл", while node 3 has no place and
    // stays "ТА-2" without a comma.
    model->setNodeText([&ds](int row) {
        const QString place = ds.fieldByName("place")->valueAt(ds.recordAt(row)).toString();
        const QString text = ds.fieldByName("name")->valueAt(ds.recordAt(row)).toString();
        return place.isEmpty() ? text : text + QStringLiteral(", ") + place;
    });
    view.setSingleColumn(QStringLiteral("name"));
    view.show();
    view.expandAll();
    QApplication::processEvents();

    // Reads Qt's numbers, which differ from the field's. The field stores 1 for ticked and 2 for
    // partly, whereas Qt has 2 for Checked and 1 for PartiallyChecked. So node 1, stored as 2,
    // must read 1 here.
    const auto state = [&](int id) {
        return model->indexOfKey(TJValue(id)).siblingAtColumn(name).data(Qt::CheckStateRole).toInt();
    };
    EXPECT_EQ(state(1), Qt::PartiallyChecked);
    EXPECT_EQ(state(2), Qt::Checked);
    EXPECT_EQ(state(3), Qt::Unchecked);
    EXPECT_EQ(state(4), Qt::PartiallyChecked) << "no value yet shows greyed";
    EXPECT_EQ(model->indexOfKey(TJValue(2)).siblingAtColumn(name).data().toString(), QStringLiteral("ТА-1, Холл"));
    EXPECT_FALSE(model->flags(model->indexOfKey(TJValue(2)).siblingAtColumn(name)) & Qt::ItemIsEditable)
        << "the box changes, not the name";

    // A click on the box of the partly ticked point ticks it and says which node.
    QStringList checked;
    QObject::connect(model, &TTreeListModel::nodeChecked, [&checked](const TJValue& key) { checked << key.toString(); });
    auto* pane = qobject_cast<QTreeView*>(view.pane(TGridPaneSide::Center));
    ASSERT_TRUE(pane);
    const QModelIndex point = view.indexOfKey(TJValue(1)).siblingAtColumn(name);
    // The style is asked where it draws the box, so the click does not depend on the platform's
    // look. The option must carry HasCheckIndicator, or the style would leave no room for a box.
    QStyleOptionViewItem option;
    option.initFrom(pane);
    option.rect = pane->visualRect(point);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = pane->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, pane);
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // pane around it.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(checked, QStringList{QStringLiteral("1")});
    // asInteger() reads the current record, so row 1 has to be made current first.
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), TJValue(1)));
    EXPECT_FALSE(ds.isEditing()) << "posted at once";
    EXPECT_EQ(ds.fieldByName("checked")->asInteger(), 1);
    EXPECT_EQ(state(1), Qt::Checked);
    EXPECT_EQ(state(2), Qt::Checked) << "the children are the owner's business";
    // The click may have queued the view's set-up of a new child; left
    // pending when the view goes, its timer would never be freed.
    QApplication::processEvents();
    QApplication::processEvents();
}
