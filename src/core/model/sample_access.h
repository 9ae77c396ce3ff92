#pragma once

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace velmor {

// The meaning of floats on the common 0..255 scale.
enum class DeepDomain : std::int32_t {
    // Display-encoded (sRGB) values, as 8- and 16-bit buffers store them.
    display = 0,
    // Linear light with 255 = display white; colour may exceed 255.
    linear = 1,
};

// How a depth conversion treats samples.
enum class SampleKind : std::int32_t {
    // Channels 0..2 of a buffer of three or more channels cross between the
    // domains when converting to or from 32 bits; other channels only scale.
    color = 0,
    // Every sample only scales (masks, channels, selections).
    coverage = 1,
};

// An sRGB colour brightened by 2^intensity_stops in linear light.
struct HdrColor {
    RgbColor color;
    double intensity_stops = 0.0;
};

// x clamped to 0..1, then the sRGB transfer curves.
[[nodiscard]] double srgb_decode(double x) noexcept;
[[nodiscard]] double srgb_encode(double x) noexcept;

// Entry i = srgb_decode(i / 255) × 255 and srgb_decode(i / 65535) × 255;
// built once on first use, safe from any thread.
[[nodiscard]] const std::array<float, 256>& linear_from_u8_table() noexcept;
[[nodiscard]] const std::array<float, 65536>& linear_from_u16_table() noexcept;

// Whether 16- and 32-bit editing is allowed: the override when set, else
// "VELMOR_DEEP_EDITING" (read once; "0" off, other non-empty text on), else the
// default (initially true). The setters are meant for the GUI thread and tests.
[[nodiscard]] bool deep_editing_enabled();
void set_deep_editing_default(bool enabled) noexcept;
void set_deep_editing_override(std::optional<bool> enabled) noexcept;
// The environment's answer, read once: none when the variable is absent or empty.
[[nodiscard]] std::optional<bool> deep_editing_from_environment();

// linear for 32 bits, display otherwise.
[[nodiscard]] constexpr DeepDomain deep_domain_for(BitDepth depth) noexcept {
    return depth == BitDepth::f32 ? DeepDomain::linear : DeepDomain::display;
}

// Row access: count pixels of row y from column x, as four floats per pixel
// (RGBA rows) or one float per pixel (channel 0, coverage rows) on the 0..255
// scale. y < 0, x < 0, count < 0, y ≥ height or x + count > width throws
// std::out_of_range "Pixel row access is outside the buffer"; a span shorter
// than needed throws std::invalid_argument with the same sentence. Loads never
// copy storage; stores go through the buffer's copy on write. A failed call
// leaves the buffer untouched and shared.
//
// One channel loads as (v, v, v, v), two as (g, g, g, a), three with alpha 255.
void load_rgba_row(const PixelBuffer& buffer, int y, int x, int count, DeepDomain domain,
                   std::span<float> out);
// Also throws std::invalid_argument "RGBA rows need a color buffer" for fewer
// than three channels. Channels after the fourth are left untouched.
void store_rgba_row(PixelBuffer& buffer, int y, int x, int count, DeepDomain domain,
                    std::span<const float> in);
void load_coverage_row(const PixelBuffer& buffer, int y, int x, int count, std::span<float> out);
// Writes channel 0 only.
void store_coverage_row(PixelBuffer& buffer, int y, int x, int count, std::span<const float> in);

// Inverts every sample of every channel (32-bit: 1 − clamp(f, 0, 1)).
void invert_coverage(PixelBuffer& buffer);

// Channel 0 as 0..1; throws as PixelBuffer::pixel() const does.
[[nodiscard]] float coverage_at(const PixelBuffer& buffer, int x, int y);
// Channel 3 as 0..1; 1 for buffers of fewer than four channels, whatever the
// coordinates; otherwise throws as PixelBuffer::pixel() const does.
[[nodiscard]] float pixel_alpha_at(const PixelBuffer& buffer, int x, int y);

// One pixel in the buffer's own domain, no gray expansion and no transfer;
// missing channels read as (0, 0, 0, 255). The format must have a valid depth
// (that of an existing buffer).
[[nodiscard]] std::array<float, 4> load_pixel(PixelFormat format, const std::uint8_t* pixel) noexcept;
void store_pixel(PixelFormat format, std::uint8_t* pixel, const std::array<float, 4>& value) noexcept;

// The pixel as display-encoded R, G, B, A bytes; throws as load_rgba_row does.
[[nodiscard]] std::array<std::uint8_t, 4> display_rgba8_at(const PixelBuffer& buffer, int x, int y);

// A new buffer of the same size and channels at the target depth. An empty
// source gives a zero-filled buffer; the same depth gives a copy sharing storage.
[[nodiscard]] PixelBuffer convert_pixel_buffer_depth(const PixelBuffer& source, BitDepth target,
                                                     SampleKind kind);

// Runs an edit that only exists for 8-bit buffers on a buffer of any depth:
// 16- and 32-bit buffers receive the edit's 8-bit changes as deltas, so
// unchanged pixels keep their full precision and results of 0 or 255 arrive
// exactly. An edit that changes the size or channel count replaces the buffer.
void apply_eight_bit_edit_at_depth(PixelBuffer& buffer, const std::function<void(PixelBuffer&)>& edit);

// NaN and infinities give 0; otherwise clamped to −10..10.
[[nodiscard]] double clamp_color_intensity_stops(double stops) noexcept;
// 2^clamp_color_intensity_stops(stops).
[[nodiscard]] float color_intensity_gain(double stops) noexcept;
// Linear light, 1.0 = display white.
[[nodiscard]] std::array<double, 3> hdr_linear_color(const HdrColor& color) noexcept;
// The inverse of hdr_linear_color within byte precision; brightness above
// white goes into whole or fractional stops (at most 10).
[[nodiscard]] HdrColor hdr_color_from_linear(const std::array<double, 3>& linear) noexcept;
// The colour shown for `color` brightened by further `extra_stops` (NaN or
// infinity count as 0), clipped to display white.
[[nodiscard]] RgbColor hdr_preview_color(const HdrColor& color, double extra_stops) noexcept;

}  // namespace velmor
