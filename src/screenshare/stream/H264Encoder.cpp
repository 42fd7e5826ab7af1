#include "screenshare/stream/H264Encoder.h"

// x264.h uses the fixed-width integer types without including their header.
#include <cstdint>
#include <x264.h>

namespace screenshare {

namespace {

void applyRate(x264_param_t& param, int kbps)
{
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = kbps;
    // A VBV of one second at 1.5 times the average rate: at most 1.5 times the average in any second.
    // It must be on from the start, or later bitrate changes through reconfig have no effect.
    param.rc.i_vbv_max_bitrate = static_cast<int>(kbps * 1.5);
    param.rc.i_vbv_buffer_size = static_cast<int>(kbps * 1.5);
}

} // namespace

Bytes lengthPrefixedToAnnexB(ByteView units, int lengthSize)
{
    static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
    Bytes out;
    out.reserve(units.size() + 16);
    std::size_t offset = 0;
    while (units.size() - offset >= std::size_t(lengthSize)) {
        std::size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | units[offset + i];
        offset += lengthSize;
        if (length == 0 || length > units.size() - offset)
            break;
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), units.begin() + offset, units.begin() + offset + length);
        offset += length;
    }
    return out;
}

std::unique_ptr<H264Encoder> H264Encoder::create(const H264Config& config, std::string* error)
{
    auto fail = [error](const char* why) -> std::unique_ptr<H264Encoder> {
        if (error)
            *error = why;
        return nullptr;
    };
    x264_param_t param;
    // superfast, not ultrafast: ultrafast writes Baseline into the SPS whatever profile is asked for.
    // zerolatency: no lookahead, no B-frames, sliced instead of frame threads (no added delay).
    if (x264_param_default_preset(&param, "superfast", "zerolatency") < 0)
        return fail("preset refused");
    param.i_log_level = X264_LOG_NONE;
    param.i_csp = X264_CSP_I420;
    param.i_width = config.width;
    param.i_height = config.height;
    param.i_fps_num = static_cast<std::uint32_t>(config.fps);
    param.i_fps_den = 1;
    param.b_vfr_input = 0;
    param.i_bframe = 0;
    param.i_keyint_max = kMaxKeyInterval;
    param.b_repeat_headers = 1;
    // Length-prefixed output, rewritten to 4-byte start codes: x264's Annex-B mode writes 3-byte
    // start codes in places.
    param.b_annexb = 0;
    applyRate(param, config.kbps);
    if (x264_param_apply_profile(&param, "main") < 0)
        return fail("profile refused");
    x264_t* encoder = x264_encoder_open(&param);
    if (!encoder)
        return fail("x264_encoder_open failed");
    return std::unique_ptr<H264Encoder>(new H264Encoder(encoder, config));
}

H264Encoder::H264Encoder(x264_t* encoder, const H264Config& config) : encoder_(encoder), config_(config) {}

H264Encoder::~H264Encoder()
{
    x264_encoder_close(encoder_);
}

bool H264Encoder::setBitrate(int kbps)
{
    x264_param_t param;
    x264_encoder_parameters(encoder_, &param);
    applyRate(param, kbps);
    if (x264_encoder_reconfig(encoder_, &param) < 0)
        return false;
    config_.kbps = kbps;
    return true;
}

std::optional<EncodedFrame> H264Encoder::encode(const I420Picture& picture, std::uint64_t ptsMicros, bool forceKey)
{
    if (picture.width() != config_.width || picture.height() != config_.height)
        return std::nullopt;
    if (lastKeyMicros_ && ptsMicros >= *lastKeyMicros_ + kMaxKeyIntervalMicros)
        forceKey = true;

    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = const_cast<std::uint8_t*>(picture.y());
    in.img.plane[1] = const_cast<std::uint8_t*>(picture.u());
    in.img.plane[2] = const_cast<std::uint8_t*>(picture.v());
    in.img.i_stride[0] = picture.strideY();
    in.img.i_stride[1] = picture.strideUV();
    in.img.i_stride[2] = picture.strideUV();
    in.i_pts = frameIndex_++;
    in.i_type = forceKey ? X264_TYPE_IDR : X264_TYPE_AUTO;

    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    int size = x264_encoder_encode(encoder_, &nals, &nalCount, &in, &out);
    if (size <= 0 || nalCount <= 0)
        return std::nullopt;

    // x264 guarantees the payloads of one call are contiguous.
    EncodedFrame frame;
    frame.key = out.b_keyframe != 0;
    frame.annexB = lengthPrefixedToAnnexB(ByteView(nals[0].p_payload, static_cast<std::size_t>(size)));
    if (frame.key)
        lastKeyMicros_ = ptsMicros;
    return frame;
}

} // namespace screenshare
