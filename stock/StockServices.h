#pragma once

#include "core/wire/JValue.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class QDateTime;
class QWidget;

namespace zx {

class TDataSet;
class TFmInterface;
class TField;
class TJTable;
class TJTransport;
class TReport;
class TSelection;
class TfmCard;
struct TFmActionArgs;
struct TFmGridDrawArgs;

// What other subsystems use of the goods accounting. They include this
// header and nothing else of stock/.

// Registers the goods windows with the main window's installer registry;
// called once before the main window is made: the goods receipts with their
// lines list, the warehouse register, transfers, inventories, postings and
// write-offs with the write-off lines and reasons, the supplier orders and the
// returns to suppliers, the issues to operators with their lines list, the
// returns from them, the operators' register, the operators' own receipts,
// counts, postings, write-offs and hand-overs, the reserve removals, the
// price list, the product types and the waybills' destinations. The other
// goods documents come with their own windows; until then their menu items
// stay greyed.
// The cards' "Движения по регистрам" and the history of a goods batch come
// with it too.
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

// ---- Lines filled from the document they were based on
// A receipt from its supplier order, a sale or a return from its customer
// request: the same routine takes the base document's lines in their order
// and gives each at most what its goods item still has left.

// A line of the base document: the goods item (with its name), the quantity
// in the line's unit, the unit and its coefficient, the prices of one unit
// and the VAT rate with its percent.
struct TBaseFillLine {
    TJValue nomenclatureId;
    TJValue nomenclature;
    double quantity = 0;
    TJValue okeiId;
    TJValue okei;
    double coeff = 0;
    TJValue priceNonReduced;
    TJValue price;
    TJValue ndsRateId;
    TJValue ndsRate;
    TJValue ndsRatePercent;
};

// A line the fill proposes.
struct TBaseFilledLine {
    TBaseFillLine from;
    // In the base line's unit.
    double quantity = 0;
    // quantity times the price, not rounded.
    double amount = 0;
    // The VAT the amount contains, rounded to kopecks (halves to even).
    double ndsAmount = 0;
};

// The base quantity each goods item still has left, keyed by the item id as
// text ("" for none).
using TBaseRemainders = QHash<QString, double>;

// The base lines in their order, each taking at most what its item still
// has left in base units (quantity times coefficient), the item's remainder
// reduced by what the line took. A line of nothing (quantity times
// coefficient not above 0) or of an item with nothing left is passed by.
std::vector<TBaseFilledLine> planLinesFromBase(const std::vector<TBaseFillLine>& base, TBaseRemainders remainders);

// Replaces the lines by what planLinesFromBase gives: baseLinesSql reads the
// base lines (the line columns with "nomenclature", "okei", "ndsRate" and
// "ndsRatePercent"), remaindersSql what each item has left
// ("nomenclature_id", "base_quantity"); both in one batch. A pending line
// edit is posted first; when there are lines the user is asked, and No
// leaves them. The lines' own rules do not run meanwhile (their controls are
// disabled, and enabled again however the fill ends): the fill writes every
// computed field itself. A failing query raises with the lines as they were.
void fillLinesFromBase(TJTable& lines, TJTransport& connection, const QString& baseLinesSql,
                       const QString& remaindersSql);

// ---- The receipt's supplier order
// Replaces the lines of the receipt card's page "Товары" by what its supplier
// order (docOrder_id) still awaits, counting the order's other receipts,
// posted or not; asks first when the card has lines.
void fillEntranceFromOrder(TfmCard& card);

// ---- Goods issued to operators
// What the waybill card of the logistics windows uses to make its issues
// and print them in its document packet.

// The options of the server's forecast of one issue's goods (request 1021).
struct TOperatorGoodsOptions {
    int interval = 30; // days of sales analysed
    int percent = 0;   // the forecast raised by
    bool allNomenclatures = false;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};
// "Заполнение списка товаров" (TfmOperatorGoodsDialog): shown modally with
// the user's last inputs; true on OK, which stores them, with options.
bool executeOperatorGoodsDialog(QWidget* parent, TOperatorGoodsOptions& options);

// The options with which the server creates a waybill's issues (request
// 1022).
struct TEmplDistrsOptions {
    qint64 warehouseId = 0;
    int interval = 30;
    int percent = 0;
    bool allNomenclatures = false;
    bool separateByPoints = true;
    bool skipOnError = false;
    bool isActual = true;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};
// "Создание выдач оператору" (TfmDocEmplDistrDialog): true on OK, which
// demands a warehouse and stores the inputs, with options.
bool executeDocEmplDistrDialog(QWidget* parent, TEmplDistrsOptions& options);

// The print forms of an issue to an operator: the issue
// (frDocEmplDistrCard), its spread over the machines (frDocEmplDistrCardVM)
// and its consignment note (frTTN). Each reads the issue given by the report
// variable ID and prints WAYBILL_PACKET before its page counter.
std::shared_ptr<TReport> emplDistrCardReport();
std::shared_ptr<TReport> emplDistrCardVMReport();
std::shared_ptr<TReport> ttnReport();

// ---- The goods side of the waybill card
// The handlers the waybill card (fiDocWaybillCard) binds. Its action
// "Создать выдачи оператору": saves a changed waybill after the user agreed,
// asks for the options ("Создание выдач оператору") and has the server
// create the round's issues, then reloads the page "Выдачи оператору" and
// tells how many it created with the server's warnings.
void fiDocWaybillCardActionClick(TFmActionArgs& a);
// The footers of planned_delay and real_delay on its page "Маршрут": the
// total delay in hours and minutes ("25:00" for 1500 minutes).
void fiDocWaybillCardGridDrawFooter(TFmGridDrawArgs& a);

// ---- Money documents of the sales documents
// The payment page of addGoodsPaymentPage whose "Тип документа" shows the
// two captions as they stand, untranslated: the return from a customer
// names its refunds so.
void addGoodsPaymentPageFixedTypes(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                                   const QString& bankCaption);

} // namespace zx
