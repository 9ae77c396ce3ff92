/*
 * Blends colours, rows and whole images into a QImage of three or four bytes per pixel, addressed
 * in coordinates that are shifted by an origin. The constructor caches the pixel pointer, stride
 * and size, and the writing methods go straight to that memory, dropping whatever falls outside.
 * Single pixels and composite_blended_row blend in float with a blend mode, while
 * composite_source_row does plain source-over in integers and carries composite_image. The QImage
 * must therefore stay alive and keep its storage for as long as the target is used.
 */
#include "ui/render/qimage_composite_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/color/blend_rows.h"
#include "core/model/layer.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {

namespace {

// Modes whose blended colour is the source itself.
[[nodiscard]] bool blend_keeps_source(BlendMode mode) noexcept {
    // For these modes composite_blended_row skips blend_rgb_row and uses the source bytes as the
    // blended colour.
    return mode == BlendMode::normal || mode == BlendMode::pass_through || mode == BlendMode::dissolve;
}

// Must stay a multiple of 4, so that a chunk rounded up to whole lanes still fits the arrays.
constexpr int kChunk = 64;

using Lanes = float __attribute__((vector_size(16)));
using LaneInts = int __attribute__((vector_size(16)));

[[nodiscard]] inline Lanes load_lanes(const float* p) noexcept {
    Lanes v;
    // memcpy makes the load valid for any alignment and keeps clear of aliasing rules.
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_lanes(float* p, Lanes v) noexcept { std::memcpy(p, &v, sizeof v); }

[[nodiscard]] inline Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }

// clamp_byte on lanes, as whole-number floats: NaN and values ≤ 0 give 0,
// values ≥ 255 give 255, others round half up (x − trunc(x) is exact here).
[[nodiscard]] inline Lanes round_to_bytes(Lanes x) noexcept {
    x = x > splat(0.0f) ? x : splat(0.0f);
    x = x < splat(255.0f) ? x : splat(255.0f);
    // The clamp has to come first, because converting a float outside the int range is undefined.
    const LaneInts whole = __builtin_convertvector(x, LaneInts);
    const Lanes truncated = __builtin_convertvector(whole, Lanes);
    const LaneInts up = (x - truncated) >= splat(0.5f);  // −1 where true
    // Subtracting −1 adds one: 127.5 truncates to 127, the remainder 0.5 passes the test, and the
    // result is 128.
    return __builtin_convertvector(whole - up, Lanes);
}

// The composite_blended_rgb rule with the blended colour already known, and
// the alpha update, four pixels at a time in the same float order, so that
// row writes give the bytes of one-pixel writes. `count` is a multiple of 4; lanes whose weight is
// not above 0 produce values that the caller ignores.
void composite_lanes(const float* weight, const float* backdrop_alpha, const float (*src)[kChunk],
                     const float (*mixed)[kChunk], const float (*back)[kChunk], float (*out)[kChunk],
                     int count) noexcept {
    const Lanes zero = splat(0.0f);
    const Lanes one = splat(1.0f);
    for (int j = 0; j < count; j += 4) {
        const Lanes a = load_lanes(weight + j);
        const LaneInts active = a > zero;
        const Lanes t = a > one ? one : a;
        const Lanes da = load_lanes(backdrop_alpha + j);
        const Lanes ao = t + da * (one - t);
        // Active lanes have t above 0 and so a positive ao. Inactive ones could divide 0 by 0 over
        // a transparent backdrop, so they divide by 1 instead.
        const Lanes denominator = active ? ao : one;
        for (int c = 0; c < 3; ++c) {
            const Lanes sv = load_lanes(src[c] + j);
            const Lanes mv = load_lanes(mixed[c] + j);
            const Lanes bv = load_lanes(back[c] + j);
            // The three terms are source alone, both overlapping, and backdrop alone. With t and
            // da both 0.5 each term weighs 0.25 and ao is 0.75, so each colour contributes a
            // third.
            const Lanes v = sv * t * (one - da) + mv * t * da + bv * da * (one - t);
            store_lanes(out[c] + j, round_to_bytes(v / denominator));
        }
        store_lanes(out[3] + j, round_to_bytes(ao * splat(255.0f)));
    }
}

}  // namespace

