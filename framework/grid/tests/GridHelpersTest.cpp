/*
 * Exercises the grid helper functions on small models built in memory: text and lookup of
 * inspector rows, hiding and showing of columns and bands, best-fit and stretched widths, and
 * cut-off hints. Three inspector tests share the model of card(), and their literal row numbers
 * depend on its row order. The best-fit tests fill a TBestFitInput by hand or through
 * BestFitInputOf and compare with widths measured from the same font at run time, so no pixel
 * width of a text is written down. Fonts and the clipboard need a QGuiApplication to exist before
 * these tests run.
 */
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/InspectorLayoutModel.h"

#include "core/text/Error.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <numeric>

using namespace zx;

namespace {

// ---- Inspector ------------------------------------------------------------------

InspectorLayoutModel card()
{
    // Rows by number: 0 docNo, 1 the category, 2 docDt at level 1, 3 the hidden row, 4 amount.
    InspectorLayoutModel m;
    m.addRow(QStringLiteral("Номер")).fieldName = QStringLiteral("docNo");
    m.addRow(QStringLiteral("Документ"), true);
    m.addRow(QStringLiteral("Дата")).fieldName = QStringLiteral("docDt");
    m.rows.back().level = 1;
    m.addRow(QStringLiteral("Скрытое")).fieldName = QStringLiteral("hidden");
    m.rows.back().visible = false;
    m.addRow(QStringLiteral("Сумма")).fieldName = QStringLiteral("amount");
    return m;
}

TEST(InspectorHelpers, TextHasCategoryCaptionsAndCaptionTabValueForOtherVisibleRows)
{
    const InspectorLayoutModel m = card();
    // The callback gets a number into m.rows, not a count of visible rows: amount is asked for as
    // row 4 although row 3 is skipped.
    const auto value = [&](int row) { return QStringLiteral("v:") + m.rows[size_t(row)].fieldName; };
    EXPECT_EQ(InspectorText(m, value).toStdString(),
              "Номер\tv:docNo\r\n"
              "Документ\r\n"
              "Дата\tv:docDt\r\n"
              "Сумма\tv:amount\r\n");
    CopyInspectorToClipboard(m, value);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), InspectorText(m, value));
}

TEST(InspectorHelpers, RowsAreFoundByFieldNameIgnoringCase)
{
    const InspectorLayoutModel m = card();
    EXPECT_EQ(GetRowByFieldName(m, QStringLiteral("DocNo")), 0);
    EXPECT_EQ(rowByFieldName(m, QStringLiteral("DOCDT")), 2);
    EXPECT_EQ(GetCategoryRow(m, QStringLiteral("документ")), 1);
}

TEST(InspectorHelpers, MissingRowsRaiseTheirMessages)
{
    const InspectorLayoutModel m = card();
    // Returns the text of the Error that f throws. A lookup that succeeds yields "no error", so it
    // fails the comparison instead of passing unnoticed.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.message().toStdString();
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { GetRowByFieldName(m, QStringLiteral("price")); }), "Row not found (fieldName: price).");
    EXPECT_EQ(message([&] { rowByFieldName(m, QStringLiteral("price")); }),
              "Row for field \"price\" not found (rowByFieldName).");
    // A category is no field row, and a field row no category.
    EXPECT_EQ(message([&] { GetCategoryRow(m, QStringLiteral("Номер")); }), "Category not found (caption: Номер).");
}

TEST(InspectorHelpers, ShowAllRowsExpandsTheCategoriesOfHiddenRows)
{
    InspectorLayoutModel m;
    m.addRow(QStringLiteral("Документ"), true).expanded = false;
    m.addRow(QStringLiteral("Склад"), true).level = 1;
    m.rows.back().expanded = false;
    // deep refers into m.rows, so it is used up before the next addRow, which may move the rows.
    InspectorLayoutModel::Row& deep = m.addRow(QStringLiteral("Ячейка"));
    deep.level = 2;
    deep.visible = false;
    m.addRow(QStringLiteral("Прочее"), true).expanded = false;
    // Row 2 lies two levels down, so both row 1 and row 0 must open before it can be seen.
    ShowAllRows(m);
    EXPECT_TRUE(m.rows[2].visible);
    EXPECT_TRUE(m.rows[0].expanded);
    EXPECT_TRUE(m.rows[1].expanded);
    EXPECT_FALSE(m.rows[3].expanded) << "a category without hidden rows stays collapsed";
}

