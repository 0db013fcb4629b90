// Placing machines at points over zx-server. The demo's machines stand where
// their latest posted placing or removal put them: 31, 32 and 34 at point 72,
// 33, 35, 36 and 61 at 73, 39 at 74, 37 taken back to warehouse 1; 40 was
// never placed.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/documents/DocVMPlacingInterfaces.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/fmMonitor.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>

#include <gtest/gtest.h>

// Checks where machines stand after placings and removals, from the server's own bookkeeping up to
// the list, the card and the monitor. Some tests change documents by SQL and read the machine's
// row back; others place a machine through the forms and compare the server, the monitor tree and
// the audit list. The tests share one server, so documents added for a single case are mostly
// deleted or unposted at its end. The monitor refreshes on a timer, so its state is waited for,
// not read at once.
ZX_SUITE_LABELS(DocVMPlacingEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// Moves machines: a server of its own.
class DocVMPlacingEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    void SetUp() override
    {
        // The base set-up goes first. The short period then lets the monitor pick up a change well
        // within the waiting limits used below.
        FleetSuite::SetUp();
        TfmMonitor::setRefreshPeriodMs(50);
    }
    void TearDown() override
    {
        // The period is a static setting that would outlast the test, so it is put back before the
        // base class tears down.
        TfmMonitor::setRefreshPeriodMs(3000);
        FleetSuite::TearDown();
    }

    // Where the server says the machine stands: "point location warehouse".
    QString standing(int vm)
    {
        // Each part has a substitute for null, because joining with a null in SQL makes the whole
        // text null. A machine at point 72 in the hall reads "72|Холл|0", one in warehouse 1 reads
        // "0|-|1", and one that stands nowhere reads "0|-|0".
        return value(QStringLiteral("select coalesce(point_id, 0) || '|' || coalesce(location, '-') || '|' || "
                                    "coalesce(warehouse_id, 0) from tbVM where id = %1")
                         .arg(vm));
    }
    // Finds the node under which the monitor's tree shows the given key, for example "p73" for
    // "v33". It goes by bookmarks, so the monitor's current record stays where it is.
    static QString monitorParent(TfmMonitor& m, const QString& key)
    {
        const TField* id = m.table.findField(QStringLiteral("id"));
        const TField* parent = m.table.findField(QStringLiteral("parent_id"));
        for (int i = 0; id && parent && i < m.table.recordCount(); ++i)
            if (QString::fromLatin1(id->textAt(m.table.recordAt(i))) == key)
                return parent->valueAt(m.table.recordAt(i)).toString();
        return QStringLiteral("<none>");
    }
};

TEST_F(DocVMPlacingEndToEnd, TheDemoMachinesStandWhereTheirHistorySays)
{
    // The inner select sorts by id before the values are joined, so the text can be compared as a
    // whole. A machine without a point shows 0.
    const char* const sql = "select list(v.id || ':' || coalesce(v.point_id, 0), ' ') from (select id, point_id "
                            "from tbVM where id in (31, 32, 33, 34, 35, 36, 37, 39, 40, 61) order by id) v";
    EXPECT_EQ(value(QLatin1String(sql)), QStringLiteral("31:72 32:72 33:73 34:72 35:73 36:73 37:0 39:74 40:0 61:73"));
    EXPECT_EQ(standing(37), QStringLiteral("0|-|1")) << "taken back to the warehouse";
    // Every placing is a journal document on behalf of its machine's firm.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocVMPlacing p where p.firm_id is null or not exists "
                                   "(select 1 from tbDocJourn j join tbTable t on t.id = j.table_id and "
                                   "t.name = 'tbDocVMPlacing' where j.docId = p.id)")),
              QStringLiteral("0"));
}

