#pragma once

// A test's own client of an Xvfb: paints known pixels on the root window and moves the pointer, so
// captures can be compared with what was drawn.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace enginetest {

class X11TestDisplay {
public:
    explicit X11TestDisplay(const std::string& display)
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
    }
    ~X11TestDisplay() { xcb_disconnect(connection_); }

    bool ok() const { return !xcb_connection_has_error(connection_); }
    xcb_connection_t* connection() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    // The colour of the pattern at (x, y) as B, G, R.
    static void patternAt(int x, int y, uint8_t bgr[3])
    {
        bgr[0] = static_cast<uint8_t>(x * 7);
        bgr[1] = static_cast<uint8_t>(y * 5);
        bgr[2] = static_cast<uint8_t>((x ^ y) * 3);
    }

    // Fills the whole root window with the pattern.
    void paintPattern()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width()) * 4);
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                patternAt(x, y, &pixels[static_cast<size_t>(x) * 4]);
                pixels[static_cast<size_t>(x) * 4 + 3] = 0;
            }
            putRow(0, y, width(), pixels.data());
        }
        sync();
    }

    // Fills a rectangle with one colour (B, G, R), in one request: a capture never sees it half done.
    void fill(int x0, int y0, int w, int h, uint8_t b, uint8_t g, uint8_t r)
    {
        const uint32_t pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t area{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(w),
                                   static_cast<uint16_t>(h)};
        xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &area);
        sync();
    }

    void warpPointer(int x, int y)
    {
        xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                         static_cast<int16_t>(y));
        sync();
    }

    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    void putRow(int x, int y, int w, const uint8_t* bgrx)
    {
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, gc_, static_cast<uint16_t>(w), 1,
                      static_cast<int16_t>(x), static_cast<int16_t>(y), 0, screen_->root_depth,
                      static_cast<uint32_t>(w) * 4, bgrx);
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    xcb_gcontext_t gc_;
};

} // namespace enginetest
