#pragma once

#include <cstdint>
#include <string>

namespace velmor {

enum class RandomUuidShape : std::uint8_t {
    plain = 0,           // 32 random hex digits
    variant_marked = 1,  // the same with "8", "9", "a" or "b" at index 19
};

// 36 characters: groups of 8, 4, 4, 4 and 12 lowercase hex digits joined by
// "-", drawn from one process-wide engine seeded from the system's random
// source. Safe to call from any thread.
[[nodiscard]] std::string generate_random_uuid(RandomUuidShape shape);

}  // namespace velmor