// Runs one machine through a chain of changes made by SQL alone. After each of them the server
// must have worked out the machine's place anew from the latest document that is posted and not
// deleted.
TEST_F(DocVMPlacingEndToEnd, TheMachinesPointFollowsItsLatestPostedPlacingOrRemoval)
{
    // Machine 40 was never placed, only given a location; each step changes
    // its history, then the machine must stand as the step says.
    struct Step {
        // Names the step in a failure message, since all steps share the same check.
        const char* what;
        const char* sql;
        // The place in the form standing() returns: point, location and warehouse.
        const char* expected;
    };
    // The steps build on each other and cannot be reordered. Placing 9001 is ten days old, removal
    // 9002 five, and placing 9003 starts at seven days, before the removal, and is then moved to
    // one day, after it. That is why 9003 counts only from its re-dating until it is unposted.
    const Step steps[] = {
        {"a draft changes nothing",
         "insert into tbDocVMPlacing (id, isActual, docDt, vm_id, point_id, location) values "
         "(9001, 0, dateadd(-10 day to current_timestamp), 40, 72, 'Холл')",
         "0|4 этаж, переговорная|0"},
        {"posting it places the machine", "update tbDocVMPlacing set isActual = 1 where id = 9001", "72|Холл|0"},
        {"a later removal takes it to the warehouse",
         "insert into tbDocVMRemoval (id, isActual, docDt, vm_id, warehouse_id) values "
         "(9002, 1, dateadd(-5 day to current_timestamp), 40, 1)",
         "0|-|1"},
        {"a placing dated before the removal changes nothing",
         "insert into tbDocVMPlacing (id, isActual, docDt, vm_id, point_id, location) values "
         "(9003, 1, dateadd(-7 day to current_timestamp), 40, 73, 'Касса')",
         "0|-|1"},
        {"re-dated after it, it counts", "update tbDocVMPlacing set docDt = dateadd(-1 day to current_timestamp) "
                                         "where id = 9003",
         "73|Касса|0"},
        {"a new location of the latest moves the machine there",
         "update tbDocVMPlacing set location = 'Касса 2' where id = 9003", "73|Касса 2|0"},
        {"unposted, the removal counts again", "update tbDocVMPlacing set isActual = 0 where id = 9003", "0|-|1"},
        {"the removal deleted, the first placing counts", "delete from tbDocVMRemoval where id = 9002", "72|Холл|0"},
        {"marked as deleted, nothing counts", "update tbDocVMPlacing set isDeleted = 1 where id = 9001", "0|-|0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The texts hold Cyrillic letters as UTF-8 bytes, so they are converted explicitly. A
        // failed check does not stop the loop, and the later steps still run.
        exec(QString::fromUtf8(step.sql));
        EXPECT_EQ(standing(40), QString::fromUtf8(step.expected));
    }
    // A placing moved to another machine leaves the first where its own
    // history puts it.
    exec(QStringLiteral("update tbDocVMPlacing set isDeleted = 0 where id = 9001"));
    EXPECT_EQ(standing(40), QStringLiteral("72|Холл|0"));
    // One update touches two machines: 40 loses its last counting document and stands nowhere,
    // while 37 gains a placing that is later than its own removal.
    exec(QStringLiteral("update tbDocVMPlacing set vm_id = 37 where id = 9001"));
    EXPECT_EQ(standing(40), QStringLiteral("0|-|0"));
    EXPECT_EQ(standing(37), QStringLiteral("72|Холл|0")) << "later than its removal";
    exec(QStringLiteral("delete from tbDocVMPlacing where id in (9001, 9003)"));
    // With the placing gone, the removal is again the latest document of machine 37, which returns
    // to warehouse 1.
    EXPECT_EQ(standing(37), QStringLiteral("0|-|1"));
}

// Opens the list by triggering the menu item itself, and checks that its rows show the point's
// name and the machine's serial number instead of bare ids.
TEST_F(DocVMPlacingEndToEnd, TheMenuOpensTheListWithTheMachineAndPointOfEachPlacing)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVMPlacing"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiDocVMPlacing"));
    ASSERT_TRUE(list);
    // The list loads after the window appears, so the test waits up to 20 seconds until the table
    // is active and its first load is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Установки ТА"));
    // Over the last month: the draft of two days ago.
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("УС-000018"))));
    EXPECT_EQ(CellText(list->table, "point"), QStringLiteral("Точка 73, вокзал"));
    EXPECT_EQ(CellText(list->table, "location"), QStringLiteral("Зал ожидания"));
    EXPECT_EQ(CellText(list->table, "serialNumber"), QStringLiteral("SN-0037"));
    EXPECT_EQ(CellText(list->table, "firm_id"), QStringLiteral("1"));
    // The row is a draft, which is why machine 37 can have a placing here and still stand in the
    // warehouse.
    EXPECT_EQ(CellText(list->table, "isActual"), QStringLiteral("0"));
    EXPECT_EQ(CellText(list->table, "docDate").isEmpty(), false);
    EXPECT_EQ(main.mainMenu()->item(QStringLiteral("mnDocVMRemoval"))->isEnabled(), false)
        << "the removal's windows are not part of this";
    EXPECT_TRUE(main.close());
}

