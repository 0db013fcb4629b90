// The machine register and card on zx-server. The demo's undeleted machines
// show the eight states once each: 31 on line and working, 32 on line with
// its own error, 36 on line with another fault, 33 off line and working, 35
// off line with its own error (and its payment systems powered off), 39 off
// line with another fault, 37 without a terminal and working, 34 without a
// terminal with an error left over. 40 (no terminal) and 41 (on line) are one
// machine recorded twice. smirnov may see the machines of point 72 only (31,
// 32 and 34).

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/VMInterfaces.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

// Opens the machine list and card against a running zx-server and compares what they show with
// what the server's tables hold. Each test makes a main window on a user's context, opens a form
// through its registered interface, acts on it, and closes both at the end. Changes reach the
// server either through the card, as a user makes them, or by direct SQL behind the card's back;
// the card then has to read its state again to show them. The tests share one server, and those
// that read the demo's faults stand before the one that clears the fault of machine 32.
ZX_SUITE_LABELS(VMEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// Saves machines and changes their state: a server of its own, whose
// devices the tests step and whose record they read.
class VMEndToEnd : public FleetSuite {
public:
    // googletest calls this once before the suite's first test and not before each one, so what a
    // test changes on the server can still be there for the next.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The card's handler of its header buttons, as a click of button n of the
    // row runs it.
    static void clickRowButton(TfmCard& card, const char* field, int n)
    {
        // The handler is called directly with the card, its table, the field's name and the
        // button's index; no mouse event passes through the inspector, so the row need not be
        // scrolled into view.
        TFmButtonColumnArgs a{&card, &card.table, QLatin1String(field), n};
        fi("fiVMCard")->OnButtonColumnClick(a);
    }
};

// ---- The list

TEST_F(VMEndToEnd, TheListShowsEachMachinesStateAndMarksPoweredOffAndFailingRows)
{
    TfmMain main(context);
    main.show();
    // The list is opened through the menu, as a user does it, so the item has to exist and be
    // enabled before it is triggered.
    QAction* item = main.mainMenu()->item(QStringLiteral("mnVM"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    EXPECT_FALSE(main.mainMenu()->item(QStringLiteral("mnVMStgTempl"))->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiVM"));
    ASSERT_TRUE(list);
    // The form exists before its data does. qWaitFor keeps events running while it waits, so the
    // load can finish; the open table and the end of the first load are both required before rows
    // are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Торговые автоматы"));

    // The state number combines fault and connection: 0 and 1 are working on and off line, 2 and 3
    // the machine's own error on and off line, 4 and 5 another fault on and off line, 6 and 7 no
    // terminal, working or with an error. So 35, off line with its own error, is 3. The second row
    // adds machines that repeat states 0 and 6.
    const std::map<int, int> states = {{31, 0}, {33, 1}, {32, 2}, {35, 3}, {36, 4}, {39, 5}, {37, 6}, {34, 7},
                                         {40, 6}, {41, 0}, {61, 0}, {1061, 6}, {1062, 6}};
    // Every undeleted machine on the server, the ones above among them.
    QList<int> expected;
    // The ids are asked of the server rather than written here, so machines beyond the map do not
    // break the comparison. The query gives the joined ids no order, hence the sort below; an
    // empty answer splits into an empty list.
    for (const QString& id : value(QStringLiteral("select list(id, ',') from tbVM where isDeleted = 0"))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts))
        expected << id.toInt();
    std::sort(expected.begin(), expected.end());
    for (const auto& [id, state] : states)
        EXPECT_TRUE(expected.contains(id)) << id;
    EXPECT_EQ(VmIdsOf(list->table), expected);
    EXPECT_FALSE(VmIdsOf(list->table).contains(38)) << "the written-off machine stays out";

    GridView* grid = list->grid;
    const int name = grid->columnOf(QStringLiteral("name"));
    const int serial = grid->columnOf(QStringLiteral("serialNumber"));
    ASSERT_GE(name, 0);
    for (const auto& [id, state] : states) {
        SCOPED_TRACE(id);
        // Moves the table's current record to the machine, on which both the cell text and the
        // record number below depend.
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
        EXPECT_EQ(CellText(list->table, "vm_state_image"), QString::number(state));
        // Records count from 1 and model rows from 0: a machine found as record 1 is drawn in row
        // 0.
        const int row = list->table.recNo() - 1;
        // The focus sits on the name: the serial number shows the row's colours.
        QStyleOptionViewItem option;
        // A column without a delegate of its own is drawn by the grid's, so the colours are asked
        // of whichever one paints the serial number.
        TGridItemDelegate* d = grid->columnDelegate(serial) ? grid->columnDelegate(serial) : grid->itemDelegate();
        const TGridCellDrawArgs args = d->drawArgs(option, grid->model()->index(row, serial));
        const bool poweredOff = id == 35;
        // These are the machines of states 2, 3, 4, 5 and 7. 35 belongs to both groups and so gets
        // red text on the pink background, while 34 has the background alone.
        const bool failing = id == 32 || id == 34 || id == 35 || id == 36 || id == 39;
        // Comparing two booleans checks both directions: a marked row must have the colour, and an
        // unmarked row must not.
        EXPECT_EQ(args.textColor == QColor(255, 0, 0), poweredOff);
        EXPECT_EQ(args.background == QColor(255, 238, 238), failing);
    }
    auto* pictures = qobject_cast<TImageDelegate*>(grid->columnDelegate(grid->columnOf(QStringLiteral("vm_state_image"))));
    ASSERT_TRUE(pictures) << "the state column shows pictures";
    // One picture for each state number, 0 to 7.
    EXPECT_EQ(pictures->images().size(), 8);
    EXPECT_FALSE(pictures->showDescription()) << "pictures without their digits";
    EXPECT_TRUE(main.close());
}

TEST_F(VMEndToEnd, ARestrictedOperatorSeesOnlyHisMachinesInListAndCard)
{
    // The login owns the context that the main window works with. It is declared first and
    // therefore destroyed last, after the window that uses it.
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openLoadedList("fiVM");
    ASSERT_TRUE(list);
    EXPECT_EQ(VmIdsOf(list->table), (QList<int>{31, 32, 34}));
    for (const auto& [key, shown] : {std::pair{"31", true}, {"33", false}}) {
        SCOPED_TRACE(key);
        fi("fiVMCard")->open({}, QLatin1String(key), false);
        // A QPointer turns null when its form is deleted. That makes a card which does not stay
        // open, as expected for 33, something the test can observe without touching a dead object.
        QPointer<TfmCard> card = lastForm<TfmCard>(fi("fiVMCard"));
        // Ends in either of two ways: the card has loaded, or it is gone. Waiting for the load
        // alone would dereference a null pointer in the case of 33.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card || !card->firstLoad; }, 20000));
        EXPECT_EQ(bool(card), shown);
        if (card)
            card->close();
    }
    EXPECT_TRUE(main.close());
}

// The list's other row filter: petrova keeps the books of the first firm
// only and sees the machines standing at its points (the firm of a machine's
// point's subdivision), none of the second firm's and none at no point.
TEST_F(VMEndToEnd, AUserOfOneFirmSeesOnlyTheMachinesAtItsPointsInTheList)
{
    // Works out the expected machines by SQL, independently of the list. The inner joins drop a
    // machine without a point, since a null point_id matches no row, so it counts for neither
    // firm.
    const auto idsOf = [&](const char* firm) {
        QList<int> ids;
        for (const QString& id :
             value(QStringLiteral("select list(v.id, ',') from tbVM v join tbPoint p on p.id = v.point_id join "
                                  "tbSubdivision s on s.id = p.subdivision_id where v.isDeleted = 0 and s.firm_id = %1")
                       .arg(QLatin1String(firm)))
                 .split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QList<int> firstFirm = idsOf("1");
    // With an empty expectation an empty list would pass, and without machines of the second firm
    // there would be nothing for the filter to hide. Both are ruled out before the login.
    ASSERT_FALSE(firstFirm.isEmpty());
    ASSERT_FALSE(idsOf("2").isEmpty());
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiVM");
    ASSERT_TRUE(list);
    EXPECT_EQ(VmIdsOf(list->table), firstFirm);
    EXPECT_TRUE(main.close());
}

// ---- The card

TEST_F(VMEndToEnd, ANewMachineTakesProtocolThreeAndAsksForModelAndSerialNumber)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "vmProtocol_id"), QStringLiteral("3"));
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    for (const char* field : {"vmModel", "serialNumber"})
        EXPECT_TRUE(rows->isRequiredEmpty(rows->rowByFieldName(QLatin1String(field)))) << field;
    // Nothing to save yet: the acquiring contracts wait for the machine.
    EXPECT_EQ(errorOf([&] { clickRowButton(*card, "bankAcquiringContract", 0); }),
              QStringLiteral("Необходимо сохранить изменения в карточке торгового автомата."));

    setField(card->table, "name", TJValue(QStringLiteral("ТА-40 Кофе")));
    // The stored column is vmModel_id, but the row marked as required is vmModel, the name shown.
    // Both are set, so that the required row is filled and the right model is saved.
    setField(card->table, "vmModel_id", TJValue(7));
    setField(card->table, "vmModel", TJValue(QStringLiteral("BVM 972")));
    setField(card->table, "serialNumber", TJValue(QStringLiteral("SN-0040")));
    EXPECT_FALSE(rows->isRequiredEmpty(rows->rowByFieldName(QStringLiteral("serialNumber"))));
    card->apply(true);
    // The test does not choose the new machine's id, so it finds the row by the serial number it
    // has just entered.
    const QString id = value(QStringLiteral("select id from tbVM where serialNumber = 'SN-0040'"));
    // value() answers with this text when the query finds nothing. Stopping here keeps it out of
    // the SQL that the id is appended to below.
    ASSERT_NE(id, QStringLiteral("<no row>"));
    // Protocol 3 is the default seen above and 7 the model set; the recycler flag was never
    // touched and is stored as 0.
    EXPECT_EQ(value(QStringLiteral("select vmProtocol_id, hasRecycler, vmModel_id from tbVM where id = ") + id),
              QStringLiteral("3 0 7"));
    // After the save the card's own table carries the id under which the server stored the
    // machine.
    EXPECT_EQ(CellText(card->table, "id"), id);
    EXPECT_EQ(CellText(card->table, "vmModel"), QStringLiteral("BVM 972"));
    // No terminal: no connection line, and the software line says so.
    EXPECT_EQ(CellText(card->table, "terminal_status"), QString());
    EXPECT_EQ(CellText(card->table, "terminal_software_version_"), QStringLiteral(" (обновление отключено)"));
    // Only the fixed beginning is compared: it is 18 characters long with its closing space, and
    // the text after it is left open.
    EXPECT_EQ(CellText(card->table, "vm_status").left(18), QStringLiteral("Рабочее состояние "));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMEndToEnd, TheCardComputesItsStateLinesAndDrawsFaultsRed)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* key;
        const char* terminalStatusStart;
        const char* boardSoftware;
        bool statusRed, terminalRed;
    };
    // The two lines redden independently. 31 has neither fault; 35 has an error and is off line,
    // so both lines are red; 32 has an error but is connected, so its state line alone is red.
    for (const Case& c : {Case{"31", "Подключен к серверу ", "1.12 (автоматическая установка последней версии)", false,
                               false},
                          Case{"35", "Отключен от сервера ", "5.01 (автоматическая установка последней версии)", true,
                               true},
                          Case{"32", "Подключен к серверу ", "5.03 (обновление отключено)", true, false}}) {
        SCOPED_TRACE(c.key);
        TfmCard* card = openCard("fiVMCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        EXPECT_TRUE(CellText(card->table, "terminal_status").startsWith(QString::fromUtf8(c.terminalStatusStart)));
        EXPECT_EQ(CellText(card->table, "bc_pm_software_version_"), QString::fromUtf8(c.boardSoftware));
        const QString error = CellText(card->table, "err_descr");
        if (c.statusRed) {
            // A machine with an error shows the error's own text in the state line, followed by a
            // bracket, in place of the working state.
            EXPECT_TRUE(CellText(card->table, "vm_status").startsWith(error + QStringLiteral(" (")));
        }
        TInspectorModel* rows = card->cardEdit->inspectorModel();
        const auto colour = [&](const char* field) {
            const int row = rows->rowByFieldName(QLatin1String(field));
            QStyleOptionViewItem option;
            // Asks the row's delegate for the arguments it would paint the value cell with, so the
            // colour is checked without reading pixels.
            return card->cardEdit->rowDelegate(row)->drawArgs(option, rows->index(row, TInspectorModel::ValueColumn))
                .textColor;
        };
        EXPECT_EQ(colour("vm_status") == QColor(255, 0, 0), c.statusRed);
        EXPECT_EQ(colour("terminal_status") == QColor(255, 0, 0), c.terminalRed);
        EXPECT_TRUE(card->findFrameByPage(TVMInterfaces::pageOther()));
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// Clicks the same button twice, first refusing and then confirming, and reads the server after
// each click: the refusal must leave terminal 302 bound.
TEST_F(VMEndToEnd, UnbindingTheTerminalClearsItsFieldsOnTheServerOnlyAfterOk)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("32"));
    ASSERT_TRUE(card);
    // The answer has to be set before the click, because the question is asked while the handler
    // runs.
    prompt.answer(idCancel);
    clickRowButton(*card, "terminal_status", 1);
    EXPECT_EQ(value(QStringLiteral("select terminal_id from tbVM where id = 32")), QStringLiteral("302"));

    prompt.answer(idOk);
    clickRowButton(*card, "terminal_status", 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Привязка торгового автомата к терминалу будет отменена."));
    // coalesce makes nulls visible in the joined text: a null terminal, error text, error flag and
    // code list come out as 0, -, -1 and -. Unbinding thus also removes the error left by the
    // terminal's machine state.
    EXPECT_EQ(value(QStringLiteral("select coalesce(terminal_id, 0) t, coalesce(err_descr, '-') e, "
                                   "coalesce(has_vm_error, -1) h, coalesce(eva_err_codes, '-') c from tbVM where id = 32")),
              QStringLiteral("0 - -1 -"));
    // The card shows the machine's new state without anything to save.
    EXPECT_EQ(CellText(card->table, "err_descr"), QStringLiteral("null"));
    EXPECT_FALSE(card->hasChanges());
    // Earlier questions stay in the list, so closing is checked by comparing its length before and
    // after.
    const int asked = int(prompt.questions().size());
    card->close();
    EXPECT_EQ(int(prompt.questions().size()), asked) << "closing asks nothing";
    EXPECT_TRUE(main.close());
}

// Changes the server's rows while the card is open and refreshes the card twice: once with nothing
// being edited, and once in the middle of an edit.
TEST_F(VMEndToEnd, TheStateReadAgainShowsTheServersChangeAndLeavesNothingToSave)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    exec(QStringLiteral("update tbVM set err_descr = 'Нет стаканчиков', has_vm_error = 1 where id = 31"));
    exec(QStringLiteral("update tbTerminal set isConnected = 0, disconnection_tm = current_timestamp where id = 301"));
    refreshVmCardState(*card);
    EXPECT_TRUE(CellText(card->table, "vm_status").startsWith(QStringLiteral("Нет стаканчиков (")));
    EXPECT_TRUE(CellText(card->table, "terminal_status").startsWith(QStringLiteral("Отключен от сервера ")));
    EXPECT_FALSE(card->hasChanges());

    // While the user edits, the new state joins his changes.
    setField(card->table, "note", TJValue(QStringLiteral("Проверить стаканодержатель")));
    exec(QStringLiteral("update tbVM set err_descr = null, has_vm_error = 0 where id = 31"));
    refreshVmCardState(*card);
    // The refresh writes the new state into the edit under way. Were it to end or reload that
    // edit, the note typed above would be lost.
    EXPECT_TRUE(card->table.isEditing());
    EXPECT_EQ(CellText(card->table, "err_descr"), QStringLiteral("null"));
    EXPECT_EQ(CellText(card->table, "note"), QStringLiteral("Проверить стаканодержатель"));
    // Drops the note and the state merged into the edit, so the card has no changes when it
    // closes. The terminal is then put back on line, as the test found it.
    card->table.cancel();
    exec(QStringLiteral("update tbTerminal set isConnected = 1 where id = 301"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMEndToEnd, AnotherModelWithAnotherEvaDtsCodeIsWarnedAboutAndStays)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* key;
        int model;
        bool warned;
    };
    // 32 (protocol 3) has model 6 "FBOX"; 31 speaks protocol 1.
    for (const Case& c : {Case{"32", 5, true}, Case{"32", 6, false}, Case{"31", 7, false}}) {
        SCOPED_TRACE(c.key);
        TfmCard* card = openCard("fiVMCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        const int before = int(prompt.questions().size());
        // Changed to the model of the case after a change to model 6, so
        // that the case's own change is the one that counts.
        setField(card->table, "vmModel_id", TJValue(6));
        const int afterSame = int(prompt.questions().size());
        setField(card->table, "vmModel_id", TJValue(c.model));
        // Counts only questions asked since the change to model 6. For 32 and model 5 the list
        // grows by the warning; in the other two cases it keeps its length.
        const bool warned = int(prompt.questions().size()) > afterSame;
        EXPECT_EQ(warned, c.warned);
        if (warned) {
            // An Info prompt offers no choice, which fits the check below that the new model stays
            // in the field.
            EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
            EXPECT_EQ(prompt.lastQuestion().text,
                      QStringLiteral("Предупреждение: код EVA-DTS выбранной модели ТА \r\n   'KIKKO'\r\n отличается от "
                                     "кода установленной ранее модели \r\n   'FBOX'."));
        }
        EXPECT_EQ(CellText(card->table, "vmModel_id"), QString::number(c.model)) << "the new model stays";
        // The preparatory change to model 6 must itself stay silent, otherwise the count taken
        // after it would hide a warning.
        EXPECT_EQ(afterSame, before);
        // Nothing is saved, so the second case opens 32 with its stored model again.
        card->table.cancel();
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// ---- Commands to the devices

TEST_F(VMEndToEnd, TheTerminalRebootedFromTheCardIsOffLineUntilTheDevicesAct)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    ServerCalls(admin, true);
    prompt.answer(idOk);
    fi("fiVMCard")->doActionClick(card, QString(), QStringLiteral("Перезагрузить терминал"));
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Терминал перезагружается."));
    // The card read its state again after the command: the terminal is down.
    EXPECT_TRUE(CellText(card->table, "terminal_status").startsWith(QStringLiteral("Отключен от сервера ")))
        << CellText(card->table, "terminal_status").toStdString();
    QStringList kernelCalls;
    // A recorded line starts with a number and a colon. "1008: 301" yields 1008 and is kept;
    // numbers below 1001 are passed over, as is a line without a leading number, for which toInt
    // gives 0.
    for (const QString& line : ServerCalls(admin))
        if (line.section(QLatin1Char(':'), 0, 0).toInt() >= 1001)
            kernelCalls << line;
    // The whole list is compared, so a command sent twice or to another terminal fails as well.
    // 301 is the terminal of machine 31.
    EXPECT_EQ(kernelCalls, QStringList{QStringLiteral("1008: 301")});

    // The devices are moved on by this call, which lets the off-line state above be checked
    // without racing the terminal's return.
    EXPECT_EQ(StepServerDevices(admin), 1);
    // The card shows the state it last read, so it has to read again before the reconnection can
    // appear.
    refreshVmCardState(*card);
    EXPECT_TRUE(CellText(card->table, "terminal_status").startsWith(QStringLiteral("Подключен к серверу ")))
        << CellText(card->table, "terminal_status").toStdString();
    EXPECT_FALSE(card->hasChanges());
    card->close();
    EXPECT_TRUE(main.close());
}
