// The real agent in a desktop whose X session manager it registers with, as every toolkit program does: the
// agent's autostart entry or user unit starts it, so it asks never to be restarted from a saved session, at
// its first save and at the save of a restart, and it ends when the session does. The agent runs as the test
// user, on an Xvfb with a tray and a session bus of that user.
#include "AgentTestUser.h"
#include "orvytest/SessionManager.h"

#include <X11/SM/SM.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvytest;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

// The client's restart style hint (the first byte of its value, as session managers read it), or -1.
int restartStyleHint(const SessionManager::Client& client)
{
    const auto it = client.properties.find(SmRestartStyleHint);
    if (it == client.properties.end() || it->second.size() != 1 || it->second[0].empty())
        return -1;
    return static_cast<unsigned char>(it->second[0][0]);
}

// The one registered client, once it has answered `saves` saves.
std::optional<SessionManager::Client> clientAfterSaves(const SessionManager& manager, int saves)
{
    std::optional<SessionManager::Client> found;
    waitFor(
        [&] {
            const auto clients = manager.clients();
            if (clients.size() == 1 && clients[0].savesDone >= saves)
                found = clients[0];
            return found.has_value();
        },
        60s);
    return found;
}

} // namespace

// A session manager sends a new client a first save of its state, then, at a restart, a save of its data and
// state with the chance to interact, and ends the session; one that skips the first save sends only the data
// save at a logout. Either way the hint arrives with the save that asks for the restart command.
TEST(AgentSessionManager, TheAgentAsksNeverToBeRestartedAndEndsWithTheSession)
{
    if (const auto why = whyAgentCannotRun(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* what;
        SessionManager::FirstSave firstSave;
        int saveType;
    } cases[] = {
        { "a restart after the first save", SessionManager::FirstSave::sent, SmSaveBoth },
        { "a logout with no save before", SessionManager::FirstSave::notSent, SmSaveGlobal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionManager manager(c.firstSave);
        ASSERT_TRUE(manager.ok());
        TestUserDesktop desktop(800, 600, 24);
        ASSERT_TRUE(desktop.ok());
        const std::string folder = desktop.dir.path();
        ChildProcess::Options options;
        options.stderrPath = folder + "/agent.err";
        ChildProcess agent(desktop.asUser({ "SESSION_MANAGER=" + manager.address(),
                               "XDG_CONFIG_HOME=" + folder + "/config", "XDG_CONFIG_DIRS=" + folder + "/xdg",
                               "ORVY_MDM_DIR=" + folder, "ORVY_TRACE_LOG=" + folder + "/trace.log",
                               binDir() + "/orvysupport" }),
            options);

        const int firstSaves = c.firstSave == SessionManager::FirstSave::sent ? 1 : 0;
        const auto registered = clientAfterSaves(manager, firstSaves);
        ASSERT_TRUE(registered) << readFile(folder + "/agent.err");
        if (firstSaves) {
            EXPECT_EQ(restartStyleHint(*registered), SmRestartNever);
        }

        manager.saveYourself(c.saveType, true, SmInteractStyleAny);
        const auto saved = clientAfterSaves(manager, firstSaves + 1);
        ASSERT_TRUE(saved) << readFile(folder + "/agent.err");
        EXPECT_EQ(restartStyleHint(*saved), SmRestartNever);
        // What a session manager that ignored the hint would restart: the program itself.
        const auto restart = saved->properties.find(SmRestartCommand);
        ASSERT_NE(restart, saved->properties.end());
        EXPECT_EQ(restart->second.at(0), binDir() + "/orvysupport");

        manager.die();
        EXPECT_EQ(agent.waitExit(60s), 0) << readFile(folder + "/agent.err");
    }
}
