#include "stock/rules/RuleServices.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "reference/ReferenceServices.h"
#include "stock/rules/GoodsLineRules.h"
#include "stock/rules/GoodsPayments.h"
#include "stock/rules/KeepingTimeSplit.h"
#include "stock/rules/StockClient.h"
#include "stock/rules/fmNomenclatureFoldersDialog.h"
#include "stock/rules/fmNomenclaturePriceDialog.h"
#include "stock/rules/fmPayments.h"

#include <QDateTime>
#include <QDialog>

#include <cmath>

namespace zx {

namespace {

const QString kGoodsPage = QStringLiteral("Товары");
const QString kRecalcPricesAction = QStringLiteral("Пересчитать цены");
const QString kStorePricesAction = QStringLiteral("Занести цены в справочник");

TJTable* stockGoodsLines(TfmCard* card)
{
    return card && card->findFrameByPage(kGoodsPage) ? card->getTableByPage(kGoodsPage) : nullptr;
}

} // namespace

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

void addGoodsPaymentPageFixedTypes(TSelection* sel, QWidget* fm, const QString& caption, const QString& cashCaption,
                                   const QString& bankCaption)
{
    TCover page = addTablePage(sel, fm, QString(), caption);
    AddGoodsPaymentColumns(page, cashCaption, bankCaption, false);
}

} // namespace zx
