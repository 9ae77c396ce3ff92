/*
 * Paints flames, smoke, sparks and a soft glow over the RGBA pixels of a buffer in place. The
 * settings and a colour preset are first turned into a list of tongues, whose joined bounding box
 * fixes the size of the working planes. Noise fields are filled next, because the heat and smoke
 * of each tongue read them; the glow is then blurred from the finished heat, and a last pass
 * composites the planes over the pixels. Random values are hashed from the seed and a counter or
 * lattice position, not taken from a running generator, so the picture does not depend on how rows
 * are split among threads.
 */
#include "filters/kernels/flame.h"

#include "core/model/rect.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/splitmix_p.h"
#include "filters/kernels/stylize_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::kSplitMixGamma;
using kernel_detail::splitmix_unit;

// Both row and seed multipliers are odd, so multiplying modulo 2^64 maps different inputs to
// different products.
constexpr std::uint64_t kSeedPrime = 0x165667B19E3779F9ull;
constexpr std::uint64_t kRowPrime = 0xC2B2AE3D27D4EB4Full;
// The tags keep the streams apart: path point 5, tongue 5, base slot 5 and the sparks of tongue 5
// share counter and seed but not their key. Changing a tag changes the picture that a given seed
// yields.
constexpr std::uint64_t kPathTag = 0x50617468;
constexpr std::uint64_t kTongueTag = 0x546F6E67;
constexpr std::uint64_t kBaseTag = 0x42617365;
constexpr std::uint64_t kSparkTag = 0x53706B73;

// Channels run from 0 to 1, not premultiplied by alpha.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// Stops must be listed by ascending position, since ramp_colour takes the first one at or above
// the heat.
struct FlameColorStop {
    double position;
    Rgb colour;
};

// The factors multiply the matching user settings, so 1 leaves a setting as it is and 0 switches
// its effect off. The ramp is empty in the preset table and filled in by preset_of.
struct FlamePreset {
    std::vector<FlameColorStop> ramp;
    Rgb core_color;
    Rgb tint_color;
    double tint_amount;
    Rgb smoke_color;
    double width_factor;
    double length_variation;
    double density_factor;
    double turbulence_factor;
    double flicker_factor;
    double glow_factor;
    double smoke_factor;
    double spark_factor;
    double heat_scale;
    double length_factor;
    bool single_tongue;
};

// x and y are the root in buffer pixels, dx and dy the direction of growth, length and width are
// in pixels. The heat loop projects onto the direction without dividing by its size, so it has to
// be of unit length.
struct Tongue {
    double x, y, dx, dy, length, width;
};

// Position and radius are in buffer pixels; the radius is at least 0.6, so dividing by its square
// is defined.
struct Spark {
    double x, y, radius, brightness;
};

// Draw i (from 1) of the stream keyed `key`.
double draw(std::uint64_t key, std::uint64_t i) noexcept { return splitmix_unit(key + (i + 1) * kSplitMixGamma); }

// The counter is joined by XOR because draw adds multiples of the same constant to the key. With
// plain addition, draw 2 of counter 0 would equal draw 1 of counter 1, and neighbouring tongues
// would repeat each other's values.
std::uint64_t stream_key(std::uint64_t counter, std::uint64_t seed, std::uint64_t tag) noexcept {
    return (counter * kSplitMixGamma) ^ (seed * kSeedPrime) ^ tag;
}

// Each ramp starts at position 0 and ends at 1, which covers the whole range of heat. Values
// without a case of their own get the default ramp.
std::vector<FlameColorStop> ramp_of(int colors) {
    switch (colors) {
    case 1: return {{0, {0.9, 0.28, 0.03}}, {0.35, {1, 0.56, 0.12}}, {0.65, {1, 0.82, 0.38}}, {1, {1, 0.96, 0.8}}};
    case 3:
        return {{0, {0.35, 0, 0}}, {0.25, {0.8, 0.08, 0}}, {0.5, {1, 0.32, 0.02}}, {0.75, {1, 0.6, 0.1}},
                {1, {1, 0.82, 0.35}}};
    case 6: return {{0, {0.3, 0.02, 0}}, {0.4, {0.72, 0.09, 0}}, {0.75, {1, 0.36, 0.05}}, {1, {1, 0.72, 0.32}}};
    case 7: return {{0, {0.3, 0.05, 0.01}}, {0.35, {0.7, 0.2, 0.04}}, {0.7, {0.95, 0.46, 0.1}}, {1, {1, 0.76, 0.42}}};
    case 8: return {{0, {0.9, 0.36, 0.05}}, {0.5, {1, 0.6, 0.2}}, {0.8, {1, 0.86, 0.56}}, {1, {1, 0.97, 0.88}}};
    case 9: return {{0, {0.02, 0.08, 0.45}}, {0.35, {0.08, 0.3, 0.95}}, {0.7, {0.25, 0.55, 1}}, {1, {0.6, 0.85, 1}}};
    case 10: return {{0, {0.02, 0.3, 0.06}}, {0.35, {0.12, 0.7, 0.15}}, {0.7, {0.5, 0.92, 0.25}}, {1, {0.78, 1, 0.5}}};
    case 11: return {{0, {0.25, 0.02, 0.4}}, {0.35, {0.6, 0.1, 0.85}}, {0.7, {0.85, 0.4, 1}}, {1, {0.97, 0.72, 1}}};
    case 12: return {{0, {0.3, 0.55, 0.8}}, {0.4, {0.55, 0.8, 0.95}}, {0.75, {0.8, 0.95, 1}}, {1, {0.97, 1, 1}}};
    default:
        return {{0, {0.5, 0.04, 0}}, {0.3, {0.9, 0.2, 0.02}}, {0.55, {1, 0.45, 0.04}}, {0.8, {1, 0.7, 0.16}},
                {1, {1, 0.88, 0.45}}};
    }
}

