#pragma once

// The engine's frame: a width, a height and exactly width x height x 4 bytes of tight BGRA rows
// (top to bottom, no row padding; bytes blue, green, red, alpha; alpha carries no meaning). Frames are
// shared and immutable: the capture makes one per picture, everyone else holds a FramePtr.

#include <cstdint>
#include <memory>
#include <vector>

namespace screenshare {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;

    size_t stride() const { return static_cast<size_t>(width) * 4; }
    const uint8_t* pixel(int x, int y) const { return bgra.data() + static_cast<size_t>(y) * stride() + size_t(x) * 4; }
};

using FramePtr = std::shared_ptr<const Frame>;

// Wraps the bytes (which must hold width x height x 4 of them) in a shared frame.
inline FramePtr makeFrame(int width, int height, std::vector<uint8_t> bgra)
{
    return std::make_shared<const Frame>(Frame{width, height, std::move(bgra)});
}

} // namespace screenshare
