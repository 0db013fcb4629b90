// The park state list on zx-server, over machines of its own beside the
// demo's, at point 73 (smirnov, who sees point 72 only, is given 902):
//  901 never loaded: sales of two days ago (out of reach), yesterday and
//      today, no cash movements, no terminal and no error;
//  902 loaded two days ago: a sale later that day, yesterday and today, a
//      not-actual document of today that must not count; cash in and out of
//      three storages, each movement with its other side NULL; powered off;
//  903 its own last sale (yesterday evening) later than its documents'
//      (yesterday morning); powered off with an error, no terminal;
//  904 an error of its own on the spare terminal 307, which is off line.

#include "core/data/Field.h"
#include "core/text/InterfaceLocale.h"
#include "fleet/machine/VmParkInterfaces.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>

ZX_SUITE_LABELS(VmParkMoment, "unit");
ZX_SUITE_LABELS(VmParkEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// ---- How a moment reads

TEST(VmParkMoment, TodayReadsAsTheTimeAnyOtherDayAsTheDate)
{
    // Locale and today are passed in, so the expected texts do not depend on the day or the system
    // the test runs on.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDate today(2026, 12, 13);
    struct Case {
        QDateTime value;
        QString text;
    };
    // The calendar day decides, not the hours passed: 23:59:59 of the day before is one second
    // from today's midnight and still reads as a date. The same day of another year is a date too,
    // and an invalid moment gives an empty text.
    const Case cases[] = {
        {QDateTime(today, QTime(0, 0)), QStringLiteral("00:00")},
        {QDateTime(today, QTime(23, 59, 59)), QStringLiteral("23:59")},
        {QDateTime(today.addDays(-1), QTime(23, 59, 59)), QStringLiteral("12.12.2026")},
        {QDateTime(today.addDays(1), QTime(0, 1)), QStringLiteral("14.12.2026")},
        {QDateTime(today.addYears(-1), QTime(10, 0)), QStringLiteral("13.12.2025")},
        {QDateTime(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(VmParkMomentText(c.value, today, ru), c.text);
    }
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(VmParkMomentText(QDateTime(today, QTime(15, 5)), today, us), us.toString(QTime(15, 5), QLocale::ShortFormat));
    EXPECT_EQ(VmParkMomentText(QDateTime(today.addDays(-1), QTime(15, 5)), today, us),
              us.toString(today.addDays(-1), QLocale::ShortFormat));
}

// ---- The list

namespace {

// Times as the server counts them, relative to the start of today.
QString vmParkDay(int days, const char* fraction)
{
    // A number added to a timestamp counts in days, so "0.5" is noon, "0.9" is 21:36 and "0.0007"
    // about a minute past midnight. The fraction is kept as text and goes into the SQL as written.
    return QStringLiteral("cast(dateadd(%1 day to current_date) as timestamp) + %2").arg(days).arg(QLatin1String(fraction));
}

// Machines come before the documents and cash movements that name them, and the loading is linked
// after both.
QStringList vmParkFixture()
{
    QStringList s;
    s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, last_vmSale_dt) values "
                        "(901, 'Парк: не загружался', 73, 1, 3, null)");
    // The machine's own last sale, noon three days ago, is older than its documents, so theirs has
    // to win.
    s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, power_switched_off, "
                        "last_vmSale_dt) values (902, 'Парк: загружен позавчера', 73, 1, 3, 1, %1)")
             .arg(vmParkDay(-3, "0.5"));
    s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, power_switched_off, err_descr, "
                        "has_vm_error, last_vmSale_dt) values (903, 'Парк: своя продажа позже', 73, 1, 3, 1, "
                        "'Нет воды', 1, %1)")
             .arg(vmParkDay(-1, "0.9"));
    s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, terminal_id, err_descr, "
                        "has_vm_error) values (904, 'Парк: ошибка на терминале', 73, 1, 3, 307, 'Ошибка мотора', 1)");
    struct Doc {
        int id, vm;
        int days;
        const char* fraction;
        int actual, kind, quantity, amount;
    };
    // Sale 9022 falls on the day of the loading but after it, 14:24 against 09:36, so the totals
    // since the loading have to include it. The quantity and amount of 9025 are large enough to
    // stand out in a total if that document were counted.
    const Doc docs[] = {
        {9011, 901, -2, "0.5", 1, 1, 40, 2000},  // before yesterday: out of reach
        {9012, 901, -1, "0.5", 1, 1, 5, 250},
        {9013, 901, 0, "0.0007", 1, 1, 3, 150},  // a minute past midnight
        {9021, 902, -2, "0.4", 1, 2, 0, 0},      // the loading
        {9022, 902, -2, "0.6", 1, 1, 4, 200},
        {9023, 902, -1, "0.5", 1, 1, 6, 300},
        {9024, 902, 0, "0.0007", 1, 1, 2, 100},
        {9025, 902, 0, "0.0006", 0, 1, 100, 9999}, // written but not posted
        {9031, 903, -1, "0.3", 1, 1, 1, 60},
    };
    for (const Doc& d : docs)
        s << QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, "
                            "total_quantity, sale_total_amount) values (%1, %2, 'П-%1', %3, %4, %5, %6, %7)")
                 .arg(d.id)
                 .arg(d.vm)
                 .arg(vmParkDay(d.days, d.fraction))
                 .arg(d.actual)
                 .arg(d.kind)
                 .arg(d.quantity)
                 .arg(d.amount);
    // The machine names its loading and the loading names its machine, so the link is set once
    // both rows exist.
    s << QStringLiteral("update tbVM set loading_docVmService_id = 9021 where id = 902");
    // Storages: 1 safe, 2 coin changer, 3 stacker.
    const char* const cash[][3] = {
        {"3", "1000", "null"}, {"3", "null", "400"}, {"2", "500", "null"}, {"1", "300", "null"},
    };
    for (const auto& c : cash)
        s << QStringLiteral("insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, vmCashStorage_id, currency_id, "
                            "amount_in, amount_out) values (current_timestamp, 1, 902, 73, %1, 1, %2, %3)")
                 .arg(QLatin1String(c[0]), QLatin1String(c[1]), QLatin1String(c[2]));
    s << QStringLiteral("insert into tbUserVm (user_id, vm_id) select id, 902 from tbUser where login = 'smirnov'");
    return s;
}

