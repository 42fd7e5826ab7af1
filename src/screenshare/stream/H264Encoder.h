#pragma once

// The stream's H.264 encoder on libx264: Main profile, real time (no lookahead, no B-frames, sliced
// threads), a key frame at least every 300 frames or 10 s, the bitrate capped at 1.5 times the
// average over any second, bitrate changes at run time and forced key frames. Output is Annex-B with
// 4-byte start codes; key frames begin with the sequence and picture parameter sets.

#include "screenshare/stream/I420Picture.h"
#include "screenshare/stream/StreamRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct x264_t;

namespace screenshare {

struct H264Config {
    int width = 0;
    int height = 0;
    int fps = 30;
    int kbps = 3000;
};

struct EncodedFrame {
    bool key = false;
    Bytes annexB;
};

class H264Encoder {
public:
    static constexpr int kMaxKeyInterval = 300;              // frames
    static constexpr std::uint64_t kMaxKeyIntervalMicros = 10'000'000;

    // Nothing when x264 refuses the configuration; `error` then says why.
    static std::unique_ptr<H264Encoder> create(const H264Config& config, std::string* error = nullptr);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    const H264Config& config() const { return config_; }

    // Average bitrate kbps, at most 1.5 times that in any one second. False when x264 refuses it.
    bool setBitrate(int kbps);

    // Encodes one picture of the configured size. A forced frame, the first frame and any frame
    // 10 s or more after the last key frame is an IDR frame. Nothing when x264 fails or holds the
    // frame back (it does not in this configuration).
    std::optional<EncodedFrame> encode(const I420Picture& picture, std::uint64_t ptsMicros, bool forceKey);

private:
    H264Encoder(x264_t* encoder, const H264Config& config);

    x264_t* encoder_;
    H264Config config_;
    std::int64_t frameIndex_ = 0;
    std::optional<std::uint64_t> lastKeyMicros_;
};

// Length-prefixed NAL units (big-endian lengths of lengthSize bytes) to Annex-B with 4-byte start
// codes. The walk stops at a zero length, a unit running past the end, or a partial length field.
Bytes lengthPrefixedToAnnexB(ByteView units, int lengthSize = 4);

} // namespace screenshare
