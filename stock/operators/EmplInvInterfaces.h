#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// Counts of the goods an operator carries ("Инвентаризации товаров у
// операторов"): per goods item and expiry date the quantity the operators'
// register holds for him and the counted one, surpluses green and shortages
// red; the posting of the surplus and the write-off of the shortage are made
// from the card and listed on its pages. The count itself moves nothing.
class TEmplInvInterfaces : public QObject {
    Q_OBJECT
public:
    TEmplInvInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocEmplInv = nullptr;
    TFmInterface* fiDocEmplInvCard = nullptr;

    static QString actionFill();   // "Заполнить по остаткам у оператора"
    static QString actionUpdate(); // "Обновить учетные количества"
    // The FROM of the operator's rests before the moment dt (parameter
    // "dt") per item and expiry date, rounded to 6 places, of the items
    // under the folder condition when it is not empty.
    static QString restsFrom(qint64 firmId, qint64 employeeId, const QString& folderCondition);

    void fiDocEmplInvFormCreate(TFmCreateArgs& a);
    void fiDocEmplInvCardFormCreate(TFmCreateArgs& a);
    static void fiDocEmplInvCardBeforePost(TFmTableArgs& a);
    void fiDocEmplInvCardActionClick(TFmActionArgs& a);
    static void fiDocEmplInvCardMenuInsert(TFmMenuArgs& a);
    static void fiDocEmplInvCardMenuEdit(TFmMenuArgs& a);

    // Fill: the operator's rests become the lines, counted as booked.
    // Update: the book quantities of the lines (of the chosen folders) are
    // read again, counts kept and turned into base units, items new in his
    // rests added. Both refuse a count without an operator.
    void fillFromRests(TfmCard& card, bool update);
    // The posting (surplus) or write-off (shortage) of the count, after the
    // count is saved when it has changes.
    static void createDocument(TfmCard& card, bool posting);

private:
    TJTransport* m_connection;
};

} // namespace zx
