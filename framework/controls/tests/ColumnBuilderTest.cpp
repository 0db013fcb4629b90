#include "framework/controls/ColumnBuilder.h"
#include "framework/grid/InspectorView.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/base/Availability.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/InspectorLayoutModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace zx;

namespace {

// Returns the message of an Error, or a marker when nothing was raised, so a missing refusal shows
// up as a plain text mismatch. Other exception types pass through and fail the test by themselves.
// The result is a std::string so that EXPECT_EQ can compare it with a literal and print both.
template <class Work>
std::string builderErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message().toStdString();
    }
    return "<no error>";
}

// ---- Grid columns ---------------------------------------------------------------

TEST(AddColumn, BandNamedInTheCaptionIsFoundIgnoringCaseOrAdded)
{
    GridLayoutModel grid;
    grid.name = QStringLiteral("Grid");
    // The text after the bar names the band and the text before it is the caption; blanks around
    // both parts are cut. The grid has no band yet, so this call adds one and turns the bands on.
    const int price = AddColumn(grid, QStringLiteral("price"), QStringLiteral("Цена | Стандартные продажи"));
    EXPECT_TRUE(grid.showBands);
    ASSERT_EQ(grid.bandCount(), 1);
    EXPECT_EQ(grid.band(0).caption, QStringLiteral("Стандартные продажи"));
    EXPECT_EQ(grid.column(price).caption, QStringLiteral("Цена"));
    // The same band in other letter case and with stray blanks. The lookup must still find band 0;
    // the count of 2 after the next column shows that no extra band was added here.
    const int qty = AddColumn(grid, QStringLiteral("qty"), QStringLiteral(" Кол-во |стандартные ПРОДАЖИ "));
    EXPECT_EQ(grid.bandOf(qty), 0);
    EXPECT_EQ(grid.column(qty).caption, QStringLiteral("Кол-во"));
    const int sum = AddColumn(grid, QStringLiteral("sum"), QStringLiteral("Сумма | Акции"));
    ASSERT_EQ(grid.bandCount(), 2);
    EXPECT_EQ(grid.bandOf(sum), 1);
    EXPECT_EQ(grid.band(1).caption, QStringLiteral("Акции"));
}

TEST(AddColumn, CaretNamesTheBandIndex)
{
    GridLayoutModel grid;
    // Bands 0, 1 and 2 exist before the columns, so the number after a caret can pick one of them
    // by index, and 2 is the highest valid value.
    for (const char* band : {"", "Б1", "Б2"})
        grid.addBand(QString::fromUtf8(band));
    const int c = AddColumn(grid, QStringLiteral("a"), QStringLiteral("Колонка ^ 2"));
    EXPECT_EQ(grid.bandOf(c), 2);
    EXPECT_EQ(grid.column(c).caption, QStringLiteral("Колонка"));
    // Unlike the bar form above, a caret leaves showBands as it was.
    EXPECT_FALSE(grid.showBands);
    // With three bands, 5 is past the end and -1 is before the start; both give the same range
    // message. Text that is no number fails earlier, in the conversion, and so has a message of
    // its own.
    EXPECT_EQ(builderErrorText([&] { AddColumn(grid, QStringLiteral("b"), QStringLiteral("Колонка^5")); }),
              "BandIndex is out of bounds (TdxGrid.AddColumn).");
    EXPECT_EQ(builderErrorText([&] { AddColumn(grid, QStringLiteral("b"), QStringLiteral("Колонка^-1")); }),
              "BandIndex is out of bounds (TdxGrid.AddColumn).");
    EXPECT_EQ(builderErrorText([&] { AddColumn(grid, QStringLiteral("b"), QStringLiteral("Колонка^x")); }),
              "'x' is not a valid integer value");
    // Nothing is left of a refused column.
    EXPECT_EQ(grid.columnCount(), 1);
}

