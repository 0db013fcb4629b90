// Payment-module tunings over zx-server whose fleet the tests step. ТА-32
// (snacks from cell 11, firm 1) was last served by document 31 with snack
// cells 1, 2, 12, 14 and 15 whose audit named the same cells; its posted
// tuning НПМ-000012 numbers them 11, 12, 22, 24, 25 in the machine and has 25
// switched off. ТА-33 (the same model) was served with cells 21, 22 and 35.
// ТА-31 is on line, ТА-33's terminal is off line, ТА-37 has no terminal.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/payment/DocPmTuningInterfaces.h"
#include "fleet/FleetServices.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/Notification.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>

#include <gtest/gtest.h>

// Drives the payment-module tuning document through its real list and card against a running
// server, then checks the result both in the form's tables and in the database. Most tests follow
// one path: open a card, choose a machine, read the goods lines back as text, then either discard
// the card or apply it and query the server. Changes that need no form are made by direct SQL, and
// several tests put such rows back afterwards, because one server is started for the whole suite.
// The scripted prompt answers have to be queued before the call that raises the question.
ZX_SUITE_LABELS(DocPmTuningEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// Holds the shortcuts the tests share. They work on a card that is already open, apart from
// newCard(), which opens one.
class DocPmTuningEndToEnd : public FleetSuite {
public:
    // GoogleTest calls this once before the first test of the suite, so the server and its
    // database are not started afresh for each test.
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--fleet-activity"), QStringLiteral("--faults")});
    }

protected:
    // Sends the server one control command carrying the number of ticks. The terminal test calls
    // it with 1 inside a bounded loop, so it can stop at the first tick that shows the expected
    // state.
    void step(int ticks) { ControlServer(admin, {QStringLiteral("fleet,ticks=%1").arg(ticks)}); }

    // The card's lines as "cell>vm_cell" with "/off" or "/on" where the
    // switched-off flag is set.
    static QString lines(TfmCard& card)
    {
        // Without the goods page the result is a readable marker, so a comparison fails with a
        // clear text instead of using a null pointer.
        TJTable* page = CardPageTable(card, TDocPmTuningInterfaces::pageGoods());
        if (!page)
            return QStringLiteral("<no page>");
        QStringList out;
        for (int i = 0; i < page->recordCount(); ++i) {
            // Values are read through the record's bookmark, so the page's current record is not
            // moved by the listing.
            const TBookmark rec = page->recordAt(i);
            // Null becomes the word "null", which keeps it apart from 0 and from an empty text.
            // The named column must exist on the page, since its pointer is used at once.
            const auto text = [&](const char* name) {
                const TField* f = page->fieldByName(QLatin1String(name));
                return f->isNullAt(rec) ? QStringLiteral("null") : f->valueAt(rec).toString();
            };
            QString line = text("cell") + QLatin1Char('>') + text("vm_cell");
            // Only a null flag leaves the suffix out. Cell 15 with vm_cell 25 and flag 1 gives
            // "15>25/off", any other non-null flag gives "/on", and a line with no flag reads just
            // "21>21".
            if (text("disconnected") != QLatin1String("null"))
                line += text("disconnected") == QLatin1String("1") ? QStringLiteral("/off") : QStringLiteral("/on");
            out << line;
        }
        // Lines keep the order of the page's records. A page with no records gives an empty
        // string, which the machine card test compares with QString().
        return out.join(u' ');
    }
    // An empty key opens a card for a new document; the tests that open a stored one pass its id
    // instead.
    TfmCard* newCard() { return openCard("fiDocPmTuningCard", QString()); }
    // Closes the card without saving what the test changed.
    void discard(TfmCard& card)
    {
        // The No is queued first because the question about unsaved changes comes up while the
        // card is closing.
        prompt.answer(idNo);
        card.close();
    }
    static void chooseMachine(TfmCard& card, int vm, const QString& name)
    {
        // The name goes in before the id, so the record already shows the new machine when vm_id
        // changes. Where a question is expected, the caller queues its answer before calling this.
        setField(card.table, "vm", TJValue(name));
        setField(card.table, "vm_id", TJValue(vm));
    }
};

