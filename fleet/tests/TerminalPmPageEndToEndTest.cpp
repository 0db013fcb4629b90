// The terminal card's payment-module page on zx-server. In the demo terminal
// 301 (a Bianchi Control board) serves its machine 31, 302 (a payment module)
// its machine 32, 305 its machine 35, and 311 serves machine 39, which hangs
// on terminal 306; 303 and 306 serve none and 307 has no machine at all.
// Each test works on terminals of its own.

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "fleet/payment/PMParamRow.h"
#include "fleet/terminal/TerminalPmPage.h"
#include "fleet/payment/fmCoinAndBillValues.h"
#include "fleet/payment/fmCreditHoldPeriod.h"
#include "fleet/payment/fmPMActivePaymentSystems.h"
#include "fleet/payment/fmPMParamsDialog.h"
#include "fleet/payment/fmPMPaymentSystems.h"
#include "fleet/payment/fmPmCgBaInitString.h"
#include "fleet/payment/fmPmRecyclerInitString.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Drives the payment-module page of the terminal card through an open main window and checks both
// the card's record and the rows kept on the server. A test opens a card, presses a row's button
// or sets a field, and then either cancels the edit or applies it. Row buttons open choosers and
// dialogs that hold the calling code until they close, so a timer-driven watch has to exist before
// the press and acts from inside that wait. The tests on 302, 305 and 306 save, and the last of
// these also changes 311; the other edits are cancelled and leave the server data alone.
ZX_SUITE_LABELS(TerminalPmPageEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The captions are Cyrillic UTF-8 literals, so they are decoded explicitly; the same helper serves
// the expected texts in the case tables.
QString tpmQ(const char* s)
{
    return QString::fromUtf8(s);
}

// Acts on the first shown window of kind T that is ready, while the code
// under test waits in it, then closes it if the act left it open. seen()
// says whether one came at all.
template <class T>
class TpmWatch {
public:
    // Polling starts here, so build the watch before the call that opens the window. The timer's
    // lambda holds this, and a QTimer can be neither copied nor moved: a factory such as tpmPick
    // may only return the watch as a fresh temporary, which is constructed directly in the
    // caller's variable.
    TpmWatch(std::function<void(T&)> act, std::function<bool(T&)> ready = [](T&) { return true; })
        : m_act(std::move(act)), m_ready(std::move(ready))
    {
        // Ticks are delivered by whichever event loop is running, including the one a modal window
        // spins while the test's own call is still blocked.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    void tick()
    {
        // A window that is hidden or not ready yet is passed over, and the next tick looks again;
        // without a ready window the watch simply goes on polling until its scope ends.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = qobject_cast<T*>(w);
            if (!t || !t->isVisible() || !m_ready(*t))
                continue;
            // Stopped before the act, because an act may run the event loop itself, as the
            // template test does with qWaitFor, and a further tick would then enter the act a
            // second time on the same window.
            m_timer.stop();
            m_seen = true;
            m_act(*t);
            // The window is touched again after the act, so an act may close it but must not
            // delete it. Closing what is still open lets the blocked call return, even when the
            // act gave up halfway.
            if (t->isVisible())
                close(*t);
            // One window per watch. Leaving at once also avoids walking on through a list of
            // pointers taken before the act, which may have closed or destroyed other windows.
            return;
        }
    }
    // The overload is chosen by T: a chooser list is left through its own cancel and a dialog
    // through reject, so a window the act did not accept counts as cancelled.
    static void close(TfmTable& list) { list.cancelChoice(); }
    static void close(QDialog& dialog) { dialog.reject(); }

    std::function<void(T&)> m_act;
    std::function<bool(T&)> m_ready;
    QTimer m_timer;
    bool m_seen = false;
};

bool tpmChooserReady(TfmTable& t)
{
    // Being visible is not enough for a list: it must be in chooser mode, with its table open and
    // the first load over, otherwise the offered ids would be read and the search made before the
    // rows are there.
    return t.fmInterface && t.fmInterface->chooser() && t.table.active() && !t.firstLoad;
}

// A chooser list that picks the row named so; an empty name clears.
TpmWatch<TfmTable> tpmPick(const QString& name, QList<int>* offered = nullptr)
{
    // The name is copied into the act, while offered is a plain pointer that has to outlive the
    // watch.
    return TpmWatch<TfmTable>(
        [name, offered](TfmTable& list) {
            // Read before the search text is set, so the ids are those the chooser came up with
            // and not what a search leaves of them.
            if (offered)
                *offered = VmIdsOf(list.table);
            list.edSearch->setText(name);
            list.acceptChoice();
        },
        tpmChooserReady);
}

void tpmClickOk(QDialog& d)
{
    // The button is found by its object name, which lets one helper serve the different dialog
    // classes. If it is missing, the assertion leaves only this helper; the watch then rejects the
    // dialog and the test goes on to its checks.
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("btOk"));
    ASSERT_TRUE(ok);
    ok->click();
}

} // namespace

