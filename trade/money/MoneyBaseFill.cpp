/*
 * Proposes values for a cash or bank order from the document it is based on, mostly touching only
 * what the card has left empty. The link in base_docJourn_id is split into a table id and a record
 * id; the table id selects a query and a filler, and the row read by the one is written by the
 * other. Queries alias their columns to the card's field names, so an alias and the name a filler
 * looks up must change together. A result of false comes only from an accrual in which no row fits
 * the card.
 */
#include "trade/money/MoneyBaseFill.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/text/DocumentLink.h"

#include <optional>

namespace zx {

namespace {

// A pair of the card (x_id and its name x) takes the row's pair when the
// card's id is empty.
void basePairIfEmpty(TDataSet& t, const TSalesRow& row, const char* id, const char* name, const char* rowId = nullptr,
                     const char* rowName = nullptr)
{
    // The id alone decides. A card with an id but an empty name is left as it is, and a name
    // without an id is overwritten, so the two always come from one source.
    if (!FieldIsNull(t, id))
        return;
    SetFieldValue(t, id, row.value(QLatin1String(rowId ? rowId : id)));
    SetFieldValue(t, name, row.value(QLatin1String(rowName ? rowName : name)));
}

// Writes the pair whatever the card holds, so an empty id in the row clears the card's value as
// well.
void basePair(TDataSet& t, const TSalesRow& row, const char* id, const char* name)
{
    SetFieldValue(t, id, row.value(QLatin1String(id)));
    SetFieldValue(t, name, row.value(QLatin1String(name)));
}

// Reads an empty column as 0. The sums of payments need this, since SQL gives null, not 0, for a
// sum over no rows.
double rowNumber(const TSalesRow& row, const char* name)
{
    const TJValue v = row.value(QLatin1String(name));
    return v.isNull() ? 0.0 : v.toDouble();
}

// An empty kind becomes 0, which differs from every kind number the fillers compare it with.
int headerKind(const TDataSet& t, const char* field)
{
    return FieldIsNull(t, field) ? 0 : int(FieldId(t, field));
}

// The opposite money order of the same desk: its side of the payment
// replaces the card's, empty values too.
void fillCounterpart(TDataSet& header, const TSalesRow& row, const char* kindField, const char* kindName)
{
    // Firm, desk, currency, amount and kind are only proposed, so what the user has entered stays.
    // The client, contract and employee below are overwritten as a set, which prevents a mix of
    // one document's client with another's contract.
    basePairIfEmpty(header, row, "firm_id", "firm");
    basePairIfEmpty(header, row, "cash_id", "cash");
    basePairIfEmpty(header, row, "contract_currency_id", "contract_currency");
    if (FieldIsNull(header, "contract_amount"))
        SetFieldValue(header, "contract_amount", row.value(QStringLiteral("contract_amount")));
    basePairIfEmpty(header, row, kindField, kindName);
    basePair(header, row, "client_id", "client");
    basePair(header, row, "contract_id", "contract");
    basePair(header, row, "employee_id", "employee");
    basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
}

// Builds the middle of a SQL case whose callers supply the opening "when" and the closing "end".
// The text starts "1 then 1  when 3 then 3" and goes on in the same way.
QString counterpartKinds()
{
    QString kinds;
    // Each listed kind maps to the same number on the other side. A kind outside the list, such as
    // 2, falls through the case to null, the kind table then joins no row, and the card's kind is
    // left empty.
    for (const int k : {1, 3, 4, 5, 6}) {
        if (!kinds.isEmpty())
            kinds += QStringLiteral(" when ");
        kinds += QString::number(k) + QStringLiteral(" then ") + QString::number(k) + QStringLiteral(" ");
    }
    return kinds;
}

// The kind an expense base gives, joined with its default cash flow type.
QString expenseKindJoin(bool bank, int kind)
{
    // The table name doubles as its alias, which is the name expenseKindName selects from; the two
    // helpers must therefore get the same bank flag within one query. The kind is joined by a
    // constant and not by a column of the base document, so its name and default cash flow type
    // come back with the document's own row.
    const QString k = bank ? QStringLiteral("BankExpenseKind") : QStringLiteral("CashExpenseKind");
    return QStringLiteral("left join tb") + k + QStringLiteral(" ") + k + QStringLiteral(" on ") + k
           + QStringLiteral(".id = ") + QString::number(kind) + QStringLiteral(" ")
           + QStringLiteral("left join tbCashFlowType CashFlowType On CashFlowType.id = ") + k
           + QStringLiteral(".default_cashFlowType_id ");
}

QString expenseKindName(bool bank)
{
    return bank ? QStringLiteral("BankExpenseKind.name as bankExpenseKind")
                : QStringLiteral("CashExpenseKind.name as cashExpenseKind");
}

// These joins expect the base table under the alias Main, with firm, currency, client and contract
// ids of its own. They are left joins, so a document lacking any of them still yields its row.
const QString kFourJoins = QStringLiteral("left join tbFirm F On F.id = Main.firm_id ")
                           + QStringLiteral("left join tbCurrency C On C.id = Main.currency_id ")
                           + QStringLiteral("left join tbClient Client On Client.id = Main.client_id ")
                           + QStringLiteral("left join tbContract Contract On Contract.id = Main.contract_id ");

} // namespace

// The kind joined here, 3, has to equal the one cashIncome writes into cashIncomeKind_id.
// Otherwise the card would show the name and cash flow type of one kind beside the id of another.
// The currency is taken from old_currency_id and keeps that name in its alias, which is why the
// caller passes separate row names for it.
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

// Reads the base document together with what has been received against it, as two separate sums
// over active cash and bank orders. Payments are found by their link text, table id, dash, record
// id: for table 12 and document 345 the subqueries look for '12-345'. The sums are null when
// nothing was paid, and fillOwed counts that as 0.
QString TMoneyBaseFill::owedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank, qint64 cardId)
{
    const QString t = QString::number(tableId);
    // The card's own id is excluded from the sum over its own table only, so refilling a saved
    // order does not count its own amount as paid. The other table numbers its records separately,
    // and the same id there is a different payment.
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

// The mirror of cashIncomeSql: the expense order's kind is translated by the case into an income
// kind, whose id and name are returned under the income card's field names. The cash flow type is
// the expense order's own and not the default of the kind, unlike in the other income queries.
QString TMoneyBaseFill::cashExpenseSql(qint64 docId)
{
    const QString kinds = counterpartKinds();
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

// Used for every base with an amount and payments against it. The kind passed in must be the one
// the query was built with, because the name and the default cash flow type in the row belong to
// that kind.
void TMoneyBaseFill::fillOwed(TDataSet& header, const TSalesRow& row, int kind, const char* kindField,
                              const char* kindName)
{
    basePairIfEmpty(header, row, "firm_id", "firm");
    basePairIfEmpty(header, row, "contract_currency_id", "contract_currency", "currency_id", "currency");
    // The remainder after both sorts of payment: 1000 less 300 in cash and 200 through the bank
    // proposes 500. A document paid in full or overpaid gives 0 or less, and the amount is then
    // left empty.
    const double owed = rowNumber(row, "amount") - rowNumber(row, "paid_cash_amount") - rowNumber(row, "paid_bank_amount");
    if (FieldIsNull(header, "contract_amount") && owed > 0)
        SetFieldValue(header, "contract_amount", TJValue(owed));
    if (FieldIsNull(header, kindField)) {
        SetFieldValue(header, kindField, TJValue(kind));
        SetFieldValue(header, kindName, row.value(QLatin1String(kindName)));
    }
    // Checked after the kind has been proposed, so a card that came without one passes. If the
    // user has chosen another kind, the document's client and contract are not brought in, though
    // the firm, currency and amount already were.
    if (headerKind(header, kindField) == kind) {
        basePairIfEmpty(header, row, "client_id", "client");
        basePairIfEmpty(header, row, "contract_id", "contract");
    }
    // Filled whatever the kind is, from the default of the kind in the query.
    basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
}

bool TMoneyBaseFill::cashIncome(TDataSet& header)
{
    const TField* link = header.findField(QStringLiteral("base_docJourn_id"));
    // A card without the field or without a base has nothing to fill, and that counts as success.
    if (!link || link->isNull())
        return true;
    const int t = ExtractDocTableId(link->asString());
    const qint64 d = ExtractDocRecId(link->asString());
    // Requiring a positive id keeps a table the lookup does not know from matching a link whose
    // table part also comes out as 0.
    const auto is = [&](const char* table) {
        const int id = m_tableId(QLatin1String(table));
        return id > 0 && id == t;
    };
    if (is("tbDocVmService")) {
        const TSalesRow row = m_source.selectRow(serviceSql(d));
        basePairIfEmpty(header, row, "firm_id", "firm");
        basePairIfEmpty(header, row, "contract_currency_id", "contract_currency", "old_currency_id", "old_currency");
        // The total and its split are filled together. When the card already has a total, the
        // notes and coins are left alone too, since the collected figures might not add up to it.
        if (FieldIsNull(header, "contract_amount")) {
            const TJValue safe = row.value(QStringLiteral("collected_safe"));
            const TJValue changer = row.value(QStringLiteral("collected_changegiver"));
            SetFieldValue(header, "amount_banknote", row.value(QStringLiteral("collected_stacker")));
            // Coins are the safe and the change giver together. One empty part counts as 0, so an
            // empty safe and 50 in the change giver give 50, but two empty parts leave the field
            // empty instead of claiming a count of 0.
            SetFieldValue(header, "amount_coin",
                    safe.isNull() && changer.isNull()
                        ? TJValue()
                        : TJValue(rowNumber(row, "collected_safe") + rowNumber(row, "collected_changegiver")));
            SetFieldValue(header, "contract_amount", row.value(QStringLiteral("collected_amount")));
        }
        if (FieldIsNull(header, "cashIncomeKind_id")) {
            SetFieldValue(header, "cashIncomeKind_id", TJValue(3));
            SetFieldValue(header, "cashIncomeKind", row.value(QStringLiteral("cashIncomeKind")));
        }
        // The employee belongs to this kind only; a card set to another kind keeps its employee
        // empty.
        if (headerKind(header, "cashIncomeKind_id") == 3)
            basePairIfEmpty(header, row, "employee_id", "employee");
        basePairIfEmpty(header, row, "cashFlowType_id", "cashFlowType");
    } else if (is("tbDocRequest") || is("tbDocReturn")) {
        const bool request = is("tbDocRequest");
        // The number goes both into the query and to fillOwed. The cash and bank kinds are
        // numbered apart: a return is 4 here and 2 in bankIncome.
        const int kind = request ? 1 : 4;
        const TSalesRow row = m_source.selectRow(owedSql(request ? QStringLiteral("tbDocRequest")
                                                                 : QStringLiteral("tbDocReturn"),
                                                         t, d, kind, false, FieldId(header, "id")));
        fillOwed(header, row, kind, "cashIncomeKind_id", "cashIncomeKind");
    } else if (is("tbDocCashExpense")) {
        // Here the base is itself a payment, so its amount is taken over as it stands, with no
        // earlier payments subtracted.
        fillCounterpart(header, m_source.selectRow(cashExpenseSql(d)), "cashIncomeKind_id", "cashIncomeKind");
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
    // Both branches below set the kind and the table together, so the query is never built with
    // only one of them. Any other base leaves the card unchanged and still counts as success.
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
    const TSalesRow row = m_source.selectRow(owedSql(table, t, d, kind, true, FieldId(header, "id")));
    fillOwed(header, row, kind, "bankIncomeKind_id", "bankIncomeKind");
    return true;
}

// The expense counterpart of owedSql: it sums the outgoing orders linked to the document and
// returns the columns fillOwed reads, under the same names.
QString TMoneyBaseFill::expenseOwedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank,
                                      qint64 cardId)
{
    const QString t = QString::number(tableId);
    // Ends in "and" so that it can be put in front of the other conditions or left out. It goes
    // into the subquery of the card's own table, cash or bank, and the other one gets an empty
    // string.
    const QString card = QStringLiteral("id <> ") + QString::number(cardId) + QStringLiteral(" and ");
    // The cash card reads only the columns an operator's receipt shares with
    // a supplier's.
    const QString head = !bank && baseTable == QLatin1String("tbDocEmplEntrance")
                             ? QStringLiteral("select Main.firm_id, Main.currency_id, Main.client_id, Main.contract_id, "
                                              "Main.amount,         ")
                             : QStringLiteral("select Main.*,        ");
    return head + QStringLiteral("F.name as firm,        C.name as currency,        ") + expenseKindName(bank)
           + QStringLiteral(",        Client.name as client,        Contract.name as contract,        "
                            "CashFlowType.id as cashFlowType_id,        CashFlowType.name as cashFlowType,        "
                            "( select sum(contract_amount)          from tbDocCashExpense          where ")
           + (bank ? QString() : card) + QStringLiteral("isActual=1 and base_docJourn_id = '") + t
           + QStringLiteral("-' || cast(Main.id as varchar(10)) ") + QStringLiteral("       ) as paid_cash_amount, ")
           + QStringLiteral("       ( select sum(contract_amount) ") + QStringLiteral("         from tbDocBankExpense ")
           + QStringLiteral("         where ") + (bank ? card : QString())
           + QStringLiteral("isActual=1 and base_docJourn_id = '") + t
           + QStringLiteral("-' || cast(Main.id as varchar(10)) ") + QStringLiteral("       ) as paid_bank_amount ")
           + QStringLiteral("from ") + baseTable + QStringLiteral(" Main ") + kFourJoins + expenseKindJoin(bank, kind)
           + QStringLiteral("where Main.id = ") + QString::number(docId);
}

// The kind is translated from income to expense by the same list cashExpenseSql uses, so the two
// directions agree on which kinds have a counterpart.
QString TMoneyBaseFill::cashIncomeSql(qint64 docId)
{
    return QStringLiteral("select Main.*,        F.name as firm,        Cash.name as cash,        C.name as "
                          "contract_currency,        CashExpenseKind.id as cashExpenseKind_id,        "
                          "CashExpenseKind.name as cashExpenseKind,        Client.name as client,        Contract.name "
                          "as contract,        Employee.name as employee,        CashFlowType.name as cashFlowType "
                          "from tbDocCashIncome Main left join tbFirm F On F.id = Main.firm_id left join tbCash Cash "
                          "On Cash.id = Main.cash_id left join tbCurrency C On C.id = Main.contract_currency_id left "
                          "join tbClient Client On Client.id = Main.client_id left join tbContract Contract On "
                          "Contract.id = Main.contract_id left join tbEmployee Employee On Employee.id = "
                          "Main.employee_id left join tbCashExpenseKind CashExpenseKind on CashExpenseKind.id = case "
                          "Main.cashIncomeKind_id  when ")
           + counterpartKinds() + QStringLiteral("end ")
           + QStringLiteral("left join tbCashFlowType CashFlowType On CashFlowType.id = Main.cashFlowType_id ")
           + QStringLiteral("where Main.id = ") + QString::number(docId);
}

// Returns a row per line of the salary document, which fillAccrual then narrows to one employee.
// The amount due is not the line's own: delta_amount is the employee's balance over the whole
// salary register, converted at each entry's rate, so earlier debts and payments recorded there
// count as well. Kinds 5 and 7 must match those in fillAccrual.
QString TMoneyBaseFill::salarySql(qint64 docId, bool bank)
{
    const QString k = bank ? QStringLiteral("BankExpenseKind") : QStringLiteral("CashExpenseKind");
    return QStringLiteral("select DocSalary.firm_id, Main.currency_id,        F.name as firm,        C.name as currency,"
                          "        Main.employee_id,        E.name as employee,        CashFlowType.id as cashFlowType_id,"
                          "        CashFlowType.name as cashFlowType,        ")
           + expenseKindName(bank)
           + QStringLiteral(",        ( select sum((amount_in-amount_out)*currencyRate)          from tbRegSalary "
                            "         where employee_id = Main.employee_id        ) as delta_amount from "
                            "tbDocSalaryDetail Main inner join tbDocSalary DocSalary On DocSalary.id = "
                            "Main.docSalary_id left join tbFirm F On F.id = DocSalary.firm_id left join tbCurrency C On "
                            "C.id = Main.currency_id ")
           + expenseKindJoin(bank, bank ? 5 : 7) + QStringLiteral("left join tbEmployee E On E.id = Main.employee_id ")
           + QStringLiteral("where DocSalary.id = ") + QString::number(docId);
}

// Returns a row per client and contract of the rent document, with what is still due in the base
// currency. A fixed 1000 and a percent part of 200 at a rate of 2 make 2400; with 400 already
// paid, delta_amount is 2000. Groups that come to 0 or less are dropped, so they cannot be chosen
// for payment.
QString TMoneyBaseFill::rentSql(int tableId, qint64 docId, bool bank)
{
    const QString t = QString::number(tableId);
    // The outer coalesce matters because one null sum would turn the whole subtraction into null.
    // The inner ones let a payment without a contract match a group without one, which a plain
    // comparison of nulls would not.
    const auto paid = [&](const char* table) {
        return QStringLiteral("coalesce((select sum(amount*currencyRate) from ") + QLatin1String(table)
               + QStringLiteral(" where isActual=1 and base_docJourn_id = '") + t
               + QStringLiteral("-' || Main.docRent_id and client_id = Main.client_id and coalesce(contract_id,0) = "
                                "coalesce(Main.contract_id,0)), 0) ");
    };
    // A landlord is owed the fixed rent and its percent of the takings, as
    // the accrual posts them and its payment page counts them.
    const QString owed = QStringLiteral("coalesce(amount, 0) + coalesce(amount_percent, 0)");
    return QStringLiteral("select DocRent.firm_id, DocRent.currency_id,        F.name as firm,        C.name as "
                          "currency,        Main.client_id,        Main.contract_id,        Client.name as client,    "
                          "    Contract.name as contract,        CashFlowType.id as cashFlowType_id,        "
                          "CashFlowType.name as cashFlowType,        ")
           + expenseKindName(bank) + QStringLiteral(",        Main.amount*DocRent.currencyRate        - ")
           + paid("tbDocBankExpense") + QStringLiteral("       - ") + paid("tbDocCashExpense")
           + QStringLiteral("         as delta_amount ")
           + QStringLiteral("from (select docRent_id, client_id, contract_id, sum(") + owed
           + QStringLiteral(") as amount ") + QStringLiteral("      from tbDocRentDetail ")
           + QStringLiteral("      where docRent_id = ") + QString::number(docId)
           + QStringLiteral(" and client_id is not null ")
           + QStringLiteral("      group by docRent_id, client_id, contract_id ")
           + QStringLiteral("      having sum(") + owed + QStringLiteral(") > 0 ") + QStringLiteral("     ) Main ")
           + QStringLiteral("inner join tbDocRent DocRent On DocRent.id = Main.docRent_id ")
           + QStringLiteral("left join tbFirm F On F.id = DocRent.firm_id ")
           + QStringLiteral("left join tbCurrency C On C.id = DocRent.currency_id ")
           + expenseKindJoin(bank, bank ? 2 : 4)
           + QStringLiteral("left join tbClient Client On Client.id = Main.client_id ")
           + QStringLiteral("left join tbContract Contract On Contract.id = Main.contract_id ");
}

// An order can be paid directly or through the receipts made for it, and both reduce what is owed.
// With order 5 in table 10 and its receipt 8 in table 20, payments linked to '10-5' and to '20-8'
// are both counted.
QString TMoneyBaseFill::orderSql(int orderTableId, int entranceTableId, qint64 docId, bool bank, qint64 cardId)
{
    const QString to = QString::number(orderTableId);
    const QString te = QString::number(entranceTableId);
    const QString card = QStringLiteral("M.id <> ") + QString::number(cardId) + QStringLiteral(" and ");
    // A left join, so that payments linked to the order itself survive without a receipt;
    // ownOrReceipt then drops those that match neither. A payment holds a single link and can
    // match one receipt at most, so the join does not count it twice.
    const auto receipts = [&] {
        return QStringLiteral("         left join tbDocEntrance E on E.docOrder_id = Main.id and M.base_docJourn_id = '")
               + te + QStringLiteral("-' || cast(E.id as varChar(15)) ");
    };
    const QString ownOrReceipt = QStringLiteral("               (M.base_docJourn_id = '") + to
                                 + QStringLiteral("-' || cast(Main.id as varchar(10)) ")
                                 + QStringLiteral("                or E.id is not null) ");
    return QStringLiteral("select Main.*,        F.name as firm,        C.name as currency,        ")
           + expenseKindName(bank)
           + QStringLiteral(",        Client.name as client,        Contract.name as contract,        "
                            "CashFlowType.id as cashFlowType_id,        CashFlowType.name as cashFlowType,        "
                            "( select sum(M.contract_amount)          from tbDocCashExpense M ")
           + receipts() + QStringLiteral("         where ") + (bank ? QString() : card) + QStringLiteral("M.isActual=1 and ")
           + ownOrReceipt + QStringLiteral("       ) as paid_cash_amount, ")
           + QStringLiteral("       ( select sum(M.contract_amount) ") + QStringLiteral("         from tbDocBankExpense M ")
           + receipts() + QStringLiteral("         where ") + (bank ? card : QString())
           + QStringLiteral("M.isActual=1 and ") + ownOrReceipt + QStringLiteral("       ) as paid_bank_amount ")
           + QStringLiteral("from tbDocOrder Main ") + kFourJoins + expenseKindJoin(bank, bank ? 2 : 4)
           + QStringLiteral("where Main.id = ") + QString::number(docId);
}

// Fills the card from an accrual covering several people. It first picks the row that fits the
// employee or client already on the card, then writes from that row alone. The kind is worked out
// here by the same rule as in salarySql and rentSql, and a change must be made in all of them.
bool TMoneyBaseFill::fillAccrual(TDataSet& header, const std::vector<TSalesRow>& rows, bool salary, bool bank)
{
    const char* kindField = bank ? "bankExpenseKind_id" : "cashExpenseKind_id";
    const char* kindName = bank ? "bankExpenseKind" : "cashExpenseKind";
    const int kind = salary ? (bank ? 5 : 7) : (bank ? 2 : 4);
    const TSalesRow* row = nullptr;
    // Keeps an empty id apart from 0. The contract comparison below depends on it, while the
    // employee comparison turns an empty id into 0 on purpose.
    const auto rowId = [](const TSalesRow& r, const char* name) {
        const TJValue v = r.value(QLatin1String(name));
        return v.isNull() ? std::optional<qint64>() : std::optional<qint64>(qint64(v.toDouble()));
    };
    if (salary) {
        // A lone line is the card's only when the card names nobody else:
        // another employee is not paid what this one is owed.
        const qint64 employee = FieldId(header, "employee_id");
        if (rows.size() == 1 && (employee == 0 || rowId(rows.front(), "employee_id").value_or(0) == employee))
            row = &rows.front();
        else
            for (const TSalesRow& r : rows)
                if (rowId(r, "employee_id").value_or(0) == employee) {
                    // The first match wins when an employee has several lines. With several lines
                    // and no employee on the card, only a line without an employee can match.
                    row = &r;
                    break;
                }
    } else if (rows.size() == 1) {
        row = &rows.front();
    } else {
        // Located as the dataset locates: the client as a number (empty 0),
        // the contract as stored, an empty one matching an empty one.
        const qint64 client = FieldId(header, "client_id");
        // An empty contract on the card matches only a row without a contract, so a client with
        // several contracts is not given an arbitrary one of them.
        const std::optional<qint64> contract =
            FieldIsNull(header, "contract_id") ? std::optional<qint64>() : std::optional<qint64>(FieldId(header, "contract_id"));
        for (const TSalesRow& r : rows)
            if (rowId(r, "client_id") == std::optional<qint64>(client) && rowId(r, "contract_id") == contract) {
                row = &r;
                break;
            }
    }
    // The firm comes once the row is found, and the contract the card was
    // given stays: a new firm drops the card's contract.
    const TJValue contractId = salary ? TJValue() : FieldValue(header, "contract_id");
    const TJValue contractName = salary ? TJValue() : FieldValue(header, "contract");
    // The firm comes from the header of the accrual and is the same in all its rows, so the first
    // row will do when none fits the card.
    if (!rows.empty())
        basePairIfEmpty(header, row ? *row : rows.front(), "firm_id", "firm");
    // The saved contract is put back only if it was lost while the firm was being filled.
    if (!contractId.isNull() && FieldIsNull(header, "contract_id")) {
        SetFieldValue(header, "contract_id", contractId);
        SetFieldValue(header, "contract", contractName);
    }
    // The firm may already have been filled at this point, so false does not mean an untouched
    // card.
    if (!row)
        return false;
    basePairIfEmpty(header, *row, "contract_currency_id", "contract_currency", "currency_id", "currency");
    // This amount is in the base currency, unlike the one fillOwed works with, and has to be
    // divided by the contract currency's rate: 9000 at a rate of 90 proposes 100.
    const double delta = rowNumber(*row, "delta_amount");
    const TField* rate = header.findField(QStringLiteral("contract_currencyRate"));
    // The rate is read after the currency has been filled. A missing or empty one becomes 0, and
    // the check below then leaves the amount empty instead of dividing by it.
    const double contractRate = rate && !rate->isNull() ? rate->asFloat() : 0.0;
    if (FieldIsNull(header, "contract_amount") && delta > 0 && contractRate > 0)
        SetFieldValue(header, "contract_amount", TJValue(delta / contractRate));
    if (FieldIsNull(header, kindField)) {
        SetFieldValue(header, kindField, TJValue(kind));
        SetFieldValue(header, kindName, row->value(QLatin1String(kindName)));
    }
    // As in fillOwed, the person is brought in only when the card's kind is the one this accrual
    // pays.
    if (headerKind(header, kindField) == kind) {
        if (salary) {
            basePairIfEmpty(header, *row, "employee_id", "employee");
        } else {
            basePairIfEmpty(header, *row, "client_id", "client");
            basePairIfEmpty(header, *row, "contract_id", "contract");
        }
    }
    basePairIfEmpty(header, *row, "cashFlowType_id", "cashFlowType");
    return true;
}

bool TMoneyBaseFill::cashExpense(TDataSet& header)
{
    return expense(header, false);
}

bool TMoneyBaseFill::bankExpense(TDataSet& header)
{
    return expense(header, true);
}

// Both cards share this path. The flag selects the field names, the kind numbers and the table
// from whose payments the card itself is excluded.
bool TMoneyBaseFill::expense(TDataSet& header, bool bank)
{
    const TField* link = header.findField(QStringLiteral("base_docJourn_id"));
    if (!link || link->isNull())
        return true;
    const int t = ExtractDocTableId(link->asString());
    const qint64 d = ExtractDocRecId(link->asString());
    const qint64 card = FieldId(header, "id");
    const char* kindField = bank ? "bankExpenseKind_id" : "cashExpenseKind_id";
    const char* kindName = bank ? "bankExpenseKind" : "cashExpenseKind";
    const auto is = [&](const char* table) {
        const int id = m_tableId(QLatin1String(table));
        return id > 0 && id == t;
    };
    // Receipts and orders are paid under this same kind; orderSql works it out again for its join,
    // so the two have to agree.
    const int receiptKind = bank ? 2 : 4;
    for (const char* receipt : {"tbDocEntrance", "tbDocEmplEntrance"})
        if (is(receipt)) {
            fillOwed(header, m_source.selectRow(expenseOwedSql(QLatin1String(receipt), t, d, receiptKind, bank, card)),
                     receiptKind, kindField, kindName);
            return true;
        }
    if (is("tbDocSaleReturn")) {
        // What was refunded already is not proposed again.
        fillOwed(header, m_source.selectRow(expenseOwedSql(QStringLiteral("tbDocSaleReturn"), t, d, 1, bank, card)), 1,
                 kindField, kindName);
        return true;
    }
    // Only the cash card has an opposite order here. A bank card based on a cash receipt order
    // passes every check below and is returned unchanged.
    if (!bank && is("tbDocCashIncome")) {
        fillCounterpart(header, m_source.selectRow(cashIncomeSql(d)), kindField, kindName);
        return true;
    }
    // The two accruals read a list of rows, not a single one, and pass on the result of
    // fillAccrual, so the caller learns when nobody in the document fits the card.
    if (is("tbDocSalary"))
        return fillAccrual(header, m_source.selectRows(salarySql(d, bank)), true, bank);
    if (is("tbDocRent"))
        return fillAccrual(header, m_source.selectRows(rentSql(t, d, bank)), false, bank);
    if (is("tbDocOrder")) {
        // The order query needs the receipts' table id as well, because payments made through a
        // receipt carry that id in their link and not the order's.
        const int entrance = m_tableId(QStringLiteral("tbDocEntrance"));
        fillOwed(header, m_source.selectRow(orderSql(t, entrance, d, bank, card)), receiptKind, kindField, kindName);
    }
    return true;
}

} // namespace zx
