#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Bands "Товар" (name, kind) and "Цена" (price, hidden note); the hidden
// column "secret" may not be customised.
class GridCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("name", TFieldType::String, 40);
        ds.addField("kind", TFieldType::String, 10);
        ds.addField("price", TFieldType::Float);
        ds.addField("note", TFieldType::String, 10);
        ds.addField("secret", TFieldType::String, 10);
        ds.open();
        add("Кофе", "напиток", 10.5);
        add("Очень длинное название шоколада", "снек", 30);
        ds.first();

        const int goods = layout.addBand(QStringLiteral("Товар"));
        const int prices = layout.addBand(QStringLiteral("Цена"));
        column("name", QStringLiteral("Название"), goods);
        column("kind", QStringLiteral("Вид"), goods);
        column("price", QStringLiteral("Цена"), prices);
        layout.column(column("note", QStringLiteral("Примечание"), prices)).visible = false;
        const int secret = column("secret", QStringLiteral("Секрет"), prices);
        layout.column(secret).visible = false;
        layout.column(secret).customizable = false;
        layout.showBands = true;

        view.resize(500, 300);
        view.setDataSet(&ds);
        view.setLayoutModel(&layout);
    }

    void add(const char* name, const char* kind, double price)
    {
        ds.append();
        ds.fieldByName("name")->setAsString(QString::fromUtf8(name));
        ds.fieldByName("kind")->setAsString(QString::fromUtf8(kind));
        ds.fieldByName("price")->setAsFloat(price);
        ds.post();
    }
    int column(const char* field, const QString& caption, int band)
    {
        const int c = layout.addColumn(QStringLiteral("grColumn_") + QLatin1String(field), band, 40);
        layout.column(c).fieldName = QLatin1String(field);
        layout.column(c).caption = caption;
        return c;
    }
    int col(const char* field) const { return view.columnOf(QLatin1String(field)); }
    int width(const char* field) const { return layout.column(view.layoutColumnOf(col(field))).width; }
    QStringList offered(QListWidget* list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    TDataSet ds;
    GridLayoutModel layout;
    GridView view;
};

TEST_F(GridCommandsTest, BuilderNamedColumnsFindTheirFields)
{
    // The builders name columns after the grid; the field binds them.
    EXPECT_EQ(view.layoutColumnOf(col("price")), 2);
    EXPECT_EQ(view.modelColumnOf(2), col("price"));
    EXPECT_FALSE(view.paneColumns(TGridPaneSide::Center).contains(col("note")));
}

TEST_F(GridCommandsTest, CopyPutsTheVisibleColumnsOnTheClipboard)
{
    CopyGridView(view);
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, ExportTabText(ExportTableOf(view)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Товар\t\tЦена\r\nНазвание\tВид\tЦена\r\n\r\nКофе\tнапиток\t")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Примечание")));
}

TEST_F(GridCommandsTest, BestFitWidensToTheLongestSampledText)
{
    view.selectionModel()->setCurrentIndex(view.viewModel()->index(0, col("name")),
                                           QItemSelectionModel::ClearAndSelect);
    const int before = width("name");
    BestFitColumn(view);
    const int fitted = width("name");
    EXPECT_GT(fitted, before);
    EXPECT_GE(fitted, view.fontMetrics().horizontalAdvance(QStringLiteral("Очень длинное название шоколада")));
    // Without a focused cell nothing happens.
    view.selectionModel()->clearCurrentIndex();
    layout.column(view.layoutColumnOf(col("kind"))).width = 5;
    BestFitColumn(view);
    EXPECT_EQ(width("kind"), 5);
    BestFitColumns(view);
    EXPECT_GT(width("kind"), 5);
    EXPECT_EQ(width("name"), fitted);
}

TEST_F(GridCommandsTest, TwoVisibleColumnsFillTheWidth)
{
    view.show();
    EXPECT_FALSE(StretchColumnsToWidth(view)); // three are shown
    view.setColumnVisible(col("kind"), false);
    ASSERT_TRUE(StretchColumnsToWidth(view));
    const int available = view.pane(TGridPaneSide::Center)->viewport()->width();
    EXPECT_EQ(width("name") + width("price"), available);
}

TEST_F(GridCommandsTest, InAutoWidthTwoColumnsFollowTheWidthOfTheGridAsItChanges)
{
    layout.column(view.layoutColumnOf(col("name"))).width = 200;
    layout.column(view.layoutColumnOf(col("price"))).width = 100;
    view.setColumnVisible(col("kind"), false);
    view.setColumnAutoWidth(true);
    view.show();
    QAbstractItemView* pane = view.pane(TGridPaneSide::Center);
    ASSERT_NE(pane, nullptr);
    const auto fills = [&] { return width("name") + width("price") == pane->viewport()->width(); };
    EXPECT_TRUE(QTest::qWaitFor(fills, 2000));
    const int narrow = pane->viewport()->width();

    view.resize(900, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->viewport()->width() > narrow && fills(); }, 2000));
    // the shares stay as they were
    EXPECT_NEAR(width("name"), 2 * width("price"), 3);

    // three columns shown: the widths stay as they are
    view.setColumnVisible(col("kind"), true);
    const int name = width("name");
    view.resize(600, 300);
    QTest::qWait(50);
    EXPECT_EQ(width("name"), name);

    // off: no stretch at all
    view.setColumnVisible(col("kind"), false);
    view.setColumnAutoWidth(false);
    view.resize(1000, 300);
    QTest::qWait(50);
    EXPECT_EQ(width("name"), name);

    // on again: columns that come with a load are stretched as they come,
    // with no resize to tell
    view.setColumnAutoWidth(true);
    ds.close();
    ds.clearFields();
    QTest::qWait(50);
    ds.addField("name", TFieldType::String, 40);
    ds.addField("price", TFieldType::Float);
    ds.open();
    EXPECT_TRUE(QTest::qWaitFor(fills, 2000));
}

