#pragma once

// The gradient value the whole system shares and the pure functions that
// evaluate it: colour and opacity at a position in [0, 1], and the position
// of a pixel within a reference rectangle.
//
// `GradientDefinition` is the colour content (stops or noise);
// `LayerStyleGradient` adds geometry, reverse, dither and the interpolation
// method. Both are plain copyable values.
//
// Every evaluation function reads only its arguments (the noise form also
// reads the process-wide noise-table cache, see noise_gradient.h), keeps no
// state, never throws for any input and allocates nothing on the stop forms;
// all are safe to call from any number of threads at once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

enum class GradientForm : std::int32_t {
    solid = 0,
    noise = 1,
};

enum class GradientColorStopKind : std::int32_t {
    color = 0,       // fixed colour
    foreground = 1,  // follows the foreground colour (resolved into `color` before evaluation)
    background = 2,  // follows the background colour
};

enum class GradientNoiseColorModel : std::int32_t {
    rgb = 0,
    hsb = 1,
    lab = 2,
};

enum class LayerStyleGradientType : std::int32_t {
    linear = 0,
    radial = 1,
    angle = 2,
    reflected = 3,
    diamond = 4,
    shape_burst = 5,
};

enum class GradientInterpolationMethod : std::int32_t {
    classic = 0,
    perceptual = 1,
    linear = 2,
    smooth = 3,
    stripes = 4,
};

// How `gradient_position` measures the span of the gradient.
enum class GradientSpanBasis : std::int32_t {
    projected_extent = 0,  // layer effects
    chord = 1,             // fill layers, vector fills, gradient drafts
};

// A colour stop. The midpoint belongs to the segment that ends at this stop;
// the first stop's midpoint is never read. `intensity` is an HDR brightening
// in stops (0 for ordinary colours).
struct GradientColorStop {
    float location = 0.0f;
    RgbColor color{};
    float midpoint = 0.5f;
    GradientColorStopKind kind = GradientColorStopKind::color;
    float intensity = 0.0f;

    // Floats compare exactly; a NaN is unequal to everything.
    friend bool operator==(const GradientColorStop&, const GradientColorStop&) = default;
};

// An opacity stop; opacity runs 0..1.
struct GradientAlphaStop {
    float location = 0.0f;
    float opacity = 1.0f;
    float midpoint = 0.5f;

    friend bool operator==(const GradientAlphaStop&, const GradientAlphaStop&) = default;
};

// The gradient tool's combined stop: one colour and one opacity (0..255) at
// the same place, with one midpoint for both.
struct GradientStop {
    float location = 0.0f;
    RgbColor color{};
    std::uint8_t opacity = 255;
    float intensity = 0.0f;
    float midpoint = 0.5f;
};

// Settings of a noise gradient. Channels 0..2 are red, green, blue (rgb),
// hue, saturation, brightness (hsb) or L, a, b (lab); channel 3 is opacity.
struct GradientNoiseSettings {
    std::uint32_t seed = 0;
    std::uint16_t roughness = 2048;  // 0..4096, 4096 = 100 %
    bool transparency = false;       // the noise also drives opacity
    bool restrict_colors = true;     // pulls extreme colours toward the middle
    GradientNoiseColorModel color_model = GradientNoiseColorModel::rgb;
    std::array<std::uint16_t, 4> minimum{0, 0, 0, 0};          // percent 0..100
    std::array<std::uint16_t, 4> maximum{100, 100, 100, 100};  // percent 0..100
    // When set, noise colours are taken from this table by lightness.
    std::shared_ptr<const std::array<RgbColor, 256>> palette;

    // Compares `seed` through `maximum`; `palette` is not compared.
    friend bool operator==(const GradientNoiseSettings& a, const GradientNoiseSettings& b) noexcept {
        return a.seed == b.seed && a.roughness == b.roughness && a.transparency == b.transparency &&
               a.restrict_colors == b.restrict_colors && a.color_model == b.color_model &&
               a.minimum == b.minimum && a.maximum == b.maximum;
    }
};

