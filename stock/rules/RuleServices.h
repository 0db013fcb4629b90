#pragma once

#include <QString>

class QDateTime;
class QWidget;

namespace zx {

class TDataSet;
class TFmInterface;
class TField;
class TJTable;
class TSelection;
class TfmCard;

// What the goods documents of every kind share and the subsystems above
// stock/ use of it: the line arithmetic, the rules a goods card binds, the
// expiry split, the goods fill's folder filter and the money documents of a
// goods document. Other subsystems reach it through stock/StockServices.h.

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
// header rules. A supplier order prices its lines like a receipt but keeps a
// line's price when the catalogue has none for the item.
enum class TGoodsCardKind { Receipt, Return, Posting, WriteOff, Transfer, Inventory, Order };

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

// ---- Expiry dates of goods going out
// TfmMain.setupKeepingTime: splits the lines of a card that takes goods out
// of a stock by the expiry dates of the batches the stock holds before
// docDt, the batches without a date first, then the earliest; what the
// batches lack stays on a last line without a date. regTable is
// "tbRegWarehouse" (keyId a warehouse) or "tbRegEmplGoods" (keyId an
// employee); any other raises before anything is read. The lines need id,
// nomenclature_id, quantity, coeff and keepingTime; the split-off lines copy
// every other field. The caller checks date, firm and key, posts a pending
// line edit and asks the user. Lines without goods change nothing.
void setupKeepingTime(const QString& regTable, qint64 firmId, TJTable& lines, qint64 keyId, const QDateTime& docDt);

// ---- Goods fills
// The folder filter of a goods fill: true when the user confirmed; condition
// is then empty (no filter) or a condition on fieldExpression, to be joined
// to the fill's where with " and ".
bool executeNomenclatureFoldersDialog(QWidget* parent, bool showWarning, const QString& fieldExpression,
                                      QString& condition);

// The payments of a salary or rent line over the opener's dataset: true when
// the user wants the current row's document opened.
bool showPayments(QWidget* parent, const QString& caption, TJTable& payments);

// ---- Money documents of goods documents
// A goods card lists the money documents whose source (base_docJourn_id) is
// it on a page of its own: payments to the supplier of a receipt, money back
// from the supplier of a return. Cash documents show as "c" + id, bank ones
// as "b" + id; posted, unposted and deleted alike.

// The page, added to the card fm (a table page without link field) with its
// columns; cashCaption and bankCaption name the two kinds in "Тип документа".
void addGoodsPaymentPage(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                         const QString& bankCaption);
// The card's after-refresh: a saved document's page lists the cash documents
// of cashTable and the bank documents of bankTable made from it (docTable's
// document); a new card's page stays empty.
void loadGoodsPayments(TfmCard& card, const QString& pageCaption, const QString& docTable, const QString& cashTable,
                       const QString& bankTable);
// The card's row-open on that page: a "c" row opens cashCard, a "b" row
// bankCard, by the id without its letter. True when the edit was the page's.
bool openGoodsPayment(QWidget* fm, TDataSet* table, const QString& pageCaption, const QString& cashCard,
                      const QString& bankCard);

// ---- Money documents of the sales documents
// The payment page of addGoodsPaymentPage whose "Тип документа" shows the
// two captions as they stand, untranslated: the return from a customer
// names its refunds so.
void addGoodsPaymentPageFixedTypes(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                                   const QString& bankCaption);

} // namespace zx