TEST(AddColumn, PlainCaptionGoesToBandZeroTrimmed)
{
    GridLayoutModel grid;
    // With neither a bar nor a caret the whole text is the caption, and the band index falls back
    // to 0.
    const int c = AddColumn(grid, QStringLiteral("a"), QStringLiteral("  Наименование  "));
    EXPECT_EQ(grid.bandOf(c), 0);
    EXPECT_EQ(grid.column(c).caption, QStringLiteral("Наименование"));
    EXPECT_EQ(grid.column(c).fieldName, QStringLiteral("a"));
}

TEST(AddColumn, NamesAreUniqueWithNumbersAppended)
{
    GridLayoutModel grid;
    grid.name = QStringLiteral("gridDocs");
    // A column's name is the grid's name, then "Column_", then the field name. A name already
    // taken gets the first free number appended, so the second docNo ends in 1.
    const int a = AddColumn(grid, QStringLiteral("docNo"), QStringLiteral("Номер"));
    const int b = AddColumn(grid, QStringLiteral("docNo"), QStringLiteral("Номер"));
    // The clash test ignores case but the new name keeps the case it was given. DOCNO therefore
    // collides with docNo and docNo1 and becomes DOCNO2; a case-sensitive test would have left it
    // without a number.
    const int c = AddColumn(grid, QStringLiteral("DOCNO"), QStringLiteral("Номер"));
    EXPECT_EQ(grid.column(a).name, QStringLiteral("gridDocsColumn_docNo"));
    EXPECT_EQ(grid.column(b).name, QStringLiteral("gridDocsColumn_docNo1"));
    EXPECT_EQ(grid.column(c).name, QStringLiteral("gridDocsColumn_DOCNO2"));
}

TEST(AddColumn, AFieldNameThatIsNoIdentifierLeavesTheColumnUnnamedWithoutFooter)
{
    TScriptedPrompt prompt{0};
    // Must be in force before AddColumn runs: a refused name is reported through the prompt
    // service, not by an exception, and the scripted prompt records the question for the checks
    // below.
    TPromptServiceScope scope(&prompt);
    GridLayoutModel grid;
    grid.name = QStringLiteral("g");
    // The hyphen makes the field name unusable as part of an identifier. The column is still added
    // and its index is valid, but the summary asked for by type 1 and its format is dropped along
    // with the name.
    const int c = AddColumn(grid, QStringLiteral("a-b"), QStringLiteral("Сумма"), QString(), 1, QStringLiteral("0.00"));
    EXPECT_TRUE(grid.column(c).name.isEmpty());
    EXPECT_EQ(grid.column(c).footerSummary, TSummaryType::None);
    EXPECT_FALSE(grid.showFooter);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.lastQuestion().text.startsWith(QStringLiteral("Can not set column's name property.")));
}

TEST(AddColumn, WidthIsCutTo200)
{
    GridLayoutModel grid;
    // The arguments after the caption are, in order, editor kind, summary type, summary format,
    // form interface, modalSD and width. A width of 350 is cut to 200, while 120 below is under
    // the limit and stays.
    EXPECT_EQ(grid.column(AddColumn(grid, QStringLiteral("a"), QString(), QString(), 0, QString(), nullptr,
                                    QString(), 350)).width,
              200);
    EXPECT_EQ(grid.column(AddColumn(grid, QStringLiteral("b"), QString(), QString(), 0, QString(), nullptr,
                                    QString(), 120)).width,
              120);
}

