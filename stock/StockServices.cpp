#include "stock/StockServices.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"
#include "stock/EmplDistrInterfaces.h"
#include "stock/EmplDistrReport.h"
#include "stock/EmplEntranceInterfaces.h"
#include "stock/EmplInvInterfaces.h"
#include "stock/EmplPostingInterfaces.h"
#include "stock/EmplReturnInterfaces.h"
#include "stock/EmplShiftInterfaces.h"
#include "stock/EntranceFromOrder.h"
#include "stock/EntranceInterfaces.h"
#include "stock/CompleteInterfaces.h"
#include "stock/GoodsLineRules.h"
#include "stock/GoodsRestAndOrderInterfaces.h"
#include "stock/GoodsPayments.h"
#include "stock/InventoryInterfaces.h"
#include "stock/KeepingTimeSplit.h"
#include "stock/OrderInterfaces.h"
#include "stock/PostingInterfaces.h"
#include "stock/RegEmplGoodsInterfaces.h"
#include "stock/RegMovingInterfaces.h"
#include "stock/RegWarehouseInterfaces.h"
#include "stock/ReturnInterfaces.h"
#include "stock/ShiftInterfaces.h"
#include "stock/TtnReport.h"
#include "stock/fmDocEmplDistrDialog.h"
#include "stock/fmNomenclatureFoldersDialog.h"
#include "stock/fmNomenclaturePriceDialog.h"
#include "stock/fmOperatorGoodsDialog.h"
#include "stock/fmPayments.h"
#include "stock/ReserveRemovalInterfaces.h"
#include "stock/PriceListInterfaces.h"
#include "stock/WaybillGoods.h"
#include "stock/WaybillTripInterfaces.h"

#include <QCheckBox>
#include <QDateTime>
#include <QSpinBox>

#include <cmath>

namespace zx {

namespace {

const QString kGoodsPage = QStringLiteral("Товары");
const QString kRecalcPricesAction = QStringLiteral("Пересчитать цены");
const QString kStorePricesAction = QStringLiteral("Занести цены в справочник");

TJClient*& stockClientRef()
{
    static TJClient* client = nullptr;
    return client;
}

// The main connection the kernel requests go through: the installer's, else
// the cards' own when it is a client connection.
TJClient* stockClient()
{
    if (TJClient* c = stockClientRef())
        return c;
    return dynamic_cast<TJClient*>(TfmCard::connection());
}

TJTable* stockGoodsLines(TfmCard* card)
{
    return card && card->findFrameByPage(kGoodsPage) ? card->getTableByPage(kGoodsPage) : nullptr;
}

} // namespace

void InstallStockSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("stock"), [](const TSubsystemContext& context) {
        stockClientRef() = context.client;
        new TEntranceInterfaces(context.owner, context.client);
        new TRegWarehouseInterfaces(context.owner);
        new TShiftInterfaces(context.owner, context.client);
        new TPostingInterfaces(context.owner, context.client);
        new TInventoryInterfaces(context.owner, context.client);
        new TOrderInterfaces(context.owner, context.client);
        new TReturnInterfaces(context.owner, context.client);
        new TEmplDistrInterfaces(context.owner, context.client);
        new TEmplReturnInterfaces(context.owner, context.client);
        new TRegEmplGoodsInterfaces(context.owner);
        new TEmplEntranceInterfaces(context.owner, context.client);
        new TEmplInvInterfaces(context.owner, context.client);
        new TEmplPostingInterfaces(context.owner, context.client);
        new TEmplShiftInterfaces(context.owner, context.client);
        new TReserveRemovalInterfaces(context.owner, context.client);
        new TPriceListInterfaces(context.owner);
        new TWaybillTripInterfaces(context.owner);
        new TRegMovingInterfaces(context.owner);
    });
    // Kitting ("Комплектация номенклатуры") and the stock and reorder report
    // ("Товарные запасы"), right after the goods documents.
    RegisterSubsystemInstaller(QStringLiteral("stock.kitting"), [](const TSubsystemContext& context) {
        new TCompleteInterfaces(context.owner, context.client);
        new TGoodsRestAndOrderInterfaces(context.owner, context.client);
    });
}

