#pragma once

// The main window with the reference directories, the machine windows and
// the service documents installed, over the suite's zx-server.

#include "fleet/tests/FleetSuite.h"
#include "service/ServiceServices.h"

namespace zx::test {

class ServiceSuite : public FleetSuite {
protected:
    void SetUp() override
    {
        FleetSuite::SetUp();
        InstallServiceSubsystem();
    }
    void TearDown() override
    {
        FleetSuite::TearDown();
        UnregisterSubsystemInstaller(QStringLiteral("service"));
        setVmInventoryFiller({});
    }
};

} // namespace zx::test