// Addresses rows by field name, so the tests do not depend on row numbers. Setting a value goes
// straight to the card's table, whereas the press helpers go through the page's button handler as
// a click on the row would.
class TerminalPmPageEndToEnd : public FleetSuite {
protected:
    TfrCard* pmPage(TfmCard& card)
    {
        TfrCard* page = terminalPmPage(card);
        EXPECT_TRUE(page);
        return page;
    }
    int rowOf(TfmCard& card, const char* field)
    {
        // A field without a row gives a negative number, which the first test uses to prove that a
        // loaded field is not shown.
        return pmPage(card)->cardEdit->inspectorModel()->findRowByFieldName(QLatin1String(field));
    }
    bool readOnly(TfmCard& card, const char* field)
    {
        return pmPage(card)->cardEdit->inspectorModel()->isRowReadOnly(rowOf(card, field));
    }
    void edit(TfmCard& card, const char* field, const TJValue& v) { setField(card.table, field, v); }
    // The row's chooser, then the down-arrow button of "Торговый автомат".
    void pressVmChooser(TfmCard& card) { pmPage(card)->rowButtonClick(rowOf(card, "pm_vm"), 0); }
    void pressVmArrow(TfmCard& card)
    {
        // The arrow's index is asked of the page for this card, as the button is not there for a
        // terminal without machines; index 0 is the ordinary chooser.
        pmPage(card)->rowButtonClick(rowOf(card, "pm_vm"), terminalPmVmChoiceButton(card));
    }
    QString vmName(int id) { return value(QStringLiteral("select name from tbVM where id = %1").arg(id)); }
};

