// The staff directories on zx-server: the employee card's overviews of the
// subdivisions an employee coordinates and of the points he serves on each
// weekday, the workday calendar the server fills, leave documents whose
// working days the server counts, and warehouses.
//
// The demo's schedules: point 72 works every day, Иванов (2) serving it on
// weekdays and Смирнов (5) at the weekend; point 75 works Monday to Saturday
// with Иванов as its only operator; point 73 names a day operator, Петрова
// (4), for each of its weekdays and Иванов as deputy; point 74 has another
// schedule type and Смирнов as operator. Петрова (petrova) works for firm 1.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/grid/NullableDateEdit.h"
#include "mainwindow/MainMenu.h"
#include "reference/EmployeeInterfaces.h"
#include "reference/WorkdayInterfaces.h"
#include "reference/fmWorkdayInfill.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

// Drives the staff windows against a running server: a test builds the main window over a login's
// context, opens a card or list by its interface name, waits for the first load, then compares
// dataset cells and grid output with expected values or with rows read by SQL. The server is
// started once for the suite, so what one test writes stays for the next. Tests that save
// therefore use dates or names of their own, such as March 2031 for the calendar and March and May
// 2032 for leaves. The scripted prompt collects the questions asked, which lets a test show that
// there were none.
ZX_SUITE_LABELS(StaffEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Null when the card has no such page or the page holds another kind of frame, so callers assert
// the result before using it.
TfrTable* staffPage(TfmCard& card, const QString& caption)
{
    return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
}

// The weekdays (1 = Monday) a row of the operator page marks.
QString markedWeekdays(TDataSet& t)
{
    // Digits are collected in day order, so Saturday and Sunday give "67". Only the text "1"
    // counts as a mark: zero, null and a missing column all read as unmarked.
    QString days;
    for (int day = 1; day <= 7; ++day)
        if (CellText(t, QStringLiteral("wd%1").arg(day).toLatin1().constData()) == QLatin1String("1"))
            days += QString::number(day);
    return days;
}

// Sorting makes the comparison independent of the order the list shows. Repeated ids are kept, so
// a row that comes up twice fails the test.
QList<int> staffIds(TDataSet& t, const char* field = "id")
{
    QList<int> ids;
    for (int i = 0; i < t.recordCount(); ++i)
        ids << int(t.fieldByName(QLatin1String(field))->intAt(t.recordAt(i)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Gives a quoted ISO literal, '2031-03-01' for the first of March, which is pasted straight into
// the SQL text.
QString sqlDate(const QDate& d)
{
    return QLatin1Char('\'') + d.toString(Qt::ISODate) + QLatin1Char('\'');
}

} // namespace

// Saves employees, leaves and calendar days: a server of its own. The demo's
// leaves are moved to today, so that the list's current month shows them.
class StaffEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite()
    {
        // The order matters: the grant selects the leave object by name, so the statement that
        // inserts the object has to run first, or the select finds nothing to grant. The grant is
        // for viewing alone.
        startServer({QStringLiteral("update tbDocEmployeeLeave set docDt = current_date + cast('08:00' as time) "
                                    "where id in (1, 2)"),
                     // The operator may read the leave list too.
                     QStringLiteral("insert into tbGUIObject (objectType, name, caption) values (3, "
                                    "'DocEmployeeLeave', 'Отпуска сотрудников')"),
                     QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, "
                                    "canDelete, canMarkAsDeleted, canDoActions) select r.id, g.id, 1, 0, 0, 0, 0, 0 "
                                    "from tbRole r, tbGUIObject g where r.name = 'Оператор' and g.objectType = 3 and "
                                    "g.name = 'DocEmployeeLeave'")});
    }

protected:
    // Runs the list's "Заполнить..." with the interval typed into the dialog
    // (an invalid date leaves the editor empty); the error raised, if any.
    QString fill(TfmTable& list, const QDate& from, const QDate& to)
    {
        bool shown = false;
        // The action blocks while its modal dialog is open, so the typing has to be queued
        // beforehand. The zero timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmWorkdayInfill*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            dialog->ed1()->setValue(from);
            dialog->ed2()->setValue(to);
            // The click ends the dialog, which lets the blocked action go on with the typed
            // interval.
            dialog->okButton()->click();
        });
        const QString error = errorOf(
            [&] { fi("fiWorkday")->doActionClick(&list, QString(), TWorkdayInterfaces::actionFill()); });
        // Without this check an action that never showed its dialog would return an empty error
        // and pass for a successful fill.
        EXPECT_TRUE(shown) << "the dialog came up";
        return error;
    }
    // Gives the number of calendar days and the number of working days as one text, "31 21" for 31
    // days of which 21 are worked. Both ends of the interval are included.
    QString workdays(const QDate& from, const QDate& to)
    {
        return value(QStringLiteral("select count(*), sum(isWorkday) from tbWorkday where dt between %1 and %2")
                         .arg(sqlDate(from), sqlDate(to)));
    }

    // Declared before the scope that takes its address, so it is built first and destroyed last.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// ---- The employee card