// A value outside 0 to 13 falls back to preset 0. The two colours matter only for 13, where first
// colours the coolest heat and second the hottest.
FlamePreset preset_of(int colors, RgbColor first, RgbColor second) {
    const int value = colors >= 0 && colors <= 13 ? colors : 0;
    const Rgb kCore{1, 0.99, 0.94};
    const Rgb kNone{0, 0, 0};
    const Rgb kSmoke{0.13, 0.12, 0.11};
    // core, tint, tint amount, smoke, width, length var., density, turbulence,
    // flicker, glow, smoke, spark, heat scale, length factor, single.
    static const std::array<FlamePreset, 14> kPresets{{
        {{}, kCore, kNone, 0, kSmoke, 0.3, 0.55, 1, 1, 1, 0.6, 0.35, 0.5, 1, 1, false},
        {{}, {1, 1, 0.96}, {0.25, 0.45, 1}, 0.75, kSmoke, 0.34, 0.1, 1, 0.22, 0.7, 1.1, 0, 0, 1.25, 0.6, true},
        {{}, kCore, kNone, 0, kSmoke, 0.24, 0.45, 0.55, 1.25, 1.1, 0.8, 0.3, 0.9, 1, 1, false},
        {{}, {1, 0.96, 0.75}, kNone, 0, {0.1, 0.09, 0.085}, 0.26, 0.7, 1.7, 1.45, 1.2, 0.5, 1, 1, 1, 1.15, false},
        {{}, kCore, kNone, 0, kSmoke, 0.32, 0.25, 2.2, 1.1, 1, 0.5, 0.4, 0.4, 1, 1, false},
        {{}, kCore, kNone, 0, kSmoke, 0.55, 0.4, 2.5, 0.9, 0.8, 0.7, 0.1, 0.3, 1, 0.35, false},
        {{}, {1, 0.85, 0.5}, kNone, 0, kSmoke, 0.4, 0.6, 1.2, 0.8, 1, 0.9, 0.2, 3, 1, 0.3, false},
        {{}, {1, 0.9, 0.65}, kNone, 0, {0.09, 0.085, 0.08}, 0.3, 0.6, 1.1, 1.2, 1, 0.3, 3.2, 0.3, 1, 1, false},
        {{}, {1, 1, 0.96}, kNone, 0, kSmoke, 0.36, 0.3, 1, 0.45, 0.8, 1.9, 0, 0, 2, 1, false},
        {{}, {1, 1, 1}, kNone, 0, kSmoke, 0.26, 0.2, 1.3, 0.45, 0.6, 0.8, 0, 0, 1, 1, false},
        {{}, {0.96, 1, 0.9}, kNone, 0, {0.05, 0.18, 0.07}, 0.3, 0.5, 1, 1.1, 1, 1.3, 0.15, 1.3, 1, 1, false},
        {{}, {1, 0.96, 1}, kNone, 0, {0.15, 0.05, 0.22}, 0.3, 0.55, 1, 1.2, 1, 1.5, 0.4, 0.8, 1, 1, false},
        {{}, {1, 1, 1}, kNone, 0, {0.7, 0.8, 0.88}, 0.28, 0.4, 1, 0.7, 0.9, 1.1, 0.25, 0.5, 1, 1, false},
        {{}, kNone, kNone, 0, kSmoke, 0.3, 0.5, 1, 1, 1, 0.6, 0.25, 0.4, 1, 1, false},
    }};
    // Works on a copy, because the table is static and shared by all calls while the ramp differs
    // from call to call.
    FlamePreset preset = kPresets[static_cast<std::size_t>(value)];
    if (value == 13) {
        const Rgb c1{first.r / 255.0, first.g / 255.0, first.b / 255.0};
        const Rgb c2{second.r / 255.0, second.g / 255.0, second.b / 255.0};
        // The middle stop is the plain average of the two colours, placed at heat 0.55.
        preset.ramp = {{0, c1}, {0.55, {(c1.r + c2.r) * 0.5, (c1.g + c2.g) * 0.5, (c1.b + c2.b) * 0.5}}, {1, c2}};
        preset.core_color = c2;
    } else {
        // Presets 2, 4 and 5 differ from 0 in their shape and amount factors, not in their
        // colours, so they share its ramp.
        preset.ramp = ramp_of(value == 2 || value == 4 || value == 5 ? 0 : value);
    }
    return preset;
}

// Blends linearly between the two stops around v. On the default ramp, v = 0.9 lies halfway
// between the stops at 0.8 and 1 and gives (1, 0.79, 0.305). An empty ramp gives black, a single
// stop its own colour, and v above the last stop the last colour.
Rgb ramp_colour(const std::vector<FlameColorStop>& ramp, double v) {
    if (ramp.size() < 2) {
        return ramp.empty() ? Rgb{} : ramp.back().colour;
    }
    for (std::size_t k = 1; k < ramp.size(); ++k) {
        if (ramp[k].position >= v) {
            const double p = ramp[k - 1].position;
            const double span = ramp[k].position - p;
            // Two stops at the same position would divide by zero; the upper one is taken instead.
            const double t = span > 0 ? (v - p) / span : 1.0;
            const Rgb& a = ramp[k - 1].colour;
            const Rgb& b = ramp[k].colour;
            return {t * b.r + (1 - t) * a.r, t * b.g + (1 - t) * a.g, t * b.b + (1 - t) * a.b};
        }
    }
    return ramp.back().colour;
}

