/*
 * Tests H264Encoder on I420 pictures converted from BGRA: the structure of key frames and inter
 * frames, the ten-second key-frame rule, bitrate changes made at run time, and the helper that
 * rewrites length-prefixed units into start-code form. Two encoders given identical input show the
 * effect of a lower rate.
 */
#include "EngineFakes.h"

#include "screenshare/stream/H264Encoder.h"

#include <gtest/gtest.h>

using namespace screenshare;

namespace {

// NAL unit types in the order they appear after each 4-byte start code.
std::vector<int> nalTypes(const Bytes& annexB)
{
    std::vector<int> types;
    // Only 4-byte start codes are matched. The i + 4 bound makes sure the header byte after the
    // code exists, and its low five bits give the unit type.
    for (std::size_t i = 0; i + 4 < annexB.size(); ++i)
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 0 && annexB[i + 3] == 1)
            types.push_back(annexB[i + 4] & 0x1F);
    return types;
}

// A moving gradient so every frame differs from the last.
I420Picture pattern(int width, int height, int frame)
{
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &bgra[(std::size_t(y) * width + x) * 4];
            // Adding the frame number to two channels makes each frame differ from the one before.
            p[0] = std::uint8_t(x * 2 + frame * 7);
            p[1] = std::uint8_t(y * 3);
            p[2] = std::uint8_t((x ^ y) + frame);
            p[3] = 255;
        }
    I420Picture picture(width, height), scratch;
    convertBgraToI420(bgra.data(), width, height, width * 4, picture, scratch);
    return picture;
}

// Random pixels: more detail than any bitrate here can carry, so the rate decides the size.
I420Picture noise(int width, int height, unsigned seed)
{
    const auto frame = enginetest::noiseFrame(width, height, seed);
    I420Picture picture(width, height), scratch;
    convertBgraToI420(frame->bgra.data(), width, height, width * 4, picture, scratch);
    return picture;
}

// Standard H.264 NAL unit types: 7 is SPS, 8 is PPS, 5 is an IDR slice and 1 is a non-IDR slice.
constexpr int kSps = 7, kPps = 8, kIdr = 5, kSlice = 1;

} // namespace

TEST(H264Encoder, KeyFramesCarryMainProfileParameterSetsFirst)
{
    auto encoder = H264Encoder::create({320, 240, 30, 1000});
    ASSERT_TRUE(encoder);

    auto first = encoder->encode(pattern(320, 240, 0), 0, false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->key);
    ASSERT_GE(first->annexB.size(), 6u);
    EXPECT_EQ(Bytes(first->annexB.begin(), first->annexB.begin() + 4), (Bytes{0, 0, 0, 1}));
    auto types = nalTypes(first->annexB);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], kSps);
    EXPECT_EQ(types[1], kPps);
    EXPECT_EQ(types.back(), kIdr);
    // Byte 5 is the first byte after the SPS header byte, which holds profile_idc; 77 is the Main
    // profile.
    EXPECT_EQ(first->annexB[5], 77) << "profile_idc must be Main";

    auto second = encoder->encode(pattern(320, 240, 1), 33'000, false);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->key);
    EXPECT_EQ(nalTypes(second->annexB).front(), kSlice);

    // The last argument forces a key frame, which starts again with an SPS.
    auto forced = encoder->encode(pattern(320, 240, 2), 66'000, true);
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->key);
    EXPECT_EQ(nalTypes(forced->annexB).front(), kSps);

    // A picture of another size is refused, not encoded.
    EXPECT_FALSE(encoder->encode(pattern(160, 120, 3), 99'000, false));
}

TEST(H264Encoder, KeyFrameAtLeastEveryTenSecondsAndBitrateChangesAtRunTime)
{
    auto encoder = H264Encoder::create({64, 48, 5, 3000});
    ASSERT_TRUE(encoder);
    // The first frame at 1,000,000 is a key frame. 10,999,999 is one short of 10,000,000 later, so
    // it is not a key frame, while 11,000,000 reaches that point and is one.
    ASSERT_TRUE(encoder->encode(pattern(64, 48, 0), 1'000'000, false)->key);
    EXPECT_FALSE(encoder->encode(pattern(64, 48, 1), 10'999'999, false)->key);
    EXPECT_TRUE(encoder->setBitrate(500));
    EXPECT_EQ(encoder->config().kbps, 500);
    EXPECT_TRUE(encoder->encode(pattern(64, 48, 2), 11'000'000, false)->key);
}

TEST(H264Encoder, LengthPrefixedUnitsBecomeStartCodes)
{
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    // Each unit starts with a 4-byte big-endian length. Decoding stops at a zero length, at a unit
    // that runs past the end, or at a partial length field, and keeps what was read before.
    const Case cases[] = {
        {"two units", {0, 0, 0, 2, 0x67, 0x4D, 0, 0, 0, 1, 0x68}, {0, 0, 0, 1, 0x67, 0x4D, 0, 0, 0, 1, 0x68}},
        {"zero length stops", {0, 0, 0, 1, 0x68, 0, 0, 0, 0, 0, 0, 0, 1, 0x65}, {0, 0, 0, 1, 0x68}},
        {"unit past the end stops", {0, 0, 0, 1, 0x68, 0, 0, 0, 9, 0x65}, {0, 0, 0, 1, 0x68}},
        {"partial length field stops", {0, 0, 0, 1, 0x68, 0, 0}, {0, 0, 0, 1, 0x68}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthPrefixedToAnnexB(c.in), c.out) << c.name;
    // The second argument sets a 2-byte length field: 0, 2 is a length of 2, so the two bytes that
    // follow make one unit.
    EXPECT_EQ(lengthPrefixedToAnnexB(Bytes{0, 2, 0x41, 0x42}, 2), (Bytes{0, 0, 0, 1, 0x41, 0x42}));
}

TEST(H264Encoder, ALowerBitrateSetAtRunTimeGivesASmallerStream)
{
    // Two encoders made alike; one is told a lower rate before the same thirty frames.
    auto kept = H264Encoder::create({320, 240, 30, 4000});
    auto lowered = H264Encoder::create({320, 240, 30, 4000});
    ASSERT_TRUE(kept && lowered);
    ASSERT_TRUE(lowered->setBitrate(500));
    std::size_t keptBytes = 0, loweredBytes = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const auto picture = noise(320, 240, unsigned(frame));
        const std::uint64_t pts = std::uint64_t(frame) * 33'333;
        keptBytes += kept->encode(picture, pts, false)->annexB.size();
        loweredBytes += lowered->encode(picture, pts, false)->annexB.size();
    }
    // One second of frames: about 500 kbit against 4000, allowing for the first key frame.
    EXPECT_LT(loweredBytes * 3, keptBytes) << loweredBytes << " bytes against " << keptBytes;
}
