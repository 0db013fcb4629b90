#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// The small lists the cash registers, receipts and correction receipts pick
// from: cash register models and fiscal data operators, which the user
// keeps (each with its card), and the taxation systems, payment types,
// payment modes and payment subject signs, whose rows come with the
// database and are only looked at here. None has a menu item: they open as
// choosers from the cards' lookups (the firm card's taxation system among
// them).
class TFiscalReferenceInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TFiscalReferenceInterfaces(QObject* owner);

    TFmInterface* fiCashRegisterModel = nullptr;
    TFmInterface* fiCashRegisterModelCard = nullptr;
    TFmInterface* fiOFD = nullptr;
    TFmInterface* fiOFDCard = nullptr;
    TFmInterface* fiTaxationMode = nullptr;
    TFmInterface* fiPaymentType = nullptr;
    TFmInterface* fiPaymentMode = nullptr;
    TFmInterface* fiPaymentSubjectSign = nullptr;

    static void fiCashRegisterModelFormCreate(TFmCreateArgs& a);
    static void fiCashRegisterModelCardFormCreate(TFmCreateArgs& a);
    static void fiOFDFormCreate(TFmCreateArgs& a);
    static void fiOFDCardFormCreate(TFmCreateArgs& a);
    static void fiTaxationModeFormCreate(TFmCreateArgs& a);
    static void fiPaymentTypeFormCreate(TFmCreateArgs& a);
    static void fiPaymentModeFormCreate(TFmCreateArgs& a);
    static void fiPaymentSubjectSignFormCreate(TFmCreateArgs& a);
    // A port is typed into a register as it stands: the list and the card
    // show it without group separators.
    static void fiOFDAfterRefresh(TFmTableArgs& a);
    // The buttons of the operator's web site and receipt check site open the
    // address in the browser; a text that is no web address opens nothing.
    static void fiOFDCardButtonColumnClick(TFmButtonColumnArgs& a);
};

} // namespace zx