// The cells of a row as the list shows them; "null" for none.
QString vmParkCell(TDataSet& t, int vmId, const char* name)
{
    // locate makes the machine the current row and leaves it so, which later reads of the table
    // see. A missing machine gives a text of its own, so that a failed check tells it from an
    // empty field.
    if (!t.locate(QStringLiteral("id"), TJValue(vmId)))
        return QStringLiteral("<no row>");
    return CellText(t, name);
}

} // namespace

class VmParkEndToEnd : public FleetSuite {
public:
    // Runs once for the suite: the cases share one server and these rows, so a case that changed
    // them would alter what the next ones see.
    static void SetUpTestSuite() { startServer(vmParkFixture()); }

protected:
    // The cell of the current row as the grid draws it.
    static TGridCellDrawArgs drawn(TfmTable& list, const char* column, bool focused = false)
    {
        GridView* grid = list.grid;
        const int c = grid->columnOf(QLatin1String(column));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_GE(c, 0) << column;
        QStyleOptionViewItem option;
        // Focus is given through the style option, so the result does not depend on which window
        // has the real one.
        if (focused)
            option.state |= QStyle::State_HasFocus;
        // As in Qt's views, a delegate set for the column goes before the one of the whole grid.
        TGridItemDelegate* d = grid->columnDelegate(c) ? grid->columnDelegate(c) : grid->itemDelegate();
        // recNo counts from one and model rows from zero, hence the minus one; the caller must
        // have located the row first.
        return d->drawArgs(option, grid->model()->index(list.table.recNo() - 1, c));
    }
    // Today and yesterday as the server counts them.
    QDate serverToday()
    {
        return QDate::fromString(value(QStringLiteral("select cast(current_date as varchar(10)) from rdb$database")),
                                 QStringLiteral("yyyy-MM-dd"));
    }
};

