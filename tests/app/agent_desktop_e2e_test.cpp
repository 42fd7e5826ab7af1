// The real agent on a user's desktop, seen and driven the way its user sees and drives it: an Xvfb with
// openbox and a tray, the user's own session bus with a notification server (dbusmock's), and the local
// backend as the technician's side. What is on screen is read through the accessibility bus (as a screen
// reader reads it), the tray's status dot from the screen's pixels, and the user acts with the pointer and
// keyboard (xdotool) or through the notification's buttons. The agent runs as the test user: root would make
// it the login-window instance.
#include "orvytest/ChildProcess.h"
#include "orvytest/Desktop.h"
#include "orvytest/DevBackend.h"
#include "AgentTestUser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace orvytest;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

const std::string kDevice = "e2e-device";
const std::string kPopover = "Orvy Help"; // the popover's window title
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTrayHeight = 24;

// One object on screen as the accessibility bus reports it.
struct ShownObject {
    std::string window, role, name;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

struct Rgb {
    int r, g, b;
};
const Rgb kOrange { 255, 149, 0 };
const Rgb kRed { 224, 49, 49 };

class AgentOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = whyAgentCannotRun(); !why.empty())
            GTEST_SKIP() << why;
        if (const auto why = whyProductPortsAreTaken(); !why.empty())
            return skipOrFailUnderCI(why);
        desktop = std::make_unique<TestUserDesktop>(kWidth, kHeight, kTrayHeight, windowManager());
        ASSERT_TRUE(desktop->ok());

        // Everything the test user runs is copied where that user can reach it.
        for (const std::string name : { "orvysupport", "stream-probe" }) {
            std::filesystem::copy_file(binDir() + "/" + name, folder() + "/" + name);
            ::chmod((folder() + "/" + name).c_str(), 0755);
        }
        std::filesystem::copy_file(fixturesDir() + "/desktop/desktop_user.py", userScript());
        ::chmod(userScript().c_str(), 0644);

        ChildProcess::Options quiet;
        quiet.stdoutPath = quiet.stderrPath = "/dev/null";
        notificationServer = std::make_unique<ChildProcess>(asUser({ "/usr/bin/python3", "-m", "dbusmock", "--template",
                                                                "notification_daemon", "-p",
                                                                R"({"capabilities": "body actions"})" }),
            quiet);
        ASSERT_TRUE(waitFor([&] { return runAsUser({ "notifications" }).status == 0; }, 60s, 100ms));

        backend = std::make_unique<DevBackend>(folder(), kToken);
        ASSERT_TRUE(backend->ok());
        backend->writeConfig(folder(), kDevice);

        if (!withTray())
            desktop->tray.reset();
        agent = startAgent();
        ASSERT_TRUE(waitFor([&] { return statusPolls() > 0; }, 60s, 100ms)) << agentLog();
    }

    virtual bool withTray() const { return true; }
    virtual WindowManager::Kind windowManager() const { return WindowManager::Kind::openbox; }

    // The agent as its user starts it; a second one finds the first on the session bus.
    std::unique_ptr<ChildProcess> startAgent(const std::string& log = "agent.err") const
    {
        ChildProcess::Options options;
        options.stderrPath = folder() + "/" + log;
        return std::make_unique<ChildProcess>(asUser({ "env", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                                  "XDG_CONFIG_HOME=" + folder() + "/config",
                                                  "ORVY_MDM_DIR=" + folder(),
                                                  "ORVY_TRACE_LOG=" + folder() + "/trace.log",
                                                  folder() + "/orvysupport" }),
            options);
    }
    // The agent's own process, below the runuser that started it.
    pid_t agentPid() const
    {
        const std::string task = "/proc/" + std::to_string(agent->pid()) + "/task/" + std::to_string(agent->pid());
        const std::string children = readFile(task + "/children");
        return children.empty() ? 0 : pid_t(std::stol(children));
    }

    void TearDown() override
    {
        if (HasFailure() && desktop)
            std::cout << agentLog();
        if (agent)
            agent->stop();
    }

    std::string agentLog() const
    {
        return "agent log:\n" + readFile(folder() + "/agent.err") + "trace log:\n" + readFile(folder() + "/trace.log");
    }

    std::string userScript() const { return folder() + "/desktop_user.py"; }

    std::vector<std::string> asUser(const std::vector<std::string>& command) const { return desktop->asUser(command); }
    const std::string& folder() const { return desktop->dir.path(); }

    RunResult runAsUser(const std::vector<std::string>& scriptArguments) const
    {
        std::vector<std::string> command { "/usr/bin/python3", userScript() };
        command.insert(command.end(), scriptArguments.begin(), scriptArguments.end());
        ChildProcess::Options options;
        options.stderrPath = "/dev/null";
        return runProgram(asUser(command), options, 60s);
    }

    std::vector<ShownObject> shown() const
    {
        std::vector<ShownObject> objects;
        for (const auto& line : splitOn(runAsUser({ "shown", "orvysupport" }).out, '\n')) {
            const auto fields = splitOn(line, '\t');
            if (fields.size() == 7)
                objects.push_back({ fields[0], fields[1], fields[2], std::stoi(fields[3]), std::stoi(fields[4]),
                    std::stoi(fields[5]), std::stoi(fields[6]) });
        }
        return objects;
    }

    // The first object on screen whose name holds `text`, in the popover or (`inPopover` false) in
    // another of the agent's windows, the session panel.
    std::optional<ShownObject> find(const std::string& text, bool inPopover, const std::string& role = {}) const
    {
        for (const auto& object : shown())
            if ((object.window == kPopover) == inPopover && object.name.find(text) != std::string::npos
                && (role.empty() || object.role == role))
                return object;
        return std::nullopt;
    }
    bool popoverShows(const std::string& text, const std::string& role = {}) const { return bool(find(text, true, role)); }
    bool panelShows(const std::string& text, const std::string& role = {}) const { return bool(find(text, false, role)); }
    bool panelShown() const
    {
        for (const auto& object : shown())
            if (object.window != kPopover)
                return true;
        return false;
    }

    void clickAt(const ShownObject& object) const
    {
        xdotool({ "mousemove", "--sync", std::to_string(object.x + object.width / 2),
            std::to_string(object.y + object.height / 2), "click", "1" });
    }
    void xdotool(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv { "xdotool" };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess::Options options;
        options.env["DISPLAY"] = desktop->display.display();
        EXPECT_EQ(runProgram(argv, options, 30s).status, 0);
    }

    // Pixels of `colour` in the tray's strip along the top of the screen: the status dot.
    int trayPixelsOf(Rgb colour) const
    {
        xcb_connection_t* connection = xcb_connect(desktop->display.display().c_str(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return 0;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        auto* reply = xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, kWidth, kTrayHeight, ~0u),
            nullptr);
        int count = 0;
        if (reply && reply->depth == 24) {
            const uint8_t* data = xcb_get_image_data(reply);
            const int length = xcb_get_image_data_length(reply);
            for (int at = 0; at + 3 < length; at += 4) { // BGRX
                auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
                if (near(data[at + 2], colour.r) && near(data[at + 1], colour.g) && near(data[at], colour.b))
                    ++count;
            }
        }
        std::free(reply);
        xcb_disconnect(connection);
        return count;
    }
    bool dotIs(std::optional<Rgb> colour) const
    {
        const int orange = trayPixelsOf(kOrange), red = trayPixelsOf(kRed);
        if (!colour)
            return orange == 0 && red == 0;
        const bool orangeWanted = colour->g == kOrange.g;
        return orangeWanted ? orange > 0 && red == 0 : red > 0 && orange == 0;
    }

    // The ids of the notifications on screen that offer both actions (key and label, tab-separated), oldest
    // first.
    std::vector<std::string> notificationsOffering(const std::string& action, const std::string& otherAction) const
    {
        std::vector<std::string> ids;
        for (const auto& line : splitOn(runAsUser({ "notifications" }).out, '\n')) {
            const auto fields = splitOn(line, '\t'); // id, summary, then action keys and labels
            if (fields.size() > 2 && line.find('\t' + action) != std::string::npos
                && line.find('\t' + otherAction) != std::string::npos)
                ids.push_back(fields[0]);
        }
        return ids;
    }
    std::vector<std::string> accessRequestsOnScreen() const
    {
        return notificationsOffering("orvy.access.approve\tAllow", "orvy.access.decline\tNot now");
    }
    bool approvedAtBackend() const
    {
        return backend->control("requests").find("/agent/support-approve/" + kDevice) != std::string::npos;
    }

    nlohmann::json backendState() const { return nlohmann::json::parse(backend->control("state"), nullptr, false); }
    int received(const std::string& counter) const
    {
        const auto state = backendState();
        return state.contains("received") ? state["received"].value(counter, 0) : 0;
    }
    int statusPolls() const
    {
        const std::string requests = backend->control("requests");
        int count = 0;
        const std::string path = "/agent/support-status/" + kDevice;
        for (auto at = requests.find(path); at != std::string::npos; at = requests.find(path, at + 1))
            ++count;
        return count;
    }

    // A session of Sam Tech that the backend approved without asking this computer, so nothing but the
    // session pill appears.
    void approvedSession() const
    {
        const double now = double(std::time(nullptr));
        const nlohmann::json session = { { "status", "active" }, { "started_epoch", now }, { "expires_epoch", now + 3600 },
            { "vnc_password", kSessionPassword }, { "initiated_by", "tech" }, { "consent_state", "approved" },
            { "engineer_name", "Sam Tech" }, { "engineers", nlohmann::json::array({ { { "name", "Sam Tech" } } }) }, { "tunnel_ready", true },
            { "controlling", false } };
        backend->control("state", nlohmann::json({ { "session", session } }).dump());
    }

    // The window with the X server's keyboard focus.
    std::string focusedWindow() const
    {
        ChildProcess::Options options;
        options.env["DISPLAY"] = desktop->display.display();
        std::string out = runProgram({ "xdotool", "getwindowfocus" }, options, 30s).out;
        return out.substr(0, out.find('\n'));
    }

    // The colour of the screen at a point.
    Rgb colourAt(int x, int y) const
    {
        xcb_connection_t* connection = xcb_connect(desktop->display.display().c_str(), nullptr);
        Rgb colour { -1, -1, -1 };
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        auto* reply = xcb_connection_has_error(connection) ? nullptr
                                                           : xcb_get_image_reply(connection,
                                                                 xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                                     screen->root, int16_t(x), int16_t(y), 1, 1, ~0u),
                                                                 nullptr);
        if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= 4) {
            const uint8_t* data = xcb_get_image_data(reply); // BGRX
            colour = { data[2], data[1], data[0] };
        }
        std::free(reply);
        xcb_disconnect(connection);
        return colour;
    }

    bool chatReceived(const std::string& body) const
    {
        for (const auto& message : backendState().value("chat", nlohmann::json::array()))
            if (message.value("body", "") == body && message.value("mine", false))
                return true;
        return false;
    }

    // The user turns away from the popover with a click on the bare desktop, which closes it.
    void clickOnTheDesktop() const { xdotool({ "mousemove", "--sync", "500", "500", "click", "1" }); }

    void requestAccess() const
    {
        backend->control("access-request", R"({"engineer":"Sam Tech","vnc_password":")" + kSessionPassword + R"("})");
    }

    static bool serving() { return !tcpPortIsFree(5901) && !tcpPortIsFree(5902); }
    static bool closed() { return tcpPortIsFree(5901) && tcpPortIsFree(5902); }

    std::unique_ptr<TestUserDesktop> desktop;
    std::unique_ptr<ChildProcess> notificationServer;
    std::unique_ptr<DevBackend> backend;
    std::unique_ptr<ChildProcess> agent;
};