// ---- Showing and hiding columns -----------------------------------------------------

TEST(ColumnVisibility, HideAndShowAllKeepToWhatMayBeCustomised)
{
    GridLayoutModel grid;
    const int own = grid.addBand(QString());
    const int named = grid.addBand(QStringLiteral("Цены"));
    const int fixedBand = grid.addBand(QStringLiteral("Служебное"));
    const int a = grid.addColumn(QStringLiteral("a"), own);
    const int b = grid.addColumn(QStringLiteral("b"), named);
    grid.column(b).customizable = false;
    EXPECT_TRUE(HideColumn(grid, a));
    EXPECT_FALSE(HideColumn(grid, b));
    EXPECT_FALSE(grid.column(a).visible);
    EXPECT_TRUE(grid.column(b).visible);
    EXPECT_FALSE(HideBand(grid, own));
    EXPECT_TRUE(HideBand(grid, named));
    EXPECT_TRUE(HideBand(grid, fixedBand));
    // The band is barred only after it was hidden, so that ShowAllColumns meets a hidden band it
    // must leave alone. Column b is hidden directly for the same reason, as HideColumn refuses it.
    grid.band(fixedBand).customizable = false;
    grid.column(b).visible = false;
    ShowAllColumns(grid);
    EXPECT_TRUE(grid.column(a).visible);
    EXPECT_FALSE(grid.column(b).visible);
    EXPECT_TRUE(grid.band(named).visible);
    EXPECT_FALSE(grid.band(fixedBand).visible);
}

// ---- Widths ---------------------------------------------------------------------

TEST(BestFit, SampleSpreadsFromFirstToLastRow)
{
    EXPECT_EQ(SampleRows(0, 10), std::vector<int>{});
    EXPECT_EQ(SampleRows(3, 10), (std::vector<int>{0, 1, 2}));
    // Both ends are included, so five rows leave four gaps: 1000000 / 4 = 250000. With fewer rows
    // than asked for, each row is taken once.
    EXPECT_EQ(SampleRows(1000001, 5), (std::vector<int>{0, 250000, 500000, 750000, 1000000}));
    const std::vector<int> rows = SampleRows(12345, 200);
    EXPECT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.back(), 12344);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
}

// A model that counts its reads: best fit must not read every row.
class CountingTableModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 100000; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles get an empty value and are not counted, so reads stands for texts fetched.
        if (role != Qt::DisplayRole)
            return {};
        ++reads;
        // Only the last row is long, so the expected width comes out only if the sample reaches
        // row 99999.
        return index.row() == 99999 ? QStringLiteral("самая длинная строка в конце") : QStringLiteral("x");
    }
    mutable int reads = 0;
};

TEST(BestFit, WidthComesFromASampleAndTheCaption)
{
    CountingTableModel model;
    TBestFitInput in;
    in.model = &model;
    in.modelColumn = 0;
    in.sampleRows = 50;
    const int width = BestFitWidth(in);
    EXPECT_LE(model.reads, 50);
    EXPECT_EQ(width, in.cellFont.horizontalAdvance(QStringLiteral("самая длинная строка в конце")) + 6);

    // The widest part decides: this caption plus its margin of 8 exceeds the longest cell plus 6,
    // and the two are not added.
    in.caption = QStringLiteral("Очень-очень длинный заголовок колонки с пояснением");
    EXPECT_EQ(BestFitWidth(in), in.headerFont.horizontalAdvance(in.caption) + 8);
}

