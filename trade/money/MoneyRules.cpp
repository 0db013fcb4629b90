#include "trade/money/MoneyRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "reference/ReferenceServices.h"
#include "stock/StockServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

bool moneyIs(const TField& field, const QString& name)
{
    return field.fieldName().compare(name, Qt::CaseInsensitive) == 0;
}

bool moneyIs(const TField& field, const char* name)
{
    return moneyIs(field, QLatin1String(name));
}

// "≠" between amounts: exact, and an empty amount differs from any number.
bool moneyDiffers(const TDataSet& t, const char* name, double value)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && (f->isNull() || f->asFloat() != value);
}

bool moneySame(const TJValue& a, const TJValue& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isText() || b.isText())
        return a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

} // namespace

TMoneyCardSwitches moneyCardSwitches(TMoneyCardKind kind)
{
    using R = TMoneyRule;
    TMoneyCardSwitches s;
    switch (kind) {
    case TMoneyCardKind::CashIncome:
        s.order = {R::Firm, R::PaymentCurrency, R::Rate, R::ContractRate, R::Client, R::ReceivedFromClient,
                   R::ReceivedFromEmployee, R::Kind, R::Base, R::AmountFromContract, R::EmptyAmountFromContract,
                   R::CashSplit, R::ContractFromAmount, R::VatPercent, R::VatAmount};
        s.kindField = QStringLiteral("cashIncomeKind_id");
        s.accountField = QStringLiteral("cash_id");
        s.accountTable = QStringLiteral("tbCash");
        s.firmClears = {QStringLiteral("cash_id"), QStringLiteral("cash"), QStringLiteral("contract_id"),
                        QStringLiteral("contract")};
        s.clientClears = {QStringLiteral("contract_id"), QStringLiteral("contract")};
        s.kindsTakingPaymentCurrency = {3, 6};
        s.contractNeedsAmount = true;
        break;
    case TMoneyCardKind::CashExpense:
        s.order = {R::Firm, R::PaymentCurrency, R::Rate, R::ContractRate, R::Client, R::Base, R::Kind,
                   R::AmountFromContract, R::EmptyAmountFromContract, R::ContractFromAmount, R::VatPercent,
                   R::VatAmount};
        s.kindField = QStringLiteral("cashExpenseKind_id");
        s.accountField = QStringLiteral("cash_id");
        s.accountTable = QStringLiteral("tbCash");
        s.firmClears = {QStringLiteral("cash_id"), QStringLiteral("cash"), QStringLiteral("contract_id"),
                        QStringLiteral("contract")};
        s.clientClears = {QStringLiteral("contract_id"), QStringLiteral("contract")};
        s.kindsTakingPaymentCurrency = {3, 6};
        s.emptyContractIsZero = true;
        break;
    case TMoneyCardKind::BankIncome:
    case TMoneyCardKind::BankExpense: {
        const bool income = kind == TMoneyCardKind::BankIncome;
        const QString account = income ? QStringLiteral("from_bankAccount") : QStringLiteral("to_bankAccount");
        s.order = {R::Kind, R::Firm, R::PaymentCurrency, R::Rate, R::ContractRate, R::Client, R::Base,
                   R::AmountFromContract, R::EmptyAmountFromContract, R::ContractFromAmount, R::VatPercent,
                   R::VatAmount};
        s.kindField = income ? QStringLiteral("bankIncomeKind_id") : QStringLiteral("bankExpenseKind_id");
        s.accountField = QStringLiteral("bankAccount_id");
        s.accountTable = QStringLiteral("tbBankAccount");
        s.firmClears = {QStringLiteral("bankAccount_id"), QStringLiteral("bankAccount"), QStringLiteral("contract_id"),
                        QStringLiteral("contract")};
        s.clientClears = {QStringLiteral("contract_id"), QStringLiteral("contract"), account + QStringLiteral("_id"),
                          account};
        s.kindClears = {account + QStringLiteral("_id"), account};
        s.emptyContractIsZero = !income;
        break;
    }
    }
    return s;
}

double TMoneyRules::round2(double value)
{
    return roundHalfEven(value, 2);
}