TEST_F(GridCommandsTest, AColumnOfFixedWidthIsNeitherFittedNorStretchedNorDragged)
{
    view.show();
    layout.column(view.layoutColumnOf(col("price"))).sizable = false;
    view.applyLayout();
    QCoreApplication::processEvents();
    BandedHeaderView* header = view.header(TGridPaneSide::Center);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->sectionResizeMode(col("price")), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(col("name")), QHeaderView::Interactive);

    BestFitColumns(view);
    EXPECT_EQ(width("price"), 40);
    EXPECT_GT(width("kind"), 40);

    // Two visible columns still stretch, the fixed one counting but keeping its width.
    view.setColumnVisible(col("kind"), false);
    ASSERT_TRUE(StretchColumnsToWidth(view));
    const int available = view.pane(TGridPaneSide::Center)->viewport()->width();
    EXPECT_EQ(width("price"), 40);
    EXPECT_EQ(width("name"), available - 40);
}

TEST_F(GridCommandsTest, ColumnsWidenToTheirCaptionsUnlessTheyKeepTheirWidth)
{
    layout.column(view.layoutColumnOf(col("price"))).sizable = false;
    layout.column(view.layoutColumnOf(col("price"))).caption = QStringLiteral("Цена без налога на добавленную стоимость");
    layout.column(view.layoutColumnOf(col("kind"))).caption.clear();
    layout.column(view.layoutColumnOf(col("name"))).width = 500;
    const QFontMetrics metrics(view.font());
    WidenColumnsToCaptions(layout, metrics);
    // "Название" is wider than 40 pixels; a wider column stays as it is.
    EXPECT_GE(width("name"), 500);
    EXPECT_EQ(width("kind"), 40);
    EXPECT_EQ(width("price"), 40);
    layout.column(view.layoutColumnOf(col("name"))).width = 10;
    WidenColumnsToCaptions(layout, metrics);
    EXPECT_GT(width("name"), metrics.horizontalAdvance(QStringLiteral("Название")));
}

TEST_F(GridCommandsTest, ChooserOffersHiddenColumnsAndBringsThemBack)
{
    view.show();
    TColumnChooser* chooser = TColumnChooser::toggle(&view);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Настройка"));
    EXPECT_EQ(TColumnChooser::chooserOf(&view), chooser);
    // Only what the user may customise.
    EXPECT_EQ(offered(chooser->columnList()), QStringList{QStringLiteral("Примечание")});

    // Hiding in the grid adds to the list; a double click shows it again.
    view.setColumnVisible(col("kind"), false);
    EXPECT_EQ(offered(chooser->columnList()), (QStringList{QStringLiteral("Вид"), QStringLiteral("Примечание")}));
    chooser->showItem(chooser->columnList()->item(1));
    EXPECT_TRUE(layout.column(view.layoutColumnOf(col("note"))).visible);
    EXPECT_TRUE(view.paneColumns(TGridPaneSide::Center).contains(col("note")));
    EXPECT_EQ(offered(chooser->columnList()), QStringList{QStringLiteral("Вид")});

    // Enter on the list does the same.
    chooser->columnList()->setCurrentRow(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(chooser->columnList(), &enter);
    EXPECT_TRUE(chooser->columnList()->count() == 0);
    EXPECT_TRUE(layout.column(view.layoutColumnOf(col("kind"))).visible);

    // Bands too, where the grid shows them.
    view.setBandVisible(1, false);
    EXPECT_EQ(offered(chooser->bandList()), QStringList{QStringLiteral("Цена")});
    EXPECT_TRUE(chooser->tabs()->isTabVisible(chooser->tabs()->indexOf(chooser->bandList())));
    chooser->showItem(chooser->bandList()->item(0));
    EXPECT_TRUE(layout.band(1).visible);

    // The same command closes it.
    EXPECT_EQ(TColumnChooser::toggle(&view), nullptr);
    EXPECT_EQ(TColumnChooser::chooserOf(&view), nullptr);
    QApplication::processEvents();
}

TEST_F(GridCommandsTest, ShowAllLeavesColumnsThatMayNotBeCustomised)
{
    view.setColumnVisible(col("kind"), false);
    view.setBandVisible(1, false);
    ShowAllGridColumns(view);
    EXPECT_TRUE(layout.band(1).visible);
    EXPECT_TRUE(layout.column(view.layoutColumnOf(col("kind"))).visible);
    EXPECT_TRUE(layout.column(view.layoutColumnOf(col("note"))).visible);
    EXPECT_FALSE(layout.column(view.layoutColumnOf(col("secret"))).visible);
    EXPECT_TRUE(view.paneColumns(TGridPaneSide::Center).contains(col("note")));
}

} // namespace
