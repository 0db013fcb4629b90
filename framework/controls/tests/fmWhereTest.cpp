// The filter editor's dialog driven offscreen: the tree, the condition frames
// and what they store, the list page, clearing, the questions on closing, the
// check failing on an unknown caption, and editFilter run as the grid
// manager's filter command.

#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmUserFieldsMap.h"
#include "framework/controls/fmWhere.h"
#include "framework/controls/frWhereCondition.h"
#include "framework/controls/tests/WhereFixture.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include "core/query/GridFilter.h"
#include "core/text/Prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <QLocale>

using namespace zx;
using namespace zx::test;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Picks an operator by the code kept as item data, since its position in the box changes with the
// column's kind. A code that is not offered gives index -1 and fails the assertion. That assertion
// leaves only this helper, so the calling test runs on with the operator unchanged.
void choose(TfrWhereCondition* frame, int code)
{
    const int i = frame->edCondition->findData(code);
    ASSERT_GE(i, 0) << code;
    frame->edCondition->setCurrentIndex(i);
}

// Returns the operator codes in the order the box shows them, so a comparison with the result
// checks the order as well as the set.
QList<int> offered(TfrWhereCondition* frame)
{
    QList<int> out;
    for (int i = 0; i < frame->edCondition->count(); ++i)
        out << frame->edCondition->itemData(i).toInt();
    return out;
}

// Swaps the process-wide default locale and puts the old one back on destruction, so a test that
// leaves early through a failed assertion does not pass its locale on. Declare it before the
// dialog: the editors are then created under the new locale and destroyed before the old one
// returns.
class WhereLocaleScope {
public:
    // The saved copy is taken in the initializer list, before setDefault changes what QLocale()
    // returns.
    explicit WhereLocaleScope(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~WhereLocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TXmlElement parse(const QString& text)
{
    return TXmlElement::parse(text);
}

// Returns the column's element under "fields", or null when either level is absent. The pointer
// leads into root, so a caller that reads through it has to keep the parsed document in a local
// variable, not in a temporary.
const TXmlElement* columnOf(const TXmlElement& root, const char* alias)
{
    const TXmlElement* fields = root.child(QStringLiteral("fields"));
    return fields ? fields->child(QString::fromLatin1(alias)) : nullptr;
}

// Each test gets a fresh three-row grid and an empty filter element, so a dialog prepared from
// them starts with nothing stored. The rows are entered out of alphabetical order, which lets the
// list page test tell sorted values from row order.
class WhereDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.row("Чай", 1.5, 3);
        grid.row("кофе", 2.5, 1);
        grid.row("Вода", 0.5, 2);
        grid.table.first();
    }

    WhereGrid grid;
    TXmlElement element{QStringLiteral("root")};
};

TEST_F(WhereDialog, OpensOnTheColumnAskedForWithTheWholeTree)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("price"));
    QTreeWidgetItem* root = dialog.rootNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), S("Фильтрация"));
    QStringList captions;
    for (int i = 0; i < root->childCount(); ++i)
        captions << root->child(i)->text(0);
    // Without bands the column nodes hang directly under the root, with the additional node last.
    EXPECT_EQ(captions, (QStringList{S("Наименование"), S("Цена"), S("Количество"), S("Дата"), S("Активен"),
                                     S("Примечание"), S("Группа"), S("Поставщик"), S("Дополнительно")}));
    EXPECT_EQ(dialog.TreeView->currentItem(), dialog.columnNode(QStringLiteral("price")));
    EXPECT_EQ(dialog.pnMain->currentWidget(), dialog.pnField);
    EXPECT_EQ(dialog.lbTop->text(), S("Цена"));
    // A fresh page: two empty frames with a number editor.
    ASSERT_EQ(dialog.frameCount(), 2);
    // Visibility is asked relative to the frame, so the answer depends on which editor the frame
    // has chosen and not on whether the dialog is on screen.
    EXPECT_TRUE(dialog.frame(0)->edNumber->isVisibleTo(dialog.frame(0)));
    EXPECT_FALSE(dialog.frame(0)->edString->isVisibleTo(dialog.frame(0)));
    EXPECT_TRUE(dialog.rbAnd->isChecked());
}

