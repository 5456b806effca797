#pragma once

// The time limits of waits in tests are bounds, never expected durations. Under a
// sanitizer the code runs several times slower (password hashing under ThreadSanitizer
// most of all), so a bound is scaled rather than weakened or raised for every build.

#if defined(__SANITIZE_THREAD__)
#define VEXA3_TEST_SLOWDOWN 10
#elif defined(__SANITIZE_ADDRESS__)
#define VEXA3_TEST_SLOWDOWN 3
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXA3_TEST_SLOWDOWN 10
#elif __has_feature(address_sanitizer)
#define VEXA3_TEST_SLOWDOWN 3
#endif
#endif
#ifndef VEXA3_TEST_SLOWDOWN
#define VEXA3_TEST_SLOWDOWN 1
#endif

namespace vexa3::test
{
// A time limit of ms milliseconds in this build.
constexpr int ScaledMs(int ms)
{
    return ms * VEXA3_TEST_SLOWDOWN;
}

// How long a window may take to come on the screen or to become the active one: the window
// manager serves it in turn with everything else a loaded machine runs.
constexpr int WindowWaitMs = ScaledMs(30000);
} // namespace vexa3::test
