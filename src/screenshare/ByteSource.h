#pragma once

// Where the engine's protocol readers take their bytes from: a socket in the product (SocketByteSource
// in Socket.h), a plain buffer in tests and fuzz targets, so the parsers never need a peer.

#include <cstddef>
#include <cstdint>
#include <span>

namespace screenshare {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Exactly n bytes into out, or false when the source ends or fails first.
    virtual bool readExactly(std::uint8_t* out, std::size_t n) = 0;
    // Reads and drops n bytes through a small fixed buffer: a length announced by the peer never
    // decides how much memory is taken.
    virtual bool discard(std::uint64_t n);
};

// Bytes already in memory; reading past their end fails.
class BufferSource : public ByteSource {
public:
    explicit BufferSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool readExactly(std::uint8_t* out, std::size_t n) override;
    bool discard(std::uint64_t n) override;
    std::size_t remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

} // namespace screenshare
