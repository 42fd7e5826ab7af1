// shell-bench: the agent's desktop shell as a user meets it, on an Xvfb of its own with openbox and trayer
// as the tray: from the agent's start to its tray icon on screen, and from a click on the icon to the
// popover on screen (medians of 20 runs, each a fresh agent on a fresh session bus), then the agent's CPU
// while idle (no session; it polls the local backend stand-in every 10 s) and its resident memory.
//
//   build/bin/shell-bench [--quick]     (from any folder; as root it runs the agent as the test user orvy-e2e)
//
// It ends with status 1 when a measurement failed, and 77 when it cannot run here (as root without the test
// user): the test run, which runs it in its quick mode, counts that as skipped.
#include "../peers/ProcessMeter.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/DBusDaemon.h"
#include "orvytest/DevBackend.h"
#include "orvytest/Desktop.h"
#include "orvytest/TestUser.h"
#include "orvytest/Xvfb.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

using namespace orvytest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int cannotRunHere = 77;

struct Found {
    xcb_window_t window;
    int x, y, width, height; // on the root window
};

// The window's _NET_WM_NAME (Qt leaves WM_NAME empty).
std::string windowName(xcb_connection_t* c, xcb_window_t window)
{
    static const xcb_atom_t atom = [c] {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }();
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string text;
    if (reply) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return text;
}

// A viewable window of that name below the root; `embedded`: not a top-level window (in the tray).
std::optional<Found> findViewable(xcb_connection_t* c, xcb_window_t root, const std::string& name, bool embedded)
{
    std::vector<std::pair<xcb_window_t, int>> stack { { root, 0 } };
    while (!stack.empty()) {
        auto [window, depth] = stack.back();
        stack.pop_back();
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            stack.push_back({ children[i], depth + 1 });
        std::free(tree);
        if (depth == 0 || (embedded && depth == 1) || windowName(c, window) != name)
            continue;
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        std::optional<Found> found;
        if (viewable && geometry && origin && geometry->width > 1)
            found = Found { window, origin->dst_x, origin->dst_y, geometry->width, geometry->height };
        std::free(geometry);
        std::free(origin);
        if (found)
            return found;
    }
    return std::nullopt;
}

template <typename Condition> std::optional<double> millisecondsUntil(Clock::time_point from, Condition condition)
{
    while (Clock::now() - from < 60s) {
        if (condition())
            return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

void click(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

// Every fixture stops what it started when it goes away, so every way out of here is a return or an
// exception that main catches.
int measure(bool quick)
{
    const int runs = quick ? 5 : 20;
    const auto idle = quick ? 10s : 60s;
    const bool asTestUser = ::getuid() == 0;
    if (asTestUser && !::getpwnam(kTestUser)) {
        std::fprintf(stderr, "as root the agent runs as the user %s: create it first (scripts/test does)\n", kTestUser);
        return cannotRunHere;
    }

    Xvfb display(1024, 768);
    WindowManager windowManager(display.display());
    XEmbedTray tray(display.display());
    for (const auto& [started, name] : { std::pair { display.ok(), "Xvfb" }, { windowManager.ok(), "openbox" }, { tray.ok(), "trayer" } }) {
        if (!started) {
            std::fprintf(stderr, "%s did not start\n", name);
            return 1;
        }
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string agent = dir.path() + "/orvysupport";
    std::filesystem::copy_file(binDir() + "/orvysupport", agent);
    ::chmod(agent.c_str(), 0755);

    // The backend stand-in, so the idle agent polls as it does at a customer's.
    DevBackend backend(dir.path(), "bench-token");
    if (!backend.ok()) {
        std::fprintf(stderr, "the backend stand-in did not start\n");
        return 1;
    }
    backend.writeConfig(dir.path(), "bench");

    xcb_connection_t* x = xcb_connect(display.display().c_str(), nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot connect to the display %s\n", display.display().c_str());
        xcb_disconnect(x);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;

    std::vector<double> startToIcon, clickToPopover;
    for (int run = 0; run < runs; ++run) {
        // The accessibility bus as on a desktop, so the start is timed as a user meets it.
        DBusDaemon bus(asTestUser ? kTestUser : "", DBusDaemon::Activation::accessibilityBus);
        std::vector<std::string> command { "env", "DISPLAY=" + display.display(),
            "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_CONFIG_HOME=" + dir.path() + "/config",
            "ORVY_MDM_DIR=" + dir.path(), "ORVY_TRACE_LOG=" + dir.path() + "/trace.log", agent };
        if (asTestUser)
            command = asUser(kTestUser, command);
        ChildProcess::Options options;
        options.stderrPath = dir.path() + "/agent.err";
        const auto started = Clock::now();
        ChildProcess process(command, options);

        std::optional<Found> icon;
        const auto shown = millisecondsUntil(started, [&] { return (icon = findViewable(x, root, "orvysupport", true)).has_value(); });
        if (!shown) {
            std::fprintf(stderr, "run %d: no tray icon within 60 s\n%s", run + 1, readFile(dir.path() + "/agent.err").c_str());
            return 1;
        }
        startToIcon.push_back(*shown);
        std::this_thread::sleep_for(300ms); // the tray settles its icons
        if (auto settled = findViewable(x, root, "orvysupport", true))
            icon = settled;
        const auto clicked = Clock::now();
        click(x, root, icon->x + icon->width / 2, icon->y + icon->height / 2);
        const auto opened = millisecondsUntil(clicked, [&] { return findViewable(x, root, "Orvy Help", false).has_value(); });
        if (!opened) {
            std::fprintf(stderr, "run %d: no popover within 60 s of the click\n", run + 1);
            return 1;
        }
        clickToPopover.push_back(*opened);
        std::printf("run %2d: start to icon %.0f ms, click to popover %.1f ms\n", run + 1, *shown, *opened);
        std::fflush(stdout);

        if (run == runs - 1) {
            click(x, root, icon->x + icon->width / 2, icon->y + icon->height / 2); // closed again
            const std::vector<pid_t> children = asTestUser ? peers::childrenOf(process.pid()) : std::vector<pid_t> {};
            const pid_t pid = asTestUser ? (children.empty() ? -1 : children.front()) : process.pid();
            std::this_thread::sleep_for(5s);
            const double before = peers::cpuSeconds(pid);
            std::this_thread::sleep_for(idle);
            const double after = peers::cpuSeconds(pid);
            std::printf("idle for %lld s: CPU %.3f %% of a core, resident memory %ld KiB\n",
                static_cast<long long>(std::chrono::seconds(idle).count()), 100 * (after - before) / std::chrono::duration<double>(idle).count(),
                residentKiB(pid));
        }
        process.stop();
    }
    xcb_disconnect(x);
    std::printf("median of %d runs: start to tray icon visible %.0f ms, click to popover shown %.1f ms\n", runs,
        median(startToIcon), median(clickToPopover));
    return 0;
}

int main(int argc, char** argv)
{
    peers::stopChildrenOnSignal("shell-bench");
    try {
        // The agent and the backend stand-in are built next to this program: found from its own path, so
        // it runs from any working directory.
        ::setenv("ORVY_BIN_DIR", std::filesystem::read_symlink("/proc/self/exe").parent_path().c_str(), 1);
        return measure(argc > 1 && std::strcmp(argv[1], "--quick") == 0);
    } catch (const std::exception& error) {
        // Caught, so the stack unwinds and the display, window manager, tray and agent are stopped.
        std::fprintf(stderr, "shell-bench: %s\n", error.what());
        return 1;
    }
}
