#pragma once

// The few cryptographic primitives of the engine, on OpenSSL's libcrypto.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenshare {

// n bytes from the system's secure random generator; empty when it fails (callers then refuse).
std::vector<uint8_t> secureRandomBytes(size_t n);

// True when both are equally long, not empty and equal; the time taken does not depend on where they
// differ. An empty expectation therefore matches nothing.
bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Frees what OpenSSL keeps for the calling thread (its random generators, its error queue). OpenSSL
// would otherwise do it in a thread-exit handler, after the thread has told its server it ended: a
// server's destructor, and then OpenSSL's own clean-up at process exit, could run alongside it. A
// detached connection thread calls this last, before it reports its end.
void releaseThreadCryptoState();

} // namespace screenshare