TEST(AddColumn, FooterSummaryCreatesTheDefaultGroupOnce)
{
    GridLayoutModel grid;
    grid.name = QStringLiteral("g");
    // A column without a summary type must create neither a footer nor a group, so whatever
    // appears later comes from the next two calls.
    AddColumn(grid, QStringLiteral("name"), QStringLiteral("Имя"));
    EXPECT_FALSE(grid.showFooter);
    EXPECT_TRUE(grid.summaryGroups.empty());
    // Type 1 ends up as Sum and type 5, on the next line, as Average. The first of them creates
    // the default group and the second has to join it.
    const int sum = AddColumn(grid, QStringLiteral("sum"), QStringLiteral("Сумма"), QString(), 1, QStringLiteral("0.00"));
    AddColumn(grid, QStringLiteral("qty"), QStringLiteral("Кол"), QString(), 5, QStringLiteral("0"));
    EXPECT_TRUE(grid.showFooter);
    EXPECT_TRUE(grid.showRowFooter);
    ASSERT_EQ(grid.summaryGroups.size(), 1u);
    // Refers into summaryGroups, so read it before another AddColumn, which could change the
    // container.
    const GridLayoutModel::SummaryGroup& group = grid.summaryGroups.front();
    EXPECT_EQ(group.name, QStringLiteral("DefaultSummaryGroup"));
    EXPECT_TRUE(group.isDefault);
    ASSERT_EQ(group.items.size(), 2u);
    // Group items refer to a column by its built name and also by its field name, so a column
    // needs its name before it can join the group.
    EXPECT_EQ(group.items[0].columnName, QStringLiteral("gColumn_sum"));
    EXPECT_EQ(group.items[0].fieldName, QStringLiteral("sum"));
    EXPECT_EQ(group.items[0].type, TSummaryType::Sum);
    EXPECT_EQ(group.items[1].type, TSummaryType::Average);
    EXPECT_EQ(grid.column(sum).footerSummary, TSummaryType::Sum);
    EXPECT_EQ(grid.column(sum).footerFormat, QStringLiteral("0.00"));
    // Plain columns count their group's records.
    EXPECT_EQ(grid.column(sum).groupSummary, TSummaryType::Count);
    // The group rows' summary is separate from the footer's: this column sums in the footer yet
    // counts records in the group rows, each with its own format.
    EXPECT_EQ(grid.column(sum).groupSummaryFormat, QStringLiteral(" | Записей: ###,###,##0"));
    EXPECT_EQ(grid.column(sum).summaryGroup, QStringLiteral("DefaultSummaryGroup"));
    // Type 5 was accepted above and 6 is refused, with the number quoted in the message.
    EXPECT_EQ(builderErrorText([&] { AddColumn(grid, QStringLiteral("x"), QString(), QString(), 6); }),
              "Unknown summary type 6 (Common.AddColumn).");
}

TEST(AddColumn, TreeListsHaveNoRecordCountsAndNoSummaryGroups)
{
    GridLayoutModel tree;
    // Set before the first column, because AddColumn looks at this flag while it builds the
    // column.
    tree.isTreeList = true;
    const int c = AddColumn(tree, QStringLiteral("sum"), QStringLiteral("Сумма"), QString(), 1);
    EXPECT_EQ(tree.column(c).groupSummary, TSummaryType::None);
    // The footer summary is still stored on the column itself; a tree list just gets no group for
    // it.
    EXPECT_EQ(tree.column(c).footerSummary, TSummaryType::Sum);
    EXPECT_TRUE(tree.summaryGroups.empty());
    // An unknown kind is reported as a class name made from the kind. The prefix depends on the
    // flag: TdxDBTreeList here, TdxDBGrid for a plain grid.
    EXPECT_EQ(builderErrorText([&] { AddColumn(tree, QStringLiteral("x"), QString(), QStringLiteral("Bogus")); }),
              "Class TdxDBTreeListBogusColumn not found");
}

class ChooserKinds : public ::testing::Test {
protected:
    // Has to stay above the two interfaces: members are initialised in the order of declaration,
    // and both initialisers pass its address.
    QObject owner;
    TFmInterface* list = new TFmInterface(&owner, QStringLiteral("fiClient"));
    TFmInterface* card = new TFmInterface(&owner, QStringLiteral("fiClientCard"));
};

