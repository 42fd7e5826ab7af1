#pragma once

#include "orvytest/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace orvytest {

class DBusDaemon;

// The 32-bit values (windows, atoms, numbers) of the property `name` of `window`, read on `x11`; none when
// the window has no such property.
std::vector<uint32_t> propertyValues(xcb_connection_t* x11, uint32_t window, const std::string& name);

// Deletes the property `name` of the root window of `display`, if it has one.
void removeRootProperty(const std::string& display, const std::string& name);

// Makes `window`, not mapped yet, a dock that reserves `height` pixels along the top of a screen `screenWidth`
// pixels wide, as a desktop's bar does (_NET_WM_STRUT_PARTIAL).
void makeTopDock(xcb_connection_t* x11, uint32_t window, uint32_t height, uint32_t screenWidth);

// Whether the window manager keeps `window` on every desktop of `display`: it either lists the sticky
// state or (openbox) puts the window on all desktops, as the state asked.
bool onEveryDesktop(const std::string& display, unsigned long window);

// A window manager of a test's display: windows get focus by click, so leaving a window for another one
// is what it is on a user's desktop. openbox by default; icewm and fluxbox run from a configuration of the
// test's own with their taskbar: icewm's without a tray, so trayer keeps its selection; fluxbox's with its
// own tray, as fluxbox keeps trayer's panel where it first maps, off the screen's edge. i3 runs with its
// bar (and the bar's tray) along the top, awesome with its stock configuration, whose top bar has a tray,
// spectrwm with its bar (no tray) and its stock focus rules, a click to focus aside. herbstluftwm runs its
// package's autostart and Window Maker its stock defaults with its Dock and Clip. mutter runs as the X11
// window and compositing manager it is under a desktop's shell, with trayer beside it (it has no tray).
// Each runs in a home of its own and off every session bus, so that nothing else the machine has installed
// (wallpaper setters, autostart entries, a user's configuration) takes part, and no window manager
// answers for notifications (awesome would); mutter, whose services (screen casting, remote desktop) live on
// a session bus, gets one of its own.
class WindowManager {
public:
    enum class Kind { openbox, icewm, fluxbox, i3, awesome, herbstluftwm, windowMaker, spectrwm, mutter };
    // Whether the window manager's own bar holds the tray: trayer is not started beside it.
    static bool hasOwnTray(Kind kind) { return kind == Kind::fluxbox || kind == Kind::i3 || kind == Kind::awesome; }
    static const char* name(Kind kind);

    // Ready (ok()) once it has taken the screen and takes on windows mapped from then on.
    explicit WindowManager(const std::string& display, Kind kind = Kind::openbox);
    ~WindowManager();
    bool ok() const { return ok_; }

private:
    TempDir dir_;
    std::unique_ptr<DBusDaemon> bus_;
    std::unique_ptr<ChildProcess> process_;
    bool ok_ = false;
};

// A test's parameter by its name.
inline void PrintTo(WindowManager::Kind kind, std::ostream* out)
{
    *out << WindowManager::name(kind);
}

// trayer as an XEmbed system tray along the top edge of a test's display, right-aligned like a panel's
// notification area, reserving its height as a panel does unless told not to (windows then go under it).
// By default its panel is dark, and it states a light text colour for its icons the way a desktop's tray
// does (_NET_SYSTEM_TRAY_COLORS); many trays state none.
class XEmbedTray {
public:
    struct Look {
        unsigned panelRgb = 0x2b3238;
        bool statesTextColour = true;
        bool reservesItsRoom = true;
    };
    static constexpr unsigned textRgb = 0xeeeeee; // the text colour it states

    explicit XEmbedTray(const std::string& display, int height = 24) : XEmbedTray(display, height, Look {}) { }
    XEmbedTray(const std::string& display, int height, Look look);
    ~XEmbedTray();
    bool ok() const { return ok_; }
    // Ends the tray (its icons lose their place); the object can be dropped afterwards.
    void stop();
    // States `rgb` as its icons' text colour from now on, as a tray does whose theme changed; true once set.
    bool stateTextColour(unsigned rgb);

private:
    // Waits for trayer's two windows, stating the text colour on each when there is one.
    bool findWindows(std::optional<unsigned> statedTextRgb);

    std::string display_;
    std::unique_ptr<ChildProcess> process_;
    bool ok_ = false;
};

// xterm as the program the user works in on a test's display. Its shell reads the keyboard raw into a
// file, so a test sees every key the terminal received, and when. Made once the window manager shows it.
class Terminal {
public:
    struct Options {
        std::string geometry = "80x12+40+300"; // columns x rows + left + top
        bool fullScreen = false;
    };
    Terminal(const std::string& display, Options options);
    explicit Terminal(const std::string& display) : Terminal(display, Options {}) {}
    ~Terminal();
    bool ok() const { return window_ != 0; }
    // The terminal's own window (the one the window manager frames and focuses).
    unsigned long window() const { return window_; }
    // What was typed into it so far, byte for byte (a Return is "\r").
    std::string received() const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    unsigned long window_ = 0;
};

} // namespace orvytest