TEST_F(StaffEndToEnd, TheOperatorPageMarksTheWeekdaysEachPointIsServedByTheEmployee)
{
    TfmMain main(context);
    main.show();
    // The weekdays are written as markedWeekdays returns them; the two operator flags are compared
    // as cell texts, "0" or "1".
    struct Row {
        int point;
        const char* weekdays;
        const char* operator1;
        const char* operator2;
    };
    struct Case {
        const char* employee;
        std::vector<Row> rows;
        // The footers of operator1, operator2 and wd1 … wd7.
        const char* footers;
    };
    // The footers add up the rows above them. For employee 2, points 72 and 75 give 2 for
    // operator1 and for Monday to Friday, point 73 gives the 1 for operator2, Saturday is 1 from
    // point 75 alone and Sunday 0. Employee 5 has 0 as operator1 of point 72 although two of its
    // days are marked: serving single days does not make him its main operator.
    const Case cases[] = {
        // The weekend operator of 72; 74 keeps another schedule and marks none.
        {"5", {{72, "67", "0", "0"}, {74, "", "1", "0"}}, "1 0 0 0 0 0 0 1 1"},
        // 72 on weekdays, 75 with no day operators on every day it works, and
        // the deputy of 73, whose days have operators of their own.
        {"2", {{72, "12345", "1", "0"}, {73, "", "0", "1"}, {75, "123456", "1", "0"}}, "2 1 2 2 2 2 2 1 0"},
        // The day operator of 73 from Monday to Friday.
        // The day operator of 73 from Monday to Friday, and the operator of
        // the closed 76, which the overview keeps showing.
        {"4", {{73, "12345", "0", "0"}, {76, "", "1", "0"}}, "1 0 1 1 1 1 1 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.employee);
        TfmCard* card = openCard("fiEmployeeCard", QLatin1String(c.employee));
        ASSERT_TRUE(card);
        TfrTable* page = staffPage(*card, TEmployeeInterfaces::pageOperator());
        ASSERT_TRUE(page);
        std::vector<int> points;
        for (const Row& r : c.rows)
            points.push_back(r.point);
        // The ids are compared with a sorted list, so the rows of a case have to be written in
        // ascending order of point.
        QList<int> expected(points.begin(), points.end());
        EXPECT_EQ(staffIds(page->table), expected);
        for (const Row& r : c.rows) {
            // CellText reads the current row, so a failed locate must stop the test or the checks
            // below would read some other point.
            ASSERT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(r.point))) << r.point;
            EXPECT_EQ(markedWeekdays(page->table), QLatin1String(r.weekdays)) << r.point;
            EXPECT_EQ(CellText(page->table, "operator1"), QLatin1String(r.operator1)) << r.point;
            EXPECT_EQ(CellText(page->table, "operator2"), QLatin1String(r.operator2)) << r.point;
        }
        // The footers are looked up by column name and not by position, so rearranging the grid's
        // columns does not disturb the check.
        QStringList footers;
        for (const char* column : {"operator1", "operator2", "wd1", "wd2", "wd3", "wd4", "wd5", "wd6", "wd7"})
            footers << page->grid->footerText(page->grid->columnOf(QLatin1String(column)));
        EXPECT_EQ(footers.join(u' '), QLatin1String(c.footers));
        card->close();
    }
}