// The colour content of a gradient. Both stop lists are sorted by location,
// ascending; the editing operations keep them so and evaluation relies on it.
struct GradientDefinition {
    std::string name = "Custom";
    GradientForm form = GradientForm::solid;
    std::uint16_t smoothness = 4096;  // 0..4096, 4096 = 100 %
    std::vector<GradientColorStop> color_stops;
    std::vector<GradientAlphaStop> alpha_stops;
    GradientNoiseSettings noise;

    // Name, form, smoothness, every stop field and the noise settings from
    // seed through maximum; the noise palette is not compared.
    friend bool operator==(const GradientDefinition&, const GradientDefinition&) = default;
};

// A gradient with its geometry, as layer styles, fill layers, vector fills,
// the gradient tool and gradient maps hold it.
struct LayerStyleGradient {
    GradientDefinition definition;
    LayerStyleGradientType type = LayerStyleGradientType::linear;
    float angle_degrees = 90.0f;
    float scale = 1.0f;  // 1.0 = 100 %
    bool reverse = false;
    bool dither = false;
    GradientInterpolationMethod interpolation = GradientInterpolationMethod::classic;
    bool align_with_layer = true;
    float offset_x_percent = 0.0f;  // percent of the reference rectangle's width
    float offset_y_percent = 0.0f;  // percent of the reference rectangle's height

    friend bool operator==(const LayerStyleGradient&, const LayerStyleGradient&) = default;
};

// The colour at `position`. `two_stop_smoothing` lets the smoothness curve act
// on gradients of exactly two colour stops too; `ease` lets smoothness ease
// the perceptual and linear methods. A gradient without colour stops is a
// gray ramp. The noise form reads the noise table (which it may build once).
[[nodiscard]] RgbColor gradient_color(const LayerStyleGradient& gradient, float position,
                                      bool two_stop_smoothing, bool ease);

// Unrounded red, green, blue on a 0..255 scale for deep rendering: linear
// light × 255 when `linear_output` is set (classic may then exceed 255, up
// to 1e9), sRGB-encoded values otherwise.
[[nodiscard]] std::array<double, 3> gradient_color_precise(const LayerStyleGradient& gradient,
                                                           float position,
                                                           bool two_stop_smoothing,
                                                           bool linear_output, bool ease);

// `gradient_color` (ease clear) followed by `apply_gradient_dither`.
[[nodiscard]] RgbColor gradient_color_dithered(const LayerStyleGradient& gradient, float position,
                                               int x, int y, bool two_stop_smoothing);

// When `dither` is set, adds an offset of −1, 0, +1 or +2 that depends only
// on the pixel coordinates to all three channels (clamped to 0..255), so
// strips rendered on different threads agree; otherwise returns `color`.
[[nodiscard]] RgbColor apply_gradient_dither(const LayerStyleGradient& gradient, RgbColor color,
                                             int x, int y) noexcept;

// The opacity (0..1) at `position`; 1 without opacity stops. `smooth` lets
// the smoothness curve act on the opacities.
[[nodiscard]] float gradient_stop_opacity(const LayerStyleGradient& gradient, float position,
                                          bool smooth);

// The position (0..1) of pixel (x, y) for the gradient laid over `reference`.
// Does not read `align_with_layer`: the caller chooses the rectangle.
[[nodiscard]] float gradient_position(const LayerStyleGradient& gradient, const Rect& reference,
                                      int x, int y, GradientSpanBasis basis) noexcept;

// One channel of one classic segment for arbitrary channel values p0..p3
// (previous, left, right, next): t clamped to [0, 1], midpoint warp,
// smoothness blend, result clamped to the range spanned by p1 and p2.
[[nodiscard]] double native_gradient_segment(double p0, double p1, double p2, double p3, float t,
                                             float midpoint, std::uint16_t smoothness) noexcept;

}  // namespace velmor
