/*
 * Turns gradients into colours, into other gradient records and into lines on the canvas, and
 * back. One path evaluates a sorted list of combined stops: ramp_place finds the two stops around
 * a position, and the byte and float colour functions blend between them. A second path splits
 * combined stops into separate colour and opacity lists, or merges those lists again, sampling
 * where one stop cannot carry both. A third stores a drawn line as angle, scale and offsets and
 * rebuilds it from them. The stop edits at the end expect lists already sorted by location and
 * keep them so.
 */
#include "core/color/gradient_tool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include "core/model/sample_access.h"

namespace velmor {

namespace {

// Used both to merge nearby locations and to match intervals to stops, so a stop merged into its
// neighbour still counts as the end of its interval.
constexpr float kLocationEpsilon = 0.00001f;

[[nodiscard]] float clamp_unit(float value) noexcept { return std::clamp(value, 0.0f, 1.0f); }

// Stability matters because two stops at one location form a hard edge, and their order decides
// which colour lies on which side.
template <typename Stop>
void sort_by_location(std::vector<Stop>& stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

// How one side (colours or opacities) can express an interval between two
// sample locations: not at all (sampling), flat, or with one midpoint.
struct IntervalShape {
    bool sample = false;
    bool flat = false;
    // Meaningful only when sample and flat are both false.
    float midpoint = 0.5f;
};

// Looks for the neighbouring pair of stops that encloses a..b and reports how that piece of the
// ramp can be carried over. With stops at 0 and 1 and a midpoint of 0.25, the interval 0..1 yields
// midpoint 0.25, while 0..0.5 has to be sampled. The stops must be sorted by location.
template <typename Stop, typename Equal>
[[nodiscard]] IntervalShape interval_shape(const std::vector<Stop>& stops, float a, float b, Equal equal) {
    // Before the first stop and after the last one the ramp is padded with the end value, so the
    // interval is constant there, as it is with fewer than two stops.
    if (stops.size() < 2 || b <= stops.front().location + kLocationEpsilon ||
        a >= stops.back().location - kLocationEpsilon) {
        return IntervalShape{false, true, 0.5f};
    }
    for (std::size_t k = 1; k < stops.size(); ++k) {
        const Stop& left = stops[k - 1];
        const Stop& right = stops[k];
        if (a >= left.location - kLocationEpsilon && b <= right.location + kLocationEpsilon) {
            if (equal(left, right)) {
                return IntervalShape{false, true, 0.5f};
            }
            // A midpoint of 0.5 makes the segment a straight line, and any part of a straight line
            // is straight too, so a and b need not coincide with the stops.
            if (right.midpoint == 0.5f) {
                return IntervalShape{false, false, 0.5f};
            }
            // A bent segment keeps its midpoint only when taken whole; the same fraction of a
            // shorter piece would put the bend elsewhere.
            if (std::fabs(a - left.location) <= kLocationEpsilon && std::fabs(b - right.location) <= kLocationEpsilon) {
                return IntervalShape{false, false, right.midpoint};
            }
            return IntervalShape{true, false, 0.5f};
        }
    }
    // No pair encloses the interval, so fall back to sampling, which assumes nothing about its
    // shape.
    return IntervalShape{true, false, 0.5f};
}

// The colour stops' intensity at a location, linear between stops.
[[nodiscard]] float intensity_at(const GradientDefinition& definition, float x) {
    const std::vector<GradientColorStop>& stops = definition.color_stops;
    if (definition.form == GradientForm::noise || stops.empty()) {
        return 0.0f;
    }
    if (x <= stops.front().location) {
        return stops.front().intensity;
    }
    if (x > stops.back().location) {
        return stops.back().intensity;
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // The first stop at or beyond x ends the segment, so exactly on an inner hard edge the
        // earlier of the two stops supplies the value.
        if (x <= stops[i].location) {
            const float span = std::max(stops[i].location - stops[i - 1].location, 0.0001f);
            const float t = clamp_unit((x - stops[i - 1].location) / span);
            return stops[i - 1].intensity + (stops[i].intensity - stops[i - 1].intensity) * t;
        }
    }
    // A NaN x fails every comparison above and ends here.
    return stops.back().intensity;
}

}  // namespace

std::vector<GradientStop> normalized_gradient_stops(const std::vector<GradientStop>& stops) {
    std::vector<GradientStop> result;
    if (stops.empty()) {
        result.push_back(GradientStop{0.0f, RgbColor{0, 0, 0}, 255, 0.0f, 0.5f});
        result.push_back(GradientStop{1.0f, RgbColor{255, 255, 255}, 255, 0.0f, 0.5f});
        return result;
    }
    result = stops;
    for (GradientStop& stop : result) {
        stop.location = clamp_unit(stop.location);
    }
    if (result.size() == 1) {
        result.push_back(GradientStop{1.0f, result.front().color, result.front().opacity, 0.0f, 0.5f});
    }
    // Sorting has to follow the clamping, which can create ties: locations 1.5 and 1.2 both become
    // 1 and then keep their list order.
    sort_by_location(result);
    return result;
}

// Bends a straight fraction so that the halfway blend falls at the midpoint. With a midpoint of
// 0.25, t = 0.125 gives 0.25, t = 0.25 gives 0.5 and t = 0.625 gives 0.75.
double gradient_stop_midpoint_remap(double t, float midpoint) noexcept {
    t = std::clamp(t, 0.0, 1.0);
    if (!std::isfinite(midpoint) || midpoint == 0.5f) {
        return t;
    }
    // Keeping m away from 0 and 1 keeps both divisors below above zero.
    const double m = std::clamp(static_cast<double>(midpoint), 0.0001, 0.9999);
    if (t <= m) {
        return 0.5 * t / m;
    }
    return (t - m) * 0.5 / (1.0 - m) + 0.5;
}

std::vector<GradientStop> gradient_stops_with_explicit_midpoints(const std::vector<GradientStop>& stops) {
    std::vector<GradientStop> result;
    if (stops.empty()) {
        return result;
    }
    // Each stop adds at most one extra stop, so twice the size is enough and the loop never
    // reallocates.
    result.reserve(stops.size() * 2);
    // Rounds halves up: 10 and 13 average to 12.
    const auto average = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((static_cast<int>(a) + static_cast<int>(b) + 1) / 2);
    };
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const GradientStop& stop = stops[i];
        // A midpoint describes the segment that ends at its stop, so the first stop's midpoint has
        // nothing to act on.
        if (i > 0 && std::isfinite(stop.midpoint) && stop.midpoint != 0.5f) {
            const GradientStop& previous = stops[i - 1];
            GradientStop middle;
            // Stops at 0.2 and 0.6 with a midpoint of 0.25 get the extra stop at 0.3. The limits
            // match those in gradient_stop_midpoint_remap, so linear blending on either side of
            // the extra stop follows the same curve.
            middle.location = previous.location +
                              (stop.location - previous.location) * std::clamp(stop.midpoint, 0.0001f, 0.9999f);
            middle.color = RgbColor{average(previous.color.r, stop.color.r), average(previous.color.g, stop.color.g),
                                    average(previous.color.b, stop.color.b)};
            middle.opacity = average(previous.opacity, stop.opacity);
            middle.intensity = (previous.intensity + stop.intensity) * 0.5f;
            middle.midpoint = 0.5f;
            result.push_back(middle);
        }
        GradientStop copy = stop;
        copy.midpoint = 0.5f;
        result.push_back(copy);
    }
    return result;
}

