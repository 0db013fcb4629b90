// Correction receipts and the fiscalisation parameters on zx-server with its
// call record: a correction made from incoming payment orders, printed on
// saving and read-only once stored; what keeps it from printing; a receipt
// printed whose save failed, stored on retry without a second print; the
// parameters dialog and its two small dialogs; and the server acting on the
// parameters: Kit Online, the longest delay and the notices.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/CorrectionCheckInterfaces.h"
#include "trade/fiscal/CorrectionCheckRules.h"
#include "trade/fiscal/fmFiscalParams.h"
#include "trade/fiscal/fmFiscalParamsEmployeeDialog.h"
#include "trade/fiscal/fmFiscalParamsKitOnline.h"
#include "trade/money/BankIncomeInterfaces.h"
#include "trade/tests/TradeCardSuite.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

// Works the correction card and the parameters dialogs through the client, then compares the
// fields on screen with the requests the server recorded and with the database rows. The main rule
// under test is that one receipt is printed once, whatever fails between the print and the save.
// Tests that count requests therefore empty the record with ServerCalls(admin, true) just before
// saving and read it with corrections() afterwards, while the retry tests also count the printed
// receipts. Changes that would disturb other tests, such as the stored parameters or an added
// constraint, are undone by scope guards, which run even when an ASSERT leaves the test early.
ZX_SUITE_LABELS(CorrectionCheckEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString ccQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class CorrectionCheckEndToEnd : public TradeCardSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The 1071 requests the server received since the record was cleared.
    QList<QStringList> corrections()
    {
        QList<QStringList> sent;
        // Reads the record without emptying it, so a second call still counts the earlier
        // requests; the save-retry test relies on that. mid(6) drops the six characters of "1071:
        // ", and the rest is split into parameters counted from 0.
        for (const QString& line : ServerCalls(admin))
            if (line.startsWith(QLatin1String("1071: ")))
                sent << line.mid(6).split(QStringLiteral("; "));
        return sent;
    }
    // An empty id opens a card for a new record. Choosing the firm also brings its taxation
    // system, so a test that wants another system must set it after this call. Returns null when
    // the card did not open.
    TfmCard* newCorrection(int firm, double cash)
    {
        TfmCard* card = openCard("fiCorrectionCheckCard", QString());
        if (card) {
            setField(card->table, "firm_id", TJValue(firm));
            setField(card->table, "paymentType_id", TJValue(1));
            setField(card->table, "cash_amount", TJValue(cash));
        }
        return card;
    }
    bool rowReadOnly(TfmCard* card, const char* field)
    {
        const TInspectorModel* rows = card->cardEdit->inspectorModel();
        return rows->isRowReadOnly(rows->findRowByFieldName(QLatin1String(field)));
    }
    // Finds the background the grid would draw for a record, without painting. The record has to
    // be in the list already or arrive with the refresh.
    QColor rowColor(TfmTable* list, int id)
    {
        list->refreshTable(QString::number(id));
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id))) << id;
        GridView* grid = list->grid;
        const int column = grid->columnOf(QStringLiteral("amount"));
        // Record numbers start at 1 and model rows at 0, so record 5 is row 4. The row is taken
        // before the next line moves the cursor.
        const int row = list->table.recNo() - 1;
        // Makes another record current, so that the measured row is not the current one: the
        // second record when the row is the first, otherwise the first. A list with a single
        // record has nowhere to move.
        list->table.setRecNo(row == 0 && list->table.recordCount() > 1 ? 2 : 1);
        QStyleOptionViewItem option;
        // A delegate set on the column takes precedence over the grid's own, so the lookup follows
        // the same order.
        TGridItemDelegate* d = grid->columnDelegate(column) ? grid->columnDelegate(column) : grid->itemDelegate();
        return d->drawArgs(option, grid->model()->index(row, column)).background;
    }
    // Writes a receipt straight into the database, past the card, and returns its id. The time is
    // placed in the statement as an SQL expression and not as a quoted value, which is why a
    // caller can pass a dateadd call.
    int handReceipt(int firm, const QString& at = QStringLiteral("current_timestamp"))
    {
        exec(QStringLiteral("insert into tbVmSale (terminal_dt, firm_id, paymentType_id) values (%1, %2, 1)")
                 .arg(at)
                 .arg(firm));
        // The highest id is the new receipt's only as long as nothing else inserts one between the
        // two statements.
        const int id = value(QStringLiteral("select max(id) from tbVmSale")).toInt();
        exec(QStringLiteral("insert into tbVmSaleDetail (vmSale_id, nomenclature_name, price, quantity, ndsRate_id) "
                            "values (%1, 'Кофе', 40, 1, 3)")
                 .arg(id));
        return id;
    }
    // Replaces the whole stored value of the parameters or creates the row if there is none. The
    // text goes between single quotes, so it must not contain one itself.
    void setting(const QString& xml)
    {
        exec(QStringLiteral("update or insert into tbConst (constType, constValue) values (1030, '%1') "
                            "matching (constType)")
                 .arg(xml));
    }
};

} // namespace

