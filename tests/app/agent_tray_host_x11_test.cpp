// The agent program beside StatusNotifierItem watchers that are not what they seem, next to an XEmbed tray
// that states its icons' text colour: a watcher that says no host is registered, and watchers the session bus
// starts on demand (which the toolkit's own question about a host starts). Whatever the watcher, the agent
// draws its glyph for the kind of icon the toolkit made: an XEmbed icon in the stated colour without a rim,
// a StatusNotifierItem with the rim every host panel needs; and its own question starts nothing.
#include "AgentTestUser.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace orvytest;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTrayHeight = 24;
const std::string kWatcher = "org.kde.StatusNotifierWatcher";

// As the toolkit weighs red, green and blue (qGray).
int gray(unsigned rgb)
{
    return (11 * int((rgb >> 16) & 0xff) + 16 * int((rgb >> 8) & 0xff) + 5 * int(rgb & 0xff)) / 32;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// One pixmap of a StatusNotifierItem's icon: its side and its pixels as 0xAARRGGBB.
struct Pixmap {
    int width = 0, height = 0;
    std::vector<unsigned> argb;
};

class AgentTrayHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = whyAgentCannotRun(); !why.empty())
            GTEST_SKIP() << why;
        // What the test user's bus and the programs it starts read and write.
        ::chmod(files.path().c_str(), 0777);
        std::filesystem::create_directory(services());
        ::chmod(services().c_str(), 0755);
        for (const std::string name : { "status_notifier_watcher.py", "desktop_user.py" }) {
            std::filesystem::copy_file(fixturesDir() + "/desktop/" + name, files.path() + "/" + name);
            ::chmod((files.path() + "/" + name).c_str(), 0644);
        }
    }
    void TearDown() override
    {
        if (HasFailure() && desktop)
            std::cout << "agent log:\n" << readFile(desktop->dir.path() + "/agent.err");
        if (agent)
            agent->stop();
    }

    std::string services() const { return files.path() + "/services"; }
    std::vector<std::string> watcherMock() const
    {
        return { "/usr/bin/python3", "-m", "dbusmock", "--template", files.path() + "/status_notifier_watcher.py" };
    }
    // The bus starts the watcher with this command when it is first asked for (before startDesktop).
    void watcherStartsOnDemand(const std::vector<std::string>& command) const
    {
        std::string exec;
        for (const std::string& argument : command)
            exec += (exec.empty() ? "" : " ") + argument;
        const std::string file = services() + "/" + kWatcher + ".service";
        std::ofstream(file) << "[D-BUS Service]\nName=" << kWatcher << "\nExec=" << exec << "\n";
        ::chmod(file.c_str(), 0644);
    }

    void startDesktop()
    {
        desktop = std::make_unique<TestUserDesktop>(kWidth, kHeight, kTrayHeight, WindowManager::Kind::openbox, services());
        ASSERT_TRUE(desktop->ok());
    }
    // The agent as its user starts it, with no configuration: the idle glyph.
    void startAgent()
    {
        const std::string folder = desktop->dir.path();
        std::filesystem::copy_file(binDir() + "/orvysupport", folder + "/orvysupport");
        ::chmod((folder + "/orvysupport").c_str(), 0755);
        ChildProcess::Options options;
        options.stderrPath = folder + "/agent.err";
        agent = std::make_unique<ChildProcess>(desktop->asUser({ "env", "XDG_CONFIG_HOME=" + folder + "/config",
                                                   "ORVY_MDM_DIR=" + folder, "ORVY_TRACE_LOG=" + folder + "/trace.log",
                                                   folder + "/orvysupport" }),
            options);
    }

    RunResult runAsUser(const std::vector<std::string>& command) const
    {
        ChildProcess::Options quiet;
        quiet.stderrPath = "/dev/null";
        return runProgram(desktop->asUser(command), quiet);
    }

    // The agent's icon where the XEmbed tray embedded it (a window of the agent's class in the tray's strip), as
    // the screen shows it: one 0xRRGGBB a pixel. Empty while there is none.
    std::vector<unsigned> xembedIconPixels() const
    {
        ChildProcess::Options onDisplay;
        onDisplay.env["DISPLAY"] = desktop->display.display();
        for (const std::string& window :
            lines(runProgram({ "xdotool", "search", "--onlyvisible", "--class", "^orvysupport$" }, onDisplay).out)) {
            std::map<std::string, int> geometry;
            for (const std::string& line : lines(runProgram({ "xdotool", "getwindowgeometry", "--shell", window }, onDisplay).out))
                if (const auto equals = line.find('='); equals != std::string::npos)
                    geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            if (geometry["WIDTH"] > 1 && geometry["HEIGHT"] > 1 && geometry["Y"] + geometry["HEIGHT"] <= kTrayHeight)
                return screenPixels(geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]);
        }
        return {};
    }
    std::vector<unsigned> screenPixels(int x, int y, int width, int height) const
    {
        std::vector<unsigned> pixels;
        xcb_connection_t* connection = xcb_connect(desktop->display.display().c_str(), nullptr);
        if (!xcb_connection_has_error(connection)) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            auto* reply = xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y),
                    uint16_t(width), uint16_t(height), ~0u),
                nullptr);
            if (reply && reply->depth == 24) {
                const uint8_t* data = xcb_get_image_data(reply); // BGRX
                for (int at = 0; at + 3 < xcb_get_image_data_length(reply); at += 4)
                    pixels.push_back(unsigned(data[at + 2]) << 16 | unsigned(data[at + 1]) << 8 | data[at]);
            }
            std::free(reply);
        }
        xcb_disconnect(connection);
        return pixels;
    }

    // The pixmaps of the StatusNotifierItem registered with the watcher, as a host reads them; empty while
    // there is none.
    std::vector<Pixmap> itemPixmaps() const
    {
        std::vector<Pixmap> pixmaps;
        for (const std::string& line : lines(runAsUser({ "/usr/bin/python3", files.path() + "/desktop_user.py", "item-pixmaps" }).out)) {
            std::istringstream fields(line);
            Pixmap pixmap;
            std::string hex;
            fields >> pixmap.width >> pixmap.height >> hex;
            for (size_t at = 0; at + 8 <= hex.size(); at += 8)
                pixmap.argb.push_back(unsigned(std::stoul(hex.substr(at, 8), nullptr, 16)));
            pixmaps.push_back(pixmap);
        }
        return pixmaps;
    }

    TempDir files; // the bus's services, the watcher's template, what the services leave
    std::unique_ptr<TestUserDesktop> desktop;
    std::unique_ptr<ChildProcess> agent;
};

