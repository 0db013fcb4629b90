#pragma once

#include "core/wire/JValue.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace zx {

class TDataSet;
class TField;
class TJTable;
class TJTransport;

// The first row of a query, its columns by name (compared without regard to
// case: the server may spell them upper-case).
class TSalesRow {
public:
    std::vector<std::pair<QString, TJValue>> columns;

    bool empty() const { return columns.empty(); }
    TJValue value(const QString& name) const; // null for a column the row lacks
    TJValue first() const { return columns.empty() ? TJValue() : columns.front().second; }
};

// Where the sales rules read: the main connection in a card, a stand-in in
// the tests. Every statement is one request with a time-out of 30 s; a
// failure raises and ends the rule, leaving what it wrote so far.
class TSalesQuerySource {
public:
    virtual ~TSalesQuerySource() = default;
    virtual TSalesRow selectRow(const QString& sql, const std::vector<TJValue>& params = {}) = 0;
    // Every row of the answer, in its order; a source that reads only first
    // rows gives that one.
    virtual std::vector<TSalesRow> selectRows(const QString& sql, const std::vector<TJValue>& params = {});
};

class TSalesConnectionSource : public TSalesQuerySource {
public:
    explicit TSalesConnectionSource(TJTransport* connection) : m_connection(connection) {}
    TSalesRow selectRow(const QString& sql, const std::vector<TJValue>& params = {}) override;
    std::vector<TSalesRow> selectRows(const QString& sql, const std::vector<TJValue>& params = {}) override;

private:
    TJTransport* m_connection;
};

// The three cards that share the line rules: the customer request, the sale
// and the return from a customer.
enum class TSaleCardKind { Request, Sale, Return };

// Where the three cards part ways; the rest of the rules is common.
struct TSaleCardSwitches {
    enum class TRequestFill { None, Sale, Return };

    TRequestFill requestFill = TRequestFill::None; // the header a request brings, then its lines
    bool clientDebt = false;               // client_debt follows the client
    bool firmClearsBankAccount = false;    // a firm's bank account goes with the firm
    bool contractSkippedWhileCopying = false;
    bool contractAlwaysTakesCurrency = false; // else only when currency or price type differ
    bool contractDebt = false;             // contract_debt read with the contract (and emptied without one)
    bool noContractClearsDiscount = false; // no contract, no discount
    bool itemPriceAlways = false;          // an item without a price sets the price before discount to 0
};

TSaleCardSwitches saleCardSwitches(TSaleCardKind kind);

// "Пересчитать цены" of the lines of the three cards: the pending line edit
// is ended and, when there are lines and the user agrees, every line is
// worked out again from its item under the recalculation pass.
void recalcSaleLinePrices(TJTable& lines);

// What the rules ask of the card around them.
struct TSaleCardHooks {
    // The card fills a new record as a copy of another.
    std::function<bool()> copying;
    // The card's own "Пересчитать цены" of the page "Товары".
    std::function<void()> recalcPrices;
    // Replaces the lines by what the request (header docRequest_id) still
    // has to ship or to take back.
    std::function<void()> fillFromRequest;
};

// The field-change rules of the three cards. Each value a rule writes goes
// into the record in edit and notifies the card again at once, nested: the
// next rule runs on it before the writing rule goes on, and the cascade ends
// where a write changes nothing.
class TSaleLineRules {
public:
    TSaleLineRules(const TSaleCardSwitches& switches, TSalesQuerySource& source, TSaleCardHooks hooks = {})
        : m_switches(switches), m_source(source), m_hooks(std::move(hooks))
    {
    }

    // A field of the header changed from previous. lines is the page
    // "Товары", which a new discount works out again (null: no lines).
    void headerFieldChange(TDataSet& header, TField& field, const TJValue& previous, TJTable* lines);
    // A field of a line changed; the rules stand aside while the lines'
    // controls are disabled, unless a recalculation pass runs.
    void lineFieldChange(TDataSet& lines, TField& field, const TDataSet& header);

    // The discount factor of the header: 1 without a discount, 0 for 100 %.
    static long double discountFactor(const TDataSet& header);
    // The statement of an item's unit, VAT rate and price at the header's
    // price type and currency (three date parameters).
    static QString itemSql(qint64 itemId, const TDataSet& header);

private:
    void requestChanged(TDataSet& header, const TField& field);
    void contractChanged(TDataSet& header, const TField& field);
    void rateChanged(TDataSet& header);

    void itemChanged(TDataSet& lines, const TDataSet& header);
    void unitChanged(TDataSet& lines);
    void priceFromNonReduced(TDataSet& lines, long double f);

    TSaleCardSwitches m_switches;
    TSalesQuerySource& m_source;
    TSaleCardHooks m_hooks;
};

} // namespace zx