namespace {

// Where t falls on a normalised ramp: the two stops around it and the
// remapped fraction between them (both the same stop at the ends).
struct RampPlace {
    // Both pointers refer into the vector given to ramp_place and hold only while that vector is
    // alive and unchanged.
    const GradientStop* a = nullptr;
    const GradientStop* b = nullptr;
    double u = 0.0;
};

// Needs a sorted list with at least one stop; both callers return early on an empty one.
[[nodiscard]] RampPlace ramp_place(const std::vector<GradientStop>& stops, bool reverse, double t) noexcept {
    if (reverse) {
        t = 1.0 - t;
    }
    // The NaN test comes first because clamping would not remove a NaN. Reversing leaves NaN as it
    // is, so it lands at 0 in either direction.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const GradientStop& first = stops.front();
    const GradientStop& last = stops.back();
    if (first.location >= t) {
        return RampPlace{&first, &first, 0.0};
    }
    // A hard edge at the last location therefore shows the last stop, whereas on an inner edge the
    // search below picks the earlier one.
    if (t >= last.location || stops.size() == 1) {
        return RampPlace{&last, &last, 0.0};
    }
    std::size_t i = 1;
    // Stops at the first location not below t. With stops at 0, 0.5, 0.5 and 1, t = 0.5 ends on
    // the first of the equal pair, and anything just above it starts from the second. The size
    // check keeps i on a valid stop.
    while (i + 1 < stops.size() && stops[i].location < t) {
        ++i;
    }
    const GradientStop& a = stops[i - 1];
    const GradientStop& b = stops[i];
    const double span = std::max(static_cast<double>(b.location) - a.location, 0.0001);
    const double u = std::clamp((t - a.location) / span, 0.0, 1.0);
    // The right-hand stop owns the midpoint of the segment.
    return RampPlace{&a, &b, gradient_stop_midpoint_remap(u, b.midpoint)};
}

[[nodiscard]] std::uint8_t lerp_byte(std::uint8_t a, std::uint8_t b, double u) noexcept {
    return static_cast<std::uint8_t>(std::clamp(std::lround(a + (static_cast<double>(b) - a) * u), 0L, 255L));
}

// Halves round away from zero: opacity 0.5 with alpha 255 is 127.5 and becomes 128.
[[nodiscard]] std::uint8_t scaled_alpha(float opacity, long alpha) noexcept {
    return static_cast<std::uint8_t>(std::clamp(std::lroundf(opacity * static_cast<float>(alpha)), 0L, 255L));
}

}  // namespace

