/*
 * Drives a grid manager against a real table, layout and view, and checks what its commands leave
 * behind in them. The fixture loads four rows and five columns in three bands, then connects the
 * table and layout to the view and the view to the manager. Most menu tests follow one path:
 * remember a clicked column or band, prepare the menu, trigger an item, then read the layout, the
 * row order or the header marks. The layout is shared by view and manager, so a change made
 * through one is seen by the other. The filter editor is static state of the manager class and has
 * to be reset by the test that sets it.
 */
#include "framework/controls/dxGridManager.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace zx;

namespace {

using M = TdxGridManager;

// One source row. The price is not stored here: SetUp derives it from the id.
struct Row {
    int id;
    const char* name;
    const char* kind;
    const char* note;
};

// The names mix upper and lower case on purpose. By character code the capitals would come first
// (Чай, Шоколад, вафли, кофе), while ignoring case gives вафли, кофе, Чай, Шоколад. The load order
// differs from both, and ordering by note gives yet another sequence, so a wrong sort shows up.
const Row kRows[] = {
    {1, "кофе", "напиток", "в"},
    {2, "Чай", "напиток", "а"},
    {3, "вафли", "снек", "б"},
    {4, "Шоколад", "снек", "г"},
};

// Rebuilt for each test, so no test sees another's layout or sorting. The helpers fall into two
// groups: some act on the manager as a user would, the others reduce the layout, table or menu to
// text that can be compared in one line.
class GridManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addField("id", TFieldType::Integer);
        table.addField("name", TFieldType::String, 40);
        table.addField("kind", TFieldType::String, 20);
        table.addField("note", TFieldType::Memo);
        table.addField("price", TFieldType::Float);
        table.open();
        for (const Row& r : kRows) {
            table.append();
            table.fieldByName("id")->setAsInteger(r.id);
            table.fieldByName("name")->setAsString(QString::fromUtf8(r.name));
            table.fieldByName("kind")->setAsString(QString::fromUtf8(r.kind));
            table.fieldByName("note")->setAsString(QString::fromUtf8(r.note));
            // Ids 1 to 4 give 1.5, 3, 4.5 and 6, which add up to the 15 expected by the summary
            // test.
            table.fieldByName("price")->setAsFloat(r.id * 1.5);
            table.post();
        }
        // Loading leaves the cursor on the last appended row; tests start from the first.
        table.first();

        // The bands get indexes 0, 1 and 2 in this order, and bands() prints them in the same
        // order until a command moves one.
        const int doc = layout.addBand(QStringLiteral("Документ"));
        layout.addColumn("id", doc);
        layout.addColumn("name", doc);
        const int goods = layout.addBand(QStringLiteral("Товар"));
        layout.addColumn("kind", goods);
        layout.addColumn("note", goods);
        const int sums = layout.addBand(QStringLiteral("Итоги"));
        layout.addColumn("price", sums);

