#pragma once
// Wall-clock bounds of tests are set for the release build; the sanitizers slow our code down
// about threefold, so a bound a test asserts is scaled by this factor there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_TEST_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREL_TEST_SLOW_BUILD 1
#endif
#endif

namespace ostrel::test {

#if defined(OSTREL_TEST_SLOW_BUILD)
inline constexpr int TIME_SCALE = 3;
#else
inline constexpr int TIME_SCALE = 1;
#endif

} // namespace ostrel::test
