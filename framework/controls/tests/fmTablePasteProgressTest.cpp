/*
 * Checks pasting clipboard text into a table through a GridView: lines become records, and
 * tab-separated values go to the view's columns from left to right. Header removal is tested
 * alone, then whole pastes run on a TJTable without a client, and the last suite resolves lookup
 * names on the server. A lookup that fails is noted and its row is still added, while an exception
 * from a post ends the run. Questions go to a scripted prompt, so no test waits for a user.
 */
#include "framework/controls/fmTablePasteProgress.h"

#include "framework/grid/GridView.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

// The first argument has to match the fixture class below, since gtest takes the suite name from
// it.
ZX_SUITE_LABELS(TablePasteEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

using P = TfmTablePasteProgress;

// A blank line marks the end of the captions, as second line after one caption or third after two.
// The rules do not start over on their result: {"Имя", "", "x"} left from the last case stays as
// it is. Blank lines at the very start are not a header and are kept.
TEST(TablePaste, HeaderLinesOfAGridCopyAreDropped)
{
    struct Case {
        QStringList in;
        QStringList out;
    };
    const Case cases[] = {
        {{"a", ""}, {"a", ""}},                       // two lines: the rule needs more
        {{"Имя", "", "x", "y"}, {"x", "y"}},          // one caption line and the blank one
        {{"Документ", "Имя", "", "x"}, {"x"}},         // band and caption lines
        {{"Документ", "Имя", ""}, {"Документ", "Имя", ""}}, // three lines only: kept
        {{"Документ", "Имя", "", "x", "y"}, {"x", "y"}}, // band and caption lines
        {{"x", "y", "z"}, {"x", "y", "z"}},
        {{"", "", "x"}, {"", "", "x"}},
        {{"Итоги", "", "Имя", "", "x"}, {"Имя", "", "x"}}, // the first rule drops two, the second sees too few
    };
    // The joined input in the message tells which case failed, as they share one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(P::dropHeaderLines(c.in), c.out) << c.in.join(u'|').toStdString();
}

// Sets up a table and a layout that differ on purpose: the columns stand in another order than the
// fields, and among them are an image column, a read-only one and one in a hidden band. A value
// put in by field order would land in the wrong place.
class TablePasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addField("id", TFieldType::Integer);
        table.addField("name", TFieldType::String, 40);
        table.addField("kind", TFieldType::String, 20);
        table.addField("flag", TFieldType::String, 5);
        table.addField("pic", TFieldType::String, 5);
        table.addField("locked", TFieldType::String, 20)->setReadOnly(true);
        table.addField("code", TFieldType::String, 20);
        table.open();
        // The default makes it visible whether a line supplied a code: a pasted value replaces it,
        // and a line that ends earlier leaves it.
        table.OnNewRecord = [](TDataSet& ds) { ds.fieldByName("code")->setAsString(QStringLiteral("по умолчанию")); };

        // Band order differs from the order the bands were made in.
        const int tail = layout.addBand(QStringLiteral("Хвост"));
        const int head = layout.addBand(QStringLiteral("Голова"));
        layout.addColumn("locked", tail);
        layout.addColumn("code", tail);
        layout.addColumn("name", head);
        layout.addColumn("pic", head);
        layout.addColumn("kind", head);
        const int hidden = layout.addBand(QStringLiteral("Скрытая"));
        layout.addColumn("flag", hidden);
        layout.band(hidden).visible = false;
        layout.column(layout.findColumn("pic")).editor.kind = TEditorKind::Image;
        // The bands now read head, then tail, so the visible columns run name, pic, kind, locked,
        // code.
        layout.moveBand(head, tail);

        view.setDataSet(&table);
        view.setLayoutModel(&layout);
    }

    // Lists the records in the table's current order with the fields in a fixed order, so a value
    // in a wrong field shows up. It moves the cursor to the end of the table.
    QStringList rows()
    {
        QStringList out;
        for (table.first(); !table.eof(); table.next()) {
            QStringList cells;
            for (const char* f : {"name", "kind", "flag", "pic", "locked", "code"})
                cells << table.fieldByName(f)->asString();
            out << cells.join(u',');
        }
        return out;
    }

    TJTable table;
    GridLayoutModel layout;
    GridView view;
    // The scope holds the prompt's address, so the prompt is declared first and destroyed last.
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
};

