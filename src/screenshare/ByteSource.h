#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace screenshare {

// Where a protocol reader takes its bytes from: a socket in the product, a plain buffer in tests and
// fuzz targets, so the parsers never need a peer to be exercised.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Exactly n bytes into dst, or false when the source ends or fails first.
    virtual bool readExactly(uint8_t* dst, size_t n) = 0;

    // Reads and drops n bytes without taking memory for them: a length announced by the peer never
    // decides how much memory is taken.
    virtual bool discard(uint64_t n) = 0;
};

// A source over bytes already in memory; reading past their end fails.
class BufferByteSource : public ByteSource {
public:
    explicit BufferByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool readExactly(uint8_t* dst, size_t n) override;
    bool discard(uint64_t n) override;
    size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

} // namespace screenshare
