#include "trade/money/CashIncomeInterfaces.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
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
#include "trade/money/CashIncomeReport.h"
#include "trade/money/MoneyBaseFill.h"
#include "trade/money/MoneyKinds.h"
#include "trade/money/MoneyPayerRows.h"
#include "trade/money/MoneyRules.h"

#include <QAction>
#include <QMenu>

namespace zx {

namespace {

const QString kIncomePosted = QStringLiteral("*");
const QString kIncomeExpenseCard = QStringLiteral("fiDocCashExpenseCard");

TFmInterface* incomeInterface(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

void incomeReadOnlyRow(TfmCard* card, const TCoverBuiltRow& row)
{
    if (card && row.index >= 0)
        card->cardEdit->inspectorModel()->setRowReadOnly(row.index, true);
}

int incomeTableId(TJClient* c, const QString& table)
{
    if (!c)
        return 0;
    const TTableStructure* t = DatabaseStructureOf(*c).findTable(table);
    return t ? t->table_id : 0;
}

} // namespace

TCashIncomeInterfaces::TCashIncomeInterfaces(QObject* owner, TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("CashIncomeInterfaces"));
    fiDocCashIncomeCard = NewCardInterface(owner, QStringLiteral("fiDocCashIncomeCard"),
                                           QStringLiteral("Приходный кассовый ордер №^docNo от ^docDt"),
                                           QStringLiteral("Новый приходный кассовый ордер"));
    fiDocCashIncome = NewListInterface(owner, QStringLiteral("fiDocCashIncome"),
                                       QStringLiteral("Приходные кассовые ордера"), fiDocCashIncomeCard);
    fiCashIncomeKindCard = NewCardInterface(owner, QStringLiteral("fiCashIncomeKindCard"),
                                            QStringLiteral("Вид операции ПКО ^name"), QString());
    fiCashIncomeKind = NewListInterface(owner, QStringLiteral("fiCashIncomeKind"), QStringLiteral("Виды операций ПКО"),
                                        fiCashIncomeKindCard);
    // Kinds are server rows: no card for a new one.
    fiCashIncomeKind->CardNew = nullptr;

    fiDocCashIncome->OnFormCreate = [this](TFmCreateArgs& a) { fiDocCashIncomeFormCreate(a); };
    fiDocCashIncomeCard->OnFormCreate = [this](TFmCreateArgs& a) { fiDocCashIncomeCardFormCreate(a); };
    fiDocCashIncomeCard->AfterRefresh = [this](TFmTableArgs& a) { fiDocCashIncomeCardAfterRefresh(a); };
    fiDocCashIncomeCard->BeforePost = [this](TFmTableArgs& a) { fiDocCashIncomeCardBeforePost(a); };
    fiDocCashIncomeCard->OnActionClick = [this](TFmActionArgs& a) { fiDocCashIncomeCardActionClick(a); };
    fiDocCashIncomeCard->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiDocCashIncomeCardFieldChange(a); };
    fiCashIncomeKind->OnFormCreate = &fiCashIncomeKindFormCreate;
    fiCashIncomeKindCard->OnFormCreate = &fiCashIncomeKindCardFormCreate;
}

QString TCashIncomeInterfaces::actionCashExpense() { return QStringLiteral("Создать расходный кассовый ордер"); }
QString TCashIncomeInterfaces::categoryPayer() { return QStringLiteral("Плательщик"); }
QString TCashIncomeInterfaces::categoryPayment() { return QStringLiteral("Платёж"); }

TJClient* TCashIncomeInterfaces::client() const
{
    if (m_connection)
        return m_connection;
    return dynamic_cast<TJClient*>(TfmCard::connection());
}

QString TCashIncomeInterfaces::listFrom(int serviceTableId)
{
    const QString t = QString::number(serviceTableId);
    const QString p = QString::number(t.size() + 2);
    return QStringLiteral("tbDocCashIncome Main left join tbClient Client On Client.id = Main.client_id left join "
                          "tbEmployee Employee On Employee.id = Main.employee_id left join tbBankAccount BankAccount "
                          "On BankAccount.id = Main.bankAccount_id left join tbDocVmService DocVmService On "
                          "Main.base_docJourn_id like '")
           + t + QStringLiteral("-%' and ") + QStringLiteral("{F substring(Main.base_docJourn_id from ") + p
           + QStringLiteral(")}") + QStringLiteral("{M substring(Main.base_docJourn_id, ") + p + QStringLiteral(", 10)}")
           + QStringLiteral("{O substr(Main.base_docJourn_id,") + p + QStringLiteral(")} = DocVmService.id ");
}