        // The manager is attached last, when the view already has its data and its layout.
        view.setDataSet(&table);
        view.setLayoutModel(&layout);
        manager.setGrid(&view);
    }

    // A column number as the view and its headers count it. It is looked up on each use and not
    // cached, because tests add and remove columns.
    int col(const char* name) const { return view.columnOf(QString::fromLatin1(name)); }
    // Falls back to the column's own name when no separate field name is set, so built-in and user
    // columns can be listed alike.
    QString fieldOf(int c) const
    {
        return layout.column(c).fieldName.isEmpty() ? layout.column(c).name : layout.column(c).fieldName;
    }
    // Gives -1 when no band has the caption, which the user field test uses to prove that a band
    // is gone.
    int band(const char* caption) const { return layout.findBand(QString::fromUtf8(caption)); }

    // Runs a menu item as if the header under the column (or band) was right-clicked.
    void onColumn(const char* name, M::TMenuItem item)
    {
        // A click remembers either a column or a band, and -1 marks the one not hit. The menu is
        // prepared after that because item visibility depends on the remembered target.
        manager.setClicked(col(name), -1);
        manager.prepareMenu();
        manager.menuItem(item)->trigger();
    }
    void onBand(int b, M::TMenuItem item)
    {
        manager.setClicked(-1, b);
        manager.prepareMenu();
        manager.menuItem(item)->trigger();
    }

    // "caption: col col | caption: ..." with fixed bands marked <caption or caption>.
    QString bands() const
    {
        // Captions are quoted so that the two placeholder bands, one space and two spaces wide,
        // can be told apart in the result. Columns of several header rows are joined into one
        // list, so the text shows their order but not the row breaks.
        QStringList out;
        for (int b = 0; b < layout.bandCount(); ++b) {
            QString caption = QLatin1Char('\'') + layout.band(b).caption + QLatin1Char('\'');
            if (layout.band(b).fix == TBandFix::Left)
                caption.prepend(u'<');
            if (layout.band(b).fix == TBandFix::Right)
                caption.append(u'>');
            QStringList cols;
            for (int r = 0; r < layout.rowCount(b); ++r)
                for (int c : layout.rowColumns(b, r))
                    cols << layout.column(c).name;
            out << caption + QStringLiteral(": ") + cols.join(u' ');
        }
        return out.join(QStringLiteral(" | "));
    }

    // Reads the names in the table's current order by walking the cursor. It leaves the table at
    // the end, so a test that wants to edit a row afterwards must call first() again.
    std::vector<QString> tableOrder()
    {
        std::vector<QString> out;
        table.first();
        while (!table.eof()) {
            out.push_back(table.fieldByName("name")->asString());
            table.next();
        }
        return out;
    }

    // Items are listed by their enum value, and the expected strings in the tests depend on those
    // values: inserting a new item in the middle of TMenuItem shifts them.
    QStringList visibleItems() const
    {
        QStringList out;
        for (int i = 0; i < M::miCount; ++i)
            if (manager.menuItem(M::TMenuItem(i))->isVisible())
                out << QString::number(i);
        return out;
    }

    // Members are destroyed in reverse order: the manager goes before the view, and the view
    // before the layout and the table it was given.
    TJTable table;
    GridLayoutModel layout;
    GridView view;
    TdxGridManager manager;
};

// ---- Fixing through the menu ------------------------------------------------------------------

