#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// Returns from operators: the list "Возвраты от операторов" and the return
// card, filled from what the operator holds and split by its batches' expiry
// dates. The server posts a return out of the operators' register into the
// warehouse's.
class TEmplReturnInterfaces : public QObject {
    Q_OBJECT
public:
    // connection: the main one (the cards' own when null).
    TEmplReturnInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocEmplReturn = nullptr;
    TFmInterface* fiDocEmplReturnCard = nullptr;

    static QString pageGoods();         // "Товары"
    static QString actionFill();        // "Заполнить по остаткам у оператора"
    static QString actionKeepingTime(); // "Установить сроки годности"
    // The FROM of the operator's rests before the date (parameter "dt"):
    // per item and expiry date, in base units.
    static QString restsFrom(qint64 firmId, qint64 employeeId);

    void fiDocEmplReturnFormCreate(TFmCreateArgs& a);
    void fiDocEmplReturnCardFormCreate(TFmCreateArgs& a);
    static void fiDocEmplReturnCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocEmplReturnCardActionClick(TFmActionArgs& a);

    void fillFromRests(TfmCard& card);
    static void setupKeepingTime(TfmCard& card);

private:
    TJTransport* m_connection;
};

} // namespace zx
