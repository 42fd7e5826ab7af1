#pragma once

// The X11 building blocks shared by the capture, the one-shot grab and the input sink: a connection
// with the extensions the engine uses, the primary output's area, pixel reads of the root window
// (MIT-SHM when it works, plain GetImage otherwise) and the pointer image.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screenshare::x11 {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class XDisplay {
public:
    // Empty name: the DISPLAY environment variable. On failure: nullptr and a reason in error.
    static std::unique_ptr<XDisplay> open(const std::string& name, std::string& error);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }

    bool hasRandr() const { return randr_; }
    bool hasXFixes() const { return xfixes_; }
    bool hasShm() const { return shm_; }
    // First event code of RandR (for screen-change events), when present.
    uint8_t randrEventBase() const { return randrEventBase_; }

    // The primary RandR output's area of the root window; the first lit output when none is primary;
    // the whole root window without RandR.
    Rect primaryOutput();
    // True when the root window's pixels are 32-bit little-endian x,R,G,B words (bytes B, G, R, x),
    // the one layout the engine reads.
    bool hasBgrxPixels() const;

private:
    XDisplay() = default;
    std::optional<Rect> crtcArea(uint32_t output);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    bool randr_ = false, xfixes_ = false, shm_ = false;
    uint8_t randrEventBase_ = 0;
};

// Reads areas of the root window as tight BGRA frames (alpha set to 255).
class ImageGrabber {
public:
    ImageGrabber(XDisplay& display, bool tryShm);
    ~ImageGrabber();
    ImageGrabber(const ImageGrabber&) = delete;
    ImageGrabber& operator=(const ImageGrabber&) = delete;

    bool grab(const Rect& area, std::vector<uint8_t>& out);
    bool usingShm() const { return useShm_; }

private:
    bool grabShm(const Rect& area, std::vector<uint8_t>& out);
    bool grabPlain(const Rect& area, std::vector<uint8_t>& out);
    bool ensureSegment(size_t bytes);
    void releaseSegment();

    XDisplay& display_;
    bool useShm_;
    uint32_t segment_ = 0; // xcb shm segment id, 0 when none
    int shmId_ = -1;
    uint8_t* shmData_ = nullptr;
    size_t shmSize_ = 0;
};

// The pointer's image and where it lies on the root window (premultiplied ARGB words).
struct CursorImage {
    int x = 0, y = 0; // top left of the image on the root window
    int width = 0, height = 0;
    uint32_t serial = 0;
    std::vector<uint32_t> argb;
};

std::optional<CursorImage> currentCursor(XDisplay& display);
// Blends the pointer into a frame showing `area` of the root window.
void drawCursor(const CursorImage& cursor, const Rect& area, std::vector<uint8_t>& bgra);

} // namespace screenshare::x11