// Goes through four choices on one unsaved card: a first machine, another one refused, another one
// accepted, and one with no service document. Each step starts from the lines the previous one
// left, so their order matters.
TEST_F(DocPmTuningEndToEnd, ChoosingAMachineFillsItsFirmAndTheLinesOfItsLastServiceKeepingThePreviousTuning)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocPmTuning"));
    ASSERT_TRUE(item && item->isEnabled());
    TfmCard* card = newCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новая настройка платёжного модуля"));
    // A new tuning starts with the posted flag set, so applying the card posts it without a
    // further step.
    EXPECT_EQ(CellText(card->table, "isActual"), QStringLiteral("1"));

    chooseMachine(*card, 32, QStringLiteral("ТА-32 Снеки"));
    EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("1"));
    // The five serviced cells take their machine numbers and switched-off flags from the previous
    // tuning: cell 15 was numbered 25 and off, hence "15>25/off". The sixth line, "0>0", has a
    // null flag and therefore no suffix.
    EXPECT_EQ(lines(*card), QStringLiteral("1>11/on 2>12/on 12>22/on 14>24/on 15>25/off 0>0"));
    TJTable* page = CardPageTable(*card, TDocPmTuningInterfaces::pageGoods());
    ASSERT_TRUE(page);
    // Makes cell 1 the current record, which the price checks below read through CellText.
    ASSERT_TRUE(page->locate(QStringLiteral("cell"), TJValue(1)));
    EXPECT_EQ(CellText(*page, "nomenclature_id"), QStringLiteral("14"));
    EXPECT_EQ(CellText(*page, "normal_price"), QStringLiteral("45"));
    EXPECT_EQ(CellText(*page, "price1_price"), QStringLiteral("40"));
    EXPECT_EQ(CellText(*page, "card1_price"), QStringLiteral("0"));
    EXPECT_EQ(CellText(*page, "card2_price"), QStringLiteral("35"));

    // Another machine asks first; Cancel keeps the lines.
    prompt.answer(idCancel);
    // The lines are still those of machine 32 after the Cancel, although the choice was for 33.
    // The text of the question is checked first, which proves that it was really asked.
    chooseMachine(*card, 33, QStringLiteral("ТА-33 Вода"));
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Табличная часть документа будет заполнена на основании текущих настроек ТА."));
    EXPECT_EQ(lines(*card), QStringLiteral("1>11/on 2>12/on 12>22/on 14>24/on 15>25/off 0>0"));
    prompt.answer(idOk);
    // Goes through 32 again before 33, with one Ok queued for each choice. The lines are compared
    // after the second choice.
    chooseMachine(*card, 32, QStringLiteral("ТА-32 Снеки"));
    prompt.answer(idOk);
    chooseMachine(*card, 33, QStringLiteral("ТА-33 Вода"));
    // The three new lines replace the six old ones instead of being added to them. Each machine
    // number equals its cell, and the flag is null, so no suffix is printed.
    EXPECT_EQ(lines(*card), QStringLiteral("21>21 22>22 35>35")) << "snacks alone keep their cells";

    // A machine without a service document leaves the lines as they are and
    // asks nothing; without a firm of its own it takes its point's.
    exec(QStringLiteral("update tbVM set firm_id = null where id = 34"));
    // The number of questions so far is kept, so that an unchanged count after the choice proves
    // nothing was asked.
    const int asked = int(prompt.questions().size());
    chooseMachine(*card, 34, QStringLiteral("ТА-34 Снеки"));
    EXPECT_EQ(int(prompt.questions().size()), asked);
    // The expected firm is read from the server through point 72 and its subdivision, so the check
    // does not depend on a fixed firm number.
    EXPECT_EQ(CellText(card->table, "firm_id"),
              value(QStringLiteral("select s.firm_id from tbPoint p join tbSubdivision s on s.id = p.subdivision_id "
                                   "where p.id = 72")));
    EXPECT_EQ(lines(*card), QStringLiteral("21>21 22>22 35>35"));
    // Gives machine 34 its firm back, since the database outlives this test.
    exec(QStringLiteral("update tbVM set firm_id = 1 where id = 34"));
    discard(*card);
    // QWidget::close() returns false when a window refuses to close, so this also checks that
    // nothing holds the main window open.
    EXPECT_TRUE(main.close());
}