TEST_F(ChooserKinds, KindSettingsAndButtons)
{
    GridLayoutModel grid;
    // Adds one more column to the same grid and returns a copy of its editor settings. A reference
    // would not do, since the next call can move the columns while earlier results are still being
    // checked.
    const auto editor = [&](const char* kind, TFmInterface* fi = nullptr, const QString& sd = QString()) {
        return grid.column(AddColumn(grid, QStringLiteral("f"), QString(), QString::fromUtf8(kind), 0, QString(), fi, sd))
            .editor;
    };
    TColumnEditor modal = editor("Modal", list, QStringLiteral("docDt,docInventoryDt"));
    EXPECT_EQ(modal.kind, TEditorKind::Modal);
    EXPECT_TRUE(modal.hideEditCursor);
    EXPECT_EQ(modal.fmInterface, list);
    EXPECT_EQ(modal.modalSD, QStringLiteral("docDt,docInventoryDt"));
    EXPECT_EQ(modal.buttons.size(), 1u) << "no card, no second button";

    // The buttons are decided when the column is added, so the card counts for columns built from
    // here on; the editor copied above keeps its single button. The lower-case "modal" also shows
    // that the kind is matched without regard to case.
    list->Card = card;
    modal = editor("modal", list);
    ASSERT_EQ(modal.buttons.size(), 2u);
    EXPECT_EQ(modal.buttons[0].imageIndex, -1);
    EXPECT_EQ(modal.buttons[1].imageIndex, 0);

    // Folder and Journ are built with the card already set. Their second buttons differ in the
    // image: 1 for a folder, 0 for a journal, the latter the same as for Modal.
    const TColumnEditor folder = editor("Folder", list);
    ASSERT_EQ(folder.buttons.size(), 2u);
    EXPECT_EQ(folder.buttons[1].imageIndex, 1);
    EXPECT_TRUE(folder.hideEditCursor);
    const TColumnEditor journ = editor("Journ", list);
    ASSERT_EQ(journ.buttons.size(), 2u);
    EXPECT_EQ(journ.buttons[1].imageIndex, 0);

    const TColumnEditor check = editor("Check");
    // The checked and unchecked values are kept as text, not as numbers or booleans.
    EXPECT_EQ(check.valueChecked, QStringLiteral("1"));
    EXPECT_EQ(check.valueUnchecked, QStringLiteral("0"));
    const TColumnEditor lookup = editor("Lookup");
    EXPECT_TRUE(lookup.clearKeyF8);
    EXPECT_EQ(lookup.dropDownRows, 20);
    const TColumnEditor pick = editor("Pick");
    EXPECT_FALSE(pick.immediateDropDown);
    EXPECT_EQ(pick.dropDownRows, 20);
    const TColumnEditor ext = editor("ExtLookup");
    EXPECT_TRUE(ext.clearKeyF8 && ext.buttonOnly && ext.popupScreenWide);
    EXPECT_FALSE(ext.useDefaultSettings);
    // Neither of these kinds is given an interface: Button still gets its one button, and Date
    // gets none in the model.
    EXPECT_EQ(editor("Button").buttons.size(), 1u);
    EXPECT_TRUE(editor("Date").buttons.empty());
}

