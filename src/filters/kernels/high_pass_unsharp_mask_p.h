#pragma once

// The High Pass and Unsharp Mask renderers without their range checks, for
// the renderers of smart-filter stacks, which check settings themselves, and
// the per-value rules the two filters combine by.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace velmor::kernel_detail {

// How a source colour value s and its blurred value l (both 0 … 255) give
// the output byte: clamp(base + offset(s − l), 0, 255), where base is s when
// `adds_source` and 0 otherwise, so a row is combined through one small
// table of offsets.

// clamp(s − l + 128, 0, 255) for High Pass.
struct HighPassOperation {
    static constexpr bool adds_source = false;
    [[nodiscard]] int offset(int difference) const noexcept { return difference + 128; }
    std::uint8_t operator()(int s, int l) const noexcept { return static_cast<std::uint8_t>(std::clamp(s - l + 128, 0, 255)); }
};

// v = trunc((s − l) · amount / 100); s when |v| ≤ threshold, else s moved by
// v less the threshold, clamped.
struct UnsharpMaskOperation {
    double amount;
    int threshold;

    static constexpr bool adds_source = true;
    [[nodiscard]] int offset(int difference) const noexcept {
        const int v = static_cast<int>(static_cast<double>(difference) * amount / 100.0);
        if (std::abs(v) > threshold) {
            return v > 0 ? v - threshold : v + threshold;
        }
        return 0;
    }
    std::uint8_t operator()(int s, int l) const noexcept {
        return static_cast<std::uint8_t>(std::clamp(s + offset(s - l), 0, 255));
    }
};

// The blur (phase 0 of 2) and the combination (phase 1) of each filter.
[[nodiscard]] FilterRenderResult render_high_pass(const FilterRenderResult& source, double radius,
                                                  const FilterProgress* progress);

[[nodiscard]] FilterRenderResult render_unsharp_mask(const FilterRenderResult& source, double amount, double radius,
                                                     int threshold, const FilterProgress* progress);

}  // namespace velmor::kernel_detail
