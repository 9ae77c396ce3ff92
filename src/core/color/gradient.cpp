/*
 * Turns a position along a gradient into a colour or an opacity, and a pixel into such a position.
 * Noise goes to its own sampler, an empty stop list gets a default, positions at or beyond the end
 * stops return those stops, and what remains is interpolated by the chosen method. Classic, linear
 * and perceptual find a segment, warp the fraction by its midpoint and blend; smooth runs a
 * Hermite curve through stops and midpoints; stripes picks one stop. A caller computes the
 * position first, then the colour, and dithers last. The state kept here between calls is a
 * decoded byte table and a per-thread memo of the last angle.
 */
#include "core/color/gradient.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

#include "core/color/noise_gradient.h"
#include "core/model/sample_access.h"

namespace velmor {
namespace {

using Rgb3 = std::array<double, 3>;

// A segment narrower than this is measured as if it were this wide, which keeps the division in
// segment_fraction finite.
constexpr double segment_min_width = 0.0001;
// Smallest knot distance smooth_gradient_sample divides by, both for a slope and for the fraction
// between two knots.
constexpr double knot_min_width = 0.000001;

// Plain clamp that lets a NaN through; the byte and position conversions below
// absorb NaNs.
[[nodiscard]] constexpr double clampd(double v, double lo, double hi) noexcept {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Nearest integer with halves away from zero, clamped to 0..255; NaN gives 0.
[[nodiscard]] inline std::uint8_t round_to_byte(double v) noexcept {
    // Written as a negated comparison so that a NaN takes this branch too; v <= 0.0 would let it
    // through to the cast.
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    // The checks above leave 0 < v < 255, so the truncated sum fits a byte: 127.5 becomes 128 and
    // 254.6 becomes 255.
    return static_cast<std::uint8_t>(v + 0.5);
}

// A value on a 0..1 scale as a byte.
[[nodiscard]] inline std::uint8_t unit_to_byte(double v) noexcept { return round_to_byte(v * 255.0); }

// Positions from callers are normally already in [0, 1]; a NaN would defeat
// every comparison of the segment search, so it reads as 0.
[[nodiscard]] inline double sanitize_position(float position) noexcept {
    return std::isnan(position) ? 0.0 : static_cast<double>(position);
}

// srgb_decode(i / 255) for every byte, built once.
const std::array<double, 256>& decoded_byte_table() noexcept {
    // A function-local static is initialised on first use, and the language makes concurrent first
    // callers wait for it, so no lock is needed.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[static_cast<std::size_t>(i)] = srgb_decode(i / 255.0);
        }
        return t;
    }();
    return table;
}

[[nodiscard]] inline double decode_byte(std::uint8_t b) noexcept { return decoded_byte_table()[b]; }

[[nodiscard]] inline double channel(RgbColor c, int i) noexcept {
    return i == 0 ? c.r : (i == 1 ? c.g : c.b);
}

// Segment search: the index of the stop that ends the segment holding p, for p
// strictly inside the stop range. Falls back to the last stop so a list that is
// not sorted never reads past its end.
template <typename Stop>
[[nodiscard]] std::size_t segment_end(std::span<const Stop> stops, double p) noexcept {
    // The first stop at or after p wins, so a p exactly on an inner stop belongs to the segment
    // ending there. With stops at 0, 0.5 and 1, p = 0.5 gives index 1 and a fraction of 1.
    const std::size_t n = stops.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (static_cast<double>(stops[i].location) >= p) {
            return i;
        }
    }
    return n - 1;
}

// How far p lies across the segment ending at stop i, before any midpoint is applied. Needs i >= 1
// because it reads the stop before. With stops at 0.2 and 0.6, p = 0.3 gives 0.25.
template <typename Stop>
[[nodiscard]] double segment_fraction(std::span<const Stop> stops, std::size_t i, double p) noexcept {
    const double left = stops[i - 1].location;
    const double right = stops[i].location;
    const double t = (p - left) / std::max(right - left, segment_min_width);
    return std::isnan(t) ? 0.0 : t;  // a NaN location
}

// A midpoint clamped into the open unit interval; a NaN one reads as 0.5.
[[nodiscard]] inline double clamp_midpoint(float midpoint) noexcept {
    // midpoint_warp divides by m and by 1 − m, so neither 0 nor 1 may come out of here.
    return std::isnan(midpoint) ? 0.5 : clampd(midpoint, 0.0001, 0.9999);
}

