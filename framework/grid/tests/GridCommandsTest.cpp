#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridLayoutCodec.h"
#include "framework/grid/GridView.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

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
    // Built at its width, which its caption does not change either.
    layout.column(view.layoutColumnOf(col("price"))).sizable = false;
    layout.column(view.layoutColumnOf(col("price"))).width = 40;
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
    // The layout alone, as a form holds it before the grid shows it.
    layout.column(view.layoutColumnOf(col("price"))).width = 40;
    layout.column(view.layoutColumnOf(col("kind"))).width = 40;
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

// ---- Widths as a list opens ---------------------------------------------------------

namespace {

// A list of users: a login, two check columns with long captions and a note
// whose texts run far wider than any screen.
class OpeningFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("login", TFieldType::String, 60);
        ds.addField("allFirms", TFieldType::Integer);
        ds.addField("allClients", TFieldType::Integer);
        ds.addField("note", TFieldType::String, 400);
        ds.open();
        const int band = layout.addBand(QString());
        column("login", QStringLiteral("Логин"), band);
        column("allFirms", QStringLiteral("Доступ ко всем организациям"), band);
        column("allClients", QStringLiteral("Доступ ко всем контрагентам"), band);
        column("note", QStringLiteral("Примечание"), band);
        view.resize(900, 300);
        view.setDataSet(&ds);
        view.setLayoutModel(&layout);
        // What the forms do as they build the list, before any row is there.
        WidenColumnsToCaptions(layout, QFontMetrics(view.font()));
    }
    void addUser(const QString& login, const QString& note = QString())
    {
        ds.append();
        ds.fieldByName("login")->setAsString(login);
        ds.fieldByName("allFirms")->setAsInteger(1);
        ds.fieldByName("allClients")->setAsInteger(0);
        ds.fieldByName("note")->setAsString(note);
        ds.post();
    }
    void column(const char* field, const QString& caption, int band)
    {
        const int c = layout.addColumn(QStringLiteral("grColumn_") + QLatin1String(field), band, 40);
        layout.column(c).fieldName = QLatin1String(field);
        layout.column(c).caption = caption;
    }
    GridLayoutModel::Column& of(const char* field)
    {
        return layout.column(view.layoutColumnOf(view.columnOf(QLatin1String(field))));
    }
    int advance(const QString& text) const { return QFontMetrics(view.font()).horizontalAdvance(text); }

    TDataSet ds;
    GridLayoutModel layout;
    GridView view;
};

} // namespace

TEST_F(OpeningFit, NamesFitTheirRowsBesideWideCheckColumns)
{
    const QString admin = QStringLiteral("Администратор системы учёта");
    addUser(QStringLiteral("ivanov"));
    addUser(admin, QString(300, QLatin1Char('x')));
    const int checkWidth = of("allFirms").width;
    ASSERT_LT(of("login").width, advance(admin)) << "the caption alone cuts the name";

    FitColumnsToSample(view);
    EXPECT_GE(of("login").width, advance(admin) + CellTextMargin(view));
    // The check columns were as wide as their captions already.
    EXPECT_EQ(of("allFirms").width, checkWidth);
    // A very long text gets room up to the limit, not its whole width.
    EXPECT_LE(of("note").width, 320);
    EXPECT_GE(of("note").width, 300);
}

