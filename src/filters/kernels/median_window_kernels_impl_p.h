// The window median of the Median filter over lanes of bytes, included once
// by the portable build and once each under the AVX2 and AVX-512 targets
// (VELMOR_MEDIAN_KERNELS names the namespace, VELMOR_MEDIAN_LANES is the
// lane count). Each lane finds its window's k-th smallest value bit by bit,
// from the top: the largest value v whose count of window samples below v
// is still under k is the k-th smallest, whatever the order of the samples,
// so every form gives exactly the median of the histogram pass.

#include "filters/kernels/median_p.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmor::kernel_detail::VELMOR_MEDIAN_KERNELS {

namespace {

constexpr std::size_t kLanes = VELMOR_MEDIAN_LANES;
using Bytes = std::uint8_t __attribute__((vector_size(kLanes)));

inline Bytes splat(std::uint8_t v) noexcept {
    Bytes out;
    for (std::size_t i = 0; i < kLanes; ++i) {
        out[i] = v;
    }
    return out;
}

inline Bytes load(const std::uint8_t* p) noexcept {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void window_medians(const std::uint8_t* const* rows, std::size_t side, std::size_t count, std::uint32_t rank,
                    std::uint8_t* out, std::size_t out_step) noexcept {
    const Bytes k = splat(static_cast<std::uint8_t>(rank));
    std::size_t x = 0;
    for (; x + kLanes <= count; x += kLanes) {
        Bytes found = splat(0);
        for (unsigned bit = 128; bit != 0; bit >>= 1) {
            const Bytes candidate = found | splat(static_cast<std::uint8_t>(bit));
            Bytes below = splat(0);
            for (std::size_t j = 0; j < side; ++j) {
                const std::uint8_t* row = rows[j] + x;
                for (std::size_t i = 0; i < side; ++i) {
                    // A true comparison is all ones: subtracting it counts one.
                    below -= __builtin_bit_cast(Bytes, load(row + i) < candidate);
                }
            }
            found = below < k ? candidate : found;
        }
        for (std::size_t i = 0; i < kLanes; ++i) {
            out[(x + i) * out_step] = found[i];
        }
    }
}

}  // namespace

const MedianWindowKernels& window_kernels() noexcept {
    static constexpr MedianWindowKernels k{kLanes, &window_medians};
    return k;
}

}  // namespace velmor::kernel_detail::VELMOR_MEDIAN_KERNELS
