/*
 * Opens a short-lived display connection for each call, either to read the primary output once
 * into a frame (optionally with the pointer blended in) or to probe whether a 1x1 read of the root
 * window succeeds. Each call owns its XDisplay, so the connection closes when the call returns.
 */
#include "screenshare/x11/DisplayGrab.h"

#include "screenshare/x11/XDisplay.h"

#include <cstdlib>

namespace screenshare::x11 {

FramePtr grabPrimaryOutput(const std::string& displayName, bool withCursor)
{
    std::string error;
    auto display = XDisplay::open(displayName, error);
    if (!display || !display->hasBgrxPixels())
        return nullptr;
    Rect area = display->primaryOutput();
    std::vector<uint8_t> pixels;
    // One read: a shared-memory segment would cost more to set up than it saves.
    ImageGrabber grabber(*display, false);
    if (!grabber.grab(area, pixels))
        return nullptr;
    if (withCursor)
        if (auto cursor = currentCursor(*display))
            drawCursor(*cursor, area, pixels);
    // The frame takes ownership of the grabbed pixels, which the grabber has already made opaque
    // BGRA.
    return makeFrame(area.width, area.height, std::move(pixels));
}

bool canCaptureScreen(const std::string& displayName)
{
    std::string error;
    auto display = XDisplay::open(displayName, error);
    if (!display)
        return false;
    xcb_connection_t* c = display->connection();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display->root(), 0, 0, 1, 1, ~0u), nullptr);
    std::free(reply);
    return reply != nullptr;
}

} // namespace screenshare::x11
