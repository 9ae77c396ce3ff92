#pragma once

// The analysis behind Auto Tone, Auto Contrast and Auto Color: clip points
// of a histogram and their levels table, and a two-pass colour analysis of
// 8-bit RGB samples (extreme samples find a shadow and a highlight colour
// that stretch each channel; midtone samples, read through the stretches,
// set one gamma per channel so that the most neutral midtones become grey).
// Nothing here touches pixels, allocates or throws.

#include "core/adjust/adjustment_settings.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velmor {

using ByteTable = std::array<std::uint8_t, 256>;

// The levels that clip 0.1 % of `sample_count` samples at each end, or
// nothing when no such points lie at least two bins apart below 255.
[[nodiscard]] std::optional<LevelsRecord> auto_levels_clip_scan(const std::array<std::uint32_t, 256>& histogram,
                                                                std::uint64_t sample_count) noexcept;

// The byte table of a levels record (clamped first).
[[nodiscard]] ByteTable auto_levels_lut(LevelsRecord record) noexcept;

[[nodiscard]] ByteTable auto_levels_identity_lut() noexcept;

// One channel's levels found by the colour analysis.
struct AutoColorLevels {
    bool enabled = false;
    double black = 0.0;
    double white = 255.0;
    std::int32_t gamma_percent = 100;
};

// Value-initialise, add every sample as an extreme sample, resolve; when
// that answers true add every sample as a midtone sample, then read the
// curves or tables. One analysis belongs to one thread and one image.
struct AutoColorAnalysis {
    using Sums = std::array<std::uint64_t, 3>;

    std::array<std::array<std::uint32_t, 256>, 3> channel_histograms;
    std::array<std::uint64_t, 256> min_counts;
    std::array<Sums, 256> min_sums;
    std::array<std::uint64_t, 256> max_counts;
    std::array<Sums, 256> max_sums;
    std::uint64_t sample_count;
    std::array<bool, 3> channel_enabled;
    std::array<double, 3> shadow;
    std::array<double, 3> highlight;
    std::array<ByteTable, 3> stretch_luts;
    std::array<std::uint64_t, 256> neutral_counts;
    std::array<Sums, 256> neutral_sums;

    void add_extreme_sample(const std::uint8_t* rgb) noexcept;
    // False when there are no samples or shadow and highlight differ by
    // less than 1 in every channel; the image then stays as it is.
    [[nodiscard]] bool resolve_points() noexcept;
    void add_midtone_sample(const std::uint8_t* rgb) noexcept;
    [[nodiscard]] std::array<AutoColorLevels, 3> curves() const noexcept;
    [[nodiscard]] std::array<ByteTable, 3> luts() const noexcept;
};

}  // namespace velmor
