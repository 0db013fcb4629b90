#include "trade/money/MoneyRegisterInterfaces.h"

#include "core/text/Translate.h"
#include "framework/forms/Cover.h"
#include "framework/forms/RegColumns.h"
#include "framework/forms/fmReg.h"

namespace zx {

namespace {

TFmInterface* newRegister(QObject* owner, const char* name, const char* caption,
                          std::function<void(TFmCreateArgs&)> create)
{
    auto* fi = new TFmInterface(owner, QLatin1String(name));
    fi->FormClass = QLatin1String(TfmReg::kFormClass);
    fi->Caption = QString::fromUtf8(caption);
    fi->OnFormCreate = std::move(create);
    return fi;
}

// The steps every money register takes after its source: dimensions, the
// amounts in the row's currency and in roubles under their bands.
void moneyResources(TfmReg& f, const QString& source, const QString& dimensions, const QString& currencyBand,
                    const QString& band)
{
    f.sourceTable = source;
    f.addDimensions(dimensions);
    f.addResource(QStringLiteral("amount_in"), QStringLiteral("amount_out"), QStringLiteral("amount_currency"),
                  Translate(currencyBand));
    f.addResource(QStringLiteral("amount_in*currencyRate"), QStringLiteral("amount_out*currencyRate"),
                  QStringLiteral("amount"), Translate(band));
}

void moneyColumn(TRegColumns& group, const char* spec, const char* alias, const char* caption)
{
    group.addModalColumn(QLatin1String(spec), QLatin1String(alias), Translate(QString::fromUtf8(caption)));
}

const char* const kFirm = "Main.firm_id tbFirm id name";
const char* const kFlow = "Main.cashFlowType_id tbCashFlowType id name";
const char* const kCurrency = "Main.currency_id tbCurrency id name";

} // namespace

TMoneyRegisterInterfaces::TMoneyRegisterInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("MoneyRegisterInterfaces"));
    fiRegEmplCash = newRegister(owner, "fiRegEmplCash", "ДС у сотрудников", &fiRegEmplCashFormCreate);
    fiRegCash = newRegister(owner, "fiRegCash", "ДС в кассах", &fiRegCashFormCreate);
    fiRegBankAccount = newRegister(owner, "fiRegBankAccount", "ДС на банковских счетах", &fiRegBankAccountFormCreate);
    fiRegMoney = newRegister(owner, "fiRegMoney", "ДС в кассах и на счетах", &fiRegMoneyFormCreate);
    fiCashFlowTypeCard =
        NewCardInterface(owner, QStringLiteral("fiCashFlowTypeCard"), QStringLiteral("Статья ДДС ^name"),
                         QStringLiteral("Новая статья ДДС"));
    fiCashFlowTypeCard->OnFormCreate = &fiCashFlowTypeCardFormCreate;
}

QString TMoneyRegisterInterfaces::moneySource()
{
    return QStringLiteral("(select table_id, docID, docNo, docDt, docDt_, firm_id, cashFlowType_id, currency_id, "
                          "currencyRate, 1 as moneyType_id, amount_in, amount_out from tbRegCash  union all  select "
                          "table_id, docID, docNo, docDt, docDt_, firm_id, cashFlowType_id, currency_id, "
                          "currencyRate, 2 as moneyType_id, amount_in, amount_out from tbRegBankAccount)");
}

void TMoneyRegisterInterfaces::fiRegEmplCashFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    moneyResources(*f, QStringLiteral("tbRegEmplCash"), QStringLiteral("firm_id;employee_id;cashFlowType_id;currency_id"),
                   QStringLiteral("Задолженность сотрудника в валюте"), QStringLiteral("Задолженность сотрудника"));
    moneyColumn(f->vertColumns, "Main.employee_id tbEmployee id name", "employee", "Сотрудник");
    moneyColumn(f->vertColumns, kFlow, "cashFlowType", "Статья ДДС");
    moneyColumn(f->additionalColumns, kCurrency, "currency", "Валюта");
    moneyColumn(f->otherColumns, kFirm, "firm", "Организация");
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
}

void TMoneyRegisterInterfaces::fiRegCashFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    moneyResources(*f, QStringLiteral("tbRegCash"), QStringLiteral("firm_id;cash_id;cashFlowType_id;currency_id"),
                   QStringLiteral("ДС в валюте"), QStringLiteral("ДС"));
    moneyColumn(f->vertColumns, kFirm, "firm", "Организация");
    moneyColumn(f->vertColumns, "Main.cash_id tbCash id name", "cash", "Касса");
    moneyColumn(f->additionalColumns, kCurrency, "currency", "Валюта");
    moneyColumn(f->otherColumns, kFlow, "cashFlowType", "Статья ДДС");
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
}

void TMoneyRegisterInterfaces::fiRegBankAccountFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    moneyResources(*f, QStringLiteral("tbRegBankAccount"),
                   QStringLiteral("firm_id;bankAccount_id;accountType_id;cashFlowType_id;currency_id"),
                   QStringLiteral("ДС в валюте"), QStringLiteral("ДС"));
    moneyColumn(f->vertColumns, kFirm, "firm", "Организация");
    moneyColumn(f->vertColumns, "Main.bankAccount_id tbBankAccount id name", "bankAccount", "Счет");
    moneyColumn(f->additionalColumns, kCurrency, "currency", "Валюта");
    moneyColumn(f->otherColumns, kFlow, "cashFlowType", "Статья ДДС");
    moneyColumn(f->otherColumns, "Main.accountType_id tbAccountType id name", "accountType", "Вид счета");
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
}

void TMoneyRegisterInterfaces::fiRegMoneyFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    moneyResources(*f, moneySource(), QStringLiteral("firm_id;cashFlowType_id;currency_id;moneyType_id"),
                   QStringLiteral("ДС в валюте"), QStringLiteral("ДС"));
    moneyColumn(f->vertColumns, kFirm, "firm", "Организация");
    moneyColumn(f->additionalColumns, kCurrency, "currency", "Валюта");
    moneyColumn(f->otherColumns, kFlow, "cashFlowType", "Статья ДДС");
    moneyColumn(f->otherColumns, "Main.moneyType_id tbMoneyType id name", "moneyType", "Тип ДС");
    f->addDateIntervalFilter(QString(), Translate(QStringLiteral("Дата")));
}

void TMoneyRegisterInterfaces::fiCashFlowTypeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCashFlowType"));
    c.setFrom(QStringLiteral("tbCashFlowType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddField(QStringLiteral("Наименование"));
}

} // namespace zx