QImageCompositeTarget::QImageCompositeTarget(QImage* image_, std::uint8_t has_alpha_, int origin_x_, int origin_y_,
                                             std::string profile_label_)
    : image(image_),
      has_alpha(has_alpha_ != 0 ? 1 : 0),
      origin_x(origin_x_),
      origin_y(origin_y_),
      profile_label(std::move(profile_label_)) {
    if (image != nullptr && !image->isNull()) {
        // bits() detaches the image from other copies now. Later writes through the cached pointer
        // do not, so a copy of the QImage taken afterwards shares its pixels with them.
        bits_ = image->bits();
        stride_ = image->bytesPerLine();
        width_ = image->width();
        height_ = image->height();
    }
}

std::uint8_t* QImageCompositeTarget::pixel_at(int x, int y) const noexcept {
    // Subtracted in 64 bits, since two distant int coordinates could overflow an int.
    const long long ix = static_cast<long long>(x) - origin_x;
    const long long iy = static_cast<long long>(y) - origin_y;
    if (bits_ == nullptr || ix < 0 || iy < 0 || ix >= width_ || iy >= height_) {
        return nullptr;
    }
    return bits_ + iy * stride_ + ix * (3 + has_alpha);
}

std::uint8_t* QImageCompositeTarget::adjustable_pixel(int x, int y, float amount) const noexcept {
    if (!(clamp_unit(amount) > 0.0f)) {
        return nullptr;
    }
    std::uint8_t* p = pixel_at(x, y);
    // A fully transparent pixel has no visible colour to adjust, so it is treated like one outside
    // the image.
    if (p == nullptr || (has_alpha != 0 && p[3] == 0)) {
        return nullptr;
    }
    return p;
}

render_detail::CompositeSample8 QImageCompositeTarget::sample_color(int x, int y) const noexcept {
    const std::uint8_t* p = pixel_at(x, y);
    if (p == nullptr) {
        return {};
    }
    // Without an alpha channel the backdrop counts as fully opaque.
    return {{p[0], p[1], p[2]}, has_alpha != 0 ? static_cast<float>(p[3]) / 255.0f : 1.0f};
}

// Replaces the pixel without blending; the alpha is dropped when the image has no channel for it.
void QImageCompositeTarget::store_color(int x, int y, RgbColor color, float alpha) noexcept {
    std::uint8_t* p = pixel_at(x, y);
    if (p == nullptr) {
        return;
    }
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    if (has_alpha != 0) {
        p[3] = static_cast<std::uint8_t>(clamp_byte(clamp_unit(alpha) * 255.0f));
    }
}

void QImageCompositeTarget::composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) noexcept {
    const float t = clamp_unit(alpha);
    // Returning here leaves the bytes exactly as they were instead of sending them through a
    // rounding blend.
    if (!(t > 0.0f)) {
        return;
    }
    std::uint8_t* p = pixel_at(x, y);
    if (p == nullptr) {
        return;
    }
    // Read before the pixel is written, as both the colour and the new alpha depend on the old
    // one.
    const float da = has_alpha != 0 ? static_cast<float>(p[3]) / 255.0f : 1.0f;
    const ByteRgb out = composite_blended_rgb({color.r, color.g, color.b}, {p[0], p[1], p[2]}, mode, t, da);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    if (has_alpha != 0) {
        p[3] = static_cast<std::uint8_t>(clamp_byte((da * (1.0f - t) + t) * 255.0f));
    }
}

void QImageCompositeTarget::composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                                         float fill_opacity, float opacity, BlendMode mode) noexcept {
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(coverage > 0.0f) || !(fill_opacity > 0.0f) || !(opacity > 0.0f)) {
        return;
    }
    std::uint8_t* p = pixel_at(x, y);
    if (p == nullptr) {
        return;
    }
    const float da = has_alpha != 0 ? static_cast<float>(p[3]) / 255.0f : 1.0f;
    const auto [out, alpha] = composite_special_fill_rgb({color.r, color.g, color.b}, {p[0], p[1], p[2]}, mode,
                                                         opacity, fill_opacity, coverage, da);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    if (has_alpha != 0) {
        p[3] = static_cast<std::uint8_t>(clamp_byte(alpha * 255.0f));
    }
}

