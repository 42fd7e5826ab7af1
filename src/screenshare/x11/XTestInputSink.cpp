/*
 * Turns viewer input events into XTest fake input on an X display. post connects lazily, and
 * reconnects after the display breaks. It then moves the pointer, clicks buttons, or sends keys
 * through key(). Keys are looked up in a local copy of the keyboard map. A keysym the map lacks
 * gets an empty keycode bound to it, and map_ is updated at the same time so find sees the binding
 * at once. pressed_ records which keycode each viewer keysym pressed, so a release, or inputEnded,
 * lets go of the same keycode. Positions are offset by the primary output's origin.
 */
#include "screenshare/x11/XTestInputSink.h"

#include "screenshare/x11/XDisplay.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace screenshare::x11 {

namespace {
// The X keysyms Shift_L and Shift_R.
constexpr xcb_keysym_t kShiftL = 0xFFE1, kShiftR = 0xFFE2;

// The keysym a keyboard map most likely holds for a viewer's keysym: Unicode keysyms of Latin-1
// characters and of the euro sign have older equivalents that keymaps use.
xcb_keysym_t legacyKeysym(xcb_keysym_t keysym)
{
    // Keysyms below 0x1000000 are not Unicode keysyms. For example, 0x10000E9 gives code point
    // 0xE9 and returns 0xE9, and 0x10020AC returns 0x20AC; code points outside these ranges keep
    // their Unicode keysym.
    if (keysym < 0x1000000)
        return keysym;
    uint32_t codePoint = keysym - 0x1000000;
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF) || codePoint == 0x20AC)
        return codePoint;
    return keysym;
}
} // namespace

XTestInputSink::XTestInputSink(std::string displayName) : displayName_(std::move(displayName)) {}

XTestInputSink::~XTestInputSink() { inputEnded(); }

// Held keys and borrowed keycodes belong to the old connection, so they are forgotten before
// reopening. When the extension is absent, display_ stays empty and the next post tries again.
bool XTestInputSink::connect()
{
    if (display_ && !display_->broken())
        return true;
    display_.reset();
    pressed_.clear();
    borrowed_.clear();
    pointerX_ = pointerY_ = -1;
    std::string error;
    auto display = XDisplay::open(displayName_, error);
    if (!display)
        return false;
    xcb_connection_t* c = display->connection();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    // Only the request matters here; the reply is discarded.
    std::free(xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    display_ = std::move(display);
    Rect output = display_->primaryOutput();
    originX_ = output.x;
    originY_ = output.y;
    loadKeyboardMap();
    return true;
}

void XTestInputSink::loadKeyboardMap()
{
    xcb_connection_t* c = display_->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    // For example, min 8 and max 255 ask for 248 keycodes.
    uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, minKeycode_, count), nullptr);
    map_.clear();
    keysymsPerKeycode_ = 0;
    // With no reply, keysymsPerKeycode_ stays 0, so find and borrowKeycode find nothing and key
    // presses are dropped.
    if (!reply)
        return;
    keysymsPerKeycode_ = reply->keysyms_per_keycode;
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    map_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
}

// Another client (or our own binding) may have changed the keyboard map.
void XTestInputSink::readPendingEvents()
{
    bool mappingChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(display_->connection())) {
        // The high bit only marks events sent by another client; it is masked off so those count
        // too.
        if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY)
            mappingChanged = true;
        std::free(event);
    }
    if (mappingChanged)
        loadKeyboardMap();
}

// map_ is row-major. With 4 keysyms per keycode, keycode minKeycode_+3 at column 1 is index 13.
std::optional<XTestInputSink::KeyPlace> XTestInputSink::find(xcb_keysym_t keysym) const
{
    if (keysymsPerKeycode_ == 0)
        return std::nullopt;
    size_t keycodes = map_.size() / static_cast<size_t>(keysymsPerKeycode_);
    // Unshifted first, so "a" is never typed as the shifted level of some other key.
    for (int column = 0; column < std::min(2, keysymsPerKeycode_); ++column)
        for (size_t k = 0; k < keycodes; ++k)
            if (map_[k * static_cast<size_t>(keysymsPerKeycode_) + static_cast<size_t>(column)] == keysym)
                return KeyPlace{static_cast<xcb_keycode_t>(minKeycode_ + k), column};
    return std::nullopt;
}

