#include "screenshare/bridge/ZRLEDecoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace screenshare {

namespace {

constexpr int kTile = 64;
constexpr int kMaxPalette = 127;

// Sequential reader over the inflated bytes; every read is checked against the end.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool byte(uint8_t& out)
    {
        if (pos_ >= length_)
            return false;
        out = data_[pos_++];
        return true;
    }

    // A CPIXEL (3 bytes: the low bytes of a 32-bit little-endian pixel, B G R) as a BGRA pixel.
    bool cpixel(uint32_t& out)
    {
        if (length_ - pos_ < 3)
            return false;
        uint8_t px[4] = {data_[pos_], data_[pos_ + 1], data_[pos_ + 2], 255};
        std::memcpy(&out, px, 4);
        pos_ += 3;
        return true;
    }

    // 1 plus the bytes that follow while they are 255, the first byte below 255 included.
    bool runLength(uint64_t& out)
    {
        out = 1;
        uint8_t b = 255;
        while (b == 255) {
            if (!byte(b))
                return false;
            out += b;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t length_;
    size_t pos_ = 0;
};

// A tile of the framebuffer addressed by pixel index in row-major order.
struct Tile {
    uint8_t* origin; // top left pixel in the framebuffer
    size_t stride;   // framebuffer bytes per row
    int width;
    int height;

    int pixels() const { return width * height; }
    uint8_t* at(int index) const { return origin + size_t(index / width) * stride + size_t(index % width) * 4; }

    void fill(int from, int count, uint32_t pixel) const
    {
        for (int i = from; i < from + count; ++i)
            std::memcpy(at(i), &pixel, 4);
    }
};

bool readPalette(Cursor& in, int size, std::array<uint32_t, kMaxPalette>& palette)
{
    for (int i = 0; i < size; ++i)
        if (!in.cpixel(palette[i]))
            return false;
    return true;
}

bool decodeTile(Cursor& in, const Tile& tile)
{
    uint8_t sub = 0;
    if (!in.byte(sub))
        return false;
    std::array<uint32_t, kMaxPalette> palette{};
    const int count = tile.pixels();

    if (sub == 0) { // raw
        for (int i = 0; i < count; ++i) {
            uint32_t px;
            if (!in.cpixel(px))
                return false;
            std::memcpy(tile.at(i), &px, 4);
        }
        return true;
    }
    if (sub == 1) { // solid
        uint32_t px;
        if (!in.cpixel(px))
            return false;
        tile.fill(0, count, px);
        return true;
    }
    if (sub <= 16) { // packed palette
        const int size = sub;
        if (!readPalette(in, size, palette))
            return false;
        const int bits = size == 2 ? 1 : size <= 4 ? 2 : 4;
        const uint32_t black = 0xFF000000u; // B G R 0, alpha 255 in memory (little-endian)
        for (int row = 0; row < tile.height; ++row) {
            uint8_t byte = 0;
            int left = 0; // bits not yet used in byte; each row starts on a whole byte
            for (int col = 0; col < tile.width; ++col) {
                if (left == 0) {
                    if (!in.byte(byte))
                        return false;
                    left = 8;
                }
                left -= bits;
                int index = (byte >> left) & ((1 << bits) - 1);
                uint32_t px = index < size ? palette[index] : black;
                std::memcpy(tile.at(row * tile.width + col), &px, 4);
            }
        }
        return true;
    }
    if (sub == 128) { // plain run-length
        int done = 0;
        while (done < count) {
            uint32_t px;
            uint64_t run;
            if (!in.cpixel(px) || !in.runLength(run) || run > uint64_t(count - done))
                return false;
            tile.fill(done, int(run), px);
            done += int(run);
        }
        return true;
    }
    if (sub >= 130) { // palette run-length
        const int size = sub - 128;
        if (!readPalette(in, size, palette))
            return false;
        int done = 0;
        while (done < count) {
            uint8_t entry;
            if (!in.byte(entry))
                return false;
            int index = entry & 127;
            if (index >= size)
                return false;
            uint64_t run = 1;
            if ((entry & 128) && !in.runLength(run))
                return false;
            if (run > uint64_t(count - done))
                return false;
            tile.fill(done, int(run), palette[index]);
            done += int(run);
        }
        return true;
    }
    return false; // 17 to 127 and 129 are not defined
}

} // namespace

uint64_t zrleMaxInflatedBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t tiles = uint64_t((width + kTile - 1) / kTile) * uint64_t((height + kTile - 1) / kTile);
    return tiles * (1 + kMaxPalette * 3) + uint64_t(width) * uint64_t(height) * 4;
}

ZlibInflater::~ZlibInflater()
{
    end();
    std::free(zout_);
}

bool ZlibInflater::growOutput(size_t size)
{
    auto* grown = static_cast<uint8_t*>(std::realloc(zout_, size));
    if (!grown)
        return false;
    zout_ = grown;
    zoutSize_ = size;
    return true;
}

void ZlibInflater::end()
{
    if (zInit_) {
        inflateEnd(&zs_);
        zInit_ = false;
    }
}

std::optional<size_t> ZlibInflater::inflateAll(const uint8_t* data, size_t length, uint64_t maxOutput)
{
    if (!zInit_) {
        zs_ = z_stream{};
        if (inflateInit(&zs_) != Z_OK)
            return std::nullopt;
        zInit_ = true;
    }
    if (!zout_ && !growOutput(kInitialOutput))
        return std::nullopt;

    zs_.next_in = const_cast<Bytef*>(data);
    size_t inputLeft = length;
    size_t produced = 0;
    for (;;) {
        if (produced == zoutSize_) {
            // Doubling stops one byte past the bound: enough to tell "too much" from "exactly right".
            if (zoutSize_ > maxOutput || !growOutput(size_t(std::min<uint64_t>(uint64_t(zoutSize_) * 2, maxOutput + 1))))
                return std::nullopt;
        }
        // zlib counts in 32-bit units; feed very large inputs in slices.
        uInt inStep = uInt(std::min<size_t>(inputLeft, 1u << 30));
        uInt outStep = uInt(std::min<size_t>(zoutSize_ - produced, 1u << 30));
        zs_.avail_in = inStep;
        zs_.next_out = zout_ + produced;
        zs_.avail_out = outStep;
        int rc = inflate(&zs_, Z_SYNC_FLUSH);
        inputLeft -= inStep - zs_.avail_in;
        produced += outStep - zs_.avail_out;
        if (produced > maxOutput)
            return std::nullopt;
        if (rc == Z_STREAM_END)
            return produced;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return std::nullopt;
        if (zs_.avail_out == 0)
            continue; // the output area filled: grow it and go on
        if (inputLeft == 0 || rc == Z_BUF_ERROR)
            return produced;
    }
}

bool decodeZRLE(const uint8_t* data, size_t length, BGRAView fb, int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > fb.width || y + height > fb.height)
        return false;
    Cursor in(data, length);
    const size_t stride = size_t(fb.width) * 4;
    for (int ty = 0; ty < height; ty += kTile) {
        for (int tx = 0; tx < width; tx += kTile) {
            Tile tile{fb.pixels + size_t(y + ty) * stride + size_t(x + tx) * 4, stride, std::min(kTile, width - tx),
                      std::min(kTile, height - ty)};
            if (!decodeTile(in, tile))
                return false;
        }
    }
    return true;
}

} // namespace screenshare
