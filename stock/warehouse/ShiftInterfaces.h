#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// Transfers of goods between warehouses ("Перемещения товаров"), possibly
// into another firm: the list and the card, whose lines the card fills with
// everything the sender holds or splits by the sender's batches' expiry
// dates. The server moves the batches when it posts the transfer.
class TShiftInterfaces : public QObject {
    Q_OBJECT
public:
    TShiftInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocShift = nullptr;
    TFmInterface* fiDocShiftCard = nullptr;

    static QString actionSetupKeepingTime(); // "Установить сроки годности"
    static QString actionFillFromStock();    // "Заполнить по остаткам на складе"

    void fiDocShiftFormCreate(TFmCreateArgs& a);
    void fiDocShiftCardFormCreate(TFmCreateArgs& a);
    static void fiDocShiftCardBeforePost(TFmTableArgs& a);
    static void fiDocShiftCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocShiftCardActionClick(TFmActionArgs& a);

    // The sender's positive stock at the transfer's date replaces the lines,
    // one per goods item and expiry date, in base units; the folder dialog
    // may restrict it. The lines go only once the stock is read.
    void fillFromStock(TfmCard& card);
    void setupKeepingTime(TfmCard& card);

private:
    TJTransport* m_connection;
};

} // namespace zx