// A lookup's directory or a document's list this build lacks: the chooser
// is greyed with the usual tip, its other button stays.
TEST_F(ChooserKinds, AChooserWithoutItsDirectoryIsGreyedInColumnsAndCardRows)
{
    GridLayoutModel grid;
    // The null interface is what makes the chooser unavailable. The column is still built, and the
    // tip says why the chooser is grey.
    const TColumnEditor missing =
        grid.column(AddColumn(grid, QStringLiteral("f"), QString(), QStringLiteral("Modal"), 0, QString(), nullptr)).editor;
    EXPECT_EQ(missing.chooserTip, TAvailability::notImplementedTip());
    const TColumnEditor present =
        grid.column(AddColumn(grid, QStringLiteral("g"), QString(), QStringLiteral("Modal"), 0, QString(), list)).editor;
    EXPECT_TRUE(present.chooserTip.isEmpty());

    // A card row's delegate is told as well, for a document row too.
    for (const QString& kind : {QStringLiteral("Modal"), QStringLiteral("Doc")}) {
        // View, layout and rows are made anew for each kind, so the row indexes from the Modal
        // pass do not carry over to the Doc pass.
        SCOPED_TRACE(kind.toStdString());
        TInspectorView view;
        InspectorLayoutModel layout;
        std::vector<InspectorLayoutModel::Row> rows;
        const int without = AddCardField(view, layout, rows, QStringLiteral("firm"), QStringLiteral("Организация"),
                                         kind, nullptr, false, QString());
        const int with = AddCardField(view, layout, rows, QStringLiteral("client"), QStringLiteral("Контрагент"),
                                      kind, list, false, QString());
        auto* greyed = qobject_cast<TChooserDelegate*>(view.rowDelegate(without));
        auto* live = qobject_cast<TChooserDelegate*>(view.rowDelegate(with));
        // The casts give null when a row has some other delegate. The test stops here in that
        // case, before either pointer is used.
        ASSERT_TRUE(greyed && live);
        EXPECT_EQ(greyed->chooserTip(), TAvailability::notImplementedTip());
        EXPECT_TRUE(live->chooserTip().isEmpty());
    }
}

TEST_F(ChooserKinds, RefusedKindsAndModalSD)
{
    GridLayoutModel grid;
    // Doc is a kind for inspector rows, where it is accepted further down; a grid has no column
    // class for it, even with an interface supplied.
    EXPECT_EQ(builderErrorText([&] { AddColumn(grid, QStringLiteral("f"), QString(), QStringLiteral("Doc"), 0, QString(), list); }),
              "Class TdxDBGridDocColumn not found");
    // "docDt,docInventoryDt" passed above with one field on each side of the comma. Here two names
    // stand before the comma and one after it, so they cannot be paired.
    EXPECT_EQ(builderErrorText([&] {
                  AddColumn(grid, QStringLiteral("f"), QString(), QStringLiteral("Modal"), 0, QString(), list,
                            QStringLiteral("a;b,c"));
              }),
              "Incorrect number of fields in modalSD parameter.");
    // Neither refusal may leave a half-built column behind.
    EXPECT_EQ(grid.columnCount(), 0);
}

// ---- Inspector rows -------------------------------------------------------------

TEST(AddInspectorField, CategoriesAreFoundIgnoringCaseAndRowsGoUnderThem)
{
    InspectorLayoutModel m;
    const int no = AddInspectorField(m, QStringLiteral("docNo"), QStringLiteral("Номер"));
    // The category does not exist yet, so its row is inserted first, at 1, and the field goes
    // under it at 2. The index returned is the field's, not the category's.
    const int dt = AddInspectorField(m, QStringLiteral("docDt"), QStringLiteral("Дата | документ"));
    const int other = AddInspectorField(m, QStringLiteral("note"), QStringLiteral("Примечание"));
    // Finds the category despite the capital letter and goes in after its last child, at 3. That
    // pushes the note row from 3 to 4, so an index returned earlier may be stale after a later
    // insertion.
    const int sum = AddInspectorField(m, QStringLiteral("amount"), QStringLiteral("Сумма|Документ"), QStringLiteral("Spin"));
    std::vector<std::string> captions;
    // Flattens each row to one string: two blanks per level, the caption, a colon and the field
    // name. A field at level 1 reads "  Дата:docDt", and a category, having no field, ends with
    // the colon.
    for (const InspectorLayoutModel::Row& r : m.rows)
        captions.push_back(QStringLiteral("%1%2:%3").arg(QString(r.level * 2, u' '), r.caption, r.fieldName).toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Номер:docNo", "документ:", "  Дата:docDt", "  Сумма:amount",
                                                  "Примечание:note"}));
    EXPECT_EQ(no, 0);
    EXPECT_EQ(dt, 2);
    EXPECT_EQ(other, 3) << "its index when it was added";
    EXPECT_EQ(sum, 3);
    EXPECT_TRUE(m.rows[1].isCategory);
    // A row under a category carries that category's text as its hint; a row outside one has an
    // empty hint.
    EXPECT_EQ(m.rows[2].hint, QStringLiteral("документ"));
    EXPECT_TRUE(m.rows[0].hint.isEmpty());
    EXPECT_EQ(m.rows[3].editor.kind, TEditorKind::Spin);
}

