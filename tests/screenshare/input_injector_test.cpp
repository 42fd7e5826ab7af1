// The injector's pointer and key rules as one table: each case drives a fresh injector from a known
// start (pointer at 10,10, clock at 100 s) and lists the events the sink must see.
#include "RecordingInputSink.h"

#include "screenshare/InputInjector.h"

#include <gtest/gtest.h>

using namespace screenshare;
using enginetest::describe;

namespace {
// A scripted action for one case; kind decides which of the three ints are read and the rest stay
// zero.
struct Step {
    enum Kind { Pointer, Key, ReleaseAll, Wait } kind;
    // Key leaves c at zero and uses b only as a 1 or 0 for pressed or released; Wait uses a alone,
    // and ReleaseAll reads none of them.
    int a = 0, b = 0, c = 0; // Pointer: mask, x, y; Key: keysym, down; Wait: milliseconds
};
Step P(int mask, int x, int y) { return {Step::Pointer, mask, x, y}; }
// The keysym is stored in an int and cast back to uint32_t when replayed, so values such as
// 0x1200000 come back unchanged.
Step Down(uint32_t sym) { return {Step::Key, static_cast<int>(sym), 1}; }
Step Up(uint32_t sym) { return {Step::Key, static_cast<int>(sym), 0}; }
Step Release() { return {Step::ReleaseAll}; }
Step Wait(int ms) { return {Step::Wait, ms}; }

// name feeds SCOPED_TRACE so a failure names its case; expected holds the describe() strings in
// the order the sink must receive them.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

// What releaseAll posts when nothing is held: eight key-ups without flags, in this fixed order;
// the second test counts the same eight events.
const std::vector<std::string> eightKeyUps = {"KeyUp code=56", "KeyUp code=60", "KeyUp code=59", "KeyUp code=62",
                                               "KeyUp code=58", "KeyUp code=61", "KeyUp code=55", "KeyUp code=54"};

// a is taken by value so it can be appended to and returned; this lets the last case write its
// expected list in two parts.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The button-mask bits here are 1 left, 2 middle, 4 right, 8 and 16 for vertical wheel +1 and -1,
// and 32 and 64 for horizontal wheel +1 and -1. In the click case, 12,13 is 2 and 3 px from 10,10,
// close enough to count up, and a fourth press stays at 3. In the restart case, the press at 15,10
// (5 px away) and the right button (4) both start again at click 1.
const Case cases[] = {
    {"press and release in place: no moves, click 1", {P(1, 10, 10), P(0, 10, 10)},
     {"LeftDown 10,10 click=1", "LeftUp 10,10 click=1"}},
    {"clicks count up to 3 within interval and slop",
     {P(1, 10, 10), P(0, 10, 10), P(1, 12, 13), P(0, 12, 13), P(1, 12, 13), P(0, 12, 13), P(1, 12, 13)},
     {"LeftDown 10,10 click=1", "LeftUp 10,10 click=1", "LeftDown 12,13 click=2", "LeftDragged 12,13",
      "LeftUp 12,13 click=2", "LeftDown 12,13 click=3", "LeftUp 12,13 click=3", "LeftDown 12,13 click=3"}},
    {"click count restarts after the interval, far away or with another button",
     {P(1, 10, 10), P(0, 10, 10), Wait(401), P(1, 10, 10), P(0, 10, 10), P(1, 15, 10), P(0, 15, 10),
      P(4, 15, 10)},
     {"LeftDown 10,10 click=1", "LeftUp 10,10 click=1", "LeftDown 10,10 click=1", "LeftUp 10,10 click=1",
      "LeftDown 15,10 click=1", "LeftDragged 15,10", "LeftUp 15,10 click=1", "RightDown 15,10 click=1"}},
    {"wheel in place scrolls at the stored position without a move", {P(8, 10, 10)}, {"Scroll 10,10 v=1 h=0"}},
    {"wheel with a new position moves, then scrolls where the pointer was",
     {P(8, 20, 30), P(16 | 32 | 64, 20, 30)},
     {"Moved 20,30", "Scroll 10,10 v=1 h=0", "Scroll 20,30 v=-1 h=0", "Scroll 20,30 v=0 h=1",
      "Scroll 20,30 v=0 h=-1"}},
    {"middle button drags as other", {P(2, 10, 10), P(2, 11, 12), P(0, 11, 12)},
     {"OtherDown 10,10 click=1", "OtherDragged 11,12", "OtherUp 11,12 click=1"}},
    {"left wins over right while dragging, buttons in left-middle-right order", {P(7, 10, 10), P(5, 11, 10)},
     {"LeftDown 10,10 click=1", "OtherDown 10,10 click=1", "RightDown 10,10 click=1", "OtherUp 11,10 click=1",
      "LeftDragged 11,10"}},
    {"letters carry text; Shift is a flag", {Down('a'), Down(0xFFE1), Down('A'), Up(0xFFE1)},
     {"KeyDown code=0 text=a", "KeyDown code=56 flags=0x20000", "KeyDown code=0 text=A flags=0x20000",
      "KeyUp code=56"}},
    {"Control turns letters into bare key codes", {Down(0xFFE3), Down('c'), Down('C'), Up(0xFFE3), Down('c')},
     {"KeyDown code=59 flags=0x40000", "KeyDown code=8 flags=0x40000", "KeyDown code=8 flags=0x40000",
      "KeyUp code=59", "KeyDown code=8 text=c"}},
    {"non-ASCII characters as text with key code 0", {Down(0xE9), Down(0x10020AC), Down(0x100212A)},
     {"KeyDown code=0 text=\xC3\xA9", "KeyDown code=0 text=\xE2\x82\xAC", "KeyDown code=40 text=\xE2\x84\xAA"}},
    {"specials map to their codes", {Down(0xFF0D), Up(0xFF51), Down(0x20)},
     {"KeyDown code=36", "KeyUp code=123", "KeyDown code=49"}},
    {"invalid code points post nothing (unless a shortcut modifier is held)",
     {Down(0x100D800), Down(0x1200000), Down(0xFFE9), Down(0x100D800)},
     {"KeyDown code=58 flags=0x80000", "KeyDown code=49 flags=0x80000"}},
    {"key up of a modifier that is not held", {Up(0xFFE3)}, {"KeyUp code=59"}},
    {"release all with nothing held: eight key-ups", {Release()}, eightKeyUps},
    {"release all lets go of held buttons where they are (no move), then of the modifiers",
     {Down(0xFFE4), P(5, 40, 50), Release()},
     concat({"KeyDown code=62 flags=0x40000", "LeftDown 40,50 click=1 flags=0x40000",
             "RightDown 40,50 click=1 flags=0x40000", "LeftDragged 40,50 flags=0x40000",
             "LeftUp 40,50 click=1 flags=0x40000", "RightUp 40,50 click=1 flags=0x40000",
             "KeyUp code=56 flags=0x40000", "KeyUp code=60 flags=0x40000"},
            {"KeyUp code=59", "KeyUp code=62", "KeyUp code=58", "KeyUp code=61", "KeyUp code=55", "KeyUp code=54"})},
};
} // namespace