TEST(BestFit, ButtonsFootersAndPictures)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("abc"));
    model.setData(model.index(1, 0), QStringLiteral("abcdef\nвторая строка подлиннее"));
    TBestFitInput in;
    in.model = &model;
    in.modelColumn = 0;
    // Only the first line of a cell counts, so "abcdef" sets the width although the second line is
    // longer.
    const int text = in.cellFont.horizontalAdvance(QStringLiteral("abcdef")) + 6;
    EXPECT_EQ(BestFitWidth(in), text);
    in.buttonCount = 2;
    in.buttonWidth = 17;
    // Buttons add to the text: 2 * 17 = 34. The footer below competes with that sum instead of
    // adding to it.
    EXPECT_EQ(BestFitWidth(in), text + 34);
    in.footerText = QString(60, u'9');
    EXPECT_EQ(BestFitWidth(in), in.cellFont.horizontalAdvance(in.footerText) + 10);
    in = TBestFitInput{};
    // The fresh input drops buttons and footer. With a picture width set the cell texts no longer
    // matter: 16 + 6 = 22.
    in.model = &model;
    in.modelColumn = 0;
    in.imageWidth = 16;
    EXPECT_EQ(BestFitWidth(in), 22);
}

TEST(BestFit, LayoutColumnsGiveTheirButtonsAndPictures)
{
    QStandardItemModel model(1, 2);
    GridLayoutModel grid;
    const int c = grid.addColumn(QStringLiteral("c"), grid.addBand(QString()));
    grid.column(c).caption = QStringLiteral("Клиент");
    grid.column(c).editor.buttons.resize(2);
    EXPECT_EQ(BestFitInputOf(grid, c, &model).buttonCount, 2);
    EXPECT_EQ(BestFitInputOf(grid, c, &model).caption, QStringLiteral("Клиент"));
    // -1 stands for no picture; the last argument is used only once the editor kind is Image.
    EXPECT_EQ(BestFitInputOf(grid, c, &model).imageWidth, -1);
    grid.column(c).editor.kind = TEditorKind::Image;
    EXPECT_EQ(BestFitInputOf(grid, c, &model, 20).imageWidth, 20);
}

TEST(Stretch, OnlyOneOrTwoVisibleColumnsStretch)
{
    EXPECT_FALSE(StretchesColumns(0));
    EXPECT_TRUE(StretchesColumns(1));
    EXPECT_TRUE(StretchesColumns(2));
    EXPECT_FALSE(StretchesColumns(3));
}

TEST(Stretch, WidthsFillTheAvailableWidthInProportion)
{
    // The exact shares are 200.25 and 600.75. The last column takes what rounding leaves, so the
    // sum is 801.
    const std::vector<int> w = StretchedWidths({100, 300}, 801);
    EXPECT_EQ(w, (std::vector<int>{200, 601}));
    EXPECT_EQ(StretchedWidths({50}, 640), std::vector<int>{640});
    // In proportion the first column would get about 5, below the minimum of 16; the other one
    // gives up the difference.
    const std::vector<int> narrow = StretchedWidths({10, 1000}, 500, 16);
    EXPECT_EQ(std::accumulate(narrow.begin(), narrow.end(), 0), 500);
    EXPECT_GE(narrow[0], 16);
    // Two minimums need 32, more than the 10 available: the minimum wins and the columns overflow.
    EXPECT_EQ(StretchedWidths({100, 100}, 10, 16), (std::vector<int>{16, 16}));
}

TEST(CutOffHints, TextThatDoesNotFitBecomesTheHint)
{
    const QFontMetrics fm{QFont()};
    const QString text = QStringLiteral("Наименование");
    const int w = fm.horizontalAdvance(text);
    // The text needs its own width plus the margin given last. An exact fit gives no hint; one
    // pixel less does, as in both lines below.
    EXPECT_EQ(CutOffHint(text, fm, w + 6, 6), QString());
    EXPECT_EQ(CutOffHint(text, fm, w + 5, 6), text);
    EXPECT_EQ(CutOffHint(text, fm, w + 7, 8), text);
}

} // namespace
