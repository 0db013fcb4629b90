/*
 * Drives TInspectorView over a TDataSet and checks what reaches the rows, the record, the row
 * buttons and the stored layout. Rows are known by the ids that addRow and addCategoryRow return;
 * the fixtures turn an id into a model index at the moment of use, because moving rows changes
 * indexes but not ids. Values go from the current record through TInspectorModel to the row's
 * delegate, and edits go back into the record without being posted. Each fixture detaches the
 * dataset from the view in TearDown, before either is destroyed.
 */
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/InspectorCustomizeWindow.h"
#include "framework/grid/InspectorLayoutCodec.h"
#include "framework/grid/InspectorView.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/EditorDelegates.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A document card: number and date under "Документ", a firm chooser, a
// note, an amount under "Суммы" and a read-only author.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        ds.addField("docNo", TFieldType::String, 15);
        ds.addField("docDt", TFieldType::Date);
        ds.addField("firm", TFieldType::String, 50);
        ds.addField("note", TFieldType::Memo);
        ds.addField("amount", TFieldType::Float);
        ds.addField("author", TFieldType::String, 50);
        ds.open();
        ds.append();
        ds.fieldByName("docNo")->setAsString(QStringLiteral("17"));
        ds.fieldByName("firm")->setAsString(QStringLiteral("Вендинг"));
        ds.fieldByName("author")->setAsString(QStringLiteral("Иванов"));
        ds.post();
        // The field is made read-only only after the fixture has written its value and posted it.
        ds.fieldByName("author")->setReadOnly(true);

        // Rows get their values by field name, and -1 as the parent puts a row at the top level.
        // The resulting order is doc, docNo, docDt, firm, note, sums, amount, author, and the
        // layout tests count positions in it from zero.
        view.setDataSet(&ds);
        doc = view.addCategoryRow(QStringLiteral("Документ"));
        docNo = view.addRow(doc, QStringLiteral("Номер"), QStringLiteral("docNo"));
        docDt = view.addRow(doc, QStringLiteral("Дата"), QStringLiteral("docDt"), TEditorKind::Date);
        firm = view.addRow(-1, QStringLiteral("Организация"), QStringLiteral("firm"), TEditorKind::Modal);
        note = view.addRow(-1, QStringLiteral("Примечание"), QStringLiteral("note"), TEditorKind::Memo);
        sums = view.addCategoryRow(QStringLiteral("Суммы"));
        amount = view.addRow(sums, QStringLiteral("Сумма"), QStringLiteral("amount"));
        author = view.addRow(sums, QStringLiteral("Автор"), QStringLiteral("author"));
        view.resize(400, 400);
    }
    void TearDown() override
    {
        view.setDataSet(nullptr);
        // The format settings set in SetUp are not part of the fixture, so they are put back for
        // the tests that run next.
        InitFormatSettings();
    }

    TInspectorModel& model() { return *view.inspectorModel(); }
    // Looks the index up afresh on each call, so the same id can be used before and after rows are
    // added, hidden or moved.
    QModelIndex value(int id) { return model().indexOfRow(id, TInspectorModel::ValueColumn); }
    QModelIndex caption(int id) { return model().indexOfRow(id, TInspectorModel::CaptionColumn); }
    // With no colour of its own a caption gives an invalid QColor here, so tests for the style's
    // colour look at the variant's isValid() instead.
    QColor captionColor(int id) { return caption(id).data(Qt::ForegroundRole).value<QColor>(); }

    TDataSet ds;
    TInspectorView view;
    int doc = -1, docNo = -1, docDt = -1, firm = -1, note = -1, sums = -1, amount = -1, author = -1;
};

TEST_F(InspectorTest, ModelPassesTheTester)
{
    // In fatal mode the first inconsistent signal or index aborts the run, so the steps below need
    // no expectations of their own about the model's structure.
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows added later, under an old category and at the top.
    view.addRow(doc, QStringLiteral("Статус"), QStringLiteral("docNo"));
    const int extra = view.addCategoryRow(QStringLiteral("Прочее"));
    view.addRow(extra, QStringLiteral("Ещё"), QStringLiteral("note"));
    // Values changed, the record moved, the dataset closed and opened.
    EXPECT_TRUE(model().setData(value(docNo), QStringLiteral("18")));
    // setData() left the record in edit state; it is posted so that the append after it starts
    // from a settled record.
    ds.post();
    ds.append();
    ds.cancel();
    ds.close();
    ds.open();
}

TEST_F(InspectorTest, RowsUnderTheirCategories)
{
    EXPECT_EQ(model().rowCount(), 4); // Документ, Организация, Примечание, Суммы
    EXPECT_EQ(model().rowCount(caption(doc)), 2);
    EXPECT_EQ(model().rowCount(caption(sums)), 2);
    EXPECT_EQ(model().parent(value(docDt)), caption(doc));
    EXPECT_TRUE(caption(doc).data(TInspectorModel::IsCategoryRole).toBool());
    EXPECT_FALSE(caption(docNo).data(TInspectorModel::IsCategoryRole).toBool());
    // The layout counts depth first.
    const std::vector<int> order{doc, docNo, docDt, firm, note, sums, amount, author};
    // The order goes into each category before passing to the next top-level row, which is also
    // the order that stored positions count in.
    EXPECT_EQ(model().rowsInOrder(), order);
    // Under a category the hint names it.
    EXPECT_EQ(caption(docDt).data(Qt::ToolTipRole).toString(), QStringLiteral("Документ"));
    EXPECT_FALSE(caption(firm).data(Qt::ToolTipRole).isValid());
}