std::uint32_t gradient_color_at(const std::vector<GradientStop>& stops, float opacity, bool reverse,
                                double t) noexcept {
    if (stops.empty()) {
        // Opaque black whatever the opacity, unlike gradient_color_at_deep, which returns all
        // zeros for an empty list.
        return 0xff000000u;
    }
    opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    const RampPlace place = ramp_place(stops, reverse, t);
    const GradientStop& a = *place.a;
    const GradientStop& b = *place.b;
    const std::uint8_t r = lerp_byte(a.color.r, b.color.r, place.u);
    const std::uint8_t g = lerp_byte(a.color.g, b.color.g, place.u);
    const std::uint8_t bl = lerp_byte(a.color.b, b.color.b, place.u);
    // Alpha is rounded twice, once when blended and once when scaled. Halfway from 0 to 255 at
    // opacity 0.5 it becomes 128 and then 64, where gradient_color_at_deep keeps 63.75.
    const std::uint8_t alpha = scaled_alpha(opacity, lerp_byte(a.opacity, b.opacity, place.u));
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(bl) << 16) | (static_cast<std::uint32_t>(alpha) << 24);
}

std::array<float, 4> gradient_color_at_deep(const std::vector<GradientStop>& stops, float opacity, bool reverse,
                                            double t, bool linear) noexcept {
    if (stops.empty()) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    const RampPlace place = ramp_place(stops, reverse, t);
    // Each end is converted before the blend, so with linear set the mixing itself happens in
    // linear light. Converting the blended bytes afterwards would give different colours in
    // between.
    const auto converted = [linear](const GradientStop& stop) {
        std::array<double, 3> c{static_cast<double>(stop.color.r), static_cast<double>(stop.color.g),
                                static_cast<double>(stop.color.b)};
        if (linear) {
            // Intensity counts only in linear mode, and each stop's own gain is applied before
            // mixing. Alpha receives neither the decoding nor the gain.
            const double gain = color_intensity_gain(stop.intensity);
            for (double& v : c) {
                v = srgb_decode(v / 255.0) * 255.0 * gain;
            }
        }
        return c;
    };
    const std::array<double, 3> a = converted(*place.a);
    const std::array<double, 3> b = converted(*place.b);
    const double u = place.u;
    const double alpha = place.a->opacity + (static_cast<double>(place.b->opacity) - place.a->opacity) * u;
    return {static_cast<float>(a[0] + (b[0] - a[0]) * u), static_cast<float>(a[1] + (b[1] - a[1]) * u),
            static_cast<float>(a[2] + (b[2] - a[2]) * u), static_cast<float>(opacity * alpha)};
}

