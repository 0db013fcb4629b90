#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace zx {

class TJClient;
class TfmCard;

// The machine service documents: the list of visits and the card of one
// visit with its cells, settings and consumables. The server posts them.
class TDocVMServiceInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TDocVMServiceInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocVMService = nullptr;
    TFmInterface* fiDocVMServiceCard = nullptr;

    static QString pageCash();
    static QString pageSales();
    static QString pageSettings();
    static QString pageConsumables();
    // The card's actions in their order; an empty text stands for a bar.
    static QStringList cardActionCaptions();
    static QStringList listActionCaptions();

    // The list's FROM; the consumables page's FROM with its container sums.
    static QString listFrom();
    static QString cardFrom();
    static QString consumablesFrom();
    // The money handed in: the posted cash income orders made from the
    // document, whose source key is the table id, "-" and the document's id.
    static QString deliveredToCashExpression(int docTableId);

    void fiDocVMServiceFormCreate(TFmCreateArgs& a);
    void fiDocVMServiceCardFormCreate(TFmCreateArgs& a);
    void fiDocVMServiceCardCalcFields(TFmTableArgs& a);
    void fiDocVMServiceCardAfterInsert(TFmTableArgs& a);
    void fiDocVMServiceCardPageChange(TFmFormArgs& a);
    // The columns of the settings page and the worked-out rests keep their
    // captions whatever the load named their fields.
    static void fiDocVMServiceCardAfterRefresh(TFmTableArgs& a);

private:
    int docTableId() const;

    TJClient* m_connection;
};

} // namespace zx