TEST_F(TablePasteTest, ValuesGoToVisibleNonImageColumnsInBandOrder)
{
    // The second line stops after kind, the empty third still makes a record, and the fifth value
    // of the last line has no column left and is dropped.
    P paste(&table, &view, {"Кофе\tнапиток\tзаперто\tК-1", "Чай\tнапиток", "", "Вода\tнапиток\t\tВ-1\tлишнее"});
    paste.run();
    EXPECT_EQ(paste.rowsAdded(), 4);
    // A value meant for the read-only column is skipped without counting as an error.
    EXPECT_TRUE(paste.errors().isEmpty());
    EXPECT_EQ(paste.progressBar()->value(), 4);
    // Голова: name, kind (pic skipped as an image column); Хвост: locked
    // (read-only: takes its value, keeps nothing), code. The hidden band takes nothing.
    EXPECT_EQ(rows(), (QStringList{
                          "Кофе,напиток,,,,К-1",
                          "Чай,напиток,,,,по умолчанию",
                          ",,,,,по умолчанию",
                          "Вода,напиток,,,,В-1",
                      }));
    EXPECT_FALSE(paste.working());
    EXPECT_FALSE(table.controlsDisabled());
}

// The sort set before the paste must be in force again afterwards, so "б", "в", "а" read back in
// descending order as "в", "б", "а".
TEST_F(TablePasteTest, RowsKeepTheirOrderAndTheSortComesBack)
{
    table.setSortFields(QStringLiteral("name DESC"));
    P paste(&table, &view, {"б", "в", "а"});
    paste.run();
    EXPECT_EQ(table.sortFields(), QStringLiteral("name DESC"));
    QStringList names;
    for (const QString& r : rows())
        names << r.section(u',', 0, 0);
    EXPECT_EQ(names, (QStringList{"в", "б", "а"}));
}

TEST_F(TablePasteTest, CancelStopsBeforeTheNextLineAndKeepsTheRows)
{
    P paste(&table, &view, {"1", "2", "3", "4"});
    // Lines are numbered from 0 here, so the click comes after the second record is done. The run
    // looks at it before starting "3", which leaves two records.
    paste.OnLineDone = [&](int line) {
        if (line == 1)
            paste.btCancel()->click();
    };
    paste.run();
    EXPECT_EQ(paste.rowsAdded(), 2);
    EXPECT_EQ(table.recordCount(), 2);
    // A cancelled run still ends as accepted, because the records added so far stay in the table.
    EXPECT_EQ(paste.result(), QDialog::Accepted);
}

// The exception leaves run() at the second line, so "ещё" is never tried. On the way out the
// half-filled record is given up, which the Browse state shows, and the controls are enabled
// again.
TEST_F(TablePasteTest, AFailedPostEndsTheWorkAndKeepsEarlierRows)
{
    table.BeforePost = [](TDataSet& ds) {
        if (ds.fieldByName("name")->asString() == QStringLiteral("плохо"))
            throw Error(QStringLiteral("Недопустимое значение"));
    };
    P paste(&table, &view, {"хорошо", "плохо", "ещё"});
    EXPECT_THROW(paste.run(), Error);
    EXPECT_EQ(paste.rowsAdded(), 1);
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.state(), TDataSetState::Browse);
    EXPECT_FALSE(table.controlsDisabled());
    EXPECT_FALSE(paste.working());
}

TEST_F(TablePasteTest, ExecuteAsksWithTheLineCountAndNeedsText)
{
    // Text of nothing but white space is turned down before any question is asked.
    QApplication::clipboard()->setText(QStringLiteral("   \n  "));
    EXPECT_FALSE(P::execute(&view));
    EXPECT_TRUE(prompt.questions().isEmpty());

    // The caption and the blank line are dropped and the final line break adds no record, so the
    // question speaks of 2 records.
    QApplication::clipboard()->setText(QStringLiteral("Имя\r\n\r\nx\r\ny\r\n"));
    // The answer must be in place before execute() asks. On cancel it returns false and leaves the
    // table untouched.
    prompt.answer(idCancel);
    EXPECT_FALSE(P::execute(&view));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("В таблицу будут добавлены записи (2) из буфера обмена."));
    EXPECT_EQ(table.recordCount(), 0);

    prompt.answer(idOk);
    EXPECT_TRUE(P::execute(&view));
    EXPECT_EQ(table.recordCount(), 2);
}

// ---- Lookups resolved on zx-server ----------------------------------------------------------------

class TablePasteEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no SQL is sent over a
        // client that failed to set up.
        ASSERT_TRUE(setUpClient(client));
    }
    void exec(const QString& sql) { RunSQL(client, sql); }

    TJClient client;
};

// Pasted unit names are looked up on the server and must fill both the name and the id field. A
// name that matches no unit or more than one leaves both empty.
TEST_F(TablePasteEndToEnd, LookupNamesAreResolvedOnTheServer)
{
    exec(QStringLiteral("insert into tbOKEI (id, name, code) values (9001, 'Штука пробная', 'A')"));
    // This name and the next differ only in case, so a search that ignores case finds two units
    // for "коробка пробная".
    exec(QStringLiteral("insert into tbOKEI (id, name, code) values (9002, 'Коробка пробная', 'B')"));
    exec(QStringLiteral("insert into tbOKEI (id, name, code) values (9003, 'КОРОБКА пробная', 'B')"));
    exec(QStringLiteral("insert into tbOKEI (id, name, code) values (9004, 'Пачка пробная', 'C')"));

    TSelection sel;
    sel.from = QStringLiteral("tbNomenclature Main");
    sel.tableName = QStringLiteral("tbNomenclature");
    sel.addCol(QStringLiteral("Main.name"), QStringLiteral("name"));
    // Only units whose code the row's own "code" names.
    const TModalPair pair = sel.AddModalColumn(QStringLiteral("Main.base_okei_id tbOKEI{Main.code<>@code} id name"),
                                               QStringLiteral("okei"));
    // The selection is built first because the table's lookup fields take their names from the
    // pair it returns.
    TJTable table;
    table.JClient = &client;
    table.addField("id", TFieldType::Integer);
    table.addField("name", TFieldType::String, 40);
    table.addField(pair.nameAlias, TFieldType::String, 50);
    table.addField(pair.idAlias, TFieldType::Integer);
    table.addField("code", TFieldType::String, 5);
    table.open();
    sel.setTable(&table);

    GridLayoutModel layout;
    const int b = layout.addBand(QString());
    // Values follow this order, so the row's code stands ahead of the unit name that it filters.
    layout.addColumn("name", b);
    layout.addColumn("code", b);
    layout.addColumn(pair.nameAlias, b);
    // The error messages name the field by this caption.
    layout.column(layout.findColumn(pair.nameAlias)).caption = QStringLiteral("Единица");
    GridView view;
    view.setDataSet(&table);
    view.setLayoutModel(&layout);

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // The filter leaves out units whose code equals the row's own. "Пачка пробная" has code C, so
    // the fifth line with C does not find it and the sixth with D does.
    P paste(&table, &view,
            {"один\tX\tштука ПРОБНАЯ", "два\tX\tкоробка пробная", "три\tX\tнет такой", "четыре\tX\t",
             "пять\tC\tпачка пробная", "шесть\tD\tпачка пробная"});
    paste.run();
    EXPECT_EQ(paste.rowsAdded(), 6);
    QStringList got;
    for (table.first(); !table.eof(); table.next())
        got << table.fieldByName("name")->asString() + u'=' + table.fieldByName(pair.nameAlias)->asString() + u'/'
                   + table.fieldByName(pair.idAlias)->asString();
    // The first row takes the server's spelling, "Штука пробная", not the pasted one. The fourth
    // has an empty unit cell, which is no lookup and gives no error.
    EXPECT_EQ(got, (QStringList{"один=Штука пробная/9001", "два=/", "три=/", "четыре=/", "пять=/",
                                "шесть=Пачка пробная/9004"}));
    // Messages count lines from 1, and the failed lookups do not stop the lines after them.
    EXPECT_EQ(paste.errors(),
              (QStringList{
                  "   Строка 2: в списке значений поля \"Единица\" найдено несколько (2) значений \"коробка пробная\". "
                  "Значение поля не установлено.",
                  "   Строка 3: в списке значений поля \"Единица\" отсутствует значение \"нет такой\". Значение поля не "
                  "установлено.",
                  "   Строка 5: в списке значений поля \"Единица\" отсутствует значение \"пачка пробная\". Значение поля "
                  "не установлено.",
              }));
    // The three errors are shown together in one prompt, not one by one during the run.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.lastQuestion().text.startsWith(
        QStringLiteral("При выполнении операции произошли следующие ошибки.\r\r   Строка 2:")));
}

} // namespace