TEST_F(WhereDialog, BandsHoldTheirColumnsAndTheHeaderNamesTheBand)
{
    WhereGrid banded(true);
    TfmWhere dialog;
    dialog.prepare(element, &banded.table, QStringLiteral("qty"));
    QTreeWidgetItem* node = dialog.columnNode(QStringLiteral("qty"));
    ASSERT_TRUE(node && node->parent());
    EXPECT_EQ(node->parent()->text(0), S("Учёт"));
    EXPECT_EQ(dialog.lbTop->text(), S("Учёт.Количество"));
    // A column without a band goes under the first band.
    EXPECT_EQ(dialog.columnNode(QStringLiteral("active"))->parent()->text(0), S("Товар"));
}

TEST_F(WhereDialog, AGridWithoutCaptionsShowsTheRootAndAdditionalOnly)
{
    // A column without a caption gets no node. The "name" asked for below therefore cannot be
    // focused, and the dialog falls back to the root and its text page.
    for (int i = 0; i < grid.sel.getColumnCount(); ++i)
        grid.sel.getColumn(i)->caption.clear();
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    ASSERT_EQ(dialog.rootNode()->childCount(), 1);
    EXPECT_EQ(dialog.rootNode()->child(0), dialog.additionalNode());
    EXPECT_EQ(dialog.TreeView->currentItem(), dialog.rootNode());
    EXPECT_EQ(dialog.pnMain->currentWidget(), dialog.pnGroup);
}

TEST_F(WhereDialog, NoSelectionNoDialog)
{
    // A table with no selection attached. Both ways in, prepare and the static editFilter, have to
    // stop with the same message.
    TJTable bare;
    TfmWhere dialog;
    EXPECT_EQ(ErrorOf([&] { dialog.prepare(element, &bare, QString()); }),
              QStringLiteral("Grid dataset's selection is not defined."));
    EXPECT_EQ(ErrorOf([&] { TfmWhere::editFilter(element, &bare, QString()); }),
              QStringLiteral("Grid dataset's selection is not defined."));
}

// Leaving a node is what commits its page: the frames are written into the working document when
// the tree's current item changes. Until then the choices exist only in the editors, which is why
// the test moves to another column before it reads workingText.
TEST_F(WhereDialog, FramesStoreTheirConditionsWhenTheNodeIsLeft)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    choose(dialog.frame(0), 7);
    dialog.frame(0)->edString->setText(QStringLiteral("abc"));
    choose(dialog.frame(1), 8);
    dialog.frame(1)->edString->setText(QStringLiteral("x"));
    // The page opens with two frames, so the added one is the third and its object name continues
    // the numbering. It is left empty on purpose, to show that a frame without an operator is
    // dropped.
    TfrWhereCondition* third = dialog.addFrame();
    EXPECT_EQ(third->objectName(), QStringLiteral("fr3"));
    dialog.rbOr->setChecked(true);
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("price")));

    const TXmlElement xml = parse(dialog.workingText());
    const TXmlElement* col = columnOf(xml, "name");
    ASSERT_TRUE(col) << dialog.workingText().toStdString();
    const TXmlElement* body = col->child(QStringLiteral("condition"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->childText(QStringLiteral("operation_and")), QStringLiteral("false"));
    // Items are counted by element name because the condition body has other children too, such as
    // operation_and.
    int n = 0;
    for (const TXmlElement& e : body->children)
        n += e.name == QStringLiteral("item");
    EXPECT_EQ(n, 2) << "the empty third frame is not stored";
    EXPECT_TRUE(dialog.columnNode(QStringLiteral("name"))->font(0).bold());
    EXPECT_FALSE(dialog.columnNode(QStringLiteral("price"))->font(0).bold());

    // Back on the column, the frames show what was stored.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("name")));
    // The frames are rebuilt from the stored items, so the count falls from three back to the two
    // that were filled in.
    ASSERT_EQ(dialog.frameCount(), 2);
    EXPECT_EQ(dialog.frame(0)->condition(), 7);
    EXPECT_EQ(dialog.frame(1)->edString->text(), QStringLiteral("x"));
    EXPECT_TRUE(dialog.rbOr->isChecked());

    // The root shows the readable text.
    dialog.TreeView->setCurrentItem(dialog.rootNode());
    EXPECT_EQ(dialog.pnGroup->toPlainText(),
              S("{Наименование} содержит 'abc' или {Наименование} не содержит 'x'"));
}

