#pragma once

// What the tests of the real agent program share: the ordinary user it runs as (root would make it the
// login-window instance), the local backend's credentials, and libvncclient as the technician's viewer.
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "orvytest/Desktop.h"
#include "orvytest/FreePort.h"
#include "orvytest/SkipOrFail.h"
#include "orvytest/TestUser.h"
#include "orvytest/Xvfb.h"

#include <rfb/rfbclient.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

using orvytest::kTestUser;
inline const std::string kToken = "e2e-token";
inline const std::string kSessionPassword = "e2e-pass";

// Why the agent cannot run as the test user here (for a skip), or empty when it can.
inline std::string whyAgentCannotRun()
{
    if (::getuid() != 0 || !::getpwnam(kTestUser))
        return std::string("needs root and the test user ") + kTestUser + " (the test script creates it)";
    return {};
}

// Why a session of the agent cannot be served here, or empty when it can: the ports it serves on are fixed.
inline std::string whyProductPortsAreTaken()
{
    if (!orvytest::tcpPortIsFree(5901) || !orvytest::tcpPortIsFree(5902))
        return "the product's ports 5901 and 5902 are taken on this machine";
    return {};
}

inline void quietViewerLog(const char*, ...) {}

// The test user's desktop: an Xvfb with openbox and a tray along its top edge, a session bus of that user
// that starts the accessibility bus as a desktop does (and the services of `serviceDir`), and a folder every
// user can write to (the agent's files and the copies of programs the user runs). fluxbox keeps trayer's
// panel where it first maps, at the screen's edge before an icon widens it: under fluxbox the tray of its own
// toolbar holds the icon instead.
struct TestUserDesktop {
    TestUserDesktop(int width, int height, int trayHeight,
        orvytest::WindowManager::Kind kind = orvytest::WindowManager::Kind::openbox, const std::string& serviceDir = {})
        : display(width, height)
        , windowManager(display.display(), kind)
        , tray(kind == orvytest::WindowManager::Kind::fluxbox
                  ? nullptr
                  : std::make_unique<orvytest::XEmbedTray>(display.display(), trayHeight))
        , bus(kTestUser, orvytest::DBusDaemon::Activation::accessibilityBus, serviceDir)
    {
        ::chmod(dir.path().c_str(), 0777);
    }

    bool ok() const { return display.ok() && windowManager.ok() && (!tray || tray->ok()) && bus.ok(); }

    // `command` run as the test user in this desktop's session: its display, bus and runtime folder.
    std::vector<std::string> asUser(const std::vector<std::string>& command) const
    {
        std::vector<std::string> argv { "env", "DISPLAY=" + display.display(),
            "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + bus.runtimeDir() };
        argv.insert(argv.end(), command.begin(), command.end());
        return orvytest::asUser(kTestUser, argv);
    }

    orvytest::Xvfb display;
    orvytest::WindowManager windowManager;
    std::unique_ptr<orvytest::XEmbedTray> tray; // none under fluxbox, whose toolbar has its own
    orvytest::DBusDaemon bus;
    orvytest::TempDir dir;
};

// Authenticates with the session password and waits for pixels of the whole display, `width` x `height`.
inline bool viewerReceivesDisplay(int port, const std::string& password, int width, int height)
{
    using namespace std::chrono_literals;
    static std::string viewerPassword;
    viewerPassword = password;
    rfbClientLog = rfbClientErr = quietViewerLog;
    rfbClient* client = rfbGetClient(8, 3, 4);
    client->GetPassword = [](rfbClient*) { return strdup(viewerPassword.c_str()); };
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    client->canHandleNewFBSize = 1;
    if (!rfbInitClient(client, nullptr, nullptr))
        return false; // freed by libvncclient
    static bool gotPixels;
    gotPixels = false;
    client->GotFrameBufferUpdate = [](rfbClient*, int, int, int, int) { gotPixels = true; };
    bool ok = orvytest::waitFor(
        [&] {
            int n = WaitForMessage(client, 50000);
            if (n > 0 && !HandleRFBServerMessage(client))
                return true; // closed: checked below
            return gotPixels;
        },
        30s, 0ms);
    ok = ok && gotPixels && client->width == width && client->height == height;
    std::free(client->frameBuffer);
    rfbClientCleanup(client);
    return ok;
}

} // namespace apptest
