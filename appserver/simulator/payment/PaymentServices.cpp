#include "appserver/simulator/payment/PaymentServices.h"

#include "appserver/simulator/SimulatorRows.h"

namespace zx {

using namespace sim;

std::vector<TJValue> TPaymentServices::refundWebMoney(const TKernelCall& c)
{
    if (c.s(0).trimmed().isEmpty())
        refuse(QStringLiteral("Не указан платёж."));
    requirePositive(c.d(1));
    return {};
}

} // namespace zx
