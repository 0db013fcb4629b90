#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// Postings onto operators ("Оприходования товаров на операторов") add goods
// to what an operator holds at prices of a price type; write-offs from them
// ("Списания товаров с операторов") take goods off him with a reason. Both
// usually come from a count of his goods, whose surplus or shortage they
// take. Also the read-only list of the lines of all write-offs.
class TEmplPostingInterfaces : public QObject {
    Q_OBJECT
public:
    TEmplPostingInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocEmplPosting = nullptr;
    TFmInterface* fiDocEmplPostingCard = nullptr;
    TFmInterface* fiDocEmplDisc = nullptr;
    TFmInterface* fiDocEmplDiscCard = nullptr;
    TFmInterface* fiDocEmplDiscDetail = nullptr;

    static QString actionFillFromInventory(); // "Заполнить по инвентаризации"
    static QString actionDiscLines();         // "Списания товаров с операторов: товары"

    void fiDocEmplPostingFormCreate(TFmCreateArgs& a);
    void fiDocEmplPostingCardFormCreate(TFmCreateArgs& a);
    void fiDocEmplPostingCardAfterInsert(TFmTableArgs& a);
    void fiDocEmplDiscFormCreate(TFmCreateArgs& a);
    static void fiDocEmplDiscActionClick(TFmActionArgs& a);
    void fiDocEmplDiscCardFormCreate(TFmCreateArgs& a);
    static void fiDocEmplDiscCardBeforePost(TFmTableArgs& a);
    // The count chosen on either card; then the lines' rules follow.
    void cardFieldChange(TFmFieldChangeArgs& a);
    void cardActionClick(TFmActionArgs& a);
    void fiDocEmplDiscDetailFormCreate(TFmCreateArgs& a);
    static void fiDocEmplDiscDetailMenuEdit(TFmMenuArgs& a);

    // fillEmplPostingFromInv / fillEmplDiscFromInv: the count's surplus (a
    // posting) or shortage (a write-off) replaces the lines, in the count's
    // units and without prices: a posting's lines are priced by "Пересчитать
    // цены". The lines go only once the count is read.
    void fillFromInventory(TfmCard& card);

private:
    static bool isPosting(const TfmCard& card);
    void takeInventory(TfmCard& card);
    TJTransport& connection() const;

    TJTransport* m_connection;
};

} // namespace zx
