#pragma once

#include "core/wire/JValue.h"

#include <QString>
#include <QVariantList>

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TfmCard;

// What the salary and rent cards share: the rate and month look-ups, and the
// cash and bank expense documents made from them and listed back.
namespace AccrualPayments {

// The currency's rate at the date; null without a currency or a rate.
TJValue currencyRateAt(TJTransport* connection, const TJValue& currency, const TJValue& at);
// The month's name; null for no month.
TJValue monthName(TJTransport* connection, int month);

// The schema's id of a table, through the cards' connection (the card's
// own dataset has none yet while its form is being built).
int tableId(const QString& table);
// The id of the card's own table.
int cardTableId(TfmCard& card);

// Saves the card with reload first when it holds unsaved changes (or has no
// key yet), after the question for a cash or a bank document; false when
// the user cancelled or the save left no key.
bool saveCardFirst(TfmCard& card, bool bank);
// The expense card for a new record, made from the card, with the given
// name/value pairs first and the document link after them.
void openExpense(TfmCard& card, bool bank, const QVariantList& values);
// The expense documents made from the card that condition picks: none does
// nothing, one opens its card, several the list to choose from.
void showExpenses(TfmCard& card, bool bank, const QString& condition);

// The period's year shows as a year, not as an amount ("2026", not
// "2,026"); the fields are made anew by every load of the card.
void showYearPlain(TDataSet& header);

// "Табличная часть документа не содержит ни одной записи." when lines is
// missing or empty.
void requireLines(const TDataSet* lines);

} // namespace AccrualPayments

} // namespace zx
