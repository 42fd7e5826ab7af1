#include "orvytest/Desktop.h"
#include "orvytest/DBusDaemon.h"

#include <xcb/xcb.h>

#include <algorithm>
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
    // The window a window manager that ended left named is gone: xprop's X error about it is an answer here.
    ChildProcess::Options quiet;
    quiet.stderrPath = "/dev/null";
    const auto result = runProgram(argv, quiet, std::chrono::seconds(10));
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

// The atom named `name` (made if the server has none yet); XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* x11, const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the root window of `display` has every one of `properties`.
bool rootHas(const std::string& display, const std::vector<std::string>& properties)
{
    xcb_connection_t* x11 = xcb_connect(display.c_str(), nullptr);
    const bool has = !xcb_connection_has_error(x11)
        && std::all_of(properties.begin(), properties.end(), [&](const std::string& name) {
               return !propertyValues(x11, xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root, name).empty();
           });
    xcb_disconnect(x11);
    return has;
}

// Whether the window manager takes on a window mapped now: one still starting may never take on a window
// mapped too early (openbox drops the request), so the probe window is mapped again until the window manager
// has taken it on (ICCCM's WM_STATE).
bool windowManagerTakesWindows(const std::string& display)
{
    xcb_connection_t* x11 = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x11)) {
        xcb_disconnect(x11);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const xcb_window_t probe = xcb_generate_id(x11);
    xcb_create_window(x11, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    auto takenOn = [&] { return !propertyValues(x11, probe, "WM_STATE").empty(); };
    auto mappedAndTakenOn = [&] {
        xcb_map_window(x11, probe);
        xcb_flush(x11);
        return waitFor(takenOn, std::chrono::seconds(1), std::chrono::milliseconds(20));
    };
    const bool ok = waitFor(mappedAndTakenOn, std::chrono::seconds(90), std::chrono::milliseconds(0));
    // Gone again before the test begins: a window manager that still handled its departure could move the
    // focus after the test has set it.
    auto gone = [&] {
        const auto listed = propertyValues(x11, root, "_NET_CLIENT_LIST");
        return std::find(listed.begin(), listed.end(), probe) == listed.end();
    };
    xcb_destroy_window(x11, probe);
    waitFor(gone, std::chrono::seconds(10), std::chrono::milliseconds(20));
    xcb_disconnect(x11);
    return ok;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

std::vector<uint32_t> propertyValues(xcb_connection_t* x11, uint32_t window, const std::string& name)
{
    auto* property = xcb_get_property_reply(
        x11, xcb_get_property(x11, 0, window, internAtom(x11, name), XCB_ATOM_ANY, 0, 1024), nullptr);
    std::vector<uint32_t> values;
    if (property && property->format == 32) {
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(property));
        values.assign(first, first + xcb_get_property_value_length(property) / 4);
    }
    std::free(property);
    return values;
}

void removeRootProperty(const std::string& display, const std::string& name)
{
    xcb_connection_t* x11 = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(x11)) {
        if (const xcb_atom_t atom = internAtom(x11, name); atom != XCB_ATOM_NONE)
            xcb_request_check(
                x11, xcb_delete_property_checked(x11, xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root, atom));
    }
    xcb_disconnect(x11);
}