// A form's rule draws some rows bold (receipts with duplicates): their
// texts are wider than in the grid's font, and a column fitted to the plain
// font would cut them with an ellipsis. Opening fit and the fit command alike
// measure those rows in the font they are drawn in; plain rows stay plain.
TEST_F(OpeningFit, RowsARuleDrawsBoldAreMeasuredInTheirBoldFont)
{
    const QString bold = QStringLiteral("Кофейный автомат, холл 2");
    addUser(QStringLiteral("Кофейный автомат"));
    addUser(bold);
    QFont boldFont = view.font();
    boldFont.setBold(true);
    const int boldAdvance = QFontMetrics(boldFont).horizontalAdvance(bold);
    ASSERT_GT(boldAdvance, advance(bold)) << "the font has no wider bold face";
    const int login = view.columnOf("login");
    const std::pair<const char*, std::function<void()>> fits[] = {
        {"as the list opens", [&] { FitColumnsToSample(view); }},
        {"the fit command", [&] { BestFitColumns(view); }},
        {"the register's fit", [&] { of("login").width = view.sampleColumnWidth(login); }},
    };
    const auto widthBy = [&](const std::function<void()>& fit) {
        of("login").width = 40;
        fit();
        return of("login").width;
    };
    for (const auto& [what, fit] : fits) {
        SCOPED_TRACE(what);
        view.setCellDrawHook(nullptr);
        const int plain = widthBy(fit);
        view.setCellDrawHook([&](const QModelIndex& index, TGridCellDrawArgs& args) {
            if (index.row() == 1)
                args.font.setBold(true);
        });
        const int widened = widthBy(fit);
        EXPECT_GT(widened, boldAdvance);
        EXPECT_GE(widened - plain, boldAdvance - advance(bold));
    }
}

// A chooser column fitted to its values leaves them room beside the
// editor's buttons: the value being chosen again reads whole in its box.
TEST_F(OpeningFit, AChoosersValueReadsWholeBesideItsButtonsWhileEdited)
{
    const QString name = QStringLiteral("Розничная");
    addUser(name);
    GridLayoutModel::Column& login = of("login");
    login.editor.kind = TEditorKind::Modal;
    login.editor.buttons = {TEditorButton{}, TEditorButton{0}};
    auto* chooser = new TModalDelegate(&view);
    chooser->setHasCard(true);
    view.setColumnDelegate(view.columnOf(QStringLiteral("login")), chooser);
    view.show();
    FitColumnsToSample(view);
    QApplication::processEvents();
    auto* pane = view.pane(TGridPaneSide::Center);
    ASSERT_TRUE(pane);
    const QModelIndex cell = view.viewModel()->index(0, view.columnOf(QStringLiteral("login")));
    pane->setCurrentIndex(cell);
    pane->edit(cell);
    QApplication::processEvents();
    auto* editor = pane->findChild<TButtonEdit*>();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->buttonCount(), 2);
    // The line edit keeps two pixels clear on each side of its text.
    EXPECT_GE(editor->lineEdit()->width() - 4, editor->lineEdit()->fontMetrics().horizontalAdvance(name));
}

// ---- Captions read whole ------------------------------------------------------------

