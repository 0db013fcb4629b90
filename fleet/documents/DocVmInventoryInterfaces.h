#pragma once

#include "framework/base/FmInterface.h"

#include <QDateTime>
#include <QObject>

namespace zx {

class TJTable;
class TfmCard;

// Writes into priceField of every row the price of its goods item (idField)
// for the price type in the currency at the date; an item without a price
// gets 0. The rows keep their position, also after an error.
void fillNomenclaturePrices(TJTable& table, const QString& idField, const QDateTime& date, int currencyId,
                            int priceTypeId, const QString& priceField);

// Corrections of what machines hold: per cell or container the actual and
// the book quantity. Their lines come only from the goods subsystem's fill.
class TDocVmInventoryInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TDocVmInventoryInterfaces(QObject* owner);

    TFmInterface* fiDocVmInventory = nullptr;
    TFmInterface* fiDocVmInventoryCard = nullptr;

    static const QString& pageGoods();
    static const QString& actionFill();
    static const QString& actionRecalcPrices();

    static void fiDocVmInventoryFormCreate(TFmCreateArgs& a);
    static void fiDocVmInventoryCardFormCreate(TFmCreateArgs& a);
    static void fiDocVmInventoryCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocVmInventoryCardActionClick(TFmActionArgs& a);
    static void fiDocVmInventoryCardBeforePost(TFmTableArgs& a);
    static void fiDocVmInventoryCardGridDrawCell(TFmGridDrawArgs& a);
    static void fiDocVmInventoryCardButtonColumnClick(TFmButtonColumnArgs& a);

    static void fill(TfmCard& card);
    static void recalcPrices(TfmCard& card);
    // Drops the lines without deviation; the focused line stays where it
    // was when it survives.
    static void deleteZeroDeviation(TJTable& lines);
};

} // namespace zx