TEST_F(InspectorTest, FindsRowsAndCategoriesIgnoringCase)
{
    EXPECT_EQ(model().rowByFieldName(QStringLiteral("DOCNO")), docNo);
    EXPECT_EQ(model().findCategory(QStringLiteral("документ")), doc);
    EXPECT_EQ(model().findCategory(QStringLiteral("Нет")), -1);
    // The search runs from the last row: a later category of the same name wins.
    const int again = view.addCategoryRow(QStringLiteral("ДОКУМЕНТ"));
    // Two categories now match when case is ignored, and the one added last is returned.
    EXPECT_EQ(model().categoryRow(QStringLiteral("Документ")), again);
    try {
        model().rowByFieldName(QStringLiteral("missing"));
        // FAIL() leaves the test at once, so a lookup that returns normally is reported instead of
        // slipping past the catch.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Row not found (fieldName: missing)."));
    }
    try {
        model().categoryRow(QStringLiteral("Склады"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Category not found (caption: Склады)."));
    }
}

TEST_F(InspectorTest, ValuesOfTheCurrentRecord)
{
    EXPECT_EQ(value(docNo).data().toString(), QStringLiteral("17"));
    EXPECT_EQ(value(firm).data().toString(), QStringLiteral("Вендинг"));
    // A category is bound to no field, so its value cell has no data at all, as opposed to an
    // empty text.
    EXPECT_FALSE(value(doc).data().isValid());
    ds.append();
    ds.fieldByName("docNo")->setAsString(QStringLiteral("18"));
    ds.post();
    EXPECT_EQ(value(docNo).data().toString(), QStringLiteral("18"));
    // Moving the cursor is enough to change the values shown; nothing is called on the view or the
    // model.
    ds.first();
    EXPECT_EQ(value(docNo).data().toString(), QStringLiteral("17"));
    EXPECT_EQ(model().displayedValue(docNo), QStringLiteral("17"));
}

TEST_F(InspectorTest, EditsGoIntoTheRecordWithoutPosting)
{
    ASSERT_TRUE(value(docNo).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(value(author).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(value(doc).flags() & Qt::ItemIsEditable);
    // Writing through the model puts the dataset into edit state by itself. The value is in the
    // record at once, but the post is left to whoever owns the dataset.
    EXPECT_TRUE(model().setData(value(amount), 12.5));
    EXPECT_TRUE(ds.isEditing());
    EXPECT_DOUBLE_EQ(ds.fieldByName("amount")->asFloat(), 12.5);
    EXPECT_FALSE(model().setData(value(author), QStringLiteral("Петров")));
    // The switch on the whole model overrides rows that are writable by themselves: docNo was
    // editable at the start of this test.
    model().setReadOnly(true);
    EXPECT_FALSE(value(docNo).flags() & Qt::ItemIsEditable);
}

// Walks one caption through its possible colours. Required and empty gives red, filling the value
// gives the style's colour back and clearing it gives red again, each time without a post.
TEST_F(InspectorTest, CaptionColours)
{
    const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // Required and empty: red; required and filled: the style's own.
    model().setRequired(docDt, true);
    model().setRequired(docNo, true);
    EXPECT_EQ(captionColor(docDt), QColor(Qt::red));
    EXPECT_FALSE(caption(docNo).data(Qt::ForegroundRole).isValid());
    model().setData(value(docDt), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    EXPECT_FALSE(caption(docDt).data(Qt::ForegroundRole).isValid());
    model().setData(value(docNo), QVariant());
    EXPECT_EQ(captionColor(docNo), QColor(Qt::red));
    // Read-only by the field or by the row: grey.
    EXPECT_EQ(captionColor(author), grey);
    model().setRowReadOnly(amount, true);
    EXPECT_EQ(captionColor(amount), grey);
    EXPECT_FALSE(value(amount).flags() & Qt::ItemIsEditable);
    // A closed dataset shows no required row red.
    ds.cancel();
    ds.close();
    EXPECT_NE(captionColor(docDt), QColor(Qt::red));
}

TEST_F(InspectorTest, HiddenRowsAndShowAll)
{
    view.setRowVisible(docDt, false);
    view.setRowVisible(sums, false);
    EXPECT_TRUE(view.isRowHidden(caption(docDt).row(), caption(doc)));
    EXPECT_FALSE(view.isRowVisible(docDt));
    // Hiding the category takes amount and author out of the list as well, though neither was
    // hidden itself.
    const std::vector<int> visible{doc, docNo, firm, note};
    EXPECT_EQ(view.visibleRowsInOrder(), visible);
    view.setRowExpanded(doc, false);
    // Showing all rows also expands the categories: doc was collapsed just before and all eight
    // rows must be listed.
    view.showAllRows();
    EXPECT_TRUE(view.isRowVisible(docDt));
    EXPECT_TRUE(view.isRowVisible(sums));
    EXPECT_TRUE(view.isRowExpanded(doc));
    EXPECT_EQ(view.visibleRowsInOrder().size(), size_t(8));
}

// A card shows the rows of its kind by moving them between categories: the
// moved rows keep their values, hidden rows stay hidden, categories move
// with their rows, and the row the user stands on stays current.
TEST_F(InspectorTest, RowsMoveBetweenCategoriesKeepingValuesVisibilityAndFocus)
{
    // Here the tester only warns about an inconsistency, so the expectations below still run and
    // are reported.
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    view.setRowVisible(note, false);
    view.focusRow(firm);

    // The order of the two calls matters: each puts its row last, so firm comes after author and
    // note after firm.
    view.moveRowToCategoryEnd(firm, sums);
    view.moveRowToCategoryEnd(note, sums);
    EXPECT_EQ(model().row(firm).parent, sums);
    EXPECT_EQ(model().rowsOf(sums), (std::vector<int>{amount, author, firm, note}));
    // The hint is the name of the category the row stands in, so it has to change along with the
    // parent.
    EXPECT_EQ(model().row(firm).hint, QStringLiteral("Суммы"));
    EXPECT_EQ(value(firm).data().toString(), QStringLiteral("Вендинг"));
    EXPECT_FALSE(view.isRowVisible(note));
    // The tree is asked by row and parent as well, because isRowVisible() takes the row's id while
    // the tree's own hidden state belongs to a place in the tree. After a move that state must be
    // found at the new place, and the old place must not hide another row.
    EXPECT_TRUE(view.isRowHidden(caption(note).row(), caption(note).parent()));
    EXPECT_FALSE(view.isRowHidden(caption(firm).row(), caption(firm).parent()));
    EXPECT_EQ(view.focusedRow(), firm);

    // A category goes before another row with its rows under it.
    view.moveRowBefore(sums, doc);
    // Only two rows are left at the top level, since firm and note went under sums; the category
    // takes all four of its rows with it.
    EXPECT_EQ(model().rowsOf(-1), (std::vector<int>{sums, doc}));
    EXPECT_EQ(model().rowsInOrder(), (std::vector<int>{sums, amount, author, firm, note, doc, docNo, docDt}));
    EXPECT_TRUE(view.isRowHidden(caption(note).row(), caption(note).parent()));
    EXPECT_EQ(view.focusedRow(), firm);

    // Moving a row to where it stands, or a category into itself, changes
    // nothing.
    view.moveRowToCategoryEnd(note, sums);
    view.moveRowToCategoryEnd(sums, sums);
    EXPECT_EQ(model().rowsInOrder(), (std::vector<int>{sums, amount, author, firm, note, doc, docNo, docDt}));
}

TEST_F(InspectorTest, HidingReadOnlyRowsHidesEmptiedCategories)
{
    // One row is made read-only here and author is read-only through its field, so both kinds are
    // covered and sums loses all its rows.
    model().setRowReadOnly(amount, true);
    view.hideReadOnlyRows();
    EXPECT_FALSE(view.isRowVisible(author));
    EXPECT_FALSE(view.isRowVisible(amount));
    EXPECT_FALSE(view.isRowVisible(sums)); // nothing left under it
    EXPECT_TRUE(view.isRowVisible(doc));
    EXPECT_TRUE(view.isRowVisible(docNo));
}

TEST_F(InspectorTest, LayoutRoundTripsThroughTheStoredTexts)
{
    view.setRowVisible(firm, false);
    view.setRowExpanded(sums, false);
    // The height is given as a multiple of the default because the stored text holds ratios; three
    // times the default comes back exactly whatever the font makes the default.
    view.setRowHeight(docNo, 3 * view.defaultRowHeight());
    view.setDividerPos(120);
    view.setBandWidth(280);
    view.setAutoBandCount(true);
    const InspectorLayoutModel saved = view.layout();
    ASSERT_EQ(saved.rows.size(), size_t(8));
    EXPECT_EQ(saved.rows[4].height, 2 * view.defaultRowHeight()); // the memo
    QMap<QString, QString> stored;
    for (const TLayoutValue& v : InspectorLayoutCodec::save(saved))
        stored.insert(v.suffix, v.text);

    // A second inspector with the same rows in the same order. Heights and hidden rows are stored
    // by position and collapsed categories by caption, so a different set of rows would receive
    // the wrong settings.
    TInspectorView other;
    other.setDataSet(&ds);
    const int d = other.addCategoryRow(QStringLiteral("Документ"));
    const int no = other.addRow(d, QStringLiteral("Номер"), QStringLiteral("docNo"));
    other.addRow(d, QStringLiteral("Дата"), QStringLiteral("docDt"), TEditorKind::Date);
    const int f = other.addRow(-1, QStringLiteral("Организация"), QStringLiteral("firm"), TEditorKind::Modal);
    const int n = other.addRow(-1, QStringLiteral("Примечание"), QStringLiteral("note"), TEditorKind::Memo);
    const int s = other.addCategoryRow(QStringLiteral("Суммы"));
    other.addRow(s, QStringLiteral("Сумма"), QStringLiteral("amount"));
    other.addRow(s, QStringLiteral("Автор"), QStringLiteral("author"));
    // Loading starts from the other view's own layout because the stored texts do not describe the
    // rows themselves; load() only changes the settings of rows that are already there.
    InspectorLayoutModel loaded = other.layout();
    InspectorLayoutCodec::load(loaded, [&](const QString& suffix) { return stored.value(suffix); });
    other.applyLayout(loaded);
    EXPECT_FALSE(other.isRowVisible(f));
    EXPECT_FALSE(other.isRowExpanded(s));
    EXPECT_TRUE(other.isRowExpanded(d));
    EXPECT_EQ(other.rowHeight(no), 3 * other.defaultRowHeight());
    EXPECT_EQ(other.rowHeight(n), 2 * other.defaultRowHeight());
    EXPECT_EQ(other.dividerPos(), 120);
    EXPECT_EQ(other.bandWidth(), 280);
    EXPECT_TRUE(other.autoBandCount());
    other.setDataSet(nullptr);
}

TEST_F(InspectorTest, RowHeights)
{
    const int h = view.defaultRowHeight();
    EXPECT_EQ(view.rowHeight(docNo), h);
    EXPECT_EQ(view.rowHeight(note), 2 * h);
    view.setRowHeight(docNo, 40);
    EXPECT_EQ(view.rowHeight(docNo), 40);
    // Zero takes back the height set above and returns the row to its automatic height.
    view.setRowHeight(docNo, 0);
    EXPECT_EQ(view.rowHeight(docNo), h);
    // A long value grows its row while the height is automatic.
    model().setData(value(firm), QString(QStringLiteral("Очень длинное название организации ")).repeated(6));
    EXPECT_GT(view.rowHeight(firm), h);
    EXPECT_LE(view.rowHeight(firm), 10 * h);
    view.setAutoRowHeight(false);
    EXPECT_EQ(view.rowHeight(firm), h);
}

// Follows the focus through docNo, firm, note and amount and back to note. Only rows that are
// visible and have a value are stops, so the hidden date and the category row are stepped over in
// both directions.
TEST_F(InspectorTest, TabAndEnterMoveToTheNextRow)
{
    view.setRowVisible(docDt, false);
    view.focusRow(docNo);
    EXPECT_EQ(view.currentIndex().column(), int(TInspectorModel::ValueColumn));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&view, &tab);
    EXPECT_EQ(view.focusedRow(), firm); // the hidden date passed over
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(view.focusedRow(), note);
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(view.focusedRow(), amount); // the category passed over
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &backtab);
    EXPECT_EQ(view.focusedRow(), note);
    // Collapsed rows are passed over too.
    view.setRowExpanded(sums, false);
    // The focus is on note, and the only rows after it are inside the collapsed category, so there
    // is nowhere to go and the call says so.
    EXPECT_FALSE(view.moveToNextRow());
    // A caption clicked focuses its value.
    view.setCurrentIndex(caption(docNo));
    EXPECT_EQ(view.currentIndex(), value(docNo));
}

TEST_F(InspectorTest, EnterInAnEditorWritesAndMovesOn)
{
    view.show();
    view.focusRow(docNo);
    view.edit(value(docNo));
    // The focus widget is null when no window of the application has the keyboard focus, as can
    // happen on a test machine, so the editor is then searched for among the viewport's children.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("42"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QCoreApplication::processEvents(); // the editor may be closed a moment later
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("42"));
    EXPECT_TRUE(ds.isEditing()); // the card posts, not the inspector
    // Enter both commits the text and moves the focus to the row below, which is the date.
    EXPECT_EQ(view.focusedRow(), docDt);
}

TEST_F(InspectorTest, CheckAndMemoRowsThroughTheView)
{
    const int flag = view.addRow(-1, QStringLiteral("Флаг"), QStringLiteral("docNo"), TEditorKind::Check);
    view.show();
    // A click on the value ticks it: "1", then "0".
    const QRect rect = view.visualRect(value(flag));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The row is bound to docNo, which held 17 before the click. That did not count as ticked, so
    // the first click writes 1 and the space key then writes 0.
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("1"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    view.focusRow(flag);
    QApplication::sendEvent(&view, &space);
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("0"));

    // Enter in a memo is a line break, not the next row.
    view.focusRow(note);
    view.edit(value(note));
    auto* memo = view.viewport()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(memo);
    memo->setPlainText(QStringLiteral("а"));
    // setPlainText() leaves the text cursor at the start, so it is moved to the end for the line
    // break to come after the letter.
    memo->moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(memo, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.focusedRow(), note);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("а\n"));
    // The line break reached the editor only; postEditor() is what carries the text into the
    // record.
    view.postEditor();
    EXPECT_EQ(ds.fieldByName("note")->asString(), QStringLiteral("а\n"));
}

TEST_F(InspectorTest, DividerIsDraggedWithTheMouse)
{
    view.show();
    view.setDividerPos(150);
    const int y = view.visualRect(value(docNo)).center().y();
    // The divider is the left edge of the value column, so that is where the press must land, at
    // the height of some visible row.
    const QPoint divider(view.columnViewportPosition(TInspectorModel::ValueColumn), y);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, divider);
    // The move is built by hand so that it carries the held left button: for a move event the
    // button that caused it is none, and the held ones are given separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(divider + QPoint(-40, 0)), view.viewport()->mapToGlobal(QPointF(divider + QPoint(-40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, divider + QPoint(-40, 0));
    // Pressed at 150 and dragged 40 to the left, the divider ends at 110.
    EXPECT_EQ(view.dividerPos(), 110);
    // Nothing was edited or selected by it.
    EXPECT_FALSE(ds.isEditing());
}

