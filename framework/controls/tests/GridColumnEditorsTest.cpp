/*
 * Checks that the editor kind named when a grid column is added ends up as a working delegate on
 * the pane that shows the column. The fixture fills a three-row data set, describes its columns in
 * a layout, joins both in a view and installs the delegates last. The tests then look at the
 * delegates themselves or drive the panes with key events and read the result back from the data
 * set. An edit therefore travels from pane to delegate to field, and the state of the data set
 * tells whether the row has been posted.
 */
#include "framework/controls/ColumnBuilder.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridEditors.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QDoubleSpinBox>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Delivers the press directly and returns once it is handled, so neither keyboard focus nor an
// event loop is needed. No release event follows.
void sendKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// A grid as list forms build it: columns of several kinds through AddColumn,
// the first band fixed to the left.
class GridColumnEditorsTest : public ::testing::Test {
protected:
    // The order matters: fields are declared before the data set opens, each row is posted before
    // the next is appended, and the view gets its data and its layout before the delegates are
    // installed for its columns.
    void SetUp() override
    {
        ds.addField("name", TFieldType::String, 40);
        ds.addField("qty", TFieldType::Integer);
        ds.addField("flag", TFieldType::String, 1);
        ds.addField("code", TFieldType::Integer);
        ds.addField("folder", TFieldType::String, 20);
        ds.addField("dt", TFieldType::Date);
        ds.open();
        for (int i = 0; i < 3; ++i) {
            ds.append();
            ds.fieldByName("name")->setAsString(QStringLiteral("Товар %1").arg(i));
            ds.fieldByName("qty")->setAsInteger(i + 1);
            ds.fieldByName("flag")->setAsString(QStringLiteral("0"));
            // Each row gets a code, so that clearing it with F8 is a visible change.
            ds.fieldByName("code")->setAsInteger(7);
            ds.post();
        }
        ds.first();
        // The part after the bar names the band. Name and qty share the first one, the other four
        // columns the second.
        AddColumn(layout, "name", QStringLiteral("Название | Товар"));
        AddColumn(layout, "qty", QStringLiteral("Кол-во | Товар"), QStringLiteral("Spin"));
        AddColumn(layout, "flag", QStringLiteral("Отметка | Признаки"), QStringLiteral("Check"));
        AddColumn(layout, "code", QStringLiteral("Код | Признаки"), QStringLiteral("Lookup"));
        AddColumn(layout, "folder", QStringLiteral("Папка | Признаки"), QStringLiteral("Folder"));
        AddColumn(layout, "dt", QStringLiteral("Дата | Признаки"), QStringLiteral("Date"));
        // Band 0 holds name and qty, so these two go to the left pane and the rest stay in the
        // centre.
        layout.fixBand(0, TBandFix::Left);
        view.resize(700, 300);
        view.setDataSet(&ds);
        view.setLayoutModel(&layout);
        delegates = InstallColumnEditors(view);
    }

    // Looked up at each call and not remembered, so it stays right after columns are regrouped.
    int col(const char* field) const { return view.columnOf(QLatin1String(field)); }
    // Rows count from 0 here while recNo counts from 1: cell(1, ...) belongs to record 2.
    QModelIndex cell(int row, const char* field) const { return view.viewModel()->index(row, col(field)); }
    QAbstractItemView* paneOf(const char* field) const { return view.paneOfColumn(col(field)); }

    // The view is given the addresses of the data set and the layout. Members are destroyed in
    // reverse order, so declaring it after both makes it go first.
    TDataSet ds;
    GridLayoutModel layout;
    GridView view;
    // Keyed by the column number of the view, the same number that col returns.
    QHash<int, TEditorDelegate*> delegates;
};

TEST_F(GridColumnEditorsTest, EachColumnGetsTheDelegateOfItsKindOnItsPane)
{
    const struct {
        const char* field;
        TEditorKind kind;
    } cases[] = {
        {"name", TEditorKind::Text},   {"qty", TEditorKind::Spin},     {"flag", TEditorKind::Check},
        {"code", TEditorKind::Lookup}, {"folder", TEditorKind::Folder}, {"dt", TEditorKind::Date},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A pane is asked with the view's column number; panes don't number their columns anew.
        auto* d = qobject_cast<TEditorDelegate*>(paneOf(c.field)->itemDelegateForColumn(col(c.field)));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->kind(), c.kind);
        // The returned map, the view and the pane must all lead to the same object, otherwise
        // settings made through one would not reach the cell.
        EXPECT_EQ(delegates.value(col(c.field)), d);
        EXPECT_EQ(view.columnDelegate(col(c.field)), d);
    }
    EXPECT_EQ(paneOf("qty"), view.pane(TGridPaneSide::Left));
    EXPECT_EQ(paneOf("code"), view.pane(TGridPaneSide::Center));
    // Settings from the builders: F8 on the lookup, the folder's clear button.
    EXPECT_EQ(delegates.value(col("code"))->clearKey(), int(Qt::Key_F8));
    EXPECT_EQ(qobject_cast<TFolderDelegate*>(delegates.value(col("folder")))->secondButtonGlyph(), 1);
    auto* check = qobject_cast<TCheckDelegate*>(delegates.value(col("flag")));
    ASSERT_TRUE(check);
    // The column was added without values of its own, so this is the default for a ticked box.
    EXPECT_EQ(check->valueChecked(), QStringLiteral("1"));
}

