#pragma once

// The main window with the reference directories and the machine windows
// installed, over the suite's zx-server, and a script answering its boxes.

#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "mainwindow/MainServices.h"
#include "reference/tests/ReferenceSuite.h"

namespace zx::test {

class FleetSuite : public ReferenceSuite {
protected:
    void SetUp() override
    {
        ReferenceSuite::SetUp();
        InstallFleetSubsystem();
    }
    void TearDown() override
    {
        ReferenceSuite::TearDown();
        UnregisterSubsystemInstaller(QStringLiteral("fleet"));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace zx::test