TEST_F(InspectorTest, PostEditorWritesThePendingText)
{
    view.show();
    view.focusRow(docNo);
    view.edit(value(docNo));
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("99"));
    // Neither Enter nor a change of focus has closed the editor, so the text is still pending in
    // it until this call writes it.
    view.postEditor();
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("99"));
}

// On a chooser row a typed character does not begin an edit. It is reported as a click on button 0
// with the character as the text, so that a chooser can start its search with it, and the field
// keeps its value.
TEST_F(InspectorTest, TypedCharacterOnAChooserRow)
{
    QSignalSpy clicked(&view, &TInspectorView::rowButtonClicked);
    view.focusRow(firm);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("в"));
    QApplication::sendEvent(&view, &key);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), firm);
    EXPECT_EQ(clicked[0][1].toInt(), 0);
    EXPECT_EQ(clicked[0][2].toString(), QStringLiteral("в"));
    EXPECT_EQ(ds.fieldByName("firm")->asString(), QStringLiteral("Вендинг"));
}

TEST_F(InspectorTest, ReadOnlyChooserRowKeepsItsCardButtonOnly)
{
    // The cast relies on firm having been added with TEditorKind::Modal. With a card the editor
    // has two buttons, 0 for choosing and 1 for the card.
    static_cast<TModalDelegate*>(view.rowDelegate(firm))->setHasCard(true);
    model().setRowReadOnly(firm, true);
    EXPECT_EQ(captionColor(firm), QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(model().setData(value(firm), QStringLiteral("Другая")));
    QSignalSpy clicked(&view, &TInspectorView::rowButtonClicked);
    QStyleOptionViewItem option;
    // The editor is made directly through the delegate and held by the test, so no edit session of
    // the view is involved. The unique_ptr deletes it before the viewport that is its parent.
    std::unique_ptr<QWidget> editor(view.rowDelegate(firm)->createEditor(view.viewport(), option, value(firm)));
    auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
    ASSERT_TRUE(buttons);
    // isHidden() is asked because the view is not shown in this test: isVisible() would be false
    // for both buttons and could not tell them apart.
    EXPECT_TRUE(buttons->button(0)->isHidden());
    EXPECT_FALSE(buttons->button(1)->isHidden());
    buttons->clickButton(0);
    buttons->clickButton(1);
    // Both buttons were clicked but only one signal came, since the hidden button reports nothing.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][1].toInt(), 1);
    // Other read-only rows open nothing.
    EXPECT_EQ(view.rowDelegate(author)->createEditor(view.viewport(), option, value(author)), nullptr);
}

TEST_F(InspectorTest, ReadOnlyButtonRowKeepsItsButtonsButNotItsText)
{
    const int status = view.addRow(-1, QStringLiteral("Состояние"), QStringLiteral("docNo"), TEditorKind::Button);
    auto* delegate = qobject_cast<TButtonDelegate*>(view.rowDelegate(status));
    ASSERT_TRUE(delegate);
    delegate->setButtons({QIcon(), QIcon()});
    model().setRowReadOnly(status, true);
    // The item stays editable although the row is read-only, because without that flag the view
    // would not open the editor that holds the buttons. The text is guarded separately: setData()
    // refuses it and the line edit is read-only.
    EXPECT_TRUE(model().flags(value(status)) & Qt::ItemIsEditable) << "the editor opens for its buttons";
    EXPECT_FALSE(model().setData(value(status), QStringLiteral("18")));
    QSignalSpy clicked(&view, &TInspectorView::rowButtonClicked);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(view.rowDelegate(status)->createEditor(view.viewport(), option, value(status)));
    auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
    ASSERT_TRUE(buttons);
    EXPECT_TRUE(buttons->lineEdit()->isReadOnly());
    buttons->clickButton(1);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][1].toInt(), 1);
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("17"));
}

