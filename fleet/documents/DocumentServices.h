#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QByteArray;
class QDateTime;
class QWidget;

namespace zx {

class TDataSet;
class TFmInterface;
class TInternalFrame;
class TJTable;
class TfmCard;
struct TFmTableArgs;

// What the subsystems above fleet/ take of the machine documents and the
// audit windows; other subsystems reach it through fleet/FleetServices.h.

// What the audit windows take from the audit formats once they are linked in:
// the frame that renders an audit card's record by its protocol, and the
// decoder of the binary GPE audits. Until then the audit card's "Аудит" tab
// is greyed and a GPE audit gets no decoded page. Empty functions clear.
using TVMAuditFrameFactory = std::function<TInternalFrame*(QWidget* parent)>;
void setVMAuditFrameFactory(TVMAuditFrameFactory factory);
const TVMAuditFrameFactory& vmAuditFrameFactory();
// The "GPE Vendors" listing of a protocol-2 audit; an empty decoder puts the
// command table's own back.
using TGpeAuditDecoder = std::function<QString(const QByteArray& audit)>;
void setGpeAuditDecoder(TGpeAuditDecoder decoder);
const TGpeAuditDecoder& gpeAuditDecoder();

// The service documents' list and card take these rules of the machine
// subsystem once their interfaces exist: the card's opening balances read
// the change-giver date as the parameter "CHANGEGIVER_DT" on every load;
// the list marks documents whose loading is unchecked (green), whose
// collected money was not handed in (yellow) and those with posting errors
// (bold); the card greys what a cell's kind does not use on its sales page,
// marks changed goods and split loads, keeps the goods snapshot of each save
// in its storage ("goodsSettingsAndMoving_1"), asks before a minimarket keeps
// one product in two cells, and opens cash income orders from its money
// page. Either interface may be null.
void bindServiceDocHooks(TFmInterface* list, TFmInterface* card);

// The name of the first new product that two cells of the sales lines share;
// empty when each has its own. A minimarket's card asks before saving such.
QString serviceDocDuplicatedProduct(const TDataSet& sales);
// The row (in the table's order) of the first sales line whose new product
// an earlier line has already; -1 when none.
int serviceDocDuplicatedRow(const TDataSet& sales);

// The service card's page "Настройка" shows the sales lines' dataset; the
// card lets it go before each reload so that it does not follow the reload
// row by row, and the card's AfterRefresh calls this to show it again.
void serviceDocSettingsFollowSales(TfmCard& card);

// The money page of the service card tells the card's edit and insert
// commands whether they came from its grid of cash income orders ("ПКО")
// and which order is current there (0: none), so that editing opens that
// order and inserting creates one through the card's action. Until the page
// sets them the commands do what the page does by default. Empty functions
// clear.
using TServiceCashIncomeGridTest = std::function<bool(QWidget* fm, TDataSet* table)>;
using TServiceCashIncomeOrderId = std::function<int(QWidget* fm, TDataSet* table)>;
void setServiceCashIncomeGrid(TServiceCashIncomeGridTest isOrdersGrid, TServiceCashIncomeOrderId currentOrderId);

// The list's row colour: money collected and nothing handed in (yellow)
// over an unchecked loading (green); invalid for neither.
QColor serviceDocRowColor(bool loadingIsNotChecked, double collectedAmount, bool deliveredToCash);

// The goods snapshot of a service document: what its sales lines
// ("Продажи") and consumables lines ("Расходные материалы") set up and moved,
// as text in four lines (cell settings, container settings, cell quantities,
// container quantities; values as displayed, blanks between them, each row
// ended by a TAB). Both tables keep their current row and sort; a row being
// edited is posted first. No window and no server are involved.
QString getGoodsSettingsAndMoving(TJTable& sales, TJTable& consumables);
// 0 when two snapshots are equal; else 1 when the settings (the first two
// lines) differ plus 2 when the movements (the last two) differ.
int compareGoodsSnapshots(const QString& before, const QString& after);

// The service request card's AfterRefresh: its execution time, on the card
// and on its page "Запчасти", shows the date and the time to the second in
// the user's formats. The service requests' subsystem binds it to its card.
void fiDocServiceRequestCardAfterRefresh(TFmTableArgs& a);
// The fill of a machine stock correction's lines (TfmVmInventoryProgress):
// given the document's id, date, the machine condition of the machine dialog
// and the lines table, it clears the table and fills it from the server;
// false when the user cancelled or it failed, the lines as they were.
// The goods subsystem sets it when installed; until then the corrections'
// menu command stays greyed. An empty function clears it.
using TVmInventoryFiller = std::function<bool(QWidget* parent, int docId, const QDateTime& docDt,
                                              const QString& vmCondition, TJTable& lines)>;
void setVmInventoryFiller(TVmInventoryFiller filler);
const TVmInventoryFiller& vmInventoryFiller();
// The name the corrections' menu command is bound to.
QString vmInventoryFillerName();

// The machine placing card's interface, for the subsystems that chain their
// own pages and actions after the card's handlers (the delivery orders made
// from a placing); null before the machine windows are installed or after
// they went.
TFmInterface* docVMPlacingCardInterface();

} // namespace zx
