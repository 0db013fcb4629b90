/*
 * Describes the outgoing bank payment order and its kinds of operation to the framework: a list
 * and a card for each, whose columns, rows and handlers are set here. The constructor makes the
 * four interfaces and hangs the handlers on them; the framework calls these when a form is
 * created, refreshed, edited or posted. The kind of operation steers the card: it decides which
 * recipient rows apply, which accounts may be chosen and which chooser opens for them. Those rows
 * are brought up to date both after a refresh and on a field change. Work common to the money
 * documents is left to the Money... helpers.
 */
#include "trade/money/BankExpenseInterfaces.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "reference/ReferenceServices.h"
#include "trade/money/CashExpenseInterfaces.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/money/MoneyBaseFill.h"
#include "trade/money/MoneyCardSetup.h"
#include "trade/money/MoneyKinds.h"
#include "trade/money/MoneyPayerRows.h"
#include "trade/money/MoneyRules.h"

namespace zx {

namespace {

const QString kOutPosted = QStringLiteral("*");
// The kinds paying a client, and the kind moving money between the firm's
// own accounts.
const int kOutOwnAccountKind = 3;
// Read in two places, the account filter in recipientAccountSpec and the rows in payerRowsOfKind,
// so a kind added here changes both.
const int kOutClientKinds[] = {1, 2, 4};

} // namespace

// The document handlers capture this object, so it must live as long as the interfaces can call
// them. The two kind handlers are static and need no object.
TBankExpenseInterfaces::TBankExpenseInterfaces(QObject* owner, TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("BankExpenseInterfaces"));
    // Each card is made before its list, because the list takes the card as an argument.
    fiDocBankExpenseCard = NewCardInterface(owner, QStringLiteral("fiDocBankExpenseCard"),
                                            QStringLiteral("Исходящее платежное поручение №^docNo от ^docDt"),
                                            QStringLiteral("Новое исходящее платежное поручение"));
    fiDocBankExpense = NewListInterface(owner, QStringLiteral("fiDocBankExpense"),
                                        QStringLiteral("Исходящие платежные поручения"), fiDocBankExpenseCard);
    fiBankExpenseKindCard =
        NewCardInterface(owner, QStringLiteral("fiBankExpenseKindCard"),
                         QStringLiteral("Вид операции Исходящего Платёжного Поручения ^name"), QString());
    fiBankExpenseKind = NewListInterface(owner, QStringLiteral("fiBankExpenseKind"),
                                         QStringLiteral("Виды операций Исходящего Платёжного Поручения"),
                                         fiBankExpenseKindCard);
    // The list of kinds has no card for a new record; accordingly the kind card above got an empty
    // caption for one.
    fiBankExpenseKind->CardNew = nullptr;

    fiDocBankExpense->OnFormCreate = [this](TFmCreateArgs& a) { fiDocBankExpenseFormCreate(a); };
    fiDocBankExpenseCard->OnFormCreate = [this](TFmCreateArgs& a) { fiDocBankExpenseCardFormCreate(a); };
    fiDocBankExpenseCard->AfterRefresh = [this](TFmTableArgs& a) { fiDocBankExpenseCardAfterRefresh(a); };
    fiDocBankExpenseCard->BeforePost = [this](TFmTableArgs& a) { fiDocBankExpenseCardBeforePost(a); };
    fiDocBankExpenseCard->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiDocBankExpenseCardFieldChange(a); };
    fiBankExpenseKind->OnFormCreate = &fiBankExpenseKindFormCreate;
    fiBankExpenseKindCard->OnFormCreate = &fiBankExpenseKindCardFormCreate;
}

TJClient* TBankExpenseInterfaces::client() const
{
    return MoneyConnection(m_connection);
}

