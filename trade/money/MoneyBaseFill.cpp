#include "trade/money/MoneyBaseFill.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/DocumentLink.h"

namespace zx {

namespace {

bool baseNull(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return !f || f->isNull();
}

qint64 baseId(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

void baseSet(TDataSet& t, const char* name, const TJValue& value)
{
    TField* f = t.findField(QLatin1String(name));
    if (!f)
        return;
    if (value.isNull())
        f->clear();
    else
        f->setValue(value);
}

// A pair of the card (x_id and its name x) takes the row's pair when the
// card's id is empty.
void basePairIfEmpty(TDataSet& t, const TSalesRow& row, const char* id, const char* name, const char* rowId = nullptr,
                     const char* rowName = nullptr)
{
    if (!baseNull(t, id))
        return;
    baseSet(t, id, row.value(QLatin1String(rowId ? rowId : id)));
    baseSet(t, name, row.value(QLatin1String(rowName ? rowName : name)));
}

void basePair(TDataSet& t, const TSalesRow& row, const char* id, const char* name)
{
    baseSet(t, id, row.value(QLatin1String(id)));
    baseSet(t, name, row.value(QLatin1String(name)));
}

double rowNumber(const TSalesRow& row, const char* name)
{
    const TJValue v = row.value(QLatin1String(name));
    return v.isNull() ? 0.0 : v.toDouble();
}

int headerKind(const TDataSet& t, const char* field)
{
    return baseNull(t, field) ? 0 : int(baseId(t, field));
}

} // namespace

QString TMoneyBaseFill::serviceSql(qint64 docId)
{
    return QStringLiteral("select Main.*,        F.name as firm,        C.name as old_currency,        "
                          "CashIncomeKind.name as cashIncomeKind,        E.name as employee,        "
                          "CashFlowType.id as cashFlowType_id,        CashFlowType.name as cashFlowType from "
                          "tbDocVmService Main left join tbFirm F On F.id = Main.firm_id left join tbCurrency C On "
                          "C.id = Main.old_currency_id left join tbEmployee E On E.id = Main.employee_id left join "
                          "tbCashIncomeKind CashIncomeKind on CashIncomeKind.id = ")
           + QStringLiteral("3") + QStringLiteral(" ")
           + QStringLiteral("left join tbCashFlowType CashFlowType On CashFlowType.id = "
                            "CashIncomeKind.default_cashFlowType_id ")
           + QStringLiteral("where Main.id = ") + QString::number(docId);
}

QString TMoneyBaseFill::owedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank, qint64 cardId)
{
    const QString t = QString::number(tableId);
    const QString card = QString::number(cardId);
    const QString kindTable = bank ? QStringLiteral("BankIncomeKind") : QStringLiteral("CashIncomeKind");
    return QStringLiteral("select Main.*,        F.name as firm,        C.name as currency,        ") + kindTable
           + QStringLiteral(".name as ") + (bank ? QStringLiteral("bankIncomeKind") : QStringLiteral("cashIncomeKind"))
           + QStringLiteral(",        Client.name as client,        Contract.name as contract,        "
                            "CashFlowType.id as cashFlowType_id,        CashFlowType.name as cashFlowType,        "
                            "( select sum(contract_amount)          from tbDocCashIncome          where ")
           + (bank ? QString() : QStringLiteral("id <> ") + card + QStringLiteral(" and "))
           + QStringLiteral("isActual=1 and base_docJourn_id = '") + t
           + QStringLiteral("-' || cast(Main.id as varchar(10)) ") + QStringLiteral("       ) as paid_cash_amount, ")
           + QStringLiteral("       ( select sum(contract_amount) ")
           + QStringLiteral("         from tbDocBankIncome ") + QStringLiteral("         where ")
           + (bank ? QStringLiteral("id <> ") + card + QStringLiteral(" and ") : QString())
           + QStringLiteral("isActual=1 and base_docJourn_id = '") + t
           + QStringLiteral("-' || cast(Main.id as varchar(10)) ") + QStringLiteral("       ) as paid_bank_amount ")
           + QStringLiteral("from ") + baseTable + QStringLiteral(" Main ")
           + QStringLiteral("left join tbFirm F On F.id = Main.firm_id ")
           + QStringLiteral("left join tbCurrency C On C.id = Main.currency_id ")
           + QStringLiteral("left join tbClient Client On Client.id = Main.client_id ")
           + QStringLiteral("left join tbContract Contract On Contract.id = Main.contract_id ")
           + QStringLiteral("left join tb") + kindTable + QStringLiteral(" ") + kindTable + QStringLiteral(" on ")
           + kindTable + QStringLiteral(".id = ") + QString::number(kind) + QStringLiteral(" ")
           + QStringLiteral("left join tbCashFlowType CashFlowType On CashFlowType.id = ") + kindTable
           + QStringLiteral(".default_cashFlowType_id ") + QStringLiteral("where Main.id = ") + QString::number(docId);
}

QString TMoneyBaseFill::cashExpenseSql(qint64 docId)
{
    QString kinds;
    for (const int k : {1, 3, 4, 5, 6}) {
        if (!kinds.isEmpty())
            kinds += QStringLiteral(" when ");
        kinds += QString::number(k) + QStringLiteral(" then ") + QString::number(k) + QStringLiteral(" ");
    }
    return QStringLiteral("select Main.*,        F.name as firm,        Cash.name as cash,        C.name as "
                          "contract_currency,        CashIncomeKind.id as cashIncomeKind_id,        "
                          "CashIncomeKind.name as cashIncomeKind,        Client.name as client,        Contract.name "
                          "as contract,        Employee.name as employee,        CashFlowType.name as cashFlowType "
                          "from tbDocCashExpense Main left join tbFirm F On F.id = Main.firm_id left join tbCash Cash "
                          "On Cash.id = Main.cash_id left join tbCurrency C On C.id = Main.contract_currency_id left "
                          "join tbClient Client On Client.id = Main.client_id left join tbContract Contract On "
                          "Contract.id = Main.contract_id left join tbEmployee Employee On Employee.id = "
                          "Main.employee_id left join tbCashIncomeKind CashIncomeKind on CashIncomeKind.id = case "
                          "Main.cashExpenseKind_id  when ")
           + kinds + QStringLiteral("end ")
           + QStringLiteral("left join tbCashFlowType CashFlowType On CashFlowType.id = Main.cashFlowType_id ")
           + QStringLiteral("where Main.id = ") + QString::number(docId);
}

void TMoneyBaseFill::fillOwed(TDataSet& header, const TSalesRow& row, int kind, const char* kindField,
                              const char* kindName)
{
    basePairIfEmpty(header, row, "firm_id", "firm");
    basePairIfEmpty(header, row, "contract_currency_id", "contract_currency", "currency_id", "currency");
    const double owed = rowNumber(row, "amount") - rowNumber(row, "paid_cash_amount") - rowNumber(row, "paid_bank_amount");
    if (baseNull(header, "contract_amount") && owed > 0)
        baseSet(header, "contract_amount", TJValue(owed));
    if (baseNull(header, kindField)) {
        baseSet(header, kindField, TJValue(kind));
        baseSet(header, kindName, row.value(QLatin1String(kindName)));
    }
    if (headerKind(header, kindField) == kind) {
        basePairIfEmpty(header, row, "client_id", "client");
        basePairIfEmpty(header, row, "contract_id", "contract");
    }
    basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
}

bool TMoneyBaseFill::cashIncome(TDataSet& header)
{
    const TField* link = header.findField(QStringLiteral("base_docJourn_id"));
    if (!link || link->isNull())
        return true;
    const int t = ExtractDocTableId(link->asString());
    const qint64 d = ExtractDocRecId(link->asString());
    const auto is = [&](const char* table) {
        const int id = m_tableId(QLatin1String(table));
        return id > 0 && id == t;
    };
    if (is("tbDocVmService")) {
        const TSalesRow row = m_source.selectRow(serviceSql(d));
        basePairIfEmpty(header, row, "firm_id", "firm");
        basePairIfEmpty(header, row, "contract_currency_id", "contract_currency", "old_currency_id", "old_currency");
        if (baseNull(header, "contract_amount")) {
            const TJValue safe = row.value(QStringLiteral("collected_safe"));
            const TJValue changer = row.value(QStringLiteral("collected_changegiver"));
            baseSet(header, "amount_banknote", row.value(QStringLiteral("collected_stacker")));
            baseSet(header, "amount_coin",
                    safe.isNull() && changer.isNull()
                        ? TJValue()
                        : TJValue(rowNumber(row, "collected_safe") + rowNumber(row, "collected_changegiver")));
            baseSet(header, "contract_amount", row.value(QStringLiteral("collected_amount")));
        }
        if (baseNull(header, "cashIncomeKind_id")) {
            baseSet(header, "cashIncomeKind_id", TJValue(3));
            baseSet(header, "cashIncomeKind", row.value(QStringLiteral("cashIncomeKind")));
        }
        if (headerKind(header, "cashIncomeKind_id") == 3)
            basePairIfEmpty(header, row, "employee_id", "employee");
        basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
    } else if (is("tbDocRequest") || is("tbDocReturn")) {
        const bool request = is("tbDocRequest");
        const int kind = request ? 1 : 4;
        const TSalesRow row = m_source.selectRow(owedSql(request ? QStringLiteral("tbDocRequest")
                                                                 : QStringLiteral("tbDocReturn"),
                                                         t, d, kind, false, baseId(header, "id")));
        fillOwed(header, row, kind, "cashIncomeKind_id", "cashIncomeKind");
    } else if (is("tbDocCashExpense")) {
        const TSalesRow row = m_source.selectRow(cashExpenseSql(d));
        basePairIfEmpty(header, row, "firm_id", "firm");
        basePairIfEmpty(header, row, "cash_id", "cash");
        basePairIfEmpty(header, row, "contract_currency_id", "contract_currency");
        if (baseNull(header, "contract_amount"))
            baseSet(header, "contract_amount", row.value(QStringLiteral("contract_amount")));
        basePairIfEmpty(header, row, "cashIncomeKind_id", "cashIncomeKind");
        basePair(header, row, "client_id", "client");
        basePair(header, row, "contract_id", "contract");
        basePair(header, row, "employee_id", "employee");
        basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
    }
    return true;
}

bool TMoneyBaseFill::bankIncome(TDataSet& header)
{
    const TField* link = header.findField(QStringLiteral("base_docJourn_id"));
    if (!link || link->isNull())
        return true;
    const int t = ExtractDocTableId(link->asString());
    const qint64 d = ExtractDocRecId(link->asString());
    const int request = m_tableId(QStringLiteral("tbDocRequest"));
    const int supplierReturn = m_tableId(QStringLiteral("tbDocReturn"));
    int kind = 0;
    QString table;
    if (request > 0 && t == request) {
        kind = 1;
        table = QStringLiteral("tbDocRequest");
    } else if (supplierReturn > 0 && t == supplierReturn) {
        kind = 2;
        table = QStringLiteral("tbDocReturn");
    } else {
        return true;
    }
    const TSalesRow row = m_source.selectRow(owedSql(table, t, d, kind, true, baseId(header, "id")));
    fillOwed(header, row, kind, "bankIncomeKind_id", "bankIncomeKind");
    return true;
}

} // namespace zx
