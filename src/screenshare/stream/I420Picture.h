#pragma once

// A planar 4:2:0 picture (the encoder's input) and the conversion of tight or strided 32-bit BGRA
// into it, scaling when the sizes differ.

#include <cstdint>
#include <vector>

namespace screenshare {

class I420Picture {
public:
    I420Picture() = default;
    I420Picture(int width, int height) { resize(width, height); }

    void resize(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int chromaWidth() const { return (width_ + 1) / 2; }
    int chromaHeight() const { return (height_ + 1) / 2; }

    std::uint8_t* y() { return data_.data(); }
    std::uint8_t* u() { return data_.data() + lumaSize(); }
    std::uint8_t* v() { return u() + chromaSize(); }
    const std::uint8_t* y() const { return data_.data(); }
    const std::uint8_t* u() const { return data_.data() + lumaSize(); }
    const std::uint8_t* v() const { return u() + chromaSize(); }
    int strideY() const { return width_; }
    int strideUV() const { return chromaWidth(); }

private:
    std::size_t lumaSize() const { return std::size_t(width_) * height_; }
    std::size_t chromaSize() const { return std::size_t(chromaWidth()) * chromaHeight(); }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> data_;
};

// Converts BGRA pixels (blue, green, red, alpha in memory) of srcWidth x srcHeight into `out` at
// out's size, scaling with box filtering when the sizes differ. `scratch` keeps the full-size
// intermediate between calls so a steady stream allocates nothing per frame.
void convertBgraToI420(const std::uint8_t* bgra, int srcWidth, int srcHeight, int srcStride, I420Picture& out,
                       I420Picture& scratch);

} // namespace screenshare