TEST_F(VmParkEndToEnd, CashAndSalesComeFromTheRegistersAndTheDocumentsSinceTheLoading)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmPark");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Состояние парка ТА"));
    TDataSet& t = list->table;
    struct Expect {
        int vm;
        const char* field;
        const char* value;
    };
    const QString loading = value(QStringLiteral("select docDt from tbDocVmService where id = 9021"));
    // For 902 the sales since the loading add up to 4 + 6 + 2 = 12 and 200 + 300 + 100 = 600, and
    // the cash to 600 + 500 + 300 = 1400. For 901 the totals are null, as there is no loading to
    // count from, while yesterday and today are still filled; sale 9011 shows in neither.
    const Expect expected[] = {
        // Never loaded: the sales count from the start of yesterday.
        {901, "lastDocDt", "null"},
        {901, "total_quantity", "null"},
        {901, "sale_total_amount", "null"},
        {901, "yesterday_quantity", "5"},
        {901, "yesterday_amount", "250"},
        {901, "today_quantity", "3"},
        {901, "today_amount", "150"},
        // No cash movements: empty storages, nothing in all.
        {901, "stacker", "null"},
        {901, "changegiver", "null"},
        {901, "safe", "null"},
        {901, "recycler", "null"},
        {901, "cashRest", "0"},
        // Loaded two days ago; the document not posted is left out.
        {902, "total_quantity", "12"},
        {902, "sale_total_amount", "600"},
        {902, "yesterday_quantity", "6"},
        {902, "yesterday_amount", "300"},
        {902, "today_quantity", "2"},
        {902, "today_amount", "100"},
        // Each movement has one side only, and counts.
        {902, "stacker", "600"},
        {902, "changegiver", "500"},
        {902, "safe", "300"},
        {902, "recycler", "null"},
        {902, "cashRest", "1400"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(e.vm).arg(QLatin1String(e.field)).toStdString());
        EXPECT_EQ(vmParkCell(t, e.vm, e.field), QLatin1String(e.value));
    }
    ASSERT_TRUE(t.locate(QStringLiteral("id"), TJValue(902)));
    EXPECT_EQ(t.fieldByName(QStringLiteral("lastDocDt"))->asString(), loading);

    // The last sale is the later of the documents' and the machine's own.
    const QString sql = QStringLiteral("select docDt from tbDocVmService where id = %1");
    // 901 has no sale date of its own, and that null must not hide the document's date. 902 takes
    // today's document over its own older date, and 903 its own 21:36 over the document at 07:12.
    EXPECT_EQ(vmParkCell(t, 901, "lastSaleDt"), value(sql.arg(9013)));
    EXPECT_EQ(vmParkCell(t, 902, "lastSaleDt"), value(sql.arg(9024)));
    EXPECT_EQ(vmParkCell(t, 903, "lastSaleDt"), value(QStringLiteral("select last_vmSale_dt from tbVM where id = 903")));
}

TEST_F(VmParkEndToEnd, TheFooterSumsEachMoneyAndSalesColumn)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmPark");
    ASSERT_TRUE(list);
    TDataSet& t = list->table;
    for (const char* column : {"stacker", "changegiver", "safe", "recycler", "cashRest", "total_quantity",
                               "sale_total_amount", "yesterday_quantity", "yesterday_amount", "today_quantity",
                               "today_amount"}) {
        SCOPED_TRACE(column);
        TField* f = t.fieldByName(QLatin1String(column));
        double sum = 0;
        // Rows are read by record, without moving the current one, and nulls are skipped, so a
        // column with no values at all sums to 0.
        for (int i = 0; i < t.recordCount(); ++i)
            if (!f->isNullAt(t.recordAt(i)))
                sum += f->floatAt(t.recordAt(i));
        EXPECT_EQ(list->grid->footerText(list->grid->columnOf(QLatin1String(column))),
                  FormatFloat(QStringLiteral("###,###,##0.##"), sum));
    }
    // Our machines alone would make these; the demo's add to them.
    EXPECT_NE(list->grid->footerText(list->grid->columnOf(QStringLiteral("cashRest"))), FormatFloat(QStringLiteral("###,###,##0.##"), 0));
    EXPECT_TRUE(list->grid->footerText(list->grid->columnOf(QStringLiteral("lastSaleDt"))).isEmpty());
}

