/*
 * Stamps one brush dab onto a layer, either from a computed disc, ellipse or square or from a
 * bitmap tip, and returns the rectangle of pixels that changed. Both painters fetch the paintable
 * layer, prepare it, clip the dab's extent to the canvas, then walk the rows and multiply shape
 * coverage by selection coverage. Covered pixels go to a DabPixelSink, which writes them and
 * tracks the changed bounds. The sink takes the layer's bounds and format when it is built, so
 * alpha must be added and the layer grown before that. The coverage, texture and colour helpers
 * depend only on their arguments.
 */
#include "core/edit/brush_dab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/edit/brush_dab_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

constexpr double kPi = 3.141592653589793;

double clampd(double v, double lo, double hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds to nearest, so 0.5 becomes 127.5 and then 128. NaN fails the r > 0 test and gives 0,
// which keeps the cast defined.
std::uint8_t unit_to_byte(double v) noexcept {
    const double r = std::round(v * 255.0);
    return static_cast<std::uint8_t>(r > 0.0 ? (r < 255.0 ? r : 255.0) : 0.0);
}

// Repeatable noise: the same cell and seed hash alike on every call, so a texture needs no stored
// bitmap. Cell indices are cut to their low 32 bits, and unsigned arithmetic lets negative cells
// wrap without undefined behaviour.
std::uint32_t texture_hash(std::int64_t a, std::int64_t b, std::uint32_t seed) noexcept {
    std::uint32_t h = (static_cast<std::uint32_t>(a) * 3625334849u) ^ (static_cast<std::uint32_t>(b) * 2376512323u) ^ seed;
    h ^= h >> 15;
    h *= 2146121005u;
    h ^= h >> 13;
    return h;
}

// Floors of huge or non-finite values stay inside a range where the edge
// arithmetic cannot overflow; anything that far away is clipped anyway.
std::int64_t floor_edge(double v) noexcept {
    constexpr double kFar = 1099511627776.0;  // 2^40
    // The comparison is negated so that NaN lands here too, at the low limit, instead of reaching
    // the cast.
    if (!(v > -kFar)) {
        return -static_cast<std::int64_t>(kFar);
    }
    if (!(v < kFar)) {
        return static_cast<std::int64_t>(kFar);
    }
    return static_cast<std::int64_t>(std::floor(v));
}

// Mirrors floor_edge with its limits: 2.3 becomes -floor(-2.3) = 3, and NaN gives the high limit.
std::int64_t ceil_edge(double v) noexcept { return -floor_edge(-v); }

}  // namespace

// Right and bottom are exclusive. The sums are 64-bit so that clip.x + clip.width cannot overflow
// an int, and a negative clip size counts as zero. Edges 5 to 16 against a clip of 0 to 10 give x
// 5 and width 5; no overlap gives a default Rect.
Rect clip_edges_to_rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                        Rect clip) noexcept {
    const std::int64_t cl = clip.x;
    const std::int64_t ct = clip.y;
    const std::int64_t cr = cl + std::max(0, clip.width);
    const std::int64_t cb = ct + std::max(0, clip.height);
    const std::int64_t l = std::max(left, cl);
    const std::int64_t t = std::max(top, ct);
    const std::int64_t r = std::min(right, cr);
    const std::int64_t b = std::min(bottom, cb);
    if (r <= l || b <= t) {
        return Rect{};
    }
    return Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
}

std::int64_t floor_to_edge(double v) noexcept { return floor_edge(v); }
std::int64_t ceil_to_edge(double v) noexcept { return ceil_edge(v); }

// Takes the squared distance so that points outside the circle are rejected without a square root.
// The rim itself still counts as inside, a NaN distance gives 0, and a radius of 0 covers the
// exact centre alone.
float brush_coverage(double squared_distance, std::int32_t radius, std::int32_t softness) noexcept {
    if (radius <= 0) {
        return squared_distance <= 0.0 ? 1.0f : 0.0f;
    }
    const double r = radius;
    if (!(squared_distance <= r * r)) {
        return 0.0f;
    }
    return static_cast<float>(soft_edge_coverage(std::sqrt(squared_distance), r, softness));
}