TEST_F(AgentTrayHost, AWatcherThatSaysNoHostIsRegisteredLeavesTheXEmbedIconInTheStatedColourWithoutARim)
{
    startDesktop();
    std::vector<std::string> command = watcherMock();
    command.insert(command.end(), { "-p", R"({"host": false})" });
    ChildProcess::Options quiet;
    quiet.stdoutPath = quiet.stderrPath = "/dev/null";
    ChildProcess watcher(desktop->asUser(command), quiet);
    ASSERT_TRUE(waitFor([&] { return runAsUser({ "gdbus", "introspect", "--session", "--dest", kWatcher, "--object-path",
                                         "/StatusNotifierWatcher" }).status == 0; },
        60s, 100ms));
    startAgent();

    std::vector<unsigned> icon;
    auto inStatedColour = [&] { return std::count(icon.begin(), icon.end(), XEmbedTray::textRgb); };
    ASSERT_TRUE(waitFor(
        [&] {
            icon = xembedIconPixels();
            return !icon.empty() && inStatedColour() * 8 > std::ssize(icon);
        },
        60s, 100ms))
        << inStatedColour() << " of " << icon.size() << " pixels in the stated colour";
    // The glyph's edges blend into the panel: a rim would be darker than the panel.
    const int panel = gray(XEmbedTray::Look {}.panelRgb);
    EXPECT_EQ(std::count_if(icon.begin(), icon.end(), [&](unsigned rgb) { return gray(rgb) < panel - 8; }), 0);
}

TEST_F(AgentTrayHost, AWatcherTheToolkitStartsWithAHostRegisteredGetsTheRimmedGlyph)
{
    std::vector<std::string> command = watcherMock();
    command.insert(command.end(), { "-l", "/dev/null" });
    watcherStartsOnDemand(command);
    startDesktop();
    startAgent();

    std::vector<Pixmap> pixmaps;
    ASSERT_TRUE(waitFor([&] { return !(pixmaps = itemPixmaps()).empty(); }, 60s, 100ms));
    // On a light panel the stated light colour alone would not show: a dark rim holds it.
    for (const Pixmap& pixmap : pixmaps) {
        SCOPED_TRACE(std::to_string(pixmap.width) + " px");
        auto opaque = [](unsigned argb) { return (argb >> 24) >= 128; };
        const auto glyph = std::count_if(pixmap.argb.begin(), pixmap.argb.end(), opaque);
        const auto rim = std::count_if(pixmap.argb.begin(), pixmap.argb.end(),
            [&](unsigned argb) { return opaque(argb) && gray(argb & 0xffffff) < 80; });
        EXPECT_GT(rim * 8, glyph) << rim << " of " << glyph;
    }
}

TEST_F(AgentTrayHost, AWatcherThatFailsToStartIsNotStartedAgainByTheAgentsOwnQuestion)
{
    const std::string started = files.path() + "/watcher-started";
    const std::string script = files.path() + "/failing-watcher";
    std::ofstream(script) << "#!/bin/sh\necho started >>'" << started << "'\nexit 1\n";
    ::chmod(script.c_str(), 0755);
    watcherStartsOnDemand({ script });
    startDesktop();
    startAgent();

    // Once the icon is in the tray the agent has asked; the toolkit's own question starts the watcher once.
    ASSERT_TRUE(waitFor([&] { return !xembedIconPixels().empty(); }, 60s, 100ms));
    EXPECT_LE(lines(readFile(started)).size(), 1u);
}

} // namespace