TEST_F(StaffEndToEnd, AMarkedWeekdayIsDrawnAsAPlusAndTheWeekendHeadersAreRed)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiEmployeeCard", QStringLiteral("5"));
    ASSERT_TRUE(card);
    TfrTable* page = staffPage(*card, TEmployeeInterfaces::pageOperator());
    ASSERT_TRUE(page);
    GridView* grid = page->grid;
    ASSERT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(72)));
    // Record numbers start at 1 and model rows at 0. The row has to be remembered here, before the
    // next locate moves the current record.
    const int row = page->table.recNo() - 1;
    // Another row is current: the focus keeps its own colours.
    ASSERT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(74)));
    // Asks the delegate what it would draw, without painting anything. A column's own delegate
    // goes before the grid's common one, and if neither exists the default arguments make the
    // comparisons fail where a null pointer would crash.
    const auto cell = [&](const char* column) {
        const int col = grid->columnOf(QLatin1String(column));
        TGridItemDelegate* delegate = grid->columnDelegate(col) ? grid->columnDelegate(col) : grid->itemDelegate();
        EXPECT_TRUE(delegate) << column;
        QStyleOptionViewItem option;
        return delegate ? delegate->drawArgs(option, grid->model()->index(row, col)) : TGridCellDrawArgs{};
    };
    // Employee 5 serves point 72 on days 6 and 7 only, so Saturday is the marked cell here, while
    // Monday and Tuesday are unmarked ones.
    const TGridCellDrawArgs saturday = cell("wd6");
    EXPECT_EQ(saturday.text, QStringLiteral("+"));
    EXPECT_EQ(saturday.background, QColor(166, 202, 240));
    EXPECT_EQ(saturday.alignment, Qt::AlignCenter);
    const TGridCellDrawArgs monday = cell("wd1");
    // An unmarked day shows no text at all, not the 0 or null behind it. Monday still has a grey
    // shade of its own, whereas Tuesday has none.
    EXPECT_EQ(monday.text, QString());
    EXPECT_EQ(monday.background, QColor(238, 238, 238));
    EXPECT_FALSE(cell("wd2").background.isValid()) << "Tuesday keeps the grid's own";
    EXPECT_NE(cell("name").text, QStringLiteral("+"));

    // Sunday stands for the weekend headings, and the name column shows that the bold font is not
    // given to the whole header.
    const TGridHeaderDrawArgs header = grid->headerDrawArgs(grid->columnOf(QStringLiteral("wd7")));
    EXPECT_EQ(header.background, QColor(255, 238, 238));
    EXPECT_TRUE(header.font.bold());
    EXPECT_EQ(header.alignment, Qt::AlignCenter);
    EXPECT_FALSE(grid->headerDrawArgs(grid->columnOf(QStringLiteral("name"))).font.bold());
}

TEST_F(StaffEndToEnd, TheCoordinatorPageTellsTheCoordinatorFromTheDeputy)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* employee;
        // subdivision: coordinator1 coordinator2
        std::map<int, const char*> rows;
    };
    // Employee 3 coordinates nothing, so his page must be empty and the loop over rows does not
    // run. The map keeps its keys ascending, which matches the sorted ids they are compared with.
    const Case cases[] = {
        {"1", {{1, "1 0"}, {2, "1 0"}}},
        {"2", {{1, "0 1"}}},
        {"3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.employee);
        TfmCard* card = openCard("fiEmployeeCard", QLatin1String(c.employee));
        ASSERT_TRUE(card);
        TfrTable* page = staffPage(*card, TEmployeeInterfaces::pageCoordinator());
        ASSERT_TRUE(page);
        QList<int> expected;
        for (const auto& [id, marks] : c.rows)
            expected << id;
        EXPECT_EQ(staffIds(page->table), expected);
        for (const auto& [id, marks] : c.rows) {
            ASSERT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(id)));
            // Both flags are joined into one text, so "0 1" means deputy only and a row with the
            // two swapped cannot pass.
            EXPECT_EQ(CellText(page->table, "coordinator1") + u' ' + CellText(page->table, "coordinator2"),
                      QLatin1String(marks));
        }
        card->close();
    }
}