// Picks the shape once per dab so that the per-pixel call has only to evaluate it. Radius 0, the
// one-pixel brush, covers whatever it is asked about, so the caller's rectangle must already be
// that single pixel. Roundness 99 and 100 both count as fully round.
ShapeCoverage::ShapeCoverage(std::int32_t radius_pixels, const EditOptions& options) noexcept
    : radius(radius_pixels), softness(options.softness) {
    if (radius <= 0) {
        kind = Kind::everything;
        return;
    }
    r = radius;
    if (options.square_tip) {
        // A quarter turn maps a square onto itself, so 0, 90 and -180 degrees all count as
        // aligned. A rounded angle can leave a remainder just under 90 instead of 0, hence the
        // second test.
        const double turn = std::fmod(std::fabs(options.angle), 90.0);
        const bool axis_aligned = turn < 1e-9 || turn > 89.999999999;
        kind = softness <= 0 && options.roundness >= 99 && axis_aligned ? Kind::pixel_square : Kind::square;
    } else {
        kind = options.roundness < 99 ? Kind::ellipse : Kind::disc;
    }
    if (kind == Kind::square || kind == Kind::ellipse) {
        // The disc ignores the angle; only rotated shapes pay for the trigonometry.
        const double theta = options.angle * kPi / 180.0;
        const double q = std::clamp(options.roundness, 1, 100);
        // Half the short axis: radius 10 at roundness 50 gives 5. The floor of 0.5 keeps a very
        // flat tip about a pixel thick. prepare_brush_dab computes the same value for its
        // rectangle, so the two must change together.
        minor = std::max(0.5, q * r / 100.0);
        cos_theta = std::cos(theta);
        sin_theta = std::sin(theta);
    }
}

// Keeps pointers to the layer's pixels and to the options, so both must outlive the sink.
DabPixelSink::DabPixelSink(Layer& layer, const EditOptions& options, bool erase, EditColor color)
    : buffer_(&layer.pixels()),
      bounds_(layer.bounds()),
      options_(&options),
      write_options_(&options),
      erase_(erase),
      color_(color) {
    const PixelFormat format = buffer_->format();
    channels_ = format.channel_count;
    if (!buffer_->empty()) {
        pixel_bytes_ = bytes_per_pixel(format);
    }
    // write_pixel is given no colour of its own, only options, so a dab colour that differs needs
    // a private copy of them. write_options_ then points into this object's own recolored_.
    if (!(color == options.color)) {
        recolored_.emplace(options);
        recolored_->color = color;
        write_options_ = &*recolored_;
    }
}

// The observer runs before the filter, so it also hears of pixels the filter then refuses. A
// custom pixel_writer replaces write_pixel entirely and is not told about erase. Only pixels
// reported as changed widen the bounds.
void DabPixelSink::write(int x, int y, std::uint8_t* pixel, float k, bool observe) {
    const EditOptions& options = *options_;
    if (observe && options.pixel_observer) {
        options.pixel_observer(x, y, k, color_);
    }
    if (options.pixel_filter && !options.pixel_filter(x, y)) {
        return;
    }
    const bool changed = options.pixel_writer ? options.pixel_writer(x, y, pixel, channels_, k, color_)
                                              : write_pixel(*buffer_, pixel, *write_options_, erase_, k);
    if (!changed) {
        return;
    }
    // The first changed pixel seeds both ends of the box; without this the box would also take in
    // the members' starting values.
    if (!any_) {
        min_x_ = max_x_ = x;
        min_y_ = max_y_ = y;
        any_ = true;
        return;
    }
    min_x_ = std::min(min_x_, x);
    max_x_ = std::max(max_x_, x);
    min_y_ = std::min(min_y_, y);
    max_y_ = std::max(max_y_, y);
}

Rect DabPixelSink::changed() const noexcept {
    if (!any_) {
        return Rect{};
    }
    // The tracked limits are inclusive, hence the + 1: a single changed pixel has equal limits and
    // gives a 1 by 1 rectangle.
    return Rect{min_x_, min_y_, max_x_ - min_x_ + 1, max_y_ - min_y_ + 1};
}

float brush_shape_coverage(double dx, double dy, std::int32_t radius, const EditOptions& options) noexcept {
    return ShapeCoverage(radius, options)(dx, dy);
}

