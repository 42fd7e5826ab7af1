#include "orvytest/Desktop.h"
#include "orvytest/DBusDaemon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orvytest {

namespace {

ChildProcess::Options onDisplay(const std::string& display)
{
    ChildProcess::Options options;
    options.env["DISPLAY"] = display;
    options.stdoutPath = "/dev/null";
    options.stderrPath = "/dev/null";
    return options;
}

// The window a window manager's check property on `window` (xprop's "-root", or "-id" and a window) names,
// as xprop writes it ("0x200002"); empty without one.
std::string supportingWindow(const std::string& display, std::vector<std::string> window)
{
    std::vector<std::string> argv { "xprop", "-display", display };
    argv.insert(argv.end(), window.begin(), window.end());
    argv.push_back("_NET_SUPPORTING_WM_CHECK");
    const auto result = runProgram(argv, {}, std::chrono::seconds(10));
    const size_t id = result.out.find("# 0x");
    if (result.status != 0 || id == std::string::npos)
        return {};
    const size_t from = id + 2;
    return result.out.substr(from, result.out.find_first_of(" \n", from) - from);
}

// Whether a window manager has taken the screen: the root names its check window, and that window names
// itself (a window manager that ended leaves the root's property behind, naming a window gone).
bool windowManagerRuns(const std::string& display)
{
    const std::string window = supportingWindow(display, { "-root" });
    return !window.empty() && supportingWindow(display, { "-id", window }) == window;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

bool onEveryDesktop(const std::string& display, unsigned long window)
{
    auto property = [&](const char* name) {
        return runProgram({ "xprop", "-display", display, "-id", std::to_string(window), name }, {},
            std::chrono::seconds(10))
            .out;
    };
    return property("_NET_WM_STATE").find("_NET_WM_STATE_STICKY") != std::string::npos
        || property("_NET_WM_DESKTOP").find("= 4294967295") != std::string::npos;
}

const char* WindowManager::name(Kind kind)
{
    switch (kind) {
    case Kind::icewm:
        return "icewm";
    case Kind::fluxbox:
        return "fluxbox";
    case Kind::i3:
        return "i3";
    case Kind::awesome:
        return "awesome";
    case Kind::spectrwm:
        return "spectrwm";
    case Kind::openbox:
        break;
    }
    return "openbox";
}

WindowManager::WindowManager(const std::string& display, Kind kind)
{
    ChildProcess::Options options = onDisplay(display);
    const std::string& at = dir_.path();
    options.env["HOME"] = at;
    options.env["XDG_CONFIG_HOME"] = at + "/config";
    options.env["DBUS_SESSION_BUS_ADDRESS"] = kNoSessionBus;
    options.unsetEnv = { "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION" };
    std::vector<std::string> argv { "openbox", "--sm-disable" };
    if (kind == Kind::icewm) {
        // Its own preferences instead of the user's; its taskbar without the system tray.
        options.env["ICEWM_PRIVCFG"] = at;
        writeFile(at + "/preferences", "TaskBarEnableSystemTray=0\nTaskBarShowClock=0\nTaskBarShowMailboxStatus=0\n"
                                       "TaskBarShowCPUStatus=0\nTaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\n");
        argv = { "icewm" };
    } else if (kind == Kind::fluxbox) {
        // Every file it reads named in the test's own rc; its toolbar with its own system tray (it keeps
        // trayer off the screen's edge).
        for (const char* file : { "/keys", "/menu", "/apps", "/slitlist", "/windowmenu" })
            writeFile(at + file, "");
        // No wallpaper. Its style's background is set by its wallpaper script, which looks for a setter
        // program and, finding one it cannot use (ImageMagick's display) or none, pops a dialog that takes
        // the focus: the overlay keeps the style from asking, and the script found first on the path is
        // one that does nothing.
        writeFile(at + "/overlay", "background: none\n");
        const std::string bin = at + "/bin";
        std::filesystem::create_directories(bin);
        writeFile(bin + "/fbsetbg", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(bin + "/fbsetbg", std::filesystem::perms::owner_all);
        options.env["PATH"] = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        writeFile(at + "/init",
            "session.screen0.toolbar.visible: true\n"
            "session.screen0.toolbar.tools: workspacename, iconbar, systemtray\n"
            "session.screen0.focusModel: ClickFocus\n"
            "session.screen0.workspaces: 4\n"
            "session.keyFile: " + at + "/keys\n"
            "session.menuFile: " + at + "/menu\n"
            "session.appsFile: " + at + "/apps\n"
            "session.slitlistFile: " + at + "/slitlist\n"
            "session.screen0.windowMenu: " + at + "/windowmenu\n"
            "session.styleOverlay: " + at + "/overlay\n");
        argv = { "fluxbox", "-rc", at + "/init" };
    } else if (kind == Kind::i3) {
        // Its bar along the top with the bar's tray (where i3bar puts it by default: Xvfb's output is not
        // the primary one a tray_output line would name), a click to focus, and nothing started beside it
        // (the stock configuration starts the desktop's autostart entries).
        writeFile(at + "/i3config",
            "# i3 config file (v4)\n" // without it i3 takes the file for an old one and shows its error bar
            "font pango:DejaVu Sans 9\n"
            "focus_follows_mouse no\n"
            "bar {\n"
            "    position top\n"
            "    status_command true\n"
            "}\n");
        argv = { "i3", "-c", at + "/i3config" };
    } else if (kind == Kind::awesome) {
        argv = { "awesome", "--config", "/etc/xdg/awesome/rc.lua" };
    } else if (kind == Kind::spectrwm) {
        // Read from the test's own configuration folder; a window takes the focus when clicked, not when the
        // pointer crosses into it.
        std::filesystem::create_directories(at + "/config/spectrwm");
        writeFile(at + "/config/spectrwm/spectrwm.conf", "focus_mode = manual\n");
        argv = { "spectrwm" };
    }
    process_ = std::make_unique<ChildProcess>(argv, options);
    ok_ = waitFor([&] { return windowManagerRuns(display); }, std::chrono::seconds(90), std::chrono::milliseconds(50));
}

WindowManager::~WindowManager()
{
    if (process_)
        process_->stop();
}

XEmbedTray::XEmbedTray(const std::string& display, int height, Look look)
    : display_(display)
{
    char tint[16];
    std::snprintf(tint, sizeof tint, "0x%06x", look.panelRgb);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string> { "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
            std::to_string(height), "--SetDockType", "true", "--SetPartialStrut",
            look.reservesItsRoom ? "true" : "false", "--tint", tint, "--transparent", "true", "--alpha", "0" },
        onDisplay(display));
    ok_ = findWindows(look.statesTextColour ? std::optional<unsigned>(textRgb) : std::nullopt);
}

bool XEmbedTray::stateTextColour(unsigned rgb)
{
    return findWindows(rgb);
}

bool XEmbedTray::findWindows(std::optional<unsigned> statedTextRgb)
{
    // Generous bounds: on a busy two-core machine each probe below starts two programs.
    // Ready once both windows named trayer exist, and have the colours where it states them: its panel and
    // the hidden one that owns the tray selection. (The panel itself may stay unmapped until the first icon
    // arrives.)
    ChildProcess::Options options;
    options.env["DISPLAY"] = display_;
    auto component = [&](unsigned shift) { return std::to_string(((*statedTextRgb >> shift) & 0xff) * 257); };
    const std::string colours
        = statedTextRgb ? component(16) + "," + component(8) + "," + component(0) + ",0,0,0,0,0,0,0,0,0" : "";
    return waitFor(
        [&] {
            const auto windows = runProgram({ "xdotool", "search", "--name", "^trayer$" }, options, std::chrono::seconds(10));
            int ready = 0;
            std::string window;
            for (char c : windows.out + "\n") {
                if (c != '\n') {
                    window += c;
                    continue;
                }
                if (!window.empty()
                    && (!statedTextRgb
                        || runProgram({ "xprop", "-display", display_, "-id", window, "-f", "_NET_SYSTEM_TRAY_COLORS",
                                          "32c", "-set", "_NET_SYSTEM_TRAY_COLORS", colours },
                               {}, std::chrono::seconds(10))
                                .status
                            == 0))
                    ++ready;
                window.clear();
            }
            return ready >= 2;
        },
        std::chrono::seconds(90), std::chrono::milliseconds(100));
}

XEmbedTray::~XEmbedTray()
{
    stop();
}

void XEmbedTray::stop()
{
    if (process_)
        process_->stop();
    process_.reset();
}

Terminal::Terminal(const std::string& display, Options options)
{
    const std::string idFile = dir_.path() + "/window", keysFile = dir_.path() + "/keys";
    std::vector<std::string> argv { "xterm", "-fa", "Monospace", "-fs", "10", "-geometry", options.geometry };
    if (options.fullScreen)
        argv.push_back("-fullscreen");
    // A fixed script; the two paths reach it as arguments. The id is written once the terminal runs.
    argv.insert(argv.end(), { "-e", "/bin/sh", "-c", R"(stty raw -echo; printf %s "$WINDOWID" > "$1"; exec cat > "$2")",
                                "sh", idFile, keysFile });
    process_ = std::make_unique<ChildProcess>(argv, onDisplay(display));
    waitFor([&] { return !readFile(idFile).empty(); }, std::chrono::seconds(60), std::chrono::milliseconds(50));
    const std::string id = readFile(idFile);
    window_ = id.empty() ? 0 : std::stoul(id);
}

Terminal::~Terminal()
{
    if (process_)
        process_->stop();
}

std::string Terminal::received() const
{
    return readFile(dir_.path() + "/keys");
}

} // namespace orvytest