TEST_F(StaffEndToEnd, ANewEmployeeShowsBothPagesEmptyAndOffersTheThreeDocumentKinds)
{
    TfmMain main(context);
    main.show();
    // An empty key opens the card for a new record, so there is no employee id yet to select rows
    // by.
    TfmCard* card = openCard("fiEmployeeCard", QString());
    ASSERT_TRUE(card);
    for (const QString& caption : {TEmployeeInterfaces::pageCoordinator(), TEmployeeInterfaces::pageOperator()}) {
        TfrTable* page = staffPage(*card, caption);
        ASSERT_TRUE(page) << caption.toStdString();
        // An open dataset with no rows is expected; one that was never opened must not pass for an
        // empty page.
        EXPECT_TRUE(page->table.active()) << caption.toStdString();
        EXPECT_EQ(page->table.recordCount(), 0) << caption.toStdString();
        EXPECT_FALSE(page->gridEditing());
        EXPECT_FALSE(page->mnInsert->isVisible());
        EXPECT_FALSE(page->mnDelete->isVisible());
    }
    // The delegate belongs to an inspector row, so the row is found by field name first. The cast
    // fails if the field is no longer edited by a pick list.
    const int passType = card->cardEdit->inspectorModel()->rowByFieldName(QStringLiteral("pass_type"));
    auto* pick = qobject_cast<TPickDelegate*>(card->cardEdit->rowDelegate(passType));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->items(), TEmployeeInterfaces::passTypes());

    // Saved, the employee becomes a coordinator elsewhere and the card's
    // next refresh shows it.
    setField(card->table, "name", TJValue(QStringLiteral("Новиков Артём Игоревич")));
    setField(card->table, "pass_type", TJValue(QStringLiteral("Загранпаспорт")));
    card->apply(true);
    // The new id is read back by the name just saved, and the check below stops the test if the
    // record never reached the table, before the id is pasted into further SQL.
    const QString id = value(QStringLiteral("select id from tbEmployee where name = 'Новиков Артём Игоревич'"));
    ASSERT_NE(id, QStringLiteral("<no row>"));
    EXPECT_EQ(value(QStringLiteral("select pass_type from tbEmployee where id = ") + id),
              QStringLiteral("Загранпаспорт"));
    // The change is made straight in the database, without the card knowing, so the row can only
    // appear through the refresh that follows.
    exec(QStringLiteral("update tbSubdivision set coordinator2_employee_id = %1 where id = 3").arg(id));
    card->refreshCard();
    EXPECT_EQ(staffIds(staffPage(*card, TEmployeeInterfaces::pageCoordinator())->table), QList<int>{3});
    // Takes the new employee off subdivision 3 again, because the database is shared with the
    // tests that run later.
    exec(QStringLiteral("update tbSubdivision set coordinator2_employee_id = null where id = 3"));
}