TEST_F(GridManagerTest, FixAndUnfixSequences)
{
    enum Target { Column, Band };
    // One menu command. For a band the name is its caption, not an index, because earlier steps
    // may have moved it.
    struct Step {
        Target target;
        const char* name; // column name, or band caption (" " and "  " for placeholders)
        M::TMenuItem item;
    };
    // The expected bands() text together with the number of original places the layout should
    // still remember once the steps are done.
    struct Case {
        const char* title;
        std::vector<Step> steps;
        const char* bands;
        size_t positions;
    };
    // Each moved column keeps one remembered place until it is unfixed. In the first case name and
    // kind both move, so two places remain; in the second both return and none do. The case that
    // moves note left and then right shows that the second move must not overwrite the first
    // record: note comes back after kind in "Товар", not to the left placeholder. Moving a whole
    // band records nothing, so a band that is unfixed stays at the edge it went to.
    const Case cases[] = {
        {"two columns left share one placeholder, second after first",
         {{Column, "name", M::miFixColumnLeft}, {Column, "kind", M::miFixColumnLeft}},
         "<' ': name kind | 'Документ': id | 'Товар': note | 'Итоги': price",
         2},
        {"unfixing both removes the placeholder and puts them back",
         {{Column, "name", M::miFixColumnLeft},
          {Column, "kind", M::miFixColumnLeft},
          {Column, "name", M::miUnfixColumn},
          {Column, "kind", M::miUnfixColumn}},
         "'Документ': id name | 'Товар': kind note | 'Итоги': price",
         0},
        {"right placeholder stays last",
         {{Column, "id", M::miFixColumnRight}},
         "'Документ': name | 'Товар': kind note | 'Итоги': price | '  '>: id",
         1},
        {"a column moved from left to right keeps its first place on record",
         {{Column, "note", M::miFixColumnLeft}, {Column, "note", M::miFixColumnRight}, {Column, "note", M::miUnfixColumn}},
         "'Документ': id name | 'Товар': kind note | 'Итоги': price",
         0},
        {"unfixing the placeholder band gives every column back",
         {{Column, "id", M::miFixColumnLeft}, {Column, "price", M::miFixColumnLeft}, {Band, " ", M::miUnfixBand}},
         "'Документ': id name | 'Товар': kind note | 'Итоги': price",
         0},
        {"fixing a band left empties the left placeholder first",
         {{Column, "kind", M::miFixColumnLeft}, {Band, "Итоги", M::miFixBandLeft}},
         "<'Итоги': price | 'Документ': id name | 'Товар': kind note",
         0},
        {"a band fixed right and unfixed stays where it went",
         {{Band, "Документ", M::miFixBandRight}, {Band, "Документ", M::miUnfixBand}},
         "'Товар': kind note | 'Итоги': price | 'Документ': id name",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // SetUp runs once for the whole test, so each case needs its own starting layout.
        // Assigning into the existing object keeps the address the view was given, and
        // applyLayout() then brings the view in line with the new content.
        GridLayoutModel fresh;
        const int doc = fresh.addBand(QStringLiteral("Документ"));
        fresh.addColumn("id", doc);
        fresh.addColumn("name", doc);
        const int goods = fresh.addBand(QStringLiteral("Товар"));
        fresh.addColumn("kind", goods);
        fresh.addColumn("note", goods);
        const int sums = fresh.addBand(QStringLiteral("Итоги"));
        fresh.addColumn("price", sums);
        layout = fresh;
        view.applyLayout();
        for (const Step& s : c.steps) {
            if (s.target == Column) {
                onColumn(s.name, s.item);
            } else {
                // The caption is compared exactly, since " " and "  " name different placeholders.
                // The search is repeated for each step: fixing a column left puts a placeholder at
                // index 0 and pushes the other bands up by one.
                const QString caption = QString::fromUtf8(s.name);
                int b = -1;
                for (int i = 0; i < layout.bandCount() && b < 0; ++i)
                    if (layout.band(i).caption == caption)
                        b = i;
                // A missing band ends the whole test here, not just this case, because the index
                // could not be used.
                ASSERT_GE(b, 0) << s.name;
                onBand(b, s.item);
            }
        }
        EXPECT_EQ(bands(), QString::fromUtf8(c.bands));
        // Checks the bookkeeping behind the visible result: a leftover record would not show in
        // bands().
        EXPECT_EQ(layout.headerPositions.size(), c.positions);
    }
}

// Hiding changes only a flag, so the column and the band can still be found afterwards. The second
// half clears the remembered click and triggers each item, expecting the bands and their columns
// to stay where they are.
TEST_F(GridManagerTest, HideCommandsAndCommandsWithNothingRemembered)
{
    onColumn("kind", M::miHideColumn);
    EXPECT_FALSE(layout.column(layout.findColumn("kind")).visible);
    onBand(band("Итоги"), M::miHideBand);
    EXPECT_FALSE(layout.band(band("Итоги")).visible);

    const QString before = bands();
    // prepareMenu() is left out, so the commands themselves have to cope with having no target,
    // whatever the menu would show.
    manager.setClicked(-1, -1);
    for (int i = 0; i < M::miCount; ++i)
        manager.menuItem(M::TMenuItem(i))->trigger();
    EXPECT_EQ(bands(), before);
}

// ---- Menu visibility --------------------------------------------------------------------------

TEST_F(GridManagerTest, MenuVisibilityRules)
{
    // Column in an ordinary band: no filter (no selection), hide, fix both ways, sorting.
    manager.setClicked(col("name"), -1);
    manager.prepareMenu();
    // Compared with the next expectation, 6 gives way to 8 once the column sits in the left
    // placeholder: it can no longer be fixed left but can be unfixed. Fixing it right (7) remains
    // on offer.
    EXPECT_EQ(visibleItems().join(u','), QStringLiteral("1,6,7,9,10,11"));

    // The column sits in the left placeholder: no fix left, unfix shown.
    onColumn("name", M::miFixColumnLeft);
    manager.setClicked(col("name"), -1);
    manager.prepareMenu();
    EXPECT_EQ(visibleItems().join(u','), QStringLiteral("1,7,8,9,10,11"));
    // The placeholder band's own header: fixed left and blank, so only unfix.
    manager.setClicked(-1, 0);
    manager.prepareMenu();
    EXPECT_EQ(visibleItems().join(u','), QStringLiteral("5"));

    // A band header alone: its items only.
    manager.setClicked(-1, band("Товар"));
    manager.prepareMenu();
    EXPECT_EQ(visibleItems().join(u','), QStringLiteral("2,3,4"));
    // After fixing right, 4 leaves the list and 5, the unfix item, takes its place; the other two
    // stay.
    onBand(band("Товар"), M::miFixBandRight);
    manager.setClicked(-1, band("Товар"));
    manager.prepareMenu();
    EXPECT_EQ(visibleItems().join(u','), QStringLiteral("2,3,5"));

    // Not customisable: no hide; no automatic sorting: no sort items.
    layout.column(layout.findColumn("price")).customizable = false;
    manager.setAutoSorting(false);
    manager.setClicked(col("price"), -1);
    manager.prepareMenu();
    EXPECT_FALSE(manager.menuItem(M::miHideColumn)->isVisible());
    EXPECT_FALSE(manager.menuItem(M::miSortAscending)->isVisible());
    EXPECT_FALSE(manager.menuItem(M::miSortClear)->isVisible());
}

TEST_F(GridManagerTest, FilterItemNeedsASelectionAndFiresOnFilterChange)
{
    // The smallest selection the table accepts, with no defaults and no calculated fields; each
    // alias maps to itself. It is there only so that the table has a selection bound.
    struct FakeSelection : TTableSelection {
        QList<TSelectionDefault> columnDefaults() const override { return {}; }
        const std::vector<TCalcField>& calcFields() const override { return calc; }
        QString columnField(const QString& alias) const override { return alias; }
        std::vector<TCalcField> calc;
    } selection;
    manager.setClicked(col("kind"), -1);
    manager.prepareMenu();
    EXPECT_FALSE(manager.menuItem(M::miFilter)->isVisible());
    // The table is given the address of a local object and outlives it, so it must be unbound
    // before the test ends.
    table.bindSelection(&selection);
    // The clicked column is still remembered, so the menu can be prepared again without another
    // setClicked().
    manager.prepareMenu();
    EXPECT_TRUE(manager.menuItem(M::miFilter)->isVisible());
    manager.disableFiltering = true;
    manager.prepareMenu();
    EXPECT_FALSE(manager.menuItem(M::miFilter)->isVisible());

    int changes = 0;
    manager.OnFilterChange = [&](TdxGridManager* sender) {
        EXPECT_EQ(sender, &manager);
        ++changes;
    };
    QString askedFor;
    bool answer = false;
    // The editor receives the filter document by reference and returns whether the edit was
    // accepted. This one changes the document even when it answers false, which proves that the
    // manager drops the changes of a cancelled edit.
    TdxGridManager::setFilterEditor([&](TdxGridManager&, TXmlElement& filter, const QString& field) {
        askedFor = field;
        EXPECT_EQ(filter.name, QStringLiteral("root"));
        EXPECT_NE(filter.child(QStringLiteral("fields")), nullptr);
        EXPECT_NE(filter.child(QStringLiteral("additional")), nullptr);
        TXmlElement& kind = filter.child(QStringLiteral("fields"))->addChild(QStringLiteral("kind"));
        kind.addChild(QStringLiteral("type"), QStringLiteral("list"));
        return answer;
    });
    // disableFiltering is still on at this point: the flag hides the item, while triggering the
    // command directly is still expected to reach the editor.
    manager.menuItem(M::miFilter)->trigger();
    EXPECT_EQ(askedFor, QStringLiteral("kind"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(layout.filterXml.isEmpty()) << "a cancelled edit keeps the filter";
    answer = true;
    manager.menuItem(M::miFilter)->trigger();
    EXPECT_EQ(changes, 1);
    // An accepted filter marks the header of its own column alone. Nothing is fixed, so both
    // columns are in the center pane.
    EXPECT_TRUE(view.header(TGridPaneSide::Center)->sectionMark(col("kind")).filtered);
    EXPECT_FALSE(view.header(TGridPaneSide::Center)->sectionMark(col("name")).filtered);
    // The editor is shared by all managers and captures this test's locals by reference, so it has
    // to be cleared before they go out of scope.
    TdxGridManager::setFilterEditor({});
    table.unbindSelection(&selection);
}

// ---- Sorting ----------------------------------------------------------------------------------

TEST_F(GridManagerTest, HeaderClicksCycleTheSortOnAFlatGrid)
{
    // A ready-made hit stands in for real mouse events, so the click logic is tested without
    // showing the view. headerMouseUp() returns true when the manager took the click.
    const THeaderHit hit{THeaderHit::Column, band("Документ"), col("name")};
    EXPECT_TRUE(manager.sortsOnHeaderClick());
    EXPECT_TRUE(manager.headerMouseUp(hit, Qt::LeftButton, QPoint()));
    EXPECT_EQ(layout.column(layout.findColumn("name")).sort, TColumnSort::Ascending);
    EXPECT_EQ(tableOrder(), (std::vector<QString>{"вафли", "кофе", "Чай", "Шоколад"}))
        << "text order ignores case";
    EXPECT_TRUE(manager.headerMouseUp(hit, Qt::LeftButton, QPoint()));
    EXPECT_EQ(layout.column(layout.findColumn("name")).sort, TColumnSort::Descending);
    EXPECT_EQ(tableOrder(), (std::vector<QString>{"Шоколад", "Чай", "кофе", "вафли"}));
    // The third click goes back to ascending: clicks alternate between two directions and do not
    // pass through an unsorted state.
    EXPECT_TRUE(manager.headerMouseUp(hit, Qt::LeftButton, QPoint()));
    EXPECT_EQ(layout.column(layout.findColumn("name")).sort, TColumnSort::Ascending);

    // A middle click sorts nothing and is not taken.
    EXPECT_FALSE(manager.headerMouseUp(hit, Qt::MiddleButton, QPoint()));
    // Without automatic sorting a left click is not taken either.
    manager.setAutoSorting(false);
    EXPECT_FALSE(manager.headerMouseUp(hit, Qt::LeftButton, QPoint()));
    EXPECT_EQ(layout.column(layout.findColumn("name")).sort, TColumnSort::Ascending);
}

// Once the view is grouped, the manager must neither claim header clicks nor take one that is
// passed to it.
TEST_F(GridManagerTest, AGroupedGridIsNotSortedThroughTheManager)
{
    view.groupByColumn(col("kind"));
    EXPECT_FALSE(manager.sortsOnHeaderClick());
    const THeaderHit hit{THeaderHit::Column, band("Документ"), col("name")};
    EXPECT_FALSE(manager.headerMouseUp(hit, Qt::LeftButton, QPoint()));
}

TEST_F(GridManagerTest, MenuSortRules)
{
    // Sorting a memo column marks it but leaves the rows in their order.
    onColumn("name", M::miSortDescending);
    // Descending by name gives Шоколад, Чай, кофе, вафли. Sorting by note would give Чай, вафли,
    // кофе, Шоколад, so any movement caused by the memo column would be noticed.
    const std::vector<QString> byName = tableOrder();
    onColumn("note", M::miSortAscending);
    EXPECT_EQ(layout.column(layout.findColumn("note")).sort, TColumnSort::Ascending);
    EXPECT_EQ(layout.column(layout.findColumn("name")).sort, TColumnSort::None) << "one sorted column";
    EXPECT_EQ(tableOrder(), byName);

    // A pending row is posted first; clearing goes back to the natural order.
    onColumn("id", M::miSortDescending);
    // With ids descending the first row is id 4, Шоколад. Renamed to Ананас it would come first by
    // name, yet it is expected last, which shows that clearing restores the load order and that
    // the edit was posted.
    table.first();
    table.edit();
    table.fieldByName("name")->setAsString(QStringLiteral("Ананас"));
    onColumn("id", M::miSortClear);
    EXPECT_FALSE(table.isEditing());
    EXPECT_EQ(layout.firstSortedColumn(), -1);
    EXPECT_EQ(tableOrder(), (std::vector<QString>{"кофе", "Чай", "вафли", "Ананас"}));

    // Clearing an unsorted column posts nothing.
    table.first();
    // The counterpart of the case above: id is no longer sorted, so clearing has nothing to do and
    // must leave the open edit alone.
    table.edit();
    onColumn("id", M::miSortClear);
    EXPECT_TRUE(table.isEditing());
    table.cancel();
}

TEST_F(GridManagerTest, ARightClickOnTheHeaderOpensTheMenu)
{
    // The view is shown and events are processed so that the header has real positions before they
    // are measured.
    view.resize(700, 300);
    view.show();
    QApplication::processEvents();
    BandedHeaderView* h = view.header(TGridPaneSide::Center);
    ASSERT_NE(h, nullptr);
    // Five pixels into the column and just below the band row, so the click falls on the column
    // title and not on the band above it.
    const QPoint section(h->sectionViewportPosition(col("kind")) + 5, h->bandRowHeight() + 3);
    QTest::mouseClick(h->viewport(), Qt::RightButton, Qt::NoModifier, section);
    EXPECT_EQ(manager.clickedColumn(), col("kind"));
    EXPECT_EQ(manager.clickedBand(), -1) << "a column click remembers no band";
    EXPECT_TRUE(manager.menu()->isVisible());
    // The popup is closed before the next click, so the later check cannot pass on a menu left
    // open.
    manager.menu()->hide();

    // The host's own mouse-up path: a point over the grid's header.
    const QPoint inGrid = h->viewport()->mapTo(&view, QPoint(h->bandRect(band("Итоги")).center().x(), 2));
    EXPECT_TRUE(manager.mouseUp(Qt::RightButton, Qt::NoModifier, inGrid));
    EXPECT_EQ(manager.clickedColumn(), -1);
    EXPECT_EQ(manager.clickedBand(), band("Итоги"));
    manager.menu()->hide();
    // A point in the data area is the host's.
    EXPECT_FALSE(manager.mouseUp(Qt::RightButton, Qt::NoModifier, QPoint(20, 200)));
}

// ---- Summaries, captions, bands ---------------------------------------------------------------

TEST_F(GridManagerTest, SummariesAreRegisteredWithTheTable)
{
    // Footer settings live in the layout; setTableSummaries() passes them to the table, and
    // recalcSummaries() computes them, in that order. The sum is 1.5 + 3 + 4.5 + 6 = 15. The size
    // of 2 shows that columns without a footer setting register nothing.
    layout.column(layout.findColumn("price")).footerSummary = TSummaryType::Sum;
    layout.column(layout.findColumn("id")).footerSummary = TSummaryType::Count;
    manager.setTableSummaries();
    table.recalcSummaries();
    EXPECT_DOUBLE_EQ(double(table.GetSummary("price", skSum)), 15.0);
    EXPECT_DOUBLE_EQ(double(table.GetSummary("id", skCount)), 4.0);
    EXPECT_EQ(table.summaries().size(), 2u);
}

TEST_F(GridManagerTest, CaptionBandRegistry)
{
    struct Case {
        const char* text;
        const char* caption;
        const char* band;
    };
    // The text is split at the first bar and both parts are trimmed: "a | b | c" gives the caption
    // "a" and the band "b | c". Without a bar, or with nothing after it, the band is empty.
    const Case cases[] = {
        {" Цена | Продажи ", "Цена", "Продажи"},
        {"Цена", "Цена", ""},
        {"Цена|", "Цена", ""},
        {"a | b | c", "a", "b | c"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the entry found is the one just added.
        manager.clearCaptionBands();
        manager.addCaptionBand("price", QString::fromUtf8(c.text));
        // Registered as "price" and looked up as "PRICE": field names are matched without regard
        // to case.
        const TCaptionBand& r = manager.getCaptionBand("PRICE");
        EXPECT_EQ(r.caption, QString::fromUtf8(c.caption)) << c.text;
        EXPECT_EQ(r.band, QString::fromUtf8(c.band)) << c.text;
    }
    // The exact message is compared, so the error is caught by hand; FAIL() covers the case where
    // nothing is thrown.
    try {
        manager.getCaptionBand("nothing");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Column not found (fieldName = \"nothing\", TdxGridManager.getCaptionBand)."));
    }

    // One call has to reach three places: the registry, the layout column and the title the view
    // shows. It works here because the loop above left price registered.
    manager.setFieldCaption("price", QStringLiteral("Стоимость"));
    EXPECT_EQ(manager.getCaptionBand("price").caption, QStringLiteral("Стоимость"));
    EXPECT_EQ(layout.column(layout.findColumn("price")).caption, QStringLiteral("Стоимость"));
    EXPECT_EQ(view.model()->headerData(col("price"), Qt::Horizontal).toString(), QStringLiteral("Стоимость"));
    manager.setFieldCaption("kind", QStringLiteral("Вид")); // not registered: nothing
    EXPECT_EQ(view.model()->headerData(col("kind"), Qt::Horizontal).toString(), QStringLiteral("kind"));

    // The band is found whatever the case of its caption, and visible and customizable are
    // switched together, in both directions.
    manager.setBandVisible(QStringLiteral("товар"), false);
    EXPECT_FALSE(layout.band(band("Товар")).visible);
    EXPECT_FALSE(layout.band(band("Товар")).customizable);
    manager.setBandVisible(QStringLiteral("ТОВАР"), true);
    EXPECT_TRUE(layout.band(band("Товар")).visible);
    EXPECT_TRUE(layout.band(band("Товар")).customizable);
    manager.setBandVisible(QStringLiteral("Нет такой"), false); // nothing happens
}

// ---- User fields ------------------------------------------------------------------------------

TXmlElement userFields(const std::vector<std::array<const char*, 3>>& fields)
{
    // Builds the document the manager reads: a root with one field element per entry, whose name,
    // group and caption come from the array in that order. An empty list gives a bare root, which
    // stands for "no user fields".
    TXmlElement root(QStringLiteral("root"));
    for (const auto& f : fields) {
        TXmlElement& e = root.addChild(QStringLiteral("field"));
        e.addChild(QStringLiteral("name"), QString::fromUtf8(f[0]));
        e.addChild(QStringLiteral("group"), QString::fromUtf8(f[1]));
        e.addChild(QStringLiteral("caption"), QString::fromUtf8(f[2]));
    }
    return root;
}

TEST_F(GridManagerTest, UserFieldsFollowTheirDocument)
{
    for (const char* f : {"id", "name", "kind", "note", "price"})
        manager.addCaptionBand(QString::fromLatin1(f), QString::fromLatin1(f));
    // Even before a document is set, the manager returns a usable root element.
    EXPECT_EQ(manager.userFieldsXml().name, QStringLiteral("root"));

    manager.setUserFieldsXml(userFields({{"uf_a", "Мои", "Первое"}, {"uf_b", "Мои", "Второе"}, {"uf_c", "Другие", "Третье"}}));
    manager.applyUserFields();
    EXPECT_EQ(manager.appliedUserFields, (QStringList{"uf_a", "uf_b", "uf_c"}));
    // Searched by field name because the test does not rely on how the manager names the new
    // column; -1 means it was not created.
    const int a = [&] {
        for (int c = 0; c < layout.columnCount(); ++c)
            if (layout.column(c).fieldName == QStringLiteral("uf_a"))
                return c;
        return -1;
    }();
    ASSERT_GE(a, 0);
    EXPECT_EQ(layout.band(layout.bandOf(a)).caption, QStringLiteral("Мои"));
    EXPECT_EQ(manager.getCaptionBand("uf_b").caption, QStringLiteral("Второе"));
    EXPECT_EQ(manager.getCaptionBand("uf_b").band, QStringLiteral("Мои"));
    // An unusual width serves as a marker: if the manager removed and recreated the column on the
    // next apply, the width would be lost.
    layout.column(a).width = 123;

    // A missing band gives an empty list, the same as a band without columns, so tests that care
    // about the difference also check band() for -1.
    auto columnsOf = [&](const char* bandCaption) {
        QStringList out;
        const int b = band(bandCaption);
        if (b >= 0)
            for (int c : layout.bandColumns(b))
                out << fieldOf(c);
        return out;
    };

    // uf_a unchanged, uf_b renamed, uf_c removed: its band goes with it.
    manager.setUserFieldsXml(userFields({{"uf_a", "Мои", "Первое"}, {"uf_b", "Мои", "Другое имя"}}));
    manager.applyUserFields();
    EXPECT_EQ(manager.appliedUserFields, (QStringList{"uf_a", "uf_b"}));
    EXPECT_EQ(band("Другие"), -1);
    EXPECT_EQ(columnsOf("Мои"), (QStringList{"uf_a", "uf_b"}));
    EXPECT_EQ(manager.getCaptionBand("uf_b").caption, QStringLiteral("Другое имя"));
    EXPECT_THROW(manager.getCaptionBand("uf_c"), Error);
    // Looked up again because removing or rebuilding other user fields may have shifted the column
    // numbers.
    int kept = -1;
    for (int c = 0; c < layout.columnCount(); ++c)
        if (layout.column(c).fieldName == QStringLiteral("uf_a"))
            kept = c;
    ASSERT_GE(kept, 0);
    EXPECT_EQ(layout.column(kept).width, 123) << "an unchanged user field keeps its column";

    // A new group moves the column into another band.
    manager.setUserFieldsXml(userFields({{"uf_a", "Мои", "Первое"}, {"uf_b", "Новые", "Другое имя"}}));
    manager.applyUserFields();
    EXPECT_EQ(columnsOf("Мои"), QStringList{"uf_a"});
    EXPECT_EQ(columnsOf("Новые"), QStringList{"uf_b"});

    // All removed: their bands vanish, the builders' columns stay.
    manager.setUserFieldsXml(userFields({}));
    manager.applyUserFields();
    EXPECT_TRUE(manager.appliedUserFields.isEmpty());
    EXPECT_EQ(band("Мои"), -1);
    EXPECT_EQ(band("Новые"), -1);
    EXPECT_EQ(layout.columnCount(), 5);
    EXPECT_EQ(bands(), QStringLiteral("'Документ': id name | 'Товар': kind note | 'Итоги': price"));
}

TEST_F(GridManagerTest, UserFieldHeadersAreUnderlined)
{
    // The field is added while the table is closed, and the data set is given to the view again so
    // that it picks up the changed field list.
    table.close();
    table.addField("uf_x", TFieldType::Float);
    table.open();
    view.setDataSet(&table);
    manager.setUserFieldsXml(userFields({{"uf_x", "", "Икс"}}));
    manager.applyUserFields();
    const int x = col("uf_x");
    ASSERT_GE(x, 0);
    // Applying the user fields also reaches the table: the number field receives a display format
    // that nothing in this test sets.
    EXPECT_EQ(table.fieldByName("uf_x")->displayFormat(), QStringLiteral("###,###,##0.##"));
    bool underlined = false;
    // The pane holding the new column is not assumed, so each one is asked; a pane may have no
    // header, hence the null check.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right})
        if (BandedHeaderView* h = view.header(side))
            underlined = underlined || h->sectionMark(x).underlined;
    EXPECT_TRUE(underlined);
    EXPECT_FALSE(view.header(TGridPaneSide::Center)->sectionMark(col("name")).underlined);
}

TEST_F(GridManagerTest, AFreedGridIsForgotten)
{
    // Created on the heap so that it can be deleted while the manager still exists. The layout is
    // a local declared after it, and is still alive when the grid is deleted.
    auto* grid = new GridView;
    GridLayoutModel own;
    grid->setLayoutModel(&own);
    TdxGridManager m;
    m.setGrid(grid);
    EXPECT_FALSE(grid->sortOnHeaderClick()) << "header clicks are the manager's";
    delete grid;
    EXPECT_EQ(m.grid(), nullptr);
    EXPECT_FALSE(m.mouseUp(Qt::RightButton, Qt::NoModifier, QPoint(1, 1)));
    // With no grid left, these calls have nothing to work on and are expected simply to return.
    m.applySort();
    m.applyUserFields();
}

} // namespace