// Columns narrower than their captions and a band wider than its only
// column, as forms build them: the grid widens them so that every caption
// reads whole, room for a sort sign included; a column of fixed width, one
// the user narrowed by hand and a band of such columns stay as they are.
TEST(CaptionFit, ColumnAndBandCaptionsReadWholeUnlessTheUserNarrowedThem)
{
    TDataSet ds;
    ds.addField("client", TFieldType::String, 40);
    ds.addField("code", TFieldType::String, 10);
    ds.addField("debt", TFieldType::Float);
    ds.addField("kind", TFieldType::String, 10);
    ds.addField("note", TFieldType::String, 40);
    ds.open();
    GridLayoutModel layout;
    const int names = layout.addBand(QStringLiteral("Контрагент"));
    const int debt = layout.addBand(QStringLiteral("Задолженность"));
    const int other = layout.addBand(QStringLiteral("Прочие сведения о договоре"));
    const auto add = [&](const char* field, const QString& caption, int band) {
        const int c = layout.addColumn(QStringLiteral("gr_") + QLatin1String(field), band, 30);
        layout.column(c).fieldName = QLatin1String(field);
        layout.column(c).caption = caption;
        return c;
    };
    add("client", QStringLiteral("Наименование контрагента"), names);
    add("code", QStringLiteral("Код"), names);
    add("debt", QStringLiteral("Сумма"), debt);
    const int kind = add("kind", QStringLiteral("Вид расчётов по договору"), other);
    layout.column(kind).sizable = false;
    const int note = add("note", QStringLiteral("Примечание"), other);
    layout.column(note).widthByHand = true;
    GridView view;
    view.resize(900, 300);
    view.setDataSet(&ds);
    view.setLayoutModel(&layout);
    QApplication::processEvents();
    BandedHeaderView* header = view.header(TGridPaneSide::Center);
    ASSERT_TRUE(header);
    const auto col = [&](const char* field) { return view.columnOf(QLatin1String(field)); };
    for (const char* field : {"client", "code", "debt"})
        EXPECT_FALSE(header->sectionCaptionCut(col(field))) << field;
    EXPECT_FALSE(header->bandCaptionCut(names));
    EXPECT_FALSE(header->bandCaptionCut(debt));
    // Sorted, a column shows its sign beside the caption, which still fits.
    view.sortByColumn(col("code"), TColumnSort::Ascending);
    EXPECT_FALSE(header->sectionCaptionCut(col("code")));

    // The fixed column and the user's keep their widths, cut as they are.
    EXPECT_EQ(layout.column(kind).width, 30);
    EXPECT_EQ(layout.column(note).width, 30);
    EXPECT_TRUE(header->sectionCaptionCut(col("kind")));
    EXPECT_TRUE(header->sectionCaptionCut(col("note")));
    EXPECT_TRUE(header->bandCaptionCut(other));
    // A cut band shows the start of its caption, not its middle.
    const QString shown = header->bandCaptionShown(other);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("Прочие сведения о договоре").startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(header->bandCaptionShown(names), QStringLiteral("Контрагент"));
    header->resizeSection(col("client"), 40);
    view.applyLayout();
    EXPECT_EQ(header->sectionSize(col("client")), 40);
    EXPECT_TRUE(header->sectionCaptionCut(col("client")));
}

// A tree draws its expanders and levels before the text of its first
// column: the sampled names still read in full beside the expander, and a
// name as long one level down too.
TEST(OpeningFitTree, TheTreesColumnAllowsForTheExpanderAndALevel)
{
    TDataSet tree;
    tree.addField("id", TFieldType::Integer);
    tree.addField("parent_id", TFieldType::Integer);
    tree.addField("name", TFieldType::String, 60);
    tree.open();
    const QString root = QStringLiteral("Пользователи системы учёта");
    for (auto [id, parent, name] : {std::tuple{1, 0, root}, std::tuple{2, 1, QStringLiteral("Карточка")}}) {
        tree.append();
        tree.fieldByName("id")->setAsInteger(id);
        if (parent)
            tree.fieldByName("parent_id")->setAsInteger(parent);
        tree.fieldByName("name")->setAsString(name);
        tree.post();
    }
    DataSetModel model(&tree);
    SelfRefTreeProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFields("id", "parent_id");
    GridLayoutModel layout;
    const int band = layout.addBand(QString());
    const int name = layout.addColumn("name", band, 40);
    layout.column(name).fieldName = QStringLiteral("name");
    layout.column(name).caption = QStringLiteral("Наименование");
    const int id = layout.addColumn("id", band, 40);
    layout.column(id).fieldName = QStringLiteral("id");
    layout.column(id).caption = QStringLiteral("Код");
    GridView view;
    view.resize(900, 300);
    view.setModel(&proxy);
    view.setLayoutModel(&layout);
    ASSERT_TRUE(view.isTreeMode());
    auto* pane = qobject_cast<QTreeView*>(view.pane(TGridPaneSide::Center));
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->treePosition(), view.columnOf("name"));
    ASSERT_GT(pane->indentation(), 0);

    FitColumnsToSample(view);
    const int text = QFontMetrics(view.font()).horizontalAdvance(root) + CellTextMargin(view);
    EXPECT_GE(layout.column(name).width, text + 2 * pane->indentation());
    // The other columns hold no tree.
    EXPECT_LT(layout.column(id).width, 2 * pane->indentation() + 40);
}