TEST(AddInspectorField, KindsOfRows)
{
    QObject owner;
    TFmInterface docs(&owner, QStringLiteral("fiDocs"));
    InspectorLayoutModel m;
    // Set first, because a memo row takes its height from it when added: 2 * 20 = 40, against 20
    // for the document row.
    m.defaultRowHeight = 20;
    const int memo = AddInspectorField(m, QStringLiteral("note"), QStringLiteral("Примечание"), QStringLiteral("MEMO"));
    EXPECT_EQ(m.rows[size_t(memo)].height, 40);
    EXPECT_TRUE(m.rows[size_t(memo)].editor.verticalScrollBar);
    const int doc = AddInspectorField(m, QStringLiteral("doc"), QStringLiteral("Документ"), QStringLiteral("Doc"), &docs);
    EXPECT_EQ(m.rows[size_t(doc)].editor.kind, TEditorKind::Doc);
    // This interface has no card, yet the document row has two buttons, where a Modal grid column
    // without a card has one.
    ASSERT_EQ(m.rows[size_t(doc)].editor.buttons.size(), 2u);
    EXPECT_EQ(m.rows[size_t(doc)].height, 20);
    // The kind is put in lower case before it is compared, which is why "MEMO" works above and why
    // the message quotes "wheel".
    EXPECT_EQ(builderErrorText([&] { AddInspectorField(m, QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("Wheel")); }),
              "Unknown FieldType: \"wheel\" (Common.AddChildField_).");
    EXPECT_EQ(builderErrorText([&] {
                  AddInspectorField(m, QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("Modal"), &docs,
                                    QStringLiteral("a"));
              }),
              "Incorrect number of fields in modalSD parameter.");
    // Just the memo and the document rows remain, so both refused calls left the model alone.
    EXPECT_EQ(m.rows.size(), 2u);
}

TEST(AddInspectorField, ChildOfANestedCategoryGoesAfterItsDeepestRow)
{
    InspectorLayoutModel m;
    const int outer = AddCategoryRow(m, QStringLiteral("Внешняя"));
    const int inner = AddChildField_(m, outer, QStringLiteral("Внутренняя"), QString());
    // AddChildField_ makes an ordinary row, so the nested category has to be marked by hand before
    // it gets a child.
    m.rows[size_t(inner)].isCategory = true;
    AddChildField_(m, inner, QStringLiteral("Глубокая"), QStringLiteral("deep"));
    AddCategoryRow(m, QStringLiteral("Другая"));
    // The rows are now outer 0, inner 1, deep 2 and the other category 3. The new child of outer
    // must skip inner's whole subtree and land at 3; at 2 it would come between inner and its
    // child.
    const int late = AddChildField_(m, outer, QStringLiteral("Поздняя"), QStringLiteral("late"));
    EXPECT_EQ(late, 3);
    EXPECT_EQ(m.rows[3].level, 1);
    EXPECT_EQ(m.rows[4].caption, QStringLiteral("Другая"));
}

// ---- The one-call chooser ----------------------------------------------------------

