#pragma once

// The most pixels one of our own readers decodes from a file (for a file of
// several images, all of them together): 2^28, a 16384 × 16384 canvas, 1 GiB
// as 8-bit RGBA. Run-length coding lets a small file declare far more, so
// every reader holds the declared size to it before it allocates.

#include <cstdint>

namespace velmor::formats {

inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;

// Sides are at most 2^32, so the product never overflows.
[[nodiscard]] constexpr bool exceeds_decoded_pixel_limit(std::uint64_t width, std::uint64_t height) noexcept {
    return width * height > kMaxDecodedPixels;
}

// The decoded pixels a read may make under a memory budget in bytes: four
// bytes a pixel (8-bit RGBA), never above `ceiling`.
[[nodiscard]] constexpr std::uint64_t decoded_pixel_budget_for_memory(std::uint64_t memory_budget_bytes,
                                                                      std::uint64_t ceiling = kMaxDecodedPixels) noexcept {
    return memory_budget_bytes / 4 < ceiling ? memory_budget_bytes / 4 : ceiling;
}

}  // namespace velmor::formats