void makeTopDock(xcb_connection_t* x11, uint32_t window, uint32_t height, uint32_t screenWidth)
{
    const xcb_atom_t dock = internAtom(x11, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(
        x11, XCB_PROP_MODE_REPLACE, window, internAtom(x11, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t strut[12] = { 0, 0, height, 0, 0, 0, 0, 0, 0, screenWidth - 1, 0, 0 };
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, window, internAtom(x11, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_flush(x11);
}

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
    case Kind::herbstluftwm:
        return "herbstluftwm";
    case Kind::windowMaker:
        return "wmaker";
    case Kind::spectrwm:
        return "spectrwm";
    case Kind::mutter:
        return "mutter";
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
    } else if (kind == Kind::herbstluftwm) {
        argv = { "herbstluftwm", "--autostart", "/etc/xdg/herbstluftwm/autostart" };
    } else if (kind == Kind::windowMaker) {
        // The stock defaults in the test's home (its start script copies the others), but for two settings. A
        // left press on the bare desktop does nothing: it would grab the server to draw a selection box until the
        // button is let go, and a release sent by a program, as xdotool sends it, then waits behind that grab for
        // ever. The Dock stands below trayer's panel instead of over it at the top right, where either could be
        // raised over the other: a Window Maker user with a tray there moves the Dock out of its way. The Dock
        // launches nothing. It runs as the process started, without its watchdog in front: the watchdog ends at
        // once on a stop, and the Window Maker it started could outlive it, holding the display.
        std::filesystem::create_directories(at + "/GNUstep/Defaults");
        const auto stockWith = [&](const std::string& file, const std::string& stock, const std::string& ours) {
            std::string defaults = readFile("/etc/GNUstep/Defaults/" + file);
            if (const size_t found = defaults.find(stock); found != std::string::npos)
                defaults.replace(found, stock.size(), ours);
            writeFile(at + "/GNUstep/Defaults/" + file, defaults);
        };
        stockWith("WindowMaker", "MouseLeftButtonAction = SelectWindows;", "MouseLeftButtonAction = None;");
        stockWith("WMState", "Position = \"-64,0\";", "Position = \"-64,240\";");
        removeRootProperty(display, "_NET_CURRENT_DESKTOP"); // left by the window manager before: see below
        argv = { "wmaker", "--for-real", "--no-autolaunch" };
    } else if (kind == Kind::spectrwm) {
        // Read from the test's own configuration folder; a window takes the focus when clicked, not when the
        // pointer crosses into it. trayer's panel floats where it asks to be, out of the focus cycle, as a spectrwm
        // user with trayer configures it: spectrwm floats a dock only when the dock's type and states are all in
        // place as it maps it, and tiles it over the screen otherwise.
        std::filesystem::create_directories(at + "/config/spectrwm");
        writeFile(at + "/config/spectrwm/spectrwm.conf",
            "focus_mode = manual\n"
            "quirk[trayer:panel] = FLOAT + ANYWHERE + NOFOCUSCYCLE\n");
        argv = { "spectrwm" };
    } else if (kind == Kind::mutter) {
        // Its runtime files (its settings' among them) in a folder of the test's own.
        bus_ = std::make_unique<DBusDaemon>();
        if (!bus_->ok())
            return;
        options.env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
        const std::string runtime = at + "/runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        options.env["XDG_RUNTIME_DIR"] = runtime;
        argv = { "mutter", "--x11", "--replace", "--sm-disable" };
    }
    process_ = std::make_unique<ChildProcess>(argv, options);
    ok_ = waitFor([&] { return windowManagerRuns(display); }, std::chrono::seconds(90), std::chrono::milliseconds(50));
    // herbstluftwm's autostart sets its rules one command at a time once it has taken the screen: it is
    // ready when the last one is in.
    if (ok_ && kind == Kind::herbstluftwm)
        ok_ = waitFor(
            [&] { return runProgram({ "herbstclient", "list_rules" }, options).out.find("fixedsize") != std::string::npos; },
            std::chrono::seconds(90), std::chrono::milliseconds(100));
    // Window Maker names its check window before it has gone to its first workspace, and a window it took on
    // then and that went again before it chose one to focus crashes it (with no window focused yet, it looks
    // at a window that is not there): it is ready once it names its current workspace, the last step of that
    // change. The window manager before it may have left that property behind.
    if (ok_ && kind == Kind::windowMaker)
        ok_ = waitFor([&] { return rootHas(display, { "_WINDOWMAKER_NOTICEBOARD", "_NET_CURRENT_DESKTOP" }); },
            std::chrono::seconds(90), std::chrono::milliseconds(50));
    ok_ = ok_ && windowManagerTakesWindows(display);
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
    // Ready once both windows named trayer of this process exist, and have the colours where it states them:
    // its panel and the hidden one that owns the tray selection. (The panel itself may stay unmapped until the
    // first icon arrives.) A tray stopped just before may leave windows of the same name behind for a moment.
    ChildProcess::Options options;
    options.env["DISPLAY"] = display_;
    auto component = [&](unsigned shift) { return std::to_string(((*statedTextRgb >> shift) & 0xff) * 257); };
    const std::string colours
        = statedTextRgb ? component(16) + "," + component(8) + "," + component(0) + ",0,0,0,0,0,0,0,0,0" : "";
    return waitFor(
        [&] {
            const auto windows = runProgram(
                { "xdotool", "search", "--all", "--pid", std::to_string(process_->pid()), "--name", "^trayer$" },
                options, std::chrono::seconds(10));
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
    // Ready once the window manager has taken the window on and shows it: a click sent before would land on
    // what was there before, and the window manager would focus the terminal later, whenever it maps it.
    auto shown = [&] {
        const auto state
            = runProgram({ "xprop", "-display", display, "-id", id, "WM_STATE" }, {}, std::chrono::seconds(10));
        return state.out.find("window state: Normal") != std::string::npos;
    };
    if (!id.empty() && waitFor(shown, std::chrono::seconds(60), std::chrono::milliseconds(50)))
        window_ = std::stoul(id);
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