// Eases from 0 to 1 with zero slope at both ends, so 0.25 becomes 0.15625. Noise cells therefore
// meet without visible creases. Callers clamp t to 0..1 first.
double smooth(double t) noexcept { return (3 - 2 * t) * t * t; }

// Value noise computed from coordinates alone. It stores just the seed, so any thread can evaluate
// any point in any order.
struct Noise {
    std::uint64_t s;
    // Negative coordinates wrap when cast to unsigned, which is well defined and keeps them
    // distinct. n selects an independent lattice.
    [[nodiscard]] double lattice(std::int64_t a, std::int64_t b, std::uint64_t n) const noexcept {
        const std::uint64_t key =
            (static_cast<std::uint64_t>(a) * kSplitMixGamma) ^ (s + n) ^ (static_cast<std::uint64_t>(b) * kRowPrime);
        return draw(key, 1);
    }
    // Blends the values at the four corners of the cell around the point, so the result stays
    // within the range of those corners. floor, unlike a plain cast, keeps cells continuous below
    // zero: x = -0.25 lies in cell -1 at fraction 0.75. The warped coordinates of the second field
    // can be negative.
    [[nodiscard]] double value(double x, double y, std::uint64_t n) const noexcept {
        const double fx = std::floor(x);
        const double fy = std::floor(y);
        const auto i = static_cast<std::int64_t>(fx);
        const auto j = static_cast<std::int64_t>(fy);
        const double su = smooth(std::clamp(x - fx, 0.0, 1.0));
        const double sv = smooth(std::clamp(y - fy, 0.0, 1.0));
        return (1 - sv) * ((1 - su) * lattice(i, j, n) + su * lattice(i + 1, j, n)) +
               sv * ((1 - su) * lattice(i, j + 1, n) + su * lattice(i + 1, j + 1, n));
    }
    // Each octave has twice the frequency and half the weight of the one before and its own
    // lattice. Dividing by the weights, 1.75 for three octaves, keeps the range of a single
    // octave. octaves must be at least 1, or this divides zero by zero.
    [[nodiscard]] double fractal(double x, double y, std::uint64_t base, int octaves) const noexcept {
        double sum = 0.0;
        double weights = 0.0;
        double weight = 1.0;
        double scale = 1.0;
        for (int t = 0; t < octaves; ++t) {
            sum += weight * value(x * scale, y * scale, base + static_cast<std::uint64_t>(t) * 5369127);
            weights += weight;
            weight *= 0.5;
            scale *= 2.0;
        }
        return sum / weights;
    }
};

}  // namespace

