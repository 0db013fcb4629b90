// The additional-fields editor on a list's selection without a server: the
// names and captions it gives, what it keeps of a stored document, and what
// it refuses before anything is sent.

#include "analysis/fmUserField.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

// The cases fill a root element with field children, open the editor on a small selection and call
// its event handlers directly, so no window needs to be shown. The editor works on its own
// document(), apart from the element it was given, and the checks look at both: edits must appear
// in the first and stay out of the second when a save is refused or declined. Questions go to a
// scripted prompt, whose answer has to be queued before the handler that asks. Refusals arrive as
// Error and are compared by text. Fields built by fieldElement have all five children, so opening
// one is not yet a change.
TXmlElement fieldElement(const QString& name, const QString& caption, const QString& group = QString(),
                         const QString& expression = QStringLiteral("1"), const QString& isFunction = QStringLiteral("0"))
{
    TXmlElement f(QStringLiteral("field"));
    f.addChild(QStringLiteral("name"), name);
    f.addChild(QStringLiteral("caption"), caption);
    f.addChild(QStringLiteral("group"), group);
    f.addChild(QStringLiteral("isFunction"), isFunction);
    f.addChild(QStringLiteral("expression"), expression);
    return f;
}

// A list of goods, with bands or without; no connection.
struct EditorFixture {
    // Main.id gets no caption, so it is not expected in the field menu. The bands run Товар, Цены,
    // Товар on purpose of order: the first and third columns must end up together although another
    // band lies between them.
    explicit EditorFixture(bool withBands)
    {
        selection.setTable(&table);
        selection.from = QStringLiteral("tbGoods Main");
        selection.addCol(QStringLiteral("Main.id"));
        TSelectionColumn* name = selection.addCol(QStringLiteral("Main.name"));
        name->caption = QStringLiteral("Наименование");
        TSelectionColumn* price = selection.addCol(QStringLiteral("Main.price"));
        price->caption = QStringLiteral("Цена");
        TSelectionColumn* weight = selection.addCol(QStringLiteral("Main.weight"));
        weight->caption = QStringLiteral("Вес");
        if (withBands) {
            name->band = QStringLiteral("Товар");
            price->band = QStringLiteral("Цены");
            weight->band = QStringLiteral("Товар");
        }
    }
    std::unique_ptr<TfmUserField> open()
    {
        // The editor is handed the fixture's own doc and table, so it must be gone before the
        // fixture is. Locals declared after the fixture are destroyed first, which keeps that
        // order.
        return std::make_unique<TfmUserField>(doc, &table);
    }
    TJTable table;
    TSelection selection;
    TXmlElement doc{QStringLiteral("root")};
    TScriptedPrompt prompt;
    // Declared after prompt because it takes its address. Members are destroyed in reverse, so the
    // scope ends while the prompt still exists.
    TPromptServiceScope scope{&prompt};
};

QString fieldText(const TfmUserField& e, int index, const char* child)
{
    // Reads the editor's working state, so an edit shows here before any save. The index is the
    // position in the document, not the number in the field's name.
    return e.document().children.at(size_t(index)).childText(QLatin1String(child));
}

// An empty result means that no Error was thrown, so comparing with a message also fails when the
// work succeeds. Exceptions of other types pass through to the test framework.
QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// ---- Naming without a dialog

struct CaptionCase {
    const char* expression;
    const char* caption;
};

class UserFieldAutomaticCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(UserFieldAutomaticCaption, FollowsThePath)
{
    EXPECT_EQ(TfmUserField::automaticCaption(QString::fromUtf8(GetParam().expression)),
              QString::fromUtf8(GetParam().caption));
}

// The caption is the last step of the path, unless that step is "Наименование" in whatever case:
// then the step before it is taken, so Договор -> Клиент -> Наименование gives Клиент. A path of
// one step has nothing before it and keeps its own name. Text that is not one bracketed path as a
// whole, such as [Клиент -> ИНН] + 1, gives an empty caption; spaces around the brackets and the
// steps do not matter.
INSTANTIATE_TEST_SUITE_P(Table, UserFieldAutomaticCaption, ::testing::Values(
    CaptionCase{"[Договор -> Клиент -> Наименование]", "Клиент"},
    CaptionCase{"[Клиент -> ИНН]", "ИНН"},
    CaptionCase{"  [ Клиент -> наименование ] ", "Клиент"},
    CaptionCase{"[Вес]", "Вес"},
    CaptionCase{"[Наименование]", "Наименование"},
    CaptionCase{"[ ]", ""},
    CaptionCase{"{Цена} * 2", ""},
    CaptionCase{"[Клиент -> ИНН] + 1", ""}));