// The names with @ stand for the card's current values. Kind 3 offers the accounts of the paying
// firm, kinds 1, 2 and 4 those of the chosen client, and another kind, such as 5, matches no
// account. An order without a currency is not limited by currency.
QString TBankExpenseInterfaces::recipientAccountSpec()
{
    QString clientKinds;
    // The comma goes before each number but the first, giving "1, 2, 4" for the "in" list.
    for (const int k : kOutClientKinds)
        clientKinds += (clientKinds.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(k);
    return QStringLiteral("Main.to_bankAccount_id tbBankAccount{(Main.currency_id = @currency_id or @currency_id is "
                          "null) AND ((@bankExpenseKind_id = ")
           + QString::number(kOutOwnAccountKind) + QStringLiteral(" and Main.firm_id = @firm_id) or ")
           + QStringLiteral(" (@bankExpenseKind_id in (") + clientKinds
           + QStringLiteral(") and Main.client_id = @client_id))") + QStringLiteral("} id name");
}

void TBankExpenseInterfaces::fiDocBankExpenseFormCreate(TFmCreateArgs& a)
{
    // The text after " | " in a caption is the group the column stands under, here the document or
    // the recipient.
    TCover c = getCover(a.sel, a.fm);
    MoneyDocumentSource(c, a.sel, QStringLiteral("tbDocBankExpense"));
    c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
    const QString doc = QStringLiteral(" | Документ");
    const QString recipient = QStringLiteral(" | ") + TCashExpenseInterfaces::categoryRecipient();
    MoneyListDocumentColumns(c, true);
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount id name"), QString(), kOutPosted)
        .AddColumn(QStringLiteral("Банковский счет") + doc);
    c.addModalCol(QStringLiteral("Main.bankExpenseKind_id tbBankExpenseKind id name"), QString(), kOutPosted)
        .AddColumn(QStringLiteral("Вид операции") + doc);
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kOutPosted)
        .AddColumn(QStringLiteral("Статья ДДС") + doc);
    // No join is made here for Client, so that alias has to come from the shared set-up calls
    // above.
    c.addCol(QStringLiteral("Client.name"), QStringLiteral("client")).AddColumn(QStringLiteral("Контрагент") + recipient);
    c.addModalCol(QStringLiteral("Main.contract_id tbContract id name"), QString(), kOutPosted)
        .AddColumn(QStringLiteral("Договор") + recipient);
    c.addModalCol(QStringLiteral("Main.to_bankAccount_id tbBankAccount id name"), QString(), kOutPosted)
        .AddColumn(QStringLiteral("Банковский счет") + recipient);
    MoneyListAmountColumns(c);
}

// The rows are added in the order the card shows them: payer, operation, recipient, amounts, the
// bank's document. Filters in braces refer to other fields of the same card by @name, so firm_id,
// client_id, currency_id and bankExpenseKind_id must remain among its columns.
void TBankExpenseInterfaces::fiDocBankExpenseCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    MoneyDocumentSource(c, a.sel, QStringLiteral("tbDocBankExpense"));
    const QString modal = QStringLiteral("Modal");
    const QString payer = QStringLiteral(" | ") + TCashIncomeInterfaces::categoryPayer();
    const QString operation = QStringLiteral(" | Операция");
    const QString recipient = QStringLiteral(" | ") + TCashExpenseInterfaces::categoryRecipient();
    const QString bankDoc = QStringLiteral(" | Документ банка");
    MoneyCardDocumentFields(c);
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kOutPosted)
        .AddField(QStringLiteral("Организация") + payer, modal, MoneyInterface("fiFirm"), true);
    // Added as a column without a row: its text is edited on the memo page made below, which needs
    // the field in the data.
    c.addCol(QStringLiteral("Main.paymentDestination"), QString(), kOutPosted);
    // Only accounts of the chosen firm are offered.
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount{Main.firm_id = @firm_id} id name"), QString(),
                  kOutPosted)
        .AddField(QStringLiteral("Банковский счет") + payer, modal, MoneyInterface("fiOrgBankAccount"), true);
    // The last argument pairs a field of the chosen kind with one of the order, so that
    // default_cashFlowType_id goes with cashFlowType_id and the name with the name. The contract
    // row below does the same for its currency.
    c.addModalCol(QStringLiteral("Main.bankExpenseKind_id tbBankExpenseKind id name"), QString(), kOutPosted)
        .AddField(QStringLiteral("Вид операции") + operation, modal, fiBankExpenseKind, true,
                  QStringLiteral("default_cashFlowType_id;cashFlowType_id;default_cashFlowType;cashFlowType"));
    MoneyKindAnswersEveryChoice(a.sel, QStringLiteral("bankExpenseKind_id"));
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kOutPosted)
        .AddField(QStringLiteral("Движение денежных средств") + operation, modal, MoneyInterface("fiCashFlowType"));
    c.addJournCol(QStringLiteral("Main.base_docJourn_id"), QString(), QStringLiteral("base_docJourn"), kOutPosted)
        .AddField(QStringLiteral("Документ-основание") + operation, QStringLiteral("Journ"), MoneyInterface("fiDocJourn"));
    // Folders of the client tree are kept out of the choice.
    c.addModalCol(QStringLiteral("Main.client_id tbClient{Main.isFolder = 0} id name"), QString(), kOutPosted)
        .AddField(QStringLiteral("Контрагент") + recipient, modal, MoneyInterface("fiClient"), true);
    // Its chooser follows the kind (the recipient rows set it).
    c.addModalCol(recipientAccountSpec(), QString(), kOutPosted)
        .AddField(QStringLiteral("Банковский счет") + recipient, modal, MoneyInterface("fiBankAccount"));
    // A contract has to belong to both the chosen client and the chosen firm.
    c.addModalCol(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id and Main.firm_id = @firm_id} "
                                 "id name"),
                  QString(), kOutPosted)
        .AddField(QStringLiteral("Договор") + recipient, modal, MoneyInterface("fiContract"), false,
                  QStringLiteral("currency_id;contract_currency_id;currency;contract_currency"));
    c.addModalCol(QStringLiteral("Main.employee_id tbEmployee id name"), QString(), kOutPosted)
        .AddField(QStringLiteral("Сотрудник") + recipient, modal, MoneyInterface("fiEmployee"));
    MoneyCardAmountRow(c);
    MoneyCardCurrencyRows(c, card);
    c.addCol(QStringLiteral("Main.bankDocNo"), QString(), kOutPosted).AddField(QStringLiteral("№") + bankDoc);
    c.addCol(QStringLiteral("Main.bankDocDt"), QString(), kOutPosted)
        .AddField(QStringLiteral("Дата") + bankDoc, QStringLiteral("Date"));
    MoneyCardSettlementColumns(c);

    // The form may be something other than a TfmCard; the columns are then still described, but
    // there is nothing to add pages to.
    if (!card)
        return;
    MoneyCardSettlementPage(*card);
    card->addMemoPage(QStringLiteral("Назначение платежа"), QStringLiteral("paymentDestination"));
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
    // An order is saved with its marked rows empty: the server posts nothing
    // of it and lists on that page what its posting lacks.
    card->setSavesDrafts(true);
}