TEST_F(AgentOnDesktop, AllowedFromTheNotificationTheSessionIsServedChattedInAndEndedByTheTechnician)
{
    requestAccess();
    // The popover turns to the request and the dot turns orange; no notification covers the popover's own.
    ASSERT_TRUE(waitFor([&] { return popoverShows("Sam Tech would like to help"); }, 60s, 200ms));
    EXPECT_TRUE(popoverShows("Allow", "push button"));
    EXPECT_TRUE(popoverShows("Not now", "push button"));
    EXPECT_TRUE(waitFor([&] { return dotIs(kOrange); }, 30s, 100ms));
    EXPECT_TRUE(accessRequestsOnScreen().empty()) << runAsUser({ "notifications" }).out;

    // The user closes the popover unanswered: a notification asks now.
    clickOnTheDesktop();
    EXPECT_TRUE(waitFor([&] { return !popoverShows("Sam Tech would like to help"); }, 30s, 200ms));
    std::vector<std::string> requests;
    ASSERT_TRUE(waitFor([&] { return (requests = accessRequestsOnScreen()).size() == 1; }, 30s, 200ms))
        << runAsUser({ "notifications" }).out;

    // The user allows it from the notification.
    ASSERT_EQ(runAsUser({ "invoke", requests[0], "orvy.access.approve" }).status, 0);
    EXPECT_TRUE(waitFor([&] { return approvedAtBackend(); }, 30s, 100ms));
    ASSERT_TRUE(waitFor(serving, 60s, 100ms));
    EXPECT_TRUE(waitFor([&] { return panelShows("Waiting for Sam Tech"); }, 30s, 200ms));

    // The technician's viewers read the display over RFB and the stream.
    EXPECT_TRUE(viewerReceivesDisplay(5901, kSessionPassword, kWidth, kHeight));
    std::ofstream(folder() + "/password") << kSessionPassword << "\n";
    ChildProcess::Options probeOptions;
    probeOptions.stdinPath = folder() + "/password";
    const auto probe = runProgram({ folder() + "/stream-probe", "--port", "5902", "--auth", "-", "--frames", "1",
                                      "--seconds", "30" },
        probeOptions, 60s);
    EXPECT_NE(probe.out.find("frame "), std::string::npos) << probe.out;
    EXPECT_TRUE(waitFor([&] { return dotIs(kRed); }, 30s, 100ms));

    // A message of the technician shows in the panel; the user's reply, typed there, reaches the backend.
    backend->control("chat", R"({"body":"Can you open Settings?","sender":"Sam Tech"})");
    ASSERT_TRUE(waitFor([&] { return panelShows("Can you open Settings?"); }, 30s, 200ms));
    std::optional<ShownObject> field;
    ASSERT_TRUE(waitFor([&] { return bool(field = find("", false, "text")); }, 30s, 200ms));
    clickAt(*field);
    xdotool({ "type", "--delay", "20", "On it now" });
    xdotool({ "key", "Return" });
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto& message : backendState().value("chat", nlohmann::json::array()))
                if (message.value("body", "") == "On it now")
                    return true;
            return false;
        },
        30s, 200ms));

    // The technician ends it: the panel says so and goes, the ports close, the dot is idle again.
    backend->control("end", "{}");
    EXPECT_TRUE(waitFor([&] { return panelShows("Sam Tech has left the session"); }, 30s, 200ms));
    EXPECT_TRUE(waitFor(closed, 60s, 100ms));
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, 60s, 500ms));
    EXPECT_TRUE(waitFor([&] { return dotIs(std::nullopt); }, 30s, 100ms));
}

