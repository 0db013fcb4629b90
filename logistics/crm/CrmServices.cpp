#include "logistics/crm/CrmServices.h"

#include "logistics/crm/CrmInterfaces.h"
#include "mainwindow/MainServices.h"

#include <QString>

namespace zx {

void InstallCrmSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("crm"),
                               [](const TSubsystemContext& context) { new TCrmInterfaces(context.owner); });
}

} // namespace zx