bool isPriceConsistent(double quantity, double price, double amount)
{
    if (quantity == 0)
        return amount == 0 && price == 0;
    return std::fabs(amount / quantity - price) <= 0.0050000001;
}

double roundHalfEven(double value, int decimals)
{
    // nearbyint rounds in the current mode, which is to the nearest with
    // halves to even unless somebody changed it; the division by the power
    // of ten gives the nearest double to the decimal result.
    return std::nearbyint(value / std::pow(10.0, -decimals)) / std::pow(10.0, decimals);
}

void bindGoodsCard(TFmInterface& card, TGoodsCardKind kind)
{
    const TGoodsCardRules rules = goodsCardRules(kind);
    const bool storesPrices = kind == TGoodsCardKind::Receipt || kind == TGoodsCardKind::Posting;
    TFmInterface* fi = &card;

    auto fieldChangeBefore = card.OnFieldChange;
    card.OnFieldChange = [fieldChangeBefore, rules, fi](TFmFieldChangeArgs& a) {
        if (fieldChangeBefore)
            fieldChangeBefore(a);
        auto* fm = qobject_cast<TfmCard*>(a.fm);
        if (!fm || !a.table || !a.field)
            return;
        TConnectionQuerySource source(TfmCard::connection());
        TGoodsLineRules goods(rules, source);
        if (a.table == &fm->table) {
            goods.headerFieldChange(fm->table, *a.field, fm->table.getPrevValue(a.field),
                                    [fi, fm] { fi->doActionClick(fm, kGoodsPage, kRecalcPricesAction); });
        } else if (TJTable* lines = stockGoodsLines(fm); lines && a.table == lines) {
            goods.lineFieldChange(*lines, *a.field, &fm->table);
        }
    };

    auto actionBefore = card.OnActionClick;
    card.OnActionClick = [actionBefore, rules, storesPrices](TFmActionArgs& a) {
        if (actionBefore)
            actionBefore(a);
        auto* fm = qobject_cast<TfmCard*>(a.fm);
        if (a.frameCaption != kGoodsPage)
            return;
        TJTable* lines = stockGoodsLines(fm);
        if (!lines)
            return;
        if (rules.linePrice && a.action == kRecalcPricesAction)
            recalcGoodsPrices(*lines);
        else if (storesPrices && a.action == kStorePricesAction)
            storeGoodsPrices(fm, fm->table, *lines);
    };
}

void getNomenclatureBaseUnit(TJTable& table, const TField& changed, const QString& nomenclatureField,
                             const QString& unitIdField, const QString& unitNameField)
{
    if (changed.fieldName().compare(nomenclatureField, Qt::CaseInsensitive) != 0)
        return;
    if (table.fieldByName(nomenclatureField)->isNull()) {
        setGoodsFieldIfDiffers(table, unitIdField, TJValue());
        setGoodsFieldIfDiffers(table, unitNameField, TJValue());
        return;
    }
    TConnectionQuerySource source(table.JClient.get());
    TGoodsLineRules::applyItemUnit(source, table, nomenclatureField, unitIdField, unitNameField,
                                   TGoodsLineRules::readBaseUnit(source, table.fieldByName(nomenclatureField)->asLargeInt()));
}

void getNomenclatureUnitCoeff(TJTable& table, const TField& changed, const QString& nomenclatureField,
                              const QString& unitIdField, const QString& coeffField)
{
    if (changed.fieldName().compare(unitIdField, Qt::CaseInsensitive) != 0)
        return;
    TConnectionQuerySource source(table.JClient.get());
    TGoodsLineRules::applyUnitCoeff(source, table, nomenclatureField, unitIdField, coeffField);
}

void recalcGoodsPrices(TJTable& lines)
{
    if (lines.isEditing())
        lines.post();
    if (lines.isEmpty() || !AskYesNo(QStringLiteral("Пересчитать цены?")))
        return;
    TRecalcInProgress pass;
    recalcTableRows(lines, {QStringLiteral("nomenclature_id")}, {});
}

void storeGoodsPrices(QWidget* parent, TDataSet& header, TJTable& lines)
{
    if (lines.isEditing())
        lines.post();
    if (lines.isEmpty())
        return;
    TfmNomenclaturePriceDialog dialog(stockClient(), parent);
    dialog.setTables(&header, &lines);
    dialog.exec();
}

