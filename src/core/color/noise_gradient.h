#pragma once

// Noise gradients: four smooth random curves (one per channel) sampled into a
// table of 4096 entries, shaped by `GradientNoiseSettings`. The same settings
// always give the same table, in every run and on every thread.
//
// Tables are shared read-only once built. Recently used tables live in a
// process-wide cache of at most 16 (oldest replaced first, under a mutex);
// each thread also keeps its last used table, found without locking, so
// consecutive pixels of one gradient cost one table read each.

#include <array>
#include <cstddef>
#include <memory>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"

namespace velmor {

inline constexpr std::size_t noise_gradient_table_size = 4096;

// A built table: the settings it was built from (its key is `seed` through
// `maximum`; the palette is not part of it) and per entry the four channel
// values in [0, 1]. Never changed after it is built.
struct NoiseGradientTable {
    GradientNoiseSettings settings;
    std::array<std::array<float, 4>, noise_gradient_table_size> entries{};
};

// The table for `settings`: the calling thread's last used one when its key
// matches, else one from the shared cache, else a newly built one (built
// without holding the lock, then cached). Safe from any thread; throws only
// on memory exhaustion.
[[nodiscard]] std::shared_ptr<const NoiseGradientTable> noise_gradient_table(
    const GradientNoiseSettings& settings);

// Entry ⌊clamp(position, 0, 1)·4096⌋ (at most 4095) of `channel` (0..3;
// other values are clamped into that range; a NaN position reads entry 0).
[[nodiscard]] double gradient_noise_channel(const GradientNoiseSettings& settings, int channel,
                                            double position);

// The noise colour at `position` in the settings' colour model, or the palette
// entry at its lightness when a palette is set.
[[nodiscard]] RgbColor noise_gradient_color(const GradientNoiseSettings& settings, float position);

// Channel 3 at `position` when `transparency` is set, else 1.
[[nodiscard]] float noise_gradient_opacity(const GradientNoiseSettings& settings, float position);

}  // namespace velmor