// A read-only button row shows its buttons without an editor (no double
// click on a value that cannot be typed in): one click on a button reports it
// and opens no editor; a click beside them only selects the row.
TEST_F(InspectorTest, ReadOnlyButtonRowShowsItsButtonsWithoutAnEditor)
{
    const int status = view.addRow(-1, QStringLiteral("Состояние"), QStringLiteral("docNo"), TEditorKind::Button);
    qobject_cast<TButtonDelegate*>(view.rowDelegate(status))->setButtons({QIcon(), QIcon()});
    view.show();
    EXPECT_TRUE(view.rowButtonRect(status, 0).isEmpty()) << "a writable row shows them in its editor";
    model().setRowReadOnly(status, true);
    // The rectangles are taken after the row has become read-only, since a writable row has no
    // button rectangles outside its editor. The buttons lie inside the value cell, the last one
    // flush with its right edge.
    const QRect cell = view.visualRect(value(status));
    const QRect first = view.rowButtonRect(status, 0);
    const QRect second = view.rowButtonRect(status, 1);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(cell.contains(first) && cell.contains(second));
    EXPECT_EQ(second.right(), cell.right());
    EXPECT_LT(first.right(), second.left());
    EXPECT_TRUE(view.rowButtonRect(author, 0).isEmpty()) << "a read-only text row has none";

    QSignalSpy clicked(&view, &TInspectorView::rowButtonClicked);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), status);
    EXPECT_EQ(clicked[0][1].toInt(), 1);
    EXPECT_EQ(view.focusedRow(), status);
    // The click was handled without an editor; one opened by it would be found here as a child of
    // the viewport.
    EXPECT_EQ(view.viewport()->findChild<TButtonEdit*>(), nullptr);
    // Four pixels from the left edge of the cell is far from the buttons, which stand at the
    // right, so the count of clicks must not change.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 4, cell.center().y()));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(ds.fieldByName("docNo")->asString(), QStringLiteral("17"));
    // A button greyed by its tip is drawn but reports nothing.
    qobject_cast<TButtonDelegate*>(view.rowDelegate(status))->setButtonTip([] { return QStringLiteral("Нет"); });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(InspectorTest, EditingVetoAndDrawValueHook)
{
    // The hook is asked when an editor is about to be made. Clearing allow for docNo makes
    // createEditor() return null, which is how the delegate refuses an edit.
    auto hook = std::make_shared<const TEditingHook>(
        [](TEditingArgs& args) { args.allow = args.fieldName != QLatin1String("docNo"); });
    view.setEditingHook(hook);
    QStyleOptionViewItem option;
    EXPECT_EQ(view.rowDelegate(docNo)->createEditor(view.viewport(), option, value(docNo)), nullptr);

    QStringList drawn;
    // The hook gets the draw arguments by reference and may change the text before it is painted.
    // Only the painted text differs: firm is drawn in capitals while the record is left as it was.
    view.setDrawValueHook([&drawn](const QString& fieldName, TGridCellDrawArgs& args) {
        drawn << fieldName;
        if (fieldName == QLatin1String("firm"))
            args.text = args.text.toUpper();
    });
    EXPECT_EQ(view.rowDelegate(firm)->drawArgs(option, value(firm)).text, QStringLiteral("ВЕНДИНГ"));
    EXPECT_EQ(view.rowDelegate(docNo)->drawArgs(option, value(docNo)).text, QStringLiteral("17"));
    EXPECT_TRUE(drawn.contains(QStringLiteral("firm")));
    // A row added later gets the hooks too.
    const int late = view.addRow(-1, QStringLiteral("Ещё номер"), QStringLiteral("docNo"));
    // This row is bound to docNo too, so a null editor proves that the veto was passed on to a
    // delegate created after the hook was set.
    EXPECT_EQ(view.rowDelegate(late)->createEditor(view.viewport(), option, value(late)), nullptr);
}