// ---- The correction receipt card ---------------------------------------------------------

TEST_F(CorrectionCheckEndToEnd, ACorrectionOfASimplifiedFirmsOrderTakesItsAmountWithoutVatAndKeepsWhatWasTyped)
{
    TfmMain main(context);
    main.show();
    exec(QStringLiteral("insert into tbDocBankIncome (isActual, docNo, docDt, firm_id, bankAccount_id, client_id, "
                        "amount, currency_id, currencyRate, contract_amount, contract_currency_id, bankDocNo, bankDocDt) "
                        "values (0, 'ВП-КОРР', current_timestamp, 2, 3, 2, 250, 1, 1, 250, 1, '77', current_date)"));
    // The database assigns the id, so the order is found again by the number it was just given.
    const QString order = value(QStringLiteral("select id from tbDocBankIncome where docNo = 'ВП-КОРР'"));
    TfmCard* card = openCard("fiCorrectionCheckCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), ccQ("Новый чек коррекции"));
    setField(card->table, "cashless_amount", TJValue(99.0));
    setField(card->table, "baseDocNo", TJValue(QStringLiteral("П-1")));
    // A base document is named by its table's id and its own id joined by a dash. Setting it is
    // the step that fills the firm, the tax number, the taxation system and the base document's
    // fields checked below.
    setField(card->table, "base_docJourn_id", TJValue(tableId("tbDocBankIncome") + QLatin1Char('-') + order));
    EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("2"));
    EXPECT_EQ(CellText(card->table, "inn"), QStringLiteral("770100112233"));
    EXPECT_EQ(CellText(card->table, "taxationMode_id"), QStringLiteral("2"));
    EXPECT_EQ(CellText(card->table, "paymentType_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(card->table, "baseDocName"), ccQ("Платёжное поручение входящее"));
    // CellText gives the word null for an empty field, so this only asks that some date was filled
    // in.
    EXPECT_NE(CellText(card->table, "baseDocDate"), QStringLiteral("null"));
    // Typed before the order was chosen: they stay.
    EXPECT_EQ(num(card->table, "cashless_amount"), 99);
    EXPECT_EQ(CellText(card->table, "baseDocNo"), QStringLiteral("П-1"));
    // The simplified system pays no VAT: the whole payment is its base.
    EXPECT_EQ(num(card->table, "nds_no_amount"), 250);
    // The register fills these rows; the card's rows come in their order.
    for (const char* field : {"fd", "fp", "checkCreation_dt", "cashRegister_id", "regNumber", "fnSerialNumber"})
        EXPECT_TRUE(rowReadOnly(card, field)) << field;
    EXPECT_FALSE(rowReadOnly(card, "cash_amount"));
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    // Gives a field's position in the display order, which need not follow the order of the row
    // ids.
    const std::vector<int> order2 = rows->rowsInOrder();
    const auto place = [&](const char* field) {
        const int id = rows->findRowByFieldName(QLatin1String(field));
        return int(std::find(order2.begin(), order2.end(), id) - order2.begin());
    };
    const char* const sequence[] = {"correctionType", "paymentType", "base_docJourn", "baseDocName", "baseDocDate",
                                    "baseDocNo", "firm", "inn", "kpp", "taxationMode", "serialNumber", "address",
                                    "place", "employee_fio", "employee_inn", "cash_amount", "oppositePayment",
                                    "nds_18_amount", "nds_10_110_amount", "fd", "fp", "checkCreation_dt",
                                    "cashRegister_id", "regNumber", "fnSerialNumber"};
    // Compares each field only with the one listed before it. Other rows may stand between the
    // two, but the relative order is fixed.
    for (size_t n = 1; n < std::size(sequence); ++n)
        EXPECT_LT(place(sequence[n - 1]), place(sequence[n])) << sequence[n];
    // The field's name still says 18 while the caption must show the rate of 20%.
    EXPECT_EQ(rows->row(rows->findRowByFieldName(QStringLiteral("nds_18_amount"))).caption, QStringLiteral("20%"));
    // The edit is dropped first so that closing finds no unsaved changes.
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, AnOrdersCorrectionIsPrintedOnSavingThenReadOnlyAndNeverSavedAgain)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiCorrectionCheck");
    ASSERT_TRUE(list);
    const QString order = value(QStringLiteral("select id from tbDocBankIncome where docNo = 'ВП-000300'"));
    // The count is read before the new correction is made, so its rise from 1 to 2 at the end can
    // be put down to this save.
    const QString counted = value(QStringLiteral("select correctionCheckCnt from tbDocBankIncome where id = ") + order);
    EXPECT_EQ(counted, QStringLiteral("1")) << "the demo's correction of the order";
    TfmCard* orderCard = openCard("fiDocBankIncomeCard", order);
    ASSERT_TRUE(orderCard);
    // An earlier correction card may still exist. Remembering the last one lets the check below
    // prove that the click opened a new card.
    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiCorrectionCheckCard"));
    click("fiDocBankIncomeCard", orderCard, TBankIncomeInterfaces::actionCorrectionReceipt());
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiCorrectionCheckCard")));
    ASSERT_TRUE(card);
    ASSERT_NE(card, before.data());
    // General taxation: the amount is paid by card, with no base without VAT.
    EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("1"));
    EXPECT_EQ(num(card->table, "cashless_amount"), 1500);
    EXPECT_EQ(CellText(card->table, "nds_no_amount"), QStringLiteral("null"));
    EXPECT_EQ(CellText(card->table, "baseDocNo"), QStringLiteral("812"));
    // The order's amount went into the cashless payment but into none of the VAT amounts, so the
    // test enters the taxed one by hand.
    setField(card->table, "nds_18_118_amount", TJValue(1500.0));
    setField(card->table, "employee_fio", TJValue(ccQ("Кузнецова Анна Сергеевна")));

    ServerCalls(admin, true);
    ASSERT_TRUE(card->apply(true));
    const QList<QStringList> sent = corrections();
    ASSERT_EQ(sent.size(), 1);
    const QStringList& p = sent.front();
    // The parameters are checked by position, so adding or moving one in the request shifts the
    // indexes used below.
    ASSERT_EQ(p.size(), 24);
    EXPECT_EQ(p[0], QStringLiteral("7701234567"));
    EXPECT_EQ(p[2], ccQ("Кузнецова Анна Сергеевна"));
    EXPECT_EQ(p[4], QStringLiteral("0")) << "a Null correction type";
    EXPECT_EQ(p[5], QStringLiteral("1")) << "the general system's register code";
    EXPECT_EQ(p[6], QStringLiteral("0"));
    EXPECT_EQ(p[7], QStringLiteral("1500"));
    EXPECT_EQ(p[15], QStringLiteral("1500"));
    EXPECT_EQ(p[17], ccQ("Платёжное поручение входящее"));
    EXPECT_EQ(p[20], QStringLiteral("1"));

    const QString id = CellText(card->table, "id");
    EXPECT_GT(id.toInt(), 0);
    // Numbers that depend on the register's state are reduced to 1 or 0, so the whole row can be
    // compared with one fixed text. Only the register's id and its two serial numbers are compared
    // literally.
    EXPECT_EQ(value(QStringLiteral("select cashRegister_id, iif(checkNumberInShift > 0, 1, 0) as n, iif(fd > 0, 1, 0) as d, "
                                   "iif(fp is not null, 1, 0) as s, regNumber, fnSerialNumber, "
                                   "iif(checkCreation_dt is not null, 1, 0) as c "
                                   "from tbCorrectionCheck where id = ")
                    + id),
              QStringLiteral("40 1 1 1 0000000040002802 9999078900001234 1"));
    EXPECT_EQ(card->windowTitle(), ccQ("Чек коррекции № %1").arg(id));
    EXPECT_EQ(CellText(card->table, "cashRegister_id"), QStringLiteral("40"));
    EXPECT_TRUE(card->cardEdit->inspectorModel()->isReadOnly()) << "printed: read-only";
    // Fiscal numbers read as the register printed them, without group separators.
    for (const char* field : {"fd", "fp"}) {
        const QString shown = card->table.fieldByName(QLatin1String(field))->displayText();
        EXPECT_EQ(shown, CellText(card->table, field)) << field;
    }
    EXPECT_EQ(value(QStringLiteral("select correctionCheckCnt from tbDocBankIncome where id = ") + order),
              QStringLiteral("2"));

    // A stored receipt refuses every save.
    ServerCalls(admin, true);
    // The read-only inspector stops typing but not a write through the table, so this reaches the
    // check inside apply. That check must refuse before anything is sent, or the receipt would be
    // printed again.
    setField(card->table, "employee_inn", TJValue(QStringLiteral("770112345678")));
    EXPECT_EQ(errorOf([&] { card->apply(true); }), ccQ("Нельзя изменять созданный чек коррекции."));
    EXPECT_TRUE(corrections().isEmpty());
    card->table.cancel();
    card->close();

    // The list was loaded before the receipt existed, so the new record has to be fetched by its
    // id before it can be found.
    list->refreshTable(id);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id.toInt())));
    EXPECT_EQ(CellText(list->table, "cashRegister_id"), QStringLiteral("40"));
    orderCard->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, ATaxationSystemWithoutARegisterCodeStopsTheSaveAndSendsNothing)
{
    TfmMain main(context);
    main.show();
    // Adds a taxation system whose register code is null, the one condition under which the
    // request cannot be put together.
    exec(QStringLiteral("update or insert into tbTaxationMode (id, name, cashRegisterCode) values (9, 'Патентная', null) "
                        "matching (id)"));
    TfmCard* card = newCorrection(1, 10);
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "taxationMode_id"), QStringLiteral("1")) << "the firm's";
    // Set after newCorrection, because choosing the firm there had already filled in system 1.
    setField(card->table, "taxationMode_id", TJValue(9));
    ServerCalls(admin, true);
    EXPECT_EQ(errorOf([&] { card->apply(true); }), ccQ("Не определён код системы налогообложения."));
    EXPECT_TRUE(corrections().isEmpty());
    // A record not yet stored has an id of 0 or less, so this shows that the failed save gave it
    // no real one.
    EXPECT_LE(CellText(card->table, "id").toInt(), 0) << "not stored";
    card->table.cancel();
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, PaperOutShowsTheRegistersTextLeavesItUnsavedAndOneRetryPrintsOnce)
{
    TfmMain main(context);
    main.show();
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 1 where id = 40"));
    TfmCard* card = newCorrection(1, 25);
    ASSERT_TRUE(card);
    // Counts what the simulated register has printed, which is a stronger check than counting
    // requests: a request can fail without printing.
    const QString printed = QStringLiteral("select count(*) from tbSimCheck where isCorrection = 1");
    const QString before = value(printed);
    EXPECT_EQ(errorOf([&] { card->apply(true); }), ccQ("В ККТ № 40 закончилась бумага."));
    EXPECT_EQ(CellText(card->table, "fd"), QStringLiteral("null"));
    EXPECT_TRUE(card->table.isEditing()) << "the changes stay to be saved again";
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 0 where id = 40"));
    // The failed attempt also sent a request. Emptying the record here leaves only the retry to be
    // counted.
    ServerCalls(admin, true);
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(corrections().size(), 1);
    // Exactly one more than before both attempts, so the attempt without paper printed nothing.
    EXPECT_EQ(value(printed).toInt(), before.toInt() + 1);
    EXPECT_NE(CellText(card->table, "fd"), QStringLiteral("null"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, NoAnswerToThePrintAsksBeforeSendingAgainAndTheRetryPrintsOnce)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newCorrection(1, 35);
    ASSERT_TRUE(card);
    const QString printed = QStringLiteral("select count(*) from tbSimCheck where isCorrection = 1");
    // Taken before the first attempt, so that the final count covers all the sends of this test.
    const int before = value(printed).toInt();
    ServerCalls(admin, true);
    // The server holds the request back until the client gives up waiting,
    // and then leaves it undone: No leaves the card unsaved with the error.
    auto* corrections = main.findChild<TCorrectionCheckInterfaces*>(QStringLiteral("CorrectionCheckInterfaces"));
    ASSERT_TRUE(corrections);
    // The wait for an answer is cut to one second to keep the test short. The guard below puts
    // back 30 even if a check fails.
    corrections->timeoutSec = 1;
    const auto back = qScopeGuard([corrections] { corrections->timeoutSec = 30; });
    // times=1 holds back a single request of kind 1071, so the request after it is answered
    // normally.
    ControlServer(admin, {QStringLiteral("delay=600000,kind=1071,times=1")});
    prompt.clear();
    // The answer is queued before the save, because the question comes up while apply is still
    // running.
    prompt.answer(idNo);
    EXPECT_FALSE(errorOf([&] { card->apply(true); }).isEmpty());
    ASSERT_EQ(asked().size(), 1);
    EXPECT_EQ(asked().last(), CorrectionCheckTimeoutQuestion());
    EXPECT_EQ(CellText(card->table, "fd"), QStringLiteral("null"));
    // Yes sends it again at once.
    ControlServer(admin, {QStringLiteral("delay=600000,kind=1071,times=1")});
    // This save sends twice: the first request is held back and asks the question, and Yes sends
    // the second, which prints. With the attempt answered No that makes three sends and one
    // printed receipt.
    prompt.answer(idYes);
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(asked().size(), 2);
    EXPECT_EQ(value(printed).toInt(), before + 1);
    EXPECT_NE(CellText(card->table, "fd"), QStringLiteral("null"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, APrintedReceiptWhoseSaveFailedIsStoredOnRetryWithoutASecondPrintAndAskedBeforeDropping)
{
    TfmMain main(context);
    main.show();
    // The database refuses the record after the register printed it.
    exec(QStringLiteral("alter table tbCorrectionCheck add constraint ck_tbCorrectionCheck_test "
                        "check (coalesce(place, '') <> 'СБОЙ')"));
    // The constraint belongs to the shared database, so it must be dropped even if a check ends
    // the test early.
    const auto drop = qScopeGuard(
        [this] { exec(QStringLiteral("alter table tbCorrectionCheck drop constraint ck_tbCorrectionCheck_test")); });
    TfmCard* card = newCorrection(1, 30);
    ASSERT_TRUE(card);
    // This is the one value the constraint refuses. The register prints it without complaint,
    // which puts the failure between the print and the save.
    setField(card->table, "place", TJValue(ccQ("СБОЙ")));
    ServerCalls(admin, true);
    EXPECT_FALSE(errorOf([&] { card->apply(true); }).isEmpty());
    ASSERT_EQ(corrections().size(), 1);
    // The fiscal number is kept to show later that the stored record is the receipt printed first.
    const QString fd = CellText(card->table, "fd");
    ASSERT_NE(fd, QStringLiteral("null")) << "the register's answer stays in the record";

    // Closing asks before a printed receipt is dropped; No keeps the card.
    prompt.clear();
    // Two questions are expected on closing, each answered No; the one about the printed receipt
    // comes last.
    prompt.answer({idNo, idNo});
    EXPECT_FALSE(card->close());
    ASSERT_EQ(asked().size(), 2);
    EXPECT_EQ(asked().last(), ccQ("Чек коррекции уже напечатан (ФД %1). Закрыть без сохранения?").arg(fd));
    EXPECT_TRUE(card->isVisible());

    // A place the constraint accepts removes the cause of the refusal, so the next save can go
    // through.
    setField(card->table, "place", TJValue(ccQ("Офис")));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(corrections().size(), 1) << "stored as printed, not printed again";
    // The stored number equals the one from the failed attempt, while the place is the corrected
    // one: the record took the later edit without a new receipt.
    EXPECT_EQ(value(QStringLiteral("select fd, place from tbCorrectionCheck where id = ") + CellText(card->table, "id")),
              fd + ccQ(" Офис"));
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The parameters dialog ---------------------------------------------------------------

TEST_F(CorrectionCheckEndToEnd, TheParametersDialogWritesWhatItShowsAndReadsItBack)
{
    TfmMain main(context);
    main.show();
    ASSERT_TRUE(menuDialog(QStringLiteral("TfmFiscalParams"))) << "the menu command's dialog";
    // The stored value is kept and put back by the guard. The setting is then emptied so that the
    // dialog has to show its defaults.
    const QString demo = value(QStringLiteral("select constValue from tbConst where constType = 1030"));
    const auto restore = qScopeGuard([&] { setting(demo); });
    setting(QString());
    {
        // This dialog lives in its own block and is destroyed at its end, so the second one can
        // learn the values only from the database.
        TfmFiscalParams dialog(&admin, &main);
        dialog.loadSettings();
        EXPECT_TRUE(dialog.chbOwnServer->isChecked());
        EXPECT_FALSE(dialog.chbKitOnline->isChecked() || dialog.chbProprietary->isChecked()
                     || dialog.chbCheckbox->isChecked());
        // The dialog is never shown, so isVisible would be false for every control. isHidden tells
        // whether the control itself was hidden.
        EXPECT_TRUE(dialog.grAccounts->isHidden());
        EXPECT_TRUE(dialog.edOther->isHidden());
        EXPECT_EQ(dialog.edMaxDelay->value(), 0);
        EXPECT_EQ(dialog.cbDelayUnit->currentText(), ccQ("мин."));
        EXPECT_TRUE(dialog.edRecipients->text().isEmpty());
        EXPECT_FALSE(dialog.modified());

        // click goes through the same signals as a user's press, which is what reveals the
        // accounts and marks the dialog as changed.
        dialog.chbKitOnline->click();
        EXPECT_FALSE(dialog.grAccounts->isHidden());
        EXPECT_TRUE(dialog.modified());
        std::vector<TFiscalKitOnlineAccount> typed{{2, ccQ("ИП Петров"), 104512, "petrov-ip", "Kit-2025!"},
                                                   {1, ccQ("ООО «Вендинг»"), 7, "vending", "pw"}};
        size_t next = 0;
        // Takes the place of the modal account dialog. Each call hands over the next prepared
        // account, so typed must hold as many entries as there are addAccount calls, and true
        // means confirmed.
        dialog.accountDialog = [&](TFiscalKitOnlineAccount& a) {
            a = typed[next++];
            return true;
        };
        dialog.addAccount();
        dialog.addAccount();
        EXPECT_EQ(dialog.grAccounts->rowCount(), 2);
        EXPECT_EQ(dialog.grAccounts->item(1, 2)->text(), QStringLiteral("vending"));
        dialog.edMaxDelay->setValue(3);
        // The second unit is hours, so 3 is stored as 3 * 60 = 180 minutes. The reopened dialog
        // must turn 180 back into 3 hours.
        dialog.cbDelayUnit->setCurrentIndex(1);
        // Replaces the recipients dialog: it is given the ids chosen so far, none yet, and returns
        // the new list.
        dialog.recipientsDialog = [](const QString& ids) {
            EXPECT_TRUE(ids.isEmpty());
            return QStringLiteral("9,1");
        };
        dialog.chooseRecipients();
        // The list "9,1" gives the same text here as "1,9" does at the end of the test, so the
        // names do not follow the order of the ids.
        EXPECT_EQ(dialog.edRecipients->text(), ccQ("Белова Ольга Игоревна; Сидоров Пётр Ильич"));
        dialog.chbSms->click();

        // Белова has no mobile phone: No keeps the dialog and writes nothing.
        prompt.clear();
        prompt.answer(idNo);
        EXPECT_FALSE(dialog.saveSettings());
        EXPECT_EQ(asked().value(0), ccQ("Не уазаны номера мобильных телефонов в карточках следующих сотрудников:\r"
                                        "   - Белова Ольга Игоревна.\rСохранить изменения?"));
        // The stored value is still empty, so the question is asked before anything is written.
        EXPECT_TRUE(value(QStringLiteral("select constValue from tbConst where constType = 1030")).isEmpty());
        prompt.answer(idYes);
        EXPECT_TRUE(dialog.saveSettings());
        // A successful save becomes the new starting point for telling changes.
        EXPECT_FALSE(dialog.modified());
    }
    {
        TfmFiscalParams dialog(&admin, &main);
        dialog.loadSettings();
        EXPECT_TRUE(dialog.chbOwnServer->isChecked() && dialog.chbKitOnline->isChecked());
        ASSERT_EQ(dialog.accounts().size(), 2u);
        EXPECT_EQ(dialog.grAccounts->item(0, 0)->text(), ccQ("ИП Петров")) << "the firm's name read anew";
        EXPECT_EQ(dialog.accounts()[0].password, QStringLiteral("Kit-2025!"));
        EXPECT_EQ(dialog.edMaxDelay->value(), 3);
        EXPECT_EQ(dialog.cbDelayUnit->currentText(), ccQ("ч."));
        EXPECT_EQ(dialog.employeeIds(), QStringLiteral("9,1"));
        EXPECT_TRUE(dialog.chbSms->isChecked());
        EXPECT_FALSE(dialog.chbMail->isChecked());
        // Filling the controls from the stored value must not count as a change, or closing an
        // untouched dialog would ask to save.
        EXPECT_FALSE(dialog.modified());
        EXPECT_TRUE(value(QStringLiteral("select constValue from tbConst where constType = 1030"))
                        .contains(QStringLiteral("<maxDelay>180</maxDelay>")));

        // A change of the delay alone is a change: closing asks and Yes saves it.
        dialog.edMaxDelay->setValue(2);
        EXPECT_TRUE(dialog.modified());
        dialog.deleteAccount();
        // After the first deletion the remaining account has moved up to row 0. It is made current
        // again so that the second deletion has a definite row.
        dialog.grAccounts->setCurrentCell(0, 0);
        dialog.deleteAccount();
        prompt.clear();
        // The first Yes accepts saving. The second is for the question about missing phone
        // numbers, since text messages are still ticked and the recipients are the same.
        prompt.answer({idYes, idYes});
        dialog.reject();
        EXPECT_EQ(asked().value(0), ccQ("Сохранить изменения?"));
    }
    const QString saved = value(QStringLiteral("select constValue from tbConst where constType = 1030"));
    // Two hours are stored as 2 * 60 = 120 minutes.
    EXPECT_TRUE(saved.contains(QStringLiteral("<maxDelay>120</maxDelay>"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("kitOnline"))) << "no accounts, no element";

    // Ids from a hostile hand are read as the numbers they begin with.
    setting(QStringLiteral("<root><notified_employee_ids>1,9) or (1=1</notified_employee_ids></root>"));
    TfmFiscalParams hostile(&admin, &main);
    hostile.loadSettings();
    EXPECT_EQ(hostile.employeeIds(), QStringLiteral("1,9"));
    EXPECT_EQ(hostile.edRecipients->text(), ccQ("Белова Ольга Игоревна; Сидоров Пётр Ильич"));
    EXPECT_TRUE(main.close());
}

TEST_F(CorrectionCheckEndToEnd, TheAccountDialogChecksInOrderAndTheRecipientsDialogTicksByIdAndAsksOnChange)
{
    TfmMain main(context);
    main.show();
    {
        TfmFiscalParamsKitOnline dialog(&main);
        EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
        dialog.setAccount({2, ccQ("ИП Петров"), 0, QString(), QString()});
        dialog.edCompanyId->setText(QStringLiteral(" 104512 "));
        // A login of spaces only must count as empty once trimmed. The password is empty too, yet
        // the error names the login, so the login is checked first.
        dialog.edLogin->setText(QStringLiteral("  "));
        EXPECT_EQ(errorOf([&] { dialog.confirm(); }), ccQ("Укажите логин."));
        EXPECT_EQ(dialog.edCompanyId->text(), QStringLiteral("104512")) << "trimmed in place";
        dialog.edLogin->setText(QStringLiteral(" petrov-ip "));
        dialog.edPassword->setText(QStringLiteral("Kit-2025!"));
        // With a number, a login and a password present the check passes, and the account below
        // carries the trimmed values.
        EXPECT_TRUE(dialog.confirm());
        const TFiscalKitOnlineAccount a = dialog.account();
        EXPECT_EQ(a.firmId, 2);
        EXPECT_EQ(a.companyId, 104512);
        EXPECT_EQ(a.login, QStringLiteral("petrov-ip"));
    }
    // An id past five digits is ticked too.
    exec(QStringLiteral("insert into tbEmployee (id, name, department_id) values (100001, 'Яковлев Юрий', 2)"));
    // The added employee would otherwise stay in the shared database and appear in later tests.
    const auto drop = qScopeGuard([this] { exec(QStringLiteral("delete from tbEmployee where id = 100001")); });
    TfmFiscalParamsEmployeeDialog dialog(&admin, QStringLiteral("1,100001"), &main);
    dialog.loadEmployees();
    QStringList ticked;
    int ivanov = -1;
    // One pass collects the names of the ticked rows and finds the row to be ticked next, because
    // row numbers depend on how the grid is ordered.
    for (int row = 0; row < dialog.grEmployees->rowCount(); ++row) {
        if (dialog.grEmployees->item(row, 0)->checkState() == Qt::Checked)
            ticked << dialog.grEmployees->item(row, 1)->text();
        if (dialog.grEmployees->item(row, 1)->text() == ccQ("Иванов Иван Петрович"))
            ivanov = row;
    }
    EXPECT_EQ(ticked, (QStringList{ccQ("Сидоров Пётр Ильич"), ccQ("Яковлев Юрий")}));
    EXPECT_EQ(dialog.idList(), QStringLiteral("1,100001"));
    ASSERT_GE(ivanov, 0);
    // The employee with id 2 stands above the other two, so the id goes to the front of the list
    // and not to its end.
    dialog.setTicked(ivanov, true);
    EXPECT_EQ(dialog.idList(), QStringLiteral("2,1,100001")) << "in grid order";
    prompt.clear();
    // Cancel leaves the dialog open with its ticks, so the second reject asks again and takes the
    // No.
    prompt.answer({idCancel, idNo});
    dialog.reject();
    EXPECT_EQ(asked().value(0), ccQ("Сохранить изменения?"));
    dialog.reject();
    EXPECT_EQ(dialog.result(), QStringLiteral("1,100001")) << "No keeps the list it was opened with";
    EXPECT_TRUE(main.close());
}

// ---- The server acting on the parameters -------------------------------------------------

TEST_F(CorrectionCheckEndToEnd, KitOnlinePrintsTheSecondFirmsReceiptsAndAReceiptPastTheDelayTurnsRedWithNotices)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    const QString demo = value(QStringLiteral("select constValue from tbConst where constType = 1030"));
    // The test later stores a changed password, so the guard returns the original setting whatever
    // happens.
    const auto restore = qScopeGuard([&] { setting(demo); });

    // The demo's setting: own servers, then Kit Online with the second firm's account.
    const int kit = handReceipt(2);
    // Three hours are 180 minutes, well past the limit of 120 that the error text below quotes.
    const int late = handReceipt(1, QStringLiteral("dateadd(-3 hour to current_timestamp)"));
    StepServerDevices(admin);
    // The fiscal number is reduced to 1 or 0 because its value depends on what was printed before.
    EXPECT_EQ(value(QStringLiteral("select fiscalServer, sent_to_ofd, iif(fd > 0, 1, 0) from tbVmSale where id = %1")
                        .arg(kit)),
              QStringLiteral("2 1 1"));
    // Green marks the printed receipt and red the one that ran out of time. rowColor refreshes
    // each record first, since both were added after the list was loaded.
    EXPECT_EQ(rowColor(list, kit), QColor(0xBB, 0xFF, 0xBB));
    EXPECT_EQ(rowColor(list, late), QColor(0xFF, 0xBB, 0xBB));
    EXPECT_EQ(value(QStringLiteral("select cashRegisterError from tbVmSale where id = %1").arg(late)),
              ccQ("Чек не сформирован за 120 мин."));
    // Сидоров has a phone and a mail, Белова a mail only.
    const QString subject = ccQ("Кассовый чек № %1 не сформирован").arg(late);
    // The subject holds the receipt's id, so messages about other receipts are not counted. One
    // text message and, below, two mails are expected, because only one of the two recipients has
    // a phone.
    EXPECT_EQ(value(QStringLiteral("select count(*), list(note) from tbSMS where smsText starting with '%1'")
                        .arg(subject)),
              ccQ("1 Сидоров Пётр Ильич"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbMailMessage where msgSubject = '%1'").arg(subject)),
              QStringLiteral("2"));

    // Wrong credentials: the error on the receipt, nothing printed.
    setting(QString(demo).replace(QStringLiteral("Kit-2025!"), QStringLiteral("wrong")));
    // This receipt is added after the wrong password is stored, so the next step handles it with
    // those credentials from the start.
    const int refused = handReceipt(2);
    StepServerDevices(admin);
    TfmCard* card = openCard("fiVmSaleCard", QString::number(refused));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "cashRegisterError"), ccQ("Kit Online: неверные учётные данные."));
    // The fiscal number is still empty, so the refusal was recorded on the receipt without marking
    // it as printed.
    EXPECT_EQ(CellText(card->table, "fd"), QStringLiteral("null"));
    card->close();
    EXPECT_TRUE(main.close());
}
