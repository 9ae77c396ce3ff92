#pragma once

// The output function of the SplitMix64 generator, which the kernels with
// position-keyed random numbers share: the same value on every platform.

#include <cstdint>

namespace velmor::kernel_detail {

inline constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ull;

[[nodiscard]] constexpr std::uint64_t splitmix_mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A double in [0, 1) from the top 53 bits of the mix.
[[nodiscard]] constexpr double splitmix_unit(std::uint64_t z) noexcept {
    return static_cast<double>(splitmix_mix(z) >> 11) * 0x1.0p-53;
}

}  // namespace velmor::kernel_detail