// The same desktop under other window managers the panels must suit.
class AgentUnderWindowManager : public AgentOnDesktop, public ::testing::WithParamInterface<WindowManager::Kind> {
protected:
    WindowManager::Kind windowManager() const override { return GetParam(); }
};

TEST_P(AgentUnderWindowManager, ThePillFloatsOverAFullScreenTerminalThatHasTheKeyboardButForTheReply)
{
    // The user works in a full-screen terminal when a technician's session starts.
    Terminal terminal(desktop->display.display(), { .fullScreen = true });
    ASSERT_TRUE(terminal.ok());
    const std::string terminalWindow = std::to_string(terminal.window());
    ASSERT_TRUE(waitFor([&] { return focusedWindow() == terminalWindow; }, 30s, 100ms));
    approvedSession();
    ASSERT_TRUE(waitFor(serving, 60s, 100ms)) << agentLog();
    // The technician's viewer stays connected throughout.
    std::ofstream(folder() + "/password") << kSessionPassword << "\n";
    ChildProcess::Options viewerOptions;
    viewerOptions.stdinPath = folder() + "/password";
    viewerOptions.stdoutPath = viewerOptions.stderrPath = "/dev/null";
    ChildProcess viewer({ folder() + "/stream-probe", "--port", "5902", "--auth", "-", "--seconds", "300" }, viewerOptions);

    // The pill shows over the terminal, which keeps the keyboard.
    std::optional<ShownObject> bar;
    ASSERT_TRUE(waitFor([&] { return bool(bar = find("Sam Tech", false)); }, 60s, 200ms));
    const Rgb ink { 24, 33, 38 };
    const auto near = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30; };
    EXPECT_TRUE(waitFor([&] { return near(colourAt(bar->x - 4, bar->y + bar->height / 2), ink); }, 30s, 100ms));
    EXPECT_EQ(focusedWindow(), terminalWindow);

    // A click on the pill's bar opens the chat and leaves the keyboard with the terminal.
    clickAt(*bar);
    std::optional<ShownObject> field;
    ASSERT_TRUE(waitFor([&] { return bool(field = find("", false, "text")); }, 30s, 200ms));
    EXPECT_EQ(focusedWindow(), terminalWindow);

    // A click into the reply field, a line and Return: the technician gets it, the terminal nothing.
    clickAt(*field);
    xdotool({ "type", "--delay", "20", "On it now" });
    xdotool({ "key", "Return" });
    EXPECT_TRUE(waitFor([&] { return chatReceived("On it now"); }, 30s, 200ms)) << backend->control("state");
    EXPECT_EQ(terminal.received(), "");

    // A click back into the terminal: the user's next line goes there, and none of it to the technician.
    std::string typed;
    const auto typeIntoTerminal = [&](const std::string& line) {
        xdotool({ "type", "--delay", "20", line });
        xdotool({ "key", "Return" });
        typed += line + "\r";
        EXPECT_TRUE(waitFor([&] { return terminal.received() == typed; }, 30s, 100ms)) << terminal.received();
        EXPECT_FALSE(chatReceived(line)) << backend->control("state");
    };
    xdotool({ "mousemove", "--sync", "500", "500", "click", "1" });
    typeIntoTerminal("after words");

    // So does the line after a collapse of the pill that had the keyboard.
    clickAt(*field);
    clickAt(*bar);
    ASSERT_TRUE(waitFor([&] { return !find("", false, "text"); }, 30s, 200ms));
    typeIntoTerminal("after collapse");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AgentUnderWindowManager,
    ::testing::Values(WindowManager::Kind::openbox, WindowManager::Kind::icewm, WindowManager::Kind::fluxbox),
    [](const ::testing::TestParamInfo<WindowManager::Kind>& info) { return std::string(WindowManager::name(info.param)); });

