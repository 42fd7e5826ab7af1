#include "screenshare/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace orvy {

bool ByteSource::discard(uint64_t n)
{
    uint8_t chunk[16384];
    while (n > 0) {
        size_t step = static_cast<size_t>(std::min<uint64_t>(n, sizeof chunk));
        if (!readExactly(chunk, step))
            return false;
        n -= step;
    }
    return true;
}

bool BufferByteSource::readExactly(uint8_t* dst, size_t n)
{
    if (n > remaining()) {
        pos_ = bytes_.size();
        return false;
    }
    if (n > 0)
        std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
}

} // namespace orvy
