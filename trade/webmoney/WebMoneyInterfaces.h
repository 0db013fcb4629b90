#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TDataSet;

// The WebMoney payments buyers made to the machines, as the server took them
// and put their credit into the machines, with the refunds made of each.
// Both the list and the card only show them; in the extended service mode
// a payment can be returned to its payer, in full or in part, through the
// fleet's refund dialog.
class TWebMoneyInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TWebMoneyInterfaces(QObject* owner);

    TFmInterface* fiWebMoneyPayments = nullptr;
    TFmInterface* fiWebMoneyPaymentsCard = nullptr;

    static const QString& actionReturn();
    static const QString& pageVm();
    static const QString& pageReturn();

    static void fiWebMoneyPaymentsFormCreate(TFmCreateArgs& a);
    static void fiWebMoneyPaymentsActionClick(TFmActionArgs& a);
    static void fiWebMoneyPaymentsGridDrawCell(TFmGridDrawArgs& a);
    static void fiWebMoneyPaymentsCardFormCreate(TFmCreateArgs& a);
    static void fiWebMoneyPaymentsCardActionClick(TFmActionArgs& a);
    static void fiWebMoneyPaymentsCardCardDrawValue(TFmCardDrawArgs& a);

    // The background of a payment's row: light red when crediting the
    // machine failed, light yellow while it is not credited; invalid
    // otherwise.
    static QColor rowColor(const TDataSet& t, int row);

    // Offers the refund of the current payment of t; true when it was made.
    static bool returnPayment(const TDataSet& t, QWidget* parent);
};

} // namespace zx
