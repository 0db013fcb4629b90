// The cash registers on zx-server with its call record: the list with the
// registers whose fiscal storage warns in red, the card that sends what
// changed to the device before it saves (every question answered first),
// the operator's servers put into the card, the archive of the fiscal
// storage closed and the phases the register goes through, the mock-up
// reset, and the registration with the tax service from the firm's checks
// to the record read back.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "framework/report/Report.h"
#include "trade/fiscal/CashRegisterInterfaces.h"
#include "trade/fiscal/CashRegisterReport.h"
#include "trade/fiscal/fmAddressDialog.h"
#include "trade/fiscal/fmCashRegisterFNClosing.h"
#include "trade/fiscal/fmCashRegistration.h"
#include "trade/fiscal/fmOFDParams.h"
#include "trade/tests/TradeSuite.h"

#include <QApplication>
#include <QColor>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Works the cash register list, card and dialogs against a server that records its calls, and
// compares what the forms show, which kernel requests went out and what the database holds
// afterwards. Modal dialogs are handled by onDialog, queued before the action that opens them,
// while answers to questions are queued in prompt and the questions read back later. Reading the
// record also empties it, so tests call kernelCalls once before the action to drop earlier
// requests. The suite shares one server, so what a test changes on registers 40 to 43 can meet the
// tests after it.
ZX_SUITE_LABELS(CashRegisterEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Decodes the literals as UTF-8. The Latin-1 wrappers used for plain ASCII texts would garble the
// Cyrillic ones.
QString crQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// While the next modal dialog of class Dialog runs, acts on it; a dialog
// left open is rejected so that its loop ends. False when none came up.
template <class Dialog>
void onDialog(bool& shown, const std::function<void(Dialog&)>& act)
{
    // The timer fires once the dialog's own event loop runs. The action is copied into it, but
    // shown is held by reference and must live until the blocking call has returned.
    QTimer::singleShot(0, [&shown, act] {
        // A modal window of another class is left alone and shown stays false, so callers should
        // check the flag before trusting what the action collected.
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = true;
        act(*d);
        // An action normally ends by clicking a button that hides the dialog. Without this reject,
        // one that stayed open would keep the test blocked in its loop.
        if (d->isVisible())
            d->reject();
    });
}

class CashRegisterEndToEnd : public TradeSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The kernel requests the server received since the record was last
    // emptied, a line each.
    QStringList kernelCalls()
    {
        QStringList lines;
        // The number before the colon selects the line: "1054: 41; ; ; 0; 90" gives 1054 and is
        // kept. A line with a lower number is dropped, as is one without a number, which toInt
        // reads as 0.
        for (const QString& line : ServerCalls(admin, true))
            if (line.section(QLatin1Char(':'), 0, 0).toInt() >= 1001)
                lines << line;
        return lines;
    }
    // What a save raises: an error's message, "<abort>" for a silent stop,
    // empty when it saved.
    static QString saveError(TfmCard& card)
    {
        // Error and Abort are told apart because a cancelled question stops the save without a
        // message. Other exceptions pass through and fail the test.
        try {
            card.apply(true);
        } catch (const Error& e) {
            return e.message();
        } catch (const Abort&) {
            return QStringLiteral("<abort>");
        }
        return QString();
    }
    void action(TfmCard* card, const QString& caption)
    {
        // The action is found by its caption. Tests take captions from TCashRegisterInterfaces, so
        // a reworded one doesn't break them.
        fi("fiCashRegisterCard")->doActionClick(card, QString(), caption);
    }
    bool waitForStage(TfmCard* card, const char* stage)
    {
        // The wait runs the event loop, in which the card may be closed. The guard then makes the
        // condition false, and the wait ends as a failure after 8 seconds instead of reading a
        // destroyed card.
        QPointer<TfmCard> guard(card);
        return QTest::qWaitFor([&] { return guard && CellText(guard->table, "fnLifeStage_") == crQ(stage); }, 8000);
    }
};

} // namespace

