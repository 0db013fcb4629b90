#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QString>

#include <vector>

namespace zx {

// The outside payment services machines take money through. WebMoney's
// payments are kept in tbWebMoneyPayments: a refund goes back to the payer's
// purse from the purse the payment came to, never more than what is left of
// the payment, and is noted in tbWebMoneyReturn.
class TPaymentServices {
public:
    std::vector<TJValue> refundWebMoney(const TKernelCall& c);

    static QString paymentNotFoundText() { return QStringLiteral("Платёж не найден."); }
    static QString refundTooLargeText() { return QStringLiteral("Сумма возврата превышает остаток платежа."); }
};

} // namespace zx