TEST_F(WhereDialog, ValueEditorsAndOperatorsFollowTheColumnKind)
{
    // German writes the decimal sign as a comma. The stored values must not follow the locale:
    // 10.5 typed into the price editor has to be stored as "10.5", with a point.
    const WhereLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // Kept in a table without folders, the columns get their kind's operators only.
    grid.sel.from = QStringLiteral("tbGoodsGroup Main left join tbClient Cl on Cl.id = Main.client_id");
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("price"));
    // This is the number column's set: the comparisons 9 to 12 are there, while the text codes 3
    // to 8 and the folder codes 13 to 16 are not.
    EXPECT_EQ(offered(dialog.frame(0)), (QList<int>{0, 1, 2, 9, 10, 11, 12}));
    choose(dialog.frame(0), 11);
    dialog.frame(0)->edNumber->setValue(10.5);

    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("dt")));
    EXPECT_TRUE(dialog.frame(0)->edDate->isVisibleTo(dialog.frame(0)));
    choose(dialog.frame(0), 12);
    const QDateTime when(QDate(2024, 3, 1), QTime(12, 0));
    dialog.frame(0)->edDate->setDateTime(when);
    // An operator with an empty date stores an empty value.
    choose(dialog.frame(1), 1);

    // Booleans get no operators, but their list page works; a memo has no list.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("active")));
    // Code 0 is the entry of an empty frame, so a boolean column is left with no real operator to
    // choose.
    EXPECT_EQ(offered(dialog.frame(0)), QList<int>{0});
    EXPECT_TRUE(dialog.pnField->isTabVisible(1));
    EXPECT_FALSE(dialog.pnField->isTabVisible(2));
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("note")));
    EXPECT_FALSE(dialog.pnField->isTabVisible(1));
    // Only a lookup column has a dictionary.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("group_name")));
    EXPECT_TRUE(dialog.pnField->isTabVisible(2));

    // Price and date were both committed when the tree moved on from them, so one parse here sees
    // the two columns together.
    const TXmlElement xml = parse(dialog.workingText());
    const TXmlElement* price = columnOf(xml, "price")->child(QStringLiteral("condition"));
    EXPECT_EQ(price->childText(QStringLiteral("dataType")), QStringLiteral("6"));
    EXPECT_EQ(price->child(QStringLiteral("item"))->childText(QStringLiteral("value")), QStringLiteral("10.5"));
    const TXmlElement* dt = columnOf(xml, "dt")->child(QStringLiteral("condition"));
    // Gathers the date column's items in document order, which matches the frame order: the first
    // holds the date, the second the operator with no value.
    std::vector<const TXmlElement*> items;
    for (const TXmlElement& e : dt->children)
        if (e.name == QStringLiteral("item"))
            items.push_back(&e);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->childText(QStringLiteral("value")), TWhereFilter::numberText(DateTimeToDays(when)));
    // Noon falls in the middle of a day, so the day number has a fraction. That makes the decimal
    // sign visible, and under the German locale it still has to be a point.
    EXPECT_TRUE(items[0]->childText(QStringLiteral("value")).contains(u'.'));
    EXPECT_EQ(items[1]->childText(QStringLiteral("value")), QString());
    // Traces both items into SQL: code 12 with a date becomes >=, and code 1 with an empty value
    // becomes "is null" instead of a comparison with an empty string. The untouched "and" choice
    // joins them.
    EXPECT_EQ(grid.sel.getFilterSQLField(xml, QStringLiteral("dt"), false),
              QStringLiteral("Main.dt >= '2024-03-01 12:00:00.000' and Main.dt is null"));
}