// Maps the offset from the dab centre back into the tip mask: rotate by the opposite angle,
// stretch by aspect and scale, flip, then blend the four nearest texels. The 0.5 puts texel
// centres on whole numbers: with origin 8, scale 1 and no offset, px is 7.5, halfway between
// texels 7 and 8.
float tip_dab_coverage(const ScaledBrushTip& tip, const TipDabTransform& t, double dx, double dy) noexcept {
    const double u = t.cos * dx + t.sin * dy;
    const double v = (t.cos * dy - t.sin * dx) * t.aspect;
    const double px = tip.origin_x + t.flip_x * t.scale * u - 0.5;
    const double py = tip.origin_y + t.flip_y * t.scale * v - 0.5;
    // Positions up to one texel outside the mask are let through; missing neighbours read as 0, so
    // the tip's border fades out instead of ending hard. The negated tests also stop NaN before
    // the integer casts.
    if (!(px >= -1.0) || !(py >= -1.0) || !(px < tip.width) || !(py < tip.height)) {
        return 0.0f;
    }
    const double fi = std::floor(px);
    const double fj = std::floor(py);
    const int i = static_cast<int>(fi);
    const int j = static_cast<int>(fj);
    const double fx = px - fi;
    const double fy = py - fj;
    const auto at = [&tip](int xx, int yy) -> double {
        if (xx < 0 || yy < 0 || xx >= tip.width || yy >= tip.height) {
            return 0.0;
        }
        return tip.mask[static_cast<std::size_t>(yy) * static_cast<std::size_t>(tip.width) +
                        static_cast<std::size_t>(xx)];
    };
    const double top = at(i, j) * (1.0 - fx) + at(i + 1, j) * fx;
    const double bottom = at(i, j + 1) * (1.0 - fx) + at(i + 1, j + 1) * fx;
    return static_cast<float>((top * (1.0 - fy) + bottom * fy) / 255.0);
}

// Guards the mask indexing in tip_dab_coverage, which checks coordinates against width and height
// but not against the mask's length.
bool usable_brush_tip(const ScaledBrushTip* tip) noexcept {
    return tip != nullptr && tip->width > 0 && tip->height > 0 && !tip->mask.empty() &&
           tip->mask.size() >= static_cast<std::size_t>(tip->width) * static_cast<std::size_t>(tip->height);
}

// The transform runs from canvas to tip, so its factors are inverse: roundness 50 gives aspect 2,
// which doubles v and leaves the dab half as high.
TipDabTransform plain_tip_dab_transform(const EditOptions& options) noexcept {
    const double theta = options.angle * kPi / 180.0;
    TipDabTransform t;
    t.cos = std::cos(theta);
    t.sin = std::sin(theta);
    t.aspect = 100.0 / std::clamp(options.roundness, 1, 100);
    return t;
}

// Adds the variation's angle to the brush's and multiplies the two roundnesses. Variation can only
// shrink the dab: size 0.5 gives scale 2, sizes above 1 count as 1, and sizes below 0.01 stop at
// scale 100, which avoids dividing by zero.
TipDabTransform varied_tip_dab_transform(const EditOptions& options, const BrushDabVariation& variation) noexcept {
    const double theta = (options.angle + variation.angle) * kPi / 180.0;
    TipDabTransform t;
    t.cos = std::cos(theta);
    t.sin = std::sin(theta);
    const double q = clampd(variation.roundness, 0.01, 1.0) * std::clamp(options.roundness, 1, 100) / 100.0;
    t.aspect = q < 0.01 ? 100.0 : 1.0 / std::min(1.0, q);
    t.scale = variation.size < 0.01 ? 100.0 : 1.0 / std::min(1.0, variation.size);
    t.flip_x = variation.flip_x ? -1.0 : 1.0;
    t.flip_y = variation.flip_y ? -1.0 : 1.0;
    return t;
}

// An unusable tip gives no coverage at all instead of falling back to the computed shape, matching
// paint_tip_dab, which then paints nothing.
float brush_dab_coverage(double dx, double dy, const EditOptions& options) noexcept {
    if (options.tip != nullptr) {
        if (!usable_brush_tip(options.tip)) {
            return 0.0f;
        }
        return tip_dab_coverage(*options.tip, plain_tip_dab_transform(options), dx, dy);
    }
    if (options.size >= 2) {
        return brush_shape_coverage(dx, dy, options.size / 2, options);
    }
    // Half-open, so exactly one pixel matches on each axis. At x = 2.5, pixel 3 has dx 0.5 and is
    // covered, while pixel 2 has dx -0.5 and is not; floor(x + 0.5) in prepare_brush_dab picks the
    // same pixel.
    return dx > -0.5 && dx <= 0.5 && dy > -0.5 && dy <= 0.5 ? 1.0f : 0.0f;
}

