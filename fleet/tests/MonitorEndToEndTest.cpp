// The machine monitor docked in the main window over zx-server. The demo's
// undeleted machines are 31-37 and 39-41 (38 is written off): 31 on line and
// working, 32 on line with its own error, 36 on line with another fault, 33
// off line and working, 35 off line with its own error and its power off, 39
// off line with another fault, 37 without a terminal or point, 34 without a
// terminal with an error left over; 40 (no terminal) and 41 (on line), one
// machine registered twice, stand at no point and work; the demo's other
// machines work as well. smirnov may see the machines of point 72
// only (31, 32 and 34) and may neither edit nor delete machines.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "core/wire/Request.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/fmMonitor.h"
#include "fleet/machine/fmVMSearch.h"
#include "framework/controls/DelayMaskEdit.h"
#include "framework/forms/fmCard.h"
#include "framework/base/Availability.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/Notification.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

ZX_SUITE_LABELS(MonitorEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The machines of the monitor's tree, by id.
QList<int> monitorVmIds(TDataSet& t)
{
    QList<int> ids;
    const TField* id = t.findField(QStringLiteral("id"));
    // Without the id field the loop does not run and the list is empty.
    for (int i = 0; id && i < t.recordCount(); ++i) {
        const QString key = QString::fromLatin1(id->textAt(t.recordAt(i)));
        // Points (p72) and subdivisions (s...) are rows of the same table, so only keys starting
        // with v are taken: "v31" gives 31.
        if (key.startsWith(u'v'))
            ids << key.mid(1).toInt();
    }
    // Sorted, so that comparisons do not depend on the order of the tree's rows.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A cell of the tree row with the key; "<none>" without such a row.
QString monitorCell(TDataSet& t, const QString& key, const char* field)
{
    const TField* id = t.findField(QStringLiteral("id"));
    const TField* f = t.findField(QLatin1String(field));
    for (int i = 0; id && f && i < t.recordCount(); ++i)
        if (QString::fromLatin1(id->textAt(t.recordAt(i))) == key)
            return f->isNullAt(t.recordAt(i)) ? QString() : f->valueAt(t.recordAt(i)).toString();
    // A null cell gives an empty text instead, so an expected "" also proves that the row and the
    // field exist.
    return QStringLiteral("<none>");
}

// The order is working, own error, other fault, off line and total, the same as in countersOf, so
// the two lists compare directly.
QStringList monitorCounters(const TfmMonitor& m)
{
    return {m.sbVM_ok->text(), m.sbVM_error->text(), m.sbVM_low_product->text(), m.sbVM_disconnected->text(),
            m.spVM_Total->text()};
}

} // namespace

// Changes machines and switches faults on: a server of its own.
class MonitorEndToEnd : public FleetSuite {
public:
    // The switch is needed by setFault, which the tests use to drop, delay or stall answers.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults")}); }

protected:
    void SetUp() override
    {
        // The short period is set before a test opens the main window, so the monitor docked there
        // makes its passes every 50 ms and the waits stay short.
        FleetSuite::SetUp();
        TfmMonitor::setRefreshPeriodMs(50);
        ASSERT_TRUE(logIn(other));
    }
    void TearDown() override
    {
        // This runs even when a test stopped at a failed ASSERT, so neither a fault nor the short
        // period is carried into the next test.
        setFault(QStringLiteral("clear"));
        TfmMonitor::setRefreshPeriodMs(3000);
        FleetSuite::TearDown();
    }

    // The server's fault control request, from another connection.
    void setFault(const QString& text)
    {
        TRequest* r = other.addRequest(65000);
        r->addParam(TJValue(text));
        other.execute(30);
    }
    // The monitor the main window docked at its start, once it shows its first load.
    static TfmMonitor* shownMonitor()
    {
        // Null comes back only when no monitor is docked. If the first load does not arrive in
        // time, the failure is recorded but the form is still returned, so a caller's ASSERT_TRUE
        // guards against a missing window, not a missing load.
        auto* m = qobject_cast<TfmMonitor*>(fmMonitor());
        EXPECT_TRUE(m);
        if (!m)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return m->handOvers() > 0; }, 20000));
        return m;
    }
    static void makeCurrent(TfmMonitor& m, const QString& key)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with the row that was
        // current before.
        ASSERT_TRUE(m.table.locate(QStringLiteral("id"), TJValue(key))) << key.toStdString();
    }
    // The undeleted machines the server holds, by id.
    QList<int> fleetIds()
    {
        // Read from the database and not from the monitor, so it is an independent measure of what
        // the tree should show. It is sorted like monitorVmIds, and an empty answer gives an empty
        // list.
        QList<int> ids;
        for (const QString& id : value(QStringLiteral("select list(id, ',') from tbVM where isDeleted = 0"))
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The counters over a fleet of total machines of which notWorking are
    // failing or off line: the machines the header names are as it says and
    // any other machine works.
    static QStringList countersOf(int total, int notWorking, int error, int lowProduct, int disconnected)
    {
        // notWorking is passed separately because one machine can count twice. At the start there
        // are 2 with their own error (32, 35), 3 with another fault (34, 36, 39) and 4 off line
        // (33, 35, 39, 15450). That makes 9, but 35 and 39 are in two groups, so 7 machines are
        // not working.
        return {QStringLiteral("- %1").arg(total - notWorking), QStringLiteral("- %1").arg(error),
                QStringLiteral("- %1").arg(lowProduct), QStringLiteral("- %1").arg(disconnected),
                QStringLiteral("Всего ТА - %1").arg(total)};
    }

    // The second connection: changes made through it reach the monitor as another user's would, by
    // way of its passes.
    TJClient other;
};

TEST_F(MonitorEndToEnd, DocksLeftWithTheTreeCountersAndMenuOfTheFleet)
{
    {
        // A monitor that has loaded nothing shows zeros and a question mark for the total. Its
        // scope ends before the main window docks a monitor of its own.
        TfmMonitor fresh(&admin);
        EXPECT_EQ(monitorCounters(fresh), QStringList({"- 0", "- 0", "- 0", "- 0", "Всего ТА - ?"}));
    }
    const QList<int> fleet = fleetIds();
    for (const int id : {31, 32, 33, 34, 35, 36, 37, 39, 40, 41, 61, 1061, 1062})
        EXPECT_TRUE(fleet.contains(id)) << id;
    EXPECT_FALSE(fleet.contains(38));
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnMonitor"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    EXPECT_EQ(main.splitter()->indexOf(m), 0) << "left of the documents";
    EXPECT_TRUE(m->btVM_ok->isChecked() && m->btVM_error->isChecked() && m->btVM_disconnected->isChecked()
                && m->btVM_low_product->isChecked() && m->btPoint->isChecked());
    EXPECT_FALSE(m->btSubdivision->isChecked());

    EXPECT_EQ(monitorVmIds(m->table), fleet);
    // Among machines with a terminal, on line and off line differ by one: 0 and 1 when working, 2
    // and 3 with an error of their own, 8 and 9 with another fault. Without a terminal it is 10,
    // or 11 when an error is left over.
    const std::map<int, int> icons = {{31, 0}, {32, 2}, {36, 8}, {33, 1}, {35, 3}, {39, 9}, {37, 10}, {34, 11},
                                      {40, 10}, {41, 0}, {61, 0}, {15450, 1}};
    for (const auto& [id, icon] : icons)
        EXPECT_EQ(monitorCell(m->table, QStringLiteral("v%1").arg(id), "image_index"), QString::number(icon)) << id;
    EXPECT_EQ(monitorCell(m->table, "v31", "parent_id"), "p72");
    EXPECT_EQ(monitorCell(m->table, "v33", "parent_id"), "p73");
    EXPECT_EQ(monitorCell(m->table, "v37", "parent_id"), "") << "a machine without a point stays at the top";
    EXPECT_EQ(monitorCell(m->table, "p72", "image_index"), "4");
    EXPECT_EQ(monitorCell(m->table, "v61", "parent_id"), "p73");
    // 61 works: a fifth machine in order; six of the header's machines fail or are off line,
    // and 15450, whose terminal has never reported, is off line too.
    EXPECT_EQ(monitorCounters(*m), countersOf(int(fleet.size()), 7, 2, 3, 4));

    // The tree: machines under their points, the powered-off one in red.
    const QModelIndex v31 = m->treeList->indexOfKey(TJValue(QStringLiteral("v31")));
    // The checks above read the table's rows; from here on the same links are checked in the view
    // built from them.
    ASSERT_TRUE(v31.isValid());
    EXPECT_EQ(m->treeList->keyOf(v31.parent()).toString(), "p72");
    EXPECT_FALSE(m->treeList->indexOfKey(TJValue(QStringLiteral("v37"))).parent().isValid());
    // The picture beside the name, the only column shown.
    const QModelIndex v31Name = v31.siblingAtColumn(m->treeList->columnOf(QStringLiteral("name")));
    EXPECT_FALSE(m->treeList->model()->data(v31Name, Qt::DecorationRole).value<QIcon>().isNull());
    // Asks the grid for the colour it would draw the cell with, so no painting or screen capture
    // is needed.
    const auto red = [&](const char* key) {
        return m->treeList->cellDrawArgs(m->treeList->indexOfKey(TJValue(QLatin1String(key)))).textColor
               == QColor(255, 0, 0);
    };
    EXPECT_TRUE(red("v35"));
    EXPECT_FALSE(red("v31"));

    // The menu of a machine: windows this version lacks are greyed.
    makeCurrent(*m, QStringLiteral("v31"));
    // The menu's items are set for the current row, so the row is chosen first and this is called
    // again after each move. The call prepares the menu without opening it.
    m->preparePmVM();
    EXPECT_TRUE(m->mnVMCard->isVisible() && m->mnVMCard->isEnabled());
    EXPECT_TRUE(m->mnPutToPoint->isVisible() && m->mnPutToPoint->isEnabled());
    EXPECT_TRUE(m->mnRemoveFromPoint->isVisible());
    EXPECT_FALSE(m->mnRemoveFromPoint->isEnabled());
    EXPECT_EQ(m->mnRemoveFromPoint->toolTip(), TAvailability::notImplementedTip());
    makeCurrent(*m, QStringLiteral("p72"));
    m->preparePmVM();
    EXPECT_FALSE(m->mnVMCard->isVisible());
    EXPECT_TRUE(m->mnPoint->isVisible() && m->mnPointAudit->isVisible());

    // A right click makes its row current and opens the menu; Enter opens
    // the machine's card.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QAbstractItemView* pane = m->treeList->pane(TGridPaneSide::Center);
    ASSERT_TRUE(pane);
    const QModelIndex v33 = m->treeList->indexOfKey(TJValue(QStringLiteral("v33")))
                                .siblingAtColumn(m->treeList->columnOf(QStringLiteral("name")));
    ASSERT_TRUE(v33.isValid());
    // A row under a collapsed parent has an empty rectangle. After expanding, the row must also be
    // scrolled into view, since the click below is aimed at the centre of its rectangle.
    m->btCollapse->trigger();
    EXPECT_TRUE(pane->visualRect(v33).isEmpty());
    m->btExpand->trigger();
    pane->scrollTo(v33);
    QCoreApplication::processEvents(); // the pane lays its rows out later
    QTest::mouseClick(pane->viewport(), Qt::RightButton, {}, pane->visualRect(v33).center());
    EXPECT_TRUE(m->pmVM->isVisible());
    EXPECT_EQ(m->currentText("id"), "v33");
    EXPECT_TRUE(m->mnRemoveFromPoint->isVisible());
    // An open popup menu takes the mouse and the keyboard, so it is closed before the hint and the
    // Enter key are tried.
    m->pmVM->close();
    // The hint: name and location on lines of their own.
    const QPoint at = pane->visualRect(v33).center();
    // Sent straight to the viewport, so the test does not depend on the delay before a hint. The
    // event needs the same point twice, in the viewport's and in the screen's coordinates.
    QHelpEvent tip(QEvent::ToolTip, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &tip);
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("ТА-33 Вода\nЗал ожидания"))) << QToolTip::text().toStdString();
    QToolTip::hideText();
    // Enter acts on the current row, which the right click moved from p72 to v33; hence the card
    // of machine 33.
    QTest::keyClick(pane, Qt::Key_Return);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiVMCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->table.fieldByName("id")->asInteger(), 33);
    card->close();

    // Its own close button closes it through the main window's command; the
    // buttons and the width come back with it.
    m->btVM_ok->setChecked(false);
    m->btSubdivision->setChecked(true);
    QList<int> sizes = main.splitter()->sizes();
    // The second pane takes the difference, so the sum does not change: 250 and 900 become 400 and
    // 750. It must be worked out before sizes[0] is overwritten.
    sizes[1] += sizes[0] - 400;
    sizes[0] = 400;
    main.splitter()->setSizes(sizes);
    m->ToolButton1->trigger();
    // The button's close ends some time after the click, so it is waited for. From here on m
    // points to the closed form and must not be used until it is assigned again.
    EXPECT_TRUE(QTest::qWaitFor([] { return fmMonitor() == nullptr; }, 10000));
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    m = shownMonitor();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->btVM_ok->isChecked());
    EXPECT_TRUE(m->btSubdivision->isChecked());
    EXPECT_NEAR(main.splitter()->sizes().value(0), 400, 8) << "the splitter rounds its shares";
    // 15450's terminal has never reported: off line by its icon.
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{32, 33, 34, 35, 36, 39, 15450}));
    // The buttons' state outlives the window, as the reopening has just shown, so the usual state
    // is put back before closing.
    m->btVM_ok->setChecked(true);
    m->btSubdivision->setChecked(false);
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, AChangeFromAnotherConnectionShowsAfterTheNextPassKeepingTheCurrentRow)
{
    const int total = int(fleetIds().size());
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    makeCurrent(*m, QStringLiteral("v33"));
    // Taken before the update: the count must grow by exactly one although many passes run
    // meanwhile, so a pass that finds nothing new loads nothing.
    const int loads = m->refreshThread()->loads();
    // A description without the machine's own error flag counts as another fault: the icon goes
    // from 0 to 8, the machines not working from 7 to 8 and the other faults from 3 to 4.
    RunSQL(other, "update tbVM set err_descr = 'Заканчиваются стаканчики', has_vm_error = 0 where id = 31");
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "8"; }, 10000));
    EXPECT_EQ(m->refreshThread()->loads(), loads + 1);
    EXPECT_EQ(m->currentText("id"), "v33") << "the current row survives the hand-over";
    EXPECT_EQ(monitorCounters(*m), countersOf(total, 8, 2, 4, 4));

    RunSQL(other, "update tbVM set err_descr = null where id = 31");
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "0"; }, 10000));
    EXPECT_TRUE(main.close());
}

