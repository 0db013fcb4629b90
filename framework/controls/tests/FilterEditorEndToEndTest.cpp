// The filter editor on zx-server: a goods list filtered through the dialog
// (a condition, a dictionary choice, a folder) reloads with the filter's SQL
// and shows its readable text; the check refuses a statement the server
// cannot prepare, and the dictionary page reads the lookup table.

#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmWhere.h"
#include "framework/controls/frWhereCondition.h"
#include "framework/controls/tests/WhereFixture.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(FilterEditorEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString ru(const char* text)
{
    return QString::fromUtf8(text);
}

// The cast gives null for other dialogs, so a handler guarded by this test can cast without
// checking again.
bool isWhere(QDialog* d)
{
    return qobject_cast<TfmWhere*>(d) != nullptr;
}

// The goods are only read: the suite uses the shared demo server.
class FilterEditorEndToEnd : public ServerSuite {
protected:
    static void SetUpTestSuite() { shareServer(); }

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(setUpClient(client));
        sel.setSchema(&DatabaseStructureOf(client));
        table.JClient = &client;
        sel.setTable(&table);
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        // This base condition stays in force under every filter; the handler below changes only
        // additionalWhere.
        sel.where = QStringLiteral("Main.isFolder = 0 and Main.isDeleted = 0");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.name"))->caption = ru("Наименование");
        sel.addCol(QStringLiteral("Main.base_weight"))->caption = ru("Вес");
        // The column shows the unit's name from the joined table, while the goods row holds only
        // its key. A filter on okei therefore works on Main.base_okei_id.
        sel.AddLJColumn(QStringLiteral("Main.base_okei_id tbOKEI id name"), QStringLiteral("okei"))->caption =
            ru("Единица");
        sel.selectFromDB();

        const int band = layout.addBand(QString());
        // These names must match the selection's fields, and the tests pass the same names to
        // editGridFilter.
        for (const char* c : {"id", "name", "base_weight", "okei"})
            layout.addColumn(QString::fromLatin1(c), band);
        view.setDataSet(&table);
        view.setLayoutModel(&layout);
        manager.setGrid(&view);
        // What the list form does on a change: the filter into its statement, a reload.
        manager.OnFilterChange = [this](TdxGridManager* m) {
            // The parameters are cleared first and additionalWhere is assigned, not appended, so a
            // second filter replaces the first one instead of piling up on it. The first load in
            // SetUp bypasses this handler, so reloads counts filter changes alone.
            sel.clearParams();
            sel.additionalWhere = sel.getFilterSQL(m->filterXml(), true);
            lastSQL = sel.getSQL();
            sel.selectFromDB();
            ++reloads;
        };
    }

    // Members are destroyed in reverse order, so table goes before sel. The pointer is dropped
    // while both still exist.
    void TearDown() override { sel.setTable(nullptr); }

    // Walks the table's own cursor and leaves it at the end. Sorting frees the comparisons from
    // the order in which the server returns rows.
    QStringList names()
    {
        QStringList out;
        for (table.first(); !table.eof(); table.next())
            out << table.fieldByName(QStringLiteral("name"))->asString();
        out.sort();
        return out;
    }

    // The order of declaration matters: manager goes before view, view before the layout and table
    // it shows, and client, which the others use, goes last.
    TJClient client;
    TSelection sel;
    TJTable table;
    GridLayoutModel layout;
    GridView view;
    TdxGridManager manager;
    QString lastSQL;
    int reloads = 0;
};

TEST_F(FilterEditorEndToEnd, AConditionSetInTheDialogReloadsTheListWithItsSqlAndText)
{
    // A comma locale: the filter still stores a point and the server gets one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Shows that the tea is listed before filtering, so its absence afterwards is the work of the
    // filter.
    ASSERT_TRUE(names().contains(ru("Чай")));
    // The handler must be registered before editGridFilter, which returns only when the dialog has
    // closed.
    WhenModal(isWhere, [](QDialog* d) {
        auto* dialog = qobject_cast<TfmWhere*>(d);
        TfrWhereCondition* frame = dialog->frame(0);
        // The entry is found by its item data, not by its position in the box. Data 11 with the
        // value 0.2 gives the "> 0.2" expected below.
        frame->edCondition->setCurrentIndex(frame->edCondition->findData(11));
        frame->edNumber->setValue(0.2);
        dialog->btOk->click();
    });
    const bool changed = TfmWhere::editGridFilter(manager, QStringLiteral("base_weight"));
    // Restored before the assertion, because a failed ASSERT leaves the test at once and the
    // Russian locale would leak into later tests.
    QLocale::setDefault(saved);
    ASSERT_TRUE(changed);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(lastSQL.contains(QStringLiteral("Main.base_weight > 0.2"))) << lastSQL.toStdString();
    // Sorted by character code: both coffees begin with "Кофе 100", then "%" comes before "0", so
    // the arabica precedes the 1000 g pack.
    EXPECT_EQ(names(), (QStringList{ru("Вода 0,5 л"), ru("Кофе 100% арабика"), ru("Кофе 1000 г")}));
    EXPECT_EQ(TfmWhere::filterLineText(manager), ru("{Вес} > 0.2"));
}