// Sets up one line with a price equal to the standard one, an empty price and a differing price,
// then raises the standard price and looks at which of them moved.
TEST_F(DocPmTuningEndToEnd, TheStandardPriceCarriesTheCardPricesThatFollowedIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newCard();
    ASSERT_TRUE(card);
    chooseMachine(*card, 32, QStringLiteral("ТА-32 Снеки"));
    TJTable* page = CardPageTable(*card, TDocPmTuningInterfaces::pageGoods());
    ASSERT_TRUE(page);
    // Cell 12: standard 60, card 1 equal to it... set the case up by hand.
    ASSERT_TRUE(page->locate(QStringLiteral("cell"), TJValue(12)));
    // The standard price is set first, so anything its change carries over at once is overwritten
    // by the three values that follow.
    setField(*page, "normal_price", TJValue(50.0));
    setField(*page, "card1_price", TJValue(50.0));
    setField(*page, "card2_price", TJValue());
    setField(*page, "price1_price", TJValue(45.0));
    // Ends the edit that sets up the case, so the change to 60 starts from a posted standard price
    // of 50.
    page->post();
    // Going from 50 to 60 takes along card1_price, which was equal at 50, and card2_price, which
    // was empty. price1_price differed at 45 and stays 45.
    setField(*page, "normal_price", TJValue(60.0));
    page->post();
    EXPECT_EQ(CellText(*page, "card1_price"), QStringLiteral("60"));
    EXPECT_EQ(CellText(*page, "card2_price"), QStringLiteral("60"));
    EXPECT_EQ(CellText(*page, "price1_price"), QStringLiteral("45"));
    discard(*card);
    EXPECT_TRUE(main.close());
}

// Opens the tuning from a machine's card instead of choosing the machine by hand. The machine is
// then already there when the card has loaded, and neither the firm nor the lines are filled,
// unlike after chooseMachine().
TEST_F(DocPmTuningEndToEnd, TheMachineCardsMachineArrivesAsTheCardLoadsAndFillsNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("32"));
    ASSERT_TRUE(vm);
    TFmActionArgs a{vm, QString(), QStringLiteral("Создать документ \"Настройка платёжного модуля...\"")};
    // The action is called directly with its caption in the arguments, not through a click, so the
    // caption has to match the one the machine card knows.
    fi("fiVMCard")->OnActionClick(a);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocPmTuningCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "vm_id"), QStringLiteral("32"));
    EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("null"));
    EXPECT_EQ(lines(*card), QString());
    discard(*card);
    vm->close();
    EXPECT_TRUE(main.close());
}

// Saves one tuning with the notification setting on and one with it off, then one dated in the
// past. The first two become the machine's current tuning; the last one is saved too but does not.
TEST_F(DocPmTuningEndToEnd, SavingCountsLaterPostedDocumentsAndQueuesTheNoticeOnlyWithTheSettingOn)
{
    TfmMain main(context);
    main.show();
    ASSERT_TRUE(main.notification());
    TfmManager* manager = TFmInterface::fmManager();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        manager->putValue(QString(), QString(), QStringLiteral("screen_notification_pm_tuning"), on);
        TfmCard* card = newCard();
        ASSERT_TRUE(card);
        // In the second pass the document of the first is already posted for this machine. The new
        // one still counts as the latest, so neither pass expects a message.
        chooseMachine(*card, 31, QStringLiteral("ТА-31 Кофе"));
        // Counted after the machine is chosen, so a question raised by the choice is not mistaken
        // for one raised by saving.
        const int infos = int(prompt.questions().size());
        ASSERT_TRUE(card->apply(true));
        EXPECT_EQ(int(prompt.questions().size()), infos) << "nothing later: no message";
        // The id is read after apply(), when the stored document has a positive one; the notice
        // and the machine's reference are both looked up by it.
        const int id = card->table.fieldByName(QStringLiteral("id"))->asInteger();
        EXPECT_GT(id, 0);
        EXPECT_EQ(main.notification()->isQueued(TNotificationKind::PmTuning, id), on);
        EXPECT_EQ(value(QStringLiteral("select docPmTuning_id from tbVM where id = 31")), QString::number(id))
            << "the latest posted tuning is the machine's";
        // Posted and saved, it is read-only.
        TInspectorModel* rows = card->cardEdit->inspectorModel();
        EXPECT_TRUE(rows->row(rows->rowByFieldName(QStringLiteral("docDt"))).readOnly);
        // The lines are locked through the goods frame's own permissions and column flags,
        // separately from the header row checked above.
        auto* page = qobject_cast<TfrTable*>(card->findFrameByPage(TDocPmTuningInterfaces::pageGoods()));
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->canInsert || page->canEdit || page->canDelete || page->canCopyRec);
        EXPECT_TRUE(page->columnReadOnly(QStringLiteral("normal_price")));
        card->close();
    }
    // The loop ends with the setting off, so it is switched on again for whatever runs next.
    manager->putValue(QString(), QString(), QStringLiteral("screen_notification_pm_tuning"), true);

    // A document dated before ТА-32's posted tuning is told of it and saved.
    TfmCard* card = newCard();
    ASSERT_TRUE(card);
    chooseMachine(*card, 32, QStringLiteral("ТА-32 Снеки"));
    // Twenty days back puts the document before the machine's posted tuning, which is the single
    // later document the message counts.
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime::currentDateTime().addDays(-20)));
    // The message only informs: apply() still succeeds and the document is stored.
    ASSERT_TRUE(card->apply(true));
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.questions().last().text,
              QStringLiteral("Существуют более поздние проведённые документы для данного автомата (1 шт.)."));
    // Six rows are stored, the same number of lines that choosing machine 32 fills in, the "0>0"
    // line included.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocPmTuningDetail where docPmTuning_id = ")
                    + CellText(card->table, "id")),
              QStringLiteral("6"));
    // Tuning 1 stays the machine's, so the document's date decides which one is current, not the
    // order of saving.
    EXPECT_EQ(value(QStringLiteral("select docPmTuning_id from tbVM where id = 32")), QStringLiteral("1"))
        << "an earlier tuning is not the machine's";
    card->close();
    EXPECT_TRUE(main.close());
}

