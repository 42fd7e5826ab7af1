// The ZRLE tile decoder on inflated data. The first five bytes place a rectangle inside a small
// framebuffer (so every tile shape, partial tiles included, is reachable); the rest is the data.
#include "screenshare/bridge/ZRLEDecoder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int fbWidth = 1 + data[0] % 160;
    const int fbHeight = 1 + data[1] % 160;
    const int x = data[2] % fbWidth;
    const int y = data[3] % fbHeight;
    const int width = 1 + data[4] % (fbWidth - x);
    const int height = 1 + (data[4] >> 4) % (fbHeight - y);
    std::vector<uint8_t> pixels(size_t(fbWidth) * fbHeight * 4);
    screenshare::decodeZRLE(data + 5, size - 5, {pixels.data(), fbWidth, fbHeight}, x, y, width, height);
    return 0;
}