[[nodiscard]] double midpoint_warp(double t, float midpoint) noexcept {
    if (midpoint == 0.5f || std::isnan(midpoint)) {
        return t;
    }
    const double m = clamp_midpoint(midpoint);
    t = clampd(t, 0.0, 1.0);
    return t <= m ? 0.5 * t / m : 0.5 + 0.5 * (t - m) / (1.0 - m);
}

// Moves t by weight k toward the mean of t and its smoothstep. This is the curve smoothness_blend
// yields for control values 0, 0, 1, 1, so two-stop easing matches classic smoothness. For k = 1,
// t = 0.25 becomes 0.203125, while 0, 0.5 and 1 stay where they are.
[[nodiscard]] inline double ease(double t, double k) noexcept {
    return t + k * ((t + 3.0 * t * t - 2.0 * t * t * t) / 2.0 - t);
}

// L + w·(CR − L) with CR the Catmull-Rom value of the four control values.
[[nodiscard]] inline double smoothness_blend(double p0, double p1, double p2, double p3, double t,
                                             double w) noexcept {
    // Weight 0 gives the straight line from p1 to p2 and weight 1 the full cubic. The cubic passes
    // through p1 and p2 but may overshoot them in between, so each caller limits the result to its
    // own range.
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double cr = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                             (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
    const double lin = p1 + (p2 - p1) * t;
    return lin + w * (cr - lin);
}

// The four control stops of the segment ending at stop i.
struct ControlIndices {
    std::size_t i0, i1, i2, i3;
};

// At either end of the list the missing neighbour is replaced by the end stop itself. With three
// stops, i = 1 gives 0, 0, 1, 2 and i = 2 gives 0, 1, 2, 2. The test for i == 1 also keeps the
// unsigned i − 2 from wrapping.
[[nodiscard]] inline ControlIndices control_indices(std::size_t i, std::size_t n) noexcept {
    return {i == 1 ? 0 : i - 2, i - 1, i, i + 1 < n ? i + 1 : i};
}

// Maps 4096 to a weight of 1 and 2048 to 0.5. Values above 4096 are not limited and give a weight
// above 1.
[[nodiscard]] inline double smoothness_weight(std::uint16_t smoothness) noexcept {
    return smoothness / 4096.0;
}

// Decodes the bytes to linear light first, since the Oklab matrices are defined on linear RGB. The
// cube roots compress the three cone responses before the second matrix forms lightness and the
// two colour axes. White comes out close to (1, 0, 0).
[[nodiscard]] Rgb3 rgb_to_oklab(RgbColor c) noexcept {
    const double r = decode_byte(c.r);
    const double g = decode_byte(c.g);
    const double b = decode_byte(c.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Inverse of rgb_to_oklab up to linear light: the cubes undo the cube roots. A blend of two valid
// colours can leave the RGB gamut, so channels may fall outside 0..1 and callers clamp them before
// encoding.
[[nodiscard]] Rgb3 oklab_to_linear_rgb(const Rgb3& lab) noexcept {
    const double l_ = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m_ = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s_ = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The smooth curve through the stops and the midpoint knots between them, for
// p strictly inside the stop range of at least two stops. `read` gives a
// stop's value as N doubles.
template <std::size_t N, typename Stop, typename Read>
[[nodiscard]] std::array<double, N> smooth_gradient_sample(std::span<const Stop> stops, double p,
                                                           Read read) noexcept {
    using Value = std::array<double, N>;
    const std::size_t n = stops.size();
    // Even knots are the stops and odd knots the midpoints between them, so three stops give five
    // knots: 0, 2 and 4 are stops, 1 and 3 are midpoints.
    const std::size_t knot_count = 2 * n - 1;

    struct Knot {
        double x;
        Value y;
    };
    auto knot = [&](std::size_t k) -> Knot {
        const std::size_t j = k / 2;
        if (k % 2 == 0) {
            return {static_cast<double>(stops[j].location), read(stops[j])};
        }
        // The midpoint knot holds the plain average of its two stops but sits where the midpoint
        // says. With stops at 0 and 1 and a midpoint of 0.25 the halfway value is reached at x =
        // 0.25, in line with midpoint_warp.
        const double left = stops[j].location;
        const double right = stops[j + 1].location;
        const double x = left + (right - left) * clamp_midpoint(stops[j + 1].midpoint);
        const Value a = read(stops[j]);
        const Value b = read(stops[j + 1]);
        Value y{};
        for (std::size_t c = 0; c < N; ++c) {
            y[c] = (a[c] + b[c]) / 2.0;
        }
        return {x, y};
    };
    // Slope at a knot, per unit of position. An inner knot uses the difference between its two
    // neighbours. An end knot has only one, so the missing side falls back on the knot itself and
    // the one-sided slope is reduced, less so when the end stop sits on the edge of the 0..1
    // range.
    auto tangent = [&](std::size_t k) -> Value {
        std::size_t before = k == 0 ? 0 : k - 1;
        std::size_t after = k + 1 < knot_count ? k + 1 : k;
        double factor = 1.0;
        if (k == 0) {
            factor = stops[0].location <= 0.0f ? 0.6 : 0.4;
        } else if (k == knot_count - 1) {
            factor = stops[n - 1].location >= 1.0f ? 0.6 : 0.4;
        }
        const Knot a = knot(before);
        const Knot b = knot(after);
        const double dx = std::max(b.x - a.x, knot_min_width);
        Value m{};
        for (std::size_t c = 0; c < N; ++c) {
            m[c] = (b.y[c] - a.y[c]) / dx * factor;
        }
        return m;
    };

    // The same search as segment_end: a is the stop that ends the segment holding p.
    std::size_t a = n - 1;
    for (std::size_t i = 1; i < n; ++i) {
        if (static_cast<double>(stops[i].location) >= p) {
            a = i;
            break;
        }
    }
    // The segment ending at stop a covers knots 2a − 2, 2a − 1 and 2a; p selects the half before
    // or after the midpoint. For a = 2 the curve runs from knot 2 to 3 or from 3 to 4, so k0 + 1
    // stays within the knots.
    std::size_t k0 = 2 * a - 2;
    if (p >= knot(2 * a - 1).x) {
        k0 = 2 * a - 1;
    }
    const Knot first = knot(k0);
    const Knot second = knot(k0 + 1);
    const double h = second.x - first.x;
    // Knots this close have no usable distance to divide by, so the later value is taken as a
    // step.
    if (h < knot_min_width) {
        return second.y;
    }
    const Value m0 = tangent(k0);
    const Value m1 = tangent(k0 + 1);
    double s = clampd((p - first.x) / h, 0.0, 1.0);
    if (std::isnan(s)) {
        s = 0.0;  // a NaN stop location
    }
    // Cubic Hermite weights: h00 and h01 carry the two knot values, h10 and h11 the two slopes.
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h10 = s3 - 2.0 * s2 + s;
    const double h01 = 3.0 * s2 - 2.0 * s3;
    const double h11 = s3 - s2;
    Value out{};
    for (std::size_t c = 0; c < N; ++c) {
        // The slopes are per unit of position while s runs 0..1 across the knot interval, hence
        // the factor h on both slope terms.
        const double v = h00 * first.y[c] + h10 * h * m0[c] + h01 * second.y[c] + h11 * h * m1[c];
        // Limiting each component to the range of the two knots removes any overshoot the slopes
        // cause, so two equal neighbouring knots give a flat stretch.
        const double lo = std::min(first.y[c], second.y[c]);
        const double hi = std::max(first.y[c], second.y[c]);
        out[c] = std::isnan(v) ? first.y[c] : clampd(v, lo, hi);
    }
    return out;
}

// Interpolates in Oklab and leaves the way back to RGB to the caller, which may want linear or
// encoded output.
[[nodiscard]] Rgb3 smooth_gradient_oklab(std::span<const GradientColorStop> stops, double p) noexcept {
    return smooth_gradient_sample<3>(stops, p, [](const GradientColorStop& s) { return rgb_to_oklab(s.color); });
}

// Whether smoothness applies to a solid gradient with this many colour stops.
[[nodiscard]] inline bool smoothness_applies(bool two_stop_smoothing, std::size_t stop_count) noexcept {
    return two_stop_smoothing || stop_count != 2;
}

// Classic is excluded because it applies smoothness as the weight of smoothness_blend; easing t as
// well would apply it twice.
[[nodiscard]] inline bool eases(GradientInterpolationMethod method, bool ease_flag, bool two_stop_smoothing,
                                std::size_t stop_count) noexcept {
    return method != GradientInterpolationMethod::classic && ease_flag &&
           smoothness_applies(two_stop_smoothing, stop_count);
}

// The stripe colour index: the last of stops 0..n−2 at or before p.
template <typename Stop>
[[nodiscard]] std::size_t stripe_index(std::span<const Stop> stops, double p) noexcept {
    // The loop stops short of the last stop, so n stops make n − 1 stripes. A p exactly on an
    // inner stop already shows that stop's colour, and of several stops at one location the last
    // wins. With stops at 0, 0.5 and 1, p = 0.5 gives index 1.
    std::size_t found = 0;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        if (static_cast<double>(stops[i].location) <= p) {
            found = i;
        }
    }
    return found;
}

// The clamp has to come before srgb_encode, as interpolated Oklab values can decode to channels
// outside 0..1. The result is on the 0..255 scale but not yet rounded.
[[nodiscard]] Rgb3 encoded_oklab_bytes(const Rgb3& lab) noexcept {
    const Rgb3 lin = oklab_to_linear_rgb(lab);
    return {srgb_encode(clampd(lin[0], 0.0, 1.0)) * 255.0, srgb_encode(clampd(lin[1], 0.0, 1.0)) * 255.0,
            srgb_encode(clampd(lin[2], 0.0, 1.0)) * 255.0};
}

// Brings a finished byte colour to the scale of the precise path: as it stands for encoded output,
// decoded and multiplied by 255 for linear output.
[[nodiscard]] Rgb3 widen_bytes(RgbColor c, bool linear_output) noexcept {
    if (linear_output) {
        return {decode_byte(c.r) * 255.0, decode_byte(c.g) * 255.0, decode_byte(c.b) * 255.0};
    }
    return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)};
}

struct AngleTrig {
    double cos_a;
    double sin_a;
};

// Single-precision cosine and sine of the angle. Consecutive pixels share one
// gradient, so each thread remembers the last angle instead of recomputing.
[[nodiscard]] AngleTrig angle_trig(float angle_degrees) noexcept {
    struct Memo {
        std::uint32_t bits = 0;  // bit pattern of the remembered angle; starts as 0°
        AngleTrig trig{1.0, 0.0};
    };
    // Comparing bit patterns instead of floats lets a repeated NaN angle hit the memo too. The
    // initial pattern 0 and the pair (1, 0) belong together: a first call with 0° returns them
    // without computing.
    thread_local Memo memo;
    const auto bits = std::bit_cast<std::uint32_t>(angle_degrees);
    if (bits != memo.bits) {
        // The conversion to radians runs in double and is narrowed before the single-precision
        // cosine and sine. At 90° the cosine is therefore about −4.4e-8 rather than 0, which
        // gradient_position allows for with a threshold.
        const auto alpha = static_cast<float>(angle_degrees * std::numbers::pi / 180.0);
        memo.bits = bits;
        memo.trig = {std::cos(alpha), std::sin(alpha)};
    }
    return memo.trig;
}

}  // namespace