// Expects tightly packed rows of four bytes per pixel with alpha last and colour not
// premultiplied. Pixels outside the joined boxes of the tongues are not written, and an empty
// buffer returns at once.
void render_flame(PixelBuffer& buffer, const FlameSettings& settings, const FilterProgress* progress) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const FlamePreset preset = preset_of(settings.colors, settings.foreground, settings.background);
    const int turbulence = std::clamp(settings.turbulence, 0, 100);
    const int flicker = std::clamp(settings.flicker, 10, 400);
    const int density = std::clamp(settings.density, 10, 400);
    const int core = std::clamp(settings.core, 0, 200);
    const int glow = std::clamp(settings.glow, 0, 200);
    const int smoke = std::clamp(settings.smoke, 0, 200);
    const int sparks = std::clamp(settings.sparks, 0, 200);
    const int opacity = std::clamp(settings.opacity, 0, 100);
    // The lower limit of 1 keeps the seed from vanishing in the products that build the keys.
    const auto seed = static_cast<std::uint64_t>(std::clamp(settings.seed, 1, 9999));
    const int length = std::clamp(settings.length, 5, 100);
    const int line_width = std::clamp(settings.width, 1, 100);
    const int lean = std::clamp(settings.lean, -60, 60);
    const double centre_x = std::clamp(settings.center_x, 0.0, 100.0);
    const double centre_y = std::clamp(settings.center_y, 0.0, 100.0);

    // Nominal tongue length in pixels, a share of the buffer height. For height 1000, length 50,
    // density 100 and preset 0, the length is 500, the width 150 and the spacing 150 * 0.45 =
    // 67.5.
    const double lt = std::max(height * (length / 100.0) * preset.length_factor, 4.0);
    const double wt = std::max(lt * preset.width_factor, 2.0);
    // The lower limit of one pixel guarantees that the walk along a path advances and ends.
    const double spacing = std::max(wt * 0.45 / std::max((density / 100.0) * preset.density_factor, 0.05), 1.0);
    const auto [lambda_x, lambda_y] = degrees_unit_vector(90 - lean);
    const double rise_x = lambda_x;
    // Rows grow downward, so the vertical part is negated to make the flame rise.
    const double rise_y = -lambda_y;

    std::vector<Tongue> tongues;
    // Appends one tongue; e scales its size. The key comes from the number of tongues so far, so a
    // change in the order of calls changes the look of the tongues.
    const auto add_tongue = [&](double x, double y, double dx, double dy, double e) {
        const std::uint64_t key = stream_key(tongues.size(), seed, kTongueTag);
        const double t1 = draw(key, 1);
        const double t2 = draw(key, 2);
        const double t3 = draw(key, 3);
        // The product of two draws is mostly small, so most tongues stay near full length and a
        // few are much shorter. With both draws at 0.5 and a variation of 0.55 the factor is 0.78;
        // it stops at 0.15.
        const double l = std::max(1 + -1.6 * (t1 * preset.length_variation * t2), 0.15) * (lt * e);
        // Width varies by a fifth either way and shrinks more slowly than length: e = 0.3 still
        // leaves 0.72 of the width.
        const double w = (0.4 * e + 0.6) * ((0.4 * t3 + 0.8) * wt);
        tongues.push_back({x, y, dx, dy, l, w});
    };
    // Scaling by width - 1 puts 100 percent on the last pixel column instead of one past it.
    const double bx = centre_x * (width - 1) / 100;
    const double by = centre_y * (height - 1) / 100;
    if (settings.follow_path) {
        // Runs on across all paths, so a second path does not repeat the jitter of the first.
        std::uint64_t counter = 0;
        for (const FilterGuidePath& path : settings.guide_paths) {
            if (path.size() < 2) {
                continue;
            }
            // Distance walked since the last regular position, carried over corners so that
            // spacing holds along the whole path. With spacing 10 and segments of 7 and 8, the
            // first places nothing and carries 7, the second places a tongue at 3 and carries 5.
            double carried = 0.0;
            for (std::size_t p = 0; p + 1 < path.size(); ++p) {
                const double vx = path[p + 1].x - path[p].x;
                const double vy = path[p + 1].y - path[p].y;
                const double l = std::sqrt(vx * vx + vy * vy);
                // A repeated point has no direction to normalise; skipping it leaves the carried
                // distance as it was.
                if (l == 0.0) {
                    continue;
                }
                double t = spacing - carried;
                if (l < t) {
                    carried += l;
                    continue;
                }
                const double ux = vx / l;
                const double uy = vy / l;
                double nx = 0.0;
                double ny = 0.0;
                // Picks the normal that points up the image, or to the right for a vertical
                // segment. The same line drawn in the opposite direction therefore gets the same
                // flames.
                if (ux > 0 || (ux == 0 && uy >= 0)) {
                    nx = uy;
                    ny = -ux;
                } else {
                    nx = -uy;
                    ny = ux;
                }
                // Bends the normal towards the general rise, then restores unit length, which the
                // heat loop needs.
                nx += 0.35 * rise_x;
                ny += 0.35 * rise_y;
                const double nl = std::sqrt(nx * nx + ny * ny);
                if (nl > 0) {
                    nx /= nl;
                    ny /= nl;
                }
                while (t <= l) {
                    const std::uint64_t key = stream_key(counter, seed, kPathTag);
                    const double p1 = draw(key, 1);
                    const double p2 = draw(key, 2);
                    // The jitter reaches a quarter of the spacing either way and is clamped to the
                    // segment. It is applied to a copy of t, so it does not add up along the path.
                    const double offset = std::clamp((p1 - 0.5) * spacing * 0.5 + t, 0.0, l);
                    const double dx = settings.rise_from_path ? nx : rise_x;
                    const double dy = settings.rise_from_path ? ny : rise_y;
                    add_tongue(path[p].x + offset * ux, path[p].y + offset * uy, dx, dy, 0.75 + 0.25 * p2);
                    ++counter;
                    t += spacing;
                }
                // The loop leaves t one spacing past the last regular position, hence the
                // subtraction.
                carried = l - (t - spacing);
            }
        }
    } else if (preset.single_tongue) {
        add_tongue(bx, by, rise_x, rise_y, 1.0);
    } else {
        // Half the width of the burning base. m is the number of gaps that fit into it, so m + 1
        // tongues are placed, or a single one in the centre when no gap fits.
        const double h = std::max(width * (line_width / 100.0) * 0.5, 1.0);
        const auto m = static_cast<std::int64_t>(std::floor(2 * h / spacing));
        for (std::int64_t i = 0; i <= std::max<std::int64_t>(m, 0); ++i) {
            double a = 0.5;
            if (m >= 1) {
                const double b1 = draw(stream_key(static_cast<std::uint64_t>(i), seed, kBaseTag), 1);
                // Shifts a tongue by up to 0.3 of a gap: slot 2 of 4 moves from 0.5 to at most
                // 0.575. The clamp keeps the outer ones on the base.
                a = std::clamp(((b1 - 0.5) * 0.6 + static_cast<double>(i)) / static_cast<double>(m), 0.0, 1.0);
            }
            // Follows a half ellipse from 0.3 at the ends of the base to 1 in its centre, which
            // gives the fire its rounded outline; a quarter of the way in, e is about 0.91.
            const double e = std::sqrt(std::max(1 - (2 * a - 1) * (2 * a - 1), 0.0)) * 0.7 + 0.3;
            add_tongue((bx - h) + 2 * h * a, by, rise_x, rise_y, e);
        }
    }
    // Reached when no guide path has two points or none is long enough for one spacing. The pixels
    // stay as they are.
    if (tongues.empty()) {
        report_kernel_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return;
    }

    // Amounts.
    const double tau = preset.turbulence_factor * ((turbulence / 100.0) * 2);
    // Scales the noise cells, so a larger flicker setting gives broader, calmer patches. The lower
    // limit keeps the cell sizes used as divisors above zero.
    const double sigma = std::max(preset.flicker_factor * (flicker / 100.0), 0.1);
    const double kappa = core / 100.0;
    const double glow_amount = preset.glow_factor * (glow / 100.0);
    const double smoke_amount = preset.smoke_factor * (smoke / 100.0);
    const double spark_amount = preset.spark_factor * (sparks / 100.0);
    const double o = opacity / 100.0;
    const bool smoke_on = smoke_amount > 0;
    const bool sparks_on = spark_amount > 0;
    const bool glow_on = glow_amount > 0;
    // How far along its axis, in tongue lengths, a box must extend. Smoke lasts until 2.2 and
    // sparks start as far out as 2.0, while the flame itself ends at 1.
    const double reach = smoke_on || sparks_on ? 2.3 : 1.35;
    const double phi = tau * 0.55 + 0.25;
    const double mu = smoke_amount * 0.55;
    const double rate = spark_amount * 2.2;

    // Box around the axis from root to reach, padded for width and sway and clipped to the buffer;
    // empty if the tongue lies outside. The planes are sized from the same boxes that the heat
    // loop walks, so its indices stay in range. Both uses must keep the same padding.
    const auto box_of = [&](const Tongue& t) {
        const double pad = 2.6 * t.width + 1.2 * (t.width * tau);
        const double rx = t.x + t.dx * (t.length * reach);
        const double ry = t.y + t.dy * (t.length * reach);
        const auto low = [](double a, double b, double pad_) { return std::max(std::floor(std::min(a, b) - pad_), 0.0); };
        const auto high = [](double a, double b, double pad_, int limit) {
            // The added 1 turns the last covered pixel into an exclusive edge.
            return std::min(std::ceil(std::max(a, b) + pad_) + 1, static_cast<double>(limit));
        };
        const double x0 = low(rx, t.x, pad);
        const double x1 = high(rx, t.x, pad, width);
        const double y0 = low(ry, t.y, pad);
        const double y1 = high(ry, t.y, pad, height);
        // Clipping happens in double, before the casts to int. The negated comparisons also hold
        // for NaN, so such a box counts as empty.
        if (!(x1 > x0) || !(y1 > y0)) {
            return Rect{};
        }
        return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    };
    Rect area;
    for (const Tongue& t : tongues) {
        const Rect box = box_of(t);
        area = area.empty() ? box : unite_rect(area, box);
    }
    if (area.empty()) {
        return;
    }
    const auto rw = static_cast<std::size_t>(area.width);
    const std::size_t cells = rw * static_cast<std::size_t>(area.height);
    // Takes buffer coordinates, not plane coordinates, and is valid only inside area.
    const auto index = [&](int x, int y) {
        return static_cast<std::size_t>(y - area.y) * rw + static_cast<std::size_t>(x - area.x);
    };

    // Noise fields.
    const Noise noise{seed * 0x464C414Dull};
    // f1 sways the tongues sideways and warps f2, f2 carves into their heat, and f3 breaks up the
    // smoke. f3 has no elements when smoke is off, so every read must stay behind smoke_on.
    std::vector<float> f1(cells);
    std::vector<float> f2(cells);
    std::vector<float> f3(smoke_on ? cells : 0);
    // Cell sizes of the broad and the fine noise in pixels: 240 and 63 for a width of 150 and
    // sigma 1. The larger divisors for y below stretch the cells upright, like flames.
    const double c1 = 1.6 * wt * sigma;
    const double c2 = sigma * (wt * 0.42);
    // Each row writes its own cells only, so bands can run side by side. The noise is sampled at
    // buffer coordinates, so it does not shift when area changes.
    filter_detail::for_row_bands(area.height, std::int64_t{area.width} * 64, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = area.y + row;
            for (int x = area.x; x < area.x + area.width; ++x) {
                const std::size_t i = index(x, y);
                f1[i] = static_cast<float>(noise.fractal(x / c1, y / (1.4 * c1), 11, 3));
                // Displaces the fine noise by up to 0.75 of a cell, which bends its patches along
                // the broad field.
                const double omega = (static_cast<double>(f1[i]) - 0.5) * 1.5;
                f2[i] = static_cast<float>(noise.fractal(x / c2 + omega, y / (2.4 * c2) + omega, 23, 4));
                if (smoke_on) {
                    f3[i] = static_cast<float>(noise.fractal(x / (0.7 * c1), y / (0.9 * c1), 37, 3));
                }
            }
        }
    });
    report_kernel_progress(progress, 1, 4, FilterProgressStage::Filtering);

    // Heat, smoke and sparks.
    std::vector<double> heat_max(cells, 0.0);
    // Kept beside the maximum so that heat_at can let overlapping tongues brighten each other a
    // little.
    std::vector<double> heat_sum(cells, 0.0);
    // Heat close to the roots only; it decides where the preset's tint shows.
    std::vector<double> base(cells, 0.0);
    std::vector<double> smoke_plane(cells, 0.0);
    std::vector<double> spark_plane(cells, 0.0);
    std::vector<Spark> spark_list;
    for (std::size_t ti = 0; ti < tongues.size(); ++ti) {
        const Tongue& t = tongues[ti];
        const Rect box = box_of(t);
        // Rows are independent within a tongue; tongues stay in order, so
        // each pixel sums its heat in the same order on any thread count.
        filter_detail::for_row_bands(box.height, std::int64_t{box.width} * 24, [&](int begin, int end) {
            for (int y = box.y + begin; y < box.y + end; ++y) {
                for (int x = box.x; x < box.x + box.width; ++x) {
                    const double ddx = x - t.x;
                    const double ddy = y - t.y;
                    // Position along the axis in tongue lengths: 0 is the root, 1 the tip. The
                    // limits that follow are where the fade below the root and the fade of the
                    // smoke reach zero.
                    const double a = (t.dx * ddx + t.dy * ddy) / t.length;
                    if (a < -0.12 || a > 2.2) {
                        continue;
                    }
                    const double ap = std::max(a, 0.0);
                    const std::size_t i = index(x, y);
                    // Signed distance from the axis in tongue widths, plus sway from the broad
                    // noise. The sway grows with ap to the power 1.5, so the root stays in place
                    // while the tip moves by up to 0.55 widths at tau 1.
                    const double lateral =
                        (ddy * t.dx - ddx * t.dy) / t.width + std::sqrt(ap) * ((static_cast<double>(f1[i]) - 0.5) * tau * 1.1 * ap);
                    if (a <= 1) {
                        // Half-width of the flame at this height: 0.55 at the root, about 0.77 a
                        // quarter of the way up, and zero at the tip.
                        const double half = a <= 0 ? 0.55 : (a * 1.8 * (1 - a) + 0.55) * std::sqrt(1 - a);
                        if (a < 1 && half > 0) {
                            const double q = lateral / half;
                            const double r = 1 - q * q;
                            if (r > 0) {
                                // Rounded across the tongue and weaker with height: 0.86 on the
                                // axis at the root, falling towards a quarter of that at the tip.
                                double body = (1 - 0.75 * ap) * (std::sqrt(r) * 0.86);
                                if (a < 0) {
                                    // Fades the part below the root to zero at -0.12, so the
                                    // cutoff above leaves no hard edge.
                                    body *= a / 0.12 + 1;
                                }
                                // Noise above 0.42 removes heat and noise below it adds some, from
                                // 0.3 strength at the root to 1.4 at the tip, so the upper flame
                                // breaks up first. With body 0.86 at the root, phi 0.8 and noise
                                // 0.92, the heat is 0.74.
                                const double heat = std::clamp(
                                    body - (1.1 * ap + 0.3) * ((static_cast<double>(f2[i]) - 0.42) * phi), 0.0, 1.0);
                                // Falls from 1 at the root to 0 a fifth of the way up.
                                const double e = std::clamp(1 - a / 0.2, 0.0, 1.0);
                                heat_max[i] = std::max(heat_max[i], heat);
                                heat_sum[i] += heat;
                                base[i] = std::max(base[i], e * heat);
                            }
                        }
                    }
                    if (smoke_on && a > 0.5) {
                        // The plume widens as it rises, from 0.9 widths at half height to 2.0 at
                        // 1.5 lengths.
                        const double l2 = lateral / ((a - 0.5) * 1.1 + 0.9);
                        const double r2 = 1 - l2 * l2;
                        if (r2 > 0) {
                            // Smoke fades in between 0.5 and 0.95 lengths and out between 1.3 and
                            // 2.2. Noise below 0.3 leaves gaps, and taking the maximum keeps
                            // overlapping plumes from piling up.
                            const double s1 = smooth(std::clamp((a - 0.5) / 0.44999999999999996, 0.0, 1.0));
                            const double s2 = smooth(std::clamp((a - 1.3) / 0.9000000000000001, 0.0, 1.0));
                            const double z = std::clamp((static_cast<double>(f3[i]) - 0.3) * 1.8, 0.0, 1.0);
                            smoke_plane[i] = std::max(smoke_plane[i], r2 * mu * ((1 - s2) * s1) * z);
                        }
                    }
                }
            }
        });
        // Runs after the bands of this tongue have finished, on the calling thread, so the shared
        // list needs no lock and keeps its order.
        if (sparks_on) {
            const std::uint64_t key = stream_key(ti, seed, kSparkTag);
            // The first two draws set the count: with rate 2.2, draws of 0.5 and 0.4 give
            // floor(1.5) = 1 spark.
            const double count = std::floor(draw(key, 2) + draw(key, 1) * rate);
            for (std::uint64_t s = 0; count >= 1 && static_cast<double>(s) < count; ++s) {
                // Four draws per spark, starting at 3: spark 0 uses 3 to 6 and spark 1 uses 7 to
                // 10, so no value is used twice.
                const double a1 = draw(key, 3 + 4 * s);
                const double a2 = draw(key, 4 + 4 * s);
                const double a3 = draw(key, 5 + 4 * s);
                const double a4 = draw(key, 6 + 4 * s);
                // Sparks start between 0.7 and 2.0 lengths up the axis and up to 1.5 widths to
                // either side.
                const double along = a1 * 1.3 + 0.7;
                const double side = (a2 - 0.5) * 3;
                spark_list.push_back({t.x + t.length * along * t.dx + t.width * side * -t.dy,
                                      t.y + t.length * along * t.dy + t.width * side * t.dx,
                                      std::max((a3 + 0.5) * (wt * 0.025), 0.6), a4 * 0.4 + 0.6});
            }
        }
    }
    report_kernel_progress(progress, 2, 4, FilterProgressStage::Filtering);

    for (const Spark& s : spark_list) {
        // Each spark drags a tail of four radii against the direction of rise. The loop bounds
        // here are inclusive, unlike the exclusive edges of a Rect, and are clipped to area
        // because index requires it.
        const double trail = 4 * s.radius;
        const int x0 = std::max(static_cast<int>(std::floor(s.x - s.radius - 1 - std::abs(rise_x) * trail)), area.x);
        const int x1 = std::min(static_cast<int>(std::ceil(s.x + s.radius + 1 + std::abs(rise_x) * trail)),
                                area.x + area.width - 1);
        const int y0 = std::max(static_cast<int>(std::floor(s.y - s.radius - 1)), area.y);
        // The tail hangs downward, so only the lower bound is extended by it.
        const int y1 = std::min(static_cast<int>(std::ceil(s.y + s.radius + 1 + trail)), area.y + area.height - 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double qx = x - s.x;
                const double qy = y - s.y;
                // Projection onto the direction of rise. Pixels ahead of the spark measure from
                // its centre, pixels behind it from the nearest point of the tail, which gives a
                // rounded streak.
                const double ahead = lambda_x * qx - lambda_y * qy;
                const double t = ahead > 0 ? 0.0 : std::min(-ahead, trail);
                const double px = qx + t * lambda_x;
                const double py = qy - t * lambda_y;
                const double d2 = (px * px + py * py) / (s.radius * s.radius);
                if (d2 < 1) {
                    const std::size_t i = index(x, y);
                    // Brightness drops to a fifth at the end of the tail.
                    spark_plane[i] = std::max(spark_plane[i], (1 - 0.8 * t / trail) * ((1 - d2) * s.brightness));
                }
            }
        }
    }

    // Glow on a quarter-resolution grid.
    const int gw = (area.width + 3) / 4;
    // Rounded up, so leftover rows get a cell of their own: a height of 10 gives 3 cells.
    const int gh = (area.height + 3) / 4;
    std::array<std::vector<double>, 3> grids;
    // The strongest tongue counts in full and the others by 15 percent: heats of 0.6 and 0.4 give
    // 0.66. Valid only once all tongues have been added.
    const auto heat_at = [&](std::size_t i) { return std::min(heat_max[i] + (heat_sum[i] - heat_max[i]) * 0.15, 1.0); };
    if (glow_on) {
        for (std::vector<double>& grid : grids) {
            grid.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0.0);
        }
        for (int row = 0; row < area.height; ++row) {
            for (int column = 0; column < area.width; ++column) {
                const double h = heat_at(static_cast<std::size_t>(row) * rw + static_cast<std::size_t>(column));
                if (h > 0) {
                    const Rgb c = ramp_colour(preset.ramp, h);
                    const std::size_t cell = static_cast<std::size_t>(row / 4) * gw + static_cast<std::size_t>(column / 4);
                    // 0.0625 is 1/16, the share of one pixel in a 4 by 4 cell. Weighting the
                    // colour by heat lets hot areas dominate the glow.
                    grids[0][cell] += c.r * h * 0.0625;
                    grids[1][cell] += c.g * h * 0.0625;
                    grids[2][cell] += c.b * h * 0.0625;
                }
            }
        }
        // Blur radius in grid cells, hence the factor 0.25; a width of 150 gives 33.
        const int radius = std::max(static_cast<int>(std::floor(wt * 0.9 * 0.25)), 1);
        std::vector<double> line;
        std::vector<double> out;
        // Box blur along one axis with a running sum, so its cost does not grow with the radius.
        // step leads to the next cell of a line and stride to the next line; swapping them blurs
        // columns instead of rows. Each line is copied first, since the result goes back into the
        // same grid.
        const auto pass = [&](std::vector<double>& grid, int count, int lines, std::size_t step, std::size_t stride) {
            line.resize(static_cast<std::size_t>(count));
            out.resize(static_cast<std::size_t>(count));
            const double divisor = 2 * radius + 1;
            for (int l = 0; l < lines; ++l) {
                for (int i = 0; i < count; ++i) {
                    line[static_cast<std::size_t>(i)] = grid[static_cast<std::size_t>(l) * stride + static_cast<std::size_t>(i) * step];
                }
                // Repeats the edge cells beyond the grid, so the blur does not darken towards the
                // border.
                const auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
                double sum = 0.0;
                for (int i = -radius; i <= radius; ++i) {
                    sum += at(i);
                }
                for (int i = 0; i < count; ++i) {
                    out[static_cast<std::size_t>(i)] = sum / divisor;
                    // Moves the window on by one: the cell entering on the right is added, the one
                    // leaving on the left removed.
                    sum += at(i + radius + 1) - at(i - radius);
                }
                for (int i = 0; i < count; ++i) {
                    grid[static_cast<std::size_t>(l) * stride + static_cast<std::size_t>(i) * step] = out[static_cast<std::size_t>(i)];
                }
            }
        };
        for (std::vector<double>& grid : grids) {
            // Three box blurs in a row come close to a Gaussian and hide the square shape of a
            // single one.
            for (int k = 0; k < 3; ++k) {
                pass(grid, gw, gh, 1, static_cast<std::size_t>(gw));
                pass(grid, gh, gw, static_cast<std::size_t>(gw), 1);
            }
        }
    }
    report_kernel_progress(progress, 3, 4, FilterProgressStage::Filtering);

    // Composite.
    const Rgb spark_colour = ramp_colour(preset.ramp, 0.9);
    std::uint8_t* data = buffer.data().data();
    // Rounds half up, so 0.5 becomes 128.
    const auto to_byte = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::floor(v * 255 + 0.5), 0.0, 255.0));
    };
    // The planes and grids are only read from here on and each row writes its own pixels, so the
    // bands do not interfere.
    filter_detail::for_row_bands(area.height, std::int64_t{area.width} * 16, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            for (int column = 0; column < area.width; ++column) {
                const std::size_t i = static_cast<std::size_t>(row) * rw + static_cast<std::size_t>(column);
                const double h = heat_at(i);
                double glow_colour[3] = {0, 0, 0};
                double glow_alpha = 0;
                if (glow_on) {
                    // Maps the pixel centre to grid cells, whose centres are four pixels apart.
                    // Column 4 lands on 0.625 and takes 37.5 percent from cell 0 and the rest from
                    // cell 1.
                    const double gx = std::clamp((column + 0.5) * 0.25 - 0.5, 0.0, static_cast<double>(gw - 1));
                    const double gy = std::clamp((row + 0.5) * 0.25 - 0.5, 0.0, static_cast<double>(gh - 1));
                    const int x0 = static_cast<int>(std::floor(gx));
                    const int y0 = static_cast<int>(std::floor(gy));
                    const int x1 = std::min(x0 + 1, gw - 1);
                    const int y1 = std::min(y0 + 1, gh - 1);
                    const double fx = gx - x0;
                    const double fy = gy - y0;
                    for (int c = 0; c < 3; ++c) {
                        const auto cell = [&](int x, int y) {
                            return grids[static_cast<std::size_t>(c)][static_cast<std::size_t>(y) * gw + static_cast<std::size_t>(x)];
                        };
                        const double v = (1 - fy) * ((1 - fx) * cell(x0, y0) + fx * cell(x1, y0)) +
                                         fy * ((1 - fx) * cell(x0, y1) + fx * cell(x1, y1));
                        glow_colour[c] = std::clamp(v * (glow_amount * 1.6 * o), 0.0, 1.0);
                    }
                    glow_alpha = std::max({glow_colour[0], glow_colour[1], glow_colour[2]});
                }
                const double m = smoke_plane[i];
                const double p = spark_plane[i];
                // Leaves untouched pixels byte for byte as they were, instead of sending them
                // through the conversion to premultiplied values and back.
                if (h <= 0 && m <= 0 && p <= 0 && glow_alpha <= 0) {
                    continue;
                }
                std::uint8_t* px = data + (static_cast<std::size_t>(area.y + row) * width + static_cast<std::size_t>(area.x + column)) * 4;
                const double a0 = px[3] / 255.0;
                // Colour is premultiplied while the layers are stacked and divided by the final
                // alpha at the end, so transparent pixels add no colour of their own.
                double k[3] = {px[0] / 255.0 * a0, px[1] / 255.0 * a0, px[2] / 255.0 * a0};
                double alpha = a0;
                // Places a layer of coverage `amount` over what is there. On a transparent pixel,
                // amount 0.5 gives alpha 0.5 and, after the final division, the layer's colour
                // unchanged.
                const auto over = [&](double amount, const double (&colour)[3]) {
                    for (int c = 0; c < 3; ++c) {
                        k[c] = k[c] * (1 - amount) + amount * colour[c];
                    }
                    alpha = alpha * (1 - amount) + amount;
                };
                // The order of the blocks is the stacking order: smoke lies at the back, then
                // glow, flame and sparks. Smoke covers at most 0.85, so the picture still shows
                // through.
                if (m > 0) {
                    over(std::min(m, 0.85) * o, {preset.smoke_color.r, preset.smoke_color.g, preset.smoke_color.b});
                }
                // A screen blend, which can brighten but not darken. Alpha rises by the strongest
                // channel, so no premultiplied channel ends up above alpha because of the glow.
                if (glow_alpha > 0) {
                    for (int c = 0; c < 3; ++c) {
                        k[c] = k[c] + (1 - k[c]) * glow_colour[c];
                    }
                    alpha = alpha + (1 - alpha) * glow_alpha;
                }
                if (h > 0) {
                    const Rgb f = ramp_colour(preset.ramp, h);
                    // Heat at which the flame becomes fully opaque is 0.28 times the heat scale.
                    // At scale 1, heat 0.14 gives half coverage; a larger scale makes the flame
                    // more see-through.
                    const double ah = std::clamp(h / (0.28 * preset.heat_scale), 0.0, 1.0);
                    // Only heat above 0.84 moves towards the core colour. Heat 0.92 with a core
                    // setting of 100 shifts it by 0.375.
                    const double ch = std::clamp((h - 0.84) / 0.16, 0.0, 1.0);
                    const double v = std::min(ch * kappa * 0.75, 1.0);
                    const double hot[3] = {std::min(v * (preset.core_color.r - f.r) + f.r, 1.0),
                                           std::min(v * (preset.core_color.g - f.g) + f.g, 1.0),
                                           std::min(v * (preset.core_color.b - f.b) + f.b, 1.0)};
                    // Preset 1 is the only one with a tint amount above 0; elsewhere this leaves
                    // the colour as it is.
                    const double tw = preset.tint_amount * base[i];
                    const double tint[3] = {preset.tint_color.r, preset.tint_color.g, preset.tint_color.b};
                    const double flame[3] = {tw * (tint[0] - hot[0]) + hot[0], tw * (tint[1] - hot[1]) + hot[1],
                                             tw * (tint[2] - hot[2]) + hot[2]};
                    over(o * (3 - 2 * ah) * ah * ah, flame);
                }
                if (p > 0) {
                    over(std::min(p, 1.0) * o, {spark_colour.r, spark_colour.g, spark_colour.b});
                }
                // Guards the division that turns the colour back to straight alpha.
                if (alpha > 0) {
                    for (int c = 0; c < 3; ++c) {
                        px[c] = to_byte(std::min(k[c] / alpha, 1.0));
                    }
                    px[3] = to_byte(alpha);
                }
            }
        }
    });
    report_kernel_progress(progress, 4, 4, FilterProgressStage::Filtering);
}

}  // namespace velmor
