#include "trade/TradeServices.h"

#include "mainwindow/MainServices.h"
#include "trade/DocVmCostInterfaces.h"
#include "trade/fiscal/FiscalReferenceInterfaces.h"

#include <QString>

namespace zx {

void InstallTradeSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("trade"), [](const TSubsystemContext& context) {
        new TDocVmCostInterfaces(context.owner);
        new TFiscalReferenceInterfaces(context.owner);
    });
}

} // namespace zx