// Checks the layout without editing anything: the order of the rows, categories, captions, locks,
// chooser hints and menu commands.
TEST_F(TerminalPmPageEndToEnd, ThePageShowsEveryParameterInOrderUnderItsCategories)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("311"));
    ASSERT_TRUE(card);
    TfrCard* page = pmPage(*card);
    ASSERT_TRUE(page);
    TInspectorModel* rows = page->cardEdit->inspectorModel();

    // The rows in the table's order, each where the layout puts it.
    const std::vector<int> order = rows->rowsInOrder();
    // Starts below the first position, so that a row at position 0 still counts as later than the
    // one before it.
    int last = -1;
    int count = 0;
    for (const TPMParamRow& row : pmParamRows(TPMParamSide::Terminal)) {
        const int id = rows->findRowByFieldName(row.field);
        ASSERT_GE(id, 0) << row.field.toStdString();
        // The number found by field name identifies a row but is not its place on the page, so the
        // place is looked up in the ordered list. Each place must be greater than the last; other
        // rows may stand between them.
        const int at = int(std::find(order.begin(), order.end(), id) - order.begin());
        EXPECT_GT(at, last) << row.field.toStdString();
        last = at;
        ++count;
    }
    // The loop takes its rows from the same table as the page, so a row dropped from that table
    // would go unnoticed without this fixed number. Adding or removing a terminal parameter means
    // changing it.
    EXPECT_EQ(count, 88);
    for (const char* category : {"Параметры", "Режим MDB", "Монетоприёмник", "Купюроприёмник", "Ресайклер",
                                 "Система безналичной оплаты 1", "Система безналичной оплаты 2",
                                 "Виртуальная платёжная система", "Идентификационные карты", "QR-дисплей"})
        EXPECT_GE(rows->findCategory(tpmQ(category)), 0) << category;
    // Captions as the translations know them: the Latin "c" and the quotes.
    EXPECT_EQ(rows->data(rows->indexOfRow(rows->findRowByFieldName(QStringLiteral("pm_paySysTimeout")), 0)).toString(),
              tpmQ("Тайм-аут готовности платежных систем, cек."));
    EXPECT_EQ(rows->data(rows->indexOfRow(rows->findRowByFieldName(QStringLiteral("pm_dspsrMinLvl")), 0)).toString(),
              tpmQ("Пороговая сумма для ошибки \"В диспенсере заканчивается сдача\""));

    // Loaded and saved, but no row of its own.
    EXPECT_LT(rows->findRowByFieldName(QStringLiteral("pm_mdb_escrowBillValue")), 0);
    // The field must still be in the card's table, so the missing row above is a matter of layout
    // and not of a field that was never loaded.
    EXPECT_TRUE(card->table.findField(QStringLiteral("pm_mdb_escrowBillValue")));

    // What the boards report is shown only; the parameters are edited.
    const struct {
        const char* field;
        bool readOnly;
    } locks[] = {{"bc_hardware_version", true}, {"bc_pm_software_version_", true}, {"bc_connection_tm", true},
                 {"qr_hardware_version", true}, {"qr_firmware_version_", true},    {"qr_connection_tm", true},
                 {"bianchi_control_gpio_no", false}, {"pm_vm", false},             {"pm_maxCredit", false},
                 {"cashless2_bank", false}};
    for (const auto& l : locks)
        EXPECT_EQ(readOnly(*card, l.field), l.readOnly) << l.field;

    // The banks are chosen from their list; the lists this version lacks
    // leave their choosers greyed but show the names.
    const auto chooserTip = [&](const char* field) {
        auto* d = qobject_cast<TChooserDelegate*>(page->cardEdit->rowDelegate(rowOf(*card, field)));
        EXPECT_TRUE(d) << field;
        // A row without a chooser delegate fails the check above and yields a question mark, which
        // also differs from the empty hint expected of a working chooser.
        return d ? d->chooserTip() : QStringLiteral("?");
    };
    EXPECT_EQ(chooserTip("cashless1_bank"), QString());
    EXPECT_EQ(chooserTip("pm_vm"), QString());
    for (const char* missing : {"extPaymentSystem", "cardProject", "pm_cardReaderModel"})
        EXPECT_FALSE(chooserTip(missing).isEmpty()) << missing;

    // The two template commands sit on the page.
    QStringList actions;
    // Separators are left out, so the two commands count as neighbours even if a line is drawn
    // between them.
    for (QAction* a : page->pmCardFrameAction->actions())
        if (!a->isSeparator())
            actions << a->text();
    const qsizetype load = actions.indexOf(tpmQ("Загрузить параметры из шаблона..."));
    EXPECT_GE(load, 0);
    EXPECT_EQ(actions.indexOf(tpmQ("Создать шаблон параметров...")), load + 1);
    card->close();
    EXPECT_TRUE(main.close());
}