// Mixes background into foreground, converts to hue, saturation and value, applies the shifts and
// purity, and converts back. Alpha follows the mix alone. A gray has no hue and gets 0, so raising
// its saturation tints it red unless the hue is shifted.
EditColor dynamics_dab_color(const EditColor& foreground, const EditColor& background,
                             const BrushDabVariation& variation, double purity) noexcept {
    const double t = clampd(variation.color_mix, 0.0, 1.0);
    const auto mix = [t](std::uint8_t f, std::uint8_t b) { return f / 255.0 + (b / 255.0 - f / 255.0) * t; };
    const double red = mix(foreground.r, background.r);
    const double green = mix(foreground.g, background.g);
    const double blue = mix(foreground.b, background.b);

    double v = std::max({red, green, blue});
    const double delta = v - std::min({red, green, blue});
    double hue = 0.0;
    if (delta > 1e-12) {
        if (v == red) {
            hue = std::fmod((green - blue) / delta, 6.0);
        } else if (v == green) {
            hue = (blue - red) / delta + 2.0;
        } else {
            hue = (red - green) / delta + 4.0;
        }
        hue /= 6.0;
        if (hue < 0.0) {
            hue += 1.0;
        }
    }
    double s = v > 1e-12 ? delta / v : 0.0;

    // The added 1 brings shifts down to -1 back into range: hue 0.1 with shift -0.3 gives 0.8. A
    // larger negative shift can still leave a negative hue, which the sector correction below
    // handles.
    hue = std::fmod(hue + variation.hue_shift + 1.0, 1.0);
    s = clampd(s + variation.saturation_shift, 0.0, 1.0);
    v = clampd(v + variation.brightness_shift, 0.0, 1.0);
    const double p = clampd(purity, -1.0, 1.0);
    // Positive purity closes part of the gap to full saturation, negative purity scales towards
    // gray: from 0.4, purity 0.5 gives 0.7 and -0.5 gives 0.2.
    s = p >= 0.0 ? s + (1.0 - s) * p : s * (1.0 + p);

    const double h6 = std::isfinite(hue) ? hue * 6.0 : 0.0;
    const double sector_floor = std::floor(h6);
    const double f = h6 - sector_floor;
    int sector = static_cast<int>(std::fmod(sector_floor, 6.0));
    if (sector < 0) {
        sector += 6;
    }
    const double pp = v * (1.0 - s);
    const double qq = v * (1.0 - s * f);
    const double tt = v * (1.0 - s * (1.0 - f));
    double rgb[3] = {v, pp, qq};
    // Each sector is a sixth of the colour circle with one channel at v, one at pp and one moving
    // between them. At h6 = 0.5 with s and v at 1, sector 0 gives red 1, green 0.5, blue 0. The
    // default case is sector 5.
    switch (sector) {
    case 0: rgb[0] = v; rgb[1] = tt; rgb[2] = pp; break;
    case 1: rgb[0] = qq; rgb[1] = v; rgb[2] = pp; break;
    case 2: rgb[0] = pp; rgb[1] = v; rgb[2] = tt; break;
    case 3: rgb[0] = pp; rgb[1] = qq; rgb[2] = v; break;
    case 4: rgb[0] = tt; rgb[1] = pp; rgb[2] = v; break;
    default: rgb[0] = v; rgb[1] = pp; rgb[2] = qq; break;
    }
    const double alpha = std::round(foreground.a + (background.a - foreground.a) * t);
    return EditColor{unit_to_byte(rgb[0]), unit_to_byte(rgb[1]), unit_to_byte(rgb[2]),
                     static_cast<std::uint8_t>(clampd(alpha, 0.0, 255.0))};
}