TEST_F(InspectorTest, CustomizingWindowShowsAndHidesRows)
{
    view.setRowVisible(firm, false);
    TInspectorCustomizeWindow* window = view.customizeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройка"));
    ASSERT_EQ(window->tabs()->count(), 2);
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("Поля"));
    EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Группы"));
    QListWidget* fields = window->fieldList();
    // The six fields are the rows that are not categories; the two categories are listed on the
    // other tab, in the order they were added, so item 1 there is sums.
    ASSERT_EQ(fields->count(), 6);
    EXPECT_EQ(window->groupList()->count(), 2);
    QListWidgetItem* firmItem = fields->findItems(QStringLiteral("Организация"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(firmItem);
    EXPECT_EQ(firmItem->checkState(), Qt::Unchecked);
    // Ticking the item acts on the view at once, with no button to confirm it, and the view in
    // turn updates the ticks when rows are shown from elsewhere.
    firmItem->setCheckState(Qt::Checked);
    EXPECT_TRUE(view.isRowVisible(firm));
    QListWidgetItem* sumsItem = window->groupList()->item(1);
    sumsItem->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(view.isRowVisible(sums));
    // The window follows changes made elsewhere.
    view.showAllRows();
    EXPECT_EQ(window->groupList()->item(1)->checkState(), Qt::Checked);

    // Kept inside the screen's right edge.
    const QRect screen(0, 0, 1000, 800);
    // A window 200 wide placed at 980 would run past the right edge, so it is moved to 749 and
    // ends at 948. At 500 it ends at 699 and is left alone.
    EXPECT_EQ(TInspectorCustomizeWindow::keptOnScreen(QPoint(980, 10), QSize(200, 300), screen), QPoint(749, 10));
    EXPECT_EQ(TInspectorCustomizeWindow::keptOnScreen(QPoint(500, 10), QSize(200, 300), screen), QPoint(500, 10));
}

TEST_F(InspectorTest, LeavingCancelsAnUntouchedInsert)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    view.setParent(&window);
    layout->addWidget(&view);
    layout->addWidget(other);
    view.setCancelOnExit(true);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus events are delivered only in an active window, so without this wait the test could not
    // tell a missing cancel from a focus change that never took place.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));

    ds.append();
    view.setFocus();
    // The new record has not been touched, so leaving the inspector cancels it and only the record
    // from SetUp remains.
    other->setFocus();
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 1);

    ds.append();
    view.setFocus();
    // One value entered is enough to make the record worth keeping: the same change of focus now
    // leaves the dataset in insert state.
    model().setData(value(docNo), QStringLiteral("20"));
    other->setFocus();
    EXPECT_EQ(ds.state(), TDataSetState::Insert);
    // The view is a member of the fixture, but as a child of the local window it would be deleted
    // together with it, and then a second time with the fixture. Taking it out of the window first
    // prevents that.
    view.setParent(nullptr);
}

} // namespace