TEST_F(CashRegisterEndToEnd, TheListShowsEachRegistersPhaseAndPaintsTheOnesWithWarningsRed)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiCashRegister");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->table.isEmpty());
    const std::pair<int, const char*> stages[] = {
        {40, "Фискальный режим"}, {41, "Фискальный режим"}, {42, "Готовность к фискализации"}, {43, "Фискальный режим"}};
    GridView* grid = list->grid;
    const int works = grid->columnOf(QStringLiteral("worksNumber"));
    ASSERT_GE(works, 0);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(40)));
    const int current = list->table.recNo();
    for (const auto& [id, stage] : stages) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
        EXPECT_EQ(CellText(list->table, "fnLifeStage_"), crQ(stage));
        // Only the phase is checked for 40. The colour is compared for the other three registers.
        if (id == 40)
            continue;
        // Records are numbered from 1 and model rows from 0, so record 2 is row 1.
        const int row = list->table.recNo() - 1;
        QStyleOptionViewItem option;
        // A column's own delegate goes before the grid's. Asking it for the draw arguments gives
        // the colour without painting anything.
        TGridItemDelegate* d = grid->columnDelegate(works) ? grid->columnDelegate(works) : grid->itemDelegate();
        const TGridCellDrawArgs args = d->drawArgs(option, grid->model()->index(row, works));
        // Compares two truths, so it fails both when 41 isn't red and when 42 or 43 is.
        EXPECT_EQ(args.background == QColor(0xFF, 0xBB, 0xBB), id == 41) << "only 41 has warnings";
    }
    list->table.setRecNo(current);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(41)));
    EXPECT_EQ(CellText(list->table, "fnWarningsDescr"), crQ("Документы не передавались в ОФД более 30 дней (в очереди: 3)."));
    EXPECT_EQ(CellText(list->table, "ofd_exch_queue_size"), QStringLiteral("3"));
    EXPECT_EQ(CellText(list->table, "cashServer"), crQ("Фискальный сервер офиса"));
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, TheCardShowsTheMacAddressTheMasksAsTextsAndItsWarningsInRed)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("40"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), crQ("Кассовый модуль № 40"));
    EXPECT_EQ(CellText(card->table, "macAddress"), QStringLiteral("C2:A9:EA:03:94:47"));
    // Each part of a mask is followed by a full stop and a space, so the text ends in a space. A
    // mask with nothing set gives an empty text, as paymentAgent_ does below.
    EXPECT_EQ(CellText(card->table, "mode_"), crQ("Шифрование. Автоматический режим. Режим чеков. "));
    EXPECT_EQ(CellText(card->table, "taxationMode_"), crQ("Общая. "));
    EXPECT_EQ(CellText(card->table, "paymentAgent_"), QString());
    EXPECT_EQ(CellText(card->table, "ofd"), crQ("Первый ОФД"));
    // Ports and fiscal signs read as the device has them.
    for (const auto& [field, shown] : {std::pair{"ofdPort", "7790"}, std::pair{"last_fd_fp", "3827461920"},
                                       std::pair{"reg_fp", "1466734401"}})
        EXPECT_EQ(card->table.fieldByName(QLatin1String(field))->displayText(), QLatin1String(shown)) << field;
    // Either one being off is enough: a disabled menu item, or a card that doesn't allow
    // inserting.
    EXPECT_FALSE(card->mnNewElement->isEnabled() && card->canInsert);
    EXPECT_FALSE(card->canDuplicate);
    EXPECT_FALSE(card->canMerge);

    // The draw handler is called directly with the arguments a paint would pass, and answers by
    // setting textColor.
    TFmCardDrawArgs warnings{.fm = card, .table = &card->table, .cardEdit = card->cardEdit, .fieldName = QStringLiteral("fnWarningsDescr")};
    fi("fiCashRegisterCard")->OnCardDrawValue(warnings);
    EXPECT_EQ(warnings.textColor, QColor(0xFF, 0, 0));
    // An ordinary field is the counterpart: its colour stays invalid, which means that the handler
    // left it alone.
    TFmCardDrawArgs other{.fm = card, .table = &card->table, .cardEdit = card->cardEdit, .fieldName = QStringLiteral("location")};
    fi("fiCashRegisterCard")->OnCardDrawValue(other);
    EXPECT_FALSE(other.textColor.isValid());
    // What the device reports is read only; where it stands is the user's.
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    EXPECT_TRUE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("worksNumber"))));
    EXPECT_TRUE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("fnWarningsDescr"))));
    EXPECT_FALSE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("location"))));
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, TheApplicationPrintsTheRegisterItsFirmAndTheFirmsMachinesThatPrintReceipts)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("40"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->printReports().size(), 1u);
    EXPECT_EQ(card->printReports()[0]->name, crQ("Заявление о регистрации ККТ"));
    // A re-registration is of kind 2, with its code.
    TJTable again;
    // The report's own SQL is run for register 41, since the printing below covers only 40. The
    // values are bound in the order in which they are added.
    again.JClient = &admin;
    again.SQL = {BlankParamNames(TCashRegisterReport::registerSql())};
    again.addParam(TJValue(41));
    again.selectFromDB(30);
    ASSERT_FALSE(again.isEmpty());
    TJTable machines;
    machines.JClient = &admin;
    machines.SQL = {BlankParamNames(TCashRegisterReport::machinesSql())};
    machines.addParam(TJValue(41));
    machines.selectFromDB(30);
    EXPECT_EQ(CellText(again, "docKind") + u' ' + CellText(again, "reasonCode"), QStringLiteral("2 V"));
    TPrintReports& print = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    // Takes the place of the preview window, which the test could not read, and keeps the prepared
    // pages.
    print.ShowPreview = [&](TReport& report) { prepared = report.prepare(); };
    // The print object belongs to the form manager and outlives the test, while the hook refers to
    // a local variable. The guard removes it even when an ASSERT returns early.
    const auto restore = qScopeGuard([&] { print.ShowPreview = nullptr; });
    prompt.clear();
    card->mnPrintReport->trigger();
    // When nothing was prepared, the last question asked is printed, as it may tell why.
    ASSERT_TRUE(prepared) << prompt.lastQuestion().text.toStdString();
    QStringList texts;
    for (const TPreparedPage& page : prepared->pages)
        for (const TPreparedText& item : page.items)
            texts << item.text;
    const QString all = texts.join(u'|');
    // A first registration is an application of kind 1 without a reason's code.
    const int kind = int(texts.indexOf(crQ("Вид документа:")));
    ASSERT_GE(kind, 0) << all.toStdString();
    // A caption and its value are neighbours in the collected texts. With the caption at 10, 11 is
    // its value, 12 the next caption and 13 that one's value, the empty reason code.
    // QStringList::value gives an empty string past the end instead of failing.
    EXPECT_EQ(texts.value(kind + 1), QStringLiteral("1"));
    EXPECT_EQ(texts.value(kind + 3).trimmed(), QString()) << "no reason's code";
    // Moscow is its own region: its name stands in for the city; a part's type goes first.
    for (const char* text : {"Общество с ограниченной ответственностью «Вендинг»", "0000000040002802",
                             "9999078900001234", "ул Тверская", "д 7", "г. Москва", "Сидоров Пётр Ильич"})
        EXPECT_TRUE(texts.contains(crQ(text))) << text << " in " << all.toStdString();
    const int city = int(texts.indexOf(crQ("Город:")));
    EXPECT_EQ(texts.value(city + 1), crQ("г. Москва"));
    // ТА-32's terminal prints receipts, ТА-31's does not.
    EXPECT_TRUE(texts.contains(crQ("2 этаж, фуд-корт"))) << all.toStdString();
    EXPECT_FALSE(texts.contains(crQ("1 этаж, у входа"))) << all.toStdString();

    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, TheAddressRowOpensTheAddressDialogUnderItsCaptionOverTheRegistersParts)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("42"));
    ASSERT_TRUE(card);
    const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("address"));
    ASSERT_GE(row, 0);
    bool shown = false;
    QString title, line, street, house;
    // Starts as true so that the check below can't pass unless the dialog really ran.
    bool coordinates = true;
    onDialog<TfmAddressDialog>(shown, [&](TfmAddressDialog& d) {
        title = d.windowTitle();
        line = d.edAddress->toPlainText();
        street = d.edStreet->text() + u'/' + d.edStreetType->text();
        house = d.edHouse->text();
        coordinates = d.edLatitude->isVisible();
        // One part is changed and accepted, to see that the dialog writes it back into the card's
        // fields.
        d.edHouse->setText(QStringLiteral("52"));
        d.btOk->click();
    });
    // Returns only after the dialog has closed, so the values collected in it are ready for the
    // checks.
    card->rowButtonClick(row, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, crQ("Адрес установки"));
    EXPECT_EQ(line, crQ("141006, Московская обл., г. Мытищи, пр-кт Олимпийский, д. 50"));
    EXPECT_EQ(street, crQ("Олимпийский/пр-кт"));
    EXPECT_EQ(house, QStringLiteral("50"));
    EXPECT_FALSE(coordinates) << "a register keeps no coordinates";
    EXPECT_EQ(CellText(card->table, "address_house"), QStringLiteral("52"));
    // The changed house number was needed only in the card. Cancelling keeps it out of the
    // database and lets the card close without unsaved changes.
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, SavingAsksEveryQuestionFirstThenSendsWhatChangedInOrderAndThenSaves)
{
    TfmMain main(context);
    main.show();
    // A case gives the edit, the answers queued for it in order, the questions and kernel requests
    // expected in order, and whether the record is stored.
    struct TCase {
        const char* name;
        std::function<void(TDataSet&)> change;
        std::vector<int> answers;
        QStringList questions;
        QStringList calls;
        bool saved;
    };
    const QString tcpQuestion = crQ("Добавить в список подключений фискального сервера TCP-соединение с адресом ");
    const QString dhcpQuestion = crQ("Установка флага \"DHCP\" потребует настройки DHCP-сервера, чтобы ККТ всегда "
                                     "выделялся постоянный IP-адрес.");
    const std::vector<TCase> cases = {
        {"only the period: the operator's four values",
         [](TDataSet& t) { ReferenceSuite::setField(t, "ofdPeriod", TJValue(90)); },
         {},
         {},
         {crQ("1054: 41; ; ; 0; 90")},
         true},
        {"an address: the connection asked, added, then the network",
         [](TDataSet& t) { ReferenceSuite::setField(t, "ipAddress", TJValue(QStringLiteral("192.168.10.22"))); },
         {idYes},
         {tcpQuestion + crQ("192.168.10.22 на порт 7778?")},
         {crQ("1053: 1; terminal-fa:tcp:192.168.10.22:7778"),
          crQ("1055: 41; 0; 192.168.10.22; 255.255.255.0; 192.168.10.1")},
         true},
        {"the control port alone, the connection refused",
         [](TDataSet& t) { ReferenceSuite::setField(t, "controlTcpPort", TJValue(7779)); },
         {idNo},
         {tcpQuestion + crQ("192.168.10.22 на порт 7779?")},
         {crQ("1066: 41; 1; 7779")},
         true},
        // Cancel leaves the device as it leaves the record: the period asked
        // for first is not sent either.
        {"DHCP cancelled",
         [](TDataSet& t) {
             // The period needs no question and the DHCP flag does. If requests went out while the
             // questions were still being asked, a 1054 with 120 would be in the record; the
             // expected list is empty.
             ReferenceSuite::setField(t, "ofdPeriod", TJValue(120));
             ReferenceSuite::setField(t, "useDHCP", TJValue(1));
         },
         {idCancel},
         {dhcpQuestion},
         {},
         false},
        // A device that refuses stops the save; what went before stays sent.
        {"a refused operator port",
         [](TDataSet& t) {
             ReferenceSuite::setField(t, "ofdHost", TJValue(QStringLiteral("ofd.example.ru")));
             // The mask is changed as well to show where the save stops. The operator's request
             // comes first and is refused, so no 1055 follows and the mask isn't stored.
             ReferenceSuite::setField(t, "mask", TJValue(QStringLiteral("255.255.0.0")));
         },
         {},
         {},
         {crQ("1054: 41; ofd.example.ru; ; 0; 90")},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("41"));
        ASSERT_TRUE(card);
        // Called only to empty the record, so that requests made by opening the card or by the
        // previous case don't count.
        kernelCalls();
        prompt.clear();
        for (int answer : c.answers)
            prompt.answer(answer);
        c.change(card->table);
        // The answers have to be queued by now, since the questions are asked and answered within
        // this call.
        const QString error = saveError(*card);
        QStringList asked;
        for (const auto& q : prompt.questions())
            asked << q.text;
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(kernelCalls(), c.calls);
        EXPECT_EQ(error.isEmpty(), c.saved) << error.toStdString();
        // A stopped save leaves the record in editing with the user's values. The test then
        // cancels it, so that the next case starts from what is stored.
        EXPECT_EQ(card->table.isEditing(), !c.saved);
        if (card->table.isEditing())
            card->table.cancel();
        card->close();
    }
    // Sums up the cases: 90 from the first, the address from the second and port 7779 from the
    // third. The connection string still ends in 7778 because the new connection was refused
    // there. The cancelled and the refused case leave no trace: DHCP is 0, the mask is unchanged
    // and the host is null, shown as a dash.
    EXPECT_EQ(value(QStringLiteral("select ofdPeriod, ipAddress, controlTcpPort, useDHCP, mask, connectionStr, "
                                   "coalesce(ofdHost, '-') from tbCashRegister where id = 41")),
              crQ("90 192.168.10.22 7779 0 255.255.255.0 terminal-fa:tcp:192.168.10.22:7778 -"));
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, ChoosingAnOperatorPutsTheServerTheUserPicksIntoTheCard)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("42"));
    ASSERT_TRUE(card);
    // Reads the three server fields as one text, so that one comparison shows whether they changed
    // together.
    const auto server = [&] {
        return CellText(card->table, "ofdIpAddress") + u' ' + CellText(card->table, "ofdHost") + u' '
               + CellText(card->table, "ofdPort");
    };
    struct TCase {
        int ofd;
        bool workingEnabled;
        bool testEnabled;
        bool testPreselected;
        bool chooseTest;
        bool ok;
        const char* after;
    };
    // The cases run on one open card without saving. The second is cancelled, so it expects the
    // server that the first one put in.
    const TCase cases[] = {
        // Both servers: the working one offered first, the test one picked.
        {1, true, true, false, true, true, "91.107.67.213 test.ofd-first.example 7791"},
        // Only a test server: it alone can be chosen, and Cancel keeps the fields.
        {2, false, true, true, true, false, "91.107.67.213 test.ofd-first.example 7791"},
        {3, true, false, false, false, true, "193.0.214.11 f1.set-ofd.example 21101"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ofd);
        // Declared anew for each case, so a dialog that fails to appear can't pass on the previous
        // one's values.
        bool shown = false, working = false, test = false, preselected = false;
        onDialog<TfmOFDParams>(shown, [&](TfmOFDParams& d) {
            working = d.rbWorking->isEnabled();
            test = d.rbTest->isEnabled();
            // Read before the test changes the choice, so it is the dialog's own preselection.
            // Where no working server exists, the test one must already be checked.
            preselected = d.rbTest->isChecked();
            if (c.chooseTest)
                d.rbTest->setChecked(true);
            (c.ok ? d.btOk : d.btCancel)->click();
        });
        // Setting the field is what opens the dialog, and the call returns when it closes. That is
        // why the handler is queued first.
        ReferenceSuite::setField(card->table, "ofd_id", TJValue(c.ofd));
        EXPECT_TRUE(shown);
        EXPECT_EQ(working, c.workingEnabled);
        EXPECT_EQ(test, c.testEnabled);
        EXPECT_EQ(preselected, c.testPreselected);
        EXPECT_EQ(server(), QString::fromLatin1(c.after));
        EXPECT_EQ(CellText(card->table, "ofd_id"), QString::number(c.ofd)) << "the operator stays chosen";
    }
    // Nothing chosen here is meant to be stored, so the edits are dropped before closing.
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