TEST_F(OpeningFit, WithoutRowsOnlyCaptionsCountAndLaterRowsWidenTheColumns)
{
    FitColumnsToSample(view);
    const int captionOnly = of("login").width;

    const QString name = QStringLiteral("Оператор автоматов");
    addUser(name);
    QApplication::processEvents();
    EXPECT_GT(of("login").width, captionOnly);
    EXPECT_GE(of("login").width, advance(name) + CellTextMargin(view));

    // A longer name arriving later (a reload, a row typed in) widens the
    // column again; a shorter one never narrows it.
    const int fitted = of("login").width;
    const QString longName = QStringLiteral("Старший оператор торговых автоматов");
    addUser(longName);
    QApplication::processEvents();
    EXPECT_GE(of("login").width, advance(longName) + CellTextMargin(view));
    EXPECT_GT(of("login").width, fitted);
    const int wider = of("login").width;
    ds.first();
    ds.edit();
    ds.fieldByName("login")->setAsString(QStringLiteral("ivanov"));
    ds.post();
    QApplication::processEvents();
    EXPECT_EQ(of("login").width, wider);
}

// What the user made of a column by dragging its edge stays, whatever rows
// come; the other columns go on fitting their rows.
TEST_F(OpeningFit, AWidthTheUserDraggedStaysWhateverRowsCome)
{
    addUser(QStringLiteral("ivanov"), QStringLiteral("Короткая"));
    FitColumnsToSample(view);
    BandedHeaderView* header = view.header(TGridPaneSide::Center);
    ASSERT_TRUE(header);
    header->resizeSection(view.columnOf(QStringLiteral("login")), 50);
    ASSERT_EQ(of("login").width, 50);
    EXPECT_TRUE(of("login").widthByHand);

    const QString note = QStringLiteral("Обслуживает точки у вокзалов по выходным");
    addUser(QStringLiteral("Старший оператор торговых автоматов"), note);
    QApplication::processEvents();
    EXPECT_EQ(of("login").width, 50);
    EXPECT_GE(of("note").width, advance(note) + CellTextMargin(view));
}

TEST_F(OpeningFit, RowsWithTheColumnEmptyLeaveItToTheNextRows)
{
    // The folders of a tree: no notes in the first rows shown.
    addUser(QStringLiteral("Папка"));
    FitColumnsToSample(view);
    const int empty = of("note").width;

    const QString note = QStringLiteral("Обслуживает точки у вокзалов по выходным");
    addUser(QStringLiteral("ivanov"), note);
    FitColumnsToSample(view);
    EXPECT_GT(of("note").width, empty);
    EXPECT_GE(of("note").width, advance(note) + CellTextMargin(view));
}

// A stored layout puts back the width the user left; a width the grid had
// chosen itself goes on fitting the rows after it is read back.
TEST_F(OpeningFit, AStoredLayoutKeepsTheUsersWidthAndLetsTheGridsOwnGrow)
{
    const QString admin = QStringLiteral("Администратор системы учёта");
    addUser(admin);
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand ? "by hand" : "fitted");
        of("login").width = 70;
        of("login").widthByHand = byHand;
        const QString login = of("login").name;
        const std::vector<TLayoutValue> stored = GridLayoutCodec::save(layout);

        GridLayoutModel reopened;
        const int band = reopened.addBand(QString());
        for (int c = 0; c < layout.columnCount(); ++c) {
            const int n = reopened.addColumn(layout.column(c).name, band, 40);
            reopened.column(n).fieldName = layout.column(c).fieldName;
            reopened.column(n).caption = layout.column(c).caption;
        }
        GridLayoutCodec::load(reopened, [&](const QString& suffix) {
            for (const TLayoutValue& v : stored)
                if (v.suffix == suffix)
                    return v.text;
            return QString();
        });
        view.setLayoutModel(&reopened);
        FitColumnsToSample(view);
        const int width = reopened.column(reopened.findColumn(login)).width;
        if (byHand)
            EXPECT_EQ(width, 70);
        else
            EXPECT_GE(width, advance(admin) + CellTextMargin(view));
        view.setLayoutModel(&layout);
    }
}