// The list form in chooser mode: writes the record the test "chooses" into the
// chooser's dataset and closes.
class TfmChooserList : public QWidget {
public:
    // The registered factory takes no arguments, so a static hook is the way for a test to reach a
    // form that the manager creates. It has to be cleared before the object it captures goes away.
    static inline std::function<void(TOpenRequest&, TFmInterface*)> onCreate;
    TfmChooserList()
    {
        // Read in the constructor, while the manager is creating this form for the request, so the
        // hook finishes before the form is shown.
        TfmManager* manager = TFmInterface::fmManager();
        TFmInterface* fi = manager->requestedInterface();
        if (onCreate)
            onCreate(manager->request(), fi);
        // Keeps the window off the screen while show events still arrive; the automatic closing
        // below depends on them.
        setAttribute(Qt::WA_DontShowOnScreen);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // The zero timer puts the closing off until the event loop runs, after showing is
        // complete. Without it the modal call would wait for a user. With this as its context the
        // timer is dropped if the form dies first.
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

// The choose fields tell the hook what to do and are set before the call; the seen fields hold
// what the hook found and are read after it. The fixture is made anew for each test, so the
// defaults mean closing without a choice.
class ChooseModalValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        // The name has to match the FormClass set below, since the manager finds the factory by
        // it.
        TfmManager::registerFormClass(QStringLiteral("TfmChooserList"), [] { return new TfmChooserList; });
        list = new TFmInterface(&owner, QStringLiteral("fiGoods"));
        list->FormClass = QStringLiteral("TfmChooserList");
        TfmChooserList::onCreate = [this](TOpenRequest& r, TFmInterface* fi) {
            seenName = fi->objectName();
            seenCaption = fi->Caption;
            seenChooser = fi->chooser();
            seenKey = r.requestKey;
            seenKeyField = r.chooserKeyField;
            seenNameField = r.chooserNameField;
            seenField = r.chooserField;
            // The request holds the dataset through a base pointer. The casts reach the table and
            // its selection, and a failed one leaves the seen values at their defaults for the
            // checks to catch.
            if (auto* table = dynamic_cast<TJTable*>(r.chooserDataSet)) {
                auto* sel = dynamic_cast<TSelection*>(table->selection);
                seenFrom = sel ? sel->from : QString();
                seenWhere = sel ? sel->where : QString();
                seenPair = sel && sel->findModalPair(r.chooserNameField) != nullptr;
                seenName0 = table->fieldByName(r.chooserNameField)->asString();
                seenSize = table->fieldByName(r.chooserNameField)->size();
                if (chooseCleared) {
                    // What the chooser's OK on an empty search text leaves.
                    table->edit();
                    table->fieldByName(QStringLiteral("id"))->clear();
                    table->fieldByName(r.chooserNameField)->clear();
                    table->post();
                } else if (chooseId) {
                    // Writes between edit and post, as a form would, so the chosen record is in
                    // the dataset by the time the form closes.
                    table->edit();
                    table->fieldByName(QStringLiteral("id"))->setAsInteger(chooseId);
                    table->fieldByName(r.chooserNameField)->setAsString(chooseName);
                    table->post();
                }
            }
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it goes first. The manager is destroyed while the
        // form class is still registered.
        TfmChooserList::onCreate = nullptr;
        manager.reset();
        TfmManager::unregisterFormClass(QStringLiteral("TfmChooserList"));
        // Runs the deletions put off with deleteLater now, as no event loop follows the test to do
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* list = nullptr;
    // 0 makes the hook leave the dataset as it found it.
    int chooseId = 0;
    QString chooseName;
    bool chooseCleared = false;
    QString seenName, seenCaption, seenKey, seenKeyField, seenNameField, seenField, seenFrom, seenWhere, seenName0;
    bool seenChooser = false, seenPair = false;
    // Starts at -1 so that a hook that did not run can be told from a field size of 0, which
    // stands for no limit.
    int seenSize = -1;
};

TEST_F(ChooseModalValueTest, AChoiceOfAnotherRecordIsReturned)
{
    chooseId = 7;
    chooseName = QString(120, u'Я');
    // Both variables go in as the current record and come out as the chosen one.
    int id = 3;
    QString name = QStringLiteral("Кофе");
    EXPECT_TRUE(ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"),
                                 QStringLiteral("Main.isDeleted = 0"), QStringLiteral("Товар"), id, name));
    EXPECT_EQ(id, 7);
    // Long names come back whole.
    EXPECT_EQ(name, chooseName);
    // The chooser has an interface of its own, named after the template. No frame is passed here,
    // so nothing stands between "__ModalDialog__" and "__id".
    EXPECT_EQ(seenName, QStringLiteral("fiGoods__ModalDialog____id"));
    EXPECT_EQ(seenCaption, QStringLiteral("Товар"));
    EXPECT_TRUE(seenChooser);
    EXPECT_EQ(seenKey, QStringLiteral("0"));
    EXPECT_EQ(seenKeyField, QStringLiteral("id"));
    EXPECT_EQ(seenNameField, QStringLiteral("name"));
    EXPECT_EQ(seenField, QStringLiteral("name"));
    EXPECT_EQ(seenFrom, QStringLiteral("tbGoods Main"));
    // The dataset selects just the current record, id 3. The isDeleted condition passed to the
    // call does not appear in it.
    EXPECT_EQ(seenWhere, QStringLiteral("Main.id = 3"));
    EXPECT_TRUE(seenPair);
    // The current name is already in the dataset when the form opens.
    EXPECT_EQ(seenName0, QStringLiteral("Кофе"));
    // The request no longer points at the chooser's freed dataset.
    EXPECT_EQ(manager->request().chooserDataSet, nullptr);
}

TEST_F(ChooseModalValueTest, ClosingWithoutAChoiceOrChoosingTheSameRecordReturnsFalse)
{
    int id = 3;
    QString name = QStringLiteral("Кофе");
    EXPECT_FALSE(ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(),
                                  QStringLiteral("Товар"), id, name));
    // Choosing is judged by id: 3 equals the current id, so the different name is ignored too and
    // "Кофе" stays.
    chooseId = 3;
    chooseName = QStringLiteral("другое");
    EXPECT_FALSE(ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(),
                                  QStringLiteral("Товар"), id, name));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(name, QStringLiteral("Кофе"));
}

