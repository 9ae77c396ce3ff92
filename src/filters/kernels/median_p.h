#pragma once

// The Median and Dust & Scratches renderers without their range checks, for
// the renderers of smart-filter stacks, and the window histogram they share.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor::kernel_detail {

// The largest radius whose windows the window kernels take: a window's
// count of samples below a value then fits a byte (15 × 15 = 225). The
// kernels cost (2r + 1)² comparisons a bit where the histogram slides in
// 2 (2r + 1) steps, yet on 4096 × 4096 noise they still take a third of
// the histogram's time at this radius (a quarter at radius 3).
inline constexpr int kWindowMedianRadius = 7;

struct MedianWindowKernels {
    // Medians found together, one a lane.
    std::size_t lanes;
    // For x < count rounded down to whole lanes, out[x · out_step] = the
    // rank-th smallest (rank counted from 1) of the side × side samples
    // rows[j][x + i] for j, i < side. Rank is at most side², side at most 15.
    void (*window_medians)(const std::uint8_t* const* rows, std::size_t side, std::size_t count, std::uint32_t rank,
                           std::uint8_t* out, std::size_t out_step) noexcept;
};

// Lanes of 16 bytes, for every processor.
[[nodiscard]] const MedianWindowKernels& portable_median_window_kernels() noexcept;
// Lanes of 32 bytes built for AVX2, and of 64 built for AVX-512; null when
// the processor lacks them.
[[nodiscard]] const MedianWindowKernels* avx2_median_window_kernels() noexcept;
[[nodiscard]] const MedianWindowKernels* avx512_median_window_kernels() noexcept;
// The fastest of them, chosen once.
[[nodiscard]] const MedianWindowKernels& median_window_kernels() noexcept;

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
// runner. Radii up to kWindowMedianRadius go through the window kernels,
// larger ones through the sliding histogram.
void median_pass(const std::uint8_t* samples, int width, int height, int r, std::uint8_t* pixels, int channel,
                 const FilterProgress* progress);

// The reference pass: the histogram of each row's window slid along a
// serpentine, for every radius.
void median_pass_histogram(const std::uint8_t* samples, int width, int height, int r, std::uint8_t* pixels,
                           int channel, const FilterProgress* progress);

// The same medians through `kernels` where a window lies wholly inside the
// plane, every other pixel by counting its clamped window; r at most
// kWindowMedianRadius.
void median_pass_windows(const MedianWindowKernels& kernels, const std::uint8_t* samples, int width, int height, int r,
                         std::uint8_t* pixels, int channel, const FilterProgress* progress);

}  // namespace velmor::kernel_detail