TEST_F(WhereDialog, FolderOperatorsReplaceTheValueByTheChosenFolder)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    TfrWhereCondition* frame = dialog.frame(0);
    EXPECT_EQ(offered(frame), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 15, 14, 16}));
    choose(frame, 13);
    EXPECT_TRUE(frame->edFolder->isVisibleTo(frame));
    EXPECT_FALSE(frame->edString->isVisibleTo(frame));

    QString askedTable;
    // Stands in for the folder dialog: it fills the folder record and returns true to accept the
    // choice. The record is put into edit mode before its fields are set.
    TfrWhereCondition::setFolderChooser([&](TJTable* folder, const QString& table) {
        askedTable = table;
        folder->edit();
        folder->fieldByName(QStringLiteral("id"))->setAsString(QStringLiteral("7"));
        folder->fieldByName(QStringLiteral("name"))->setAsString(S("Напитки"));
        return true;
    });
    frame->edFolder->clickButton(0);
    // The chooser is kept by the class, not by the frame, and this one captures a local variable
    // by reference. It has to be removed before the test ends, or a later click could call it with
    // a dangling reference.
    TfrWhereCondition::setFolderChooser({});
    EXPECT_EQ(askedTable, QStringLiteral("tbGoods"));
    EXPECT_EQ(frame->edFolder->lineEdit()->text(), S("Напитки"));
    // The item carries the folder twice: the id apart in folderId, and the name as the value.
    const TWhereItem item = frame->item();
    EXPECT_EQ(item.condition, 13);
    EXPECT_EQ(item.folderId, QStringLiteral("7"));
    EXPECT_EQ(item.value, S("Напитки"));

    // Button 1 empties the folder.
    frame->edFolder->clickButton(1);
    EXPECT_TRUE(frame->item().folderId.isEmpty());
    EXPECT_TRUE(frame->edFolder->lineEdit()->text().isEmpty());

    // The supplier's table keeps no folders.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("client_name")));
    // findData returns -1 when no entry has the code, so this checks that the folder operator is
    // absent for this column.
    EXPECT_EQ(dialog.frame(0)->edCondition->findData(13), -1);
}

// grList2 holds the values still available and grList1 the chosen ones. Only the chosen side is
// stored, together with the list type.
TEST_F(WhereDialog, TheListPageMovesValuesAndStoresTheChosenOnes)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    dialog.showListPage();
    EXPECT_EQ(dialog.grList2->count(), 3);
    // The rows were entered as "Чай", "кофе", "Вода". The list is sorted without regard to case:
    // ordered by character code, the lower-case "кофе" would come last, after "Чай".
    EXPECT_EQ(dialog.grList2->item(0)->text(), S("Вода"));
    EXPECT_EQ(dialog.grList2->item(1)->text(), S("кофе"));
    EXPECT_EQ(dialog.edListType->currentData().toInt(), 1);
    // Rows 0 and 2 of the available side, "Вода" and "Чай", become chosen and "кофе" stays behind.
    // The swap then exchanges the sides, so "кофе" alone is chosen and the other two are
    // available.
    dialog.moveValues(TfmWhere::lpList, true, {0, 2});
    EXPECT_EQ(dialog.grList1->count(), 2);
    EXPECT_EQ(dialog.grList2->count(), 1);
    dialog.swapValues(TfmWhere::lpList);
    EXPECT_EQ(dialog.grList1->count(), 1);
    EXPECT_EQ(dialog.grList1->item(0)->text(), S("кофе"));
    // Type 2 turns the list into an exclusion, which the root's text shows as "не в списке". The
    // box opens on type 1.
    dialog.edListType->setCurrentIndex(dialog.edListType->findData(2));
    dialog.TreeView->setCurrentItem(dialog.rootNode());
    EXPECT_EQ(dialog.pnGroup->toPlainText(), S("{Наименование} не в списке ('кофе')"));

    // The stored list comes back on its own page.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("name")));
    EXPECT_EQ(dialog.pnField->currentWidget(), dialog.tsList);
    EXPECT_EQ(dialog.edListType->currentData().toInt(), 2);
    ASSERT_EQ(dialog.grList1->count(), 1);
    EXPECT_EQ(dialog.grList1->item(0)->text(), S("кофе"));
    // The available side is filled from the grid less the stored value: three names minus "кофе"
    // leaves two.
    EXPECT_EQ(dialog.grList2->count(), 2);

    // Clearing the column empties the page it is on.
    dialog.btClearClick();
    EXPECT_EQ(dialog.pnField->currentWidget(), dialog.tsCondition);
    EXPECT_TRUE(dialog.filter().storedType(QStringLiteral("name")).isEmpty());
    EXPECT_FALSE(dialog.columnNode(QStringLiteral("name"))->font(0).bold());
}

