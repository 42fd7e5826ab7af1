// The injector with the XTest sink against an Xvfb: the events a window receives, the symbols its
// keys carry, and a keyboard map and modifier state left as they were.
#include "X11TestDisplay.h"

#include "screenshare/InputInjector.h"
#include "screenshare/x11/XTestInputSink.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>

using namespace screenshare;
using namespace std::chrono_literals;

namespace {
// One input event as the window saw it: its type with the sent-event bit cleared, coordinates
// relative to the window, and the modifier and button state at that moment.
struct Received {
    uint8_t type;
    uint8_t detail; // keycode or button
    int x, y;
    uint16_t state;
};

// A window over the whole screen that has the keyboard focus and records what reaches it.
class TestWindow {
public:
    explicit TestWindow(enginetest::X11TestDisplay& display) : display_(display)
    {
        xcb_connection_t* c = display.connection();
        window_ = xcb_generate_id(c);
        // The values follow the bit order of the value mask, so override-redirect (1) comes before
        // the event mask; motion is selected too, which is why callers have to skip motion events.
        uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
                                    | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, display.screen()->root, 0, 0,
                          static_cast<uint16_t>(display.width()), static_cast<uint16_t>(display.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window_);
        // Focus goes to the window itself so key events are delivered to it; the sync makes the
        // map and the focus take effect before the first injected event.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        display.sync();
    }

    // Waits for the next event of one of the input types.
    std::optional<Received> next(std::chrono::milliseconds bound = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + bound;
        xcb_connection_t* c = display_.connection();
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(e, &std::free);
                // Clearing the top bit folds events sent through SendEvent into their ordinary
                // type.
                uint8_t type = e->response_type & 0x7F;
                // Key press through motion notify are five consecutive types; any other event is
                // freed and the loop keeps draining.
                if (type >= XCB_KEY_PRESS && type <= XCB_MOTION_NOTIFY) {
                    auto* input = reinterpret_cast<xcb_key_press_event_t*>(e); // same layout for all five
                    return Received{type, input->detail, input->event_x, input->event_y, input->state};
                }
            }
            // Sleeps on the connection's socket for at most 50 ms, so new events wake the loop
            // quickly while the deadline is rechecked regularly.
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        return std::nullopt;
    }

    // Skips motion events until one of the given type comes.
    std::optional<Received> nextOf(uint8_t type)
    {
        // Every non-matching event is skipped, not only motion; gives up once next times out after
        // its 10 s default.
        while (auto r = next())
            if (r->type == type)
                return r;
        return std::nullopt;
    }

private:
    enginetest::X11TestDisplay& display_;
    xcb_window_t window_;
};

// Returns the server's keysym table with one row per keycode starting at min_keycode and
// perKeycode columns in each row.
std::vector<xcb_keysym_t> keyboardMap(xcb_connection_t* c, int* perKeycode)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    *perKeycode = reply->keysyms_per_keycode;
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::vector<xcb_keysym_t> map(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
    return map;
}

xcb_keysym_t symbolOf(xcb_connection_t* c, uint8_t keycode, int column)
{
    int per = 0;
    auto map = keyboardMap(c, &per);
    // For example, with min_keycode 8 and 4 symbols per key, keycode 38 in column 1 is index
    // (38-8)*4+1 = 121.
    return map[static_cast<size_t>((keycode - xcb_get_setup(c)->min_keycode) * per + column)];
}
} // namespace

