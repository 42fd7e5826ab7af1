// What the agent hands the engine's servers at start-up.
#include "shell/EngineServers.h"

#include "fakes/FakeSystemInfo.h"

#include "screenshare/EngineSettings.h"

#include <gtest/gtest.h>

TEST(AgentScreenServerSettings, ServerInitNamesTheDesktopByTheMachinesName)
{
    FakeSystemInfo system;
    system.hostName = QStringLiteral("Front Desk PC");
    const screenshare::EngineSettings settings = agentScreenServerSettings(system);
    ASSERT_TRUE(settings.rfb.desktopName);
    EXPECT_EQ(settings.rfb.desktopName(), "Front Desk PC");
    // Asked for each viewer: a machine renamed while the agent runs is named anew.
    system.hostName = QStringLiteral("Reception");
    EXPECT_EQ(settings.rfb.desktopName(), "Reception");
}
