#pragma once

// The conversions between the gradient tool's combined stops and the shared
// gradient record: normalising a list of tool stops, building a gradient
// from them and back, and putting the current foreground and background
// colours into stops that follow them. Pure functions on values; safe from
// any thread; none throws apart from memory exhaustion.

#include <array>
#include <cstdint>
#include <vector>

#include "core/color/gradient.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

// The gradient tool's geometry; the numbers of the first five
// LayerStyleGradientType values.
enum class GradientMethod : std::int32_t {
    linear = 0,
    radial = 1,
    angle = 2,
    reflected = 3,
    diamond = 4,
};

// Locations clamped to [0, 1]; an empty list becomes opaque black at 0 and
// opaque white at 1, a single stop gains a copy of its colour and opacity at
// 1 (intensity 0, midpoint 0.5); then stably sorted by location.
[[nodiscard]] std::vector<GradientStop> normalized_gradient_stops(const std::vector<GradientStop>& stops);

// t clamped to [0, 1] through the piecewise-linear curve (0, 0), (m, 0.5),
// (1, 1), m clamped to 0.0001..0.9999; a midpoint of 0.5 or not finite
// leaves t as it is.
[[nodiscard]] double gradient_stop_midpoint_remap(double t, float midpoint) noexcept;

// The list as it comes (not normalised) with every midpoint other than 0.5
// turned into an extra stop halfway in colour, so that painters that blend
// linearly between stops show it; every midpoint of the result is 0.5.
[[nodiscard]] std::vector<GradientStop> gradient_stops_with_explicit_midpoints(const std::vector<GradientStop>& stops);

// The ramp of a normalised list at t, packed red | green << 8 | blue << 16 |
// alpha << 24, the alpha scaled by `opacity` (0..1); ends are padded with the
// end colours. Allocates nothing.
[[nodiscard]] std::uint32_t gradient_color_at(const std::vector<GradientStop>& stops, float opacity, bool reverse,
                                              double t) noexcept;

// The same walk unrounded on a 0..255 scale: byte values when `linear` is
// false, else linear light times each stop's intensity gain (may pass 255).
[[nodiscard]] std::array<float, 4> gradient_color_at_deep(const std::vector<GradientStop>& stops, float opacity,
                                                          bool reverse, double t, bool linear) noexcept;

// A copy of the definition whose foreground- and background-following
// colour stops take those colours (red, green, blue) and intensities and
// become fixed colours; both stop lists stably sorted by location. The
// record's other fields keep their defaults.
[[nodiscard]] LayerStyleGradient resolved_tool_gradient(const GradientDefinition& definition,
                                                        const EditColor& foreground, const EditColor& background,
                                                        float foreground_intensity, float background_intensity);

// A gradient named "Custom" with smoothness 0 holding one colour and one
// opacity stop per normalised tool stop.
[[nodiscard]] LayerStyleGradient gradient_from_tool_stops(const std::vector<GradientStop>& stops);

// Any gradient as tool stops, sampled from straight segments (smoothness 0,
// classic): stop locations are kept where colour and opacity agree on a
// midpoint, intervals they cannot express with one midpoint get eight
// samples, noise gradients and gradients without colour stops 65.
[[nodiscard]] std::vector<GradientStop> gradient_tool_stops_from_gradient(const LayerStyleGradient& gradient);

// The line of a gradient on the canvas, in document pixels.
struct GradientFillLine {
    double start_x = 0.0;
    double start_y = 0.0;
    double end_x = 0.0;
    double end_y = 0.0;

    friend bool operator==(const GradientFillLine&, const GradientFillLine&) = default;
};

struct GradientLinePoint {
    double x = 0.0;
    double y = 0.0;
};

// Sets the angle, scale and offsets so that the gradient, measured with the
// chord span basis over `reference`, runs along `line`. A line of zero or
// infinite length, or an empty reference, leaves the gradient unchanged.
void place_gradient_fill_line(LayerStyleGradient& gradient, const Rect& reference, const GradientFillLine& line);

// A gradient fill whose look over `reference` matches a gradient tool drag
// from (x0, y0) to (x1, y1) with `gradient`: its definition only, plain colour
// stops, the method's type (linear outside 1..4), no dithering, classic
// interpolation, not aligned with the layer.
[[nodiscard]] LayerStyleGradient gradient_fill_from_drag(const LayerStyleGradient& gradient, GradientMethod method,
                                                         bool reverse, const Rect& reference, int x0, int y0, int x1,
                                                         int y1);

// The inverse of place_gradient_fill_line: where the handles of the gradient
// are drawn over `reference`.
[[nodiscard]] GradientFillLine gradient_fill_line(const LayerStyleGradient& gradient, const Rect& reference);

// The point's projection onto the line (not clamped), 1 − t when reversed;
// 0 for a line of zero length.
[[nodiscard]] double gradient_fill_line_location(const GradientFillLine& line, bool reverse, double x,
                                                 double y) noexcept;

// start + t·(end − start), with t replaced by 1 − t when reversed.
[[nodiscard]] GradientLinePoint gradient_fill_line_point(const GradientFillLine& line, bool reverse,
                                                         double t) noexcept;

// Stop edits of a gradient record. Locations that are not finite or below 0
// become 0, above 1 become 1; both lists stay stably sorted by location.

// A colour stop taking the gradient's colour at `location`, midpoint 0.5;
// returns its index.
std::int32_t add_gradient_color_stop(LayerStyleGradient& gradient, double location);
// An opacity stop taking the gradient's opacity at `location`, midpoint 0.5.
std::int32_t add_gradient_alpha_stop(LayerStyleGradient& gradient, double location);
// Moves stop `index` to `location` and returns its index after sorting; an
// index out of range changes nothing and comes back as it is.
std::int32_t move_gradient_color_stop(LayerStyleGradient& gradient, std::int32_t index, double location);
std::int32_t move_gradient_alpha_stop(LayerStyleGradient& gradient, std::int32_t index, double location);
// Removes stop `index`; false, changing nothing, for a bad index or when only
// two stops of that kind are left.
bool remove_gradient_color_stop(LayerStyleGradient& gradient, std::int32_t index);
bool remove_gradient_alpha_stop(LayerStyleGradient& gradient, std::int32_t index);
// The midpoint of the segment ending at stop `index`, clamped to 0.05..0.95
// (not finite: 0.5); index 0 or out of range changes nothing.
void set_gradient_color_midpoint(LayerStyleGradient& gradient, std::int32_t index, double value);
void set_gradient_alpha_midpoint(LayerStyleGradient& gradient, std::int32_t index, double value);

}  // namespace velmor
