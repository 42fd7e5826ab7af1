// ZRLE decoding beyond what the session tests cover: tile order and partial tiles, the packed-palette
// bit widths, and the inflate bound.

#include "ScriptedRfbService.h"

#include "screenshare/bridge/ZRLEDecoder.h"

#include <gtest/gtest.h>

using namespace bridgetest;
using screenshare::BGRAView;

namespace {

uint32_t pixel(const Bytes& fb, int width, int x, int y)
{
    uint32_t px;
    std::memcpy(&px, fb.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return px;
}

TEST(ZRLEDecoder, TilesRunRowMajorWithNarrowerLastColumnAndRow)
{
    // 130 x 70 at (1, 2) is 3 x 2 tiles: widths 64, 64, 2 and heights 64, 6. Each tile solid in its index.
    Bytes data;
    for (uint8_t i = 0; i < 6; ++i)
        append(data, {1, i, 0, 0});
    Bytes fb(140 * 80 * 4);
    ASSERT_TRUE(screenshare::decodeZRLE(data.data(), data.size(), BGRAView{fb.data(), 140, 80}, 1, 2, 130, 70));
    EXPECT_EQ(pixel(fb, 140, 0, 0), 0u);
    EXPECT_EQ(pixel(fb, 140, 1, 2), 0xFF000000u);
    EXPECT_EQ(pixel(fb, 140, 65, 2), 0xFF000001u);
    EXPECT_EQ(pixel(fb, 140, 130, 65), 0xFF000002u);
    EXPECT_EQ(pixel(fb, 140, 1, 66), 0xFF000003u);
    EXPECT_EQ(pixel(fb, 140, 130, 71), 0xFF000005u);
    EXPECT_EQ(pixel(fb, 140, 131, 71), 0u);
    EXPECT_EQ(pixel(fb, 140, 130, 72), 0u);
    // One tile short: the data ends early.
    EXPECT_FALSE(screenshare::decodeZRLE(data.data(), data.size() - 4, BGRAView{fb.data(), 140, 80}, 1, 2, 130, 70));
    // A rectangle reaching past the framebuffer is refused before anything is written.
    EXPECT_FALSE(screenshare::decodeZRLE(data.data(), data.size(), BGRAView{fb.data(), 130, 70}, 1, 2, 130, 70));
}

TEST(ZRLEDecoder, PackedPaletteBitWidths)
{
    struct Case {
        int colours;
        Bytes rows; // one byte per row for a 5 x 2 tile (rows padded to whole bytes)
        std::vector<int> indices;
    };
    // 2 colours: 1 bit; 5 to 16: 4 bits (a row of 5 pixels takes 3 bytes then)
    const std::vector<Case> cases = {
        {2, {0b10110000, 0b01001000}, {1, 0, 1, 1, 0, 0, 1, 0, 0, 1}},
        {16, {0xF0, 0x12, 0x30, 0x45, 0x67, 0x80}, {15, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        Bytes data = {uint8_t(c.colours)};
        for (int i = 0; i < c.colours; ++i)
            append(data, {uint8_t(i), 0, 0});
        append(data, c.rows);
        Bytes fb(5 * 2 * 4);
        ASSERT_TRUE(screenshare::decodeZRLE(data.data(), data.size(), BGRAView{fb.data(), 5, 2}, 0, 0, 5, 2));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(pixel(fb, 5, i % 5, i / 5), 0xFF000000u | uint32_t(c.indices[size_t(i)])) << i;
    }
}

TEST(ZRLEDecoder, InflateIsBoundedByTheRectangleAndKeepsItsStream)
{
    Deflater deflate;
    screenshare::ZlibInflater inflater;
    const uint64_t bound = screenshare::zrleMaxInflatedBytes(64, 64);
    EXPECT_EQ(bound, 382u + 64 * 64 * 4);
    // Exactly the bound is fine, one byte more is not; the stream carries over between calls.
    Bytes exact(bound, 1);
    Bytes exactData = deflate(exact);
    auto produced = inflater.inflateAll(exactData.data(), exactData.size(), bound);
    ASSERT_TRUE(produced.has_value());
    EXPECT_EQ(*produced, bound);
    Bytes small = deflate({1, 2, 3});
    produced = inflater.inflateAll(small.data(), small.size(), bound);
    ASSERT_EQ(produced, std::optional<size_t>(3));
    EXPECT_EQ(Bytes(inflater.output(), inflater.output() + 3), (Bytes{1, 2, 3}));
    Bytes over = deflate(Bytes(bound + 1, 1));
    EXPECT_FALSE(inflater.inflateAll(over.data(), over.size(), bound).has_value());
    // Growing past the first 4 MiB area: a 1024 x 1024 rectangle's worth.
    screenshare::ZlibInflater fresh;
    Deflater other;
    Bytes big = other.repeated(Bytes(1 << 20, 2), 5);
    produced = fresh.inflateAll(big.data(), big.size(), screenshare::zrleMaxInflatedBytes(1024, 1024) + 5 * (1 << 20));
    ASSERT_EQ(produced, std::optional<size_t>(5u << 20));
    EXPECT_GE(fresh.outputCapacity(), 5u << 20);
    EXPECT_EQ(fresh.output()[(5 << 20) - 1], 2);
}

} // namespace