// Posts tunings by SQL and lets the fleet run tick by tick until the terminals take them, then
// checks that the list and both cards show the time of applying. The documents are dated a minute
// ahead so that they are later than any tuning already stored with the current time.
TEST_F(DocPmTuningEndToEnd, TerminalsOnLineApplyTheirTuningOfflineOnesWhenBackAndMachinesWithoutNone)
{
    // Tunings posted straight on the server for ТА-31, ТА-33 and ТА-37.
    for (int vm : {31, 33, 37})
        exec(QStringLiteral("insert into tbDocPmTuning (isActual, docDt, vm_id, firm_id) values (1, "
                            "dateadd(1 minute to current_timestamp), %1, 1)")
                 .arg(vm));
    // Looks at the tuning the machine itself refers to, not at a given document, and gives "1"
    // once its uploading_dt is filled and "0" before that.
    const auto applied = [&](int vm) {
        return value(QStringLiteral("select case when d.uploading_dt is null then 0 else 1 end from tbVM v join "
                                    "tbDocPmTuning d on d.id = v.docPmTuning_id where v.id = %1")
                         .arg(vm));
    };
    const auto online = [&](int vm) {
        return value(QStringLiteral("select t.isConnected from tbVM v join tbTerminal t on t.id = v.terminal_id "
                                    "where v.id = %1")
                         .arg(vm));
    };
    // The off-line half of the test means nothing if this terminal is already connected, so the
    // test stops here in that case.
    ASSERT_EQ(online(33), QStringLiteral("0"));
    // Waits for at most 40 ticks and stops at the first one after which the tuning is applied; the
    // check below then reports a timeout.
    for (int n = 0; n < 40 && applied(31) != QLatin1String("1"); ++n)
        step(1);
    EXPECT_EQ(applied(31), QStringLiteral("1"));
    // Exactly one log row is expected, however many ticks the loop above needed.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbTerminalLog where terminal_id = 301 and event_id = 5")),
              QStringLiteral("1"));
    // ТА-33 takes it only once its terminal is back.
    exec(QStringLiteral("update tbTerminal set isConnected = 0 where id = 303"));
    step(1);
    // The tick may have changed the connection flag, so the tuning is expected to be waiting only
    // if the terminal is still off line.
    if (online(33) == QLatin1String("0"))
        EXPECT_EQ(applied(33), QStringLiteral("0"));
    exec(QStringLiteral("update tbTerminal set isConnected = 1 where id = 303"));
    for (int n = 0; n < 40 && applied(33) != QLatin1String("1"); ++n) {
        // The flag is set again before every tick, so the terminal starts each one connected even
        // if the previous tick dropped it.
        exec(QStringLiteral("update tbTerminal set isConnected = 1 where id = 303"));
        step(1);
    }
    EXPECT_EQ(applied(33), QStringLiteral("1"));
    // Machine 37 had its tuning posted before all the ticks above, so it had as many chances as
    // the others.
    EXPECT_EQ(applied(37), QStringLiteral("0")) << "no terminal, nothing applied";

    // The machine card and the list show when it was applied; reopened, the
    // document is read-only.
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(vm);
    EXPECT_NE(CellText(vm->table, "docPmTuning_uploading_dt"), QStringLiteral("null"));
    // The id was given by the server on insert, so it is asked for before the list and the card
    // look the document up.
    const QString id = value(QStringLiteral("select docPmTuning_id from tbVM where id = 31"));
    vm->close();
    TfmTable* list = openLoadedList("fiDocPmTuning");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id.toInt())));
    EXPECT_NE(CellText(list->table, "uploading_dt"), QStringLiteral("null"));
    list->close();
    TfmCard* card = openCard("fiDocPmTuningCard", id);
    ASSERT_TRUE(card);
    EXPECT_NE(CellText(card->table, "uploading_dt"), QStringLiteral("null"));
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    // The document was inserted by SQL and never saved in a card, so its lock comes from the
    // stored state at loading.
    EXPECT_TRUE(rows->row(rows->rowByFieldName(QStringLiteral("vm"))).readOnly);
    card->close();
    EXPECT_TRUE(main.close());
}