TEST_F(AgentOnDesktop, NotNowInThePopoverDeclinesAndNothingIsServed)
{
    requestAccess();
    std::optional<ShownObject> notNow;
    ASSERT_TRUE(waitFor([&] { return bool(notNow = find("Not now", true, "push button")); }, 60s, 200ms));
    EXPECT_TRUE(waitFor([&] { return dotIs(kOrange); }, 30s, 100ms));

    clickAt(*notNow);
    ASSERT_TRUE(waitFor([&] { return received("denied") == 1; }, 30s, 100ms));
    EXPECT_TRUE(waitFor([&] { return !popoverShows("Sam Tech would like to help"); }, 30s, 200ms));
    EXPECT_TRUE(waitFor([&] { return dotIs(std::nullopt); }, 30s, 100ms));

    // Later polls find nothing to serve.
    const int polls = statusPolls();
    ASSERT_TRUE(waitFor([&] { return statusPolls() >= polls + 2; }, 60s, 200ms));
    EXPECT_TRUE(closed());
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(backend->control("requests").find("/agent/support-approve/"), std::string::npos);
}

TEST_F(AgentOnDesktop, AnAgentKilledWithARequestPendingLeavesNoDeadRequestBehindItsSuccessor)
{
    requestAccess();
    ASSERT_TRUE(waitFor([&] { return popoverShows("Sam Tech would like to help"); }, 60s, 200ms));
    clickOnTheDesktop();
    std::vector<std::string> before;
    ASSERT_TRUE(waitFor([&] { return (before = accessRequestsOnScreen()).size() == 1; }, 60s, 200ms))
        << runAsUser({ "notifications" }).out;

    const pid_t killed = agentPid();
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(agent->waitExit(30s));
    const int polls = statusPolls();
    agent = startAgent("successor.err");
    ASSERT_TRUE(waitFor([&] { return statusPolls() > polls; }, 60s, 100ms)) << readFile(folder() + "/successor.err");

    // The killed agent's request, whose buttons reach nobody, has gone while the successor's popover asks;
    // closed unanswered, the successor's own notification is the one left.
    ASSERT_TRUE(waitFor([&] { return popoverShows("Sam Tech would like to help"); }, 60s, 200ms));
    EXPECT_TRUE(waitFor([&] { return accessRequestsOnScreen().empty(); }, 60s, 200ms)) << runAsUser({ "notifications" }).out;
    clickOnTheDesktop();
    std::vector<std::string> after;
    ASSERT_TRUE(waitFor([&] { return (after = accessRequestsOnScreen()).size() == 1 && after != before; }, 60s, 200ms))
        << runAsUser({ "notifications" }).out;
    ASSERT_EQ(runAsUser({ "invoke", after[0], "orvy.access.approve" }).status, 0);
    EXPECT_TRUE(waitFor([&] { return approvedAtBackend(); }, 30s, 100ms));
    EXPECT_TRUE(waitFor(serving, 60s, 100ms));
}

