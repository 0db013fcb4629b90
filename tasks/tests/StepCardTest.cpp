// The task card's parts without a server: the parameter rows it makes of a
// type's metadata and a task's values, the values text it writes, what the
// parameter editor writes back for each type, the start times and the days
// of the month.

#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "tasks/steps/StepCardRows.h"
#include "tasks/steps/fmStepCardParam.h"
#include "tasks/steps/fmStepCardTime.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace zx;

namespace {

// Checks the card's logic that needs no connection, from plain values in to plain values out. One
// group turns metadata and stored values into rows and rows back into text, another checks and
// sorts start times, and the last drives the parameter editor without entering its modal loop. The
// editor works on a row owned by the test and writes to it on apply, so the tests look at the row
// before and after. Static dialog hooks are put back by the test that changed them, as there is no
// fixture to do it.
QString messageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Four parameters chosen for their differences: `hidden` as "false", missing, "FALSE" and "no";
// one with a group; one given by an expression; and one description with blanks around it.
const QString kMetadata = QStringLiteral(
    "<root>"
    "<p><name>Code</name><caption>Код</caption><type>string</type><value>DEF</value><hidden>false</hidden></p>"
    "<p><name>Quiet</name><caption>Тихо</caption><type>checkbox</type><value>1</value></p>"
    "<p><name>Count</name><caption>Количество</caption><group>Основные</group><type>integer</type>"
    "<value>5</value><hidden>FALSE</hidden></p>"
    "<p><name>Day</name><caption>День</caption><type>date</type><expression>today()</expression>"
    "<isExpression>TRUE</isExpression><hidden>no</hidden><descr>  Первый день  </descr></p>"
    "</root>");

// ---- the rows --------------------------------------------------------------

TEST(StepCardRows, TakeTheTasksValuesOverTheMetadataAndDropUnknownNames)
{
    // The task's values name two parameters in another case and one, "Gone", that the type does
    // not have.
    const QString params = QStringLiteral(
        "<params>"
        "<parameter><name>CODE</name><value>MINE</value><expression/><isExpression>false</isExpression>"
        "<hidden>true</hidden></parameter>"
        "<parameter><name>Gone</name><value>old</value><expression/><isExpression>false</isExpression>"
        "<hidden>false</hidden></parameter>"
        "<parameter><name>count</name><value>7</value><expression>1+1</expression><isExpression>True</isExpression>"
        "<hidden>False</hidden></parameter>"
        "</params>");
    const std::vector<TStepCardRow> rows = StepCardRows(ReadStepMetadata(kMetadata), params);
    ASSERT_EQ(rows.size(), 4u) << "one row per metadata parameter, none for \"Gone\"";
    struct Case {
        const char* name;
        const char* value;
        const char* expression;
        int isExpression;
        int hidden;
        const char* band;
    };
    const Case cases[] = {
        {"Code", "MINE", "", 0, 1, ""},           // a name differing in case only joins
        {"Quiet", "1", "", 0, 1, ""},             // no `hidden` element: hidden
        {"Count", "7", "1+1", 1, 0, "Основные"}, // "True" in any case is an expression
        {"Day", "", "today()", 1, 1, ""},         // "no" is not "false": hidden
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The id is the row's place in the metadata, so rows follow the type's order and not the
        // order of the stored values.
        EXPECT_EQ(rows[i].id, int(i));
        EXPECT_EQ(rows[i].name, QString::fromUtf8(cases[i].name));
        EXPECT_EQ(rows[i].value, QString::fromUtf8(cases[i].value));
        EXPECT_EQ(rows[i].expression, QString::fromUtf8(cases[i].expression));
        EXPECT_EQ(rows[i].isExpression, cases[i].isExpression);
        EXPECT_EQ(rows[i].hidden, cases[i].hidden);
        EXPECT_EQ(rows[i].band, QString::fromUtf8(cases[i].band));
    }
    // The blanks around the description in the metadata are trimmed.
    EXPECT_EQ(rows[3].descr, "Первый день");
    // Dropping happens when the rows are made, so a later save cannot bring the old name back.
    const QString saved = StepCardParamsText(rows);
    EXPECT_FALSE(saved.contains(QStringLiteral("Gone"))) << "the unknown name is dropped at the save";
    EXPECT_EQ(saved.count(QStringLiteral("<parameter>")), 4);
}

// Fixes the stored text to the letter: CRLF line ends, two-space steps, an escaped "<", and empty
// elements in the short form. Rows B and C leave `hidden` unset and are written as hidden, which
// is the default of a new row.
TEST(StepCardRows, WriteOneParameterPerRowWithWordFlags)
{
    std::vector<TStepCardRow> rows(3);
    rows[0].name = QStringLiteral("A");
    rows[0].value = QStringLiteral("x < y");
    rows[0].hidden = 0;
    rows[1].name = QStringLiteral("B");
    rows[1].expression = QStringLiteral("now()");
    rows[1].isExpression = 1;
    rows[2].name = QStringLiteral("C");
    EXPECT_EQ(StepCardParamsText(rows),
              QStringLiteral("<params>\r\n"
                             "  <parameter>\r\n    <name>A</name>\r\n    <value>x &lt; y</value>\r\n"
                             "    <expression/>\r\n    <isExpression>false</isExpression>\r\n"
                             "    <hidden>false</hidden>\r\n  </parameter>\r\n"
                             "  <parameter>\r\n    <name>B</name>\r\n    <value/>\r\n"
                             "    <expression>now()</expression>\r\n    <isExpression>true</isExpression>\r\n"
                             "    <hidden>true</hidden>\r\n  </parameter>\r\n"
                             "  <parameter>\r\n    <name>C</name>\r\n    <value/>\r\n"
                             "    <expression/>\r\n    <isExpression>false</isExpression>\r\n"
                             "    <hidden>true</hidden>\r\n  </parameter>\r\n"
                             "</params>\r\n"));
}

// The text shown in the grid is not the stored one: a list shows its names joined by the given
// separator, line breaks become blanks, and an expression stands in square brackets.
TEST(StepCardRows, ShowTheExpressionOrTheValue)
{
    struct Case {
        const char* type;
        const char* value;
        const char* modalValue;
        const char* expression;
        int isExpression;
        const char* shown;
    };
    const Case cases[] = {
        {"checkbox", "1", "", "", 0, "   v"},
        {"checkbox", "0", "", "", 0, ""},
        {"sqlList", "1\r\n2", "Один\r\nДва", "", 0, "Один, Два"},
        {"memo", "a\r\nb", "", "", 0, "a b"},
        {"string", "kept", "", "x\r\ny", 1, "[x y]"},
        {"unknownKind", "v", "", "today()", 1, "[today()]"}, // an expression never asks the type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TStepCardRow r;
        r.type = QString::fromUtf8(c.type);
        r.value = QString::fromUtf8(c.value);
        r.modalValue = QString::fromUtf8(c.modalValue);
        r.expression = QString::fromUtf8(c.expression);
        r.isExpression = c.isExpression;
        EXPECT_EQ(StepCardRowText(r, QLatin1Char(',')), QString::fromUtf8(c.shown));
    }
    // Without an expression the type decides how the value is shown, so an unknown one raises an
    // error, where the last case above passes.
    TStepCardRow bad;
    bad.type = QStringLiteral("colour");
    EXPECT_EQ(messageOf([&] { StepCardRowText(bad, QLatin1Char('.')); }),
              "Unknown field type colour (TfmStepCard.tbParamBeforePost).");
}

// ---- start times -----------------------------------------------------------

TEST(StepCardTimes, AreCheckedWithBlanksAsNought)
{
    // A null `stored` marks a text that must be refused.
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
    };
    // Blanks and underscores left in the mask count as zeros, so "1_:3_" becomes "10:30". The
    // shape must still be complete: "8:30" has one character too few and is refused.
    const Case cases[] = {
        {"08:30", "08:30"}, {"23:59", "23:59"}, {"__:__", "00:00"}, {"  :  ", "00:00"}, {"1_:3_", "10:30"},
        {"24:00", nullptr}, {"12:60", nullptr}, {"99:99", nullptr}, {"ab:cd", nullptr}, {"8:30", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        if (c.stored)
            EXPECT_EQ(StepCardTimeChecked(typed), QString::fromUtf8(c.stored));
        else
            EXPECT_EQ(messageOf([&] { StepCardTimeChecked(typed); }), "Неверное время.");
    }
}

// Checks the sorting alone and then through the dialog, where the result also says whether
// anything changed.
TEST(StepCardTimes, ComeBackSortedWithoutRepeats)
{
    EXPECT_EQ(StepCardTimesText({"10:00", "08:30", "10:00"}), "08:30, 10:00");
    EXPECT_EQ(StepCardTimesText({}), "");

    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) {
        d.setTimesText(QStringLiteral("10:00, 08:30, 10:00"));
        return d.acceptTimes() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    // Starts from another time, so the first call has a change to report.
    QString text = QStringLiteral("12:00");
    EXPECT_TRUE(TfmStepCardTime::editTimes(nullptr, text));
    EXPECT_EQ(text, "08:30, 10:00");
    // The hook gives the same unsorted times again. They come out equal to the current text, so
    // the call returns false.
    EXPECT_FALSE(TfmStepCardTime::editTimes(nullptr, text)) << "the same times again change nothing";

    TfmStepCardTime::execDialog() = [](TfmStepCardTime&) { return int(QDialog::Rejected); };
    EXPECT_FALSE(TfmStepCardTime::editTimes(nullptr, text));
    EXPECT_EQ(text, "08:30, 10:00");
    // Puts the real dialog back, since the hook would otherwise stay for every later test in the
    // process.
    TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) { return d.exec(); };
}