TEST_F(StaffEndToEnd, EditOnAPageOpensTheSubdivisionOrThePointOfTheRow)
{
    TfmMain main(context);
    main.show();
    // Employee 1 has a row on both pages, subdivision 2 and point 72, so one card serves the two
    // cases.
    TfmCard* card = openCard("fiEmployeeCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    struct Case {
        QString page;
        int id;
        const char* cardName;
    };
    for (const Case& c : {Case{TEmployeeInterfaces::pageCoordinator(), 2, "fiSubdivisionCard"},
                          Case{TEmployeeInterfaces::pageOperator(), 72, "fiPointCard"}}) {
        SCOPED_TRACE(c.cardName);
        TfrTable* page = staffPage(*card, c.page);
        ASSERT_TRUE(page);
        // The edit command works on the current row, so the wanted one has to be located before
        // the click.
        ASSERT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(c.id)));
        page->editClick();
        TfmCard* opened = loaded(lastForm<TfmCard>(fi(c.cardName)));
        ASSERT_TRUE(opened);
        EXPECT_EQ(CellText(opened->table, "id"), QString::number(c.id));
        EXPECT_TRUE(TfmManager::envelopeOf(opened)) << "a window beside the employee's";
        opened->close();
    }
    // Nothing was changed, so neither opening nor closing the cards may have asked the user
    // anything.
    EXPECT_TRUE(prompt.questions().isEmpty());
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The workday calendar

TEST_F(StaffEndToEnd, FillingAMonthMarksItsWeekdaysAndKeepsADayChangedByHand)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiWorkday");
    ASSERT_TRUE(list);
    const QDate first(2031, 3, 1); // a Saturday
    const QDate last(2031, 3, 31);
    EXPECT_EQ(fill(*list, first, last), QString());
    // 31 days, 10 of them at weekends.
    EXPECT_EQ(workdays(first, last), QStringLiteral("31 21"));
    // The server numbers weekdays from 0 for Sunday to 6 for Saturday, so this counts working days
    // that fall on a weekend. The totals alone would not show which days were chosen.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbWorkday where dt between '2031-03-01' and '2031-03-31' "
                                   "and isWorkday = 1 and extract(weekday from dt) in (0, 6)")),
              QStringLiteral("0"));

    // A Monday made a holiday and a Saturday made working stay so.
    exec(QStringLiteral("update tbWorkday set isWorkday = 0 where dt = '2031-03-10'"));
    exec(QStringLiteral("update tbWorkday set isWorkday = 1 where dt = '2031-03-15'"));
    // The second interval starts inside the month already filled and runs into April, so it meets
    // existing days, including the two changed by hand, as well as new ones.
    EXPECT_EQ(fill(*list, QDate(2031, 3, 10), QDate(2031, 4, 6)), QString());
    // The inner select puts the 10th before the 15th, so "0,1" reads as Monday still off and
    // Saturday still worked.
    EXPECT_EQ(value(QStringLiteral("select list(isWorkday) from (select isWorkday from tbWorkday "
                                   "where dt in ('2031-03-10', '2031-03-15') order by dt)")),
              QStringLiteral("0,1"));
    // The first of April 2031 is a Tuesday: four weekdays, then Saturday and Sunday, six days in
    // all.
    EXPECT_EQ(workdays(QDate(2031, 4, 1), QDate(2031, 4, 6)), QStringLiteral("6 4"));
    EXPECT_EQ(prompt.questions().size(), 0u);
}

TEST_F(StaffEndToEnd, TheFilledListIsReadAgainButNotAfterTheServerRefused)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiWorkday");
    ASSERT_TRUE(list);
    // The list shows the current month, which the demo's calendar covers.
    const QDate today = QDate::currentDate();
    // The last day of the current month is the one removed and restored below, because it is sure
    // to lie within the period the list shows.
    const QDate monthEnd(today.year(), today.month(), today.daysInMonth());
    const int shown = list->table.recordCount();
    ASSERT_EQ(shown, today.daysInMonth());
    const QString gone = QStringLiteral("delete from tbWorkday where dt = ") + sqlDate(monthEnd);

    // Deleted behind the list's back: the list keeps its old row until it is read again, so its
    // row count tells whether that happened.
    exec(gone);
    // One day more than ten years, the shortest interval from today that goes over the limit.
    const QString error = fill(*list, today, today.addYears(10).addDays(1));
    EXPECT_EQ(error, QStringLiteral("Интервал дат не может превышать десять лет."));
    EXPECT_EQ(list->table.recordCount(), shown) << "not read again";

    // Filling the deleted day puts it back, so the count is full whether or not the list was read
    // again. The steps after this one tell the two apart.
    EXPECT_EQ(fill(*list, monthEnd, monthEnd), QString()) << "a one-day interval";
    EXPECT_EQ(list->table.recordCount(), shown);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbWorkday where dt = ") + sqlDate(monthEnd)),
              QStringLiteral("1"));

    // Read again: a row the server gained meanwhile comes up.
    exec(gone);
    EXPECT_EQ(fill(*list, monthEnd.addDays(1), monthEnd.addDays(1)), QString());
    // The day just filled belongs to the next month, outside the list's period, so reading again
    // shows only the loss of the deleted row: 29 in a month of 30 days.
    EXPECT_EQ(list->table.recordCount(), shown - 1);
}