// Runs a series of edits on one record without saving; each description must follow from the value
// just set. The masks are sums of bits: 5 is 1 + 4, coin acceptor and Cashless 1, while 17 is 1 +
// 16 and names only the coin acceptor because 16 adds no name. 255 reads as automatic and not as a
// list. The recycler value is shown as four hex digits, 1023 as 03FF and 5 as 0005, but 0 as
// automatic.
TEST_F(TerminalPmPageEndToEnd, TheDescriptionsFollowTheValuesAsTheyAreEdited)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("303"));
    ASSERT_TRUE(card);
    const struct {
        const char* field;
        TJValue value;
        const char* descrField;
        const char* text;
    } cases[] = {
        {"pm_mps", TJValue(255), "pm_mps_descr", "Автоматически"},
        {"pm_mps", TJValue(5), "pm_mps_descr", "Монетоприёмник, Cashless 1"},
        {"pm_mps", TJValue(0), "pm_mps_descr", ""},
        {"pm_mps", TJValue(), "pm_mps_descr", ""},
        {"pm_mps", TJValue(17), "pm_mps_descr", "Монетоприёмник"},
        {"pm_mdb_actMask", TJValue(0), "pm_mdb_actMask_descr", ""},
        {"pm_mdb_actMask", TJValue(3), "pm_mdb_actMask_descr", "Монетоприёмник, Купюроприёмник"},
        {"pm_mdb_actMask", TJValue(15), "pm_mdb_actMask_descr", "Монетоприёмник, Купюроприёмник, Cashless 1, Cashless 2"},
        {"pm_creditHoldPeriod", TJValue(30), "pm_creditHoldPeriodDescr", "30 сек."},
        {"pm_creditHoldPeriod", TJValue(0), "pm_creditHoldPeriodDescr", "Не сбрасывать кредит"},
        {"pm_creditHoldPeriod", TJValue(), "pm_creditHoldPeriodDescr", "Не сбрасывать кредит"},
        {"pm_RECLStr", TJValue(1023), "pm_RECLStr_", "03FF"},
        {"pm_RECLStr", TJValue(5), "pm_RECLStr_", "0005"},
        {"pm_RECLStr", TJValue(0), "pm_RECLStr_", "Автоматически"},
        {"pm_CHGRStr", TJValue(QStringLiteral("1,2")), "pm_CHGRStr_", "1,2"},
        {"pm_BILLStr", TJValue(QString()), "pm_BILLStr_", "Автоматически"},
    };
    // The cases share one edit session, so neighbouring cases of a field mostly expect different
    // texts; a description that stopped following its field would keep the old text and fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        edit(*card, c.field, c.value);
        EXPECT_EQ(CellText(card->table, c.descrField), tpmQ(c.text));
    }
    // Drops the whole series, so terminal 303 still serves no machine and keeps its values for the
    // binding test.
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

// Terminal 302: automatic change and price holding on, wait mode 2.
TEST_F(TerminalPmPageEndToEnd, OnlyAutomaticChangeLocksItsRowAtOnceTheOthersWaitForTheRefresh)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("302"));
    ASSERT_TRUE(card);
    ASSERT_FALSE(readOnly(*card, "pm_quickChange"));
    ASSERT_FALSE(readOnly(*card, "pm_mdb_waitMode"));
    ASSERT_TRUE(readOnly(*card, "pm_mdb_waitValue")) << "wait mode 2 has no amount";

    // Each case names the edited field, the row whose lock depends on it, and that lock right
    // after the edit and after the save. Wait mode 3 has an amount, yet the amount row stays
    // locked until the refresh; price holding set to 0 locks the wait mode row, also only then.
    const struct {
        const char* field;
        int value;
        const char* row;
        bool atOnce;
        bool afterRefresh;
    } cases[] = {
        {"pm_autoPayOut", 0, "pm_quickChange", true, true},
        {"pm_mdb_waitMode", 3, "pm_mdb_waitValue", true, false},
        {"pm_mdb_ph", 0, "pm_mdb_waitMode", false, true},
    };
    for (const auto& c : cases) {
        edit(*card, c.field, TJValue(c.value));
        EXPECT_EQ(readOnly(*card, c.row), c.atOnce) << c.field << " at once";
    }
    // All three edits go in one save, and the locks are read again only afterwards. The amount row
    // is then free although price holding is off: its lock follows the wait mode alone.
    ASSERT_TRUE(card->apply(true));
    for (const auto& c : cases)
        EXPECT_EQ(readOnly(*card, c.row), c.afterRefresh) << c.field << " after the refresh";

    // Switched back on, automatic change frees its row at once too.
    edit(*card, "pm_autoPayOut", TJValue(1));
    EXPECT_FALSE(readOnly(*card, "pm_quickChange"));
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