// The base is returned as it stands while nobody uses it; otherwise a number is appended, starting
// from 1. The result keeps the spelling of the base, whatever the case of the caption it clashed
// with.
TEST(UserFieldNaming, FreeCaptionIgnoresCase)
{
    const QString base = QStringLiteral("Новое поле");
    EXPECT_EQ(TfmUserField::freeCaption({}, base), base);
    EXPECT_EQ(TfmUserField::freeCaption({QStringLiteral("Другое")}, base), base);
    EXPECT_EQ(TfmUserField::freeCaption({QStringLiteral("новое ПОЛЕ")}, base), QStringLiteral("Новое поле 1"));
    EXPECT_EQ(TfmUserField::freeCaption({QStringLiteral("Новое поле"), QStringLiteral("новое поле 1")}, base),
              QStringLiteral("Новое поле 2"));
    // Gaps are filled: with the base and number 2 taken, the answer is 1 and not 3.
    EXPECT_EQ(TfmUserField::freeCaption({QStringLiteral("Новое поле"), QStringLiteral("Новое поле 2")}, base),
              QStringLiteral("Новое поле 1"));
}

TEST(UserFieldNaming, NameNumber)
{
    // A start value that no name below contains, so the 12 can only come from the parse.
    int n = -5;
    EXPECT_TRUE(TfmUserField::nameNumber(QStringLiteral("user_field_12"), n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(TfmUserField::nameNumber(QStringLiteral("user_field_x"), n));
    EXPECT_FALSE(TfmUserField::nameNumber(QStringLiteral("user_field_"), n));
    // The two failed parses, one with a letter and one with nothing after the prefix, left the
    // earlier 12 alone. Callers may keep a running value in the same variable.
    EXPECT_EQ(n, 12);
}

// ---- The counter

TEST(UserFieldCounter, FollowsTheLargestNameAndIsNeverLowered)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QStringLiteral("А")));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_5"), QStringLiteral("Б")));
    auto e = fx.open();
    // The largest number counts, not the number of fields: two fields named 1 and 5 give 5, and
    // the next name is 6.
    EXPECT_EQ(e->counter(), 5);
    e->btAddClick();
    EXPECT_EQ(fieldText(*e, 2, "name"), QStringLiteral("user_field_6"));
    // Delete user_field_5 and the one just made: the counter stays.
    for (const char* name : {"user_field_5", "user_field_6"}) {
        // Positions shift after each deletion, so the field is looked up by name again every time.
        for (int i = 0; i < int(e->document().children.size()); ++i)
            if (fieldText(*e, i, "name") == QLatin1String(name))
                e->focusField(i);
        // Deleting asks first, so the answer must be waiting before the click.
        fx.prompt.answer(idOk);
        e->btDeleteClick();
    }
    ASSERT_EQ(e->document().children.size(), 1u);
    e->btAddClick();
    // Only user_field_1 is left, and a counter taken afresh from the names would give 2. Getting 7
    // shows that a deleted field's name is not handed out again.
    EXPECT_EQ(fieldText(*e, 1, "name"), QStringLiteral("user_field_7"));
    EXPECT_EQ(fx.prompt.lastQuestion().text, QStringLiteral("Поле будет удалено."));
}

TEST(UserFieldCounter, ANameWithoutNumberStaysAndDoesNotCount)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_x"), QStringLiteral("А")));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_3"), QStringLiteral("Б")));
    auto e = fx.open();
    // The name ending in x has no number and is passed over, so 3 is the largest. The odd name
    // itself must survive, since the editor does not rename stored fields.
    EXPECT_EQ(e->counter(), 3);
    e->btAddClick();
    EXPECT_EQ(fieldText(*e, 0, "name"), QStringLiteral("user_field_x"));
    EXPECT_EQ(fieldText(*e, 2, "name"), QStringLiteral("user_field_4"));
}

// ---- New fields

TEST(UserFieldNew, CaptionIsTheFirstFreeWithoutRegardToCase)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QStringLiteral("Новое поле")));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_2"), QStringLiteral("новое поле 1")));
    auto e = fx.open();
    e->btAddClick();
    // The base and number 1 are both taken, the latter in another case, so 2 is the first free
    // one.
    EXPECT_EQ(fieldText(*e, 2, "caption"), QStringLiteral("Новое поле 2"));
    EXPECT_EQ(e->edColumn->text(), QStringLiteral("Новое поле 2"));
    // Compares addresses: the focused field is the very element in the document, not a copy of it,
    // so what is typed next goes to the new field.
    EXPECT_EQ(e->focusedField(), &e->document().children[2]);
}