QString TMoneyRules::rublesAndKopecks(double amount)
{
    const bool negative = amount < 0;
    const qint64 kopecks = qint64(std::llround(std::fabs(amount) * 100.0));
    QString rubles = QString::number(kopecks / 100);
    for (qsizetype i = rubles.size() - 3; i > 0; i -= 3)
        rubles.insert(i, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + rubles + QStringLiteral(" руб. ")
           + QStringLiteral("%1").arg(kopecks % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" коп.");
}

void TMoneyRules::fieldChange(TDataSet& header, TField& field, const TJValue& previous)
{
    for (const TMoneyRule rule : m_switches.order)
        if (!apply(rule, header, field, previous))
            return;
}

void TMoneyRules::readRate(TDataSet& header, const char* currency, const char* rate)
{
    if (FieldIsNull(header, currency)) {
        SetFieldValue(header, rate, TJValue());
        return;
    }
    const TJValue read =
        m_source.selectRow(getCurrencyRateSQL(QString::number(FieldId(header, currency)), QStringLiteral("?")),
                           {FieldValue(header, "docDt")})
            .first();
    SetFieldValue(header, rate, read.isNull() ? TJValue() : TJValue(read.toDouble()));
}

bool TMoneyRules::apply(TMoneyRule rule, TDataSet& header, TField& field, const TJValue& previous)
{
    const bool changed = !moneySame(field.value(), previous);
    switch (rule) {
    case TMoneyRule::Kind:
        if (!moneyIs(field, m_switches.kindField))
            break;
        for (const QString& name : m_switches.kindClears)
            SetFieldValue(header, name, TJValue());
        if (m_hooks.payerRows)
            m_hooks.payerRows();
        if (!m_switches.kindsTakingPaymentCurrency.empty() && FieldIsNull(header, "contract_currency_id")) {
            const int kind = FieldIsNull(header, m_switches.kindField)
                                 ? 0
                                 : header.findField(m_switches.kindField)->asInteger();
            const auto& kinds = m_switches.kindsTakingPaymentCurrency;
            if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
                SetFieldValue(header, "contract_currency_id", FieldValue(header, "currency_id"));
                SetFieldValue(header, "contract_currency", FieldValue(header, "currency"));
            }
        }
        break;
    case TMoneyRule::Firm:
        if (moneyIs(field, "firm_id") && changed)
            for (const QString& name : m_switches.firmClears)
                SetFieldValue(header, name, TJValue());
        break;
    case TMoneyRule::PaymentCurrency:
        if (!moneyIs(field, m_switches.accountField))
            break;
        if (field.isNull()) {
            SetFieldValue(header, "currency_id", TJValue());
            SetFieldValue(header, "currency", TJValue());
        } else {
            const TSalesRow row = m_source.selectRow(
                QStringLiteral("select id, name from tbCurrency where id = (select currency_id from ")
                + m_switches.accountTable + QStringLiteral(" where id = ") + QString::number(field.asLargeInt())
                + QStringLiteral(")"));
            SetFieldValue(header, "currency_id", row.value(QStringLiteral("id")));
            SetFieldValue(header, "currency", row.value(QStringLiteral("name")));
        }
        break;
    case TMoneyRule::Rate:
        if (moneyIs(field, "currency_id") || moneyIs(field, "docDt"))
            readRate(header, "currency_id", "currencyRate");
        break;
    case TMoneyRule::ContractRate:
        if (moneyIs(field, "contract_currency_id") || moneyIs(field, "docDt"))
            readRate(header, "contract_currency_id", "contract_currencyRate");
        break;
    case TMoneyRule::Client:
        if (moneyIs(field, "client_id") && changed)
            for (const QString& name : m_switches.clientClears)
                SetFieldValue(header, name, TJValue());
        break;
    case TMoneyRule::ReceivedFromClient:
    case TMoneyRule::ReceivedFromEmployee:
        if (moneyIs(field, rule == TMoneyRule::ReceivedFromClient ? "client" : "employee") && changed
            && !field.isNull())
            SetFieldValue(header, "receivedFrom", field.value());
        break;
    case TMoneyRule::Base:
        if (moneyIs(field, "base_docJourn_id") && !field.isNull() && m_hooks.fillFromBase)
            return m_hooks.fillFromBase();
        break;
    case TMoneyRule::AmountFromContract:
    case TMoneyRule::EmptyAmountFromContract: {
        if (rule == TMoneyRule::AmountFromContract
            && (!moneyIs(field, "contract_amount") || TMoneyGuards::inContractAmountUpdate))
            break;
        if (rule == TMoneyRule::EmptyAmountFromContract
            && (!FieldIsNull(header, "amount") || FieldIsNull(header, "contract_amount")))
            break;
        const double rate = FieldNumber(header, "currencyRate");
        const double contractRate = FieldNumber(header, "contract_currencyRate");
        if (rate > 0 && contractRate > 0) {
            const double a = round2(FieldNumber(header, "contract_amount") / rate * contractRate);
            if (moneyDiffers(header, "amount", a))
                SetFieldValue(header, "amount", TJValue(a));
        }
        break;
    }
    case TMoneyRule::CashSplit:
        if (!TMoneyGuards::inCashSplitUpdate
            && FieldNumber(header, "amount_coin") + FieldNumber(header, "amount_banknote")
                   != FieldNumber(header, "amount")) {
            TMoneyGuards::inCashSplitUpdate = true;
            const auto down = qScopeGuard([] { TMoneyGuards::inCashSplitUpdate = false; });
            cashSplit(header, field);
        }
        break;
    case TMoneyRule::ContractFromAmount:
        contractFromAmount(header);
        break;
    case TMoneyRule::VatPercent:
        if (!moneyIs(field, "ndsRate_id"))
            break;
        if (field.isNull()) {
            SetFieldValue(header, "ndsRatePercent", TJValue());
        } else {
            const TJValue percent =
                m_source
                    .selectRow(QStringLiteral("select percent from tbNDSRate where id = ")
                               + QString::number(field.asLargeInt()))
                    .first();
            SetFieldValue(header, "ndsRatePercent", percent.isNull() ? TJValue() : TJValue(percent.toDouble()));
        }
        break;
    case TMoneyRule::VatAmount:
        if (moneyIs(field, "amount") || moneyIs(field, "ndsRatePercent")) {
            const double percent = FieldNumber(header, "ndsRatePercent");
            // No VAT rate of -100 % exists; its division is not made.
            if (percent + 100 != 0)
                SetFieldValue(header, "ndsAmount",
                         TJValue(round2(FieldNumber(header, "amount") * percent / (percent + 100))));
        }
        break;
    }
    return true;
}