// A refusal at OK must not lose what was typed, so the list keeps the wrong time for the user to
// correct or delete.
TEST(StepCardTimes, AWrongTimeIsRefusedAtOkAndStaysInTheList)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    TfmStepCardTime d;
    d.setTimesText(QStringLiteral("09:00, 24:00"));
    EXPECT_FALSE(d.acceptTimes());
    EXPECT_EQ(answers.lastQuestion().text, "Неверное время.");
    EXPECT_EQ(d.times(), QStringList({"09:00", "24:00"}));
    // Row 1 is "24:00"; with it removed, the same list is accepted.
    d.list->setCurrentRow(1);
    d.deleteClick();
    EXPECT_TRUE(d.acceptTimes());
    EXPECT_EQ(d.times(), QStringList({"09:00"}));
    // The new entry is left blank. It is read as "00:00" and sorted before "09:00".
    d.addClick();
    EXPECT_TRUE(d.acceptTimes()) << "a time added and left blank is midnight";
    EXPECT_EQ(d.times(), QStringList({"00:00", "09:00"}));
}

// ---- the parameter editor --------------------------------------------------

TStepParam meta(const QString& type)
{
    TStepParam p;
    p.name = QStringLiteral("P");
    p.caption = QStringLiteral("Параметр");
    p.type = type;
    return p;
}

