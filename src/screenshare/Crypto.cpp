/*
 * Wraps libcrypto for random bytes, constant-time comparison, SHA-256 hex digests and per-thread
 * clean-up; each function returns an empty or false result instead of throwing when OpenSSL fails.
 */
#include "screenshare/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace screenshare {

std::vector<uint8_t> secureRandomBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // A request for zero bytes skips RAND_bytes and returns an empty vector, which callers cannot
    // tell from a failure.
    if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1)
        return {};
    return bytes;
}

bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so SHA-256's 32 bytes give
    // 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xF]);
    }
    return text;
}

void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}

} // namespace screenshare
