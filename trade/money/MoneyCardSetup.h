#pragma once

#include "framework/base/FmInterface.h"
#include "trade/money/MoneyRules.h"

#include <QString>

#include <functional>

namespace zx {

class TCover;
class TDataSet;
class TJClient;
class TfmCard;
class TMoneyBaseFill;
class TSelection;

// What the four money cards (cash and bank, in and out) and their lists set
// up alike: the document's own columns and fields, the payment and the
// settlement amounts, the settlement page, the save-time default and the
// wiring of the field-change cascade. Each card adds its own side (the
// desk or account, the payer or recipient rows, its pages and actions).

// The connection the money windows read through: the one given at install,
// else the cards' own.
TJClient* MoneyConnection(TJClient* given);
// A table's id in the schema; 0 for a table the schema lacks (a base
// document of it then matches nothing).
int MoneyTableId(TJClient* connection, const QString& table);
TFmInterface* MoneyInterface(const char* name);

// A document's list or card reads its table joined to its client ("Client"),
// under the user's client and firm filters.
void MoneyDocumentSource(TCover& c, TSelection* sel, const QString& table);

// The kind of a bank card is a choice its rule answers every time: the
// same kind chosen again clears the other side's account too.
void MoneyKindAnswersEveryChoice(TSelection* sel, const QString& kindField);

// ---- Lists.
// From the key to the firm; paymentDestination (a bank document's) as a
// memo column between the firm and the note.
void MoneyListDocumentColumns(TCover& c, bool paymentDestination);
// The payment amount with its footer sum, currency and rate, then the same
// in the settlement currency.
void MoneyListAmountColumns(TCover& c);

// ---- Cards.
// The key, marks, number and date rows, the note and posting errors.
void MoneyCardDocumentFields(TCover& c);
// "Сумма | Платёж", required.
void MoneyCardAmountRow(TCover& c);
// The payment currency (read-only: it is the desk's or account's) and rate.
void MoneyCardCurrencyRows(TCover& c, TfmCard* card);
// VAT and the settlement amount, selected and posted, without rows.
void MoneyCardSettlementColumns(TCover& c);
// The page "Валюта взаиморасчетов".
void MoneyCardSettlementPage(TfmCard& card);

// Save-time default: an empty settlement currency is the payment currency.
void MoneySettlementCurrencyDefault(TFmTableArgs& a);
// Reads the card's kind as an integer, empty = 0.
int MoneyCardKindOf(const TDataSet& header, const QString& kindField);

// The cascade of a card's header on a field change; fill is the card's base
// fill (of the given helper), payerRows shows the rows of the kind.
void MoneyCardFieldChange(TFmFieldChangeArgs& a, TJClient* connection, TMoneyCardKind kind,
                          const std::function<void(TfmCard&)>& payerRows,
                          const std::function<bool(TMoneyBaseFill&, TDataSet&)>& fill);

// The action of a card that creates another document from it: the value
// being typed is committed, unsaved changes are saved after question (Cancel
// or a failed save ends it), then targetCard opens for a new record linked
// to this one. An action whose card this build lacks stays greyed.
void MoneyCreateLinked(TfmCard& card, const QString& targetCard, const QString& question);
void MoneyGreyUnlessAvailable(TfmCard& card, const QString& action, const QString& targetCard);

} // namespace zx