void TMoneyRules::contractFromAmount(TDataSet& header)
{
    const double rate = FieldNumber(header, "currencyRate");
    const double contractRate = FieldNumber(header, "contract_currencyRate");
    if (!(rate > 0 && contractRate > 0))
        return;
    if (m_switches.contractNeedsAmount && FieldIsNull(header, "amount"))
        return;
    // A desk chosen before the base document would otherwise write 0 there
    // as the settlement rate arrives, and the base could no longer propose
    // what it still owes.
    if (m_switches.emptyContractIsZero && FieldIsNull(header, "amount") && FieldIsNull(header, "contract_amount"))
        return;
    const double c = round2(FieldNumber(header, "amount") * rate / contractRate);
    if (!moneyDiffers(header, "contract_amount", c))
        return;
    TMoneyGuards::inContractAmountUpdate = true;
    const auto down = qScopeGuard([] { TMoneyGuards::inContractAmountUpdate = false; });
    SetFieldValue(header, "contract_amount", TJValue(c));
}

void TMoneyRules::cashSplit(TDataSet& header, const TField& field)
{
    const double amount = FieldNumber(header, "amount");
    if (moneyIs(field, "amount")) {
        if (field.isNull()) {
            SetFieldValue(header, "amount_banknote", TJValue());
            SetFieldValue(header, "amount_coin", TJValue());
        } else if (FieldIsNull(header, "amount_banknote") && FieldIsNull(header, "amount_coin")) {
        } else if (FieldNumber(header, "amount_banknote") > amount) {
            SetFieldValue(header, "amount_banknote", TJValue(0.0));
            SetFieldValue(header, "amount_coin", TJValue(amount));
        } else {
            SetFieldValue(header, "amount_coin", TJValue(round2(amount - FieldNumber(header, "amount_banknote"))));
        }
        return;
    }
    const bool banknote = moneyIs(field, "amount_banknote");
    if (!banknote && !moneyIs(field, "amount_coin"))
        return;
    const char* other = banknote ? "amount_coin" : "amount_banknote";
    if (field.isNull()) {
        SetFieldValue(header, other, TJValue());
        return;
    }
    const double part = field.asFloat();
    if (!FieldIsNull(header, other) || part > amount)
        SetFieldValue(header, "amount", TJValue(round2(FieldNumber(header, other) + part)));
    else
        SetFieldValue(header, other, TJValue(round2(amount - part)));
}

} // namespace zx
