/*
 * Builds the list and card forms for incoming bank payments and for their operation kinds, and
 * wires their events. The constructor creates four interfaces and points their callbacks at the
 * methods here. The create handlers describe columns, rows and lookups to a cover, and shared
 * money helpers supply the parts that are not special to this document. While a card is open,
 * refreshes and field changes lead back to one routine that shows or hides the payer rows by kind.
 * The two receipt actions run handlers kept in function-level statics, so one installation serves
 * every instance of the class.
 */
#include "trade/money/BankIncomeInterfaces.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "reference/ReferenceServices.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/money/MoneyBaseFill.h"
#include "trade/money/MoneyCardSetup.h"
#include "trade/money/MoneyKinds.h"
#include "trade/money/MoneyPayerRows.h"
#include "trade/money/MoneyRules.h"

#include <QAction>
#include <QMenu>

namespace zx {

namespace {

const QString kBankPosted = QStringLiteral("*");

// Holds the handler in a function-local static, created on first use, and returns it by reference
// so that the setter, the card and the click all work on the same object. An empty function is the
// state "not installed", and callers test for it.
std::function<void(TFmActionArgs&)>& receiptHandler()
{
    static std::function<void(TFmActionArgs&)> handler;
    return handler;
}

std::function<void(TFmActionArgs&)>& correctionHandler()
{
    static std::function<void(TFmActionArgs&)> handler;
    return handler;
}

} // namespace

TBankIncomeInterfaces::TBankIncomeInterfaces(QObject* owner, TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("BankIncomeInterfaces"));
    // Each card is created before its list, because the list's constructor call takes the card as
    // an argument.
    fiDocBankIncomeCard = NewCardInterface(owner, QStringLiteral("fiDocBankIncomeCard"),
                                           QStringLiteral("Входящее платежное поручение №^docNo от ^docDt"),
                                           QStringLiteral("Новое входящее платежное поручение"));
    fiDocBankIncome = NewListInterface(owner, QStringLiteral("fiDocBankIncome"),
                                       QStringLiteral("Входящие платежные поручения"), fiDocBankIncomeCard);
    fiBankIncomeKindCard =
        NewCardInterface(owner, QStringLiteral("fiBankIncomeKindCard"),
                         QStringLiteral("Вид операции Входящего Платёжного Поручения ^name"), QString());
    fiBankIncomeKind = NewListInterface(owner, QStringLiteral("fiBankIncomeKind"),
                                        QStringLiteral("Виды операций Входящего Платёжного Поручения"),
                                        fiBankIncomeKindCard);
    // Leaves the kinds list without a card for new records. payerRowsOfKind knows kinds by their
    // numbers, so a kind with a number outside 1, 2 and 4 would show no payer rows.
    fiBankIncomeKind->CardNew = nullptr;

    // These lambdas keep the raw this pointer, so the object has to live as long as the interfaces
    // can call them. The two kind handlers below are static and need no object.
    fiDocBankIncome->OnFormCreate = [this](TFmCreateArgs& a) { fiDocBankIncomeFormCreate(a); };
    fiDocBankIncomeCard->OnFormCreate = [this](TFmCreateArgs& a) { fiDocBankIncomeCardFormCreate(a); };
    fiDocBankIncomeCard->AfterRefresh = [this](TFmTableArgs& a) { fiDocBankIncomeCardAfterRefresh(a); };
    fiDocBankIncomeCard->BeforePost = [this](TFmTableArgs& a) { fiDocBankIncomeCardBeforePost(a); };
    fiDocBankIncomeCard->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiDocBankIncomeCardFieldChange(a); };
    fiDocBankIncomeCard->OnActionClick = [this](TFmActionArgs& a) { fiDocBankIncomeCardActionClick(a); };
    fiBankIncomeKind->OnFormCreate = &fiBankIncomeKindFormCreate;
    fiBankIncomeKindCard->OnFormCreate = &fiBankIncomeKindCardFormCreate;
}

QString TBankIncomeInterfaces::actionReceipt() { return QStringLiteral("Создать кассовый чек"); }
QString TBankIncomeInterfaces::actionCorrectionReceipt() { return QStringLiteral("Создать кассовый чек коррекции"); }

// Install the handler before a card is created: the card reads its presence once, while its form
// is built, so an already open card keeps the action's earlier state. The click itself reads the
// current handler.
void TBankIncomeInterfaces::setReceiptActionHandler(std::function<void(TFmActionArgs&)> handler)
{
    receiptHandler() = std::move(handler);
}

void TBankIncomeInterfaces::setCorrectionActionHandler(std::function<void(TFmActionArgs&)> handler)
{
    correctionHandler() = std::move(handler);
}

TJClient* TBankIncomeInterfaces::client() const
{
    return MoneyConnection(m_connection);
}

