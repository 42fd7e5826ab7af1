#pragma once

// One-shot reads of the X display for the platform layer: the primary output as a frame (thumbnails,
// the ticket screenshot) and the probe that stands for the screen-recording permission.

#include "screenshare/Frame.h"

#include <string>

namespace screenshare::x11 {

// The primary output's pixels now (empty display name: DISPLAY), with the pointer drawn in when
// asked. nullptr when the display cannot be opened or read.
FramePtr grabPrimaryOutput(const std::string& displayName = {}, bool withCursor = false);

// True when a read of the root window works on that display.
bool canCaptureScreen(const std::string& displayName = {});

} // namespace screenshare::x11
