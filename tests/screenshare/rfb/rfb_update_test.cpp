// Framebuffer updates: which rectangles go out, the bytes of pixels in the viewer's format, the
// ZRLE stream decoded as a viewer would, and chunked writing that leaves the wire unchanged.
#include "EngineFakes.h"

#include "screenshare/EngineLog.h"
#include "screenshare/Socket.h"
#include "screenshare/rfb/PixelFormat.h"
#include "screenshare/rfb/RFBUpdateEncoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace screenshare;
using namespace std::chrono_literals;

namespace {
// Pixels are stored as B, G, R, A bytes, and every alpha is set to 0xFF.
FramePtr solidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = b;
        bytes[i + 1] = g;
        bytes[i + 2] = r;
        bytes[i + 3] = 0xFF;
    }
    return makeFrame(w, h, std::move(bytes));
}

// The fixed seed gives the same frame on each run. Every byte is random, alpha included, so tiles
// are never solid and the data barely compresses.
FramePtr noiseFrame(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return makeFrame(w, h, std::move(bytes));
}

// Works on a copy, so the source frame that several cases share stays unchanged; the alpha byte is
// kept as it was.
FramePtr withPixel(const FramePtr& frame, int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> bytes = frame->bgra;
    uint8_t* p = bytes.data() + (static_cast<size_t>(y) * frame->width + x) * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    return makeFrame(frame->width, frame->height, std::move(bytes));
}

// Gathers every byte the encoder writes and counts the writer calls. The lambda captures this, so
// the Capture must outlive the send that uses its writer.
struct Capture {
    std::vector<uint8_t> bytes;
    int writes = 0;
    // Always reports success, so these sends fail only if the encoder itself fails.
    RFBUpdateEncoder::Writer writer()
    {
        return [this](const uint8_t* d, size_t n) {
            bytes.insert(bytes.end(), d, d + n);
            ++writes;
            return true;
        };
    }
};

// chunk caps the bytes handed to one writer call, as the large-update test shows. The last
// argument is the statistics period, which the stats test sets to 0 ms.
RFBUpdateEncoder encoder(size_t chunk = 4u << 20) { return RFBUpdateEncoder(64, chunk, 5000ms); }

// Decodes the server's updates the way a viewer does: one inflate stream for the connection, tiles
// of 64x64 inside each rectangle, solid and raw subencodings with 3-byte CPIXELs (server format).
class ZrleViewer {
public:
    // inflateInit runs once per viewer, so one zlib stream spans all updates, as ZRLE requires.
    // The viewer keeps 3 bytes per pixel.
    ZrleViewer(int w, int h) : width_(w), height_(h), pixels_(static_cast<size_t>(w) * h * 3, 0) { inflateInit(&z_); }
    ~ZrleViewer() { inflateEnd(&z_); }

