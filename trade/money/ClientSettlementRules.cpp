/*
 * Keeps the debt lines of settlement documents consistent: it works out which side a difference
 * falls on, rebuilds lines from register balances, refreshes rates and reacts to an edited field.
 * The two bulk walks post a pending edit first, then write and post line by line, with a scope
 * guard restoring the position. The difference is derived from reg_amount and real_amount, so it
 * is set after both are written and before the line is posted. The single-field rule changes the
 * current line only and leaves posting to its caller.
 */
#include "trade/money/ClientSettlementRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/data/JTable.h"
#include "reference/ReferenceServices.h"
#include "trade/sales/SaleLineRules.h"

#include <QScopeGuard>

#include <vector>

namespace zx {

namespace {

void settlementEdit(TDataSet& lines)
{
    if (!lines.isEditing())
        lines.edit();
}

// A line's rate is kept as it is when the new one is the same.
bool settlementSameRate(const TField& rate, const TJValue& value)
{
    // Two empty rates are the same, but an empty rate and 0 are not, so a stored 0 still gives way
    // to a missing rate.
    if (rate.isNull() || value.isNull())
        return rate.isNull() == value.isNull();
    return rate.asFloat() == value.toDouble();
}

} // namespace

void setClientInvDifference(TDataSet& line)
{
    const double reg = FieldNumber(line, "reg_amount");
    const double real = FieldNumber(line, "real_amount");
    TField* in = line.findField(QStringLiteral("amount_in"));
    TField* out = line.findField(QStringLiteral("amount_out"));
    if (!in || !out)
        return;
    // With 500 in the register and 300 real, amount_out becomes 200; with 700 real, amount_in
    // becomes 200. The opposite field is cleared each time, so a line recalculated after its sign
    // has turned never holds both.
    if (reg == real) {
        in->clear();
        out->clear();
    } else if (reg >= real) {
        in->clear();
        out->setAsFloat(reg - real);
    } else {
        in->setAsFloat(real - reg);
        out->clear();
    }
}

void fillClientInvLines(TJTable& lines, TDataSet& balances, TClientInvFill fill)
{
    if (lines.isEditing())
        lines.post();
    lines.pushPosition();
    // The guard is created only after the position is pushed, so each pop has its push, also when
    // an exception leaves the walk early.
    const auto restore = qScopeGuard([&lines] { lines.popPosition(); });
    if (fill == TClientInvFill::Register) {
        // A line with no balance in the new fill keeps this 0: with 300 real it ends with
        // amount_in 300.
        for (lines.first(); !lines.eof(); lines.next()) {
            lines.edit();
            lines.fieldByName(QStringLiteral("reg_amount"))->setAsFloat(0);
            setClientInvDifference(lines);
            lines.post();
        }
    } else {
        // Going to the first record before each delete makes the loop independent of where a
        // delete leaves the cursor.
        while (!lines.isEmpty()) {
            lines.first();
            lines.deleteRecord();
        }
    }
    static const char* const kCopied[] = {"client_id", "client",   "contract_id", "contract",
                                          "currency_id", "currency", "currencyRate"};
    for (balances.first(); !balances.eof(); balances.next()) {
        const std::vector<TJValue> key = {FieldValue(balances, "client_id"), FieldValue(balances, "contract_id"),
                                          FieldValue(balances, "currency_id")};
        // The amount found is overwritten, not added to, so a Register fill relies on balances
        // having one row per client, contract and currency.
        if (fill == TClientInvFill::Register
            && lines.locate(QStringLiteral("client_id;contract_id;currency_id"), key))
            lines.edit();
        else
            lines.append();
        for (const char* name : kCopied)
            SetFieldValue(lines, name, FieldValue(balances, name));
        const TJValue amount = FieldValue(balances, "amount");
        SetFieldValue(lines, "reg_amount", amount);
        if (fill == TClientInvFill::RegisterAndReal)
            SetFieldValue(lines, "real_amount", amount);
        // A line added by a Register fill has no real debt yet. It gets 0, so a balance of 500
        // shows as amount_out 500 until the real debt is entered.
        TField* real = lines.fieldByName(QStringLiteral("real_amount"));
        if (real->isNull())
            real->setAsFloat(0);
        setClientInvDifference(lines);
        lines.post();
    }
    lines.first();
}

void setClientLineRates(TJTable& lines, const TCurrencyRates& rates)
{
    if (lines.isEditing())
        lines.post();
    lines.pushPosition();
    const auto restore = qScopeGuard([&lines] { lines.popPosition(); });
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        const TField* currency = lines.fieldByName(QStringLiteral("currency_id"));
        // An empty currency is looked up as 0, which gives an empty rate as long as rates has no
        // key 0.
        const qint64 id = currency->isNull() ? 0 : currency->asInteger();
        SetFieldValue(lines, "currencyRate", rates.value(id, TJValue()));
        lines.post();
    }
}

void clientLineFieldChange(TDataSet& line, const QString& field, const TJValue& previous, const TDataSet& header,
                           TSalesQuerySource& source)
{
    const auto is = [&field](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("client_id")) {
        const TJValue now = FieldValue(line, "client_id");
        // Emptiness is compared before the numbers, so going from empty to a client counts as a
        // change, while choosing the same client again keeps the contract.
        const bool changed = now.isNull() != previous.isNull()
                             || (!now.isNull() && now.toInt64() != previous.toInt64());
        if (!changed)
            return;
        settlementEdit(line);
        SetFieldValue(line, "contract_id", TJValue());
        SetFieldValue(line, "contract", TJValue());
    } else if (is("contract_id")) {
        const TJValue contract = FieldValue(line, "contract_id");
        settlementEdit(line);
        if (contract.isNull()) {
            SetFieldValue(line, "currency_id", TJValue());
            SetFieldValue(line, "currency", TJValue());
            return;
        }
        // The left join still returns the contract's row when it has no currency, and the line's
        // currency is then emptied.
        const TSalesRow row = source.selectRow(
            QStringLiteral("select M.currency_id, C.name as currency from tbContract M left join tbCurrency C On C.id = "
                           "M.currency_id where M.id = ")
            + QString::number(contract.toInt64()));
        SetFieldValue(line, "currency_id", row.value(QStringLiteral("currency_id")));
        SetFieldValue(line, "currency", row.value(QStringLiteral("currency")));
    } else if (is("currency_id")) {
        const TJValue currency = FieldValue(line, "currency_id");
        TField* rate = line.findField(QStringLiteral("currencyRate"));
        if (!rate)
            return;
        TJValue value;
        if (!currency.isNull())
            value = source
                        .selectRow(getCurrencyRateSQL(QString::number(currency.toInt64()), QStringLiteral("?")),
                                   {FieldValue(header, "docDt")})
                        .first();
        // Leaving before settlementEdit keeps an unchanged line out of edit mode.
        if (settlementSameRate(*rate, value))
            return;
        settlementEdit(line);
        SetFieldValue(line, "currencyRate", value);
    }
}

} // namespace zx
