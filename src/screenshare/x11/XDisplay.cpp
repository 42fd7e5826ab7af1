/*
 * Wraps an xcb connection with the extension checks the capture needs, and reads the root window
 * as BGRA. open connects, selects the screen that xcb reported, and records which of RandR 1.3+,
 * XFixes 2+ and MIT-SHM answered their version queries; later calls consult these flags.
 * primaryOutput tries the primary output's CRTC, then any output with a lit CRTC, then the whole
 * screen. ImageGrabber tries a reusable MIT-SHM segment and switches to plain GetImage for good
 * after one SHM failure. currentCursor and drawCursor fetch the pointer and blend it over a frame.
 */
#include "screenshare/x11/XDisplay.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace screenshare::x11 {

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

bool extensionPresent(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    // A null result and present=0 both mean the server lacks the extension.
    return data && data->present;
}

void setOpaque(uint8_t* bgra, size_t pixels)
{
    // Writes 0xFF into byte 3 of each 4-byte pixel, the unused x byte of BGRX, so frames are
    // opaque; for example, 2 pixels touch bytes 3 and 7.
    for (size_t i = 0; i < pixels; ++i)
        bgra[i * 4 + 3] = 0xFF;
}
} // namespace

std::unique_ptr<XDisplay> XDisplay::open(const std::string& name, std::string& error)
{
    int screenNumber = 0;
    // A null name makes xcb use DISPLAY; screenNumber receives the screen part of the display
    // name.
    xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        const char* fromEnvironment = std::getenv("DISPLAY");
        // With an empty name, the message shows DISPLAY's value so the log names the display that
        // was actually tried.
        error = "cannot open display \"" + (name.empty() && fromEnvironment ? std::string(fromEnvironment) : name) + "\"";
        return nullptr;
    }
    std::unique_ptr<XDisplay> display(new XDisplay);
    display->connection_ = c;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Walks the roots to the requested screen, stopping early if the setup lists fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    display->screen_ = it.data;

    if (extensionPresent(c, &xcb_randr_id)) {
        auto version = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // Accepts 1.3 or later: 1.5 or 2.0 pass, 1.2 fails. primaryOutput uses the primary-output
        // and current-resources requests of RandR 1.3.
        display->randr_ = version && (version->major_version > 1 || version->minor_version >= 3);
        display->randrEventBase_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    }
    if (extensionPresent(c, &xcb_xfixes_id)) {
        auto version = reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        // Only XFixes 2 or later counts as present.
        display->xfixes_ = version && version->major_version >= 2;
    }
    if (extensionPresent(c, &xcb_shm_id)) {
        auto version = reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        // Any version reply counts here; whether a segment actually attaches is learned at the
        // first SHM grab.
        display->shm_ = version != nullptr;
    }
    return display;
}

XDisplay::~XDisplay() { xcb_disconnect(connection_); }

bool XDisplay::hasBgrxPixels() const
{
    // Only little-endian images are accepted, so that a 32-bit word 0x00RRGGBB lies in memory as
    // B, G, R, x.
    if (xcb_get_setup(connection_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool bpp32 = false;
    // The last pixmap format with the root depth decides; for example, depth 24 stored at 32 bits
    // per pixel passes.
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(connection_)); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen_->root_depth)
            bpp32 = f.data->bits_per_pixel == 32;
    if (!bpp32)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen_->root_visual)
                return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
        }
    }
    return false;
}

std::optional<Rect> XDisplay::crtcArea(uint32_t output)
{
    auto info = reply(xcb_randr_get_output_info_reply(
        connection_, xcb_randr_get_output_info(connection_, output, XCB_CURRENT_TIME), nullptr));
    // An output without a CRTC is off or disconnected.
    if (!info || info->crtc == XCB_NONE)
        return std::nullopt;
    auto crtc = reply(xcb_randr_get_crtc_info_reply(
        connection_, xcb_randr_get_crtc_info(connection_, info->crtc, XCB_CURRENT_TIME), nullptr));
    // A CRTC of zero size is disabled.
    if (!crtc || crtc->width == 0 || crtc->height == 0)
        return std::nullopt;
    return Rect{crtc->x, crtc->y, crtc->width, crtc->height};
}

Rect XDisplay::primaryOutput()
{
    Rect whole{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    if (!randr_)
        return whole;
    auto primary = reply(xcb_randr_get_output_primary_reply(
        connection_, xcb_randr_get_output_primary(connection_, root()), nullptr));
    // For example, a primary output lit at 1920,0 with 1280x1024 gives that rectangle, not the
    // full 3200-pixel-wide screen.
    if (primary && primary->output != XCB_NONE)
        if (auto area = crtcArea(primary->output))
            return *area;
    auto resources = reply(xcb_randr_get_screen_resources_current_reply(
        connection_, xcb_randr_get_screen_resources_current(connection_, root()), nullptr));
    if (resources) {
        xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        // With no usable primary output, the first output with a lit CRTC wins, in the server's
        // order.
        for (int i = 0; i < count; ++i)
            if (auto area = crtcArea(outputs[i]))
                return *area;
    }
    return whole;
}

// useShm_ is false from the start when the server lacks MIT-SHM, so grab goes straight to plain
// reads.
ImageGrabber::ImageGrabber(XDisplay& display, bool tryShm) : display_(display), useShm_(tryShm && display.hasShm()) {}

ImageGrabber::~ImageGrabber() { releaseSegment(); }

void ImageGrabber::releaseSegment()
{
    if (segment_ != 0) {
        // The server side is detached and flushed first, so the request is sent before the local
        // mapping goes.
        xcb_shm_detach(display_.connection(), segment_);
        xcb_flush(display_.connection());
        segment_ = 0;
    }
    if (shmData_) {
        ::shmdt(shmData_);
        shmData_ = nullptr;
    }
    shmSize_ = 0;
}

bool ImageGrabber::ensureSegment(size_t bytes)
{
    // An existing segment is reused whenever it is large enough, even if the area has shrunk; only
    // growth allocates a new one.
    if (segment_ != 0 && shmSize_ >= bytes)
        return true;
    releaseSegment();
    // A private segment, readable and writable only by this user.
    int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* data = ::shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t* c = display_.connection();
    uint32_t segment = xcb_generate_id(c);
    // A checked request, waited for synchronously: a server that cannot attach the segment reports
    // an error here.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<uint32_t>(id), 0));
    // Marked for removal at once: it goes away when both sides have detached, even after a crash.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        ::shmdt(data);
        return false;
    }
    segment_ = segment;
    shmId_ = id;
    shmData_ = static_cast<uint8_t*>(data);
    shmSize_ = bytes;
    return true;
}