TEST_F(FilterEditorEndToEnd, TheDictionaryPageReadsTheLookupTableWithANullEntry)
{
    QStringList offered;
    WhenModal(isWhere, [&](QDialog* d) {
        auto* dialog = qobject_cast<TfmWhere*>(d);
        ASSERT_TRUE(dialog->pnField->isTabVisible(2));
        dialog->showDictPage();
        for (int i = 0; i < dialog->grDict2->count(); ++i)
            offered << dialog->grDict2->item(i)->text();
        // An index into offered is also a row of grDict2, since the loop copied every row in
        // order. The null entry is row 0, so each unit sits one place lower than in the sorted
        // units list.
        const int kg = offered.indexOf(ru("кг"));
        ASSERT_GE(kg, 0);
        dialog->moveValues(TfmWhere::lpDict, true, {kg});
        dialog->btOk->click();
    });
    ASSERT_TRUE(TfmWhere::editGridFilter(manager, QStringLiteral("okei")));
    // A null entry first, then every unit of the lookup table by name.
    QStringList units = FirstRowText(client, QStringLiteral("select list(name, '|') from tbOKEI where isDeleted = 0"))
                            .split(QLatin1Char('|'));
    // The query asks for no order, so the names are sorted here before they are compared with the
    // page.
    units.sort();
    ASSERT_TRUE(units.contains(ru("кг")) && units.contains(ru("шт"))) << units.join(u' ').toStdString();
    EXPECT_EQ(offered, QStringList{QString()} + units);
    // The choice is made by name, but the statement carries the key of that unit, 2, and the
    // readable text below keeps the name.
    EXPECT_TRUE(lastSQL.contains(QStringLiteral("Main.base_okei_id in (2)"))) << lastSQL.toStdString();
    EXPECT_EQ(names(), QStringList{ru("Кофе 1000 г")});
    EXPECT_EQ(TfmWhere::filterLineText(manager), ru("{Единица} в списке ('кг')"));
}

TEST_F(FilterEditorEndToEnd, AFolderConditionRunsOnTheServer)
{
    // The chooser is static and shared by all condition frames. This one answers without a window:
    // it puts the record into edit state, fills the id and name, and returns true for a choice
    // made.
    TfrWhereCondition::setFolderChooser([](TJTable* folder, const QString&) {
        folder->edit();
        folder->fieldByName(QStringLiteral("id"))->setAsString(QStringLiteral("1"));
        folder->fieldByName(QStringLiteral("name"))->setAsString(ru("Напитки"));
        return true;
    });
    WhenModal(isWhere, [](QDialog* d) {
        auto* dialog = qobject_cast<TfmWhere*>(d);
        TfrWhereCondition* frame = dialog->frame(0);
        frame->edCondition->setCurrentIndex(frame->edCondition->findData(13));
        // The button of the folder field runs the chooser set above, so the folder must be picked
        // before OK is clicked.
        frame->edFolder->clickButton(0);
        dialog->btOk->click();
    });
    const bool changed = TfmWhere::editGridFilter(manager, QStringLiteral("name"));
    // Reset before the assertion for the same reason as the locale: a failure must not leave the
    // chooser to other tests.
    TfrWhereCondition::setFolderChooser({});
    ASSERT_TRUE(changed);
    const QStringList got = names();
    EXPECT_TRUE(got.contains(ru("Чай"))) << got.join(u'|').toStdString();
    EXPECT_TRUE(got.contains(ru("Вода 0,5 л")));
    EXPECT_FALSE(got.contains(ru("Чипсы")));
    EXPECT_EQ(TfmWhere::filterLineText(manager), ru("{Наименование}  в папке 'Напитки'"));
}

TEST_F(FilterEditorEndToEnd, TheCheckRefusesWhatTheServerCannotPrepare)
{
    TScriptedPrompt prompt;
    // Declared after prompt, so the scope ends before the object it points to is destroyed.
    TPromptServiceScope scope(&prompt);
    bool stayed = false;
    bool onAdditional = false;
    WhenModal(isWhere, [&](QDialog* d) {
        auto* dialog = qobject_cast<TfmWhere*>(d);
        dialog->TreeView->setCurrentItem(dialog->additionalNode());
        // The caption in braces names a real column of the list; the unknown field on the right is
        // what makes the statement impossible to prepare.
        dialog->edSQL->setPlainText(QStringLiteral("{") + ru("Вес") + QStringLiteral("} > Main.no_such_field"));
        // Moves away from the additional node on purpose. Finding it current after the click then
        // proves that the refusal led back to the faulty text.
        dialog->TreeView->setCurrentItem(dialog->rootNode());
        dialog->btOk->click();
        // Read inside the handler, right after the click, while the dialog still exists. Both
        // flags start as false, so a handler that never ran fails the test.
        stayed = dialog->isVisible() && !dialog->saved();
        onAdditional = dialog->TreeView->currentItem() == dialog->additionalNode();
        prompt.answer(idNo);
    });
    EXPECT_FALSE(TfmWhere::editGridFilter(manager, QString()));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(onAdditional);
    // The refused condition never reached OnFilterChange, so the list kept its rows.
    EXPECT_EQ(reloads, 0);
    ASSERT_GE(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.questions().first().kind, TPromptKind::Warning);
    EXPECT_FALSE(prompt.questions().first().text.isEmpty());
}

} // namespace