TEST(InputSinkX11, EventsReachAWindowAndNothingStaysChanged)
{
    orvytest::Xvfb xvfb(320, 200);
    ASSERT_TRUE(xvfb.ok());
    enginetest::X11TestDisplay display(xvfb.display());
    xcb_connection_t* c = display.connection();
    TestWindow window(display);
    int per = 0;
    // Taken before any injection so that the end of the test can require exactly this map again
    // after keycodes were borrowed.
    auto mapBefore = keyboardMap(c, &per);
    // The accented letter and the euro sign must come through borrowed keycodes.
    for (xcb_keysym_t absent : {0xE9u, 0x20ACu, 0x10020ACu})
        ASSERT_EQ(std::find(mapBefore.begin(), mapBefore.end(), absent), mapBefore.end());

    x11::XTestInputSink sink(xvfb.display());
    InputInjector injector(sink);

    // The first argument is a button mask, and 0 moves with nothing held; the window covers the
    // screen from 0,0, so event coordinates equal the injected ones.
    injector.pointer(0, 30, 40);
    auto motion = window.nextOf(XCB_MOTION_NOTIFY);
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->x, 30);
    EXPECT_EQ(motion->y, 40);

    injector.pointer(1, 30, 40);
    injector.pointer(0, 30, 40);
    auto press = window.nextOf(XCB_BUTTON_PRESS);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->detail, 1);
    EXPECT_EQ(window.nextOf(XCB_BUTTON_RELEASE)->detail, 1);

    // Bit 3 (8) gives button 4 and bit 6 (64) gives button 7, so bit n gives button n+1, as the
    // asserted details show.
    injector.pointer(8, 30, 40);
    injector.pointer(0, 30, 40);
    EXPECT_EQ(window.nextOf(XCB_BUTTON_PRESS)->detail, 4);
    // There is no release in between; nextOf passes over the release of button 4 to reach the
    // press of button 7.
    injector.pointer(64, 30, 40);
    EXPECT_EQ(window.nextOf(XCB_BUTTON_PRESS)->detail, 7);

    struct KeyCase {
        const char* name;
        std::vector<std::pair<uint32_t, bool>> keys;
        std::vector<xcb_keysym_t> acceptedSymbols; // what the pressed key must carry
        uint16_t requiredState;
    };
    const KeyCase keyCases[] = {
        {"a", {{'a', true}, {'a', false}}, {'a'}, 0},
        {"A with Shift", {{0xFFE1, true}, {'A', true}, {'A', false}, {0xFFE1, false}}, {'A'}, XCB_MOD_MASK_SHIFT},
        {"Control+c", {{0xFFE3, true}, {'c', true}, {'c', false}, {0xFFE3, false}}, {'c'}, XCB_MOD_MASK_CONTROL},
        {"e acute", {{0xE9, true}, {0xE9, false}}, {0xE9}, 0},
        {"euro", {{0x10020AC, true}, {0x10020AC, false}}, {0x20AC, 0x10020AC}, 0},
    };
    for (const KeyCase& k : keyCases) {
        SCOPED_TRACE(k.name);
        for (auto [sym, down] : k.keys)
            injector.key(sym, down);
        // The first press of a non-modifier key is the one to check.
        std::optional<Received> pressed;
        // Some cases press a modifier first, so presses whose unshifted symbol lies in the
        // modifier keysym range are passed over.
        while (auto r = window.nextOf(XCB_KEY_PRESS)) {
            xcb_keysym_t first = symbolOf(c, r->detail, 0);
            if (first < 0xFFE1 || first > 0xFFEE) {
                pressed = r;
                break;
            }
        }
        ASSERT_TRUE(pressed);
        // Column 1 holds the shifted symbol; reading it only when Shift was reported lets "A"
        // match on the same key as "a".
        int column = (pressed->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
        xcb_keysym_t symbol = symbolOf(c, pressed->detail, column);
        EXPECT_NE(std::find(k.acceptedSymbols.begin(), k.acceptedSymbols.end(), symbol), k.acceptedSymbols.end())
            << std::hex << "keysym 0x" << symbol;
        // Only the required bits are checked, so other modifiers being set does not fail the case.
        EXPECT_EQ(pressed->state & k.requiredState, k.requiredState);
    }

    // A viewer that leaves with Control and a button held.
    injector.key(0xFFE3, true);
    injector.pointer(1, 50, 50);
    ASSERT_TRUE(window.nextOf(XCB_BUTTON_PRESS));
    // Releases everything still held, including Control and button 1; the map is then polled until
    // it equals the snapshot taken before injection.
    injector.releaseAll();
    display.sync();
    ASSERT_TRUE(orvytest::waitFor([&] {
        int perNow = 0;
        return keyboardMap(c, &perNow) == mapBefore;
    })) << "keyboard map not restored";
    auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, display.screen()->root), nullptr);
    ASSERT_TRUE(pointer);
    // Shift, Control, Mod1, Mod4 and button 1 must all be up after releaseAll.
    EXPECT_EQ(pointer->mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4
                               | XCB_KEY_BUT_MASK_BUTTON_1),
              0);
    std::free(pointer);
}