TEST_F(ChooseModalValueTest, AClearedChoiceIsReturnedAsAnEmptyValue)
{
    chooseCleared = true;
    int id = 3;
    QString name = QStringLiteral("Кофе");
    EXPECT_TRUE(ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(),
                                 QStringLiteral("Товар"), id, name));
    // The null key comes back as 0. The second call therefore starts from id 0, clears it again
    // and reports no change.
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(name.isEmpty());
    // Clearing what was empty already changes nothing.
    EXPECT_FALSE(ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(),
                                  QStringLiteral("Товар"), id, name));
}

TEST_F(ChooseModalValueTest, TheNameFieldIsSizedFromTheSchema)
{
    TDatabaseStructure schema(nullptr);
    schema.loadFromXML(QStringLiteral("<t><table><name>tbGoods</name><fields>"
                                      "<field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>"
                                      "<field><name>name</name><type>12</type><precision>250</precision></field>"
                                      "</fields></table></t>"));
    int id = 1;
    QString name;
    // The capitals check that the schema lookup ignores case. The result of the call is not used;
    // the hook's view of the field size is what counts.
    ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("NAME"), QString(), QString(), id,
                     name, &schema);
    EXPECT_EQ(seenSize, 250);
    // Without a schema the field has no limit rather than a guessed one.
    ChooseModalValue(list, nullptr, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(), QString(), id, name);
    EXPECT_EQ(seenSize, 0);
}

TEST_F(ChooseModalValueTest, AFrameNamesItsChooser)
{
    QWidget form;
    QWidget frame(&form);
    frame.setObjectName(QStringLiteral("frLines"));
    int id = 0;
    QString name;
    ChooseModalValue(list, &frame, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(), QString(), id, name);
    // The frame's object name and an underscore are put in before "__id", so frames with different
    // names get choosers of their own.
    EXPECT_EQ(seenName, QStringLiteral("fiGoods__ModalDialog__frLines___id"));
    EXPECT_EQ(builderErrorText([&] {
                  ChooseModalValue(nullptr, &frame, QStringLiteral("tbGoods"), QStringLiteral("name"), QString(),
                                   QString(), id, name);
              }),
              "Template interface is not specified.");
}

} // namespace
