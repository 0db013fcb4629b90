#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTable;
class TJTransport;
class TfmCard;

// Postings ("Оприходования товаров") bring goods onto a warehouse's books at
// prices of a price type, write-offs ("Списания товаров") take them off;
// both may come from an inventory, whose surplus or shortage they take. Also
// the read-only list of the lines of all write-offs and the directory of
// write-off reasons.
class TPostingInterfaces : public QObject {
    Q_OBJECT
public:
    TPostingInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocPosting = nullptr;
    TFmInterface* fiDocPostingCard = nullptr;
    TFmInterface* fiDocDiscarding = nullptr;
    TFmInterface* fiDocDiscardingCard = nullptr;
    TFmInterface* fiDocDiscardingDetail = nullptr;
    TFmInterface* fiDiscardingReason = nullptr;
    TFmInterface* fiDiscardingReasonCard = nullptr;

    static QString actionFillFromInventory(); // "Заполнить по инвентаризации"
    static QString actionSetupKeepingTime();  // "Установить сроки годности"
    static QString actionDiscardingLines();   // "Списания товаров: товары"

    void fiDocPostingFormCreate(TFmCreateArgs& a);
    void fiDocPostingCardFormCreate(TFmCreateArgs& a);
    void fiDocPostingCardAfterInsert(TFmTableArgs& a);
    void fiDocDiscardingFormCreate(TFmCreateArgs& a);
    void fiDocDiscardingActionClick(TFmActionArgs& a);
    void fiDocDiscardingCardFormCreate(TFmCreateArgs& a);
    static void fiDocDiscardingCardBeforePost(TFmTableArgs& a);
    // The inventory chosen on either card; then the lines' rules follow.
    void cardFieldChange(TFmFieldChangeArgs& a);
    void cardActionClick(TFmActionArgs& a);
    void fiDocDiscardingDetailFormCreate(TFmCreateArgs& a);
    static void fiDocDiscardingDetailMenuEdit(TFmMenuArgs& a);
    void fiDiscardingReasonFormCreate(TFmCreateArgs& a);
    void fiDiscardingReasonCardFormCreate(TFmCreateArgs& a);

    // Replaces the lines by the inventory's surplus (a posting, priced at its
    // price type in its currency on its date) or shortage (a write-off, no
    // prices), in the inventory lines' units; the lines go only once the
    // inventory is read.
    void fillFromInventory(TfmCard& card);

private:
    bool isPosting(const TfmCard& card) const;
    void takeInventory(TfmCard& card);
    void setupKeepingTime(TfmCard& card);
    TJTransport& connection() const;

    TJTransport* m_connection;
};

} // namespace zx