// The step near the end expects a count of 1, for register 40. Work still pending on other devices
// would raise it, which is why a first step is made and its count ignored.
TEST_F(CashRegisterEndToEnd, ClosingTheArchiveIsRefusedOnFlawedFirmwareAndOtherwiseEndsWhenTheOperatorHasIt)
{
    TfmMain main(context);
    main.show();
    // What earlier tests left the devices to do is done first.
    StepServerDevices(admin);
    TfmCard* flawed = openCard("fiCashRegisterCard", QStringLiteral("43"));
    ASSERT_TRUE(flawed);
    // Empties the record, so that the check after the refusal sees only what the action itself
    // sent.
    kernelCalls();
    EXPECT_EQ(errorOf([&] { action(flawed, TCashRegisterInterfaces::actionCloseArchive()); }),
              crQ("Перед закрытием архива ФН необходимо обновить прошивку ККТ, поскольку в прошивке 1.0.24.1 найдена "
                  "критическая уязвимость."));
    EXPECT_TRUE(kernelCalls().isEmpty()) << "refused before anything was sent";
    flawed->close();

    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("40"));
    ASSERT_TRUE(card);
    // A change in the card is saved first, after asking.
    ReferenceSuite::setField(card->table, "location", TJValue(crQ("Бизнес-центр, 2 этаж")));
    prompt.clear();
    // Answers the question about saving, which has to come before the dialog opens.
    prompt.answer(idOk);
    QString prefilled;
    bool kept = false, shown = false;
    onDialog<TfmCashRegisterFNClosing>(shown, [&](TfmCashRegisterFNClosing& d) {
        prefilled = d.edName->text();
        // Two spaces count as no name. The first click must raise a message and leave the dialog
        // open, and the second, with a name, closes it.
        d.edName->setText(QStringLiteral("  "));
        d.btOk->click();
        kept = d.isVisible();
        d.edName->setText(crQ("Сидоров П. И."));
        d.btOk->click();
    });
    action(card, TCashRegisterInterfaces::actionCloseArchive());
    EXPECT_TRUE(shown);
    EXPECT_EQ(prefilled, crQ("Сидоров Пётр Ильич"));
    EXPECT_TRUE(kept) << "an empty name keeps the dialog open";
    QStringList asked;
    for (const auto& q : prompt.questions())
        asked << q.text;
    // The order is that of the steps: saving the change, the missing name inside the dialog, and
    // the warning after a name is given. A fourth question would mean that a step was repeated.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], crQ("Перед закрытием архива ФН изменения будут сохранены."));
    EXPECT_EQ(asked[1], crQ("Введите ФИО уполномоченного лица."));
    EXPECT_TRUE(asked[2].startsWith(crQ("ВНИМАНИЕ! Перед извлечением фискального накопителя из ККТ необходимо дождаться")));
    // The name typed into the dialog is sent, not the one it was filled with, and the blank
    // attempt has sent nothing.
    EXPECT_EQ(kernelCalls(), QStringList{crQ("1077: 40; Сидоров П. И.; ")});
    // Read from the database to show that the change was really stored before the closing.
    EXPECT_EQ(value(QStringLiteral("select location from tbCashRegister where id = 40")), crQ("Бизнес-центр, 2 этаж"));
    EXPECT_EQ(CellText(card->table, "fnLifeStage_"), crQ("Постфискальный режим"));
    EXPECT_EQ(CellText(card->table, "ofd_exch_queue_size"), QStringLiteral("2"));
    // The register sends its closing document; the card read again shows it.
    EXPECT_EQ(StepServerDevices(admin), 1);
    // The open card still holds what it read before the step, so it must be read again before its
    // phase and queue are checked.
    card->refreshCard();
    EXPECT_EQ(CellText(card->table, "fnLifeStage_"), crQ("Чтение данных из архива ФН"));
    EXPECT_EQ(CellText(card->table, "ofd_exch_queue_size"), QStringLiteral("0"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, OnlyAMockUpIsResetAfterTheQuestion)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("41"));
    ASSERT_TRUE(card);
    // Clears the record so that the cancelled attempt can be shown to send nothing.
    kernelCalls();
    prompt.clear();
    prompt.answer(idCancel);
    action(card, TCashRegisterInterfaces::actionResetMockup());
    EXPECT_EQ(prompt.lastQuestion().text, crQ("Будет выполнен сброс состояния массогабаритного макета ФН."));
    EXPECT_TRUE(kernelCalls().isEmpty());
    prompt.answer(idOk);
    // With OK the request does go out and its refusal comes back as an error. The record below
    // therefore holds one 1069 for register 41.
    EXPECT_EQ(errorOf([&] { action(card, TCashRegisterInterfaces::actionResetMockup()); }),
              crQ("ФН не является массогабаритным макетом."));
    EXPECT_EQ(kernelCalls(), QStringList{QStringLiteral("1069: 41")});
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, AFirmWithoutItsDetailsIsOpenedInsteadOfTheRegistration)
{
    exec(QStringLiteral("update tbFirm set default_ndsRate_id = null, inn = null where id = 2"));
    // The details are put back even when an ASSERT ends the test early. The registration test
    // below expects this firm's INN in the dialog.
    const auto restore = qScopeGuard([&] {
        exec(QStringLiteral("update tbFirm set default_ndsRate_id = 1, inn = '770100112233' where id = 2"));
    });
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("42"));
    ASSERT_TRUE(card);
    prompt.clear();
    action(card, TCashRegisterInterfaces::actionRegister());
    // Exactly one message: the action stops at the first check and names the missing values
    // together.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text,
              crQ("Перед регистрацией ККТ в карточке организации необходимо указать значения следующих полей: "
                  "\r - Ставка НДС по умолчанию;\r - при необходимости установить флаг \"Использовать ставку НДС из "
                  "карточки номенклатуры\";\r - ИНН."));
    // The firm's card is opened without blocking, so the action has already returned and the card
    // may still be loading.
    TfmCard* firm = lastForm<TfmCard>(fi("fiFirmCard"));
    ASSERT_TRUE(loaded(firm));
    EXPECT_EQ(CellText(firm->table, "id"), QStringLiteral("2"));
    firm->close();

    // Removing the firm is itself an unsaved change, so the card first asks to save. The queued OK
    // lets that happen, and only then is the missing firm refused.
    ReferenceSuite::setField(card->table, "firm_id", TJValue());
    prompt.answer(idOk);
    EXPECT_EQ(errorOf([&] { action(card, TCashRegisterInterfaces::actionRegister()); }),
              crQ("Перед регистрацией ККТ необходимо выбрать организацию."));
    EXPECT_EQ(prompt.lastQuestion().text, crQ("Перед регистрацией ККТ изменения будут сохранены."));
    // The save above stored the register without a firm, so it is put back directly in the
    // database for later use of register 42.
    exec(QStringLiteral("update tbCashRegister set firm_id = 2 where id = 42"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashRegisterEndToEnd, ARegistrationWithAMadeUpNumberPutsTheRegisterIntoItsFiscalMode)
{
    // Longer than the registration takes: cut, and told once for both.
    exec(QStringLiteral("update tbCashRegister set reg_location = '%1', reg_fio = '%2' where id = 42")
             .arg(QString(70, u'М'), QString(66, u'Ф')));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashRegisterCard", QStringLiteral("42"));
    ASSERT_TRUE(card);
    // Empties the record, so that the two registration attempts are the only requests counted at
    // the end.
    kernelCalls();
    prompt.clear();

    QStringList filled, afterWrongNumber;
    QString refusal, missingType, generated;
    bool reasonReadOnly = false, reasonEditable = false, shown = false;
    onDialog<TfmCashRegistration>(shown, [&](TfmCashRegistration& d) {
        // The dialog fills its rows after it has opened, so reading them at once could give empty
        // texts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.filled(); }, 5000));
        for (const char* row : {"c_reg_firm", "c_inn", "c_reg_location", "c_reg_fio", "c_reg_ofd", "c_reg_ofd_inn",
                                "c_reg_address", "c_regNumber", "c_taxationMode_0", "c_taxationMode_1", "c_mode_0",
                                "c_mode_1", "c_mode_2", "c_paymentAgent_0"})
            filled << d.rowText(QLatin1String(row));
        const TInspectorModel* rows = d.inspector->inspectorModel();
        // Read before a type is chosen. The reason for a re-registration must be closed to editing
        // until type 2 is set.
        reasonReadOnly = rows->isRowReadOnly(d.rowId(QStringLiteral("c_reg_rewrite_reason")));
        d.setRowText(QStringLiteral("c_reg_type"), QStringLiteral("2"));
        // Moves the focus to another row before the read-only state is read again. The type is
        // then cleared to see that OK refuses without one.
        d.inspector->focusRow(d.rowId(QStringLiteral("c_regNumber")));
        reasonEditable = !rows->isRowReadOnly(d.rowId(QStringLiteral("c_reg_rewrite_reason")));
        d.setRowText(QStringLiteral("c_reg_type"), QString());
        d.btOk->click();
        missingType = prompt.lastQuestion().text;

        d.setRowText(QStringLiteral("c_reg_type"), QStringLiteral("0"));
        d.setRowText(QStringLiteral("c_reg_sender_mail"), QStringLiteral("kkt@petrov.example"));
        d.setRowText(QStringLiteral("c_reg_address"), crQ("Мытищи, Олимпийский пр-кт, 50"));
        // Differs from the number generated later only in its last digit, 6 instead of 5. The
        // dialog sends it: the first recorded 1067 carries it, and the refusal comes after that.
        d.setRowText(QStringLiteral("c_regNumber"), QStringLiteral("0000000042015386"));
        d.btOk->click();
        refusal = prompt.lastQuestion().text;
        // Taken while the dialog is still open, so it shows the card's record after the refusal
        // and before the accepted attempt.
        afterWrongNumber << CellText(card->table, "regNumber") << QString::number(d.isVisible());

        // The row's button asks before it fills in a number, so the answer is queued first.
        // Emitting the signal stands for the click.
        prompt.answer(idYes);
        emit d.inspector->rowButtonClicked(d.rowId(QStringLiteral("c_regNumber")), 0, QString());
        generated = d.rowText(QStringLiteral("c_regNumber"));
        // The accepted attempt, which closes the dialog and lets the blocked action return.
        d.btOk->click();
    });
    action(card, TCashRegisterInterfaces::actionRegister());
    ASSERT_TRUE(shown);
    // The values follow the order of the row names read above. The 70 and 66 letters stored for
    // the place and the name arrive as 64 each.
    EXPECT_EQ(filled, QStringList({crQ("Индивидуальный предприниматель Петров Сергей Николаевич"), "770100112233",
                                   QString(64, u'М'), QString(64, u'Ф'),
                                   crQ("Акционерное общество «Песочница ОФД»"), "7709364346", "", "", "False", "True",
                                   "True", "False", "True", "False"}));
    EXPECT_TRUE(reasonReadOnly);
    EXPECT_TRUE(reasonEditable) << "a re-registration gives its reason";
    EXPECT_EQ(missingType, crQ("Укажите значение параметра \"Тип регистрации\"."));
    EXPECT_EQ(refusal, crQ("Неверный регистрационный номер ККТ."));
    EXPECT_EQ(afterWrongNumber, QStringList({QStringLiteral("null"), QStringLiteral("1")}))
        << "refused, the dialog stays and writes nothing";
    EXPECT_EQ(generated, QStringLiteral("0000000042015385"));
    // Both cuts in one message, first of all.
    ASSERT_GE(prompt.questions().size(), 1);
    // The cuts happen while the dialog is being filled, so their message precedes those raised by
    // the OK clicks.
    EXPECT_EQ(prompt.questions()[0].kind, TPromptKind::Info);
    EXPECT_EQ(prompt.questions()[0].text,
              crQ("Значение параметра \"Организация.Место расчётов\" было обрезано (максимальная длина - 64 симв.).\n"
                  "Значение параметра \"Организация.ФИО уполномоченного лица\" было обрезано (максимальная длина - 64 "
                  "симв.)."));

    // The action returns before the register has changed its phase. The fields below are read back
    // from the device's new state, so the test has to wait and stops here if it doesn't come.
    ASSERT_TRUE(waitForStage(card, "Фискальный режим"));
    EXPECT_EQ(CellText(card->table, "regNumber"), QStringLiteral("0000000042015385"));
    EXPECT_EQ(CellText(card->table, "inn"), QStringLiteral("770100112233"));
    EXPECT_EQ(CellText(card->table, "reg_type"), QStringLiteral("0"));
    // A first registration has no reason, and the field stays null.
    EXPECT_EQ(CellText(card->table, "reg_rewrite_reason"), QStringLiteral("null"));
    EXPECT_EQ(CellText(card->table, "reg_address"), crQ("Мытищи, Олимпийский пр-кт, 50"));
    EXPECT_EQ(CellText(card->table, "reg_fd"), QStringLiteral("1"));
    EXPECT_EQ(CellText(card->table, "mode_"), crQ("Шифрование. Автоматический режим. Режим чеков. "));
    EXPECT_EQ(CellText(card->table, "taxationMode_"), crQ("Упрощенная (доход). "));
    // The values came in by reading the record again, not as edits, so nothing is left to save.
    EXPECT_FALSE(card->hasChanges());
    const QStringList calls = kernelCalls();
    // One request for the wrong number and one for the generated one. The attempt without a type
    // was stopped in the dialog.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("1067: 42; 0; 0000000042015386; "))) << calls[0].toStdString();
    // The ticked rows are sent as bit masks. Row 1 of the taxation modes gives 2, and rows 0 and 2
    // of the modes give 1 + 4 = 5. No payment agent row is set, which gives 0. The place and the
    // name go out in their cut form.
    EXPECT_EQ(calls[1],
              crQ("1067: 42; 0; 0000000042015385; Индивидуальный предприниматель Петров Сергей Николаевич; "
                  "770100112233; Мытищи, Олимпийский пр-кт, 50; ")
                  + QString(64, u'М') + QStringLiteral("; ") + QString(64, u'Ф')
                  + crQ("; kkt@petrov.example; ; Акционерное общество «Песочница ОФД»; 7709364346; 2; 5; 0; 0"));
    card->close();
    EXPECT_TRUE(main.close());
}