TEST_F(GridColumnEditorsTest, CheckValuesComeFromTheColumn)
{
    TColumnEditor editor;
    editor.kind = TEditorKind::Check;
    editor.valueChecked = QStringLiteral("Y");
    editor.valueUnchecked = QStringLiteral("N");
    // No parent is passed, so the test owns the delegate and has to free it.
    std::unique_ptr<TEditorDelegate> d(CreateColumnDelegate(editor));
    auto* check = qobject_cast<TCheckDelegate*>(d.get());
    ASSERT_TRUE(check);
    EXPECT_EQ(check->valueChecked(), QStringLiteral("Y"));
    EXPECT_EQ(check->valueUnchecked(), QStringLiteral("N"));

    TColumnEditor buttons;
    buttons.kind = TEditorKind::Button;
    buttons.buttons.resize(3);
    std::unique_ptr<TEditorDelegate> b(CreateColumnDelegate(buttons));
    EXPECT_EQ(qobject_cast<TButtonDelegate*>(b.get())->buttonCount(), 3);
}

TEST_F(GridColumnEditorsTest, EditingThroughTheDelegatesChangesTheRecordWithoutPostingIt)
{
    view.show();
    // Spin: the editor's value goes into the field; Enter keeps the row open.
    QAbstractItemView* left = paneOf("qty");
    left->setCurrentIndex(cell(1, "qty"));
    // The editor is created as a descendant of the pane, which is why findChild on the pane finds
    // it.
    left->edit(cell(1, "qty"));
    auto* spin = left->findChild<QSpinBox*>();
    ASSERT_TRUE(spin);
    spin->setValue(42);
    sendKey(spin, Qt::Key_Return);
    // Lets a queued commit of the editor run before the field is read.
    QApplication::processEvents();
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName("qty")->asInteger(), 42);
    EXPECT_EQ(ds.state(), TDataSetState::Edit);

    // Check, in the same row: the space bar ticks it.
    QAbstractItemView* center = paneOf("flag");
    // Moving to the other pane within the same row must not count as leaving the row, or the state
    // below would be Browse.
    center->setCurrentIndex(cell(1, "flag"));
    sendKey(center, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(ds.fieldByName("flag")->asString(), QStringLiteral("1"));
    EXPECT_EQ(ds.state(), TDataSetState::Edit);

    // Text, through its line edit.
    left->setCurrentIndex(cell(1, "name"));
    left->edit(cell(1, "name"));
    auto* line = left->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    line->setText(QStringLiteral("Новое"));
    sendKey(line, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ds.fieldByName("name")->asString(), QStringLiteral("Новое"));
    EXPECT_EQ(ds.state(), TDataSetState::Edit);

    // Leaving the row posts it, once.
    view.selectionModel()->setCurrentIndex(cell(0, "name"), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    // The move above went to record 1, so the edited record is selected again to read what was
    // posted.
    ds.setRecNo(2);
    EXPECT_EQ(ds.fieldByName("qty")->asInteger(), 42);
    EXPECT_EQ(ds.fieldByName("name")->asString(), QStringLiteral("Новое"));
}

TEST_F(GridColumnEditorsTest, F8OnALookupCellClearsIt)
{
    QAbstractItemView* center = paneOf("code");
    center->setCurrentIndex(cell(2, "code"));
    // The key goes to the pane with no editor open, so the clearing has to work on the bare cell.
    sendKey(center, Qt::Key_F8);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_TRUE(ds.fieldByName("code")->isNull());
    // Ends the edit, so that the regrouping below starts from a posted row.
    ds.post();
    // Panes made anew (grouped and back) still pass the keys on.
    view.groupByColumn(col("name"));
    view.ungroupColumn(col("name"));
    QAbstractItemView* again = paneOf("code");
    // If the old pane came back, the rest would prove nothing about new ones.
    ASSERT_NE(again, center);
    again->setCurrentIndex(cell(0, "code"));
    // Record 1 still has its code 7; the check below is meaningful only from there.
    ASSERT_EQ(ds.recNo(), 1);
    ASSERT_FALSE(ds.fieldByName("code")->isNull());
    sendKey(again, Qt::Key_F8);
    EXPECT_TRUE(ds.fieldByName("code")->isNull());
}

TEST_F(GridColumnEditorsTest, TheFormsVetoReachesEveryColumn)
{
    // One hook is shared by the delegates and decides by field name: qty is refused, the other
    // columns are allowed.
    auto veto = std::make_shared<const TEditingHook>([](TEditingArgs& args) {
        args.allow = args.fieldName != QLatin1String("qty");
    });
    // This installs the editors a second time over those of SetUp, so the map is replaced and the
    // lookups below use the delegates that know the hook.
    delegates = InstallColumnEditors(view, veto);
    EXPECT_FALSE(delegates.value(col("qty"))->editingAllowed(cell(0, "qty")));
    EXPECT_TRUE(delegates.value(col("name"))->editingAllowed(cell(0, "name")));
}

} // namespace
