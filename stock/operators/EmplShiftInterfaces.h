#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// Hand-overs of goods from one operator to another ("Перемещения товаров
// между операторами"): filled from what the sender holds; the server moves
// the batches from the sender to the receiver as they are.
class TEmplShiftInterfaces : public QObject {
    Q_OBJECT
public:
    // connection: the main one (the cards' own when null).
    TEmplShiftInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocEmplShift = nullptr;
    TFmInterface* fiDocEmplShiftCard = nullptr;

    static QString actionFill(); // "Заполнить по остаткам у оператора"

    void fiDocEmplShiftFormCreate(TFmCreateArgs& a);
    void fiDocEmplShiftCardFormCreate(TFmCreateArgs& a);
    static void fiDocEmplShiftCardBeforePost(TFmTableArgs& a);
    static void fiDocEmplShiftCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocEmplShiftCardActionClick(TFmActionArgs& a);

    // The sender's positive rests before the document's moment (of the
    // chosen folders) replace the lines, in base units; the folder dialog
    // and, when there are lines, the clearing question come first.
    void fillFromRests(TfmCard& card);

private:
    TJTransport* m_connection;
};

} // namespace zx
