#include "screenshare/stream/StreamRates.h"

#include <algorithm>
#include <cmath>

namespace screenshare {

int encodedDimension(int source, double scale)
{
    auto n = static_cast<long long>(static_cast<double>(source) * scale);
    if (n < 3)
        return 2;
    return static_cast<int>(n & ~1LL);
}

EncodedSize encodedSize(int sourceWidth, int sourceHeight, double scale)
{
    return {encodedDimension(sourceWidth, scale), encodedDimension(sourceHeight, scale)};
}

ViewerWants evaluateViewerSettings(const nlohmann::json& settings, double currentScale, int currentFps)
{
    ViewerWants wants;
    wants.scale = currentScale;
    wants.fps = currentFps;
    if (!settings.is_object())
        return wants;

    if (auto it = settings.find("kbps"); it != settings.end() && it->is_number_integer()) {
        // Compare before narrowing so a huge or negative value cannot wrap into the range.
        if (it->is_number_unsigned())
            wants.kbps = static_cast<int>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMaxKbps));
        else
            wants.kbps = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), kMinKbps, kMaxKbps));
        wants.kbps = std::max(*wants.kbps, kMinKbps);
    }
    if (auto it = settings.find("scale"); it != settings.end() && it->is_number())
        wants.scale = std::clamp(it->get<double>(), kMinScale, kMaxScale);
    if (auto it = settings.find("fps"); it != settings.end() && it->is_number_integer()) {
        if (it->is_number_unsigned())
            wants.fps = static_cast<int>(std::clamp<std::uint64_t>(it->get<std::uint64_t>(), kMinFps, kMaxFps));
        else
            wants.fps = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), kMinFps, kMaxFps));
    }
    wants.reconfigure = std::abs(wants.scale - currentScale) > 0.01 || wants.fps != currentFps;
    return wants;
}

std::optional<int> BitrateAdaptation::nextKbps(std::uint32_t worst, int kbps)
{
    if (worst >= 13 && kbps > kMinKbps)
        return std::max(kMinKbps, static_cast<int>(static_cast<double>(kbps) * 0.7));
    if (worst <= 4 && kbps < kMaxKbps)
        return std::min(kMaxKbps, static_cast<int>(static_cast<double>(kbps) * 1.15));
    return std::nullopt;
}

std::optional<int> BitrateAdaptation::adapt(std::uint32_t worst, int kbps, Clock::time_point now)
{
    if (now - lastAdapt_ <= kInterval)
        return std::nullopt;
    lastAdapt_ = now;
    return nextKbps(worst, kbps);
}

} // namespace screenshare
