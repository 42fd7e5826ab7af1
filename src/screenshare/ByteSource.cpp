#include "screenshare/ByteSource.h"

#include <cstring>

namespace screenshare {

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

bool BufferByteSource::discard(uint64_t n)
{
    if (n > remaining()) {
        pos_ = bytes_.size();
        return false;
    }
    pos_ += static_cast<size_t>(n);
    return true;
}

} // namespace screenshare