void TBankIncomeInterfaces::fiDocBankIncomeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    MoneyDocumentSource(c, a.sel, QStringLiteral("tbDocBankIncome"));
    c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
    const QString doc = QStringLiteral(" | Документ");
    const QString payer = QStringLiteral(" | Плательщик");
    const QString receipts = QStringLiteral(" | Онлайн-кассы");
    MoneyListDocumentColumns(c, true);
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Банковский счет") + doc);
    c.addModalCol(QStringLiteral("Main.bankIncomeKind_id tbBankIncomeKind id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Вид операции") + doc);
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Статья ДДС") + doc);
    c.addModalCol(QStringLiteral("Main.client_id tbClient id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Контрагент") + payer);
    c.addModalCol(QStringLiteral("Main.contract_id tbContract id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Договор") + payer);
    // The same caption as the document's own account column above; the group after the bar is what
    // tells the payer's account from the firm's.
    c.addModalCol(QStringLiteral("Main.from_bankAccount_id tbBankAccount id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Банковский счет") + payer);
    MoneyListAmountColumns(c);
    c.addCol(QStringLiteral("Main.checkCnt"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Чеки") + receipts, QString(), 1);
    c.addCol(QStringLiteral("Main.correctionCheckCnt"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Чеки коррекции") + receipts, QString(), 1);
}

void TBankIncomeInterfaces::fiDocBankIncomeCardFormCreate(TFmCreateArgs& a)
{
    // The order of the calls below sets the order in which fields are handed to the cover. Lookups
    // refer to other fields of the record through @ parameters, such as @firm_id, so renaming a
    // field means changing the filters that mention it.
    TCover c = getCover(a.sel, a.fm);
    // Gives null when the form is not a TfmCard. The columns are still described in that case, and
    // the method leaves before the pages, draft saving and action states, which need a real card.
    auto* card = qobject_cast<TfmCard*>(a.fm);
    MoneyDocumentSource(c, a.sel, QStringLiteral("tbDocBankIncome"));
    const QString modal = QStringLiteral("Modal");
    const QString receiver = QStringLiteral(" | Получатель");
    const QString operation = QStringLiteral(" | Операция");
    const QString payer = QStringLiteral(" | ") + TCashIncomeInterfaces::categoryPayer();
    const QString bankDoc = QStringLiteral(" | Документ банка");
    MoneyCardDocumentFields(c);
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Организация") + receiver, modal, MoneyInterface("fiFirm"), true);
    // Has no AddField, unlike its neighbours: the text is edited on the memo page added below,
    // which finds it by this field name.
    c.addCol(QStringLiteral("Main.paymentDestination"), QString(), kBankPosted);
    // Offers accounts of the firm chosen in the row above, through @firm_id.
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount{Main.firm_id = @firm_id} id name"), QString(),
                  kBankPosted)
        .AddField(QStringLiteral("Банковский счет") + receiver, modal, MoneyInterface("fiOrgBankAccount"), true);
    // The last argument pairs the kind's default cash flow fields with the document's own, id with
    // id and name with name, so both halves of the lookup value have to be listed.
    c.addModalCol(QStringLiteral("Main.bankIncomeKind_id tbBankIncomeKind id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Вид операции") + operation, modal, fiBankIncomeKind, true,
                  QStringLiteral("default_cashFlowType_id;cashFlowType_id;default_cashFlowType;cashFlowType"));
    MoneyKindAnswersEveryChoice(a.sel, QStringLiteral("bankIncomeKind_id"));
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Движение денежных средств") + operation, modal, MoneyInterface("fiCashFlowType"));
    TJClient* connection = client();
    // The filter is put together as text because the table's number is looked up through the
    // connection when the form is created. It keeps tbDocSale entries out of the base documents
    // offered here.
    c.addJournCol(QStringLiteral("Main.base_docJourn_id"),
                  QStringLiteral("Main.table_id <> ") + QString::number(MoneyTableId(connection, QStringLiteral("tbDocSale"))),
                  QStringLiteral("base_docJourn"), kBankPosted)
        .AddField(QStringLiteral("Документ-основание") + operation, QStringLiteral("Journ"), MoneyInterface("fiDocJourn"));
    c.addModalCol(QStringLiteral("Main.client_id tbClient{Main.isFolder = 0} id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Контрагент") + payer, modal, MoneyInterface("fiClient"), true);
    // The currency narrows the accounts only when it is filled: with currency 2 and client 15 the
    // lookup offers client 15's accounts in currency 2, and with an empty currency it offers that
    // client's accounts in every currency.
    c.addModalCol(QStringLiteral("Main.from_bankAccount_id tbBankAccount{(Main.currency_id = @currency_id or "
                                 "@currency_id is null) and Main.client_id = @client_id} id name"),
                  QString(), kBankPosted)
        .AddField(QStringLiteral("Банковский счет") + payer, modal, MoneyInterface("fiBankAccount"));
    // A contract has to match both the client and the firm, so the choice depends on two other
    // rows. The field pairs at the end carry the contract's currency into contract_currency_id and
    // contract_currency.
    c.addModalCol(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id and Main.firm_id = @firm_id} "
                                 "id name"),
                  QString(), kBankPosted)
        .AddField(QStringLiteral("Договор") + payer, modal, MoneyInterface("fiContract"), false,
                  QStringLiteral("currency_id;contract_currency_id;currency;contract_currency"));
    MoneyCardAmountRow(c);
    MoneyCardCurrencyRows(c, card);
    c.addCol(QStringLiteral("Main.bankDocNo"), QString(), kBankPosted).AddField(QStringLiteral("№") + bankDoc);
    c.addCol(QStringLiteral("Main.bankDocDt"), QString(), kBankPosted)
        .AddField(QStringLiteral("Дата") + bankDoc, QStringLiteral("Date"));
    MoneyCardSettlementColumns(c);

    // Both actions must be added before the loop at the end of this method, which looks for them
    // in the card's menu to set their state.
    c.addAction(actionReceipt());
    c.addAction(actionCorrectionReceipt());

    if (!card)
        return;
    MoneyCardSettlementPage(*card);
    card->addMemoPage(QStringLiteral("Назначение платежа"), QStringLiteral("paymentDestination"));
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
    // An order is saved with its marked rows empty: the server posts nothing
    // of it and lists on that page what its posting lacks.
    card->setSavesDrafts(true);
    // Each receipt action lights up once its receipts are installed.
    for (QAction* action : card->pmAction->actions()) {
        // The action is recognised by the caption stored in its data, compared with the same
        // functions that supplied the caption to addAction. Other actions in the menu match
        // neither branch and keep their state.
        const QString caption = action->data().toString();
        if (caption == actionReceipt())
            TAvailability::apply(action, bool(receiptHandler()));
        else if (caption == actionCorrectionReceipt())
            TAvailability::apply(action, bool(correctionHandler()));
    }
}

