// "История изменений таблиц" over a real zx-server: changes made through the
// user card and the role list come back with their user, colours and the
// names references had at the time; the chooser's field set decides when
// the query is rebuilt.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/HistoryTableInterfaces.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/RoleInterfaces.h"
#include "mainwindow/UserInterfaces.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(HistoryTableEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Backgrounds the grid is expected to give: yellow for a value that was changed, red for the row
// of a deletion.
const QColor kHtTestYellow(255, 255, 170);
const QColor kHtTestRed(255, 204, 204);

// The server and its database are shared by the tests of this suite, so each one creates records
// of its own and finds them by a distinct login or name. The helpers open the viewer, read its
// rows and cells, and replace the field chooser with a fixed answer.
class HistoryTableEndToEnd : public MainWindowSuite {
protected:
    // The record is needed to prove that an unchanged field set sends no request.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    // Runs on the admin connection, so changes made this way belong to that login.
    void exec(const QString& sql) { RunSQL(admin, sql); }
    qint64 tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name))).toLongLong();
    }

    // The viewer from its menu command, over today's changes of the table
    // (none: no table chosen).
    TfmTable* openViewer(TfmMain& main, const char* table)
    {
        main.mainMenu()->item(QStringLiteral("mnHistoryTable"))->trigger();
        // A guarded pointer, because the wait below runs the event loop and the form could be
        // deleted meanwhile.
        QPointer<TfmTable> list = lastForm<TfmTable>(main.historyTableInterfaces()->fiHistoryTable);
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        // The wait also ends when the form is gone; the check after it then returns null, which
        // the callers assert on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list || list->table.active(); }, 20000));
        if (!list)
            return nullptr;
        const QDate today = QDate::currentDate();
        // Filter 0 holds the dates. Starting a day back keeps changes made just before midnight
        // within the interval.
        static_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0))->SetDates(today.addDays(-1), today);
        if (table) {
            // Filter 1 holds the table. Setting its id does not refresh the list, so a reload has
            // to follow; the tests repeat this pair to switch tables.
            list->filterPanel->getFilter(1)->id = tableId(table);
            list->reload();
        }
        return list;
    }
    static TfmCard* loaded(TfmCard* card)
    {
        EXPECT_TRUE(card);
        QPointer<TfmCard> guard(card);
        // The card loads its record after opening; editing earlier would work on fields that are
        // not filled yet.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->firstLoad; }, 20000));
        return guard;
    }
    // The rows of one record, oldest first, by their row number in the list.
    static std::vector<int> rowsOf(TfmTable& list, const QString& recId)
    {
        // The order is the list's own, so the callers rely on it when they take rows[0] for the
        // earlier change.
        std::vector<int> rows;
        // Values are read by record, without moving the focus, which matters because the focused
        // row is coloured differently.
        TField* rec = list.table.fieldByName(QStringLiteral("rec_id"));
        for (int r = 0; r < list.table.recordCount(); ++r)
            if (rec->valueAt(list.table.recordAt(r)).toString() == recId)
                rows.push_back(r);
        return rows;
    }
    static QString at(TfmTable& list, int row, const char* field)
    {
        const TField* f = list.table.fieldByName(QLatin1String(field));
        const TBookmark rec = list.table.recordAt(row);
        // Null becomes an empty string, so a check against QString() accepts a null as well as an
        // empty text.
        return f->isNullAt(rec) ? QString() : f->valueAt(rec).toString();
    }
    static QColor colourOf(TfmTable& list, int row, const char* field)
    {
        // A column that is not in the grid has a negative number; the tests below use the same
        // rule to check that a column is absent.
        const int column = list.grid->columnOf(QLatin1String(field));
        EXPECT_GE(column, 0) << field;
        // Asks the grid for what it would draw instead of looking at pixels. An invalid colour
        // means the cell has no background of its own.
        return list.grid->cellDrawArgs(list.grid->model()->index(row, column)).background;
    }
    // The fields the chooser answers with, in place of the dialog.
    static void chooseFields(TfmMain& main, const QStringList& fields, bool* asked = nullptr)
    {
        // The function stays in the main window after this call, so the fields are copied into it,
        // while the flag behind asked has to live as long as it can be called.
        main.historyTableInterfaces()->ChooseFields = [fields, asked](QWidget*, const TTableStructure&,
                                                                      QStringList& chosen) {
            if (asked)
                *asked = true;
            chosen = fields;
            return true;
        };
    }
};