    // Each rectangle has a 12-byte header plus a 4-byte zlib length, hence the 16 bytes skipped. A
    // failing ASSERT returns from apply early.
    void apply(const std::vector<uint8_t>& update)
    {
        ASSERT_GE(update.size(), 4u);
        size_t at = 4;
        for (int n = getBE16(&update[2]); n > 0; --n) {
            int x = getBE16(&update[at]), y = getBE16(&update[at + 2]);
            int w = getBE16(&update[at + 4]), h = getBE16(&update[at + 6]);
            // 16 is the RFB encoding number for ZRLE; any other encoding fails the test.
            ASSERT_EQ(static_cast<int32_t>(getBE32(&update[at + 8])), 16);
            uint32_t length = getBE32(&update[at + 12]);
            at += 16;
            std::vector<uint8_t> data = inflateSome(&update[at], length);
            at += length;
            size_t p = 0;
            // Tiles go row by row and shrink at the right and bottom edges. A 150-wide rectangle,
            // for example, splits into tiles 64, 64 and 22 wide.
            for (int ty = y; ty < y + h; ty += 64)
                for (int tx = x; tx < x + w; tx += 64) {
                    int tw = std::min(64, x + w - tx), th = std::min(64, y + h - ty);
                    // Subencoding 0 is raw (one CPIXEL per pixel) and 1 is solid (a single
                    // CPIXEL). Anything else, such as palette or RLE, fails the test.
                    uint8_t sub = data.at(p++);
                    ASSERT_TRUE(sub == 0 || sub == 1);
                    for (int yy = ty; yy < ty + th; ++yy)
                        for (int xx = tx; xx < tx + tw; ++xx) {
                            // A solid tile copies the same 3 bytes at p into every pixel; a raw
                            // tile takes the pixel's offset within the tile.
                            std::copy_n(&data.at(sub == 1 ? p : p + 3 * size_t((yy - ty) * tw + (xx - tx))), 3,
                                        &pixels_[(size_t(yy) * width_ + xx) * 3]);
                        }
                    p += sub == 1 ? 3 : size_t(tw) * th * 3;
                }
            // Each rectangle must use up its inflated data exactly, and the whole update must be
            // consumed by the last rectangle.
            ASSERT_EQ(p, data.size());
        }
        ASSERT_EQ(at, update.size());
    }

    // Only B, G and R are compared, because the server-format CPIXEL is those three bytes and
    // alpha never reaches the viewer.
    bool shows(const Frame& frame) const
    {
        for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i)
            if (!std::equal(&pixels_[i * 3], &pixels_[i * 3] + 3, &frame.bgra[i * 4]))
                return false;
        return true;
    }

private:
    // The output buffer holds 1 << 22 = 4194304 bytes, far more than the 150x100x3 = 45000 bytes
    // of the largest frame decoded here. The expectations require that the encoder flushed, so
    // that all input decodes without waiting for more.
    std::vector<uint8_t> inflateSome(const uint8_t* in, size_t n)
    {
        std::vector<uint8_t> out(1 << 22);
        z_.next_in = const_cast<uint8_t*>(in);
        z_.avail_in = static_cast<uInt>(n);
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z_, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(z_.avail_in, 0u);
        out.resize(out.size() - z_.avail_out);
        return out;
    }

    int width_, height_;
    std::vector<uint8_t> pixels_;
    // Zero-initialised so zalloc, zfree and opaque are null before inflateInit, which makes zlib
    // use its default allocator.
    z_stream z_{};
};
} // namespace

