#pragma once

#include <QString>

class QWidget;

namespace zx {

class TDataSet;
class TFmInterface;
class TField;
class TJTable;

// What other subsystems use of the goods accounting. They include this
// header and nothing else of stock/.

// Registers the goods windows with the main window's installer registry;
// called once before the main window is made. The goods cards themselves
// come with their documents; until then nothing shows in the menu.
void InstallStockSubsystem();

// ---- Line arithmetic
// A price matches a line's amount and quantity when amount / quantity is
// within half a kopeck of it (0.0050000001, so that a price rounded from the
// amount always matches); with no quantity, only a line with neither amount
// nor price matches.
bool isPriceConsistent(double quantity, double price, double amount);
// value rounded to decimals places, a value exactly halfway going to the even
// neighbour (0.125 becomes 0.12, 0.375 0.38). Prices and VAT take 2 places,
// counted quantities 5; a line amount is never rounded.
double roundHalfEven(double value, int decimals);

// ---- Goods cards
// The goods documents, each applying its own part of the shared line and
// header rules.
enum class TGoodsCardKind { Receipt, Return, Posting, WriteOff, Transfer, Inventory };

// Makes the card interface apply the rules of its kind to its header and to
// the lines of its page "Товары", and answers the page's actions
// "Пересчитать цены" (receipts, returns, postings) and "Занести цены в
// справочник" (receipts, postings). Handlers the card already had run first.
void bindGoodsCard(TFmInterface& card, TGoodsCardKind kind);

// The unit of a line follows its goods item (the base unit, or the line's
// own unit when the new item lists it too); nothing unless changed is the
// item field. For cards of other subsystems with their own field names.
void getNomenclatureBaseUnit(TJTable& table, const TField& changed, const QString& nomenclatureField,
                             const QString& unitIdField, const QString& unitNameField);
// The unit's coefficient from the item's units (1 for a unit not listed);
// nothing unless changed is the unit field.
void getNomenclatureUnitCoeff(TJTable& table, const TField& changed, const QString& nomenclatureField,
                              const QString& unitIdField, const QString& coeffField);

// The card action "Пересчитать цены": asks, then works every line out again
// from its goods item under the recalculation mark.
void recalcGoodsPrices(TJTable& lines);
// The card action "Занести цены в справочник": the catalogue price dialog
// over the card's header and lines, when there are lines.
void storeGoodsPrices(QWidget* parent, TDataSet& header, TJTable& lines);

// ---- Goods fills
// The folder filter of a goods fill: true when the user confirmed; condition
// is then empty (no filter) or a condition on fieldExpression, to be joined
// to the fill's where with " and ".
bool executeNomenclatureFoldersDialog(QWidget* parent, bool showWarning, const QString& fieldExpression,
                                      QString& condition);

// The payments of a salary or rent line over the opener's dataset: true when
// the user wants the current row's document opened.
bool showPayments(QWidget* parent, const QString& caption, TJTable& payments);

} // namespace zx