void setupKeepingTime(const QString& regTable, qint64 firmId, TJTable& lines, qint64 keyId, const QDateTime& docDt)
{
    TJTransport* connection = stockClient() ? stockClient() : TfmCard::connection();
    TKeepingTimeSplit::TConnectionRests rests(connection);
    TKeepingTimeSplit(rests).run(regTable, firmId, lines, keyId, docDt);
}

bool executeNomenclatureFoldersDialog(QWidget* parent, bool showWarning, const QString& fieldExpression,
                                      QString& condition)
{
    TfmNomenclatureFoldersDialog dialog(TfmCard::connection(), parent);
    return dialog.execute(showWarning, fieldExpression, condition);
}

bool showPayments(QWidget* parent, const QString& caption, TJTable& payments)
{
    TfmPayments dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setDataSet(&payments);
    return dialog.exec() == QDialog::Accepted;
}

void addGoodsPaymentPage(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                         const QString& bankCaption)
{
    TCover page = addTablePage(sel, fm, QString(), caption);
    AddGoodsPaymentColumns(page, cashCaption, bankCaption);
}

void loadGoodsPayments(TfmCard& card, const QString& pageCaption, const QString& docTable, const QString& cashTable,
                       const QString& bankTable)
{
    LoadGoodsPayments(card, pageCaption, docTable, cashTable, bankTable);
}

bool openGoodsPayment(QWidget* fm, TDataSet* table, const QString& pageCaption, const QString& cashCard,
                      const QString& bankCard)
{
    return OpenGoodsPayment(fm, table, pageCaption, cashCard, bankCard);
}

void fillEntranceFromOrder(TfmCard& card)
{
    TJTransport* connection = stockClient() ? stockClient() : TfmCard::connection();
    if (!connection)
        throw Error(QStringLiteral("JClient is not defined (fillEntranceFromOrder)."));
    FillEntranceFromOrder(card, *connection);
}

bool executeOperatorGoodsDialog(QWidget* parent, TOperatorGoodsOptions& options)
{
    TfmOperatorGoodsDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.interval = dialog.edInterval->value();
    options.percent = dialog.edPercent->value();
    options.allNomenclatures = dialog.chbAllNomenclatures->isChecked();
    options.defineKeepingTime = dialog.chbDefineKeepingTime->isChecked();
    options.keepingTimeShift = dialog.edKeepingTimeShift->value();
    return true;
}

bool executeDocEmplDistrDialog(QWidget* parent, TEmplDistrsOptions& options)
{
    TfmDocEmplDistrDialog dialog(stockClient(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.warehouseId = dialog.warehouseId();
    options.interval = dialog.edInterval->value();
    options.percent = dialog.edPercent->value();
    options.allNomenclatures = dialog.chbAllNomenclatures->isChecked();
    options.separateByPoints = dialog.chbSeparateByPoints->isChecked();
    options.skipOnError = dialog.chbSkipOnError->isChecked();
    options.isActual = dialog.chbIsActual->isChecked();
    options.defineKeepingTime = dialog.chbDefineKeepingTime->isChecked();
    options.keepingTimeShift = dialog.edKeepingTimeShift->value();
    return true;
}

std::shared_ptr<TReport> emplDistrCardReport()
{
    return TEmplDistrReport::cardReport();
}

std::shared_ptr<TReport> emplDistrCardVMReport()
{
    return TEmplDistrReport::vmReport();
}

std::shared_ptr<TReport> ttnReport()
{
    return TTtnReport::report();
}

void fiDocWaybillCardActionClick(TFmActionArgs& a)
{
    TWaybillGoods::actionClick(a);
}

void fiDocWaybillCardGridDrawFooter(TFmGridDrawArgs& a)
{
    TWaybillGoods::gridDrawFooter(a);
}

void addGoodsPaymentPageFixedTypes(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                                   const QString& bankCaption)
{
    TCover page = addTablePage(sel, fm, QString(), caption);
    AddGoodsPaymentColumns(page, cashCaption, bankCaption, false);
}

} // namespace zx
