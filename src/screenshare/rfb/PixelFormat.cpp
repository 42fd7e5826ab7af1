#include "screenshare/rfb/PixelFormat.h"

#include "screenshare/Socket.h"

#include <cstring>

namespace screenshare {

PixelFormat PixelFormat::fromWire(const uint8_t* b)
{
    PixelFormat f;
    f.bitsPerPixel = b[0];
    f.depth = b[1];
    f.bigEndian = b[2] != 0;
    f.trueColour = b[3] != 0;
    f.redMax = getBE16(b + 4);
    f.greenMax = getBE16(b + 6);
    f.blueMax = getBE16(b + 8);
    f.redShift = b[10];
    f.greenShift = b[11];
    f.blueShift = b[12];
    return f;
}

void PixelFormat::toWire(uint8_t* b) const
{
    std::memset(b, 0, 16);
    b[0] = bitsPerPixel;
    b[1] = depth;
    b[2] = bigEndian;
    b[3] = trueColour;
    putBE16(b + 4, redMax);
    putBE16(b + 6, greenMax);
    putBE16(b + 8, blueMax);
    b[10] = redShift;
    b[11] = greenShift;
    b[12] = blueShift;
}

bool PixelFormat::supported() const
{
    return trueColour && (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 32);
}

namespace {
// Scales an 8-bit intensity to 0..max and places it; a shift of 32 or more contributes nothing.
void buildTable(std::array<uint32_t, 256>& table, uint16_t max, uint8_t shift)
{
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t scaled = max == 255 ? v : (v * max + 127) / 255;
        table[v] = shift >= 32 ? 0 : static_cast<uint32_t>(uint64_t(scaled) << shift);
    }
}

uint32_t colourBits(uint16_t max, uint8_t shift) { return shift >= 32 ? 0 : static_cast<uint32_t>(uint64_t(max) << shift); }
} // namespace

PixelConverter::PixelConverter(const PixelFormat& format)
    : format_(format.supported() ? format : [&] {
          // Palette or odd sizes: keep 32-bit pixels placed by the viewer's shifts.
          PixelFormat f = format;
          f.bitsPerPixel = 32;
          f.trueColour = true;
          return f;
      }())
{
    bytesPerPixel_ = format_.bitsPerPixel / 8;
    buildTable(red_, format_.redMax, format_.redShift);
    buildTable(green_, format_.greenMax, format_.greenShift);
    buildTable(blue_, format_.blueMax, format_.blueShift);
    identity_ = format_ == PixelFormat::server();

    // RFC 6143, 7.7.6: a CPIXEL is 3 bytes when the pixel has 32 bits, the depth is 24 or less and
    // every colour bit lies in the three least (or the three most) significant bytes.
    uint32_t used = colourBits(format_.redMax, format_.redShift) | colourBits(format_.greenMax, format_.greenShift)
                    | colourBits(format_.blueMax, format_.blueShift);
    cpixelBytes_ = bytesPerPixel_;
    cpixelOffset_ = 0;
    if (format_.bitsPerPixel == 32 && format_.depth <= 24 && format_.trueColour) {
        bool fitsLow = (used & 0xFF000000u) == 0, fitsHigh = (used & 0xFFu) == 0;
        if (fitsLow || fitsHigh) {
            cpixelBytes_ = 3;
            // Within the PIXEL as written: little-endian puts the low bytes first, big-endian last.
            cpixelOffset_ = (fitsLow != format_.bigEndian) ? 0 : 1;
        }
    }
}

uint8_t* PixelConverter::writePixel(uint8_t* out, const uint8_t* bgra) const
{
    uint32_t v = value(bgra);
    switch (bytesPerPixel_) {
    case 1: *out = static_cast<uint8_t>(v); return out + 1;
    case 2:
        if (format_.bigEndian) {
            out[0] = uint8_t(v >> 8);
            out[1] = uint8_t(v);
        } else {
            out[0] = uint8_t(v);
            out[1] = uint8_t(v >> 8);
        }
        return out + 2;
    default:
        if (format_.bigEndian)
            putBE32(out, v);
        else {
            out[0] = uint8_t(v);
            out[1] = uint8_t(v >> 8);
            out[2] = uint8_t(v >> 16);
            out[3] = uint8_t(v >> 24);
        }
        return out + 4;
    }
}

uint8_t* PixelConverter::writeCPixel(uint8_t* out, const uint8_t* bgra) const
{
    if (cpixelBytes_ != 3)
        return writePixel(out, bgra);
    if (identity_) {
        out[0] = bgra[0];
        out[1] = bgra[1];
        out[2] = bgra[2];
        return out + 3;
    }
    uint8_t pixel[4];
    writePixel(pixel, bgra);
    std::memcpy(out, pixel + cpixelOffset_, 3);
    return out + 3;
}

} // namespace screenshare