TEST(InputInjector, PointerAndKeyRules)
{
    // Each case builds a new sink, clock and injector, so click counts, held buttons and modifiers
    // never carry over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::RecordingInputSink sink;
        // The injector reads this variable through the lambda by reference, so a Wait step that
        // advances it changes the time seen by later presses.
        double clock = 100.0;
        // Default settings; the restart case relies on 401 ms being longer than their click
        // interval.
        InputInjector injector(sink, InputSettings{}, [&] { return clock; });
        // Sets the known start position at 10,10. The sink is then cleared, so whatever this call
        // posted is not part of any expected list.
        injector.pointer(0, 10, 10);
        sink.clear();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Pointer: injector.pointer(static_cast<uint8_t>(s.a), s.b, s.c); break;
            case Step::Key: injector.key(static_cast<uint32_t>(s.a), s.b != 0); break;
            case Step::ReleaseAll: injector.releaseAll(); break;
            // Steps are in milliseconds and the clock is in seconds, so Wait(401) adds 0.401.
            case Step::Wait: clock += s.a / 1000.0; break;
            }
        }
        // Comparing whole vectors checks count and order, not just presence.
        EXPECT_EQ(describe(sink.events()), c.expected);
    }
}

// Here the injector is built without a clock or settings. With nothing held it posts the eight
// key-ups, and endings() shows the sink was told exactly once.
TEST(InputInjector, ReleaseAllTellsTheSinkAfterItsEvents)
{
    enginetest::RecordingInputSink sink;
    InputInjector injector(sink);
    injector.releaseAll();
    EXPECT_EQ(sink.events().size(), 8u);
    EXPECT_EQ(sink.endings(), 1);
}
