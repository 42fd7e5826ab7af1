#pragma once

// Framebuffer updates for one viewer: the frame is compared with the one last sent in square tiles,
// each run of changed tiles in a band of tiles becomes one rectangle, and all rectangles go out as
// one FramebufferUpdate in Raw or ZRLE (solid and raw tiles; one deflate stream for the life of the
// viewer, level 1, sync flush after each rectangle). The buffer is written out whenever it passes the
// chunk size, so a huge update never sits in memory twice.

#include "screenshare/Frame.h"
#include "screenshare/rfb/PixelFormat.h"

#include <zlib.h>

#include <chrono>
#include <functional>
#include <vector>

namespace screenshare {

struct UpdateRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const UpdateRect&) const = default;
};

class RFBUpdateEncoder {
public:
    // Writes all bytes or returns false.
    using Writer = std::function<bool(const uint8_t* data, size_t n)>;

    RFBUpdateEncoder(int tile, size_t writeChunkBytes, std::chrono::milliseconds statsPeriod);
    ~RFBUpdateEncoder();
    RFBUpdateEncoder(const RFBUpdateEncoder&) = delete;
    RFBUpdateEncoder& operator=(const RFBUpdateEncoder&) = delete;

    // The rectangles to send: every tile when `full` or when nothing of this size was sent yet,
    // otherwise the tiles that differ from the last frame sent. Band by band, left to right.
    std::vector<UpdateRect> changedRects(const Frame& frame, bool full) const;

    // Sends one update of these rectangles (at least one) and makes the frame the last one sent.
    // False when a write failed.
    bool send(const FramePtr& frame, const std::vector<UpdateRect>& rects, bool zrle, const PixelConverter& pixels,
              const Writer& write);

    // The next update will be full (new pixel format or frame size).
    void forgetLastSent() { lastSent_.reset(); }

private:
    void appendRaw(const Frame& frame, const UpdateRect& r, const PixelConverter& pixels);
    void appendZRLE(const Frame& frame, const UpdateRect& r, const PixelConverter& pixels);
    void countStatistics(size_t rects, size_t bytes, std::chrono::steady_clock::time_point started, bool zrle);

    int tile_;
    size_t writeChunkBytes_;
    std::chrono::milliseconds statsPeriod_;
    FramePtr lastSent_;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> tileData_;
    z_stream zstream_{};
    bool zready_ = false;

    long statUpdates_ = 0, statRects_ = 0;
    long long statBytes_ = 0;
    double statEncodeMs_ = 0;
    std::chrono::steady_clock::time_point statSince_ = std::chrono::steady_clock::now();
};

} // namespace screenshare