// ---- The caption column ---------------------------------------------------------

namespace {

// A user's card: access switches whose captions differ only at their ends.
class InspectorCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("allFirms", TFieldType::Integer);
        ds.addField("allClients", TFieldType::Integer);
        ds.addField("login", TFieldType::String, 20);
        ds.open();
        view.setDataSet(&ds);
        login = view.addRow(-1, QStringLiteral("Логин"), QStringLiteral("login"));
        const int access = view.addCategoryRow(QStringLiteral("Права"));
        firms = view.addRow(access, QStringLiteral("Доступ ко всем организациям"), QStringLiteral("allFirms"),
                            TEditorKind::Check);
        clients = view.addRow(access, QStringLiteral("Доступ ко всем контрагентам"), QStringLiteral("allClients"),
                              TEditorKind::Check);
        view.resize(600, 300);
    }
    void TearDown() override { view.setDataSet(nullptr); }
    // Measures with the view's own font, so the expectations hold for any font and need no fixed
    // pixel widths.
    int advance(const QString& text) const { return QFontMetrics(view.font()).horizontalAdvance(text); }

    TDataSet ds;
    TInspectorView view;
    int login = -1, firms = -1, clients = -1;
};

} // namespace

TEST_F(InspectorCaptions, TheCaptionColumnFitsTheLongestCaption)
{
    // Both captions read in full, indented under their category.
    EXPECT_GE(view.dividerPos(),
              advance(QStringLiteral("Доступ ко всем организациям")) + 2 * view.indentation());
    EXPECT_LE(view.dividerPos(), view.fittedDividerLimit());
    // Nothing is cut, so the tips are the rows' own: none at the top, the
    // category's name under it.
    EXPECT_EQ(view.captionToolTip(login), QString());
    // The tip of a row changes its meaning with the divider: while the caption fits it is the
    // category's name, and once the caption is cut it is the caption itself.
    EXPECT_EQ(view.captionToolTip(firms), QStringLiteral("Права"));

    // A caption renamed later is fitted too; one too long stops at the limit.
    view.inspectorModel()->setCaption(clients, QString(200, QChar(u'ж')));
    EXPECT_EQ(view.dividerPos(), view.fittedDividerLimit());
    EXPECT_EQ(view.captionToolTip(clients), QString(200, QChar(u'ж')));
}