// Multiplies the dab by a grid of soft round dots laid out in the dab's own rotated, scaled and
// flipped axes, so the pattern turns and mirrors with the tip. Returns 1 inside a dot's hard core,
// 0 outside the dot, and a linear ramp between.
double dual_brush_factor(const BrushDynamics& dynamics, std::int32_t size, const TipDabTransform& t, double dx,
                         double dy) noexcept {
    const double u = (t.cos * dx + t.sin * dy) * t.scale * t.flip_x;
    const double v = (t.cos * dy - t.sin * dx) * t.aspect * t.scale * t.flip_y;
    const double z = std::max(size, 1) * clampd(dynamics.dual_brush_size, 0.05, 4.0);
    const double cell = std::max(1.0, clampd(dynamics.dual_brush_spacing, 0.1, 10.0) * z);
    // Offset from the middle of the enclosing cell. The dab's centre falls on a cell corner, so it
    // lies between four dots, not on one.
    const double uu = u - (std::floor(u / cell) + 0.5) * cell;
    const double vv = v - (std::floor(v / cell) + 0.5) * cell;
    const double outer = z / 2.0;
    const double core = clampd(dynamics.dual_brush_hardness, 0.0, 1.0) * outer;
    const double d = std::sqrt(uu * uu + vv * vv);
    if (d <= core) {
        return 1.0;
    }
    if (d >= outer) {
        return 0.0;
    }
    // With size 40, dual size 0.5 and hardness 0.5 the dot's radius is 10 and its core 5, so a
    // distance of 7.5 gives 0.5.
    return 1.0 - (d - core) / std::max(outer - core, 0.001);
}

// Uses canvas coordinates, not offsets from the dab, so overlapping dabs meet the same pattern and
// the texture stays put along a stroke.
double brush_texture_factor(const BrushDynamics& dynamics, std::int32_t x, std::int32_t y) noexcept {
    const double sigma = clampd(dynamics.texture_scale, 0.01, 10.0);
    double value = 1.0;
    switch (dynamics.texture_style) {
    case brush_texture_fine_grain: {
        const double cell = std::max(1.0, 3.0 * sigma);
        const std::uint32_t h = texture_hash(floor_edge(y / cell), floor_edge(x / cell), dynamics.texture_seed);
        value = static_cast<double>(h & 65535u) / 65535.0;
        break;
    }
    case brush_texture_canvas: {
        // At scale 1 the weave repeats every 6 pixels and w is 1, so offsets 0 and 1 on either
        // axis are threads at 0.95 and the rest are gaps at 0.28. The second remainder keeps the
        // pattern unbroken left of and above zero: x = -1 becomes 5.
        const std::int64_t n = std::max<std::int64_t>(2, std::llround(6.0 * sigma));
        const std::int64_t w = std::max<std::int64_t>(1, n >> 2);
        const std::int64_t mx = ((x % n) + n) % n;
        const std::int64_t my = ((y % n) + n) % n;
        value = mx <= w || my <= w ? 0.95 : 0.28;
        break;
    }
    case brush_texture_speckle: {
        const double cell = std::max(1.0, 2.0 * sigma);
        const std::uint32_t h = texture_hash(floor_edge(y / cell), floor_edge(x / cell), dynamics.texture_seed);
        // The mask drops the lowest bit, so the even values 0 to 80 pass: 41 of 128, or about 32%
        // of the cells, are dimmed to 0.18.
        value = (h & 254u) < 82u ? 0.18 : 1.0;
        break;
    }
    default: break;
    }
    if (dynamics.texture_invert) {
        value = 1.0 - value;
    }
    // Depth blends between no effect and the full texture: value 0.28 at depth 0.5 gives 0.64.
    // Depth is capped at 1 but has no lower limit here; paint_tip_dab calls this only for depths
    // above 0.
    return 1.0 - (1.0 - value) * std::min(1.0, dynamics.texture_depth);
}

// Returns the pixels of a row worth testing, end exclusive. For a disc it narrows the rectangle to
// the chord at that height; a row beyond the radius gives an empty span.
std::pair<std::int32_t, std::int32_t> BrushDabWalk::row_span(std::int32_t y) const noexcept {
    const std::int32_t left = rect.x;
    const std::int32_t right = rect.x + rect.width;
    if (!circular) {
        return {left, right};
    }
    const double r = radius;
    const double dy = y - center_y;
    const double v = r * r - dy * dy;
    if (v < 0.0) {
        return {left, left};
    }
    const double half = std::sqrt(v);
    // The chord is padded so that rounding cannot lose a rim pixel; the coverage test drops the
    // extras. Radius 5 at centre 10 and dy 3 has a half chord of 4, so pixels 5 to 15 are visited
    // for a chord of 6 to 14.
    const std::int64_t first = std::max<std::int64_t>(left, floor_edge(center_x - half) - 1);
    const std::int64_t end = std::min<std::int64_t>(right, ceil_edge(center_x + half) + 2);
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(std::max(first, end))};
}

