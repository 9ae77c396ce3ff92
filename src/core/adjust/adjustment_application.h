#pragma once

// Adjustments applied to 8-bit colours: one colour through the per-kind
// maths (on ink values for documents whose settings carry an ink space),
// the three 256-entry tables of kinds that act on each channel separately,
// the test whether settings change anything, and a whole 8-bit buffer.
//
// Everything is re-entrant and may run on any number of threads at once:
// the only state is three per-thread caches (the ink tables, the last
// composite curves table and the hue/saturation lightness table), each
// rebuilt only when different settings arrive on that thread. Nothing
// throws except for memory; out-of-range fields are clamped, and a kind
// above 15 leaves colours unchanged.

#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmor {

// Entry i of a table is that channel's output for the input value i.
struct AdjustmentLut {
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};
};

[[nodiscard]] RgbColor apply_adjustment_to_color(RgbColor color, const AdjustmentSettings& settings);

// The tables of settings whose kind acts on each channel separately (in an
// ink space only Color Balance, Exposure in a gray ink space and unknown
// kinds); none for every other kind.
[[nodiscard]] std::optional<AdjustmentLut> build_adjustment_lut(const AdjustmentSettings& settings);

// False when the settings, as stored, leave every colour unchanged; Invert,
// Posterize, Threshold, Photo Filter, Gradient Map and Black & White always
// count as changing.
[[nodiscard]] bool adjustment_has_effect(const AdjustmentSettings& settings);

// `count` 8-bit pixels `pixel_bytes` apart from `pixels`: their first three
// bytes through `lut` when given, else through the colour transfer.
void apply_adjustment_to_pixel_run(std::uint8_t* pixels, std::size_t count, std::size_t pixel_bytes,
                                   const AdjustmentLut* lut, const AdjustmentSettings& settings);

// The first three bytes of every pixel of an 8-bit buffer of three or more
// channels adjusted in place; further channels are kept. Other buffers are
// left unchanged. Buffers of a million pixels or more are worked in row
// bands on the worker pool (none when "VELMOR_RENDER_SINGLE_THREADED" is set).
void apply_adjustment_to_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings);

// The settings' kind works on the ink values of their ink space.
[[nodiscard]] bool adjustment_runs_in_ink_space(const AdjustmentSettings& settings) noexcept;

// The result depends on the colour mode of the document the settings came
// from (its ink space or native gradient map).
[[nodiscard]] bool adjustment_depends_on_source_color_mode(const AdjustmentSettings& settings) noexcept;

}  // namespace velmor