TEST_F(VmParkEndToEnd, TheStateIsTheMachineListsAndTheHiddenColumnsAreThereUnshown)
{
    TfmMain main(context);
    main.show();
    TfmTable* park = openLoadedList("fiVmPark");
    TfmTable* machines = openLoadedList("fiVM");
    ASSERT_TRUE(park && machines);
    EXPECT_EQ(VmIdsOf(park->table), VmIdsOf(machines->table));
    for (int id : VmIdsOf(park->table)) {
        SCOPED_TRACE(id);
        EXPECT_EQ(vmParkCell(park->table, id, "vm_state_image"), vmParkCell(machines->table, id, "vm_state_image"));
    }
    // Agreement alone would pass if both lists were wrong in the same way, so three states are
    // pinned: 901 and 903 both have no terminal, but the second has an error as well; 904 has its
    // error on a terminal that is off line.
    EXPECT_EQ(vmParkCell(park->table, 901, "vm_state_image"), QStringLiteral("6"));
    EXPECT_EQ(vmParkCell(park->table, 903, "vm_state_image"), QStringLiteral("7"));
    EXPECT_EQ(vmParkCell(park->table, 904, "vm_state_image"), QStringLiteral("3"));

    GridView* grid = park->grid;
    for (const char* hidden : {"manufacturer", "serialNumber", "vmKind", "location", "subdivision", "firm",
                               "power_switched_off"}) {
        SCOPED_TRACE(hidden);
        const int c = grid->columnOf(QLatin1String(hidden));
        // Hidden still means present in the layout, with its visible flag off, and drawn by no
        // pane. It is an ASSERT because the index is used on the next line.
        ASSERT_GE(grid->layoutColumnOf(c), 0);
        EXPECT_FALSE(park->gridLayout().column(grid->layoutColumnOf(c)).visible);
        EXPECT_EQ(grid->paneOfColumn(c), nullptr);
    }
    EXPECT_EQ(vmParkCell(park->table, 902, "firm"), value(QStringLiteral("select name from tbFirm where id = 1")));
    // The terminal's lookup is loaded for the state only and has no column.
    EXPECT_NE(park->table.findField(QStringLiteral("imei")), nullptr);
    EXPECT_LT(grid->layoutColumnOf(grid->columnOf(QStringLiteral("imei"))), 0);
    for (const char* shown : {"vm_state_image", "name", "stacker", "cashRest", "lastDocDt", "lastSaleDt", "err_descr"}) {
        SCOPED_TRACE(shown);
        EXPECT_NE(grid->paneOfColumn(grid->columnOf(QLatin1String(shown))), nullptr);
    }
}

TEST_F(VmParkEndToEnd, RowsReadRedAndPinkAndTheFocusedCellKeepsItsColours)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmPark");
    ASSERT_TRUE(list);
    struct Row {
        int vm;
        bool red, pink;
    };
    // Red text goes with the power being off and the pink background with an error, each on its
    // own: 902 has the first, 904 the second, 903 both and 901 neither.
    for (const Row& r : {Row{901, false, false}, Row{902, true, false}, Row{903, true, true}, Row{904, false, true}}) {
        SCOPED_TRACE(r.vm);
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(r.vm)));
        const TGridCellDrawArgs cell = drawn(*list, "stacker");
        EXPECT_EQ(cell.textColor == QColor(255, 0, 0), r.red);
        EXPECT_EQ(cell.background == QColor(255, 238, 238), r.pink);
    }
    // 903 has both colours, so the focused cell is tested for dropping the one as well as the
    // other.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(903)));
    const TGridCellDrawArgs focused = drawn(*list, "name", true);
    EXPECT_TRUE(focused.focused);
    EXPECT_NE(focused.textColor, QColor(255, 0, 0));
    EXPECT_NE(focused.background, QColor(255, 238, 238));
}

