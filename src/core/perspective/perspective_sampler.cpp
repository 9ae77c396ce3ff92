/*
 * Keeps a premultiplied RGBA8 image as a pyramid of halved levels and draws it through a
 * perspective plane into a destination buffer. The constructor sizes the levels and fills them
 * through the same update that later refreshes a changed rectangle, working from the finest level
 * to the coarsest. Rendering walks destination pixels backwards, from pixel to plane to image, and
 * uses the local stretch of that mapping to choose the levels to blend. Samples stay premultiplied
 * with eight extra fraction bits, so full intensity is 65280, and are composed over
 * unpremultiplied destination bytes. The placement helpers build or choose the image-to-plane
 * mapping.
 */
#include "core/perspective/perspective_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

// The last of 16 levels has been halved 15 times, so sides up to 32768 get down to one pixel; a
// larger image simply stops at a coarser-than-needed minimum.
constexpr std::size_t kMaxLevels = 16;
// Rows a band takes at least before a fan-out pays.
constexpr int kMinRowsPerBand = 32;

[[nodiscard]] bool rgba8(const PixelBuffer& buffer) noexcept {
    return !buffer.empty() && buffer.format().depth == BitDepth::u8 && buffer.format().channel_count == 4;
}

[[nodiscard]] Rect clip_to(Rect r, int width, int height) noexcept {
    return intersect_rect(r, Rect{0, 0, width, height});
}

}  // namespace

// An empty or non-RGBA8 image leaves levels_ empty; sampling then yields a zero color and
// rendering returns an empty rectangle.
PerspectiveSampler::PerspectiveSampler(const PixelBuffer& image) {
    if (!rgba8(image)) {
        return;
    }
    int w = image.width();
    int h = image.height();
    while (true) {
        levels_.push_back(Level{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 0)});
        if (levels_.size() >= kMaxLevels || (w <= 1 && h <= 1)) {
            break;
        }
        // Halving rounds up so that an odd last column or row still has a parent pixel: a width of
        // 5 goes 5, 3, 2, 1.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    update(image, Rect{0, 0, image.width(), image.height()});
}

// Refreshes only what depends on the given rectangle of the image. The image must keep the size
// the pyramid was built with; otherwise nothing is changed.
void PerspectiveSampler::update(const PixelBuffer& image, Rect rect) {
    if (levels_.empty() || !rgba8(image) || image.width() != width() || image.height() != height()) {
        return;
    }
    Rect r = clip_to(rect, width(), height());
    if (r.empty()) {
        return;
    }
    Level& base = levels_.front();
    const std::vector<std::uint8_t>& source = image.const_bytes();
    parallel_for_row_bands(r.height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t row = (static_cast<std::size_t>(r.y + i) * base.width + r.x) * 4;
            const std::uint8_t* in = source.data() + row;
            std::uint8_t* out = base.pixels.data() + row;
            for (int j = 0; j < r.width; ++j, in += 4, out += 4) {
                const unsigned alpha = in[3];
                // Color is premultiplied with rounding, so that averaging and interpolation weigh
                // it by alpha and hidden color under transparent pixels cannot bleed in. A value
                // of 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
                out[0] = static_cast<std::uint8_t>((in[0] * alpha + 127U) / 255U);
                out[1] = static_cast<std::uint8_t>((in[1] * alpha + 127U) / 255U);
                out[2] = static_cast<std::uint8_t>((in[2] * alpha + 127U) / 255U);
                out[3] = static_cast<std::uint8_t>(alpha);
            }
        }
    });
    // Each level reads the one before it, so the order must be finest first. The rectangle is
    // carried along as its first and last pixel, both halved: x 5 with width 3 covers 5 to 7,
    // which becomes 2 to 3, so x 2 with width 2. Halving the width itself could lose the last
    // column.
    for (std::size_t k = 1; k < levels_.size(); ++k) {
        const int x = r.x / 2;
        const int y = r.y / 2;
        r = Rect{x, y, (r.x + r.width - 1) / 2 - x + 1, (r.y + r.height - 1) / 2 - y + 1};
        rebuild_level(k, r);
    }
}