RgbColor gradient_color(const LayerStyleGradient& gradient, float position, bool two_stop_smoothing,
                        bool ease_flag) {
    const GradientDefinition& def = gradient.definition;
    const double p = sanitize_position(position);
    if (def.form == GradientForm::noise) {
        return noise_gradient_color(def.noise, static_cast<float>(p));
    }
    const std::span<const GradientColorStop> stops(def.color_stops);
    const std::size_t n = stops.size();
    if (n == 0) {
        // Here p itself is the gray level: 0.5 gives 127.5, rounded to 128, and positions above 1
        // saturate at 255.
        const std::uint8_t v = unit_to_byte(p);
        return {v, v, v};
    }
    // With ordinary locations these two checks answer a single-stop gradient completely and leave
    // p strictly between the first and last stop, as the searches below require.
    if (p <= stops.front().location) {
        return stops.front().color;
    }
    if (p >= stops.back().location) {
        return stops.back().color;
    }
    const GradientInterpolationMethod method = gradient.interpolation;
    // Smooth returns before the ease step, so neither smoothness nor ease_flag affects it;
    // midpoints act through the knots.
    if (method == GradientInterpolationMethod::smooth) {
        const Rgb3 v = encoded_oklab_bytes(smooth_gradient_oklab(stops, p));
        return {round_to_byte(v[0]), round_to_byte(v[1]), round_to_byte(v[2])};
    }
    if (method == GradientInterpolationMethod::stripes) {
        return stops[stripe_index(stops, p)].color;
    }

    const std::size_t i = segment_end(stops, p);
    // The midpoint is applied before easing. Since ease leaves 0.5 in place, the midpoint still
    // marks the half-and-half blend at any smoothness.
    double t = midpoint_warp(segment_fraction(stops, i, p), stops[i].midpoint);
    const double k = smoothness_weight(def.smoothness);
    if (eases(method, ease_flag, two_stop_smoothing, n)) {
        t = ease(t, k);
    }
    const RgbColor left = stops[i - 1].color;
    const RgbColor right = stops[i].color;

    if (method == GradientInterpolationMethod::linear) {
        // Mixes light rather than stored bytes, which makes the middle brighter: black to white at
        // t = 0.5 encodes to about 187.5 and gives 188, where classic gives 128.
        const auto mix = [t](std::uint8_t a, std::uint8_t b) {
            const double da = decode_byte(a);
            const double db = decode_byte(b);
            return unit_to_byte(srgb_encode(da + (db - da) * t));
        };
        return {mix(left.r, right.r), mix(left.g, right.g), mix(left.b, right.b)};
    }
    if (method == GradientInterpolationMethod::perceptual) {
        const Rgb3 a = rgb_to_oklab(left);
        const Rgb3 b = rgb_to_oklab(right);
        const Rgb3 v = encoded_oklab_bytes({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
                                            a[2] + (b[2] - a[2]) * t});
        return {round_to_byte(v[0]), round_to_byte(v[1]), round_to_byte(v[2])};
    }

    // With a weight of 0 classic becomes a plain mix of the two bytes, as for a two-stop gradient
    // when two_stop_smoothing is off.
    const double w = smoothness_applies(two_stop_smoothing, n) ? k : 0.0;
    const ControlIndices c = control_indices(i, n);
    std::array<std::uint8_t, 3> out{};
    for (int ch = 0; ch < 3; ++ch) {
        // Classic blends the encoded bytes directly. Overshoot is cut at 0 and 255 by
        // round_to_byte, not at the colours of the segment's own stops.
        const double v = smoothness_blend(channel(stops[c.i0].color, ch), channel(stops[c.i1].color, ch),
                                          channel(stops[c.i2].color, ch), channel(stops[c.i3].color, ch), t, w);
        // The blend is narrowed to single precision before rounding.
        out[static_cast<std::size_t>(ch)] = round_to_byte(static_cast<float>(v));
    }
    return {out[0], out[1], out[2]};
}