// Builds a stored row that matches its parameter in name, caption and type; modalValue is the text
// that goes with a stored id.
TStepCardRow rowOf(const TStepParam& p, const QString& value, const QString& modalValue = QString())
{
    TStepCardRow r;
    r.name = p.name;
    r.caption = p.caption;
    r.type = p.type;
    r.value = value;
    r.modalValue = modalValue;
    return r;
}

// Edits one control per type and compares what apply writes to the row. The control's own format
// and the stored one differ for numbers, dates, times and boxes.
TEST(StepCardParam, WritesEachTypeInItsStoredEncoding)
{
    TStepParam combo = meta(QStringLiteral("comboBox"));
    // With useID the row stores the key of the chosen entry, and its text goes to modalValue: the
    // second entry gives "20" and "Двадцать".
    combo.useID = true;
    combo.dataset = {{QStringLiteral("10"), QStringLiteral("Десять")}, {QStringLiteral("20"), QStringLiteral("Двадцать")}};
    struct Case {
        const char* label;
        TStepParam param;
        QString value;
        QString modalValue;
        std::function<void(TfmStepCardParam&)> edit;
        QString expectedValue;
        QString expectedModal;
    };
    // Dates are stored as a count of days with the time as a fraction: 1 January 2000 is 36526,
    // noon of that day is 36526.5, and 09:00 alone is 9/24 = 0.375. An integer rounds what the box
    // is given, so 41.6 becomes 42.
    const Case cases[] = {
        {"string", meta("string"), "old", "", [](TfmStepCardParam& d) { d.edText->setText("новое"); }, "новое", ""},
        {"integer keeps whole numbers", meta("integer"), "3", "",
         [](TfmStepCardParam& d) { d.edNumber->setValue(41.6); }, "42", ""},
        {"double in point notation", meta("double"), "1.5", "",
         [](TfmStepCardParam& d) { d.edNumber->setValue(2.25); }, "2.25", ""},
        {"date as a serial", meta("date"), "", "",
         [](TfmStepCardParam& d) { d.edDate->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0))); }, "36526", ""},
        {"datetime with its fraction", meta("datetime"), "36526", "",
         [](TfmStepCardParam& d) { d.edDate->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0))); }, "36526.5",
         ""},
        {"time as a fraction", meta("time"), "", "",
         [](TfmStepCardParam& d) { d.edTime->setTime(QTime(9, 0)); }, "0.375", ""},
        {"checkbox unchecked is 0", meta("checkbox"), "1", "",
         [](TfmStepCardParam& d) { d.edCheck->setChecked(false); }, "0", ""},
        {"checkbox checked is 1", meta("checkbox"), "", "",
         [](TfmStepCardParam& d) { d.edCheck->setChecked(true); }, "1", ""},
        {"memo", meta("memo"), "", "", [](TfmStepCardParam& d) { d.edMemo->setPlainText("a\nb"); }, "a\nb", ""},
        {"combobox by id", combo, "10", "Десять", [](TfmStepCardParam& d) { d.edCombo->setCurrentIndex(1); }, "20",
         "Двадцать"},
        {"expression page empties the value", meta("modal"), "5", "Склад",
         [](TfmStepCardParam& d) {
             d.edExpression->setPlainText("1+2");
             // Once this page is chosen, apply clears both the value and its text, so "5" and
             // "Склад" must both disappear.
             d.showExpressionPage(true);
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TStepCardRow row = rowOf(c.param, c.value, c.modalValue);
        bool posted = false;
        // The editor keeps working on this row, so the row is declared before it and outlives it.
        TfmStepCardParam d(row, c.param, nullptr);
        d.Posted = [&] { posted = true; };
        c.edit(d);
        d.apply();
        EXPECT_TRUE(posted);
        // After apply the written state is the new starting point, and closing would not ask.
        EXPECT_FALSE(d.changed());
        EXPECT_EQ(row.value, c.expectedValue);
        EXPECT_EQ(row.modalValue, c.expectedModal);
        // The one case whose label starts with "expression" is the one that ends on the expression
        // page.
        EXPECT_EQ(row.isExpression, QByteArray(c.label).startsWith("expression") ? 1 : 0);
    }
}