// Averages blocks of 2 × 2 pixels of the next finer level, which must already be current. Bands
// write separate rows of this level and only read the finer one, so they need no locking.
void PerspectiveSampler::rebuild_level(std::size_t index, Rect rect) {
    Level& level = levels_[index];
    const Level& finer = levels_[index - 1];
    const Rect r = clip_to(rect, level.width, level.height);
    if (r.empty()) {
        return;
    }
    parallel_for_row_bands(r.height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = r.y + i;
            std::uint8_t* out = level.pixels.data() + (static_cast<std::size_t>(y) * level.width + r.x) * 4;
            for (int j = 0; j < r.width; ++j, out += 4) {
                const int x = r.x + j;
                // Starting at 2 makes the later shift by two round to nearest. The divisor stays 4
                // even where a block hangs over an odd edge, so missing pixels count as
                // transparent: an opaque last column gives (2 + 255 + 255) >> 2 = 128.
                unsigned sum[4] = {2, 2, 2, 2};
                for (int dy = 0; dy < 2; ++dy) {
                    const int fy = 2 * y + dy;
                    if (fy >= finer.height) {
                        continue;
                    }
                    for (int dx = 0; dx < 2; ++dx) {
                        const int fx = 2 * x + dx;
                        if (fx >= finer.width) {
                            continue;
                        }
                        const std::uint8_t* p = finer.pixels.data() + (static_cast<std::size_t>(fy) * finer.width + fx) * 4;
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                        sum[3] += p[3];
                    }
                }
                for (int c = 0; c < 4; ++c) {
                    out[c] = static_cast<std::uint8_t>(sum[c] >> 2);
                }
            }
        }
    });
}

// Bilinear sample at a position in this level's pixels, where pixel centres lie at half integers.
// Neighbours outside the level add nothing, so the image fades to transparent across its border.
SampleColor PerspectiveSampler::sample_level(const Level& level, double x, double y) noexcept {
    const double a = x - 0.5;
    const double b = y - 0.5;
    // Written as a negated test so that NaN is rejected too. It also bounds the values before they
    // are converted to int below.
    if (!(a > -2.0 && a < level.width + 1.0 && b > -2.0 && b < level.height + 1.0)) {
        return {};
    }
    const double fa = std::floor(a);
    const double fb = std::floor(b);
    // For a tiny negative coordinate the subtraction can round to exactly 1.0, which would give
    // 256; the cap keeps the fraction in 0 to 255.
    const unsigned fx = std::min(static_cast<unsigned>((a - fa) * 256.0), 255U);
    const unsigned fy = std::min(static_cast<unsigned>((b - fb) * 256.0), 255U);
    const int x0 = static_cast<int>(fa);
    const int y0 = static_cast<int>(fb);
    // The four weights add up to 65536. After the shift by 8 below, an opaque sample has alpha 255
    // * 256 = 65280.
    const unsigned weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1};
    const int ys[4] = {y0, y0, y0 + 1, y0 + 1};
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (int t = 0; t < 4; ++t) {
        if (weights[t] == 0 || xs[t] < 0 || ys[t] < 0 || xs[t] >= level.width || ys[t] >= level.height) {
            continue;
        }
        const std::uint8_t* p = level.pixels.data() + (static_cast<std::size_t>(ys[t]) * level.width + xs[t]) * 4;
        for (int c = 0; c < 4; ++c) {
            sum[c] += static_cast<std::uint64_t>(weights[t]) * p[c];
        }
    }
    return {static_cast<std::uint32_t>(sum[0] >> 8), static_cast<std::uint32_t>(sum[1] >> 8),
            static_cast<std::uint32_t>(sum[2] >> 8), static_cast<std::uint32_t>(sum[3] >> 8)};
}

// Takes a position in full-size image pixels and the number of image pixels one output pixel
// spans. At a footprint of 1 or less, or NaN, the finest level alone is used; above that two
// neighbouring levels are blended.
SampleColor PerspectiveSampler::sample(double x, double y, double footprint) const noexcept {
    if (levels_.empty()) {
        return {};
    }
    if (!(footprint > 1.0) || levels_.size() == 1) {
        return sample_level(levels_.front(), x, y);
    }
    int exponent = 0;
    const double mantissa = std::frexp(footprint, &exponent);
    const double lod = (exponent - 1) + (2.0 * mantissa - 1.0);
    const int last = static_cast<int>(levels_.size()) - 1;
    const int lo = std::min(static_cast<int>(lod), last);
    const int hi = std::min(lo + 1, last);
    // Beyond the coarsest level lo and hi coincide, and t is forced to 0 so the excess in lod
    // cannot overflow the blend weights.
    const int t = lo == hi ? 0 : std::min(static_cast<int>((lod - lo) * 256.0), 256);
    const double lo_scale = std::ldexp(1.0, -lo);
    const SampleColor s_lo = sample_level(levels_[static_cast<std::size_t>(lo)], x * lo_scale, y * lo_scale);
    if (t == 0) {
        return s_lo;
    }
    const double hi_scale = std::ldexp(1.0, -hi);
    const SampleColor s_hi = sample_level(levels_[static_cast<std::size_t>(hi)], x * hi_scale, y * hi_scale);
    const auto mix = [t](std::uint32_t a, std::uint32_t b) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(a) * (256 - t) + static_cast<std::uint64_t>(b) * t) >> 8);
    };
    return {mix(s_lo.r, s_hi.r), mix(s_lo.g, s_hi.g), mix(s_lo.b, s_hi.b), mix(s_lo.a, s_hi.a)};
}