TEST(UserFieldNew, GroupComesFromThePreviousFieldElseTheFirstBand)
{
    EditorFixture fx(true);
    {
        auto e = fx.open();
        ASSERT_TRUE(e->bands());
        e->btAddClick();
        // The bands in the order the selection has them: Товар first.
        EXPECT_EQ(fieldText(*e, 0, "group"), QStringLiteral("Товар"));
        e->edBand->setEditText(QStringLiteral("Суммы"));
        // No focus moves in a test, so the exit handler is called by hand to take over the typed
        // group before the next field is added.
        e->edColumnExit();
        e->btAddClick();
        EXPECT_EQ(fieldText(*e, 1, "group"), QStringLiteral("Суммы"));
        // The group typed in is offered from then on.
        EXPECT_GE(e->edBand->findText(QStringLiteral("Суммы")), 0);
    }
    EditorFixture plain(false);
    auto e = plain.open();
    e->btAddClick();
    EXPECT_EQ(fieldText(*e, 0, "group"), QString());
    // isHidden and not isVisible: the dialog is never shown, so isVisible would be false even for
    // a box nobody had hidden.
    EXPECT_TRUE(e->edBand->isHidden());
}

// ---- Editing

TEST(UserFieldEdit, AutomaticCaptionAndTheFullNameInTheList)
{
    EditorFixture fx(true);
    auto e = fx.open();
    e->btAddClick();
    e->edSQL->setPlainText(QStringLiteral("[Договор -> Клиент -> Наименование]"));
    e->btColumnClick();
    EXPECT_EQ(e->edColumn->text(), QStringLiteral("Клиент"));
    // With bands the list shows group and caption joined by a dot. The group Товар was given by
    // btAddClick, as the first band.
    EXPECT_EQ(e->TreeView->currentItem()->text(0), QStringLiteral("Товар.Клиент"));
}

TEST(UserFieldEdit, TheFieldMenuHasOneSubMenuPerBand)
{
    EditorFixture fx(true);
    auto e = fx.open();
    QStringList items;
    for (QAction* a : e->fieldMenu()->actions()) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        // Flattens a sub-menu into one string, band first and then its columns, so the whole menu
        // compares as a list.
        if (a->menu())
            for (QAction* s : a->menu()->actions())
                text += u'/' + s->text();
        items << text;
    }
    // Вес stands beside Наименование although Цена comes between them in the selection: columns
    // are gathered by band, and the bands keep the order of their first column.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Товар/Наименование/Вес"), QStringLiteral("Цены/Цена"),
                                  QStringLiteral("Дополнительно...")}));
    e->btAddClick();
    e->edSQL->setPlainText(QStringLiteral("2 * "));
    // setPlainText puts the cursor back at the start, and the menu inserts at the cursor. Without
    // this move the name would land before "2 * ".
    e->edSQL->moveCursor(QTextCursor::End);
    e->fieldMenu()->actions().at(1)->menu()->actions().at(0)->trigger();
    EXPECT_EQ(e->edSQL->toPlainText(), QStringLiteral("2 * {Цены.Цена}"));
}

TEST(UserFieldEdit, AFunctionFieldKeepsItsExpressionAndIsRefused)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(
        fieldElement(QStringLiteral("user_field_1"), QStringLiteral("Ф"), QString(), QStringLiteral("f(1)"), "1"));
    auto e = fx.open();
    // isFunction "1" selects the function page, and the expression is not put into the SQL box.
    // The empty box must therefore not be written back over f(1), which the checks after the two
    // refusals confirm.
    EXPECT_EQ(e->pcField->currentWidget(), e->tsFunction);
    EXPECT_TRUE(e->edSQL->toPlainText().isEmpty());
    const QString refused = QStringLiteral("Feature is not implemented (TSelection.loadUserFields).");
    EXPECT_EQ(errorOf([&] { e->btSQLCheckClick(); }), refused);
    EXPECT_EQ(errorOf([&] { e->save(); }), refused);
    EXPECT_EQ(fieldText(*e, 0, "expression"), QStringLiteral("f(1)"));
    EXPECT_EQ(fieldText(*e, 0, "isFunction"), QStringLiteral("1"));
    EXPECT_TRUE(fx.doc.children.at(0).childText(QStringLiteral("isFunction")) == QLatin1String("1"));
}

// ---- Saving refuses before it sends

struct UniqueCase {
    const char* name;
    bool bands;
    const char* group1;
    const char* caption1;
    const char* group2;
    const char* caption2;
    // The full name the message quotes, in the spelling of the second field.
    const char* clash;
};

// The test framework finds this by argument lookup and prints the case's name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const UniqueCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserFieldUniqueNames : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(UserFieldUniqueNames, ClashingFullNamesAreNotSaved)
{
    const UniqueCase& c = GetParam();
    EditorFixture fx(c.bands);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QString::fromUtf8(c.caption1),
                                           QString::fromUtf8(c.group1)));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_2"), QString::fromUtf8(c.caption2),
                                           QString::fromUtf8(c.group2)));
    const TXmlElement before = fx.doc;
    auto e = fx.open();
    const QString message = errorOf([&] { e->save(); });
    EXPECT_EQ(message, QStringLiteral("Наименования полей должны быть уникальными. Переименуйте или удалите одно из "
                                      "полей \"%1\".")
                           .arg(QString::fromUtf8(c.clash)));
    EXPECT_EQ(fx.doc.children.size(), before.children.size());
}

