#pragma once

// The stream's size, rate and bitrate rules: the encoded size from the source size and the scale,
// the limits a viewer's settings are held to, and the bitrate adaptation driven by the worst viewer's
// backlog. All arithmetic is 64-bit floating point truncated to integers, as viewers and tests expect.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace screenshare {

inline constexpr int kMinKbps = 500;
inline constexpr int kMaxKbps = 8000;
inline constexpr int kInitialKbps = 3000;
inline constexpr double kMinScale = 0.3;
inline constexpr double kMaxScale = 1.0;
inline constexpr int kMinFps = 5;
inline constexpr int kMaxFps = 60;
inline constexpr int kInitialFps = 30;

// One encoded dimension: L x s truncated; below 3 it is 2, otherwise rounded down to even (the
// encoder's 4:2:0 chroma needs even sizes).
int encodedDimension(int source, double scale);

struct EncodedSize {
    int width = 0;
    int height = 0;
};
EncodedSize encodedSize(int sourceWidth, int sourceHeight, double scale);

// What a full-control viewer's settings object asks for, applied to the current values.
struct ViewerWants {
    std::optional<int> kbps; // set when "kbps" was an integer (already clamped)
    double scale = 1.0;
    int fps = kInitialFps;
    bool reconfigure = false; // scale moved by more than 0.01 or the frame rate changed
};
ViewerWants evaluateViewerSettings(const nlohmann::json& settings, double currentScale, int currentFps);

// Bitrate adaptation, at most once every 2 s: a worst backlog of 13 or more lowers the bitrate by
// 30 %, one of 4 or less raises it by 15 %, within kMinKbps .. kMaxKbps.
class BitrateAdaptation {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::duration<double> kInterval{2.0};

    explicit BitrateAdaptation(Clock::time_point created) : lastAdapt_(created) {}

    // The new bitrate when this call changes it; nothing when it is too early or no change is due.
    std::optional<int> adapt(std::uint32_t worst, int kbps, Clock::time_point now);

    // One step of the table, without the interval rule.
    static std::optional<int> nextKbps(std::uint32_t worst, int kbps);

private:
    Clock::time_point lastAdapt_;
};

} // namespace screenshare