// Apply without an edit must not report a post, since the card would then take itself for changed.
TEST(StepCardParam, NothingIsWrittenUntilSomethingChanged)
{
    const TStepParam p = meta(QStringLiteral("string"));
    TStepCardRow row = rowOf(p, QStringLiteral("keep"));
    row.isExpression = 1;
    row.expression = QStringLiteral("x");
    bool posted = false;
    TfmStepCardParam d(row, p, nullptr);
    d.Posted = [&] { posted = true; };
    EXPECT_TRUE(d.onExpressionPage()) << "opens where the row's choice is";
    d.apply();
    EXPECT_FALSE(posted);
    // Going back to the value page is enough to count as a change. The value was never touched and
    // is still "keep".
    d.showExpressionPage(false);
    d.apply();
    EXPECT_TRUE(posted) << "switching pages is a change";
    EXPECT_EQ(row.isExpression, 0);
    EXPECT_EQ(row.value, "keep");
}

// The constructor itself throws, so a row of this kind never gets as far as a visible editor.
TEST(StepCardParam, AnUnknownTypeOrANonNumericModalDoesNotOpen)
{
    const TStepParam colour = meta(QStringLiteral("colour"));
    TStepCardRow row = rowOf(colour, QString());
    EXPECT_EQ(messageOf([&] { TfmStepCardParam d(row, colour, nullptr); }),
              "Unknown field type colour (TfmStepCardParam.FormShow).");
    const TStepParam modal = meta(QStringLiteral("modal"));
    TStepCardRow bad = rowOf(modal, QStringLiteral("abc"));
    // Only the fact of an error is checked here, not its wording.
    EXPECT_NE(messageOf([&] { TfmStepCardParam d(bad, modal, nullptr); }), "<no error>");
}

