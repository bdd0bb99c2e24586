// Whether this test program is built with a sanitizer: the tests that set
// limits on the address space cannot run under one, and the long sweeps run
// on fewer values there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VINTA_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTA_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VINTA_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VINTA_TEST_THREAD_SANITIZER 1
#endif
#endif

#if defined(VINTA_TEST_ADDRESS_SANITIZER) || defined(VINTA_TEST_THREAD_SANITIZER)
#define VINTA_TEST_SANITIZER 1
#endif

namespace vinta::testing {

#ifdef VINTA_TEST_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#ifdef VINTA_TEST_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace vinta::testing