void QImageCompositeTarget::composite_blended_row(int x, int y, const std::uint8_t* source, const float* coverage,
                                                  int count, std::uint16_t stride, float opacity,
                                                  BlendMode mode) noexcept {
    if (source == nullptr || count <= 0 || stride < 3 || bits_ == nullptr) {
        return;
    }
    const long long row = static_cast<long long>(y) - origin_y;
    if (row < 0 || row >= height_) {
        return;
    }
    long long column = static_cast<long long>(x) - origin_x;
    if (column >= width_) {
        return;
    }
    // Cuts off the part left of the image. With x − origin −5, count 20 and width 10, 5 pixels are
    // skipped, 15 remain, and n below becomes 10.
    if (column < 0) {
        const long long skip = -column;
        if (skip >= count) {
            return;
        }
        source += skip * stride;
        if (coverage != nullptr) {
            // Coverage has one float per pixel, so it advances by pixels while the source advances
            // by stride bytes; both must skip the same number.
            coverage += skip;
        }
        count -= static_cast<int>(skip);
        column = 0;
    }
    const int n = static_cast<int>(std::min<long long>(width_ - column, count));
    const int bpp = 3 + has_alpha;
    std::uint8_t* dst = bits_ + row * stride_ + column * bpp;
    const bool keeps_source = blend_keeps_source(mode);

    std::uint8_t src3[kChunk * 3];
    std::uint8_t back3[kChunk * 3];
    std::uint8_t mixed3[kChunk * 3];
    alignas(16) float weight[kChunk];
    alignas(16) float backdrop_alpha[kChunk];
    alignas(16) float src[3][kChunk];
    alignas(16) float mixed[3][kChunk];
    alignas(16) float back[3][kChunk];
    alignas(16) float out[4][kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        // Rounds up to whole lanes: 13 pixels become 16.
        const int padded = (m + 3) & ~3;
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(start) * stride;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(start) * bpp;
        if (!keeps_source) {
            for (int i = 0; i < m; ++i) {
                // Packs source and backdrop to three bytes per pixel, so that both go to
                // blend_rgb_row in one layout whatever their own strides are.
                std::memcpy(src3 + i * 3, s + static_cast<std::ptrdiff_t>(i) * stride, 3);
                std::memcpy(back3 + i * 3, d + i * bpp, 3);
            }
            blend_rgb_row(src3, back3, mixed3, static_cast<std::size_t>(m), 3, mode);
        }
        bool any = false;
        for (int i = 0; i < m; ++i) {
            const std::uint8_t* sp = s + static_cast<std::ptrdiff_t>(i) * stride;
            const std::uint8_t* dp = d + i * bpp;
            const std::uint8_t* mp = keeps_source ? sp : mixed3 + i * 3;
            // A stride of 4 or more means that the fourth byte of a source pixel is its alpha;
            // null coverage below means full coverage.
            float a = stride >= 4 ? static_cast<float>(sp[3]) / 255.0f : 1.0f;
            if (coverage != nullptr) {
                a *= coverage[start + i];
            }
            a *= opacity;
            weight[i] = a;
            any = any || a > 0.0f;
            backdrop_alpha[i] = has_alpha != 0 ? static_cast<float>(dp[3]) / 255.0f : 1.0f;
            for (int c = 0; c < 3; ++c) {
                src[c][i] = static_cast<float>(sp[c]);
                mixed[c][i] = static_cast<float>(mp[c]);
                back[c][i] = static_cast<float>(dp[c]);
            }
        }
        // A chunk without any positive weight would change nothing, so the float work is skipped.
        if (!any) {
            continue;
        }
        // The last lanes may reach past the row. Zeros keep them from reading uninitialised
        // values, and weight 0 makes them divide by 1.
        for (int i = m; i < padded; ++i) {
            weight[i] = 0.0f;
            backdrop_alpha[i] = 0.0f;
            for (int c = 0; c < 3; ++c) {
                src[c][i] = mixed[c][i] = back[c][i] = 0.0f;
            }
        }
        composite_lanes(weight, backdrop_alpha, src, mixed, back, out, padded);
        for (int i = 0; i < m; ++i) {
            // Pixels of zero weight keep their bytes, because their lanes hold no meaningful
            // result.
            if (!(weight[i] > 0.0f)) {
                continue;
            }
            std::uint8_t* dp = d + i * bpp;
            // The lanes already hold whole numbers from 0 to 255, so the cast loses nothing.
            dp[0] = static_cast<std::uint8_t>(out[0][i]);
            dp[1] = static_cast<std::uint8_t>(out[1][i]);
            dp[2] = static_cast<std::uint8_t>(out[2][i]);
            if (has_alpha != 0) {
                dp[3] = static_cast<std::uint8_t>(out[3][i]);
            }
        }
    }
}