// A tag goes in place of the selected text, in line and memo editors alike, and is ignored in a
// script.
TEST(StepCardParam, ATagReplacesTheSelectionOfTextEditorsOnly)
{
    TStepParam p = meta(QStringLiteral("string"));
    p.tags = {{QStringLiteral("Дата"), QStringLiteral("%DATE%")}};
    TStepCardRow row = rowOf(p, QStringLiteral("Отчёт за день"));
    TfmStepCardParam d(row, p, nullptr);
    EXPECT_FALSE(d.btInsert->isHidden());
    // Positions count from 0, so the selection covers characters 9 to 12. The six characters of
    // the tag then leave the cursor at 9 + 6 = 15.
    d.edText->setSelection(9, 4); // "день"
    d.insertTag(QStringLiteral("%DATE%"));
    EXPECT_EQ(d.edText->text(), "Отчёт за %DATE%");
    EXPECT_EQ(d.edText->cursorPosition(), 15);

    TStepParam memo = meta(QStringLiteral("memo"));
    TStepCardRow memoRow = rowOf(memo, QStringLiteral("a\nb"));
    TfmStepCardParam m(memoRow, memo, nullptr);
    EXPECT_TRUE(m.btInsert->isHidden()) << "no tags, no button";
    QTextCursor c = m.edMemo->textCursor();
    // Position 2 is just after the line break; moving to 3 with the anchor kept selects the "b".
    c.setPosition(2);
    c.setPosition(3, QTextCursor::KeepAnchor);
    m.edMemo->setTextCursor(c);
    m.insertTag(QStringLiteral("X"));
    EXPECT_EQ(m.edMemo->toPlainText(), "a\nX");

    TStepParam script = meta(QStringLiteral("script"));
    TStepCardRow scriptRow = rowOf(script, QStringLiteral("run();"));
    TfmStepCardParam s(scriptRow, script, nullptr);
    s.insertTag(QStringLiteral("X"));
    EXPECT_EQ(s.edMemo->toPlainText(), "run();") << "a script takes no tags";
}

TEST(StepCardParam, EvaluationIsRefusedOnASharedServer)
{
    const TStepParam p = meta(QStringLiteral("string"));
    TStepCardRow row = rowOf(p, QString());
    TfmStepCardParam d(row, p, nullptr);
    // The owner decides through this callback whether evaluation is refused, so the refusal can be
    // tested with no server at all.
    d.EvaluationRefused = [] { return true; };
    EXPECT_EQ(messageOf([&] { d.evaluateClick(); }),
              "Вычисление выражений разрешено только при использовании собственного сервера Зорвикса.");
}