// A change to a terminal alone, written by another connection as the
// server's own work writes it, reaches the machine's row as well.
TEST_F(MonitorEndToEnd, ATerminalThatLostItsLinkElsewhereShowsAfterTheNextPass)
{
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    // The wait below proves a change only if the machine starts as working and on line.
    ASSERT_EQ(monitorCell(m->table, "v31", "image_index"), "0");
    const QString terminal = FirstRowText(other, "select terminal_id from tbVM where id = 31");
    // The old time is kept as text, with the word null standing for an empty column, so that the
    // row can be put back as it was.
    const QString since = FirstRowText(other, QStringLiteral("select coalesce(cast(disconnection_tm as varchar(30)), "
                                                             "'null') from tbTerminal where id = %1")
                                                  .arg(terminal));
    RunSQL(other, QStringLiteral("update tbTerminal set isConnected = 0, disconnection_tm = current_timestamp "
                                 "where id = %1")
                      .arg(terminal));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "1"; }, 10000));
    EXPECT_FALSE(monitorCell(m->table, "v31", "disconnection_tm").isEmpty());

    // The word null goes into the statement bare, while a time is put in quotes; quoting both
    // would send 'null' as a text instead of clearing the column.
    RunSQL(other, QStringLiteral("update tbTerminal set isConnected = 1, disconnection_tm = %1 where id = %2")
                      .arg(since == QLatin1String("null") ? since : QLatin1Char('\'') + since + QLatin1Char('\''))
                      .arg(terminal));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "0"; }, 10000));
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, IdlePassesAskOnlyTheVersionsAndFilterButtonsReloadByThemselves)
{
    const int total = int(fleetIds().size());
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    TRefreshThread* thread = m->refreshThread();
    const int loads = thread->loads();
    const int handOvers = m->handOvers();
    int asked = thread->versionRequests();
    // Three more requests show that passes have really run, so the unchanged counts below mean
    // idle passes and not a thread that stands still.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->versionRequests() >= asked + 3; }, 10000));
    EXPECT_EQ(thread->loads(), loads);
    EXPECT_EQ(m->handOvers(), handOvers);

    // A counter shows its machines alone, at once, on the main connection.
    m->sbVM_error->click();
    EXPECT_FALSE(m->btVM_ok->isChecked());
    EXPECT_TRUE(m->btVM_error->isChecked());
    // Machine 35 is off line with an error of its own, so it shows under this filter and again
    // under the off line one below.
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{32, 35}));
    EXPECT_EQ(monitorCounters(*m), countersOf(total, 7, 2, 3, 4)) << "the counters count every machine";
    // The click reloaded the tree without the thread, whose count of loads stays as it was at the
    // start. Waiting for more passes shows that they do not load again after it, nor bring back
    // the machines filtered out.
    asked = thread->versionRequests();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->versionRequests() >= asked + 3; }, 10000));
    EXPECT_EQ(thread->loads(), loads) << "unchanged data versions never reload";
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{32, 35}));

    // Releasing the only pressed state passes on to the next one.
    m->btVM_error->trigger();
    EXPECT_TRUE(m->btVM_disconnected->isChecked());
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{33, 35, 39, 15450}));
    m->spVM_Total->click();
    EXPECT_EQ(monitorVmIds(m->table).size(), total);

    // Both shapes: subdivisions above points.
    m->btSubdivision->trigger();
    const QString point = monitorCell(m->table, "v31", "parent_id");
    // The point is still the machine's direct parent; the subdivision appears one level higher, as
    // the parent of the point.
    EXPECT_EQ(point, "p72");
    EXPECT_TRUE(monitorCell(m->table, point, "parent_id").startsWith(u's'));
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, ADroppedOrDelayedVersionRequestKeepsTheTreeAndTheNextPassRecovers)
{
    const int total = int(fleetIds().size());
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    struct Case {
        const char* fault;
        const char* errDescr;
        const char* icon;
        int passes; // the dropped pass shows nothing, the next one does
    };
    // The order matters: the first case gives machine 31 a fault and the second takes it away
    // again, so each starts from the other icon and the last leaves the machine working.
    for (const Case& c : {Case{"drop,kind=56,times=1", "'Нет воды'", "8", 2},
                          Case{"delay=300,kind=56,times=2", "null", "0", 1}}) {
        SCOPED_TRACE(c.fault);
        setFault(QLatin1String(c.fault));
        // Counted once the fault is on and before the change is written, so that the passes needed
        // to show the change can be compared with c.passes.
        const int asked = m->refreshThread()->versionRequests();
        RunSQL(other, QStringLiteral("update tbVM set err_descr = %1 where id = 31").arg(QString::fromUtf8(c.errDescr)));
        // Keeps the lowest number of machines seen at any poll, so a tree emptied only for a
        // moment while the answer is missing is noticed too.
        int fewest = 100;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                fewest = std::min(fewest, int(monitorVmIds(m->table).size()));
                return monitorCell(m->table, "v31", "image_index") == QLatin1String(c.icon);
            },
            15000));
        EXPECT_EQ(fewest, total) << "the tree stays whole meanwhile";
        // With the first request dropped, the change can show no earlier than the second pass; a
        // delayed request still brings it by itself.
        EXPECT_GE(m->refreshThread()->versionRequests(), asked + c.passes);
        EXPECT_EQ(m->spVM_Total->text(), QStringLiteral("Всего ТА - %1").arg(total));
    }
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, AResultRefusedDuringAManualRefreshIsLoadedAgainByTheNextPass)
{
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    TRefreshThread* thread = m->refreshThread();
    // The next version request waits long enough for the change and for the
    // monitor to start a refresh of its own.
    setFault(QStringLiteral("delay=600,kind=56,times=1"));
    const int asked = thread->versionRequests();
    // The delayed request must be on its way before the update and the flag are set; otherwise an
    // earlier pass could take the change in while the monitor still accepts results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->versionRequests() > asked; }, 10000));
    RunSQL(other, "update tbVM set err_descr = 'Нет сиропа' where id = 31");
    // Set by hand to stand for a manual refresh in progress. A result the thread brings meanwhile
    // is refused and counted, and the tree keeps its old icon.
    m->refreshing = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->refusedHandOvers() > 0; }, 10000));
    EXPECT_EQ(monitorCell(m->table, "v31", "image_index"), "0");
    // Had the thread remembered the versions of the refused result, the next pass would find
    // nothing new and the icon would stay at 0.
    m->refreshing = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "8"; }, 10000))
        << "the versions of a refused result are not kept";
    RunSQL(other, "update tbVM set err_descr = null where id = 31");
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "0"; }, 10000));
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, ClosingEndsAtOnceWhateverTheThreadIsDoing)
{
    TfmMain main(context);
    main.show();
    QAction* command = main.mainMenu()->item(QStringLiteral("mnMonitor"));
    ASSERT_TRUE(shownMonitor());

    // A pass stalled in the middle of its answer.
    setFault(QStringLiteral("stall=0,kind=56"));
    TRefreshThread* thread = qobject_cast<TfmMonitor*>(fmMonitor())->refreshThread();
    const int asked = thread->versionRequests();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->versionRequests() > asked; }, 10000));
    // The request has been counted; the pause gives the thread time to settle into waiting for the
    // stalled answer, so the close meets it there.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    // The command is a toggle: it closes the docked monitor here and opens and closes one in each
    // round below. The close is complete when trigger returns, so fmMonitor() is checked without a
    // wait.
    command->trigger();
    EXPECT_EQ(fmMonitor(), nullptr);
    EXPECT_LT(clock.elapsed(), 5000);
    // Cleared before the monitor is opened again, or the passes of the new one would stall as
    // well.
    setFault(QStringLiteral("clear"));

    // Passes back to back: the close meets the thread in any of its steps,
    // synchronised calls included.
    TfmMonitor::setRefreshPeriodMs(1);
    // The pause grows from 0 to 80 ms in steps of 20, so the first round closes the monitor right
    // after opening it and later ones meet a thread that has gone further.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        command->trigger();
        // shownMonitor is not used here, since it would wait for the first load and the early
        // closes would no longer be tested.
        auto* m = qobject_cast<TfmMonitor*>(fmMonitor());
        ASSERT_TRUE(m);
        QTest::qWait(20 * round);
        clock.restart();
        command->trigger();
        EXPECT_EQ(fmMonitor(), nullptr);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, ARestrictedUserSeesOnlyHisMachinesInTreeAndCounters)
{
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    // The window is built on smirnov's own context, so the monitor loads with his rights and not
    // the administrator's.
    TfmMain main(smirnov->context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{31, 32, 34}));
    // Of his three machines 31 works, 32 has its own error and 34 another fault; none is off line.
    // Machines hidden from him must not show in the total either.
    EXPECT_EQ(monitorCounters(*m), QStringList({"- 1", "- 1", "- 1", "- 0", "Всего ТА - 3"}));
    // A refresh by hand must not show more than the thread's load did.
    m->btRefresh->trigger();
    EXPECT_EQ(monitorVmIds(m->table), (QList<int>{31, 32, 34}));
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, DeleteAndMarkAskFirstAndNeedTheMachineRights)
{
    // Machines made for this test, so that deleting and marking leave the demo's own alone. Both
    // stand at point 72.
    RunSQL(other, "insert into tbVM (id, name, point_id, firm_id) values (90, 'ТА-90 Тест', 72, 1)");
    RunSQL(other, "insert into tbVM (id, name, point_id, firm_id) values (91, 'ТА-91 Тест', 72, 1)");
    {
        // This window lives in a block of its own, so its monitor is gone before the second user's
        // window docks another; fmMonitor() gives a single one.
        TfmMain main(context);
        main.show();
        TfmMonitor* m = shownMonitor();
        ASSERT_TRUE(m);
        // 91 was inserted after 90, so once it shows, 90 is in the tree too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitorVmIds(m->table).contains(91); }, 10000));

        makeCurrent(*m, QStringLiteral("v90"));
        // The answer is set before the click, because the question is asked and answered inside
        // the call.
        prompt.answer(idNo);
        m->mnDeleteVMClick();
        EXPECT_EQ(prompt.lastQuestion().text, "Удалить торговый автомат \"ТА-90 Тест\"?");
        EXPECT_EQ(value("select count(*) from tbVM where id = 90"), "1") << "No deletes nothing";
        prompt.answer(idYes);
        m->mnDeleteVMClick();
        EXPECT_EQ(value("select count(*) from tbVM where id = 90"), "0");
        EXPECT_FALSE(monitorVmIds(m->table).contains(90)) << "refreshed at once";

        makeCurrent(*m, QStringLiteral("v91"));
        prompt.answer(idYes);
        m->mnMarkVMasDeletedClick();
        EXPECT_EQ(prompt.lastQuestion().text, "Пометить на удаление торговый автомат \"ТА-91 Тест\"?");
        // Marking keeps the row and writes the machine's own id into isDeleted, not 1. A value of
        // 0 means not deleted, which is what fleetIds selects by.
        EXPECT_EQ(value("select isDeleted from tbVM where id = 91"), "91");
        EXPECT_FALSE(monitorVmIds(m->table).contains(91));
        EXPECT_TRUE(main.close());
    }

    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    const QString refused = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");
    // Machine 31 is one he can see, so the refusal comes from the missing right to delete and not
    // from a missing row.
    makeCurrent(*m, QStringLiteral("v31"));
    // Answering Yes rules out the question as the reason why nothing is deleted.
    prompt.answer(idYes);
    EXPECT_EQ(errorOf([&] { m->mnDeleteVMClick(); }), refused);
    prompt.answer(idYes);
    EXPECT_EQ(errorOf([&] { m->mnMarkVMasDeletedClick(); }), refused);
    EXPECT_EQ(value("select isDeleted from tbVM where id = 31"), "0");
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, AuditsAreRequestedAfterTheirQuestionAndQueuedOnlyWithTheSettingOn)
{
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    ASSERT_TRUE(main.notification());
    TfmManager* manager = TFmInterface::fmManager();
    const QString pointName = value("select name from tbPoint where id = 72");
    // Asks the database anew on each call, so it gives the state after the click just made.
    const auto requested = [&] { return value("select count(*) from tbSimVm where auditRequestTime is not null"); };
    RunSQL(other, "update tbSimVm set auditRequestTime = null");

    // With a machine current, the audit is for the whole point it stands at: the question names
    // point 72, not machine 31.
    makeCurrent(*m, QStringLiteral("v31"));
    prompt.answer(idCancel);
    m->mnPointAuditClick();
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Будут запрошены файлы аудита со всех автоматов торговой точки \"%1\".").arg(pointName));
    EXPECT_EQ(requested(), "0") << "Cancel sends nothing";

    // Off comes before on: an entry queued with the setting on could still be there and spoil the
    // check that nothing is queued with it off.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        manager->putValue(QString(), QString(), QStringLiteral("screen_notification_vm_audit"), on);
        RunSQL(other, "update tbSimVm set auditRequestTime = null");
        makeCurrent(*m, QStringLiteral("p72"));
        prompt.answer(idOk);
        m->mnPointAuditClick();
        // The request goes out whatever the setting is; only the entry in the notification window
        // depends on it.
        EXPECT_NE(requested(), "0");
        EXPECT_EQ(main.notification()->isQueued(TNotificationKind::PointAudit, 72), on);

        // Cleared again, so that the next count can come only from the audit of all machines and
        // not from the point's.
        RunSQL(other, "update tbSimVm set auditRequestTime = null");
        prompt.answer(idOk);
        m->mnTotalAuditClick();
        EXPECT_EQ(prompt.lastQuestion().text, "Будут запрошены файлы аудита со всех автоматов.");
        EXPECT_NE(requested(), "0");
        EXPECT_EQ(main.notification()->isQueued(TNotificationKind::TotalAudit), on);
    }
    manager->putValue(QString(), QString(), QStringLiteral("screen_notification_vm_audit"), true);
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, ARebootedTerminalShowsItsMachineDisconnectedUntilTheTerminalIsBack)
{
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    ASSERT_EQ(monitorCell(m->table, "v31", "image_index"), "0");
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    // Two answers are set ahead because two prompts come up during the one action; the text
    // checked below is that of the second.
    prompt.answer({idOk, idOk});
    fi("fiVMCard")->doActionClick(card, QString(), QStringLiteral("Перезагрузить терминал"));
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Терминал перезагружается."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "1"; }, 10000));
    EXPECT_FALSE(monitorCell(m->table, "v31", "disconnection_tm").isEmpty());

    // The step comes after the machine has been seen off line; made earlier, it could bring the
    // terminal back before any pass had shown the loss.
    EXPECT_EQ(StepServerDevices(other), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorCell(m->table, "v31", "image_index") == "0"; }, 10000));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(MonitorEndToEnd, TheSearchPutsTheTreeOnTheChosenMachineAndOpensItsCard)
{
    TfmMain main(context);
    main.show();
    TfmMonitor* m = shownMonitor();
    ASSERT_TRUE(m);
    // The search must move the current row to v33, so the test starts on another one.
    makeCurrent(*m, QStringLiteral("v31"));
    bool chosen = false;
    // btSearchClick does not return while its modal dialog is open, so the typing is queued
    // beforehand and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* search = qobject_cast<TfmVMSearch*>(QApplication::activeModalWidget());
        ASSERT_TRUE(search);
        // The dialog's list loads after it opens; there is nothing to narrow down until its table
        // is active.
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->table.active(); }, 10000));
        // Cyrillic letters have no key code of their own in Qt's test functions, so each is sent
        // as text with an unknown key. The word leaves only ТА-33.
        for (const QChar ch : QStringLiteral("Вода"))
            QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(search->edSearch), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Enter with a single machine left takes it.
        QTest::keyClick(static_cast<QWidget*>(search->edSearch), Qt::Key_Return);
        // Read before the reject below, which would replace the result. A dialog still open at
        // this point has to be closed, or btSearchClick would never return and the test would
        // hang.
        chosen = search->result() == QDialog::Accepted;
        if (search->isVisible())
            search->reject();
    });
    m->btSearchClick();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(m->currentText("id"), "v33");
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiVMCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "id"), QStringLiteral("33"));
    card->close();
    EXPECT_TRUE(main.close());
}