// Two kinds of content are set up, a column condition and the additional text, each committed by
// moving to the next node. Clearing acts on the current node, so the tree must stand on the root
// for both to go.
TEST_F(WhereDialog, ClearingTheRootRemovesEveryColumnAndTheAdditionalText)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    choose(dialog.frame(0), 1);
    dialog.frame(0)->edString->setText(QStringLiteral("a"));
    dialog.TreeView->setCurrentItem(dialog.additionalNode());
    dialog.edSQL->setPlainText(S("{Цена} > 1"));
    dialog.TreeView->setCurrentItem(dialog.rootNode());
    EXPECT_TRUE(dialog.additionalNode()->font(0).bold());
    EXPECT_FALSE(dialog.pnGroup->toPlainText().isEmpty());
    dialog.btClearClick();
    EXPECT_TRUE(dialog.pnGroup->toPlainText().isEmpty());
    EXPECT_FALSE(dialog.additionalNode()->font(0).bold());
    EXPECT_FALSE(dialog.filter().isFiltered(QStringLiteral("name")));
}

TEST_F(WhereDialog, FieldReferencesAreInsertedAtTheCursor)
{
    WhereGrid banded(true);
    TfmWhere dialog;
    dialog.prepare(element, &banded.table, QString());
    dialog.TreeView->setCurrentItem(dialog.additionalNode());
    dialog.edSQL->setPlainText(QStringLiteral("X and Y"));
    QTextCursor cursor = dialog.edSQL->textCursor();
    // Selects position 6 to 7, the "Y" of "X and Y". Inserting replaces the selection, so the
    // reference takes the place of "Y" and is not added beside it.
    cursor.setPosition(6);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    dialog.edSQL->setTextCursor(cursor);
    // In a banded grid the full caption includes the band, which gives {Учёт.Количество}.
    dialog.insertSQLText(QStringLiteral("{") + dialog.filter().fullCaption(QStringLiteral("qty")) + u'}');
    EXPECT_EQ(dialog.edSQL->toPlainText(), S("X and {Учёт.Количество}"));
    dialog.btSQLFieldClick(QString());
    EXPECT_EQ(dialog.edSQL->textCursor().position(), dialog.edSQL->toPlainText().size());
}

TEST_F(WhereDialog, TheFieldMenuOffersColumnsAndThePicker)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QString());
    dialog.TreeView->setCurrentItem(dialog.additionalNode());
    QMenu* menu = dialog.btSQLField->menu();
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    // At least one column, the separator and the picker entry. The checks below count from the end
    // of the menu for the last two.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.first()->text(), S("Наименование"));
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), S("Дополнительно..."));

    actions.first()->trigger();
    dialog.insertSQLText(QStringLiteral(" = "));
    // The handler has to be set before the menu entry is triggered, because the picker runs
    // modally and trigger does not return until it is closed. The second top node is the supplier
    // table, and its second child is "ИНН".
    WhenModal([](QDialog* d) { return qobject_cast<TfmUserFieldsMap*>(d) != nullptr; }, [](QDialog* d) {
        auto* picker = qobject_cast<TfmUserFieldsMap*>(d);
        QTreeWidgetItem* clients = picker->TreeView->topLevelItem(1);
        picker->TreeView->setCurrentItem(clients->child(1));
        picker->btOk->click();
    });
    actions.last()->trigger();
    EXPECT_EQ(dialog.edSQL->toPlainText(), S("{Наименование} = [TABLE_ALIAS({Поставщик}) | ИНН]"));
    // And the check's statement reads it.
    dialog.TreeView->setCurrentItem(dialog.rootNode());
    // Moving to the root commits the text, so the statement contains it. The caption in braces
    // becomes Main.name, and the picker's reference becomes Cl.inn through the alias of the
    // supplier column.
    EXPECT_TRUE(dialog.filter().checkStatement().contains(QStringLiteral("(Main.name = Cl.inn)")))
        << dialog.filter().checkStatement().toStdString();
}