// A long caption that a narrow view cuts at the fixed limit reads whole in a
// view wide enough, the values keeping three tenths of the width; narrowed
// again, the view gives the values their room back.
TEST_F(InspectorCaptions, AWideViewGivesLongCaptionsTheirRoom)
{
    const QString caption = QStringLiteral("Пороговая сумма для отмены ошибки \"В диспенсере заканчивается сдача\"");
    view.inspectorModel()->setCaption(clients, caption);
    // Makes sure that the caption really is too wide for the fixed limit with the font in use;
    // otherwise the narrow case below would prove nothing.
    ASSERT_GT(advance(caption) + 2 * view.indentation(), TInspectorView::kMaxFittedDivider);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.dividerPos(), TInspectorView::kMaxFittedDivider);
    EXPECT_TRUE(view.captionCut(clients));
    view.resize(1000, 300);
    EXPECT_FALSE(view.captionCut(clients));
    // Seven tenths of the viewport is the most the captions may take, for example 700 of 1000
    // pixels.
    EXPECT_LE(view.dividerPos(), view.viewport()->width() * 7 / 10);
    view.resize(400, 300);
    // The wider position was only a fit and not a position set by the user, so it is worked out
    // again when the view shrinks.
    EXPECT_EQ(view.dividerPos(), TInspectorView::kMaxFittedDivider);
}

TEST_F(InspectorCaptions, ACutCaptionShowsInFullAsItsTip)
{
    // From here the divider counts as set, no longer as fitted. At 60 both captions are cut, and
    // as they differ only at their ends the full text in the tip is what tells them apart.
    view.setDividerPos(60);
    EXPECT_EQ(view.captionToolTip(firms), QStringLiteral("Доступ ко всем организациям"));
    EXPECT_EQ(view.captionToolTip(clients), QStringLiteral("Доступ ко всем контрагентам"));
    // A set position is kept: rows added afterwards do not move it.
    view.addRow(-1, QStringLiteral("Очень длинная подпись нового поля карточки"), QStringLiteral("login"));
    EXPECT_EQ(view.dividerPos(), 60);
}

TEST_F(InspectorCaptions, AStoredDividerWinsAndNoneKeepsTheFit)
{
    const int fitted = view.dividerPos();
    // If the fitted position were the default one, the check below could not tell keeping the fit
    // from falling back to the default.
    ASSERT_GT(fitted, TInspectorView::kDefaultDivider);
    // Nothing stored: the layout keeps what the inspector fitted.
    InspectorLayoutModel layout = view.layout();
    InspectorLayoutCodec::load(layout, [](const QString&) { return QString(); });
    view.applyLayout(layout);
    EXPECT_EQ(view.dividerPos(), fitted);
    // A stored position wins.
    InspectorLayoutCodec::load(layout, [](const QString& suffix) {
        return suffix == u"_DividerPos" ? QStringLiteral("120") : QString();
    });
    view.applyLayout(layout);
    EXPECT_EQ(view.dividerPos(), 120);
}

// ---- Masked rows ----------------------------------------------------------------

namespace {

// A firm's service credentials: a token with a button, a secret key under a
// category, and a login that is shown as it is.
class InspectorMasked : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("token", TFieldType::String, 100);
        ds.addField("secret", TFieldType::String, 100);
        ds.addField("login", TFieldType::String, 20);
        ds.open();
        ds.append();
        ds.fieldByName("token")->setAsString(QStringLiteral("vdt-7f3a9c1e"));
        ds.fieldByName("secret")->setAsString(QStringLiteral("sk_live_4e8b"));
        ds.fieldByName("login")->setAsString(QStringLiteral("cashier"));
        ds.post();
        view.setDataSet(&ds);
        token = view.addRow(-1, QStringLiteral("Токен"), QStringLiteral("token"), TEditorKind::Button);
        const int sbp = view.addCategoryRow(QStringLiteral("СБП"));
        secret = view.addRow(sbp, QStringLiteral("Секретный ключ"), QStringLiteral("secret"));
        login = view.addRow(-1, QStringLiteral("Логин"), QStringLiteral("login"));
        // Masking is a property of the row in the model. The record, and a row that is not masked,
        // keep showing the plain text.
        model().setRowMasked(token, u'*');
        model().setRowMasked(secret, u'*');
        view.resize(400, 300);
    }
    void TearDown() override { view.setDataSet(nullptr); }

    TInspectorModel& model() { return *view.inspectorModel(); }
    QModelIndex value(int id) { return model().indexOfRow(id, TInspectorModel::ValueColumn); }
    // The text the row's value is painted with.
    QString painted(int id)
    {
        QStyleOptionViewItem option;
        // The option is filled in much as the view would do it for painting, so the text comes
        // from the same drawArgs() call that the draw hook takes part in.
        option.rect = view.visualRect(value(id));
        option.widget = &view;
        return view.rowDelegate(id)->drawArgs(option, value(id)).text;
    }
    QLineEdit* openEditor(int id)
    {
        view.focusRow(id);
        view.edit(value(id));
        // A row with a button has its line edit inside a TButtonEdit, while a plain row's editor
        // is the line edit itself. If no editor opened, both casts give null and the caller's
        // assertion reports it.
        QWidget* editor = view.indexWidget(value(id));
        if (auto* buttons = qobject_cast<TButtonEdit*>(editor))
            return buttons->lineEdit();
        return qobject_cast<QLineEdit*>(editor);
    }

    TDataSet ds;
    TInspectorView view;
    int token = -1, secret = -1, login = -1;
};

} // namespace

