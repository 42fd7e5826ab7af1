#pragma once

// Turns RFB-style pointer events (button mask and position) and X11 keysyms into the engine's input
// events: button presses with click counting, moves and drags, wheel steps and key events with
// modifier tracking. The events go to an InputSink: the X11 layer posts them through XTest, tests
// record them.

#include "screenshare/EngineSettings.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace screenshare {

// Modifier flags carried by every event (the values of the desktop platform the tables come from).
enum InputFlag : uint64_t {
    kFlagAlphaShift = 0x10000,
    kFlagShift = 0x20000,
    kFlagControl = 0x40000,
    kFlagAlternate = 0x80000,
    kFlagCommand = 0x100000,
};

enum class MouseButton { Left, Right, Center };

struct InputEvent {
    enum class Type {
        LeftDown, LeftUp, RightDown, RightUp, OtherDown, OtherUp,
        Moved, LeftDragged, RightDragged, OtherDragged,
        Scroll, KeyDown, KeyUp,
    };
    Type type = Type::Moved;
    uint64_t flags = 0;
    // Pointer events: position in frame coordinates. Scroll: the position of the previous pointer
    // event.
    int x = 0, y = 0;
    // Button events.
    MouseButton button = MouseButton::Left;
    int64_t clickState = 0;
    // Scroll: lines, +1 up / left.
    int scrollVertical = 0, scrollHorizontal = 0;
    // Key events: the virtual key code of the tables, the text typed (UTF-8, may be empty) and the
    // X11 keysym that produces the key (what an X server needs).
    uint16_t keyCode = 0;
    std::string text;
    uint32_t keysym = 0;

    bool operator==(const InputEvent&) const = default;
};

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void post(const InputEvent& event) = 0;
    // The viewer's input has ended (after releaseAll's events): let go of whatever is still held and
    // undo temporary changes.
    virtual void inputEnded() {}
};

class InputInjector {
public:
    // The sink must outlive the injector. uptimeSeconds is the clock of click counting.
    InputInjector(InputSink& sink, InputSettings settings = {}, std::function<double()> uptimeSeconds = {});

    // mask: bit 0 left, 1 middle, 2 right, 3-6 wheel up, down, left, right.
    void pointer(uint8_t mask, int x, int y);
    void key(uint32_t keysym, bool down);
    // Lets go of held buttons (where they are) and of Shift, Control, Alt and Super, then tells the sink.
    void releaseAll();

private:
    void pointerLocked(uint8_t mask, int x, int y);
    void keyLocked(uint32_t keysym, bool down);
    void click(MouseButton button, bool down, int x, int y);
    void post(InputEvent event);

    // Calls from several viewers' threads never overlap: each runs to its end under this lock.
    std::mutex mutex_;
    InputSink& sink_;
    InputSettings settings_;
    std::function<double()> uptime_;

    uint8_t buttons_ = 0;
    int lastX_ = 0, lastY_ = 0;
    uint64_t flags_ = 0;
    double lastDownTime_ = 0;
    int lastDownX_ = 0, lastDownY_ = 0;
    MouseButton lastDownButton_ = MouseButton::Left;
    int64_t clickState_ = 1;
};

} // namespace screenshare