// Whether the parameter dialog is offered depends on the terminal having had no machine before, so
// the same machine 33 is chosen on a terminal without one and on a terminal with one.
TEST_F(TerminalPmPageEndToEnd, AFirstBindingOffersTheTemplateOfTheMachineAndARebindingDoesNot)
{
    TfmMain main(context);
    main.show();

    // 303 serves no machine: binding its water machine offers the Food Box
    // template of that machine's model.
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("303"));
    ASSERT_TRUE(card);
    int offeredFor = 0;
    int proposal = 0;
    {
        // Both watches run at once because one press may open two windows in turn, first the
        // chooser and then the parameter dialog, before it returns.
        auto pick = tpmPick(vmName(33));
        TpmWatch<TfmPMParamsDialog> loader([&](TfmPMParamsDialog& d) {
            offeredFor = d.vmId;
            (void)QTest::qWaitFor([&] { return d.templateId > 0; }, 10000);
            // The proposed template may arrive after the dialog is shown, hence the wait of up to
            // ten seconds before it is read; if none comes, the value stays unset and the
            // comparison with 3 fails. The act presses nothing, so the watch then rejects the
            // dialog.
            proposal = d.templateId;
        });
        pressVmChooser(*card);
        EXPECT_TRUE(pick.seen());
        EXPECT_TRUE(loader.seen());
    }
    EXPECT_EQ(offeredFor, 33);
    EXPECT_EQ(proposal, 3);
    // The dialog was rejected, yet the machine is bound in the record: declining the template does
    // not undo the choice.
    EXPECT_EQ(CellText(card->table, "pm_vm_id"), QStringLiteral("33"));
    card->table.cancel();
    card->close();

    // 305 serves machine 35: another machine is taken without the offer.
    card = openCard("fiTerminalCard", QStringLiteral("305"));
    ASSERT_TRUE(card);
    {
        auto pick = tpmPick(vmName(33));
        // An empty act is enough for a dialog that should not come. Should it come after all, the
        // watch closes it, so the test fails on the check below instead of waiting in the dialog.
        TpmWatch<TfmPMParamsDialog> loader([](TfmPMParamsDialog&) {});
        pressVmChooser(*card);
        EXPECT_TRUE(pick.seen());
        EXPECT_FALSE(loader.seen());
    }
    EXPECT_EQ(CellText(card->table, "pm_vm_id"), QStringLiteral("33"));
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

