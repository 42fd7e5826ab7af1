/*
 * RecordingInputSink records every event and every end of input an InputInjector sends. It holds
 * them under one mutex, so the injector's thread and the test's thread can both use it. events()
 * and endings() return copies, and clear() resets both between steps of a test. describe turns an
 * event into one line whose fields depend on its type, so tests compare lists of strings.
 */
#pragma once

// An input sink that keeps every event, for tests of whatever drives an InputInjector.

#include "screenshare/InputInjector.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

class RecordingInputSink : public screenshare::InputSink {
public:
    void post(const screenshare::InputEvent& event) override
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    void inputEnded() override
    {
        std::lock_guard lock(mutex_);
        ++endings_;
    }
    std::vector<screenshare::InputEvent> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int endings()
    {
        std::lock_guard lock(mutex_);
        return endings_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        // The ending count is reset along with the events, so a later check counts only what
        // follows.
        events_.clear();
        endings_ = 0;
    }

private:
    std::mutex mutex_;
    std::vector<screenshare::InputEvent> events_;
    int endings_ = 0;
};

// One line per event, for readable expectations: "LeftDown 10,10 click=1", "KeyDown code=0 text=a".
inline std::string describe(const screenshare::InputEvent& e)
{
    using Type = screenshare::InputEvent::Type;
    // Names are looked up by the type's integer value, so this list must follow the order of
    // InputEvent::Type.
    static const char* names[] = {"LeftDown",    "LeftUp",      "RightDown",    "RightUp", "OtherDown",
                                  "OtherUp",     "Moved",       "LeftDragged",  "RightDragged",
                                  "OtherDragged", "Scroll",     "KeyDown",      "KeyUp"};
    std::string s = names[static_cast<int>(e.type)];
    // 96 bytes holds the longest piece, the scroll line. Its four ints of up to 11 characters each
    // plus labels come to about 52. snprintf cuts anything longer.
    char buf[96];
    switch (e.type) {
    case Type::KeyDown:
    case Type::KeyUp:
        std::snprintf(buf, sizeof buf, " code=%u", e.keyCode);
        s += buf;
        // Text is added only when present, so a key without text reads "KeyDown code=0".
        if (!e.text.empty())
            s += " text=" + e.text;
        break;
    case Type::Scroll:
        std::snprintf(buf, sizeof buf, " %d,%d v=%d h=%d", e.x, e.y, e.scrollVertical, e.scrollHorizontal);
        s += buf;
        break;
    case Type::Moved:
    case Type::LeftDragged:
    case Type::RightDragged:
    case Type::OtherDragged:
        std::snprintf(buf, sizeof buf, " %d,%d", e.x, e.y);
        s += buf;
        break;
    // The remaining types are button presses and releases, shown with position and click count, as
    // in "LeftDown 10,10 click=1".
    default:
        std::snprintf(buf, sizeof buf, " %d,%d click=%lld", e.x, e.y, static_cast<long long>(e.clickState));
        s += buf;
    }
    // Flags appear in hex only when nonzero, which keeps plain events short in expectations.
    if (e.flags) {
        std::snprintf(buf, sizeof buf, " flags=0x%llx", static_cast<unsigned long long>(e.flags));
        s += buf;
    }
    return s;
}

inline std::vector<std::string> describe(const std::vector<screenshare::InputEvent>& events)
{
    std::vector<std::string> lines;
    for (const auto& e : events)
        lines.push_back(describe(e));
    return lines;
}

} // namespace enginetest
