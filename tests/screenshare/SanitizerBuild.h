#pragma once

// Whether the tests are built with AddressSanitizer or ThreadSanitizer. Their allocators and shadow
// memory make resident-set figures meaningless, and they slow everything down several times, so the
// few tests that measure memory or loop over thousands of inputs look here.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVY_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVY_TESTS_SANITIZED 1
#endif
#endif

namespace enginetest {

#ifdef ORVY_TESTS_SANITIZED
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

} // namespace enginetest