// Follows one machine from the monitor's menu through a saved placing and back. After each save
// the server's row is checked first, then the monitor, which has to catch up by itself.
TEST_F(DocVMPlacingEndToEnd, PlacingFromTheMonitorMovesTheMachineEverywhereAndUnpostingPutsItBack)
{
    TfmMain main(context);
    main.show();
    auto* m = qobject_cast<TfmMonitor*>(fmMonitor());
    ASSERT_TRUE(m);
    // Waits for the first data to reach the monitor; before that there is no row to find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->handOvers() > 0; }, 20000));
    EXPECT_EQ(monitorParent(*m, QStringLiteral("v33")), QStringLiteral("p73"));
    // The menu acts on the current record, so the machine is located first and preparePmVM() is
    // called after it to set the items' state for that machine.
    ASSERT_TRUE(m->table.locate(QStringLiteral("id"), TJValue(QStringLiteral("v33"))));
    m->preparePmVM();
    ASSERT_TRUE(m->mnPutToPoint->isEnabled());
    // Taken just before the card opens, to show that the new document gets the current time. Two
    // minutes either way allow for a slow start and for clocks that differ slightly.
    const QDateTime asked = QDateTime::currentDateTime();
    m->mnPutToPoint->trigger();
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocVMPlacingCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новая установка ТА"));
    EXPECT_EQ(CellText(card->table, "vm_id"), QStringLiteral("33"));
    EXPECT_EQ(CellText(card->table, "vm"), QStringLiteral("ТА-33 Вода"));
    EXPECT_EQ(CellText(card->table, "isActual"), QStringLiteral("1")) << "saved means posted";
    const QDateTime dt = card->table.fieldByName(QStringLiteral("docDt"))->asDateTime();
    EXPECT_LE(qAbs(dt.secsTo(asked)), 120);

    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "point_id", TJValue(72));
    setField(card->table, "location", TJValue(QStringLiteral("2 этаж, у окна")));
    // A note of three blanks is expected to be stored as null, while the note with words further
    // down keeps its outer blanks.
    setField(card->table, "note", TJValue(QStringLiteral("   ")));
    ASSERT_TRUE(card->apply(true));
    // The id is kept as text, because the later queries append it directly to their SQL.
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select coalesce(note, 'null') || ' ' || firm_id from tbDocVMPlacing where id = ")
                    + id),
              QStringLiteral("null 1"))
        << "blanks are no note";
    EXPECT_TRUE(value(QStringLiteral("select docNo from tbDocVMPlacing where id = ") + id)
                    .startsWith(QStringLiteral("УС-0000")))
        << "numbered by the placings' numerator";
    EXPECT_EQ(standing(33), QStringLiteral("72|2 этаж, у окна|0"));
    // The machine must move from p73 to p72 in the tree without a manual reload, so the condition
    // is polled for up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorParent(*m, QStringLiteral("v33")) == "p72"; }, 10000));
    // An audit taken afterwards finds the machine at its new point.
    exec(QStringLiteral("insert into tbVMAudit (id, vm_id, audit_dt, prgName) values "
                        "(9101, 33, dateadd(1 minute to current_timestamp), 'после установки')"));
    // The audit is dated a minute ahead, so it falls after the placing. Its row in the list must
    // therefore show the new point and location, not the earlier ones.
    TfmTable* audits = openLoadedList("fiVMAudit");
    ASSERT_TRUE(audits);
    ASSERT_TRUE(audits->table.locate(QStringLiteral("id"), TJValue(9101)));
    EXPECT_EQ(CellText(audits->table, "point"), QStringLiteral("Точка 72, бизнес-центр"));
    EXPECT_EQ(CellText(audits->table, "location"), QStringLiteral("2 этаж, у окна"));
    audits->close();

    // A note with words is kept as typed.
    setField(card->table, "note", TJValue(QStringLiteral(" у окна ")));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select note from tbDocVMPlacing where id = ") + id), QStringLiteral(" у окна "));

    // Unposting takes the placing out of the history, and the machine goes back to point 73, where
    // its previous placing had put it.
    setField(card->table, "isActual", TJValue(0));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(standing(33), QStringLiteral("73|Зал ожидания|0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorParent(*m, QStringLiteral("v33")) == "p73"; }, 10000));
    card->close();
    EXPECT_TRUE(main.close());
}

// Starts a placing from the machine's card. The card must come with the machine filled in and the
// point marked as required.
TEST_F(DocVMPlacingEndToEnd, TheMachineCardsActionOpensAPlacingOfThatMachine)
{
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("40"));
    ASSERT_TRUE(vm);
    TFmActionArgs a{vm, QString(), QStringLiteral("Установить ТА на торговую точку...")};
    fi("fiVMCard")->OnActionClick(a);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocVMPlacingCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "vm_id"), QStringLiteral("40"));
    EXPECT_EQ(CellText(card->table, "vm"), QStringLiteral("ТА-40 Кофе, офис 4 этажа"));
    // The point is required: its caption is red while it is empty.
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    // The row may be listed under the name or under the id column, so the second is tried when the
    // first gives a negative index.
    int point = rows->rowByFieldName(QStringLiteral("point"));
    if (point < 0)
        point = rows->rowByFieldName(QStringLiteral("point_id"));
    ASSERT_GE(point, 0);
    EXPECT_TRUE(rows->row(point).required);
    // Drops the unsaved new record before closing, as no answer to a question about saving is
    // queued here.
    card->table.cancel();
    card->close();
    vm->close();
    EXPECT_TRUE(main.close());
}