void XTestInputSink::bind(xcb_keycode_t keycode, xcb_keysym_t keysym)
{
    // Every column gets the keysym, so any level yields it; binding 0 clears the keycode. map_ is
    // patched here because the MappingNotify arrives only later.
    std::vector<xcb_keysym_t> syms(static_cast<size_t>(keysymsPerKeycode_), keysym);
    xcb_change_keyboard_mapping(display_->connection(), 1, keycode, static_cast<uint8_t>(keysymsPerKeycode_),
                                syms.data());
    std::copy(syms.begin(), syms.end(),
              map_.begin() + static_cast<std::ptrdiff_t>((keycode - minKeycode_) * keysymsPerKeycode_));
}

std::optional<xcb_keycode_t> XTestInputSink::borrowKeycode(xcb_keysym_t keysym)
{
    if (keysymsPerKeycode_ == 0)
        return std::nullopt;
    size_t per = static_cast<size_t>(keysymsPerKeycode_);
    size_t keycodes = map_.size() / per;
    std::optional<xcb_keycode_t> chosen;
    // A keycode with no symbols at all, from the top where real keys are rare.
    for (size_t k = keycodes; k-- > 0 && !chosen;) {
        auto first = map_.begin() + static_cast<std::ptrdiff_t>(k * per);
        if (std::all_of(first, first + static_cast<std::ptrdiff_t>(per), [](xcb_keysym_t s) { return s == 0; }))
            chosen = static_cast<xcb_keycode_t>(minKeycode_ + k);
    }
    if (chosen) {
        // useCounter_ only grows, so lastUse orders borrowed keycodes by their most recent use.
        borrowed_.push_back({*chosen, ++useCounter_});
    } else {
        // None left: take back the borrowed keycode used longest ago that is not held down.
        Borrowed* oldest = nullptr;
        for (auto& b : borrowed_) {
            bool held = std::any_of(pressed_.begin(), pressed_.end(), [&](const auto& p) { return p.second == b.keycode; });
            if (!held && (!oldest || b.lastUse < oldest->lastUse))
                oldest = &b;
        }
        // Every borrowed keycode is held, or none was borrowed: the key is dropped.
        if (!oldest)
            return std::nullopt;
        oldest->lastUse = ++useCounter_;
        chosen = oldest->keycode;
    }
    bind(*chosen, keysym);
    return chosen;
}

void XTestInputSink::giveBackBorrowed()
{
    for (const auto& b : borrowed_)
        bind(b.keycode, 0);
    borrowed_.clear();
}

// pressed_ is keyed by the viewer's keysym, so this is true while the viewer holds a Shift key.
bool XTestInputSink::shiftHeld() const { return pressed_.count(kShiftL) || pressed_.count(kShiftR); }