TEST_F(InspectorMasked, TheCellShowsARunOfTheMaskNeverTheValue)
{
    // The mask repeats its character once for each character of the value: both values are 12
    // long, and the three-letter value set further down gives three.
    EXPECT_EQ(painted(token), QString(12, u'*'));
    EXPECT_EQ(painted(secret), QString(12, u'*'));
    EXPECT_EQ(painted(login), QStringLiteral("cashier"));
    EXPECT_EQ(model().displayedValue(secret), QString(12, u'*'));
    // Nothing that reads the items by their shown text (the view's keyboard
    // search, a screen reader) finds the value.
    for (const QString& clear : {QStringLiteral("vdt"), QStringLiteral("sk_live")})
        EXPECT_TRUE(model().match(model().index(0, 1), Qt::DisplayRole, clear, -1,
                                  Qt::MatchContains | Qt::MatchRecursive).isEmpty())
            << clear.toStdString();
    // The record keeps the value as it is.
    EXPECT_EQ(ds.fieldByName("token")->asString(), QStringLiteral("vdt-7f3a9c1e"));

    // While the record is edited the cell stays masked too.
    ds.edit();
    ds.fieldByName("secret")->setAsString(QStringLiteral("abc"));
    EXPECT_EQ(painted(secret), QStringLiteral("***"));
    ds.cancel();
    // A draw hook of the form sees the masked text only.
    QString hooked;
    view.setDrawValueHook([&](const QString& field, TGridCellDrawArgs& args) {
        if (field == QLatin1String("token"))
            hooked = args.text;
    });
    // Called only for its effect on the hook, which stores the text it was given.
    painted(token);
    EXPECT_EQ(hooked, QString(12, u'*'));

    // Unmasked again, the row shows its value.
    model().setRowMasked(token, QChar());
    EXPECT_EQ(painted(token), QStringLiteral("vdt-7f3a9c1e"));
}

// A run of mask characters for an empty value would make a missing secret look filled in. The mask
// of nothing is therefore nothing, and the required check still sees the empty value and turns the
// caption red.
TEST_F(InspectorMasked, AnEmptySecretStaysEmptySoARequiredRowStillShowsRed)
{
    model().setRequired(secret, true);
    ds.edit();
    ds.fieldByName("secret")->clear();
    EXPECT_EQ(painted(secret), QString());
    EXPECT_TRUE(model().isRequiredEmpty(secret));
    EXPECT_EQ(model().indexOfRow(secret, TInspectorModel::CaptionColumn).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    ds.cancel();
}

TEST_F(InspectorMasked, TheEditorEchoesMaskedAndWritesWhatIsTyped)
{
    view.show();
    for (int id : {token, secret}) {
        QLineEdit* edit = openEditor(id);
        ASSERT_TRUE(edit) << id;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << id;
        // displayText() is what the line edit shows on the screen, while text() would return the
        // value itself even in password mode.
        EXPECT_EQ(edit->displayText(), QString(12, u'*')) << id;
        // The row's id is part of the new text, so the two rows get different values and a write
        // to the wrong field would show.
        edit->setText(QStringLiteral("new-%1").arg(id));
        view.postEditor();
    }
    EXPECT_EQ(ds.fieldByName("token")->asString(), QStringLiteral("new-%1").arg(token));
    EXPECT_EQ(ds.fieldByName("secret")->asString(), QStringLiteral("new-%1").arg(secret));
    // The new value is "new-" and a one-digit id, five characters, and the mask follows the new
    // length.
    EXPECT_EQ(painted(secret), QString(5, u'*'));

    // A plain row echoes what is typed.
    QLineEdit* plain = openEditor(login);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(plain->displayText(), QStringLiteral("cashier"));
}

TEST_F(InspectorMasked, NoTipShowsTheValue)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Sends the tip request that a resting mouse would cause and returns the text now shown. The
    // window has to be exposed first, so that the rows have real places to point at.
    const auto hover = [&](int id, int column) {
        const QModelIndex index = model().indexOfRow(id, column);
        const QPoint at = view.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::text();
    };
    for (int id : {token, secret}) {
        for (int column : {int(TInspectorModel::ValueColumn), int(TInspectorModel::CaptionColumn)}) {
            const QString tip = hover(id, column);
            EXPECT_FALSE(tip.contains(QStringLiteral("vdt")) || tip.contains(QStringLiteral("sk_live")))
                << id << " " << column << " " << tip.toStdString();
        }
    }
    // The tips do show where a row has one: the category of the secret.
    EXPECT_EQ(hover(secret, TInspectorModel::CaptionColumn), QStringLiteral("СБП"));
    // The tip belongs to the application and not to the view, so it is taken down before the next
    // test.
    QToolTip::hideText();
}

// A journal row shows the chosen document as a calculated text: its chooser
// is open to the user as any lookup's, while the text itself takes no typing.
TEST(InspectorJournalRow, IsEditableThroughItsChooserOnly)
{
    TDataSet ds;
    ds.addField("base_docJourn_id", TFieldType::String, 40);
    // The display field and the total are declared with the same final flag, so the different
    // read-only answers below come from the editor kind of the row and not from the field.
    ds.addField("base_docJourn", TFieldType::String, 100, true);
    ds.addField("total", TFieldType::Float, 0, true);
    ds.open();
    ds.append();
    TInspectorView view;
    view.setDataSet(&ds);
    const int journal = view.addRow(-1, QStringLiteral("Документ-основание"), QStringLiteral("base_docJourn"),
                                    TEditorKind::Journ);
    const int total = view.addRow(-1, QStringLiteral("Итого"), QStringLiteral("total"));
    TInspectorModel& model = *view.inspectorModel();
    EXPECT_FALSE(model.isRowReadOnly(journal));
    EXPECT_TRUE(model.isRowReadOnly(total)) << "another calculated row stays read-only";
    // The typed text is refused even though the row does not count as read-only, and the id field
    // beside it stays null: a choice is the only way to fill this row.
    EXPECT_FALSE(model.setData(model.indexOfRow(journal, TInspectorModel::ValueColumn), QStringLiteral("12-5")));
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("base_docJourn_id"))->isNull());
    view.setDataSet(nullptr);
}
