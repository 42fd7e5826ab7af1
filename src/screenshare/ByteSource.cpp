/*
 * Reads from a byte source. The base discard drains bytes through readExactly in fixed chunks.
 * BufferSource serves a span by moving an offset, and on any shortfall it jumps to the end so that
 * later reads fail too.
 */
#include "screenshare/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace screenshare {

bool ByteSource::discard(std::uint64_t n)
{
    std::uint8_t chunk[16384];
    while (n > 0) {
        // Example: n = 40000 reads 16384, then 16384, then 7232 bytes; bytes already read stay
        // consumed if a later chunk fails.
        auto step = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof chunk));
        if (!readExactly(chunk, step))
            return false;
        n -= step;
    }
    return true;
}

bool BufferSource::readExactly(std::uint8_t* out, std::size_t n)
{
    if (n > remaining()) {
        offset_ = bytes_.size();
        return false;
    }
    // memcpy is skipped for zero bytes, where an empty span's data pointer may be null.
    if (n > 0)
        std::memcpy(out, bytes_.data() + offset_, n);
    offset_ += n;
    return true;
}

bool BufferSource::discard(std::uint64_t n)
{
    if (n > remaining()) {
        offset_ = bytes_.size();
        return false;
    }
    offset_ += static_cast<std::size_t>(n);
    return true;
}

} // namespace screenshare