TEST_F(StaffEndToEnd, ADayAddedByHandIsAWorkingDay)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiWorkday");
    ASSERT_TRUE(list);
    // The value is checked on the appended row before anything is typed, and cancel then drops the
    // row, so the calendar stays as it was.
    list->table.append();
    EXPECT_EQ(CellText(list->table, "isWorkday"), QStringLiteral("1"));
    list->table.cancel();
}

// ---- Leave documents

TEST_F(StaffEndToEnd, ASavedLeaveGetsItsWorkingDaysFromTheCalendarAndABlankNoteIsNone)
{
    // A week whose Wednesday is a holiday and whose weekend the calendar
    // lacks: four working days.
    for (int day = 1; day <= 5; ++day)
        exec(QStringLiteral("insert into tbWorkday (dt, isWorkday) values ('2032-03-0%1', %2)")
                 .arg(day)
                 .arg(day == 3 ? 0 : 1));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmployeeLeaveCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "isActual"), QStringLiteral("1"));
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("docDt"))->asDateTime().date(), QDate::currentDate());
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    // The count of working days comes from the server on saving, so the user must not be able to
    // type one.
    EXPECT_TRUE(rows->isRowReadOnly(rows->rowByFieldName(QStringLiteral("workDays"))));

    setField(card->table, "employee_id", TJValue(3));
    setField(card->table, "leaveType_id", TJValue(1));
    setField(card->table, "beg_date", TJValue::fromDateTime(QDate(2032, 3, 1).startOfDay()));
    // The leave runs from Monday the 1st to Sunday the 7th. The 3rd is a holiday and the 6th and
    // 7th have no calendar rows, which leaves the 1st, 2nd, 4th and 5th.
    setField(card->table, "end_date", TJValue::fromDateTime(QDate(2032, 3, 7).startOfDay()));
    setField(card->table, "note", TJValue(QStringLiteral("   ")));
    // The firm is required: the card says so before the server would.
    EXPECT_EQ(errorOf([&] { card->apply(false); }), QStringLiteral("Не заполнено поле \"Организация\"."));
    // The refused save must not have left a row behind. It also shows that employee 3 has no other
    // leave, so the lookup by employee further down finds the new one.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocEmployeeLeave where employee_id = 3")),
              QStringLiteral("0"));

    setField(card->table, "firm_id", TJValue(1));
    card->apply(true);
    const QString id = value(QStringLiteral("select id from tbDocEmployeeLeave where employee_id = 3"));
    ASSERT_NE(id, QStringLiteral("<no row>"));
    // Numbered on from the demo's three leaves, written by the user saving it.
    EXPECT_EQ(value(QStringLiteral("select coalesce(note, 'null'), workDays, isActual, docNo, sys_user_id "
                                   "from tbDocEmployeeLeave where id = ") + id),
              QStringLiteral("null 4 1 ОТ-004 ") + QString::number(admin.getUserID()));
    // The card itself has to show the server's count after saving, not just the table.
    EXPECT_EQ(CellText(card->table, "workDays"), QStringLiteral("4"));
    card->close();

    // In the journal of the current month with its number.
    TfmTable* journal = openLoadedList("fiDocJourn");
    ASSERT_TRUE(journal);
    // Ids repeat across document tables: the row is the leave's by both.
    const int leaveTable = value(QStringLiteral("select id from tbTable where name = 'tbDocEmployeeLeave'")).toInt();
    // Field names are joined by a semicolon and the values follow in the same order.
    ASSERT_TRUE(journal->table.locate(QStringLiteral("docId;table_id"), {TJValue(id.toInt()), TJValue(leaveTable)}));
    EXPECT_EQ(CellText(journal->table, "tableCaption"),
              value(QStringLiteral("select caption from tbTable where name = 'tbDocEmployeeLeave'")));
    EXPECT_EQ(CellText(journal->table, "docNo"),
              value(QStringLiteral("select docNo from tbDocEmployeeLeave where id = ") + id));
    EXPECT_TRUE(main.close());
}