float BrushDabWalk::coverage(std::int32_t x, std::int32_t y, const EditOptions& options) const noexcept {
    return brush_shape_coverage(x - center_x, y - center_y, radius, options);
}

// Changes the document before a pixel is painted: erasing may add an alpha channel and painting
// may grow the layer, while locked transparency prevents both. The walk is invalid when there is
// no paintable layer, but valid with an empty rectangle when the dab misses the canvas, so callers
// must test both.
PreparedDab prepare_brush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                              const EditOptions& options, bool erase) {
    PreparedDab prepared;
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return prepared;
    }
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    BrushDabWalk& walk = prepared.walk;
    const std::int32_t r = std::max(options.size, 1) / 2;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    if (options.size > 1) {
        double ex = r;
        double ey = r;
        const double theta = options.angle * kPi / 180.0;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double m = std::max(0.5, std::clamp(options.roundness, 1, 100) * static_cast<double>(r) / 100.0);
        // Half the size of the box around the rotated shape. Radius 10 at roundness 50 and 90
        // degrees gives ex 5 and ey 10. An unsquashed disc looks the same at every angle and keeps
        // its radius.
        if (options.square_tip) {
            ex = r * std::fabs(c) + m * std::fabs(s);
            ey = r * std::fabs(s) + m * std::fabs(c);
        } else if (options.roundness <= 98) {
            ex = std::sqrt((r * c) * (r * c) + (m * s) * (m * s));
            ey = std::sqrt((r * s) * (r * s) + (m * c) * (m * c));
        }
        left = floor_edge(x - ex);
        top = floor_edge(y - ey);
        right = ceil_edge(x + ex) + 1;
        bottom = ceil_edge(y + ey) + 1;
    } else {
        left = floor_edge(x + 0.5);
        top = floor_edge(y + 0.5);
        right = left + 1;
        bottom = top + 1;
    }
    // A NaN or infinite centre leaves the rectangle at its default, so the saturated edges above
    // cannot turn into a dab that spans the canvas.
    if (std::isfinite(x) && std::isfinite(y)) {
        walk.rect = clip_edges_to_rect(left, top, right, bottom, canvas_rect(document));
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(*layer, walk.rect, document.color_state().depth);
    }
    walk.center_x = x;
    walk.center_y = y;
    walk.radius = options.size > 1 ? r : 0;
    walk.circular = options.size > 1 && !options.square_tip && options.roundness > 98;
    walk.valid = true;
    prepared.layer = layer;
    return prepared;
}

// Serves callers that visit the pixels themselves. The layer pointer is dropped, but the alpha and
// growth changes to the layer remain.
BrushDabWalk begin_brush_dab_walk(Document& document, std::uint64_t layer_id, double x, double y,
                                  const EditOptions& options, bool erase) {
    return prepare_brush_dab(document, layer_id, x, y, options, erase).walk;
}

// A bitmap tip is handed to paint_tip_dab at full strength with no variation, so the dynamics'
// colour changes do not apply on this route.
Rect paint_brush_dab(Document& document, std::uint64_t layer_id, double x, double y, const EditOptions& options,
                     bool erase) {
    if (options.tip != nullptr) {
        return paint_tip_dab(document, layer_id, x, y, options, erase, plain_tip_dab_transform(options), 1.0f,
                             nullptr);
    }
    const PreparedDab prepared = prepare_brush_dab(document, layer_id, x, y, options, erase);
    const BrushDabWalk& walk = prepared.walk;
    if (!walk.valid || walk.rect.empty()) {
        return Rect{};
    }
    EditColor color = options.color;
    // Asked once per dab, at its centre, so the whole dab gets one colour. Erasing skips the
    // callback.
    if (!erase && options.dab_color) {
        color = options.dab_color(x, y, color);
    }
    DabPixelSink sink(*prepared.layer, options, erase, color);
    const ShapeCoverage shape(walk.radius, options);
    const int bottom = walk.rect.y + walk.rect.height;
    for (int py = walk.rect.y; py < bottom; ++py) {
        std::uint8_t* row = sink.row(py);
        if (row == nullptr) {
            continue;
        }
        const auto [first, end] = walk.row_span(py);
        const double dy = py - walk.center_y;
        for (int px = first; px < end; ++px) {
            const float s = edit_selection_coverage(options, px, py);
            if (!(s > 0.0f)) {
                continue;
            }
            std::uint8_t* pixel = sink.pixel(row, px);
            if (pixel == nullptr) {
                continue;
            }
            const float k = s * shape(px - walk.center_x, dy);
            if (!(k > 0.0f)) {
                continue;
            }
            sink.write(px, py, pixel, k);
        }
        if (options.tick) {
            options.tick();
        }
    }
    return sink.changed();
}