bool ImageGrabber::grab(const Rect& area, std::vector<uint8_t>& out)
{
    // Empty or negative areas are refused before any request is sent.
    if (area.width <= 0 || area.height <= 0)
        return false;
    if (useShm_) {
        if (grabShm(area, out))
            return true;
        // A server on another host, or one that refuses the segment: plain requests from now on.
        releaseSegment();
        useShm_ = false;
    }
    return grabPlain(area, out);
}

bool ImageGrabber::grabShm(const Rect& area, std::vector<uint8_t>& out)
{
    // 4 bytes per pixel; for example, 1920x1080 needs 8,294,400 bytes.
    size_t bytes = static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4;
    if (!ensureSegment(bytes))
        return false;
    xcb_connection_t* c = display_.connection();
    auto r = reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, display_.root(), static_cast<int16_t>(area.x), static_cast<int16_t>(area.y),
                          static_cast<uint16_t>(area.width), static_cast<uint16_t>(area.height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        nullptr));
    // The reply's size is what the server wrote into the segment; anything short of a full frame
    // is refused.
    if (!r || r->size < bytes)
        return false;
    // Copied out, because the next grab overwrites the segment.
    out.assign(shmData_, shmData_ + bytes);
    setOpaque(out.data(), bytes / 4);
    return true;
}

bool ImageGrabber::grabPlain(const Rect& area, std::vector<uint8_t>& out)
{
    size_t bytes = static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4;
    xcb_connection_t* c = display_.connection();
    auto r = reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.root(), static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        nullptr));
    // Reply data shorter than width*height*4 is refused, for example during a size change.
    if (!r || static_cast<size_t>(xcb_get_image_data_length(r.get())) < bytes)
        return false;
    const uint8_t* data = xcb_get_image_data(r.get());
    out.assign(data, data + bytes);
    setOpaque(out.data(), bytes / 4);
    return true;
}

std::optional<CursorImage> currentCursor(XDisplay& display)
{
    if (!display.hasXFixes())
        return std::nullopt;
    xcb_connection_t* c = display.connection();
    auto r = reply(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!r)
        return std::nullopt;
    CursorImage cursor;
    // Subtracting the hotspot turns the pointer position into the image's top-left corner; for
    // example, a pointer at 100,50 with hotspot 4,4 gives 96,46.
    cursor.x = r->x - r->xhot;
    cursor.y = r->y - r->yhot;
    cursor.width = r->width;
    cursor.height = r->height;
    cursor.serial = r->cursor_serial;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    int count = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
    // A pixel array shorter than width*height is refused, so that drawCursor's indexing stays
    // within argb.
    if (count < cursor.width * cursor.height)
        return std::nullopt;
    cursor.argb.assign(pixels, pixels + count);
    return cursor;
}

void drawCursor(const CursorImage& cursor, const Rect& area, std::vector<uint8_t>& bgra)
{
    // The cursor position is made relative to the frame; the loop bounds clip rows and columns
    // that fall outside it.
    int left = cursor.x - area.x, top = cursor.y - area.y;
    // Starting at -top skips rows above the frame; for example, top=-3 starts at row 3.
    for (int row = std::max(0, -top); row < cursor.height && top + row < area.height; ++row) {
        for (int col = std::max(0, -left); col < cursor.width && left + col < area.width; ++col) {
            uint32_t p = cursor.argb[static_cast<size_t>(row * cursor.width + col)];
            unsigned alpha = p >> 24;
            // Fully transparent pixels leave the frame untouched.
            if (alpha == 0)
                continue;
            uint8_t* d = bgra.data() + (static_cast<size_t>(top + row) * static_cast<size_t>(area.width)
                                        + static_cast<size_t>(left + col)) * 4;
            // Premultiplied source over the frame.
            unsigned keep = 255 - alpha;
            // The source is premultiplied, so it is added as is; for example, alpha 128 keeps
            // 127/255 of a destination of 200, giving 99, plus the source channel.
            d[0] = static_cast<uint8_t>((p & 0xFF) + d[0] * keep / 255);
            d[1] = static_cast<uint8_t>(((p >> 8) & 0xFF) + d[1] * keep / 255);
            // Byte 3 is left alone, so the frame stays opaque.
            d[2] = static_cast<uint8_t>(((p >> 16) & 0xFF) + d[2] * keep / 255);
        }
    }
}

} // namespace screenshare::x11