// Covers the short list behind the arrow, the empty choice that unbinds, and choosing the old
// machine again, all within one unsaved edit of terminal 301.
TEST_F(TerminalPmPageEndToEnd, TheDownArrowOffersOnlyTheTerminalsMachinesAndNoneUnbinds)
{
    TfmMain main(context);
    main.show();
    // A terminal without machines has no such button.
    TfmCard* spare = openCard("fiTerminalCard", QStringLiteral("307"));
    ASSERT_TRUE(spare);
    EXPECT_FALSE(terminalPmVmChoiceShown(*spare));
    spare->close();

    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(terminalPmVmChoiceShown(*card));
    QList<int> offered;
    {
        // The empty name makes the pick accept with nothing searched for, which clears the
        // binding, and the ids on offer are noted on the way.
        auto pick = tpmPick(QString(), &offered);
        TpmWatch<TfmPMParamsDialog> loader([](TfmPMParamsDialog&) {});
        pressVmArrow(*card);
        EXPECT_TRUE(pick.seen());
        EXPECT_FALSE(loader.seen());
    }
    QList<int> own;
    for (const QString& id :
         value(QStringLiteral("select list(id) from (select id from tbVM where terminal_id = 301 order by id)"))
             .split(QLatin1Char(',')))
        own << id.toInt();
    // The lists are compared element by element, so the chooser must offer exactly the machines
    // standing on terminal 301, and in id order.
    EXPECT_EQ(offered, own);
    EXPECT_TRUE(card->table.isEditing());
    // Unbinding has to leave null and not zero in the id, and the shown name must be emptied along
    // with it.
    EXPECT_TRUE(card->table.fieldByName(QStringLiteral("pm_vm_id"))->isNull());
    EXPECT_EQ(CellText(card->table, "pm_vm"), QString());

    // Chosen again: the module was bound on the server, so no offer.
    {
        auto pick = tpmPick(vmName(31));
        // The record's machine is null at this moment, so a check of the edited value alone would
        // take this for a first binding and open the dialog.
        TpmWatch<TfmPMParamsDialog> loader([](TfmPMParamsDialog&) {});
        pressVmArrow(*card);
        EXPECT_TRUE(pick.seen());
        EXPECT_FALSE(loader.seen());
    }
    EXPECT_EQ(CellText(card->table, "pm_vm_id"), QStringLiteral("31"));
    EXPECT_EQ(CellText(card->table, "pm_vm"), vmName(31));
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

// Machine 39 hangs on terminal 306 and is served by terminal 311.
TEST_F(TerminalPmPageEndToEnd, SavingAMachineAnotherTerminalServesAsksAndOkTakesIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("306"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(terminalPmVmChoiceShown(*card));
    {
        auto pick = tpmPick(vmName(39));
        TpmWatch<TfmPMParamsDialog> loader([](TfmPMParamsDialog&) {});
        pressVmArrow(*card);
        EXPECT_TRUE(pick.seen());
        // The offer comes here through the arrow too: what counts is that the terminal had no
        // machine, not which button was pressed.
        EXPECT_TRUE(loader.seen()) << "306 served no machine";
    }
    ASSERT_EQ(CellText(card->table, "pm_vm_id"), QStringLiteral("39"));

    const QString question = tpmQ("Сопоставление платёжного модуля терминала № 311 с торговым автоматом \"")
                             + vmName(39) + tpmQ("\" будет отменено.");
    // The answer has to be set before apply, which asks its question while it runs.
    prompt.answer(idCancel);
    // Refusing ends the save with Abort. The edit stays open with machine 39 still chosen, and the
    // server row of 306 is untouched, so the same edit can be saved again below.
    EXPECT_THROW(card->apply(true), Abort);
    EXPECT_EQ(prompt.lastQuestion().text, question);
    EXPECT_TRUE(card->hasChanges());
    EXPECT_EQ(CellText(card->table, "pm_vm_id"), QStringLiteral("39"));
    EXPECT_EQ(value(QStringLiteral("select coalesce(pm_vm_id, 0) from tbTerminal where id = 306")), QStringLiteral("0"));

    prompt.answer(idOk);
    ASSERT_TRUE(card->apply(true));
    // Both terminals are read in one query, with 0 standing for null: 306 now has the machine and
    // 311 has lost it, so the machine is not left with two servers.
    EXPECT_EQ(value(QStringLiteral("select list(id || '=' || coalesce(pm_vm_id, 0), ' ') from (select id, pm_vm_id "
                                   "from tbTerminal where id in (306, 311) order by id)")),
              QStringLiteral("306=39 311=0"));

    // Saved again it is its own: nothing to ask.
    const qsizetype asked = prompt.questions().size();
    // An unrelated field is changed so that there is something to save while the machine stays 39;
    // the number of questions must not grow.
    edit(*card, "pm_maxCredit", TJValue(700));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(prompt.questions().size(), asked);
    card->close();
    EXPECT_TRUE(main.close());
}

// Terminal 305: coins 0.5 to 10, bills 100 to 1000, payment systems 3, ready
// mask 3, credit held 60 s, a coin init string, no bill one, recycler 03FF.
TEST_F(TerminalPmPageEndToEnd, EachButtonRowsDialogEditsTheRecordAndTheServerKeepsIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("305"));
    ASSERT_TRUE(card);
    const auto press = [&](const char* field) { pmPage(*card)->rowButtonClick(rowOf(*card, field), 0); };
    // The dialog type cannot be deduced from a lambda argument, so callers name it through
    // operator(). The act fills the dialog in and OK is clicked after it, while press is still
    // blocked.
    const auto through = [&]<class D>(const char* field, std::function<void(D&)> act) {
        TpmWatch<D> dialog([act](D& d) {
            act(d);
            tpmClickOk(d);
        });
        press(field);
        EXPECT_TRUE(dialog.seen()) << field;
    };
    through.operator()<TfmCreditHoldPeriod>("pm_creditHoldPeriodDescr", [](TfmCreditHoldPeriod& d) {
        d.rbValue->setChecked(true);
        d.edValue->setValue(90);
    });
    through.operator()<TfmCoinAndBillValues>("pm_coinValues", [](TfmCoinAndBillValues& d) {
        // Row 0 is the smallest value, so deleting it takes 0.5 out of the coins and leaves 1; 2;
        // 5; 10. The bills below lose 100 in the same way.
        d.grid->setCurrentCell(0, 0);
        d.btDeleteClick();
    });
    through.operator()<TfmCoinAndBillValues>("pm_billValues", [](TfmCoinAndBillValues& d) {
        d.grid->setCurrentCell(0, 0);
        d.btDeleteClick();
    });
    // The third box adds 4 to the mask: 3 + 4 = 7, which brings in Cashless 1.
    through.operator()<TfmPMPaymentSystems>("pm_mdb_actMask_descr",
                                            [](TfmPMPaymentSystems& d) { d.chb3->setChecked(true); });
    through.operator()<TfmPMActivePaymentSystems>("pm_mps_descr", [](TfmPMActivePaymentSystems& d) {
        // The list option is chosen first, then the fourth box adds 8: 3 + 8 = 11, the two
        // acceptors and Cashless 2.
        d.rbList->setChecked(true);
        d.chb4->setChecked(true);
    });
    // Editors count from 0, so this sets the seventh of the sixteen numbers in the coin string and
    // leaves the others as they were.
    through.operator()<TfmPmCgBaInitString>("pm_CHGRStr_", [](TfmPmCgBaInitString& d) { d.eds[6]->setValue(1); });
    through.operator()<TfmPmCgBaInitString>("pm_BILLStr_", [](TfmPmCgBaInitString& d) {
        // Terminal 305 has no bill string, so the value option is ticked before a number is
        // entered; the numbers not entered are saved as zeros.
        d.chbValue->setChecked(true);
        d.eds[0]->setValue(5);
    });
    // Editor 10 is bit 10, worth 1024: 1023 + 1024 = 2047, shown as 07FF.
    through.operator()<TfmPmRecyclerInitString>("pm_RECLStr_",
                                                [](TfmPmRecyclerInitString& d) { d.eds[10]->setChecked(true); });
    EXPECT_TRUE(card->table.isEditing());
    ASSERT_TRUE(card->apply(true));

    const struct {
        const char* column;
        const char* saved;
        const char* descrField;
        const char* shown;
    } cases[] = {
        {"pm_creditHoldPeriod", "90", "pm_creditHoldPeriodDescr", "90 сек."},
        {"pm_coinValues", "1; 2; 5; 10", "pm_coinValues", "1; 2; 5; 10"},
        {"pm_billValues", "200; 500; 1000", "pm_billValues", "200; 500; 1000"},
        {"pm_mdb_actMask", "7", "pm_mdb_actMask_descr", "Монетоприёмник, Купюроприёмник, Cashless 1"},
        {"pm_mps", "11", "pm_mps_descr", "Монетоприёмник, Купюроприёмник, Cashless 2"},
        {"pm_CHGRStr", "1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0", "pm_CHGRStr_", "1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0"},
        {"pm_BILLStr", "5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", "pm_BILLStr_", "5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"pm_RECLStr", "2047", "pm_RECLStr_", "07FF"},
    };
    // Each result is checked twice, as the raw column on the server and as the text on the card
    // after the save, so a dialog that changed only the description would be caught.
    for (const auto& c : cases) {
        EXPECT_EQ(value(QStringLiteral("select ") + QLatin1String(c.column) + QStringLiteral(" from tbTerminal where id = 305")),
                  tpmQ(c.saved))
            << c.column;
        EXPECT_EQ(CellText(card->table, c.descrField), tpmQ(c.shown)) << c.descrField;
    }
    card->close();
    EXPECT_TRUE(main.close());
}