TEST_F(StaffEndToEnd, ALeaveEndingBeforeItBeginsSaysWhyItIsNotPostedUntilMended)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocEmployeeLeaveCard", QString());
    ASSERT_TRUE(card);
    // The page is looked up by its caption, and a negative index means it is missing, so that is
    // ruled out before the index is used on the tabs.
    const int errors = card->getPageIndex(QStringLiteral("Ошибки проведения"));
    ASSERT_GE(errors, 0);
    EXPECT_FALSE(card->PageControl->isTabVisible(errors));
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "employee_id", TJValue(4));
    setField(card->table, "leaveType_id", TJValue(1));
    setField(card->table, "beg_date", TJValue::fromDateTime(QDate(2032, 5, 10).startOfDay()));
    setField(card->table, "end_date", TJValue::fromDateTime(QDate(2032, 5, 3).startOfDay()));

    // The end date lies a week before the beginning. The refusal comes back as false together with
    // a message, and the error page appears on the card, which stays open.
    EXPECT_FALSE(card->apply(true));
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("При проведении документа возникли ошибки:\n\n"
                                                         "Дата окончания отпуска меньше даты начала."));
    EXPECT_TRUE(card->PageControl->isTabVisible(errors));

    // The same card is corrected and applied again, so this also covers getting from a refused
    // document to a posted one without opening it anew.
    setField(card->table, "end_date", TJValue::fromDateTime(QDate(2032, 5, 14).startOfDay()));
    EXPECT_TRUE(card->apply(true));
    EXPECT_FALSE(card->PageControl->isTabVisible(errors));
    // A null error is turned into the text 'null' to tell it from an empty one. The beginning date
    // picks out this leave among any others of employee 4.
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, 'null') from tbDocEmployeeLeave where employee_id = 4 "
                                   "and beg_date = '2032-05-10'")),
              QStringLiteral("null"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(StaffEndToEnd, TheLeaveListShowsTheJobTitleAndALimitedLoginOnlyHerFirmsLeaves)
{
    {
        // The block destroys the first main window before the second login builds its own.
        TfmMain main(context);
        main.show();
        TfmTable* list = openLoadedList("fiDocEmployeeLeave");
        ASSERT_TRUE(list);
        const QList<int> all = staffIds(list->table);
        // Only the demo's three leaves are asked for, not an exact list, because leaves saved by
        // other tests carry today's date and may show up here too.
        EXPECT_TRUE(all.contains(1) && all.contains(2) && all.contains(3));
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(2)));
        EXPECT_EQ(CellText(list->table, "employee"), QStringLiteral("Смирнов Олег Викторович"));
        EXPECT_EQ(CellText(list->table, "appointment"), QStringLiteral("Старший оператор"));
        EXPECT_EQ(CellText(list->table, "leaveType"), QStringLiteral("Отпуск без сохранения заработной платы"));
        list->close();
        EXPECT_TRUE(main.close());
    }
    // The login's client and rights datasets are owned by this object and used by the window
    // through its context, so it is declared before the window and outlives it.
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiDocEmployeeLeave");
    ASSERT_TRUE(list);
    const QList<int> hers = staffIds(list->table);
    // Besides proving that she sees something, this keeps the id list below from being empty,
    // since "in ()" is not valid SQL.
    ASSERT_FALSE(hers.isEmpty());
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_TRUE(hers.contains(1) && hers.contains(3));
    EXPECT_FALSE(hers.contains(2)) << "the other firm's leave";
    // The lambda joins the ids shown into a list such as "1,3", and the server then counts those
    // of another firm. This covers leaves added by other tests as well, whose ids are not known
    // here.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocEmployeeLeave where firm_id <> 1 and id in (")
                    + [&] {
                          QStringList s;
                          for (int i : hers)
                              s << QString::number(i);
                          return s.join(u',');
                      }()
                    + u')'),
              QStringLiteral("0"));
    EXPECT_TRUE(main.close());
}