void XTestInputSink::fakeKey(bool press, xcb_keycode_t keycode)
{
    xcb_test_fake_input(display_->connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
}

void XTestInputSink::fakeButton(bool press, int button)
{
    xcb_test_fake_input(display_->connection(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                        static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestInputSink::moveTo(int x, int y)
{
    // Frame coordinates become root coordinates by adding the primary output's origin, narrowed to
    // 16 bits.
    xcb_test_fake_input(display_->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display_->root(),
                        static_cast<int16_t>(x + originX_), static_cast<int16_t>(y + originY_), 0);
    pointerX_ = x;
    pointerY_ = y;
}

void XTestInputSink::key(const InputEvent& event)
{
    bool down = event.type == InputEvent::Type::KeyDown;
    if (!down) {
        auto held = pressed_.find(event.keysym);
        if (held == pressed_.end()) {
            // Some viewers release with the other level's keysym ("a" up after "A" down): let go of
            // the key that carries it, when we hold that key.
            if (auto place = find(legacyKeysym(event.keysym)))
                held = std::find_if(pressed_.begin(), pressed_.end(),
                                    [&](const auto& p) { return p.second == place->keycode; });
        }
        if (held == pressed_.end())
            return; // never pressed through us: nothing to let go of
        fakeKey(false, held->second);
        pressed_.erase(held);
        return;
    }
    // Reloads the map first if another client changed it, so find does not pick a stale keycode.
    readPendingEvents();
    xcb_keysym_t wanted = legacyKeysym(event.keysym);
    std::optional<KeyPlace> place = find(wanted);
    // The legacy keysym may be missing while the Unicode one is mapped.
    if (!place && wanted != event.keysym)
        place = find(event.keysym);
    if (!place) {
        auto keycode = borrowKeycode(wanted);
        if (!keycode)
            return;
        // Column 0 is enough, because bind filled every column.
        place = KeyPlace{*keycode, 0};
    } else {
        // Refreshing lastUse keeps a keycode the viewer keeps typing from being reclaimed.
        for (auto& b : borrowed_)
            if (b.keycode == place->keycode)
                b.lastUse = ++useCounter_;
    }
    // A symbol on the shifted level needs Shift for this one press when the viewer holds none.
    bool addShift = place->column == 1 && !shiftHeld();
    // When the map has no Shift_L, the key is pressed without Shift.
    std::optional<KeyPlace> shift = addShift ? find(kShiftL) : std::nullopt;
    if (shift)
        fakeKey(true, shift->keycode);
    fakeKey(true, place->keycode);
    if (shift)
        fakeKey(false, shift->keycode);
    // A second press of the same keysym overwrites the entry, so only the latest keycode is
    // released for it.
    pressed_[event.keysym] = place->keycode;
}

void XTestInputSink::post(const InputEvent& event)
{
    using Type = InputEvent::Type;
    if (!connect())
        return;
    switch (event.type) {
    case Type::Moved:
    case Type::LeftDragged:
    case Type::RightDragged:
    case Type::OtherDragged:
        moveTo(event.x, event.y);
        break;
    case Type::LeftDown:
    case Type::LeftUp:
    case Type::RightDown:
    case Type::RightUp:
    case Type::OtherDown:
    case Type::OtherUp: {
        // X presses where the pointer is: bring it to the event's position first.
        if (event.x != pointerX_ || event.y != pointerY_)
            moveTo(event.x, event.y);
        bool press = event.type == Type::LeftDown || event.type == Type::RightDown || event.type == Type::OtherDown;
        // Any button other than Left or Center becomes button 3.
        int button = event.button == MouseButton::Left ? 1 : event.button == MouseButton::Center ? 2 : 3;
        fakeButton(press, button);
        break;
    }
    case Type::Scroll: {
        // X has no scroll position of its own: the step goes where the pointer is.
        int button = event.scrollVertical > 0 ? 4 : event.scrollVertical < 0 ? 5 : event.scrollHorizontal > 0 ? 6 : 7;
        fakeButton(true, button);
        fakeButton(false, button);
        break;
    }
    case Type::KeyDown:
    case Type::KeyUp:
        key(event);
        break;
    }
    // Requests are queued until flushed, including when key() returned early.
    xcb_flush(display_->connection());
}

// Also runs from the destructor. Nothing is sent over a broken connection.
void XTestInputSink::inputEnded()
{
    if (!display_ || display_->broken())
        return;
    for (const auto& [keysym, keycode] : pressed_)
        fakeKey(false, keycode);
    pressed_.clear();
    giveBackBorrowed();
    // The origin is re-read, so a moved primary output applies to the next viewer's positions.
    Rect output = display_->primaryOutput();
    originX_ = output.x;
    originY_ = output.y;
    xcb_flush(display_->connection());
}

} // namespace screenshare::x11