// The bitmap-tip counterpart of paint_brush_dab. A null variation turns colour dynamics off, while
// the dual brush and texture depend on the options alone. Returns an empty rectangle when the
// layer, tip, transform or position cannot be used.
Rect paint_tip_dab(Document& document, std::uint64_t layer_id, double x, double y, const EditOptions& options,
                   bool erase, const TipDabTransform& transform, float strength, const BrushDabVariation* variation) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr || !usable_brush_tip(options.tip)) {
        return Rect{};
    }
    const ScaledBrushTip& tip = *options.tip;
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    const TipDabTransform& t = transform;
    if (!(t.scale > 0.0) || !(t.aspect > 0.0) || !std::isfinite(x) || !std::isfinite(y)) {
        return Rect{};
    }
    // Dividing undoes the canvas-to-tip factors: a 20 by 10 tip at scale 2 and aspect 1 has half
    // sizes 5 and 2.5. Rotation then mixes the two into the extents, and the extra pixels around
    // the rectangle leave room for the faded border.
    const double hw = tip.width * 0.5 / t.scale;
    const double hh = tip.height * 0.5 / (t.scale * t.aspect);
    const double ex = std::fabs(t.cos) * hw + std::fabs(t.sin) * hh;
    const double ey = std::fabs(t.sin) * hw + std::fabs(t.cos) * hh;
    const Rect rect = clip_edges_to_rect(floor_edge(x - ex) - 1, floor_edge(y - ey) - 1, ceil_edge(x + ex) + 2,
                                         ceil_edge(y + ey) + 2, canvas_rect(document));
    if (rect.empty()) {
        return Rect{};
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(*layer, rect, document.color_state().depth);
    }
    const BrushDynamics& dynamics = options.dynamics;
    EditColor color = options.color;
    if (!erase && variation != nullptr && dynamics.color_dynamics_enabled) {
        color = dynamics_dab_color(options.color, options.secondary_color, *variation, dynamics.purity);
    }
    // Runs after colour dynamics, so the callback receives the varied colour and has the last
    // word.
    if (!erase && options.dab_color) {
        color = options.dab_color(x, y, color);
    }
    const bool dual = dynamics.dual_brush_enabled;
    const bool texture = dynamics.texture_enabled && dynamics.texture_depth > 0.0;

    DabPixelSink sink(*layer, options, erase, color);
    const int bottom = rect.y + rect.height;
    const int right = rect.x + rect.width;
    for (int py = rect.y; py < bottom; ++py) {
        std::uint8_t* row = sink.row(py);
        if (row == nullptr) {
            continue;
        }
        const double dy = py - y;
        for (int px = rect.x; px < right; ++px) {
            const double dx = px - x;
            double k = tip_dab_coverage(tip, t, dx, dy);
            if (!(k > 0.0)) {
                continue;
            }
            if (dual) {
                k *= dual_brush_factor(dynamics, options.size, t, dx, dy);
            }
            if (texture) {
                k *= brush_texture_factor(dynamics, px, py);
            }
            if (!(k > 0.0)) {
                continue;
            }
            const float s = edit_selection_coverage(options, px, py);
            if (!(s > 0.0f)) {
                continue;
            }
            std::uint8_t* pixel = sink.pixel(row, px);
            if (pixel == nullptr) {
                continue;
            }
            // Strength comes in last, after the coverage and selection tests, so it scales the
            // result without deciding which pixels are visited.
            sink.write(px, py, pixel, static_cast<float>(k) * s * strength);
        }
        if (options.tick) {
            options.tick();
        }
    }
    return sink.changed();
}

Rect paint_brush(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                 const EditOptions& options, bool erase) {
    return paint_brush_dab(document, layer_id, static_cast<double>(x), static_cast<double>(y), options, erase);
}

}  // namespace velmor