// Scales, then rotates, then shifts so that the image's middle lands on p.center. Aspect stretches
// the image's height only. Unrotated at scale 2 and aspect 1, a 100 × 50 image centred at (300,
// 200) spans (200, 150) to (400, 250).
Homography placement_to_plane(const PerspectivePlacement& p, int width, int height) noexcept {
    const auto [sn, cs] = perspective_sin_cos_degrees(p.rotation);
    const double k = p.scale;
    const double a = p.aspect * p.scale;
    const double w = width;
    const double h = height;
    const double tx = p.center.x - (k * cs * w / 2.0 - a * sn * h / 2.0);
    const double ty = p.center.y - (k * sn * w / 2.0 + a * cs * h / 2.0);
    return Homography{{k * cs, -a * sn, tx, k * sn, a * cs, ty, 0.0, 0.0, 1.0}};
}

Homography fill_plane_from_image(const PlaneGeometry& g, int width, int height) noexcept {
    return homography_scale_translate(g.width / std::max(width, 1), g.height / std::max(height, 1), 0.0, 0.0);
}

// Expresses the stretch over the whole plane as an editable placement. A 200 × 100 image on a 400
// × 300 plane gets scale 2 and aspect 3 / 2 = 1.5. A plane of zero width falls back to aspect 1
// instead of dividing by zero.
PerspectivePlacement fill_placement(const PlaneGeometry& g, int width, int height) noexcept {
    PerspectivePlacement p;
    p.center = {g.width / 2.0, g.height / 2.0};
    p.rotation = 0.0;
    p.scale = g.width / std::max(width, 1);
    p.aspect = p.scale > 0.0 ? (g.height / std::max(height, 1)) / p.scale : 1.0;
    return p;
}

// Picks the quarter turn that makes the image look most upright on screen, then shrinks it to fit
// within 80 percent of the plane without ever enlarging it.
PerspectivePlacement fit_placement(const PlaneGeometry& g, int width, int height) noexcept {
    PerspectivePlacement p;
    p.center = {g.width / 2.0, g.height / 2.0};
    p.aspect = 1.0;
    const double delta = 0.05 * std::min(g.width, g.height);
    int best = 0;
    if (const std::optional<PlanePoint> centre = g.plane_to_image.map(p.center)) {
        // Entry k is where the image's upward direction points in the plane after a turn of 90 * k
        // degrees, so this order must match the rotation computed from best.
        const PlanePoint directions[4] = {{0.0, -delta}, {delta, 0.0}, {0.0, delta}, {-delta, 0.0}};
        const auto score = [&](int k) -> std::optional<double> {
            const std::optional<PlanePoint> at =
                g.plane_to_image.map({p.center.x + directions[k].x, p.center.y + directions[k].y});
            if (!at) {
                return std::nullopt;
            }
            const double dx = at->x - centre->x;
            const double dy = at->y - centre->y;
            const double length = std::hypot(dx, dy);
            // The cosine of the angle to straight up, y growing downwards: 1 is upright, -1 upside
            // down. A step that collapses to no length gets the worst score.
            return length == 0.0 ? -1.0 : -dy / length;
        };
        double best_score = score(0).value_or(-std::numeric_limits<double>::infinity());
        for (int k = 1; k < 4; ++k) {
            // The small margin makes near ties keep the lower turn, so rounding noise does not
            // flip the result. If turn 0 could not be mapped, its score is minus infinity and
            // another mappable turn wins.
            if (const std::optional<double> s = score(k); s && *s > best_score + 1e-9) {
                best = k;
                best_score = *s;
            }
        }
    }
    p.rotation = 90.0 * best;
    double w = std::max(width, 1);
    double h = std::max(height, 1);
    // A quarter turn exchanges the sides that have to fit. A 1000 × 500 image on a 400 × 300 plane
    // gets scale 0.8 * 0.4 = 0.32 upright, but 0.8 * 0.3 = 0.24 when turned.
    if (best == 1 || best == 3) {
        std::swap(w, h);
    }
    p.scale = std::min(1.0, 0.8 * std::min(g.width / w, g.height / h));
    return p;
}