// The demo tuning was made from the operator's form БО-000041: its rows show
// the form and open it, though the document never lets it be chosen.
TEST_F(DocPmTuningEndToEnd, TheOperatorFormRowsOpenTheFormTheDocumentCameFrom)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocPmTuningCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "operatorFormDocNo"), QStringLiteral("БО-000041"));
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    const int row = rows->rowByFieldName(QStringLiteral("operatorFormDocNo"));
    // A row that is not found has a negative index, and the calls below need a real one.
    ASSERT_GE(row, 0);
    EXPECT_TRUE(rows->row(row).readOnly);
    EXPECT_TRUE(rows->row(rows->rowByFieldName(QStringLiteral("operatorFormDocDt"))).readOnly);
    // The row is read-only, yet its button still has to work and open the other document.
    card->rowButtonClick(row, 1);
    TfmCard* form = loaded(lastForm<TfmCard>(fi("fiDocOperatorFormCard")));
    ASSERT_TRUE(form);
    // The tuning and the form both have id 1 in their own tables, so the document number is
    // compared as well.
    EXPECT_EQ(CellText(form->table, "id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(form->table, "docNo"), QStringLiteral("БО-000041"));
    form->close();
    card->close();
    EXPECT_TRUE(main.close());
}

// petrova works for the first firm only: the second firm's tunings stay out
// of her list, and a machine she chooses brings her own firm.
TEST_F(DocPmTuningEndToEnd, ARestrictedUserSeesTheTuningsOfHisFirmsOnly)
{
    // An unposted draft dated yesterday: it falls within the days the list is set to show, so only
    // the firm can keep it out.
    exec(QStringLiteral("insert into tbDocPmTuning (id, isActual, firm_id, docNo, docDt, vm_id) values (1071, 0, 2, "
                        "'НПМ-001071', dateadd(-1 day to current_timestamp), 39)"));
    {
        // The block ends the second login and its main window before the draft is deleted below.
        auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
        ASSERT_TRUE(petrova);
        TfmMain main(petrova->context);
        main.show();
        QAction* item = main.mainMenu()->item(QStringLiteral("mnDocPmTuning"));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        TfmTable* list = openLoadedList("fiDocPmTuning");
        showLastDays(list);
        ASSERT_TRUE(list);
        // Finding tuning 1 shows that the list is loaded and not empty; otherwise the failed
        // search for 1071 and the loop over the firms would prove nothing.
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(1)));
        EXPECT_FALSE(list->table.locate(QStringLiteral("id"), TJValue(1071)));
        for (int i = 0; i < list->table.recordCount(); ++i)
            EXPECT_EQ(list->table.fieldByName(QStringLiteral("firm_id"))->intAt(list->table.recordAt(i)), 1);
        list->close();
        TfmCard* card = newCard();
        ASSERT_TRUE(card);
        chooseMachine(*card, 32, QStringLiteral("ТА-32 Снеки"));
        EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("1"));
        EXPECT_FALSE(lines(*card).isEmpty());
        discard(*card);
        EXPECT_TRUE(main.close());
    }
    // Takes the second firm's draft away again, since the server goes on with the same database.
    exec(QStringLiteral("delete from tbDocPmTuning where id = 1071"));
}
