#pragma once

#include "core/wire/JValue.h"
#include "trade/sales/SaleLineRules.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zx {

class TDataSet;
class TField;

// The two guards of the money cards' cascade. A rule that writes the
// settlement amount from the payment amount, or splits the amount into
// banknotes and coins, raises its flag for the nested events of its own
// write, so that the reverse rule does not run back; the flags are down
// between events, also after a write that failed. Shared by every money
// card: field-change events run one at a time on the interface thread.
struct TMoneyGuards {
    static inline bool inContractAmountUpdate = false;
    static inline bool inCashSplitUpdate = false;
};

// The rules of the money cards' field-change cascade, each by what it
// answers to; a card runs its own list of them in its own order.
enum class TMoneyRule {
    Kind,                  // the kind: payer rows, and what the kind clears or sets
    Firm,                  // another firm clears what belonged to the old one
    PaymentCurrency,       // the desk's or account's currency is the payment currency
    Rate,                  // the payment currency's rate at the document's date
    ContractRate,          // the settlement currency's rate
    Client,                // another client clears his contract (and account)
    ReceivedFromClient,    // the printed "Принято от" follows the client...
    ReceivedFromEmployee,  // ...or the employee
    Base,                  // the fill from the base document
    AmountFromContract,    // a settlement amount typed in sets the payment amount
    EmptyAmountFromContract, // an empty payment amount follows the settlement amount
    CashSplit,             // banknotes + coins = amount
    ContractFromAmount,    // the settlement amount re-derived from the payment amount
    VatPercent,            // the VAT rate's percent
    VatAmount,             // VAT contained in the amount
};

enum class TMoneyCardKind { CashIncome, BankIncome, CashExpense, BankExpense };

// Where the money cards part ways; the rules themselves are shared.
struct TMoneyCardSwitches {
    std::vector<TMoneyRule> order;
    QString kindField;              // cashIncomeKind_id...
    QString accountField;           // cash_id or bankAccount_id: it gives the payment currency
    QString accountTable;           // tbCash or tbBankAccount
    QStringList firmClears;         // cleared when the firm changes
    QStringList clientClears;       // cleared when the client changes
    QStringList kindClears;         // cleared by every write of the kind
    std::vector<int> kindsTakingPaymentCurrency; // an empty settlement currency takes the payment currency
    bool contractNeedsAmount = false; // the settlement amount is derived only from a non-empty amount
    // An empty amount gives 0 only over a settlement amount that is there:
    // an empty one counts as 0 already, and stays empty for the base fill.
    bool emptyContractIsZero = false;
};

TMoneyCardSwitches moneyCardSwitches(TMoneyCardKind kind);

// What the rules ask of the card around them.
struct TMoneyCardHooks {
    // Shows the payer (recipient) rows of the kind now chosen.
    std::function<void()> payerRows;
    // Fills the card from its base document (base_docJourn_id); false when
    // the base ends the event (no later rule of it runs).
    std::function<bool()> fillFromBase;
};

// The field-change cascade of the money cards. Every value a rule writes
// notifies the card again at once, nested: that event runs all the rules
// to its end before the writing rule goes on; the guards and the writes
// that change nothing end the loops.
class TMoneyRules {
public:
    TMoneyRules(TMoneyCardSwitches switches, TSalesQuerySource& source, TMoneyCardHooks hooks = {})
        : m_switches(std::move(switches)), m_source(source), m_hooks(std::move(hooks))
    {
    }

    void fieldChange(TDataSet& header, TField& field, const TJValue& previous);

    // round2: to the kopeck, an exact half to the even kopeck.
    static double round2(double value);
    // The KO-1's "12 345 руб. 07 коп.": whole kopecks rounded once, so that
    // an amount held as 12.999999 prints 13 roubles 00 kopecks.
    static QString rublesAndKopecks(double amount);

private:
    bool apply(TMoneyRule rule, TDataSet& header, TField& field, const TJValue& previous);
    void cashSplit(TDataSet& header, const TField& field);
    void contractFromAmount(TDataSet& header);
    void readRate(TDataSet& header, const char* currency, const char* rate);

    TMoneyCardSwitches m_switches;
    TSalesQuerySource& m_source;
    TMoneyCardHooks m_hooks;
};

} // namespace zx