LayerStyleGradient resolved_tool_gradient(const GradientDefinition& definition, const EditColor& foreground,
                                          const EditColor& background, float foreground_intensity,
                                          float background_intensity) {
    LayerStyleGradient gradient;
    gradient.definition = definition;
    for (GradientColorStop& stop : gradient.definition.color_stops) {
        if (stop.kind == GradientColorStopKind::foreground) {
            stop.color = RgbColor{foreground.r, foreground.g, foreground.b};
            stop.intensity = foreground_intensity;
        } else if (stop.kind == GradientColorStopKind::background) {
            stop.color = RgbColor{background.r, background.g, background.b};
            stop.intensity = background_intensity;
        }
        // Set on every stop, so later changes of foreground or background no longer reach the
        // result, and resolving it again alters no colour.
        stop.kind = GradientColorStopKind::color;
    }
    sort_by_location(gradient.definition.color_stops);
    sort_by_location(gradient.definition.alpha_stops);
    return gradient;
}

LayerStyleGradient gradient_from_tool_stops(const std::vector<GradientStop>& stops) {
    LayerStyleGradient gradient;
    gradient.definition.name = "Custom";
    gradient.definition.smoothness = 0;  // tool gradients are linear between stops
    for (const GradientStop& stop : normalized_gradient_stops(stops)) {
        // The colour and the opacity stop share location and midpoint, which lets
        // gradient_tool_stops_from_gradient join them into one stop again.
        gradient.definition.color_stops.push_back(
            GradientColorStop{stop.location, stop.color, stop.midpoint, GradientColorStopKind::color, stop.intensity});
        gradient.definition.alpha_stops.push_back(
            GradientAlphaStop{stop.location, static_cast<float>(stop.opacity) / 255.0f, stop.midpoint});
    }
    return gradient;
}

// Collects the distinct locations of both stop lists, then decides for each interval between
// neighbours whether one tool stop at its right end is enough or samples are needed.
std::vector<GradientStop> gradient_tool_stops_from_gradient(const LayerStyleGradient& source) {
    LayerStyleGradient gradient = source;
    gradient.definition.smoothness = 0;
    gradient.interpolation = GradientInterpolationMethod::classic;
    // Refers into the local copy, so the sorting below is also seen by the sample lambda, which
    // reads through gradient.
    GradientDefinition& definition = gradient.definition;

    std::vector<GradientStop> result;
    // Appends one stop at x; the midpoint passed in shapes the segment that ends there. Opacity
    // goes from a fraction to a byte, 0.5 becoming 128.
    const auto sample = [&](float x, float midpoint) {
        const float opacity = gradient_stop_opacity(gradient, x, false);
        const long alpha = std::lround(static_cast<double>(opacity) * 255.0);
        result.push_back(GradientStop{x, gradient_color(gradient, x, false, false),
                                      static_cast<std::uint8_t>(std::clamp<long>(alpha, 0, 255)),
                                      intensity_at(definition, x), midpoint});
    };
    // Leaves out a, which is already in the result, and ends on b: from 0 to 0.4 the samples are
    // 0.05, 0.1 and so on up to 0.4.
    const auto sample_eight = [&](float a, float b) {
        for (int j = 1; j <= 8; ++j) {
            sample(a + static_cast<float>(j) * (b - a) / 8.0f, 0.5f);
        }
    };

    if (definition.form == GradientForm::noise || definition.color_stops.empty()) {
        for (int i = 0; i <= 64; ++i) {
            sample(static_cast<float>(i) / 64.0f, 0.5f);
        }
        return result;
    }

    // interval_shape and intensity_at both walk neighbouring stops and rely on ascending
    // locations.
    sort_by_location(definition.color_stops);
    sort_by_location(definition.alpha_stops);
    std::vector<float> locations;
    for (const GradientColorStop& stop : definition.color_stops) {
        locations.push_back(clamp_unit(stop.location));
    }
    for (const GradientAlphaStop& stop : definition.alpha_stops) {
        locations.push_back(clamp_unit(stop.location));
    }
    std::sort(locations.begin(), locations.end());
    std::vector<float> kept;
    for (const float location : locations) {
        // A colour stop and an opacity stop at the same place yield a single location here. At
        // least one is kept, since the colour list is not empty at this point.
        if (kept.empty() || location > kept.back() + kLocationEpsilon) {
            kept.push_back(location);
        }
    }

    sample(kept.front(), 0.5f);
    const auto same_color = [](const GradientColorStop& l, const GradientColorStop& r) { return l.color == r.color; };
    const auto same_opacity = [](const GradientAlphaStop& l, const GradientAlphaStop& r) {
        return l.opacity == r.opacity;
    };
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const float a = kept[i - 1];
        const float b = kept[i];
        const IntervalShape color = interval_shape(definition.color_stops, a, b, same_color);
        const IntervalShape opacity = interval_shape(definition.alpha_stops, a, b, same_opacity);
        if (color.sample || opacity.sample) {
            sample_eight(a, b);
        } else if (color.flat) {
            // With constant colour a midpoint shows only in the opacity, so the opacity's midpoint
            // can be used freely.
            sample(b, opacity.flat ? 0.5f : opacity.midpoint);
        } else if (opacity.flat || color.midpoint == opacity.midpoint) {
            // Either opacity is constant and hides the midpoint, or both sides bend at the same
            // place.
            sample(b, color.midpoint);
        } else {
            // Both sides vary with different midpoints, say 0.3 and 0.5, and a tool stop has room
            // for only one.
            sample_eight(a, b);
        }
    }
    // All stops sat at one location. The pair is spread to 0 and 1 so that the result covers the
    // whole ramp with two stops.
    if (result.size() == 1) {
        sample(1.0f, 0.5f);
        result.front().location = 0.0f;
    }
    return result;
}

