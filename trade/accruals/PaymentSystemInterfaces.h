#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// Cashless payment at the machines: a machine's acquiring contracts, the
// QR-code orders paid through outside payment systems, and the connection
// data of the operator's own outside systems.
class TPaymentSystemInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TPaymentSystemInterfaces(QObject* owner);

    // The built-in systems keep the ids up to this one.
    static constexpr int kLastBuiltInSystem = 100;

    TFmInterface* fiBankAcquiringContract = nullptr;
    TFmInterface* fiSbpPayments = nullptr;
    TFmInterface* fiExtPaymentSystem = nullptr;
    TFmInterface* fiExtPaymentSystemCard = nullptr;

    static void fiBankAcquiringContractFormCreate(TFmCreateArgs& a);
    static void fiSbpPaymentsFormCreate(TFmCreateArgs& a);
    static void fiExtPaymentSystemFormCreate(TFmCreateArgs& a);
    static void fiExtPaymentSystemCardFormCreate(TFmCreateArgs& a);
};

} // namespace zx