QStringList TBankIncomeInterfaces::payerFields()
{
    return {QStringLiteral("client"), QStringLiteral("from_bankAccount"), QStringLiteral("contract")};
}

// Shows the payer rows all together or not at all: kind 2 gives the three fields, while kind 3, or
// a number not listed here, gives an empty list.
QStringList TBankIncomeInterfaces::payerRowsOfKind(int kind)
{
    return kind == 1 || kind == 2 || kind == 4 ? payerFields() : QStringList();
}

// Passes the full set of payer fields along with the subset to show, so the helper can tell which
// rows the current kind leaves out. It runs after a refresh and is also handed to the field change
// routine, which keeps both paths on the same rule.
void TBankIncomeInterfaces::updateBankIncomePayerRows(TfmCard& card)
{
    ShowMoneyPayerRows(*card.cardEdit, TCashIncomeInterfaces::categoryPayer(), TCashIncomeInterfaces::categoryPayment(),
                       payerFields(), payerRowsOfKind(MoneyCardKindOf(card.table, QStringLiteral("bankIncomeKind_id"))));
}

void TBankIncomeInterfaces::fiDocBankIncomeCardAfterRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // The event can come for a table other than the card's main one. The kind is read from
    // card->table, so refreshes of other tables are ignored.
    if (card && a.table == &card->table)
        updateBankIncomePayerRows(*card);
}

void TBankIncomeInterfaces::fiDocBankIncomeCardBeforePost(TFmTableArgs& a)
{
    MoneySettlementCurrencyDefault(a);
}

// Delegates to the cascade shared by money cards, giving it what is particular to this document:
// the card kind, the routine that updates the payer rows, and the callback that fills the header
// through TMoneyBaseFill::bankIncome.
void TBankIncomeInterfaces::fiDocBankIncomeCardFieldChange(TFmFieldChangeArgs& a)
{
    MoneyCardFieldChange(a, client(), TMoneyCardKind::BankIncome, &updateBankIncomePayerRows,
                         [](TMoneyBaseFill& base, TDataSet& header) { return base.bankIncome(header); });
}

void TBankIncomeInterfaces::fiDocBankIncomeCardActionClick(TFmActionArgs& a)
{
    // A click that carries a frame caption does not belong to the card itself and is left alone.
    if (!a.frameCaption.isEmpty())
        return;
    // The correction caption is tested first and its result picks the handler below. An action
    // that matches neither caption returns without effect, so other card actions pass through here
    // unharmed.
    const bool correction = SameTranslatedText(a.action, actionCorrectionReceipt());
    if (!correction && !SameTranslatedText(a.action, actionReceipt()))
        return;
    const std::function<void(TFmActionArgs&)>& handler = correction ? correctionHandler() : receiptHandler();
    // The greyed state was set when the card was built, so the handler is tested again at the
    // click. Calling an empty std::function would throw std::bad_function_call; this gives the
    // user a readable message instead.
    if (!handler)
        throw Error(TAvailability::notImplementedTip());
    handler(a);
}

void TBankIncomeInterfaces::fiBankIncomeKindFormCreate(TFmCreateArgs& a)
{
    MoneyKindListCreate(a, QStringLiteral("tbBankIncomeKind"));
}

void TBankIncomeInterfaces::fiBankIncomeKindCardFormCreate(TFmCreateArgs& a)
{
    MoneyKindCardCreate(a, QStringLiteral("tbBankIncomeKind"));
}

} // namespace zx