std::array<double, 3> gradient_color_precise(const LayerStyleGradient& gradient, float position,
                                             bool two_stop_smoothing, bool linear_output, bool ease_flag) {
    const GradientDefinition& def = gradient.definition;
    const double p = sanitize_position(position);
    const std::span<const GradientColorStop> stops(def.color_stops);
    const std::size_t n = stops.size();
    const GradientInterpolationMethod method = gradient.interpolation;
    // These cases are evaluated by gradient_color and then widened, so their values carry its byte
    // rounding. The branches below compute in double throughout.
    if (def.form == GradientForm::noise || n == 0 || method == GradientInterpolationMethod::perceptual) {
        return widen_bytes(gradient_color(gradient, static_cast<float>(p), two_stop_smoothing, ease_flag),
                           linear_output);
    }
    if (p <= stops.front().location) {
        return widen_bytes(stops.front().color, linear_output);
    }
    if (p >= stops.back().location) {
        return widen_bytes(stops.back().color, linear_output);
    }
    if (method == GradientInterpolationMethod::stripes) {
        return widen_bytes(stops[stripe_index(stops, p)].color, linear_output);
    }
    if (method == GradientInterpolationMethod::smooth) {
        const Rgb3 lin = oklab_to_linear_rgb(smooth_gradient_oklab(stops, p));
        Rgb3 out{};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const double v = clampd(lin[ch], 0.0, 1.0);
            // The clamped value is already linear light, so only encoded output needs the transfer
            // curve.
            out[ch] = (linear_output ? v : srgb_encode(v)) * 255.0;
        }
        return out;
    }

    const std::size_t i = segment_end(stops, p);
    double t = midpoint_warp(segment_fraction(stops, i, p), stops[i].midpoint);
    const double k = smoothness_weight(def.smoothness);
    if (eases(method, ease_flag, two_stop_smoothing, n)) {
        t = ease(t, k);
    }

    if (method == GradientInterpolationMethod::linear) {
        const RgbColor left = stops[i - 1].color;
        const RgbColor right = stops[i].color;
        Rgb3 out{};
        for (int ch = 0; ch < 3; ++ch) {
            const double da = decode_byte(static_cast<std::uint8_t>(channel(left, ch)));
            const double db = decode_byte(static_cast<std::uint8_t>(channel(right, ch)));
            // v is linear light on the 0..255 scale; encoded output scales it back to 0..1 for
            // srgb_encode. Black to white at t = 0.5 gives 127.5 linear or about 187.5 encoded.
            double v = 255.0 * (da + (db - da) * t);
            if (!linear_output) {
                v = srgb_encode(clampd(v / 255.0, 0.0, 1.0)) * 255.0;
            }
            out[static_cast<std::size_t>(ch)] = v;
        }
        return out;
    }

    const double w = smoothness_applies(two_stop_smoothing, n) ? k : 0.0;
    const ControlIndices c = control_indices(i, n);
    // Linear output keeps classic overshoot above 255 for deep documents, while encoded output
    // stops at full intensity. Both are cut at 0.
    const double upper = linear_output ? 1e9 : 255.0;
    Rgb3 out{};
    for (int ch = 0; ch < 3; ++ch) {
        // The control values are converted before the blend, so linear output mixes light and
        // encoded output mixes stored values. Black to white at t = 0.5 gives 127.5 in both cases,
        // which stand for different brightnesses; one output is not a re-encoding of the other.
        auto value = [&](std::size_t index) {
            const auto b = static_cast<std::uint8_t>(channel(stops[index].color, ch));
            return linear_output ? decode_byte(b) * 255.0 : static_cast<double>(b);
        };
        const double v = smoothness_blend(value(c.i0), value(c.i1), value(c.i2), value(c.i3), t, w);
        // std::max(0.0, NaN) is 0.
        out[static_cast<std::size_t>(ch)] = std::min(std::max(0.0, v), upper);
    }
    return out;
}