TEST_F(HistoryTableEndToEnd, CardChangesAndAListDeletionShowTheirUserAndColours)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    exec(QStringLiteral("insert into tbUser (name, login, password) values ('Проверяемый', 'histcard', '0123456789abcdef0123456789abcdef')"));
    const QString userId = value(QStringLiteral("select id from tbUser where login = 'histcard'"));
    exec(QStringLiteral("insert into tbRole (name) values ('Роль на удаление')"));
    const QString roleId = value(QStringLiteral("select id from tbRole where name = 'Роль на удаление'"));
    // Gives the role one change before its deletion, so its history has two rows to tell apart.
    exec(QStringLiteral("update tbRole set descr = 'Перед удалением' where id = %1").arg(roleId));

    TfmMain main(context);
    main.show();
    TUserInterfaces& users = *main.userInterfaces();
    users.fiUserCard->open({}, userId, false);
    TfmCard* card = loaded(lastForm<TfmCard>(users.fiUserCard));
    ASSERT_TRUE(card);
    card->table.edit();
    card->table.fieldByName(QStringLiteral("barcode"))->setAsString(QStringLiteral("4600000000017"));
    // Each save makes a history row of its own. Setting both fields before one save would leave a
    // single row with both changes.
    ASSERT_TRUE(card->apply(true));
    card->table.edit();
    card->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Проверенный"));
    ASSERT_TRUE(card->apply(true));

    main.mainMenu()->item(QStringLiteral("mnRole"))->trigger();
    auto* roles = lastForm<TfmTable>(main.roleInterfaces()->fiRole);
    ASSERT_TRUE(roles);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roles->table.active(); }, 20000));
    // Deleting acts on the focused record, so the role is looked up first.
    ASSERT_TRUE(roles->table.locate(QStringLiteral("id"), TJValue(roleId.toLongLong())));
    // The confirmation is asked inside deleteClick(), so the answer has to be ready beforehand.
    prompt.answer(idOk);
    roles->deleteClick();
    // Asks the database itself, as a row missing from the list would not prove the deletion.
    ASSERT_EQ(value(QStringLiteral("select count(*) from tbRole where id = %1").arg(roleId)), "0");

    TfmTable* list = openViewer(main, "tbUser");
    ASSERT_TRUE(list);
    // Installed before the action, which would otherwise open the real dialog and wait for a user.
    chooseFields(main, {QStringLiteral("name"), QStringLiteral("barcode")});
    main.historyTableInterfaces()->fiHistoryTable->doActionClick(list, QString(), QStringLiteral("Поля..."));
    std::vector<int> rows = rowsOf(*list, userId);
    ASSERT_EQ(rows.size(), 2u) << "the two saves; the creation is the record's own";
    for (int r : rows) {
        EXPECT_EQ(at(*list, r, "dbAction"), QStringLiteral("Изменение"));
        EXPECT_EQ(at(*list, r, "user_"), QStringLiteral("Администратор"));
        EXPECT_EQ(at(*list, r, "sys_user"), QStringLiteral("Администратор"));
    }
    // Oldest first: the barcode was saved before the name.
    const int barcodeSave = rows[0], nameSave = rows[1];
    EXPECT_EQ(at(*list, barcodeSave, "new_barcode"), QStringLiteral("4600000000017"));
    EXPECT_EQ(at(*list, barcodeSave, "old_name"), QStringLiteral("Проверяемый"));
    EXPECT_EQ(at(*list, barcodeSave, "new_name"), QStringLiteral("Проверяемый")) << "untouched: its old value";
    EXPECT_EQ(at(*list, nameSave, "new_name"), QStringLiteral("Проверенный"));
    // The focused row keeps its colours: each save is looked at from the other.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(at(*list, nameSave, "id"))));
    EXPECT_EQ(colourOf(*list, barcodeSave, "new_barcode"), kHtTestYellow);
    EXPECT_EQ(colourOf(*list, barcodeSave, "old_barcode"), kHtTestYellow);
    // The column has a value, but this save did not change it, so it gets no colour.
    EXPECT_FALSE(colourOf(*list, barcodeSave, "new_name").isValid());
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(at(*list, barcodeSave, "id"))));
    EXPECT_EQ(colourOf(*list, nameSave, "new_name"), kHtTestYellow);
    EXPECT_FALSE(colourOf(*list, nameSave, "new_barcode").isValid());

    // The same window is switched to another table instead of opening a second viewer.
    list->filterPanel->getFilter(1)->id = tableId("tbRole");
    list->reload();
    rows = rowsOf(*list, roleId);
    ASSERT_EQ(rows.size(), 2u) << "the change and the deletion";
    // rows[0] is the changed description, rows[1] the deletion that followed it.
    const int deletion = rows[1];
    // Moves the focus off the deletion, whose colours are read below.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(at(*list, rows[0], "id"))));
    EXPECT_EQ(at(*list, deletion, "dbAction"), QStringLiteral("Удаление"));
    EXPECT_EQ(at(*list, deletion, "user_"), QStringLiteral("Администратор"));
    EXPECT_EQ(at(*list, deletion, "old_name"), QStringLiteral("Роль на удаление"));
    EXPECT_EQ(at(*list, deletion, "new_name"), QString()) << "a deletion has no new values";
    EXPECT_EQ(colourOf(*list, deletion, "new_name"), kHtTestRed);
    // The time column is no field of the role, yet it is red too: a deletion colours more than the
    // values it lost.
    EXPECT_EQ(colourOf(*list, deletion, "tm"), kHtTestRed);
    // The roles' history was cleaned once; the users' never.
    EXPECT_TRUE(list->secondStatusPanel()->text().startsWith(QStringLiteral("История изменений удалена по ")))
        << list->secondStatusPanel()->text().toStdString();
    // Going back to the users shows that the text in the panel follows the chosen table at each
    // reload.
    list->filterPanel->getFilter(1)->id = tableId("tbUser");
    list->reload();
    EXPECT_EQ(list->secondStatusPanel()->text(), QStringLiteral("История изменений не удалялась"));
    // Scripted in advance for questions that come up while the windows close, since close() asks
    // them within the call.
    prompt.answer({idNo, idNo, idNo});
    main.close();
}

