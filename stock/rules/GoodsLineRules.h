#pragma once

#include "core/wire/JValue.h"
#include "stock/rules/RuleServices.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace zx {

class TDataSet;
class TField;
class TJTransport;

// The first row of a query, its columns by name (compared without regard to
// case, as the server may spell them upper-case).
class TStockRow {
public:
    std::vector<std::pair<QString, TJValue>> columns;

    bool empty() const { return columns.empty(); }
    // Null for a column the row does not have.
    TJValue value(const QString& name) const;
    TJValue first() const { return columns.empty() ? TJValue() : columns.front().second; }
};

// Where the rules read the catalogue: the main connection in a card, a
// stand-in in the tests.
class TStockQuerySource {
public:
    virtual ~TStockQuerySource() = default;
    // The first row of the statement's result, empty when there is none;
    // raises the server's error. Every statement is a plain SELECT with a
    // time-out of 30 s.
    virtual TStockRow selectRow(const QString& sql, const std::vector<TJValue>& params = {}) = 0;
};

class TConnectionQuerySource : public TStockQuerySource {
public:
    explicit TConnectionQuerySource(TJTransport* connection) : m_connection(connection) {}
    TStockRow selectRow(const QString& sql, const std::vector<TJValue>& params = {}) override;

private:
    TJTransport* m_connection;
};

// Which rules a goods card applies.
struct TGoodsCardRules {
    enum class TLinesRun { Always, ControlsEnabled, ControlsEnabledOrRecalc };

    bool priceRescale = false;    // a unit change rescales the price
    bool quantityRescale = false; // a unit change rescales counted quantities
    bool linePrice = false;       // the item brings its price (and unit) in one query
    bool lineVatRate = false;     // ... and its VAT rate
    bool lineBarcode = false;     // ... and its barcode
    bool keepPriceWithoutItemPrice = false; // an item without a price above 0 leaves the line's
    bool lineArithmetic = false;  // quantity, price and amount kept consistent
    bool lineVat = false;         // the VAT contained in the amount
    bool inventoryDelta = false;  // counted less registered quantity
    bool inventoryItem = false;   // a new item clears the book quantity, shows its folder and article
    TLinesRun linesRun = TLinesRun::ControlsEnabled;

    bool contractRules = false;   // supplier, firm and contract
    QStringList rateFields;       // header fields whose change reads the rate
    bool headerRecalc = false;    // date, currency or price type recalculate prices
    bool recalcOnlyWhileHeaderEnabled = false;
};

TGoodsCardRules goodsCardRules(TGoodsCardKind kind);

// The rules of one card. Every value a rule writes goes into the dataset in
// edit, so that its change notifies the card again and the next rule runs
// on it: the rules form a cascade that ends where nothing changes.
class TGoodsLineRules {
public:
    TGoodsLineRules(const TGoodsCardRules& rules, TStockQuerySource& source) : m_rules(rules), m_source(source) {}

    // A field of a line changed; header gives the document's date, currency
    // and price type (null: none of them).
    void lineFieldChange(TDataSet& lines, TField& field, const TDataSet* header);
    // A field of the header changed; previous is its value before this
    // change, recalcPrices the card's own "Пересчитать цены".
    void headerFieldChange(TDataSet& header, TField& field, const TJValue& previous,
                           const std::function<void()>& recalcPrices);

    // The unit of a line on a change of its goods item, from the row of the
    // item's base unit (columns okei_id and okei).
    static void applyItemUnit(TStockQuerySource& source, TDataSet& lines, const QString& nomenclatureField,
                              const QString& unitIdField, const QString& unitNameField, const TStockRow& baseUnit);
    static TStockRow readBaseUnit(TStockQuerySource& source, qint64 itemId);
    // The coefficient on a change of the unit; returns the one before.
    static double applyUnitCoeff(TStockQuerySource& source, TDataSet& lines, const QString& nomenclatureField,
                                 const QString& unitIdField, const QString& coeffField);

    // The statement that reads unit, rate and price of an item at once.
    QString itemPriceSql(qint64 itemId, const TDataSet* header) const;
    static QDateTime priceMoment(const TDataSet* header);

private:
    bool linesRun(const TDataSet& lines) const;
    void itemChanged(TDataSet& lines, const TDataSet* header);
    void unitChanged(TDataSet& lines);
    void arithmetic(TDataSet& lines, const TField& field);
    void vat(TDataSet& lines, const TField& field);

    TGoodsCardRules m_rules;
    TStockQuerySource& m_source;
};

// The unit column of a goods line, the same on every goods card: the
// chooser offers the item's base unit and its listed units only.
QString goodsUnitLookup();

// Writes value into the field only when it differs from the stored one
// (NULL equals NULL, numbers compare as numbers), so that an unchanged field
// fires nothing further; a field the dataset does not have is skipped.
// True when it wrote.
bool setGoodsFieldIfDiffers(TDataSet& table, const QString& fieldName, const TJValue& value);
bool sameGoodsValue(const TJValue& a, const TJValue& b);

} // namespace zx