// In the first case Суммы.Итог and Суммы.итог differ by case alone and still clash. In the second
// there are no bands, so the full name is the caption alone and the different groups Суммы and
// Прочее do not keep the two apart.
INSTANTIATE_TEST_SUITE_P(Table, UserFieldUniqueNames, ::testing::Values(
    UniqueCase{"SameGroupCaseDiffers", true, "Суммы", "Итог", "Суммы", "итог", "Суммы.итог"},
    UniqueCase{"NoBandsGroupsIgnored", false, "Суммы", "Итог", "Прочее", "Итог", "Итог"}));

TEST(UserFieldSave, DifferentGroupsAreDistinctWithBands)
{
    EditorFixture fx(true);
    // А.Итог and Б.Итог share a caption but not a full name, so this pair must get through the
    // uniqueness check.
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QStringLiteral("Итог"), QStringLiteral("А")));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_2"), QStringLiteral("Итог"), QStringLiteral("Б")));
    auto e = fx.open();
    // Past the uniqueness check the server is asked, and there is none here.
    EXPECT_EQ(errorOf([&] { e->save(); }), QStringLiteral("Property JClient is not defined (TJTable.prepare)."));
}

TEST(UserFieldOpen, WithoutSelectionTheEditorDoesNotOpen)
{
    TJTable table;
    TXmlElement doc(QStringLiteral("root"));
    // The table has no selection attached, and the constructor itself throws, so no half-opened
    // editor is left.
    EXPECT_EQ(errorOf([&] { TfmUserField e(doc, &table); }), QStringLiteral("Grid dataset's selection is not defined."));
}

TEST(UserFieldClose, CancelAfterChangesAsksAndNoLeavesTheElement)
{
    EditorFixture fx(false);
    auto e = fx.open();
    e->btAddClick();
    fx.prompt.answer(idCancel);
    // Cancel means staying in the editor: the close is refused and the edits remain, which is why
    // the second formClose asks again.
    EXPECT_FALSE(e->formClose());
    EXPECT_EQ(fx.prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
    fx.prompt.answer(idNo);
    EXPECT_TRUE(e->formClose());
    // The added field lived in the editor's own document only, and No drops it.
    EXPECT_TRUE(fx.doc.children.empty());
}

TEST(UserFieldClose, NothingChangedAsksNothing)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QStringLiteral("А")));
    auto e = fx.open();
    // Forgets whatever came before, so the last check speaks of the close alone.
    fx.prompt.clear();
    EXPECT_TRUE(e->formClose());
    EXPECT_TRUE(fx.prompt.questions().isEmpty());
}

TEST(UserFieldClose, ShowingAFieldWithMissingChildrenIsAChange)
{
    EditorFixture fx(false);
    // Built by hand and not by fieldElement, to leave out group, isFunction and expression.
    TXmlElement f(QStringLiteral("field"));
    f.addChild(QStringLiteral("name"), QStringLiteral("user_field_1"));
    f.addChild(QStringLiteral("caption"), QStringLiteral("А"));
    fx.doc.children.push_back(f);
    auto e = fx.open();
    // Showing the field on opening adds the children it lacks. The document then differs from the
    // stored one, so the close below has to ask although the user typed nothing.
    EXPECT_NE(e->document().children.at(0).child(QStringLiteral("expression")), nullptr);
    fx.prompt.answer(idNo);
    EXPECT_TRUE(e->formClose());
    EXPECT_EQ(fx.prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
}

TEST(UserFieldDelete, DeleteAllAsksAndEmptiesTheDocument)
{
    EditorFixture fx(false);
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_1"), QStringLiteral("А")));
    fx.doc.children.push_back(fieldElement(QStringLiteral("user_field_2"), QStringLiteral("Б")));
    auto e = fx.open();
    fx.prompt.answer(idCancel);
    e->SpeedButton3Click();
    // Cancel must leave both fields; the same click succeeds only after the second answer.
    EXPECT_EQ(e->document().children.size(), 2u);
    fx.prompt.answer(idOk);
    e->SpeedButton3Click();
    EXPECT_TRUE(e->document().children.empty());
    EXPECT_EQ(e->TreeView->topLevelItemCount(), 0);
    EXPECT_EQ(fx.prompt.lastQuestion().text, QStringLiteral("Все дополнительные поля будут удалены."));
    // With nothing focused it does nothing at all.
    fx.prompt.clear();
    e->SpeedButton3Click();
    e->btSQLCheckClick();
    EXPECT_TRUE(fx.prompt.questions().isEmpty());
}

} // namespace