RgbColor apply_gradient_dither(const LayerStyleGradient& gradient, RgbColor color, int x, int y) noexcept {
    if (!gradient.dither) {
        return color;
    }
    // Packs y into the upper and x into the lower 32 bits, giving each pixel its own key. The step
    // through uint32_t stops a negative x from sign-extending over the bits of y.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                              static_cast<std::uint64_t>(static_cast<std::uint32_t>(x));
    // The shifts and multiplications scatter the key so that neighbouring pixels get unrelated
    // offsets. Overflow wraps, which is defined for unsigned types.
    std::uint64_t h = key + 0x9E3779B97F4A7C15ull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x14D049BB133111EBull;
    // The shift leaves the top three bits and the mask keeps the lower two of them, 0..3, which
    // become −1..2. Top bits 110 give 2 and so an offset of +1.
    const int offset = static_cast<int>((h >> 61) & 3u) - 1;
    const auto shift = [offset](std::uint8_t v) {
        // The sum is an int, so 0 − 1 is clamped to 0 and 255 + 2 to 255 instead of wrapping round
        // the byte.
        return static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
    };
    return {shift(color.r), shift(color.g), shift(color.b)};
}

RgbColor gradient_color_dithered(const LayerStyleGradient& gradient, float position, int x, int y,
                                 bool two_stop_smoothing) {
    // The offset is added to the rounded bytes. x and y serve only the dither; position is not
    // derived from them, so the caller must supply the matching one.
    return apply_gradient_dither(gradient, gradient_color(gradient, position, two_stop_smoothing, false), x, y);
}