// A desktop without any tray, as a stock GNOME session is: nothing to click and nothing to hang the popover
// from.
class AgentOnDesktopWithoutTray : public AgentOnDesktop {
protected:
    bool withTray() const override { return false; }

    // The popover's window on screen: x, y, width, height.
    std::optional<std::array<int, 4>> popoverFrame() const
    {
        ChildProcess::Options options;
        options.env["DISPLAY"] = desktop->display.display();
        options.stderrPath = "/dev/null";
        const auto found = runProgram(
            { "xdotool", "search", "--onlyvisible", "--name", "^" + kPopover + "$", "getwindowgeometry", "--shell" },
            options, 30s);
        std::map<std::string, int> values;
        for (const auto& line : splitOn(found.out, '\n'))
            if (const auto at = line.find('='); at != std::string::npos)
                values[line.substr(0, at)] = std::atoi(line.c_str() + at + 1);
        if (found.status != 0 || !values.count("WIDTH"))
            return std::nullopt;
        return std::array<int, 4> { values["X"], values["Y"], values["WIDTH"], values["HEIGHT"] };
    }
};

TEST_F(AgentOnDesktopWithoutTray, ASecondStartShowsThePopoverTopRightAClickElsewhereClosesItAndARequestReopensIt)
{
    ChildProcess::Options onDisplay;
    onDisplay.env["DISPLAY"] = desktop->display.display();
    onDisplay.stderrPath = "/dev/null";
    ChildProcess other({ "xmessage", "-geometry", "+80+400", "another application" }, onDisplay);

    // The user starts the program again from the applications menu (a start within 8 s of the launch is the
    // launch itself and ignored): the running agent shows its popover and the second one leaves.
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(waitFor(
        [&] {
            EXPECT_EQ(startAgent("again.err")->waitExit(60s), 0) << readFile(folder() + "/again.err");
            return waitFor([&] { return (frame = popoverFrame()).has_value(); }, 3s, 100ms);
        },
        90s, 1s))
        << agentLog();
    // At the top right of the screen, where a top bar keeps its icons.
    const auto [x, y, width, height] = *frame;
    EXPECT_LE(y, 16);
    EXPECT_GE(x + width, kWidth - 16);
    EXPECT_LE(x + width, kWidth);

    // A click into another application's window closes it, as it does under a tray.
    xdotool({ "mousemove", "--sync", "120", "420", "click", "1" });
    EXPECT_TRUE(waitFor([&] { return !popoverFrame(); }, 30s, 200ms));

    // A technician's request brings it back, asking.
    requestAccess();
    EXPECT_TRUE(waitFor([&] { return popoverShows("Sam Tech would like to help"); }, 60s, 200ms));
    EXPECT_TRUE(popoverFrame().has_value());
    other.stop();
}

} // namespace
