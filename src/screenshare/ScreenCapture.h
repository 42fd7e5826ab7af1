#pragma once

// Display capture as the servers see it. The X11 layer (screenshare/x11) implements it; tests use
// fakes that deliver frames by hand.

#include "screenshare/Frame.h"

#include <functional>

namespace screenshare {

class ScreenCapture {
public:
    using FrameHandler = std::function<void(FramePtr)>;

    virtual ~ScreenCapture() = default;

    // Receives every frame, one call at a time, on the capture's own queue. Set it before start().
    virtual void setOnFrame(FrameHandler handler) = 0;
    // Begins capturing unless a capture runs or is starting; returns at once. The first frame comes
    // as soon as the capture runs; later ones only when the picture changed.
    virtual void start() = 0;
    // Ends a running or starting capture; returns at once. start() may follow immediately.
    virtual void stop() = 0;
};

} // namespace screenshare
