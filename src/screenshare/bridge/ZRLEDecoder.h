#pragma once

// ZRLE input of the RFB client (RFC 6143, 7.7.6): the connection's one inflate stream and the tile
// decoder. Both are bounded by the rectangle they serve, so a hostile service can neither make the
// inflate output grow without end nor write outside the framebuffer.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace screenshare {

// A framebuffer in the engine's frame format: BGRA rows without padding.
struct BGRAView {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// The most bytes the inflated data of a width x height ZRLE rectangle can take: per 64 x 64 tile a
// subencoding byte and a palette of up to 127 CPIXELs, and at most 4 bytes a pixel (a CPIXEL and a
// run-length byte for every run of one).
uint64_t zrleMaxInflatedBytes(int width, int height);

// The one inflate stream of a connection: its state carries over from rectangle to rectangle, and its
// output area (4 MiB at first, doubled when too small) is kept for the next one.
class ZlibInflater {
public:
    static constexpr size_t kInitialOutput = 4 * 1024 * 1024;

    ZlibInflater() = default;
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // Inflates all of data with sync flush; the number of bytes now in output(), or nothing on a zlib
    // error or when more than maxOutput bytes come out.
    std::optional<size_t> inflateAll(const uint8_t* data, size_t length, uint64_t maxOutput);
    const uint8_t* output() const { return zout_; }
    size_t outputCapacity() const { return zoutSize_; }

    bool initialised() const { return zInit_; }
    // Ends the stream; the next inflateAll starts a new one.
    void end();

private:
    bool growOutput(size_t size);

    z_stream zs_{};
    bool zInit_ = false;
    // malloc'd so that growing keeps what was produced and untouched pages cost nothing
    uint8_t* zout_ = nullptr;
    size_t zoutSize_ = 0;
};

// Decodes one rectangle's inflated ZRLE data into fb at (x, y). The rectangle must lie inside fb.
// False when the data ends early, a subencoding is unknown, a run passes the end of its tile or a
// palette run-length index is not below the palette size.
bool decodeZRLE(const uint8_t* data, size_t length, BGRAView fb, int x, int y, int width, int height);

} // namespace screenshare
