#pragma once

// The Median and Dust & Scratches renderers without their range checks, for
// the renderers of smart-filter stacks, and the window histogram they share.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <array>
#include <cstdint>

namespace velmor::kernel_detail {

// Counts of the 8-bit values inside a window, with one count per group of
// 16 values so that a rank is found in at most 16 + 16 steps.
class WindowValueHistogram {
public:
    void add(std::uint8_t value) noexcept {
        ++counts_[value];
        ++groups_[value >> 4];
    }
    void remove(std::uint8_t value) noexcept {
        --counts_[value];
        --groups_[value >> 4];
    }
    void clear() noexcept {
        counts_.fill(0);
        groups_.fill(0);
    }
    // The k-th smallest value (k counted from 1) of the window.
    [[nodiscard]] std::uint8_t median(std::uint32_t k) const noexcept {
        int group = 0;
        while (group < 15 && groups_[group] < k) {
            k -= groups_[group];
            ++group;
        }
        int value = group * 16;
        while (value < group * 16 + 15 && counts_[value] < k) {
            k -= counts_[value];
            ++value;
        }
        return static_cast<std::uint8_t>(value);
    }

private:
    std::array<std::uint32_t, 256> counts_{};
    std::array<std::uint32_t, 16> groups_{};
};

// Median with r = max(1, ⌊radius⌋).
[[nodiscard]] FilterRenderResult render_median(const FilterRenderResult& input, const FilterProgress* progress,
                                               double radius);

[[nodiscard]] FilterRenderResult render_dust_and_scratches(const FilterRenderResult& input, int radius, int threshold,
                                                           const FilterProgress* progress);

// Every channel sample of `channel` (0 … 3) of the RGBA 8-bit `pixels`
// replaced by its k-th smallest value over the clamped window of radius r,
// read from the width × height `samples` plane; rows in bands on the block
// runner.
void median_pass(const std::uint8_t* samples, int width, int height, int r, std::uint8_t* pixels, int channel,
                 const FilterProgress* progress);

}  // namespace velmor::kernel_detail
