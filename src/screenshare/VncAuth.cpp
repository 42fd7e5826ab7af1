/*
 * Computes the VNC challenge response with a bit-reversed password as DES key, and the view-only
 * password taken from a SHA-256 hex digest.
 */
#include "screenshare/VncAuth.h"

#include "screenshare/Crypto.h"
#include "screenshare/Des.h"

#include <algorithm>

namespace screenshare {

namespace {
uint8_t reverseBits(uint8_t b)
{
    uint8_t r = 0;
    // The bit order is mirrored, so 0x01 becomes 0x80 and 'a' (0x61, 01100001) becomes 0x86
    // (10000110).
    for (int i = 0; i < 8; ++i, b >>= 1)
        r = static_cast<uint8_t>((r << 1) | (b & 1));
    return r;
}
} // namespace

std::vector<uint8_t> VNCDes::encrypt(std::span<const uint8_t> challenge, std::string_view password)
{
    if (challenge.size() != 16)
        return {};
    Des::Block key{};
    // Only the first 8 bytes of a longer password count; a shorter one leaves the rest of the key
    // zero.
    size_t n = std::min<size_t>(8, password.size());
    for (size_t i = 0; i < n; ++i)
        key[i] = reverseBits(static_cast<uint8_t>(password[i]));
    Des des(key);
    std::vector<uint8_t> response;
    response.reserve(16);
    for (size_t offset = 0; offset < 16; offset += 8) {
        Des::Block block;
        std::copy_n(challenge.begin() + static_cast<std::ptrdiff_t>(offset), 8, block.begin());
        Des::Block out = des.encrypt(block);
        response.insert(response.end(), out.begin(), out.end());
    }
    return response;
}

std::string derivedViewPassword(std::string_view password, std::string_view suffix)
{
    std::string input(password);
    input.append(suffix);
    // Eight hex digits carry 32 bits of the digest.
    return sha256Hex(input).substr(0, 8);
}

} // namespace screenshare
