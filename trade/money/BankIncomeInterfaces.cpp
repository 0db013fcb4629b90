#include "trade/money/BankIncomeInterfaces.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/money/MoneyBaseFill.h"
#include "trade/money/MoneyKinds.h"
#include "trade/money/MoneyPayerRows.h"
#include "trade/money/MoneyRules.h"

#include <QAction>
#include <QMenu>

namespace zx {

namespace {

const QString kBankPosted = QStringLiteral("*");

std::function<void(TFmActionArgs&)>& receiptHandler()
{
    static std::function<void(TFmActionArgs&)> handler;
    return handler;
}

TFmInterface* bankInterface(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

int bankTableId(TJClient* c, const QString& table)
{
    if (!c)
        return 0;
    const TTableStructure* t = DatabaseStructureOf(*c).findTable(table);
    return t ? t->table_id : 0;
}

} // namespace

TBankIncomeInterfaces::TBankIncomeInterfaces(QObject* owner, TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("BankIncomeInterfaces"));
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
    fiBankIncomeKind->CardNew = nullptr;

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

void TBankIncomeInterfaces::setReceiptActionHandler(std::function<void(TFmActionArgs&)> handler)
{
    receiptHandler() = std::move(handler);
}

TJClient* TBankIncomeInterfaces::client() const
{
    if (m_connection)
        return m_connection;
    return dynamic_cast<TJClient*>(TfmCard::connection());
}

void TBankIncomeInterfaces::fiDocBankIncomeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbDocBankIncome"));
    c.setFrom(QStringLiteral("tbDocBankIncome Main left join tbClient Client on Client.id = Main.client_id"));
    if (a.sel) {
        addClientFilter(*a.sel, QStringLiteral("Client.isFolder"), QStringLiteral("Client.employee_id"));
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
    }
    c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
    const QString doc = QStringLiteral(" | Документ");
    const QString payer = QStringLiteral(" | Плательщик");
    const QString payment = QStringLiteral(" | Платёж");
    const QString settlement = QStringLiteral(" | Сумма взаиморасчетов");
    const QString receipts = QStringLiteral(" | Онлайн-кассы");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kBankPosted);
    c.addCol(QStringLiteral("Main.isActual"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Проведен") + doc, QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kBankPosted).AddColumn(QStringLiteral("№") + doc);
    c.addCol(QStringLiteral("Main.docDate"), QString(), kBankPosted).AddColumn(QStringLiteral("Дата") + doc);
    c.addCol(QStringLiteral("Main.docDt"), QString(), kBankPosted).AddColumn(QStringLiteral("Дата и время") + doc);
    c.addLJCol(QStringLiteral("Main.sys_user_id tbUser id name")).AddColumn(QStringLiteral("Автор") + doc);
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Организация") + doc);
    c.addCol(QStringLiteral("Main.paymentDestination"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Назначение платежа") + doc, QStringLiteral("Memo"));
    c.addCol(QStringLiteral("Main.note"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Примечание") + doc, QStringLiteral("Memo"));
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
    c.addModalCol(QStringLiteral("Main.from_bankAccount_id tbBankAccount id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Банковский счет") + payer);
    c.addCol(QStringLiteral("Main.amount"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Сумма") + payment, QString(), 1);
    c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Валюта") + payment);
    c.addCol(QStringLiteral("Main.currencyRate"), QString(), kBankPosted).AddColumn(QStringLiteral("Курс") + payment);
    c.addCol(QStringLiteral("Main.contract_amount"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Сумма") + settlement);
    c.addModalCol(QStringLiteral("Main.contract_currency_id tbCurrency id name"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Валюта") + settlement);
    c.addCol(QStringLiteral("Main.contract_currencyRate"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Курс") + settlement);
    c.addCol(QStringLiteral("Main.checkCnt"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Чеки") + receipts, QString(), 1);
    c.addCol(QStringLiteral("Main.correctionCheckCnt"), QString(), kBankPosted)
        .AddColumn(QStringLiteral("Чеки коррекции") + receipts, QString(), 1);
}

void TBankIncomeInterfaces::fiDocBankIncomeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    c.setTable(QStringLiteral("tbDocBankIncome"));
    c.setFrom(QStringLiteral("tbDocBankIncome Main left join tbClient Client on Client.id = Main.client_id"));
    if (a.sel) {
        addClientFilter(*a.sel, QStringLiteral("Client.isFolder"), QStringLiteral("Client.employee_id"));
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
    }
    const QString modal = QStringLiteral("Modal");
    const QString receiver = QStringLiteral(" | Получатель");
    const QString operation = QStringLiteral(" | Операция");
    const QString payer = QStringLiteral(" | ") + TCashIncomeInterfaces::categoryPayer();
    const QString payment = QStringLiteral(" | ") + TCashIncomeInterfaces::categoryPayment();
    const QString bankDoc = QStringLiteral(" | Документ банка");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kBankPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.isActual"), QString(), kBankPosted, QStringLiteral("1"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kBankPosted).AddField(QStringLiteral("№"));
    c.addCol(QStringLiteral("Main.docDt"), QString(), kBankPosted, QStringLiteral("now"))
        .AddField(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addCol(QStringLiteral("Main.note"), QString(), kBankPosted);
    c.addCol(QStringLiteral("Main.actError"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Организация") + receiver, modal, bankInterface("fiFirm"), true);
    c.addCol(QStringLiteral("Main.paymentDestination"), QString(), kBankPosted);
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount{Main.firm_id = @firm_id} id name"), QString(),
                  kBankPosted)
        .AddField(QStringLiteral("Банковский счет") + receiver, modal, bankInterface("fiOrgBankAccount"), true);
    c.addModalCol(QStringLiteral("Main.bankIncomeKind_id tbBankIncomeKind id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Вид операции") + operation, modal, fiBankIncomeKind, true,
                  QStringLiteral("default_cashFlowType_id;cashFlowType_id;default_cashFlowType;cashFlowType"));
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Движение денежных средств") + operation, modal, bankInterface("fiCashFlowType"));
    TJClient* connection = client();
    c.addJournCol(QStringLiteral("Main.base_docJourn_id"),
                  QStringLiteral("Main.table_id <> ") + QString::number(bankTableId(connection, QStringLiteral("tbDocSale"))),
                  QStringLiteral("base_docJourn"), kBankPosted)
        .AddField(QStringLiteral("Документ-основание") + operation, QStringLiteral("Journ"), bankInterface("fiDocJourn"));
    c.addModalCol(QStringLiteral("Main.client_id tbClient{Main.isFolder = 0} id name"), QString(), kBankPosted)
        .AddField(QStringLiteral("Контрагент") + payer, modal, bankInterface("fiClient"), true);
    c.addModalCol(QStringLiteral("Main.from_bankAccount_id tbBankAccount{(Main.currency_id = @currency_id or "
                                 "@currency_id is null) and Main.client_id = @client_id} id name"),
                  QString(), kBankPosted)
        .AddField(QStringLiteral("Банковский счет") + payer, modal, bankInterface("fiBankAccount"));
    c.addModalCol(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id and Main.firm_id = @firm_id} "
                                 "id name"),
                  QString(), kBankPosted)
        .AddField(QStringLiteral("Договор") + payer, modal, bankInterface("fiContract"), false,
                  QStringLiteral("currency_id;contract_currency_id;currency;contract_currency"));
    c.addCol(QStringLiteral("Main.amount"), QString(), kBankPosted)
        .AddField(QStringLiteral("Сумма") + payment, QString(), nullptr, true);
    const TCoverBuiltRow currency = c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(),
                                                  kBankPosted)
                                        .AddField(QStringLiteral("Валюта") + payment, modal, bankInterface("fiCurrency"));
    if (card && currency.index >= 0)
        card->cardEdit->inspectorModel()->setRowReadOnly(currency.index, true);
    c.addCol(QStringLiteral("Main.currencyRate"), QString(), kBankPosted).AddField(QStringLiteral("Курс") + payment);
    c.addCol(QStringLiteral("Main.bankDocNo"), QString(), kBankPosted).AddField(QStringLiteral("№") + bankDoc);
    c.addCol(QStringLiteral("Main.bankDocDt"), QString(), kBankPosted)
        .AddField(QStringLiteral("Дата") + bankDoc, QStringLiteral("Date"));
    c.addModalCol(QStringLiteral("Main.ndsRate_id tbNDSRate id name"), QString(), kBankPosted);
    c.addLJCol(QStringLiteral("Main.ndsRate_id tbNDSRate id percent"), QStringLiteral("ndsRatePercent"));
    c.addCol(QStringLiteral("Main.ndsAmount"), QString(), kBankPosted);
    c.addModalCol(QStringLiteral("Main.contract_currency_id tbCurrency id name"), QString(), kBankPosted);
    c.addCol(QStringLiteral("Main.contract_currencyRate"), QString(), kBankPosted);
    c.addCol(QStringLiteral("Main.contract_amount"), QString(), kBankPosted);

    c.addAction(actionReceipt());
    c.addAction(actionCorrectionReceipt());

    if (!card)
        return;
    TfrCard* settlement = card->addCardPage(QStringLiteral("Валюта взаиморасчетов"));
    settlement->addField(QStringLiteral("contract_amount"), QStringLiteral("Сумма"), QString(), nullptr, true);
    settlement->addField(QStringLiteral("contract_currency"), QStringLiteral("Валюта"), modal,
                         bankInterface("fiCurrency"));
    settlement->addField(QStringLiteral("contract_currencyRate"), QStringLiteral("Курс"), QString());
    card->addMemoPage(QStringLiteral("Назначение платежа"), QStringLiteral("paymentDestination"));
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
    // The receipts come with the fiscal receipts' issue.
    for (QAction* action : card->pmAction->actions()) {
        const QString caption = action->data().toString();
        if (caption == actionReceipt() || caption == actionCorrectionReceipt())
            TAvailability::apply(action, bool(receiptHandler()));
    }
}

QStringList TBankIncomeInterfaces::payerFields()
{
    return {QStringLiteral("client"), QStringLiteral("from_bankAccount"), QStringLiteral("contract")};
}

QStringList TBankIncomeInterfaces::payerRowsOfKind(int kind)
{
    return kind == 1 || kind == 2 || kind == 4 ? payerFields() : QStringList();
}

void TBankIncomeInterfaces::updateBankIncomePayerRows(TfmCard& card)
{
    const TField* kindField = card.table.findField(QStringLiteral("bankIncomeKind_id"));
    const int kind = kindField && !kindField->isNull() ? kindField->asInteger() : 0;
    ShowMoneyPayerRows(*card.cardEdit, TCashIncomeInterfaces::categoryPayer(), TCashIncomeInterfaces::categoryPayment(),
                       payerFields(), payerRowsOfKind(kind));
}

void TBankIncomeInterfaces::fiDocBankIncomeCardAfterRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (card && a.table == &card->table)
        updateBankIncomePayerRows(*card);
}

void TBankIncomeInterfaces::fiDocBankIncomeCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table)
        return;
    TField* contractCurrency = a.table->findField(QStringLiteral("contract_currency_id"));
    if (!contractCurrency || !contractCurrency->isNull())
        return;
    const TField* currency = a.table->findField(QStringLiteral("currency_id"));
    const TField* currencyName = a.table->findField(QStringLiteral("currency"));
    TField* contractCurrencyName = a.table->findField(QStringLiteral("contract_currency"));
    if (currency && !currency->isNull())
        contractCurrency->setValue(currency->value());
    if (contractCurrencyName && currencyName && !currencyName->isNull())
        contractCurrencyName->setValue(currencyName->value());
}

void TBankIncomeInterfaces::fiDocBankIncomeCardFieldChange(TFmFieldChangeArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.field || a.table != &card->table)
        return;
    TJClient* connection = client();
    TSalesConnectionSource source(connection);
    TMoneyBaseFill base(source, [connection](const QString& table) { return bankTableId(connection, table); });
    TMoneyRules rules(moneyCardSwitches(TMoneyCardKind::BankIncome), source,
                      TMoneyCardHooks{[card] { updateBankIncomePayerRows(*card); },
                                      [card, &base] { return base.bankIncome(card->table); }});
    rules.fieldChange(card->table, *a.field, card->table.getPrevValue(a.field));
}

void TBankIncomeInterfaces::fiDocBankIncomeCardActionClick(TFmActionArgs& a)
{
    if (!a.frameCaption.isEmpty())
        return;
    if (!SameTranslatedText(a.action, actionReceipt()) && !SameTranslatedText(a.action, actionCorrectionReceipt()))
        return;
    if (!receiptHandler())
        throw Error(TAvailability::notImplementedTip());
    receiptHandler()(a);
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