namespace {

// The span a gradient measured with the chord basis covers at this angle,
// as gradient_position computes it.
double chord_span(double cos_a, double sin_a, const Rect& reference) {
    // Distance along the angle until it has crossed the reference's width; the next value does the
    // same for the height, and the shorter wins. For 200 by 100 the span is 200 at 0 degrees and
    // about 141.4 at 45. A direction almost parallel to an axis gets an infinite value for the
    // other side, so it drops out of the minimum.
    const double across =
        std::abs(cos_a) <= 0.000001 ? HUGE_VAL : static_cast<double>(reference.width) / std::abs(cos_a);
    const double down =
        std::abs(sin_a) <= 0.000001 ? HUGE_VAL : static_cast<double>(reference.height) / std::abs(sin_a);
    // At least 1, because place_gradient_fill_line divides by the span.
    return std::max(std::min(across, down), 1.0);
}

// Single precision, as the renderer evaluates the angle.
std::pair<double, double> float_trig(float angle_degrees) {
    // In single precision the cosine of 90 degrees comes out near 4e-8 in size rather than zero,
    // well under the limit at which chord_span ignores it.
    const auto alpha = static_cast<float>(angle_degrees * std::numbers::pi / 180.0);
    return {std::cos(alpha), std::sin(alpha)};
}

// These types are shifted by half a pixel, added when a line is stored and subtracted when it is
// read back; both functions must ask this same question to stay inverse.
bool centred_at_pixel(LayerStyleGradientType type) {
    return type == LayerStyleGradientType::angle || type == LayerStyleGradientType::diamond;
}

}  // namespace

void place_gradient_fill_line(LayerStyleGradient& gradient, const Rect& reference, const GradientFillLine& line) {
    const double dx = line.end_x - line.start_x;
    const double dy = line.end_y - line.start_y;
    const double len = std::hypot(dx, dy);
    // Written as a negated comparison so that a NaN length is rejected too.
    if (!(len > 0.0) || !std::isfinite(len) || reference.width <= 0 || reference.height <= 0) {
        return;
    }
    // Document y grows downwards while the angle grows anticlockwise, hence -dy: a line drawn
    // straight up gives 90.
    gradient.angle_degrees = static_cast<float>(std::atan2(-dy, dx) * 180.0 / std::numbers::pi);
    // Uses the stored, rounded angle rather than dx and dy, so gradient_fill_line later arrives at
    // the same chord.
    const auto [cos_a, sin_a] = float_trig(gradient.angle_degrees);
    const double chord = chord_span(cos_a, sin_a, reference);
    double anchor_x = line.start_x;
    double anchor_y = line.start_y;
    // For types other than linear the line starts at the centre and covers only a radius, so the
    // full span is twice its length. A linear line is the whole span, anchored at its middle.
    double span = 2.0 * len;
    if (gradient.type == LayerStyleGradientType::linear) {
        anchor_x = (line.start_x + line.end_x) / 2.0;
        anchor_y = (line.start_y + line.end_y) / 2.0;
        span = len;
    } else if (centred_at_pixel(gradient.type)) {
        anchor_x += 0.5;
        anchor_y += 0.5;
    }
    // A horizontal linear line of 100 over a reference 200 wide gives 0.5. Beyond the limits the
    // length is not preserved when the line is read back.
    gradient.scale = static_cast<float>(std::clamp(span / chord, 0.01, 10.0));
    // Offsets are measured from the middle of the reference: an anchor three quarters across gives
    // 25.
    gradient.offset_x_percent = static_cast<float>(((anchor_x - reference.x) / reference.width - 0.5) * 100.0);
    gradient.offset_y_percent = static_cast<float>(((anchor_y - reference.y) / reference.height - 0.5) * 100.0);
}

