#include "logistics/LogisticsServices.h"

#include "fleet/FleetServices.h"
#include "logistics/field/DeliveryOrderInterfaces.h"
#include "logistics/field/VMRemovalInterfaces.h"
#include "mainwindow/MainServices.h"

#include <QString>

namespace zx {

void InstallLogisticsSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("logistics"), [](const TSubsystemContext& context) {
        new TDeliveryOrderInterfaces(context.owner, context.client);
        new TVMRemovalInterfaces(context.owner);
        // The placing card is the machine subsystem's: its delivery orders
        // come as handlers after its own.
        TVMRemovalInterfaces::chainPlacingCard(docVMPlacingCardInterface());
    });
}

} // namespace zx