TEST_F(WhereDialog, ClosingAsksOnlyWhenSomethingChanged)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    {
        // Moving between columns without setting anything is no change, so closing asks nothing.
        // The script holds no answers yet at this point.
        TfmWhere dialog;
        dialog.prepare(element, &grid.table, QStringLiteral("name"));
        dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("price")));
        EXPECT_TRUE(dialog.canClose());
        EXPECT_TRUE(prompt.questions().isEmpty());
    }
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    choose(dialog.frame(0), 1);
    dialog.frame(0)->edString->setText(QStringLiteral("a"));
    // One answer for each canClose call below. Cancel keeps the dialog open, No lets it close
    // unsaved, and Yes saves and closes. The edit stays pending after Cancel and after No, so the
    // question comes again and three are counted.
    prompt.answer({idCancel, idNo, idYes});
    EXPECT_FALSE(dialog.canClose());
    EXPECT_EQ(prompt.lastQuestion().text, S("Сохранить изменения?"));
    EXPECT_FALSE(dialog.saved());
    EXPECT_TRUE(dialog.canClose());
    EXPECT_FALSE(dialog.saved());
    EXPECT_TRUE(dialog.canClose());
    EXPECT_TRUE(dialog.saved());
    EXPECT_EQ(prompt.questions().size(), 3);
    EXPECT_NE(columnOf(dialog.result(), "name"), nullptr);
}

// The text with the unknown caption is accepted when its node is left, and only OK checks it. OK
// is pressed from the price column, so the test can see the tree being moved to the node that
// holds the faulty text.
TEST_F(WhereDialog, OkWithAnUnknownCaptionShowsTheErrorOnTheAdditionalNode)
{
    TfmWhere dialog;
    dialog.prepare(element, &grid.table, QStringLiteral("name"));
    dialog.TreeView->setCurrentItem(dialog.additionalNode());
    dialog.edSQL->setPlainText(S("{Нет такой} = 1"));
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("price")));
    EXPECT_EQ(ErrorOf([&] { dialog.btOkClick(); }), S("Не найдена колонка \"Нет такой\"."));
    EXPECT_EQ(dialog.TreeView->currentItem(), dialog.additionalNode());
    EXPECT_EQ(dialog.pnMain->currentWidget(), dialog.pnSQL);
    EXPECT_FALSE(dialog.saved());
}

TEST_F(WhereDialog, AStoredListIsKeptWhileTheClosedGridCannotShowIt)
{
    // Builds the stored list through the filter class, without a dialog, and then closes the
    // table. The dialog thus meets a list whose page it has to hide.
    TWhereFilter stored(grid.sel, &grid.table);
    stored.load(element);
    stored.writeList(QStringLiteral("name"), 1, {TWhereFilter::valueFromStored(S("Чай"), TFieldType::String, "name")});
    grid.table.close();
    TfmWhere dialog;
    dialog.prepare(stored.xml(), &grid.table, QStringLiteral("name"));
    EXPECT_FALSE(dialog.pnField->isTabVisible(1));
    EXPECT_EQ(dialog.pnField->currentWidget(), dialog.tsCondition);
    // Looking at the column loses nothing ...
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("price")));
    // The condition page shown in place of the list is empty. Leaving it must not count as
    // clearing the column, so the document has to stay identical to the stored text.
    EXPECT_EQ(dialog.filter().storedType(QStringLiteral("name")), QStringLiteral("list"));
    EXPECT_EQ(dialog.workingText(), stored.xmlText());
    // ... but conditions set there replace the list, and clearing removes it.
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("name")));
    choose(dialog.frame(0), 1);
    dialog.frame(0)->edString->setText(QStringLiteral("a"));
    dialog.TreeView->setCurrentItem(dialog.rootNode());
    // A column holds one type at a time: writing a condition turns the stored type from "list" to
    // "condition".
    EXPECT_EQ(dialog.filter().storedType(QStringLiteral("name")), QStringLiteral("condition"));
    dialog.TreeView->setCurrentItem(dialog.columnNode(QStringLiteral("name")));
    dialog.btClearClick();
    EXPECT_TRUE(dialog.filter().storedType(QStringLiteral("name")).isEmpty());
}