void QImageCompositeTarget::composite_source_row(int x, int y, const std::uint8_t* source, int count,
                                                 std::uint16_t stride, float opacity) noexcept {
    if (source == nullptr || count <= 0 || stride < 3 || bits_ == nullptr) {
        return;
    }
    const long long row = static_cast<long long>(y) - origin_y;
    if (row < 0 || row >= height_) {
        return;
    }
    long long column = static_cast<long long>(x) - origin_x;
    if (column >= width_) {
        return;
    }
    if (column < 0) {
        const long long skip = -column;
        if (skip >= count) {
            return;
        }
        source += skip * stride;
        count -= static_cast<int>(skip);
        column = 0;
    }
    // Opacity becomes a whole number from 0 to 255, so that the loops below run on integers alone.
    const long op_rounded = std::lround(clamp_unit(opacity) * 255.0f);
    const unsigned op = static_cast<unsigned>(std::clamp(op_rounded, 0L, 255L));
    if (op == 0) {
        return;
    }
    const int n = static_cast<int>(std::min<long long>(width_ - column, count));
    const bool source_alpha = stride >= 4;
    if (has_alpha == 0) {
        std::uint8_t* d = bits_ + row * stride_ + column * 3;
        for (int i = 0; i < n; ++i, source += stride, d += 3) {
            const unsigned as = source_alpha ? source[3] : 255u;
            const unsigned w = as * op;
            // Exactly the products whose rounded weight is 0: 127 gives (127 + 127) / 255 = 0,
            // while 128 gives 1.
            if (w < 128) {
                continue;
            }
            // From here on the rounded weight is 255, as (64898 + 127) / 255 = 255, so the source
            // replaces the pixel.
            if (w >= 64898) {
                d[0] = source[0];
                d[1] = source[1];
                d[2] = source[2];
                continue;
            }
            const unsigned m = (w + 127) / 255;
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to nearest: m 128, source 200 and backdrop 100 give (25600 +
                // 12700 + 127) / 255 = 150.
                d[c] = static_cast<std::uint8_t>((m * source[c] + (255 - m) * d[c] + 127) / 255);
            }
        }
        return;
    }
    std::uint8_t* d = bits_ + row * stride_ + column * 4;
    for (int i = 0; i < n; ++i, source += stride, d += 4) {
        const unsigned as = source_alpha ? source[3] : 255u;
        const unsigned w = as * op;
        if (w < 128) {
            continue;
        }
        if (w >= 64898) {
            d[0] = source[0];
            d[1] = source[1];
            d[2] = source[2];
            d[3] = 255;
            continue;
        }
        const unsigned m = (w + 127) / 255;
        // Over a transparent pixel wd would be 0 and the formula below would return the source
        // colour and m, so they are stored directly.
        if (d[3] == 0) {
            d[0] = source[0];
            d[1] = source[1];
            d[2] = source[2];
            d[3] = static_cast<std::uint8_t>(m);
            continue;
        }
        const unsigned ws = m * 255;
        const unsigned wd = (255 - m) * d[3];
        // m is at least 1 here, so ws is at least 255 and ao at least 1, which keeps the divisor
        // below from being 0.
        const unsigned ao = (ws + wd + 127) / 255;
        const unsigned scale = ao * 255;
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<std::uint8_t>((source[c] * ws + d[c] * wd + scale / 2) / scale);
        }
        d[3] = static_cast<std::uint8_t>(ao);
    }
}

void QImageCompositeTarget::composite_image(const QImage& source, Rect placement, Rect clip) noexcept {
    // Other formats, premultiplied ones included, are ignored without notice, because the rows are
    // read as straight RGBA bytes.
    if (source.isNull() || source.format() != QImage::Format_RGBA8888) {
        return;
    }
    const Rect r = intersect_rect(clip, placement);
    if (r.empty()) {
        return;
    }
    for (int y = r.y; y < r.y + r.height; ++y) {
        const long long sy = static_cast<long long>(y) - placement.y;
        const long long sx = static_cast<long long>(r.x) - placement.x;
        // The placement may be larger than the image, so rows and columns beyond the source are
        // skipped and the count is trimmed to what remains.
        if (sy < 0 || sy >= source.height() || sx < 0 || sx >= source.width()) {
            continue;
        }
        const int count = static_cast<int>(std::min<long long>(r.width, source.width() - sx));
        const std::uint8_t* row = source.constScanLine(static_cast<int>(sy)) + sx * 4;
        // Clipping against the target is left to composite_source_row; the rectangle here limits
        // only placement and clip.
        composite_source_row(r.x, y, row, count, 4, 1.0f);
    }
}

void QImageCompositeTarget::profile_compositor_step(const char* step, const Layer& layer, Rect rect,
                                                    double milliseconds) const {
    if (render_profile_enabled()) {
        print_render_profile_step(step, layer, rect, milliseconds, profile_label);
    }
}

}  // namespace velmor::ui
