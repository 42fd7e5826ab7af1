/*
 * Turns remote pointer masks and keysyms into InputEvents for an InputSink. The public calls lock
 * mutex_ and delegate to the Locked forms, which share the button mask, the last position, the
 * click-count state and the modifier flags. post stamps the current flags on each event. Button
 * changes become down and up events with a click count, and motion becomes move or drag events.
 * The wheel bits become one scroll step each. Keys go out as modifier, special, shortcut or text
 * events. releaseAll lets go of everything and tells the sink input ended.
 */
#include "screenshare/InputInjector.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

namespace screenshare {

namespace {
// A modifier key's flag bit for flags_ and the key code sent with it.
struct Modifier {
    uint64_t flag;
    uint16_t keyCode;
};

// Keysyms that change flags_; several keysyms share a flag, so releasing one clears it even while
// another is held.
const std::unordered_map<uint32_t, Modifier>& modifiers()
{
    static const std::unordered_map<uint32_t, Modifier> table = {
        {0xFFE1, {kFlagShift, 56}},   {0xFFE2, {kFlagShift, 60}},     {0xFFE3, {kFlagControl, 59}},
        {0xFFE4, {kFlagControl, 62}}, {0xFFE9, {kFlagAlternate, 58}}, {0xFFEA, {kFlagAlternate, 61}},
        {0xFFE7, {kFlagCommand, 55}}, {0xFFE8, {kFlagCommand, 54}},   {0xFFEB, {kFlagCommand, 55}},
        {0xFFEC, {kFlagCommand, 54}}, {0xFFE5, {kFlagAlphaShift, 57}},
    };
    return table;
}

// Keysyms sent as bare key codes with no text, ahead of the character path.
const std::unordered_map<uint32_t, uint16_t>& specials()
{
    static const std::unordered_map<uint32_t, uint16_t> table = {
        {0xFF08, 51},  {0xFF09, 48},  {0xFF0D, 36},  {0xFF1B, 53},  {0xFFFF, 117}, {0xFF63, 114}, {0xFF50, 115},
        {0xFF57, 119}, {0xFF55, 116}, {0xFF56, 121}, {0xFF51, 123}, {0xFF52, 126}, {0xFF53, 124}, {0xFF54, 125},
        {0xFFBE, 122}, {0xFFBF, 120}, {0xFFC0, 99},  {0xFFC1, 118}, {0xFFC2, 96},  {0xFFC3, 97},  {0xFFC4, 98},
        {0xFFC5, 100}, {0xFFC6, 101}, {0xFFC7, 109}, {0xFFC8, 103}, {0xFFC9, 111}, {0xFF8D, 76},  {0x0020, 49},
    };
    return table;
}

// The US layout's key codes, by character.
const std::unordered_map<char32_t, uint16_t>& usKeycodes()
{
    static const std::unordered_map<char32_t, uint16_t> table = {
        {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},
        {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18},
        {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'=', 24}, {'9', 25}, {'7', 26}, {'-', 27},
        {'8', 28}, {'0', 29}, {']', 30}, {'o', 31}, {'u', 32}, {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37},
        {'j', 38}, {'\'', 39}, {'k', 40}, {';', 41}, {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46},
        {'.', 47}, {'`', 50},  {' ', 49},
    };
    return table;
}

// The lower case of a character, as far as it matters for the US table (whose entries are all
// ASCII): A-Z, and the Kelvin sign, the one non-ASCII character whose lower case is ASCII ("k").
// Every other character's lower case lies outside the table.
char32_t lowerForTable(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    if (c == 0x212A)
        return 'k';
    return c;
}

// Standard UTF-8 encoding of one scalar: U+00E9 gives 0xC3 0xA9.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Rejects values past the Unicode range and the surrogate block, which UTF-8 cannot encode.
bool isScalar(uint32_t c) { return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF); }

// Seconds on the steady clock; only differences between presses are used.
double steadyUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// An empty uptime function falls back to the steady clock; tests pass their own to control
// double-click timing.
InputInjector::InputInjector(InputSink& sink, InputSettings settings, std::function<double()> uptimeSeconds)
    : sink_(sink), settings_(settings), uptime_(uptimeSeconds ? std::move(uptimeSeconds) : steadyUptime)
{
}

// Every event carries flags_ as they are at posting, so a modifier's own down event already has
// its flag and its up event no longer does.
void InputInjector::post(InputEvent event)
{
    event.flags = flags_;
    sink_.post(event);
}

void InputInjector::pointer(uint8_t mask, int x, int y)
{
    std::lock_guard lock(mutex_);
    pointerLocked(mask, x, y);
}

void InputInjector::pointerLocked(uint8_t mask, int x, int y)
{
    using Type = InputEvent::Type;
    static constexpr MouseButton order[3] = {MouseButton::Left, MouseButton::Center, MouseButton::Right};
    for (int bit = 0; bit < 3; ++bit) {
        // Bits 0, 1 and 2 of the mask are the left, center and right buttons; only a change from
        // the previous mask yields a click.
        bool now = mask & (1 << bit), before = buttons_ & (1 << bit);
        if (now != before)
            click(order[bit], now, x, y);
    }

    // A press or release (or a wheel step) where the pointer already is moves nothing.
    bool samePosition = x == lastX_ && y == lastY_;
    // Example: the mask goes from 0 to 1 at the same spot, so there is only LeftDown; a mask of 1
    // at a new spot gives LeftDragged.
    if (!(mask != buttons_ && samePosition)) {
        InputEvent move;
        // When several buttons are held, the left drag wins over the right drag, and the right
        // over the other drag.
        move.type = (mask & 1)   ? Type::LeftDragged
                    : (mask & 4) ? Type::RightDragged
                    : (mask & 2) ? Type::OtherDragged
                                 : Type::Moved;
        move.x = x;
        move.y = y;
        post(move);
    }

    // Wheel bits 8 and 16 step vertically by +1 and -1, and bits 32 and 64 step horizontally. They
    // are placed at the position held before this call, as lastX_ and lastY_ change only below.
    static constexpr struct {
        uint8_t bit;
        int vertical, horizontal;
    } wheel[4] = {{8, 1, 0}, {16, -1, 0}, {32, 0, 1}, {64, 0, -1}};
    for (const auto& step : wheel) {
        if (!(mask & step.bit))
            continue;
        InputEvent scroll;
        scroll.type = Type::Scroll;
        scroll.x = lastX_;
        scroll.y = lastY_;
        scroll.scrollVertical = step.vertical;
        scroll.scrollHorizontal = step.horizontal;
        post(scroll);
    }

    // Wheel bits are never stored, so each call with one set gives exactly one step and needs no
    // release.
    buttons_ = mask & 7;
    lastX_ = x;
    lastY_ = y;
}

void InputInjector::click(MouseButton button, bool down, int x, int y)
{
    using Type = InputEvent::Type;
    // The click count rises only on presses, and a release reports the count of its press.
    if (down) {
        double now = uptime_();
        double interval = std::chrono::duration<double>(settings_.doubleClickInterval).count();
        // Example: pressing the same button again within the slop and the interval raises the
        // count 1→2→3, and it stays at 3; moving past the slop in x resets it to 1 whatever the
        // button.
        if (std::abs(x - lastDownX_) > settings_.clickSlop)
            clickState_ = 1;
        else if (button == lastDownButton_ && std::abs(y - lastDownY_) <= settings_.clickSlop
                 && now - lastDownTime_ <= interval)
            clickState_ = std::min<int64_t>(clickState_ + 1, 3);
        else
            clickState_ = 1;
        lastDownTime_ = now;
        lastDownX_ = x;
        lastDownY_ = y;
        lastDownButton_ = button;
    }
    InputEvent event;
    switch (button) {
    case MouseButton::Left: event.type = down ? Type::LeftDown : Type::LeftUp; break;
    case MouseButton::Right: event.type = down ? Type::RightDown : Type::RightUp; break;
    case MouseButton::Center: event.type = down ? Type::OtherDown : Type::OtherUp; break;
    }
    event.button = button;
    event.x = x;
    event.y = y;
    event.clickState = clickState_;
    post(event);
}

void InputInjector::key(uint32_t keysym, bool down)
{
    std::lock_guard lock(mutex_);
    keyLocked(keysym, down);
}

// Order of the checks: a modifier, then a special key, then a character used as a shortcut, then a
// character typed as text.
void InputInjector::keyLocked(uint32_t keysym, bool down)
{
    InputEvent event;
    event.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    event.keysym = keysym;

    if (auto m = modifiers().find(keysym); m != modifiers().end()) {
        if (down)
            flags_ |= m->second.flag;
        else
            flags_ &= ~m->second.flag;
        event.keyCode = m->second.keyCode;
        post(event);
        return;
    }
    if (auto s = specials().find(keysym); s != specials().end()) {
        event.keyCode = s->second;
        post(event);
        return;
    }

    // Keysyms from 0x1000000 up carry a Unicode code point plus 0x1000000; smaller ones are taken
    // as the code point itself. Example: 0x1000041 gives 'A', which is looked up as 'a', key code
    // 0.
    uint32_t codePoint = keysym >= 0x1000000 ? keysym - 0x1000000 : keysym;
    bool valid = isScalar(codePoint);
    // A code point that is no scalar is looked up as a space: with a shortcut modifier held it
    // goes out with the space's key code, and otherwise it is dropped below.
    char32_t character = valid ? static_cast<char32_t>(codePoint) : U' ';
    char32_t lower = lowerForTable(character);
    auto us = usKeycodes().find(lower);

    // Shortcuts reach applications as key codes, without text.
    if ((flags_ & (kFlagControl | kFlagAlternate | kFlagCommand)) && us != usKeycodes().end()) {
        event.keyCode = us->second;
        event.keysym = static_cast<uint32_t>(lower); // ASCII: keysym and code point agree
        post(event);
        return;
    }
    if (!valid)
        return;
    // Characters outside the US table get key code 0 and rely on their text; the text keeps the
    // original case, so Shift with 'A' sends "A".
    event.keyCode = us != usKeycodes().end() ? us->second : 0;
    event.text = utf8(character);
    post(event);
}

// Holds the lock throughout and calls the Locked forms, releasing any held buttons at the last
// position before the keys.
void InputInjector::releaseAll()
{
    std::lock_guard lock(mutex_);
    if (buttons_ != 0)
        pointerLocked(0, lastX_, lastY_);
    // Key-ups are sent for these modifier keysyms whether or not they are down, which clears their
    // flags before the sink hears that input ended.
    for (uint32_t keysym : {0xFFE1u, 0xFFE2u, 0xFFE3u, 0xFFE4u, 0xFFE9u, 0xFFEAu, 0xFFEBu, 0xFFECu})
        keyLocked(keysym, false);
    sink_.inputEnded();
}

} // namespace screenshare