// The full set of rows that depend on the kind. A name returned by payerRowsOfKind has to be here
// too, as updateBankExpensePayerRows hands over both lists together.
QStringList TBankExpenseInterfaces::payerFields()
{
    return {QStringLiteral("client"), QStringLiteral("to_bankAccount"), QStringLiteral("contract"),
            QStringLiteral("employee")};
}

// Kind 3 moves money between own accounts and needs just the receiving account; kind 5 pays an
// employee; kinds 1, 2 and 4 pay a client. No kind chosen yet, or an unknown one, gives an empty
// list.
QStringList TBankExpenseInterfaces::payerRowsOfKind(int kind)
{
    if (kind == kOutOwnAccountKind)
        return {QStringLiteral("to_bankAccount")};
    if (kind == 5)
        return {QStringLiteral("employee")};
    for (const int k : kOutClientKinds)
        if (k == kind)
            return {QStringLiteral("client"), QStringLiteral("to_bankAccount"), QStringLiteral("contract")};
    return {};
}

// Has to agree with recipientAccountSpec: for kind 3 both the filter and the chooser turn to the
// firm's own accounts. Other kinds, and no kind, get the general chooser.
QString TBankExpenseInterfaces::recipientAccountChooser(int kind)
{
    return kind == kOutOwnAccountKind ? QStringLiteral("fiOrgBankAccount") : QStringLiteral("fiBankAccount");
}

// Reads the kind from the card's data each time and keeps nothing between calls, so it can be run
// again after any change. The chooser is set for each kind, even one that has no account row, so
// none is left over from the kind before.
void TBankExpenseInterfaces::updateBankExpensePayerRows(TfmCard& card)
{
    const int kind = MoneyCardKindOf(card.table, QStringLiteral("bankExpenseKind_id"));
    card.setRowChooser(QStringLiteral("to_bankAccount"), TfmManager::findFmInterface(recipientAccountChooser(kind)));
    ShowMoneyPayerRows(*card.cardEdit, TCashExpenseInterfaces::categoryRecipient(),
                       TCashIncomeInterfaces::categoryPayment(), payerFields(), payerRowsOfKind(kind));
}

// Other tables of the form may be refreshed too; only the card's own table holds the kind, so the
// rest are ignored.
void TBankExpenseInterfaces::fiDocBankExpenseCardAfterRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (card && a.table == &card->table)
        updateBankExpensePayerRows(*card);
}

void TBankExpenseInterfaces::fiDocBankExpenseCardBeforePost(TFmTableArgs& a)
{
    MoneySettlementCurrencyDefault(a);
}

// The shared handler gets what is special to this document as two callbacks: one to reset the
// recipient rows, one to fill the order from its base document through bankExpense. The connection
// is asked for at each change, not kept from the form's creation.
void TBankExpenseInterfaces::fiDocBankExpenseCardFieldChange(TFmFieldChangeArgs& a)
{
    MoneyCardFieldChange(a, client(), TMoneyCardKind::BankExpense, &updateBankExpensePayerRows,
                         [](TMoneyBaseFill& base, TDataSet& header) { return base.bankExpense(header); });
}

// The list and the card of kinds are built by shared helpers; both must name the same table.
void TBankExpenseInterfaces::fiBankExpenseKindFormCreate(TFmCreateArgs& a)
{
    MoneyKindListCreate(a, QStringLiteral("tbBankExpenseKind"));
}

void TBankExpenseInterfaces::fiBankExpenseKindCardFormCreate(TFmCreateArgs& a)
{
    MoneyKindCardCreate(a, QStringLiteral("tbBankExpenseKind"));
}

} // namespace zx
