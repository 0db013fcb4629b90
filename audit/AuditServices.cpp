#include "audit/AuditServices.h"

#include "audit/frVMAudit.h"
#include "fleet/FleetServices.h"
#include "mainwindow/MainServices.h"

#include <QObject>

namespace zx {

void InstallAuditSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("audit"), [](const TSubsystemContext& context) {
        setVMAuditFrameFactory([](QWidget* parent) -> TInternalFrame* { return new TfrVMAudit(parent); });
        // The factory goes with the main window's objects.
        if (context.owner)
            QObject::connect(context.owner, &QObject::destroyed, [] { setVMAuditFrameFactory({}); });
    });
}

} // namespace zx