// ---- Menus and the small directories

TEST_F(StaffEndToEnd, TheStaffMenuItemsOpenTheirListsAndDepartmentsStayGreyed)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* item;
        const char* fiName;
        const char* caption;
    };
    for (const Case& c : {Case{"mnEmployee", "fiEmployee", "Сотрудники"}, Case{"mnWarehouse", "fiWarehouse", "Склады"},
                          Case{"mnWorkDay", "fiWorkday", "Рабочие дни"},
                          Case{"mnDocEmployeeLeave", "fiDocEmployeeLeave", "Отпуска сотрудников"}}) {
        SCOPED_TRACE(c.item);
        QAction* item = main.mainMenu()->item(QLatin1String(c.item));
        ASSERT_TRUE(item);
        // Triggering a disabled action does nothing, so a greyed item has to be caught here and
        // not as a list that fails to open.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        TfmTable* list = lastForm<TfmTable>(fi(c.fiName));
        ASSERT_TRUE(list);
        // The list was opened by the menu and not by openLoadedList, so the test waits for the
        // first load itself before counting rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->firstLoad; }, 20000));
        EXPECT_EQ(list->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_GT(list->table.recordCount(), 0);
        list->close();
    }
    // This item has to exist but stay disabled, unlike the four above.
    EXPECT_FALSE(main.mainMenu()->item(QStringLiteral("mnDepartment"))->isEnabled());

    // The leave types are only read.
    TfmTable* types = openLoadedList("fiLeaveType");
    ASSERT_TRUE(types);
    EXPECT_EQ(types->table.recordCount(), 3);
    EXPECT_FALSE(types->gridEditing());
    EXPECT_TRUE(main.close());
}

TEST_F(StaffEndToEnd, AWarehouseKeepsItsAddressOnAPageOfItsOwn)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiWarehouseCard", QString());
    ASSERT_TRUE(card);
    // The address page must already be there on a new warehouse, before anything is saved.
    EXPECT_TRUE(card->findFrameByPage(QStringLiteral("Адрес")));
    setField(card->table, "name", TJValue(QStringLiteral("Склад Химки")));
    setField(card->table, "address", TJValue(QStringLiteral("141400, Московская обл, Химки г, Ленинский пр-кт, дом 1")));
    card->apply(true);
    EXPECT_EQ(value(QStringLiteral("select address from tbWarehouse where name = 'Склад Химки'")),
              QStringLiteral("141400, Московская обл, Химки г, Ленинский пр-кт, дом 1"));

    TfmCard* job = openCard("fiAppointmentCard", QString());
    ASSERT_TRUE(job);
    // The error is raised by a save attempt on an untouched new record. The card survives it, so
    // the name can be filled in and the same record applied again below.
    EXPECT_NE(errorOf([&] { job->apply(false); }), QString()) << "a job title needs its name";
    setField(job->table, "name", TJValue(QStringLiteral("Водитель-экспедитор")));
    job->apply(true);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbAppointment where name = 'Водитель-экспедитор'")),
              QStringLiteral("1"));
}