TEST_F(VmParkEndToEnd, ASaleOfTodayShowsItsTimeAndOneOfYesterdayItsDate)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmPark");
    ASSERT_TRUE(list);
    const QDate today = serverToday();
    // The expected texts hold only while server and program agree on the day; when their dates
    // differ, the case is skipped instead of failing.
    if (today != QDate::currentDate())
        GTEST_SKIP() << "the day turned while the suite ran";
    const QLocale locale = InterfaceLocale();
    // This moves the current row too. In the check that calls it beside drawn, the order in which
    // the two arguments are worked out is not fixed, so both must use the same machine, 901.
    const auto moment = [&](int vm, const char* field) {
        list->table.locate(QStringLiteral("id"), TJValue(vm));
        return list->table.fieldByName(QLatin1String(field))->asDateTime();
    };
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(901)));
    EXPECT_EQ(drawn(*list, "lastSaleDt").text, locale.toString(moment(901, "lastSaleDt").time(), QLocale::ShortFormat));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(903)));
    EXPECT_EQ(drawn(*list, "lastSaleDt").text, locale.toString(today.addDays(-1), QLocale::ShortFormat));
    // The loading two days ago: its date, in the focused cell too.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(902)));
    EXPECT_EQ(drawn(*list, "lastDocDt", true).text, locale.toString(today.addDays(-2), QLocale::ShortFormat));
    // A machine never loaded shows nothing there.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(901)));
    EXPECT_TRUE(drawn(*list, "lastDocDt").text.isEmpty());
}

TEST_F(VmParkEndToEnd, ARestrictedOperatorSeesOnlyHisMachines)
{
    // Declared before the main window, the session is destroyed after it, so the context the
    // window was given outlives it.
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openLoadedList("fiVmPark");
    ASSERT_TRUE(list);
    // Any question put to the operator while the list opened is a failure, and its text is
    // reported.
    for (const auto& q : prompt.questions())
        ADD_FAILURE() << q.text.toStdString();
    // 902 is there by its own grant; 901, 903 and 904 stand at the same point 73 and must be
    // missing.
    EXPECT_EQ(VmIdsOf(list->table), (QList<int>{31, 32, 34, 902}));
    EXPECT_TRUE(main.close());
}

TEST_F(VmParkEndToEnd, TheMenuOpensItADoubleClickTheMachineCardAndTheAnalysisWaits)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnVmPark"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiVmPark"));
    ASSERT_TRUE(list);
    // The load may go on after the trigger returns, so the case runs the event loop until the
    // first load is over, for up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));

    QAction* analysis = nullptr;
    for (QAction* a : list->pmAction->actions())
        if (a->text() == QStringLiteral("Анализ продаж"))
            analysis = a;
    ASSERT_TRUE(analysis);
    EXPECT_FALSE(analysis->isEnabled()) << "the sales analysis is not built yet";
    EXPECT_EQ(analysis->toolTip(), TAvailability::notImplementedTip());

    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(902)));
    // The grid draws its columns in panes, so the click has to go to the view that holds this
    // column, at the row the table stands on.
    QAbstractItemView* pane = list->grid->paneOfColumn(list->grid->columnOf(QStringLiteral("name")));
    ASSERT_TRUE(pane);
    const QModelIndex cell = pane->model()->index(list->table.recNo() - 1, list->grid->columnOf(QStringLiteral("name")));
    // Without the scroll the cell could lie outside the viewport, and the click at its centre
    // would miss it.
    pane->scrollTo(cell);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, pane->visualRect(cell).center());
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiVMCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "id"), QStringLiteral("902"));
    EXPECT_EQ(CellText(card->table, "name"), QStringLiteral("Парк: загружен позавчера"));
    card->close();
    EXPECT_TRUE(main.close());
}