TEST_F(HistoryTableEndToEnd, AReferenceShowsTheNameItHadAtTheChange)
{
    exec(QStringLiteral("insert into tbUser (name, login, password) values ('Ссылающийся', 'histref', '')"));
    const QString userId = value(QStringLiteral("select id from tbUser where login = 'histref'"));
    exec(QStringLiteral("insert into tbEmployee (name, department_id) values ('Прежняя Фамилия', 1)"));
    const QString employeeId = value(QStringLiteral("select id from tbEmployee where name = 'Прежняя Фамилия'"));
    // The reference is set before the employee is renamed. In the opposite order the history would
    // rightly show the new surname and prove nothing.
    exec(QStringLiteral("update tbUser set employee_id = %1 where id = %2").arg(employeeId, userId));
    exec(QStringLiteral("update tbEmployee set name = 'Новая Фамилия' where id = %1").arg(employeeId));

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    TfmTable* list = openViewer(main, "tbUser");
    ASSERT_TRUE(list);
    chooseFields(main, {QStringLiteral("employee_id")});
    main.historyTableInterfaces()->fiHistoryTable->doActionClick(list, QString(), QStringLiteral("Поля..."));
    const std::vector<int> rows = rowsOf(*list, userId);
    // Only the update of employee_id counts; the creation of the user gives no row, and renaming
    // the employee is no change of the user.
    ASSERT_EQ(rows.size(), 1u);
    // The user had no employee before, so the old side is null.
    EXPECT_EQ(at(*list, rows[0], "old_employee_id"), QString());
    EXPECT_EQ(at(*list, rows[0], "new_employee_id"), QStringLiteral("Прежняя Фамилия"));
    // The department keeps no history: its current name, by a lookup.
    list->filterPanel->getFilter(1)->id = tableId("tbEmployee");
    // The reload comes before the chooser, so that the fields are picked for the employees and not
    // for the users.
    list->reload();
    chooseFields(main, {QStringLiteral("name"), QStringLiteral("department_id")});
    main.historyTableInterfaces()->fiHistoryTable->doActionClick(list, QString(), QStringLiteral("Поля..."));
    const std::vector<int> employeeRows = rowsOf(*list, employeeId);
    ASSERT_EQ(employeeRows.size(), 1u);
    // The looked-up name stands in a column with a trailing underscore, unlike new_employee_id
    // above, which holds the name itself.
    EXPECT_EQ(at(*list, employeeRows[0], "new_department_id_"),
              value(QStringLiteral("select name from tbDepartment where id = 1")))
        << "untouched by the rename: its value before";
    EXPECT_EQ(at(*list, employeeRows[0], "old_name"), QStringLiteral("Прежняя Фамилия"));
    EXPECT_EQ(at(*list, employeeRows[0], "new_name"), QStringLiteral("Новая Фамилия"));
    // The record's own history is a form of the analysis subsystem, not here yet.
    prompt.clear();
    EXPECT_TRUE(main.historyTableInterfaces()->fiHistoryTable->doMenuEdit(list, &list->table));
    // Exactly one, because the prompt was cleared just before the command.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Не реализовано в этой версии"));
    prompt.answer({idNo, idNo});
    main.close();
}