TEST(RfbUpdate, ChangedTilesBecomeRectanglesPerRun)
{
    struct Case {
        const char* name;
        FramePtr before, after;
        std::vector<UpdateRect> expected;
    };
    // In a 100x70 frame the tile columns start at 0 and 64 (the second 36 wide) and the tile rows
    // at 0 and 64 (the second 6 high).
    FramePtr grey100 = solidFrame(100, 70, 9, 9, 9), grey200 = solidFrame(200, 64, 9, 9, 9);
    // In a 200-wide frame the tiles start at 0, 64, 128 and 192 (the last 8 wide). Pixels 5,5 and
    // 130,63 change tiles 0 and 2, which are not adjacent, so two rectangles result. Changes at x
    // 64, 128 and 199 touch tiles 1 to 3, which merge into one run of 64 + 64 + 8 = 136.
    Case cases[] = {
        {"one corner pixel", grey100, withPixel(grey100, 99, 69, 1, 2, 3), {{64, 64, 36, 6}}},
        {"tiles 0 and 2 of 4", grey200, withPixel(withPixel(grey200, 5, 5, 1, 1, 1), 130, 63, 1, 1, 1),
         {{0, 0, 64, 64}, {128, 0, 64, 64}}},
        {"tiles 1 to 3 in one run", grey200, withPixel(withPixel(withPixel(grey200, 64, 0, 1, 1, 1), 128, 0, 1, 1, 1), 199, 0, 1, 1, 1),
         {{64, 0, 136, 64}}},
        {"nothing changed", grey100, solidFrame(100, 70, 9, 9, 9), {}},
        {"alpha alone counts as a change of the tile", grey100, [&] {
             std::vector<uint8_t> b = grey100->bgra;
             b[3] = 0;
             return makeFrame(100, 70, b);
         }(), {{0, 0, 64, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RFBUpdateEncoder e = encoder();
        Capture sink;
        // Sending the before frame gives the encoder something to compare against; changedRects
        // with false then reports only the tiles that differ from it.
        e.send(c.before, e.changedRects(*c.before, true), false, PixelConverter(PixelFormat::server()), sink.writer());
        EXPECT_EQ(e.changedRects(*c.after, false), c.expected);
    }

    RFBUpdateEncoder e = encoder();
    FramePtr big = solidFrame(130, 130, 1, 2, 3);
    // Bands are 64 rows: 0-63, 64-127 and 128-129. Every tile in a band changed, so each band
    // becomes one full-width run.
    EXPECT_EQ(e.changedRects(*big, false), (std::vector<UpdateRect>{{0, 0, 130, 64}, {0, 64, 130, 64}, {0, 128, 130, 2}}))
        << "nothing sent yet: full";
}

TEST(RfbUpdate, PixelBytesInTheViewersFormat)
{
    auto format = [](uint8_t bpp, uint8_t depth, bool bigEndian, uint16_t max, uint8_t r, uint8_t g, uint8_t b) {
        PixelFormat f;
        f.bitsPerPixel = bpp;
        f.depth = depth;
        f.bigEndian = bigEndian;
        f.redMax = f.greenMax = f.blueMax = max;
        f.redShift = r;
        f.greenShift = g;
        f.blueShift = b;
        return f;
    };
    // Red 255 becomes 31 << 11 = 0xF800, sent big-endian as F8 00. For grey 128, red 128·31/255 ≈
    // 15.6 rounds to 16, green 128·63/255 ≈ 31.6 rounds to 32, and blue gives 16. That yields
    // 0x8000 | 0x400 | 0x10 = 0x8410.
    PixelFormat rgb565 = format(16, 16, true, 0, 11, 5, 0);
    rgb565.redMax = 31;
    rgb565.greenMax = 63;
    rgb565.blueMax = 31;
    // For grey 128, red and green 128·7/255 ≈ 3.5 round to 4, and blue 128·3/255 ≈ 1.5 rounds to
    // 2. That gives 4 + (4 << 3) + (2 << 6) = 164 = 0xA4.
    PixelFormat bgr233 = format(8, 8, false, 0, 0, 3, 6);
    bgr233.redMax = 7;
    bgr233.greenMax = 7;
    bgr233.blueMax = 3;
    const uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 255}, grey[4] = {128, 128, 128, 255};
    struct Case {
        const char* name;
        PixelFormat format;
        const uint8_t* bgra;
        std::vector<uint8_t> pixel, cpixel;
    };
    // With depth 24 at 32 bits the CPIXEL keeps the three bytes holding colour. With shifts 16, 8,
    // 0 big-endian the pixel is 00 FF 00 00 and the last three bytes are kept. With shifts 24, 16,
    // 8 little-endian the pixel is 00 00 00 FF and the first byte is dropped.
    Case cases[] = {
        {"red, server shifts", PixelFormat::server(), red, {0, 0, 0xFF, 0}, {0, 0, 0xFF}},
        {"red, shifts 0 8 16", format(32, 24, false, 255, 0, 8, 16), red, {0xFF, 0, 0, 0}, {0xFF, 0, 0}},
        {"blue, server shifts (Raw)", PixelFormat::server(), blue, {0xFF, 0, 0, 0}, {0xFF, 0, 0}},
        {"red, big-endian, low bytes", format(32, 24, true, 255, 16, 8, 0), red, {0, 0xFF, 0, 0}, {0xFF, 0, 0}},
        {"red, little-endian, high bytes", format(32, 24, false, 255, 24, 16, 8), red, {0, 0, 0, 0xFF}, {0, 0, 0xFF}},
        {"depth 32 keeps 4-byte CPIXELs", format(32, 32, false, 255, 16, 8, 0), red, {0, 0, 0xFF, 0}, {0, 0, 0xFF, 0}},
        {"shift 32 contributes nothing", format(32, 24, false, 255, 32, 8, 0), red, {0, 0, 0, 0}, {0, 0, 0}},
        {"RGB565 big-endian", rgb565, red, {0xF8, 0x00}, {0xF8, 0x00}},
        // Mid-tones are rounded to the nearest level, not cut down (that would give 0x7BEF and 0x5B).
        {"grey 128, RGB565 big-endian", rgb565, grey, {0x84, 0x10}, {0x84, 0x10}},
        {"BGR233", bgr233, red, {0x07}, {0x07}},
        {"grey 128, BGR233", bgr233, grey, {0xA4}, {0xA4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelConverter converter(c.format);
        // Buffer sizes come from the converter, so a wrong byte count also shows up as a mismatch
        // below.
        std::vector<uint8_t> pixel(converter.bytesPerPixel()), cpixel(converter.bytesPerCPixel());
        converter.writePixel(pixel.data(), c.bgra);
        converter.writeCPixel(cpixel.data(), c.bgra);
        EXPECT_EQ(pixel, c.pixel);
        EXPECT_EQ(cpixel, c.cpixel);
    }
}

TEST(RfbUpdate, RawUpdateBytes)
{
    RFBUpdateEncoder e = encoder();
    Capture sink;
    FramePtr frame = solidFrame(2, 1, 255, 0, 0);
    ASSERT_TRUE(e.send(frame, e.changedRects(*frame, true), false, PixelConverter(PixelFormat::server()), sink.writer()));
    // Message type 0 and a padding byte, then a count of 1, then x 0, y 0, w 2, h 1 and encoding 0
    // (Raw), then two server-format blue pixels of four bytes each: 24 bytes in all.
    std::vector<uint8_t> expected = {0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0,
                                     0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(sink.writes, 1);
}

TEST(RfbUpdate, ZrleSolidTileIsTwoBytesBeforeCompression)
{
    RFBUpdateEncoder e = encoder();
    Capture sink;
    std::vector<uint8_t> bytes = solidFrame(64, 64, 0, 0, 255)->bgra;
    // Byte 7 is the alpha of the second pixel. The tile still encodes as solid because CPIXELs
    // carry no alpha.
    bytes[7] = 0x00; // a pixel that differs only in alpha
    FramePtr frame = makeFrame(64, 64, bytes);
    ASSERT_TRUE(e.send(frame, e.changedRects(*frame, true), true, PixelConverter(PixelFormat::server()), sink.writer()));
    // After the 4-byte message header and the 12-byte rectangle header, the zlib length sits at
    // offset 16 and the data starts at 20.
    uint32_t length = getBE32(&sink.bytes[16]);
    z_stream z{};
    inflateInit(&z);
    uint8_t out[16];
    z.next_in = &sink.bytes[20];
    z.avail_in = length;
    z.next_out = out;
    z.avail_out = sizeof out;
    ASSERT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
    // Subencoding 1 (solid) followed by the 3-byte CPIXEL B, G, R = 0, 0, 255.
    EXPECT_EQ(std::vector<uint8_t>(out, out + (sizeof out - z.avail_out)), (std::vector<uint8_t>{1, 0, 0, 0xFF}));
    inflateEnd(&z);
}

TEST(RfbUpdate, ZrleStreamCarriesOverTwoUpdates)
{
    RFBUpdateEncoder e = encoder();
    PixelConverter server(PixelFormat::server());
    FramePtr first = noiseFrame(150, 100, 1);
    // Mostly solid areas with a noisy patch, changed in one tile for the second update.
    std::vector<uint8_t> base = solidFrame(150, 100, 10, 20, 30)->bgra;
    // Copies the first 40 noise pixels (160 bytes) into the top row, so tile 0,0 is sent raw while
    // the rest are solid.
    std::copy_n(first->bgra.begin(), 40 * 4, base.begin());
    FramePtr a = makeFrame(150, 100, base);
    // Pixel 70,10 falls in tile 64,0 (full size) and 149,99 in tile 128,64, which is 150-128 = 22
    // wide and 100-64 = 36 high.
    FramePtr b = withPixel(withPixel(a, 149, 99, 1, 2, 3), 70, 10, 4, 5, 6);

    ZrleViewer viewer(150, 100);
    Capture one, two;
    // The first frame has no earlier frame to compare with, so false still yields the full frame.
    ASSERT_TRUE(e.send(a, e.changedRects(*a, false), true, server, one.writer()));
    viewer.apply(one.bytes);
    auto rects = e.changedRects(*b, false);
    EXPECT_EQ(rects, (std::vector<UpdateRect>{{64, 0, 64, 64}, {128, 64, 22, 36}}));
    ASSERT_TRUE(e.send(b, rects, true, server, two.writer()));
    // This decodes only if the encoder kept its deflate state from the first update, because the
    // viewer's inflate stream continues from there.
    viewer.apply(two.bytes);
    EXPECT_TRUE(viewer.shows(*b));
}

TEST(RfbUpdate, LargeUpdateIsTheSameBytesInOneWriteOrSeveral)
{
    // 1500·1000·4 = 6,000,000 Raw bytes, or 1500·1000·3 = 4,500,000 ZRLE CPIXEL bytes. Either one
    // exceeds the 4 MiB chunk.
    FramePtr frame = noiseFrame(1500, 1000, 7); // 6 MB of Raw pixels, 4.5 MB of incompressible ZRLE
    PixelConverter server(PixelFormat::server());
    for (bool zrle : {false, true}) {
        SCOPED_TRACE(zrle ? "ZRLE" : "Raw");
        RFBUpdateEncoder chunked = encoder(), whole = encoder(SIZE_MAX);
        Capture a, b;
        ASSERT_TRUE(chunked.send(frame, chunked.changedRects(*frame, true), zrle, server, a.writer()));
        ASSERT_TRUE(whole.send(frame, whole.changedRects(*frame, true), zrle, server, b.writer()));
        EXPECT_GT(a.writes, 1);
        EXPECT_EQ(b.writes, 1);
        EXPECT_EQ(a.bytes, b.bytes);
    }
}

TEST(RfbUpdate, FailedWriteIsReported)
{
    RFBUpdateEncoder e = encoder();
    FramePtr frame = solidFrame(10, 10, 1, 2, 3);
    // A writer that returns false must make send return false.
    EXPECT_FALSE(e.send(frame, e.changedRects(*frame, true), false, PixelConverter(PixelFormat::server()),
                        [](const uint8_t*, size_t) { return false; }));
}

TEST(RfbUpdate, StatisticsAreLoggedOncePerPeriod)
{
    enginetest::LogCapture log;
    // The 0 ms period makes the first update close a period, so exactly one line is logged.
    RFBUpdateEncoder e(64, 4u << 20, 0ms); // every update closes a period
    Capture sink;
    FramePtr frame = solidFrame(130, 70, 1, 2, 3);
    e.send(frame, e.changedRects(*frame, true), false, PixelConverter(PixelFormat::server()), sink.writer());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // 2 bands; 16 + 2 x 12 header bytes and 130 x 70 x 4 pixel bytes = 36440 bytes = 35 KB.
    EXPECT_EQ(lines[0].rfind("OrvySupport stats: 1 updates, 2 rects, 35 KB, avg ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" ms encode+send, zrle=0"), std::string::npos) << lines[0];
}
