#pragma once

// Time limits of the tests' waits. A program built with a sanitizer runs
// several times slower than a plain one, and a child it starts is slower
// still, so a limit that catches a hung wait in a plain build would fail a
// sound but slow one there.

namespace velmor::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kWaitLimitFactor = 5;
#else
inline constexpr int kWaitLimitFactor = 1;
#endif

// The limit of a wait that takes `plain_ms` in a plain build.
[[nodiscard]] constexpr int wait_limit(int plain_ms) { return plain_ms * kWaitLimitFactor; }

}  // namespace velmor::test