// The ids and the names shown are two parallel lists, so each move and each deletion has to change
// both.
TEST(StepCardParam, TheListRefusesARecordTwiceAndMovesWithItsIds)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    const TStepParam p = meta(QStringLiteral("sqlList"));
    // Both texts hold one entry per line, and the first id belongs to the first name.
    TStepCardRow row = rowOf(p, QStringLiteral("1\r\n2"), QStringLiteral("Один\r\nДва"));
    row.modalFI = QStringLiteral("nowhere.fiNone");
    TfmStepCardParam d(row, p, nullptr);
    ASSERT_EQ(d.edList->count(), 2);
    // The chooser is asked through the container; without one it refuses.
    EXPECT_EQ(messageOf([&] { d.listAddClick(); }), "Can not find container \"nowhere\".");
    d.edList->setCurrentRow(0);
    d.listMoveClick(-1);
    EXPECT_FALSE(d.changed()) << "nothing above the top";
    // Moves the first entry down: the ids become 2, 1 and the selection follows the entry to row
    // 1. Deleting there removes id 1 and leaves id 2.
    d.listMoveClick(1);
    EXPECT_EQ(d.listIds(), QStringList({"2", "1"}));
    EXPECT_EQ(d.edList->currentRow(), 1);
    d.listDeleteClick();
    EXPECT_EQ(d.listIds(), QStringList({"2"}));
    EXPECT_EQ(d.edList->currentRow(), 0) << "the last entry is selected";
    d.apply();
    EXPECT_EQ(row.value, "2");
    EXPECT_EQ(row.modalValue, "Два");
    // Emptying the list asks first: "no" keeps the entry that is left, and "yes" removes it.
    answers.answer(idNo);
    d.listDeleteAllClick();
    EXPECT_EQ(d.edList->count(), 1);
    answers.answer(idYes);
    d.listDeleteAllClick();
    EXPECT_EQ(d.edList->count(), 0);
    d.apply();
    EXPECT_EQ(row.value, "");
}

// The script has the same word twice in different case, so the place of the hit shows which
// options were respected.
TEST(StepCardParam, AScriptSearchReportsWhatItDoesNotFind)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    const TStepParam p = meta(QStringLiteral("script"));
    TStepCardRow row = rowOf(p, QStringLiteral("Select Name from T;\nselect id from T;"));
    TfmStepCardParam d(row, p, nullptr);
    EXPECT_TRUE(d.findInScript(QStringLiteral("select"), true, true, true));
    // The first line with its line break is 20 characters long, so offset 20 is the start of the
    // lower-case "select".
    EXPECT_EQ(d.edMemo->textCursor().selectionStart(), 20) << "case kept: the second line";
    EXPECT_FALSE(d.findInScript(QStringLiteral("select"), true, true, true));
    EXPECT_EQ(answers.lastQuestion().text, "Строка не найдена.");
    // With case ignored, the upper-case text matches the "Select" at offset 0.
    EXPECT_TRUE(d.findInScript(QStringLiteral("SELECT"), false, false, false));
    EXPECT_EQ(d.edMemo->textCursor().selectionStart(), 0);
    EXPECT_FALSE(d.findInScript(QStringLiteral("Nam"), true, false, true)) << "whole words only";
}

// Covers the three answers to the question at closing: cancel keeps the edit pending, "no" drops
// it, and "yes" writes it.
TEST(StepCardParam, ClosingAChangedEditorAsks)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    const TStepParam p = meta(QStringLiteral("string"));
    TStepCardRow row = rowOf(p, QStringLiteral("old"));
    TfmStepCardParam d(row, p, nullptr);
    d.edText->setText(QStringLiteral("new"));
    // After a cancel the row is untouched and the edit remains, so the next reject asks again.
    answers.answer(idCancel);
    d.reject();
    EXPECT_EQ(answers.lastQuestion().text, "Сохранить изменения?");
    EXPECT_EQ(row.value, "old");
    answers.answer(idNo);
    d.reject();
    EXPECT_EQ(row.value, "old");
    EXPECT_EQ(d.result(), int(QDialog::Rejected));

    // A second editor is needed, because the first one has already ended with "no".
    TfmStepCardParam y(row, p, nullptr);
    y.edText->setText(QStringLiteral("new"));
    answers.answer(idYes);
    y.reject();
    EXPECT_EQ(row.value, "new");
    // A "yes" turns the rejection into an acceptance, so the caller learns that the row has
    // changed.
    EXPECT_EQ(y.result(), int(QDialog::Accepted));
}

} // namespace