LayerStyleGradient gradient_fill_from_drag(const LayerStyleGradient& gradient, GradientMethod method, bool reverse,
                                           const Rect& reference, int x0, int y0, int x1, int y1) {
    LayerStyleGradient fill;
    fill.definition = gradient.definition;
    for (GradientColorStop& stop : fill.definition.color_stops) {
        // Only the kind changes; a stop that followed the foreground or background keeps the
        // colour stored in it, so such stops need resolving beforehand.
        stop.kind = GradientColorStopKind::color;
        stop.intensity = 0.0f;
    }
    const auto number = static_cast<std::int32_t>(method);
    fill.type =
        number >= 1 && number <= 4 ? static_cast<LayerStyleGradientType>(number) : LayerStyleGradientType::linear;
    fill.reverse = reverse;
    fill.dither = false;
    fill.interpolation = GradientInterpolationMethod::classic;
    fill.align_with_layer = false;
    // The type must be set before this call, which chooses anchor and span by it. A drag of zero
    // length leaves angle, scale and offsets at their defaults.
    place_gradient_fill_line(
        fill, reference,
        {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1), static_cast<double>(y1)});
    return fill;
}

GradientFillLine gradient_fill_line(const LayerStyleGradient& gradient, const Rect& reference) {
    const auto [cos_a, sin_a] = float_trig(gradient.angle_degrees);
    const double chord = chord_span(cos_a, sin_a, reference);
    // Half the span, with the same lower limit on scale as when a line is stored.
    const double radius = std::max(static_cast<double>(gradient.scale), 0.01) * chord / 2.0;
    const double cx = reference.x + (0.5 + gradient.offset_x_percent / 100.0) * reference.width;
    const double cy = reference.y + (0.5 + gradient.offset_y_percent / 100.0) * reference.height;
    const double vx = radius * cos_a;
    const double vy = -radius * sin_a;
    if (gradient.type == LayerStyleGradientType::linear) {
        // Scale 0.5 at angle 0 over a 200 by 100 reference at the origin, without offsets, has
        // radius 50 and runs from (50, 50) to (150, 50).
        return {cx - vx, cy - vy, cx + vx, cy + vy};
    }
    const double shift = centred_at_pixel(gradient.type) ? 0.5 : 0.0;
    return {cx - shift, cy - shift, cx - shift + vx, cy - shift + vy};
}

double gradient_fill_line_location(const GradientFillLine& line, bool reverse, double x, double y) noexcept {
    const double dx = line.end_x - line.start_x;
    const double dy = line.end_y - line.start_y;
    const double length_squared = dx * dx + dy * dy;
    if (!(length_squared > 0.0)) {
        return 0.0;
    }
    // Dividing the dot product by the squared length gives a fraction of the line: for (0, 0) to
    // (10, 0), the point (5, 7) yields 0.5, its sideways distance having no effect.
    const double t = ((x - line.start_x) * dx + (y - line.start_y) * dy) / length_squared;
    return reverse ? 1.0 - t : t;
}

// Undoes gradient_fill_line_location for points on the line, provided both get the same reverse
// flag.
GradientLinePoint gradient_fill_line_point(const GradientFillLine& line, bool reverse, double t) noexcept {
    const double u = reverse ? 1.0 - t : t;
    return {line.start_x + u * (line.end_x - line.start_x), line.start_y + u * (line.end_y - line.start_y)};
}