// Returns the pixels touched by the points plus one pixel on each side, which leaves room for soft
// edges. An x range of 2.3 to 5.6 gives x 1 and width 6. No points, or one that is not finite,
// gives an empty rectangle.
Rect bounding_pixels(std::span<const PlanePoint> points) noexcept {
    if (points.empty()) {
        return {};
    }
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const PlanePoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return {};
        }
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    // The limit keeps both the corner and the width in int range: the widest result is 2e9 + 2,
    // still below 2^31 - 1.
    const auto clamp = [](double v) { return std::clamp(v, -1e9, 1e9); };
    const double fx = std::floor(clamp(min_x));
    const double fy = std::floor(clamp(min_y));
    return Rect{static_cast<int>(fx) - 1, static_cast<int>(fy) - 1,
                static_cast<int>(std::ceil(clamp(max_x)) - fx) + 2, static_cast<int>(std::ceil(clamp(max_y)) - fy) + 2};
}

// Here m takes the plane to the destination and p takes the image to the plane. A plane corner
// that cannot be mapped means nothing is drawn, while an unmappable image corner only drops the
// tighter bound, leaving the plane's own.
Rect image_draw_bounds(const PixelBuffer& destination, const Homography& m, Rect clip, const PlaneGeometry& g,
                       const Homography& p, int image_width, int image_height) noexcept {
    std::array<PlanePoint, 4> corners{};
    const PlanePoint plane_corners[4] = {{0.0, 0.0}, {g.width, 0.0}, {g.width, g.height}, {0.0, g.height}};
    for (int i = 0; i < 4; ++i) {
        const std::optional<PlanePoint> at = m.map(plane_corners[i]);
        if (!at) {
            return {};
        }
        corners[static_cast<std::size_t>(i)] = *at;
    }
    Rect bounds = bounding_pixels(corners);
    const Homography mp = m * p;
    const double w = image_width;
    const double h = image_height;
    const PlanePoint image_corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    bool all = true;
    for (int i = 0; i < 4 && all; ++i) {
        const std::optional<PlanePoint> at = mp.map(image_corners[i]);
        if (!at) {
            all = false;
        } else {
            corners[static_cast<std::size_t>(i)] = *at;
        }
    }
    if (all) {
        bounds = intersect_rect(bounds, bounding_pixels(corners));
    }
    bounds = intersect_rect(bounds, clip);
    bounds = intersect_rect(bounds, Rect{0, 0, destination.width(), destination.height()});
    return bounds.empty() ? Rect{} : bounds;
}

namespace detail {

// Coverage from 0 to 256 as a ramp one pixel wide, centred on the plane's border. Dividing by the
// gradients turns plane units into destination pixels: a pixel centre on the border gets 128, and
// half a pixel inside gets the full 256. Both gradients must be above zero.
int plane_border_coverage(double u, double v, double grad_u, double grad_v, double width, double height) noexcept {
    const double dist = std::min({u / grad_u, (width - u) / grad_u, v / grad_v, (height - v) / grad_v});
    const double e = dist + 0.5;
    if (!(e >= 0.0)) {
        return 0;
    }
    return static_cast<int>(std::min(e, 1.0) * 256.0 + 0.5);
}

// Multiplies the two row-major 2 × 2 Jacobians and returns the longer column, which is how far the
// image position moves for one pixel step across or down.
double footprint_of(const std::array<double, 4>& a, const std::array<double, 4>& b) noexcept {
    const double c00 = a[0] * b[0] + a[1] * b[2];
    const double c10 = a[2] * b[0] + a[3] * b[2];
    const double c01 = a[0] * b[1] + a[1] * b[3];
    const double c11 = a[2] * b[1] + a[3] * b[3];
    return std::max(std::hypot(c00, c10), std::hypot(c01, c11));
}

}  // namespace detail