// petrova works for the first firm only: a placing of the second firm's
// machine stays out of her list, though the operators' role opens it.
TEST_F(DocVMPlacingEndToEnd, ARestrictedUserSeesThePlacingsOfHisFirmsOnly)
{
    // A draft, so machine 39 is not moved by it. No id is given, so the row is found and later
    // deleted by its document number.
    exec(QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id) "
                        "values (0, 'УС-001071', dateadd(-1 day to current_timestamp), 39, 74, 'Главный корпус', 2)"));
    {
        auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
        ASSERT_TRUE(petrova);
        TfmMain main(petrova->context);
        main.show();
        QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVMPlacing"));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        TfmTable* list = openLoadedList("fiDocVMPlacing");
        // The period is widened before the searches, since both documents must fall inside it for
        // the comparison to mean anything.
        showLastDays(list);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("УС-000018"))));
        EXPECT_FALSE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("УС-001071"))));
        // Checks the firm of every row in the list, not just that the one known foreign document
        // is absent.
        for (int i = 0; i < list->table.recordCount(); ++i)
            EXPECT_EQ(list->table.fieldByName(QStringLiteral("firm_id"))->intAt(list->table.recordAt(i)), 1);
        EXPECT_TRUE(main.close());
    }
    // The same list is opened again under the suite's own login. Finding the draft there proves
    // that it exists and lies within the period, so its absence above comes from the restricted
    // login.
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocVMPlacing");
    showLastDays(list);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("УС-001071")))) << "others see it";
    EXPECT_TRUE(main.close());
    exec(QStringLiteral("delete from tbDocVMPlacing where docNo = 'УС-001071'"));
}
