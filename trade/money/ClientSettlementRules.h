#pragma once

#include "core/wire/JValue.h"

#include <QHash>
#include <QString>

namespace zx {

class TDataSet;
class TJTable;
class TSalesQuerySource;

// The rules of the settlement documents' lines, apart from the cards so that
// they run on any dataset: the opening balances and the inventory keep a
// client, a contract and the settlement currency with its rate per line; the
// inventory adds the register's and the real debt and their difference.

// The difference of the current inventory line, as it is saved: a real debt
// above the register's raises the client's debt (amount_in), one below it
// raises the firm's debt to him (amount_out); the other stays empty, and
// both when they are equal. Empty amounts count as 0.
void setClientInvDifference(TDataSet& line);

// The register balances the inventory is filled from, one row each: client_id,
// client, contract_id, contract, currency_id, currency, currencyRate, amount.
// The lines are walked with their controls disabled and their position kept;
// each line is saved (with its difference) as it is written.
// Register (R): every line's reg_amount becomes 0 first, then each balance
// goes into the line of the same client, contract and currency (an empty one
// matching an empty one) or a new line, real_amount kept (0 when empty).
// RegisterAndReal (RF): the lines are replaced by one per balance, real as
// registered.
enum class TClientInvFill { Register, RegisterAndReal };
void fillClientInvLines(TJTable& lines, TDataSet& balances, TClientInvFill fill);

// The rates of all currencies at one moment: currency id -> rate, a null rate
// for a currency that has none yet.
using TCurrencyRates = QHash<qint64, TJValue>;

// Every line's currencyRate from rates: a line without a currency, with a
// currency unknown to rates or without a rate gets an empty rate, never 0 (a
// zero rate would make the debt vanish in the base currency). Position and
// controls are restored however the walk ends.
void setClientLineRates(TJTable& lines, const TCurrencyRates& rates);

// The line rules of both cards (field names compared without regard to
// case): another client empties the contract; a contract brings its
// currency (none, none); a currency brings its rate at the header's docDt,
// written only when it differs. Other fields change nothing.
void clientLineFieldChange(TDataSet& line, const QString& field, const TJValue& previous, const TDataSet& header,
                           TSalesQuerySource& source);

} // namespace zx