TEST_F(WhereDialog, AnUnknownStoredTypeIsAnError)
{
    // The stored type is neither "condition" nor "list". The dialog is opened on another column,
    // so prepare succeeds and the error comes only when the column's own node is focused.
    TXmlElement weird(QStringLiteral("root"));
    TXmlElement& col = weird.addChild(QStringLiteral("fields")).addChild(QStringLiteral("name"));
    col.addChild(QStringLiteral("type"), QStringLiteral("sql"));
    TfmWhere dialog;
    dialog.prepare(weird, &grid.table, QStringLiteral("price"));
    EXPECT_EQ(ErrorOf([&] { dialog.focusNode(dialog.columnNode(QStringLiteral("name"))); }),
              QStringLiteral("Unknown filter type (TfmWhere.TreeViewChangeNode)."));
}

// The grid manager's filter command, with the editor installed: a condition
// set in the dialog, saved on closing, lands in the grid's layout, and the
// filter line reads it.
TEST_F(WhereDialog, TheGridManagersFilterCommandOpensTheEditor)
{
    // The layout and the view are declared before the manager that works on them. Locals are
    // destroyed in reverse order, so each outlives what points to it.
    GridLayoutModel layout;
    const int band = layout.addBand(QString());
    layout.addColumn("name", band);
    layout.addColumn("price", band);
    GridView view;
    view.setDataSet(&grid.table);
    view.setLayoutModel(&layout);
    TdxGridManager manager;
    manager.setGrid(&view);
    int changes = 0;
    manager.OnFilterChange = [&](TdxGridManager*) { ++changes; };
    // Registers the editor for the whole manager class, which is why it is taken out again once
    // the command has run.
    TfmWhere::install();

    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    QString shownFirst;
    // Set up before the command is triggered, because the editor blocks inside trigger. Cancel is
    // clicked with an edit pending, so the closing question appears, and the scripted Yes is what
    // saves the condition.
    WhenModal([](QDialog* d) { return qobject_cast<TfmWhere*>(d) != nullptr; },
              [&](QDialog* d) {
                  auto* dialog = qobject_cast<TfmWhere*>(d);
                  shownFirst = dialog->lbTop->text();
                  choose(dialog->frame(0), 3);
                  dialog->frame(0)->edString->setText(S("Ча"));
                  dialog->btCancel->click();
              });
    // The clicked column goes in before prepareMenu, since the menu is prepared for that column
    // and the editor then opens on it.
    manager.setClicked(view.columnOf(QStringLiteral("name")), -1);
    manager.prepareMenu();
    ASSERT_TRUE(manager.menuItem(TdxGridManager::miFilter)->isVisible());
    manager.menuItem(TdxGridManager::miFilter)->trigger();
    TdxGridManager::setFilterEditor({});

    EXPECT_EQ(shownFirst, S("Наименование"));
    EXPECT_EQ(changes, 1);
    const TXmlElement stored = manager.filterXml();
    const TXmlElement* col = columnOf(stored, "name");
    ASSERT_TRUE(col) << layout.filterXml.toStdString();
    EXPECT_EQ(col->child(QStringLiteral("condition"))->child(QStringLiteral("item"))->childText(QStringLiteral("condition")),
              QStringLiteral("3"));
    EXPECT_EQ(TfmWhere::filterLineText(manager), S("{Наименование} начинается с 'Ча'"));

    // A second edit that changes nothing reports no change.
    WhenModal([](QDialog* d) { return qobject_cast<TfmWhere*>(d) != nullptr; },
              [](QDialog* d) { qobject_cast<TfmWhere*>(d)->btCancel->click(); });
    // Called directly, as the installed editor has been removed by now. With nothing edited the
    // result is false, the change event does not fire again, and no second question is asked,
    // which matters because the only scripted answer is used up.
    EXPECT_FALSE(TfmWhere::editGridFilter(manager, QStringLiteral("name")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prompt.questions().size(), 1);
}

} // namespace