namespace {

float stop_location(double location) noexcept {
    // Finiteness is tested first, so positive infinity becomes 0 and not 1.
    if (!std::isfinite(location) || location < 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::min(location, 1.0));
}

// Stop `index` re-sorted stably into place; its new index.
template <typename Stop>
std::int32_t settle_stop(std::vector<Stop>& stops, std::size_t index) {
    // Copied before the erase, which shifts the later stops over this slot. The remaining stops
    // must already be sorted.
    Stop moved = stops[index];
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(index));
    // Equal locations keep their order: the moved stop goes after the stops
    // that were before it and before those that were after it.
    std::size_t at = 0;
    // After the erase, positions below index hold exactly the stops that stood before the moved
    // one. In 0, 0.5, 0.5, 1, moving the first stop to 0.5 leaves it at index 0, and moving the
    // last there leaves it at index 3.
    while (at < stops.size() &&
           (stops[at].location < moved.location || (stops[at].location == moved.location && at < index))) {
        ++at;
    }
    stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(at), moved);
    return static_cast<std::int32_t>(at);
}

template <typename Stop>
std::int32_t move_stop(std::vector<Stop>& stops, std::int32_t index, double location) {
    if (index < 0 || static_cast<std::size_t>(index) >= stops.size()) {
        return index;
    }
    stops[static_cast<std::size_t>(index)].location = stop_location(location);
    // The midpoint travels with the stop, so once it has passed a neighbour it shapes a different
    // segment.
    return settle_stop(stops, static_cast<std::size_t>(index));
}

template <typename Stop>
bool remove_stop(std::vector<Stop>& stops, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= stops.size() || stops.size() <= 2) {
        return false;
    }
    // The following stop's midpoint now applies to the longer segment reaching back to the stop
    // before the removed one.
    stops.erase(stops.begin() + index);
    return true;
}

template <typename Stop>
void set_midpoint(std::vector<Stop>& stops, std::int32_t index, double value) {
    if (index <= 0 || static_cast<std::size_t>(index) >= stops.size()) {
        return;
    }
    // A tighter range than gradient_stop_midpoint_remap accepts, so a midpoint set here is never
    // altered by the limits there.
    stops[static_cast<std::size_t>(index)].midpoint =
        std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.05, 0.95)) : 0.5f;
}

}  // namespace

std::int32_t add_gradient_color_stop(LayerStyleGradient& gradient, double location) {
    GradientColorStop stop;
    stop.location = stop_location(location);
    // The colour must be read before the stop is inserted, or the new stop's unset colour would
    // take part in its own sampling.
    stop.color = gradient_color(gradient, stop.location, false, false);
    std::vector<GradientColorStop>& stops = gradient.definition.color_stops;
    stops.push_back(stop);
    // The new stop counts as last in the list, so it settles behind existing stops at the same
    // location.
    return settle_stop(stops, stops.size() - 1);
}

std::int32_t add_gradient_alpha_stop(LayerStyleGradient& gradient, double location) {
    GradientAlphaStop stop;
    stop.location = stop_location(location);
    // Read before insertion for the same reason as the colour in add_gradient_color_stop.
    stop.opacity = gradient_stop_opacity(gradient, stop.location, false);
    std::vector<GradientAlphaStop>& stops = gradient.definition.alpha_stops;
    stops.push_back(stop);
    return settle_stop(stops, stops.size() - 1);
}

// Indices count within one list only; the same number may name unrelated stops in the colour and
// opacity lists.
std::int32_t move_gradient_color_stop(LayerStyleGradient& gradient, std::int32_t index, double location) {
    return move_stop(gradient.definition.color_stops, index, location);
}

std::int32_t move_gradient_alpha_stop(LayerStyleGradient& gradient, std::int32_t index, double location) {
    return move_stop(gradient.definition.alpha_stops, index, location);
}

bool remove_gradient_color_stop(LayerStyleGradient& gradient, std::int32_t index) {
    return remove_stop(gradient.definition.color_stops, index);
}

bool remove_gradient_alpha_stop(LayerStyleGradient& gradient, std::int32_t index) {
    return remove_stop(gradient.definition.alpha_stops, index);
}

void set_gradient_color_midpoint(LayerStyleGradient& gradient, std::int32_t index, double value) {
    set_midpoint(gradient.definition.color_stops, index, value);
}

// Colour and opacity midpoints are independent. If they differ over an interval where both vary,
// gradient_tool_stops_from_gradient has to sample it.
void set_gradient_alpha_midpoint(LayerStyleGradient& gradient, std::int32_t index, double value) {
    set_midpoint(gradient.definition.alpha_stops, index, value);
}

}  // namespace velmor
