#pragma once

#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace zx {

class TJTransport;
class TfmCard;
class TfmReserveRemovalDialog;
struct TReserveRemovalFilter;

// Reserve removals ("Снятия резервов"): the list and the card, whose lines
// name the customer requests whose reserves the server releases when it
// posts the removal. "Заполнить" adds every request still holding a reserve
// that the user's filter lets through.
class TReserveRemovalInterfaces : public QObject {
    Q_OBJECT
public:
    TReserveRemovalInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocReserveRemoval = nullptr;
    TFmInterface* fiDocReserveRemovalCard = nullptr;

    static QString pageRequests(); // "Заявки покупателей"
    static QString actionFill();   // "Заполнить"

    // The condition of the fill's request query for the filter: the ticked
    // restrictions joined by AND, a firm, warehouse or client only when one
    // is chosen; "where " and the condition, or nothing. The period's two
    // moments go into params.
    static QString requestsWhere(const TReserveRemovalFilter& filter, std::vector<TJValue>& params);
    // The requests holding a reserve in any of their groups, by date.
    static QString requestsSql(const QString& where);

    // The filter dialog, shown modally; tests answer it in place of the
    // user. True on OK.
    std::function<bool(TfmReserveRemovalDialog&)> showDialog;

    void fiDocReserveRemovalFormCreate(TFmCreateArgs& a);
    void fiDocReserveRemovalCardFormCreate(TFmCreateArgs& a);
    void fiDocReserveRemovalCardActionClick(TFmActionArgs& a);

    // "Заполнить": the dialog, then the requests the page does not hold yet
    // appended ticked; the lines already there stay as they are.
    void fill(TfmCard& card);

private:
    TJTransport* m_connection;
};

} // namespace zx