float gradient_stop_opacity(const LayerStyleGradient& gradient, float position, bool smooth) {
    const GradientDefinition& def = gradient.definition;
    const double p = sanitize_position(position);
    if (def.form == GradientForm::noise) {
        return noise_gradient_opacity(def.noise, static_cast<float>(p));
    }
    // Opacity stops are a list of their own with their own locations and midpoints, so the segment
    // found here need not match that of the colour at the same p.
    const std::span<const GradientAlphaStop> stops(def.alpha_stops);
    const std::size_t n = stops.size();
    if (n == 0) {
        return 1.0f;
    }
    if (p <= stops.front().location) {
        return stops.front().opacity;
    }
    if (p >= stops.back().location) {
        return stops.back().opacity;
    }
    const GradientInterpolationMethod method = gradient.interpolation;
    if (method == GradientInterpolationMethod::smooth) {
        const auto v = smooth_gradient_sample<1>(
            stops, p, [](const GradientAlphaStop& s) { return std::array<double, 1>{s.opacity}; });
        return static_cast<float>(clampd(v[0], 0.0, 1.0));
    }
    if (method == GradientInterpolationMethod::stripes) {
        return stops[stripe_index(stops, p)].opacity;
    }
    const std::size_t i = segment_end(stops, p);
    const double t = midpoint_warp(segment_fraction(stops, i, p), stops[i].midpoint);
    // Classic, perceptual and linear all share this path, and the two-stop rule for colours does
    // not apply. Two stops of opacity 0 and 1 at smoothness 4096 give 0.203125 at t = 0.25.
    if (smooth && def.smoothness != 0) {
        const ControlIndices c = control_indices(i, n);
        const double v = smoothness_blend(stops[c.i0].opacity, stops[c.i1].opacity, stops[c.i2].opacity,
                                          stops[c.i3].opacity, t, smoothness_weight(def.smoothness));
        return static_cast<float>(clampd(v, 0.0, 1.0));
    }
    const double left = stops[i - 1].opacity;
    const double right = stops[i].opacity;
    return static_cast<float>(left + (right - left) * t);
}