QString TCashIncomeInterfaces::payerTypeExpression()
{
    const auto q = [](const char* text) {
        return QLatin1Char('\'') + Translate(QString::fromUtf8(text)).replace(QLatin1Char('\''), QStringLiteral("''"))
               + QLatin1Char('\'');
    };
    return QStringLiteral("case when Main.client_id is not null then ") + q("Контрагент") + QStringLiteral(" ")
           + QStringLiteral("when Main.employee_id is not null then ") + q("Сотрудник") + QStringLiteral(" ")
           + QStringLiteral("when Main.bankAccount_id is not null then ") + q("Банковский счет")
           + QStringLiteral(" ") + QStringLiteral("end");
}

void TCashIncomeInterfaces::fiDocCashIncomeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbDocCashIncome"));
    TJClient* connection = client();
    if (!connection)
        throw Error(QStringLiteral("JClient is not defined (TCashIncomeInterfaces)."));
    c.setFrom(listFrom(DatabaseStructureOf(*connection).getTable(QStringLiteral("tbDocVmService"))->table_id));
    if (a.sel) {
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
        addClientFilter(*a.sel, QStringLiteral("Client.isFolder"), QStringLiteral("Client.employee_id"));
    }
    c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
    const QString doc = QStringLiteral(" | Документ");
    const QString payer = QStringLiteral(" | Плательщик");
    const QString payment = QStringLiteral(" | Платёж");
    const QString settlement = QStringLiteral(" | Сумма взаиморасчетов");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.isActual"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Проведен") + doc, QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kIncomePosted).AddColumn(QStringLiteral("№") + doc);
    c.addCol(QStringLiteral("Main.docDate"), QString(), kIncomePosted).AddColumn(QStringLiteral("Дата") + doc);
    c.addCol(QStringLiteral("Main.docDt"), QString(), kIncomePosted).AddColumn(QStringLiteral("Дата и время") + doc);
    c.addLJCol(QStringLiteral("Main.sys_user_id tbUser id name")).AddColumn(QStringLiteral("Автор") + doc);
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Организация") + doc);
    c.addCol(QStringLiteral("Main.note"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Примечание") + doc, QStringLiteral("Memo"));
    c.addModalCol(QStringLiteral("Main.cash_id tbCash id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Касса") + doc);
    c.addModalCol(QStringLiteral("Main.cashIncomeKind_id tbCashIncomeKind id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Вид операции") + doc);
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Статья ДДС") + doc);
    c.addJournCol(QStringLiteral("Main.base_docJourn_id"), QString(), QStringLiteral("base_docJourn"), kIncomePosted)
        .AddColumn(QStringLiteral("Основание") + doc, QStringLiteral("Journ"), 0, QString(), incomeInterface("fiDocJourn"));
    c.addCol(payerTypeExpression(), QStringLiteral("payerType")).AddColumn(QStringLiteral("Тип") + payer);
    c.addCol(QStringLiteral("case when Main.client_id is not null then Client.name when Main.employee_id is not null "
                            "then Employee.name when Main.bankAccount_id is not null then BankAccount.name end"),
             QStringLiteral("payer"))
        .AddColumn(QStringLiteral("Наименование") + payer);
    c.addCol(QStringLiteral("Main.amount"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Сумма") + payment, QString(), 1);
    c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Валюта") + payment);
    c.addCol(QStringLiteral("Main.currencyRate"), QString(), kIncomePosted).AddColumn(QStringLiteral("Курс") + payment);
    c.addCol(QStringLiteral("Main.contract_amount"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Сумма") + settlement);
    c.addModalCol(QStringLiteral("Main.contract_currency_id tbCurrency id name"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Валюта") + settlement);
    c.addCol(QStringLiteral("Main.contract_currencyRate"), QString(), kIncomePosted)
        .AddColumn(QStringLiteral("Курс") + settlement);
    c.addCol(QStringLiteral("DocVmService.collected_amount"), QStringLiteral("collected_amount"))
        .AddColumn(QStringLiteral("Инкассировано | Обслуживание ТА"), QString(), 1);
}

void TCashIncomeInterfaces::fiDocCashIncomeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    c.setTable(QStringLiteral("tbDocCashIncome"));
    c.setFrom(QStringLiteral("tbDocCashIncome Main left join tbClient Client on Client.id = Main.client_id"));
    if (a.sel) {
        addClientFilter(*a.sel, QStringLiteral("Client.isFolder"), QStringLiteral("Client.employee_id"));
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
    }
    const QString modal = QStringLiteral("Modal");
    const QString receiver = QStringLiteral(" | Получатель");
    const QString operation = QStringLiteral(" | Операция");
    const QString payer = QStringLiteral(" | ") + categoryPayer();
    const QString payment = QStringLiteral(" | ") + categoryPayment();
    const QString rateCopy = QStringLiteral("currency_id;contract_currency_id;currency;contract_currency");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.isActual"), QString(), kIncomePosted, QStringLiteral("1"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kIncomePosted).AddField(QStringLiteral("№"));
    c.addCol(QStringLiteral("Main.docDt"), QString(), kIncomePosted, QStringLiteral("now"))
        .AddField(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addCol(QStringLiteral("Main.note"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.actError"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Организация") + receiver, modal, incomeInterface("fiFirm"), true);
    c.addModalCol(QStringLiteral("Main.cash_id tbCash{Main.firm_id = @firm_id} id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Касса") + receiver, modal, incomeInterface("fiCash"), true);
    c.addModalCol(QStringLiteral("Main.cashier_employee_id tbEmployee id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Кассир") + receiver, modal, incomeInterface("fiEmployee"));
    c.addModalCol(QStringLiteral("Main.cashIncomeKind_id tbCashIncomeKind id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Вид операции") + operation, modal, fiCashIncomeKind, true,
                  QStringLiteral("default_cashFlowType_id;cashFlowType_id;default_cashFlowType;cashFlowType"));
    c.addModalCol(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Движение денежных средств") + operation, modal, incomeInterface("fiCashFlowType"));
    // Sales are not offered as base documents: a customer pays the request.
    TJClient* connection = client();
    const int saleTable = incomeTableId(connection, QStringLiteral("tbDocSale"));
    c.addJournCol(QStringLiteral("Main.base_docJourn_id"), QStringLiteral("Main.table_id <> ") + QString::number(saleTable),
                  QStringLiteral("base_docJourn"), kIncomePosted)
        .AddField(QStringLiteral("Документ-основание") + operation, QStringLiteral("Journ"), incomeInterface("fiDocJourn"));
    c.addModalCol(QStringLiteral("Main.client_id tbClient{Main.isFolder = 0} id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Контрагент") + payer, modal, incomeInterface("fiClient"), true);
    c.addModalCol(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id and Main.firm_id = @firm_id} "
                                 "id name"),
                  QString(), kIncomePosted)
        .AddField(QStringLiteral("Договор") + payer, modal, incomeInterface("fiContract"), true, rateCopy);
    c.addModalCol(QStringLiteral("Main.employee_id tbEmployee id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Подотчетник") + payer, modal, incomeInterface("fiEmployee"), true);
    c.addModalCol(QStringLiteral("Main.bankAccount_id tbBankAccount id name"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Банковский счет") + payer, modal, incomeInterface("fiOrgBankAccount"), true, rateCopy);
    c.addCol(QStringLiteral("Main.amount"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Сумма") + payment, QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.amount_banknote"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Сумма купюрами") + payment);
    c.addCol(QStringLiteral("Main.amount_coin"), QString(), kIncomePosted)
        .AddField(QStringLiteral("Сумма монетами") + payment);
    incomeReadOnlyRow(card, c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kIncomePosted)
                                .AddField(QStringLiteral("Валюта") + payment, modal, incomeInterface("fiCurrency")));
    c.addCol(QStringLiteral("Main.currencyRate"), QString(), kIncomePosted).AddField(QStringLiteral("Курс") + payment);
    c.addModalCol(QStringLiteral("Main.ndsRate_id tbNDSRate id name"), QString(), kIncomePosted);
    c.addLJCol(QStringLiteral("Main.ndsRate_id tbNDSRate id percent"), QStringLiteral("ndsRatePercent"));
    c.addCol(QStringLiteral("Main.ndsAmount"), QString(), kIncomePosted);
    c.addModalCol(QStringLiteral("Main.contract_currency_id tbCurrency id name"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.contract_currencyRate"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.contract_amount"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.receivedFrom"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.reason"), QString(), kIncomePosted);
    c.addCol(QStringLiteral("Main.appendix"), QString(), kIncomePosted);

    c.addAction(actionCashExpense());
    c.addPrintReport(TCashIncomeReport::report());

    if (!card)
        return;
    TfrCard* settlement = card->addCardPage(QStringLiteral("Валюта взаиморасчетов"));
    settlement->addField(QStringLiteral("contract_amount"), QStringLiteral("Сумма"), QString(), nullptr, true);
    settlement->addField(QStringLiteral("contract_currency"), QStringLiteral("Валюта"), modal,
                         incomeInterface("fiCurrency"));
    settlement->addField(QStringLiteral("contract_currencyRate"), QStringLiteral("Курс"), QString());
    TfrCard* print = card->addCardPage(QStringLiteral("Печать"));
    print->addField(QStringLiteral("receivedFrom"), QStringLiteral("Принято от"), QString());
    print->addField(QStringLiteral("reason"), QStringLiteral("Основание"), QString());
    print->addField(QStringLiteral("appendix"), QStringLiteral("Приложение"), QString());
    print->addField(QStringLiteral("ndsRate"), QStringLiteral("Ставка | НДС"), modal, incomeInterface("fiNDSRate"));
    print->addField(QStringLiteral("ndsAmount"), QStringLiteral("Сумма | НДС"), QString());
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
    // The expense order is the next issue's card: until it comes, its
    // action stays greyed.
    for (QAction* action : card->pmAction->actions())
        if (action->data().toString() == actionCashExpense())
            TAvailability::apply(action, TAvailability::interfaceAvailable(kIncomeExpenseCard));
}

QStringList TCashIncomeInterfaces::payerFields()
{
    return {QStringLiteral("client"), QStringLiteral("contract"), QStringLiteral("employee"),
            QStringLiteral("bankAccount")};
}

QStringList TCashIncomeInterfaces::payerRowsOfKind(int kind)
{
    if (kind == 1 || kind == 4)
        return {QStringLiteral("client"), QStringLiteral("contract")};
    if (kind == 3)
        return {QStringLiteral("employee")};
    if (kind == 5)
        return {QStringLiteral("bankAccount")};
    return {};
}

void TCashIncomeInterfaces::updateCashIncomePayerRows(TfmCard& card)
{
    const TField* kindField = card.table.findField(QStringLiteral("cashIncomeKind_id"));
    const int kind = kindField && !kindField->isNull() ? kindField->asInteger() : 0;
    ShowMoneyPayerRows(*card.cardEdit, categoryPayer(), categoryPayment(), payerFields(), payerRowsOfKind(kind));
}

void TCashIncomeInterfaces::fiDocCashIncomeCardAfterRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (card && a.table == &card->table)
        updateCashIncomePayerRows(*card);
}

void TCashIncomeInterfaces::fiDocCashIncomeCardBeforePost(TFmTableArgs& a)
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

void TCashIncomeInterfaces::fiDocCashIncomeCardFieldChange(TFmFieldChangeArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.field || a.table != &card->table)
        return;
    TJClient* connection = client();
    TSalesConnectionSource source(connection);
    TMoneyBaseFill base(source, [connection](const QString& table) { return incomeTableId(connection, table); });
    TMoneyRules rules(moneyCardSwitches(TMoneyCardKind::CashIncome), source,
                      TMoneyCardHooks{[card] { updateCashIncomePayerRows(*card); },
                                      [card, &base] { return base.cashIncome(card->table); }});
    rules.fieldChange(card->table, *a.field, card->table.getPrevValue(a.field));
}

void TCashIncomeInterfaces::fiDocCashIncomeCardActionClick(TFmActionArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.frameCaption.isEmpty() || !SameTranslatedText(a.action, actionCashExpense()))
        return;
    // Nothing is saved for a card this build cannot open.
    if (!TAvailability::interfaceAvailable(kIncomeExpenseCard))
        throw Error(TAvailability::notImplementedTip());
    card->cardEdit->postEditor();
    if (card->table.isModified()) {
        if (!AskOkCancel(QStringLiteral("Перед созданием расходного кассового ордера текущий документ будет сохранён.")))
            return;
        if (!card->apply(true))
            return;
    }
    OpenInterfaceFrom(card, kIncomeExpenseCard, QString(), DocumentLinkValues(card));
}

void TCashIncomeInterfaces::fiCashIncomeKindFormCreate(TFmCreateArgs& a)
{
    MoneyKindListCreate(a, QStringLiteral("tbCashIncomeKind"));
}

void TCashIncomeInterfaces::fiCashIncomeKindCardFormCreate(TFmCreateArgs& a)
{
    MoneyKindCardCreate(a, QStringLiteral("tbCashIncomeKind"));
}

} // namespace zx
