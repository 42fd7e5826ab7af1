#pragma once

// Single DES (FIPS 46-3), written here because OpenSSL 3 no longer offers it. The RFB server and the
// RFB client both use it, only for VNC authentication.

#include <array>
#include <cstdint>

namespace screenshare {

class Des {
public:
    using Block = std::array<uint8_t, 8>;

    // key: 8 bytes; the parity bits (bit 0 of each byte) are ignored as the standard says.
    explicit Des(const Block& key);

    Block encrypt(const Block& plaintext) const;
    Block decrypt(const Block& ciphertext) const;

private:
    uint64_t crypt(uint64_t block, bool decrypting) const;
    std::array<uint64_t, 16> subkeys_{}; // 48-bit round keys
};

} // namespace screenshare
