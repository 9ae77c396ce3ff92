#pragma once

// An address-space ceiling for a child process, set between fork and exec
// (async-signal-safe). A program built with AddressSanitizer reserves
// terabytes of shadow memory as it starts and cannot start under any
// ceiling, so in that build the child runs without one.

#include <sys/resource.h>

namespace velmor::test {

// Whether memory figures mean what they do in a plain build: under
// AddressSanitizer its shadow memory and its quarantine of freed blocks
// inflate the process's use, and no address-space ceiling can hold.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPlainMemoryFigures = false;
#else
inline constexpr bool kPlainMemoryFigures = true;
#endif
inline constexpr const char* kNotPlainMemoryFigures =
    "memory limits do not hold under AddressSanitizer's shadow memory and quarantine";

inline void cap_address_space(rlim_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
#else
    const rlimit ceiling{bytes, bytes};
    setrlimit(RLIMIT_AS, &ceiling);
#endif
}

}  // namespace velmor::test