// Returns the bounds of the pixels whose bytes really changed, or an empty rectangle when a
// mapping has no inverse, opacity is 0 or nothing is visible. Opacity runs from 0 to 255.
Rect render_perspective_image(PixelBuffer& destination, const Homography& view, Rect clip, const PlaneGeometry& g,
                              const PerspectiveSampler& sampler, const Homography& image_to_plane, int opacity) {
    if (!rgba8(destination) || sampler.levels().empty()) {
        return {};
    }
    const Homography m = view * g.plane_to_image;
    const std::optional<Homography> n = m.inverse();
    const std::optional<Homography> q = image_to_plane.inverse();
    if (!n || !q) {
        return {};
    }
    const int alpha_scale = std::clamp(opacity, 0, 255);
    const Rect visit = image_draw_bounds(destination, m, clip, g, image_to_plane, sampler.width(), sampler.height());
    if (visit.empty() || alpha_scale == 0) {
        return {};
    }
    std::vector<std::uint8_t>& bytes = destination.mutable_bytes();
    const std::size_t stride = static_cast<std::size_t>(destination.width()) * 4;
    // Each row notes its own changed span; they are merged once the bands have joined.
    std::vector<Rect> row_changes(static_cast<std::size_t>(visit.height));
    // Every row belongs to one band, which writes only that row's pixels and its own entry in
    // row_changes.
    parallel_for_row_bands(visit.height, hardware_worker_threads(), 8, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = visit.y + i;
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
            int first = -1;
            int last = -1;
            for (int x = visit.x; x < visit.x + visit.width; ++x) {
                const PlanePoint centre{x + 0.5, y + 0.5};
                const std::optional<PlanePoint> uv = n->map(centre);
                if (!uv) {
                    continue;
                }
                const std::array<double, 4> j = n->jacobian(centre);
                const double grad_u = std::hypot(j[0], j[1]);
                const double grad_v = std::hypot(j[2], j[3]);
                if (!(grad_u > 0.0) || !(grad_v > 0.0)) {
                    continue;
                }
                const int coverage = detail::plane_border_coverage(uv->x, uv->y, grad_u, grad_v, g.width, g.height);
                if (coverage == 0) {
                    continue;
                }
                const std::optional<PlanePoint> s = q->map(*uv);
                if (!s) {
                    continue;
                }
                const double footprint = detail::footprint_of(q->jacobian(*uv), j);
                const SampleColor smp = sampler.sample(s->x, s->y, footprint);
                // Coverage and opacity combine into a weight of 0 to 256. Full coverage at opacity
                // 128 gives (32768 + 127) / 255 = 129.
                const std::uint64_t wgt = (static_cast<std::uint64_t>(coverage) * alpha_scale + 127) / 255;
                // Such a product would shift down to a source alpha of 0, so the pixel is left
                // untouched and escapes a needless rounding trip.
                if (smp.a * wgt <= 255) {
                    continue;
                }
                const std::uint64_t sa = (smp.a * wgt) >> 8;
                std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
                const std::uint64_t inv = 65280 - std::min<std::uint64_t>(sa, 65280);
                const std::uint64_t a0 = px[3];
                // The destination's alpha is raised to the 65280 scale and reduced by what the
                // source covers. With weight 129 an opaque sample has sa 32895; over an opaque
                // pixel 32385 remains, and the total is 65280 again, so the result stays opaque.
                const std::uint64_t a_prime = (a0 * 256 * inv + 32640) / 65280;
                const std::uint64_t total = sa + a_prime;
                std::uint8_t out[4] = {0, 0, 0, 0};
                if (total != 0) {
                    const std::uint32_t channels[3] = {smp.r, smp.g, smp.b};
                    for (int c = 0; c < 3; ++c) {
                        // Destination color is premultiplied on the same scale before it is added,
                        // and dividing by total afterwards returns it to unpremultiplied bytes.
                        const std::uint64_t d = (px[c] * a0 * 256 + 127) / 255;
                        const std::uint64_t d_prime = (d * inv + 32640) / 65280;
                        const std::uint64_t src = (channels[c] * wgt) >> 8;
                        out[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(((src + d_prime) * 255 + total / 2) / total, 255));
                    }
                    out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>((total + 128) >> 8, 255));
                }
                if (out[0] != px[0] || out[1] != px[1] || out[2] != px[2] || out[3] != px[3]) {
                    std::copy(out, out + 4, px);
                    if (first < 0) {
                        first = x;
                    }
                    last = x;
                }
            }
            if (first >= 0) {
                row_changes[static_cast<std::size_t>(i)] = Rect{first, y, last - first + 1, 1};
            }
        }
    });
    Rect changed;
    for (const Rect& r : row_changes) {
        changed = unite_rect(changed, r);
    }
    return changed;
}

}  // namespace velmor