TEST_F(HistoryTableEndToEnd, WithoutATableTheListAndThePanelAreEmpty)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    // Without a table openViewer() sets only the dates and does not reload, so this is the state
    // the viewer opens in.
    TfmTable* list = openViewer(main, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->table.recordCount(), 0);
    EXPECT_TRUE(list->secondStatusPanel()->text().isEmpty());
    // A history is only read, so inserting, deleting and copying are switched off on the form.
    EXPECT_FALSE(list->canInsert);
    EXPECT_FALSE(list->canDelete);
    EXPECT_FALSE(list->canCopyRec);
    EXPECT_FALSE(list->canSummary);
    EXPECT_EQ(list->selection.timeout, 300);
    // The chooser needs a table.
    bool asked = false;
    chooseFields(main, {QStringLiteral("name")}, &asked);
    main.historyTableInterfaces()->fiHistoryTable->doActionClick(list, QString(), QStringLiteral("Поля..."));
    // The action has to return before it reaches the chooser; an untouched flag proves that.
    EXPECT_FALSE(asked);
    prompt.answer({idNo, idNo});
    main.close();
}

TEST_F(HistoryTableEndToEnd, TheSameFieldSetSendsNothingAndANewOneRebuildsTheColumns)
{
    exec(QStringLiteral("insert into tbUser (name, login, password) values ('Заблокированный', 'histlock', '')"));
    // Supplies a row in which new_isLocked is 1, for the check of the mark further down.
    exec(QStringLiteral("update tbUser set isLocked = 1 where login = 'histlock'"));
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    TfmTable* list = openViewer(main, "tbUser");
    ASSERT_TRUE(list);
    EXPECT_GE(list->grid->columnOf(QStringLiteral("new_name")), 0) << "a catalogue shows its name first";
    // Only the default fields have columns; login has to be chosen first.
    EXPECT_LT(list->grid->columnOf(QStringLiteral("new_login")), 0);

    // Empties the record, so that what is found after the click was sent by the click.
    ServerCalls(admin, true);
    bool asked = false;
    // The same set the viewer already shows by default, so accepting it must change nothing.
    chooseFields(main, {QStringLiteral("name")}, &asked);
    // The button on the filter bar.
    QPushButton* fieldsButton = nullptr;
    // Goes through the real button once, found by its caption; elsewhere the tests call the action
    // directly.
    for (QPushButton* b : list->filterPanel->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Поля..."))
            fieldsButton = b;
    ASSERT_TRUE(fieldsButton);
    fieldsButton->click();
    EXPECT_TRUE(asked);
    // Reading with true empties the record again, so the next check sees only the calls caused by
    // the new field set.
    EXPECT_TRUE(ServerCalls(admin, true).isEmpty());

    chooseFields(main, {QStringLiteral("login"), QStringLiteral("isLocked")});
    main.historyTableInterfaces()->fiHistoryTable->doActionClick(list, QString(), QStringLiteral("Поля..."));
    EXPECT_FALSE(ServerCalls(admin, true).isEmpty());
    // The new set replaces the old one instead of adding to it, so the name's column is gone.
    EXPECT_LT(list->grid->columnOf(QStringLiteral("new_name")), 0);
    EXPECT_GE(list->grid->columnOf(QStringLiteral("new_login")), 0);
    EXPECT_GE(list->grid->columnOf(QStringLiteral("old_isLocked")), 0);
    // A field's old and new values share the band of its caption.
    EXPECT_GE(list->gridLayout().findBand(QStringLiteral("Логин")), 0);
    EXPECT_LT(list->gridLayout().findBand(QStringLiteral("Имя")), 0);
    // A refresh with the same table and fields keeps the query as it is.
    const int columns = list->gridLayout().columnCount();
    list->reload();
    // An unchanged number of columns shows that the reload did not append the chosen fields a
    // second time.
    EXPECT_EQ(list->gridLayout().columnCount(), columns);
    // Locks show as a mark.
    const auto lockedRow = [&] {
        for (int r = 0; r < list->table.recordCount(); ++r)
            if (at(*list, r, "new_isLocked") == QLatin1String("1"))
                return r;
        // No such row gives -1, which the assertion below reports before the number is used as an
        // index.
        return -1;
    }();
    ASSERT_GE(lockedRow, 0);
    // The cell draws "v" although the value behind it is still the "1" that was searched for.
    EXPECT_EQ(list->grid->cellDrawArgs(list->grid->model()->index(lockedRow, list->grid->columnOf("new_isLocked"))).text,
              QStringLiteral("v"));

    // Closed, its layout names the login's columns; opened again on the
    // table's default fields, the stored names that are gone are passed over.
    list->close();
    // A deferred deletion waits for the event loop; sending it now destroys the closed form before
    // the viewer is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompt.clear();
    TfmTable* again = openViewer(main, "tbUser");
    ASSERT_TRUE(again);
    // A stored layout naming new_login and old_isLocked must not lead to a question when those
    // columns no longer exist.
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
    EXPECT_GE(again->grid->columnOf(QStringLiteral("new_name")), 0);
    // The chosen fields do not outlive the window: the viewer is back at its default set.
    EXPECT_LT(again->grid->columnOf(QStringLiteral("new_login")), 0);
    prompt.answer({idNo, idNo});
    main.close();
}

} // namespace
