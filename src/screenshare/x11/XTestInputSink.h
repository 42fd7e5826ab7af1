#pragma once

// Posts the injector's events to an X display through XTest. Keysyms go through the keyboard map;
// a keysym the map lacks gets a spare keycode bound to it, kept while the viewer types (clients read
// the map after the key arrives) and given back when the viewer's input ends. Wheel steps are
// buttons 4 to 7. Positions are frame coordinates, that is relative to the primary output.

#include "screenshare/InputInjector.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screenshare::x11 {

class XDisplay;

class XTestInputSink : public InputSink {
public:
    // Empty display name: DISPLAY. The display is opened on first use and again after it was lost.
    explicit XTestInputSink(std::string displayName = {});
    ~XTestInputSink() override;

    void post(const InputEvent& event) override;
    void inputEnded() override;

private:
    struct KeyPlace {
        xcb_keycode_t keycode;
        int column;
    };
    struct Borrowed {
        xcb_keycode_t keycode;
        uint64_t lastUse;
    };

    bool connect();
    void loadKeyboardMap();
    void readPendingEvents();
    std::optional<KeyPlace> find(xcb_keysym_t keysym) const;
    std::optional<xcb_keycode_t> borrowKeycode(xcb_keysym_t keysym);
    void giveBackBorrowed();
    void bind(xcb_keycode_t keycode, xcb_keysym_t keysym);

    void key(const InputEvent& event);
    void fakeKey(bool press, xcb_keycode_t keycode);
    void fakeButton(bool press, int button);
    void moveTo(int x, int y);
    bool shiftHeld() const;

    std::string displayName_;
    std::unique_ptr<XDisplay> display_;
    int originX_ = 0, originY_ = 0;
    int pointerX_ = -1, pointerY_ = -1;

    xcb_keycode_t minKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> map_; // keysymsPerKeycode_ entries per keycode from minKeycode_
    std::map<uint32_t, xcb_keycode_t> pressed_; // viewer keysym -> keycode we pressed for it
    std::vector<Borrowed> borrowed_;
    uint64_t useCounter_ = 0;
};

} // namespace screenshare::x11
