#pragma once

// RFB pixel formats (RFC 6143, 7.4) and the conversion of the engine's BGRA pixels into a viewer's
// true-colour format: 8, 16 or 32 bits per pixel, either byte order, any maxima and shifts, and the
// 3-byte CPIXEL of ZRLE where the RFC allows it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace screenshare {

struct PixelFormat {
    uint8_t bitsPerPixel = 32;
    uint8_t depth = 24;
    bool bigEndian = false;
    bool trueColour = true;
    uint16_t redMax = 255, greenMax = 255, blueMax = 255;
    uint8_t redShift = 16, greenShift = 8, blueShift = 0;

    // The server's own format: 32-bit little-endian words 0x00RRGGBB, byte for byte the frame's B, G, R.
    static PixelFormat server() { return {}; }
    // Parses the 16 bytes of a pixel format as they travel on the wire.
    static PixelFormat fromWire(const uint8_t* bytes);
    void toWire(uint8_t* bytes) const;

    // True-colour with 8, 16 or 32 bits per pixel: what the encoder can produce.
    bool supported() const;
    bool operator==(const PixelFormat&) const = default;
};

// Turns B, G, R bytes into pixel bytes of one format. Built once per format change.
class PixelConverter {
public:
    explicit PixelConverter(const PixelFormat& format);

    const PixelFormat& format() const { return format_; }
    size_t bytesPerPixel() const { return bytesPerPixel_; }
    // Bytes of a ZRLE CPIXEL: 3 where RFC 6143 allows it, else bytesPerPixel.
    size_t bytesPerCPixel() const { return cpixelBytes_; }
    // True when the format is the server's own, so pixels can be copied byte for byte.
    bool isServerFormat() const { return identity_; }

    uint32_t value(const uint8_t* bgra) const { return red_[bgra[2]] | green_[bgra[1]] | blue_[bgra[0]]; }
    // Writes one PIXEL (bytesPerPixel bytes) and returns the position after it.
    uint8_t* writePixel(uint8_t* out, const uint8_t* bgra) const;
    // Writes one CPIXEL (bytesPerCPixel bytes) and returns the position after it.
    uint8_t* writeCPixel(uint8_t* out, const uint8_t* bgra) const;

private:
    PixelFormat format_;
    size_t bytesPerPixel_;
    size_t cpixelBytes_;
    size_t cpixelOffset_; // where the CPIXEL's bytes start within the 4-byte PIXEL
    bool identity_;
    std::array<uint32_t, 256> red_{}, green_{}, blue_{};
};

} // namespace screenshare