float gradient_position(const LayerStyleGradient& gradient, const Rect& reference, int x, int y,
                        GradientSpanBasis basis) noexcept {
    const bool projected = basis == GradientSpanBasis::projected_extent;
    const LayerStyleGradientType type = gradient.type;
    // In the chord basis these three types measure from the pixel's corner; the remaining cases
    // measure from its centre, half a pixel further in x and y.
    const bool chord_pixel_corner =
        !projected && (type == LayerStyleGradientType::linear || type == LayerStyleGradientType::radial ||
                       type == LayerStyleGradientType::reflected);
    double width = reference.width;
    double height = reference.height;
    double cx = reference.x + width * (0.5 + gradient.offset_x_percent / 100.0);
    double cy = reference.y + height * (0.5 + gradient.offset_y_percent / 100.0);
    if (projected) {
        // Layer effects span the pixel centres, so that the first and the
        // last row or column of the reference both reach an end colour.
        width = std::max(width - 1.0, 0.0);
        height = std::max(height - 1.0, 0.0);
        cx = reference.x + 0.5 + width * (0.5 + gradient.offset_x_percent / 100.0);
        cy = reference.y + 0.5 + height * (0.5 + gradient.offset_y_percent / 100.0);
    }
    const double e = chord_pixel_corner ? 0.0 : 0.5;
    const double px = x + e;
    const double py = y + e;

    const AngleTrig trig = angle_trig(gradient.angle_degrees);
    const double cos_a = trig.cos_a;
    const double sin_a = trig.sin_a;
    double span = 0.0;
    if (projected) {
        // Extent of the rectangle along the gradient axis. At 0° a reference 100 wide has a span
        // of 99 here, so columns 0 and 99 land exactly on 0 and 1.
        span = std::abs(cos_a) * width + std::abs(sin_a) * height;
    } else {
        // Length of the line through the rectangle's centre at this angle, up to the pair of sides
        // it meets first. A 200 × 100 reference at 45° gives min(282.8, 141.4) = 141.4. A cosine
        // or sine near zero means those sides are never met, hence the infinity.
        const double inf = HUGE_VAL;
        const double across = std::abs(cos_a) <= 0.000001 ? inf : width / std::abs(cos_a);
        const double down = std::abs(sin_a) <= 0.000001 ? inf : height / std::abs(sin_a);
        span = std::min(across, down);
    }
    // An empty or one-pixel reference would otherwise give a span of 0 and a division by it.
    span = std::max(span, 1.0);
    const double scale = std::max(static_cast<double>(gradient.scale), 0.01);

    double t = 0.0;
    bool done = false;
    // Without scaling or offset the axis ends are snapped to whole pixels and positions are
    // measured between those. Any scale or offset goes to the general formulas below.
    if (chord_pixel_corner && gradient.scale == 1.0f && gradient.offset_x_percent == 0.0f &&
        gradient.offset_y_percent == 0.0f) {
        const double vx = cos_a * span / 2.0;
        // Rows count downward while the angle turns counter-clockwise, hence the minus sign: at
        // 90° the axis end lies above the centre.
        const double vy = -sin_a * span / 2.0;
        const double ex = std::floor(cx + vx);
        const double ey = std::floor(cy + vy);
        const bool linear = type == LayerStyleGradientType::linear;
        // Linear runs from one end of the axis to the other; radial and reflected start at the
        // centre. At 0° over 100 columns from x = 0 linear runs from 0 to 100, so column 50 gives
        // 0.5 and column 99 gives 0.99.
        const double sx = linear ? std::floor(cx - vx) : std::floor(cx);
        const double sy = linear ? std::floor(cy - vy) : std::floor(cy);
        const double dx = ex - sx;
        const double dy = ey - sy;
        const double d2 = dx * dx + dy * dy;
        // Both ends can fall on the same pixel in a tiny reference; done then stays false and the
        // general formulas take over.
        if (d2 > 0.0) {
            const double qx = px - sx;
            const double qy = py - sy;
            if (linear) {
                // The dot product divided by the squared axis length is the fraction covered along
                // the axis; reflected drops its sign, and radial uses the plain distance instead.
                t = (qx * dx + qy * dy) / d2;
            } else if (type == LayerStyleGradientType::reflected) {
                t = std::abs(qx * dx + qy * dy) / d2;
            } else {
                t = std::sqrt((qx * qx + qy * qy) / d2);
            }
            done = true;
        }
    }
    if (!done) {
        const double r = std::max(span * scale / 2.0, 0.5);
        const double qx = px - cx;
        const double qy = py - cy;
        // Rotates the offset from the centre so that u runs along the gradient axis and v across
        // it. At 90° u is practically −qy, so the position grows toward the top.
        const double u = qx * cos_a - qy * sin_a;
        const double v = qy * cos_a + qx * sin_a;
        switch (type) {
        case LayerStyleGradientType::linear:
        case LayerStyleGradientType::shape_burst: t = u / (2.0 * r) + 0.5; break;
        case LayerStyleGradientType::radial: t = std::sqrt(u * u + v * v) / r; break;
        case LayerStyleGradientType::angle:
            if (u == 0.0 && v == 0.0) {
                t = 0.25;
            } else {
                // atan2 covers half a turn to either side, so negative results get a full turn
                // added: −0.25 becomes 0.75. At 0° a pixel straight below the centre gives 0.25.
                t = std::atan2(v, u) / (2.0 * std::numbers::pi);
                if (t < 0.0) {
                    t += 1.0;
                }
            }
            break;
        case LayerStyleGradientType::reflected: t = std::abs(u) / r; break;
        case LayerStyleGradientType::diamond: t = (std::abs(u) + std::abs(v)) / r; break;
        default: t = 0.0; break;
        }
    }
    // Reversing before the clamp means a NaN still ends at 0 in either direction; after it, the
    // NaN would turn into 1.
    if (gradient.reverse) {
        t = 1.0 - t;
    }
    // A NaN (from a NaN angle, scale or offset) lands on 0.
    if (!(t > 0.0)) {
        return 0.0f;
    }
    return t >= 1.0 ? 1.0f : static_cast<float>(t);
}

double native_gradient_segment(double p0, double p1, double p2, double p3, float t, float midpoint,
                               std::uint16_t smoothness) noexcept {
    double u = clampd(static_cast<double>(t), 0.0, 1.0);
    u = midpoint_warp(u, midpoint);
    const double v = smoothness_blend(p0, p1, p2, p3, u, smoothness_weight(smoothness));
    // Cuts the cubic's overshoot at the segment's own ends, which may lie outside 0..255. Control
    // values 0, 200, 255, 0 at t = 0.5, midpoint 0.5 and full smoothness give about 255.94,
    // returned as 255.
    return clampd(v, std::min(p1, p2), std::max(p1, p2));
}

}  // namespace velmor
