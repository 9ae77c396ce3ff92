/*
 * Computes the colour and alpha of a repeating pattern tile at an output pixel by mapping that
 * pixel back into the tile. The constructor checks the tile, fixes offset, scale and rotation, and
 * thereby chooses the route that sample takes. Unscaled tiles read one tile pixel, enlarged or
 * rotated ones blend four neighbours, and reduced ones average the area the output pixel covers.
 * For strong reductions that average comes from shared prefix sums instead of a loop over the tile
 * pixels.
 */
#include "core/vector/pattern_tile_sampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/vector/pattern_tile_sums.h"

namespace velmor {

namespace {

double finite_or_zero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

// ⌊v⌋ or ⌈v⌉ as an integer, saturating far beyond any footprint so that
// absurd phases never convert out of range.
constexpr double index_limit = 4.0e18;
std::int64_t floor_index(double v) noexcept {
    const double f = std::floor(v);
    // Written as a negated comparison so that NaN also lands here and never reaches the integer
    // conversion.
    if (!(f > -index_limit)) {
        return -static_cast<std::int64_t>(index_limit);
    }
    return f < index_limit ? static_cast<std::int64_t>(f) : static_cast<std::int64_t>(index_limit);
}
// Mirrors the floor: for 2.3, floor_index(-2.3) is -3 and the result is 3. The limits are
// symmetric, so negating a saturated value is harmless.
std::int64_t ceil_index(double v) noexcept { return -floor_index(-v); }

int wrap(std::int64_t i, int n) noexcept {
    // The remainder takes the sign of i in C++, so -1 with n = 5 gives -1 and is lifted to 4.
    const std::int64_t r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

// The wrapped tile index of ⌊v⌋, exact also beyond the 64-bit range.
int wrap_floor(double v, int n) noexcept {
    const double f = std::floor(v);
    if (std::fabs(f) < 1.0e15) {
        return wrap(static_cast<std::int64_t>(f), n);
    }
    if (!std::isfinite(f)) {
        return 0;
    }
    // Values this large may not fit an integer type, so the remainder is taken in floating point,
    // where fmod is exact.
    double r = std::fmod(f, static_cast<double>(n));
    if (r < 0.0) {
        r += n;
    }
    return std::min(static_cast<int>(r), n - 1);
}

std::uint8_t color_byte(float v) noexcept {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(v), 0, 255));
}
std::uint8_t color_byte(double v) noexcept {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

}  // namespace

// A linked pattern is anchored at the layer's reference point and an unlinked one at the origin.
PatternTileSampler::PatternTileSampler(const PixelBuffer& tile, const Layer& layer, float scale, float angle_degrees,
                                       bool linked, float phase_x, float phase_y)
    : PatternTileSampler(tile, linked ? layer_effects_reference_point(layer) : std::array<double, 2>{0.0, 0.0}, scale,
                         angle_degrees, phase_x, phase_y) {}

PatternTileSampler::PatternTileSampler(const PixelBuffer& tile, std::array<double, 2> anchor, float scale,
                                       float angle_degrees, float phase_x, float phase_y)
    : tile_(tile) {
    const PixelFormat format = tile.format();
    channels_ = format.channel_count;
    width_ = tile.width();
    height_ = tile.height();
    // The sampling functions index the bytes without further checks and divide by the tile's size
    // when wrapping, so they rely on this flag and return a default sample when it is false.
    usable_ = format.color_model == ColorMode::rgb && format.depth == BitDepth::u8 && channels_ >= 3 &&
              width_ > 0 && height_ > 0 &&
              tile.byte_size() >= static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                                      static_cast<std::size_t>(channels_);

    // The sum is tested as a whole, so a non-finite phase or anchor sets the offset on that axis
    // to zero.
    offset_x_ = finite_or_zero(phase_x + anchor[0]);
    offset_y_ = finite_or_zero(phase_y + anchor[1]);

    // NaN fails the comparison and also becomes 0.01. The floor limits inverse_scale_ to about
    // 100.
    const double s = scale >= 0.01f ? static_cast<double>(scale) : static_cast<double>(0.01f);
    inverse_scale_ = 1.0 / s;
    const double radians = finite_or_zero(static_cast<double>(angle_degrees)) * std::numbers::pi / 180.0;
    cosine_ = std::cos(radians);
    sine_ = std::sin(radians);
    rotated_ = std::fabs(radians) > 1e-9;
    unit_scale_ = !rotated_ && std::fabs(s - 1.0) < 1e-6;
    // Box averaging works on footprints parallel to the tile's axes, so rotated tiles go through
    // sample_point at any scale.
    minified_ = !rotated_ && !unit_scale_ && s < 1.0;

    // The direct average visits a number of tile pixels that grows with the square of
    // inverse_scale_, about 10,000 for each output pixel at the smallest scale, whereas the sums
    // need 16 lookups. They are requested for usable tiles only, so sample_box_from_sums need not
    // test usable_ itself.
    if (minified_ && inverse_scale_ > 4.0 && usable_) {
        sums_ = shared_pattern_tile_sums(tile_);
    }
}

PatternTileSample PatternTileSampler::sample(int x, int y) const noexcept {
    if (minified_) {
        return sums_ ? sample_box_from_sums(x, y) : sample_box_direct(x, y);
    }
    return sample_point(x, y);
}

PatternTileSample PatternTileSampler::sample_point(int x, int y) const noexcept {
    if (!usable_) {
        return {};
    }
    const std::uint8_t* bytes = tile_.data().data();
    auto pixel = [&](int col, int row) {
        return bytes + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col)) *
                           static_cast<std::size_t>(channels_);
    };
    auto alpha_of = [&](const std::uint8_t* p) { return channels_ >= 4 ? static_cast<float>(p[3]) / 255.0f : 1.0f; };
    if (unit_scale_) {
        // The half moves to the centre of the output pixel, so fractional offsets pick the nearest
        // tile pixel: x = 3 with an offset of 0.6 gives 2.9 and reads column 2.
        const std::uint8_t* p =
            pixel(wrap_floor(x + 0.5 - offset_x_, width_), wrap_floor(y + 0.5 - offset_y_, height_));
        return {{p[0], p[1], p[2]}, alpha_of(p)};
    }
    const double dx = x - offset_x_;
    const double dy = y - offset_y_;
    double u = dx;
    double v = dy;
    if (rotated_) {
        // This maps from output back to tile. At 90 degrees, one step right in the output is one
        // step down in the tile.
        u = dx * cosine_ - dy * sine_;
        v = dx * sine_ + dy * cosine_;
    }
    u *= inverse_scale_;
    v *= inverse_scale_;
    const int x0 = wrap_floor(u, width_);
    const int y0 = wrap_floor(v, height_);
    // The neighbour wraps too, so the last column blends into the first and no seam shows between
    // repeats.
    const int x1 = x0 + 1 == width_ ? 0 : x0 + 1;
    const int y1 = y0 + 1 == height_ ? 0 : y0 + 1;
    // The fraction is the weight of the right-hand neighbour. At scale 2 without offset, x = 3
    // gives u = 1.5, an even blend of columns 1 and 2.
    const auto fx = static_cast<float>(u - std::floor(u));
    const auto fy = static_cast<float>(v - std::floor(v));
    const std::uint8_t* p00 = pixel(x0, y0);
    const std::uint8_t* p10 = pixel(x1, y0);
    const std::uint8_t* p01 = pixel(x0, y1);
    const std::uint8_t* p11 = pixel(x1, y1);
    auto lerp2 = [&](float a, float b, float c, float d) {
        const float top = a + fx * (b - a);
        const float bottom = c + fx * (d - c);
        return top + fy * (bottom - top);
    };
    PatternTileSample out;
    out.color.r = color_byte(lerp2(p00[0], p10[0], p01[0], p11[0]));
    out.color.g = color_byte(lerp2(p00[1], p10[1], p01[1], p11[1]));
    out.color.b = color_byte(lerp2(p00[2], p10[2], p01[2], p11[2]));
    out.alpha = clamp_unit(lerp2(alpha_of(p00), alpha_of(p10), alpha_of(p01), alpha_of(p11)));
    return out;
}

PatternTileSample PatternTileSampler::sample_box_direct(int x, int y) const noexcept {
    if (!usable_) {
        return {};
    }
    // The output pixel spans x0 to x1 in tile pixels. At scale 0.5 with an offset of 0.25, x = 1
    // covers 1.5 to 3.5, so columns 1, 2 and 3 weigh 0.5, 1 and 0.5.
    const double x0 = (x - offset_x_) * inverse_scale_;
    const double x1 = (x + 1 - offset_x_) * inverse_scale_;
    const double y0 = (y - offset_y_) * inverse_scale_;
    const double y1 = (y + 1 - offset_y_) * inverse_scale_;
    const std::int64_t c0 = floor_index(x0);
    const std::int64_t c1 = ceil_index(x1);
    const std::int64_t r0 = floor_index(y0);
    const std::int64_t r1 = ceil_index(y1);
    // With a huge offset, adding one pixel can be lost to rounding, which may leave an empty
    // footprint.
    if (c1 <= c0 || r1 <= r0) {
        return {};
    }
    const std::uint8_t* bytes = tile_.data().data();
    double total = 0.0, red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    for (std::int64_t j = r0; j < r1; ++j) {
        const double wy = std::min(static_cast<double>(j + 1), y1) - std::max(static_cast<double>(j), y0);
        if (wy <= 0.0) {
            continue;
        }
        const int row = wrap(j, height_);
        for (std::int64_t i = c0; i < c1; ++i) {
            const double wx = std::min(static_cast<double>(i + 1), x1) - std::max(static_cast<double>(i), x0);
            if (wx <= 0.0) {
                continue;
            }
            const double w = wx * wy;
            const std::uint8_t* p =
                bytes + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(wrap(i, width_))) *
                            static_cast<std::size_t>(channels_);
            total += w;
            red += p[0] * w;
            green += p[1] * w;
            blue += p[2] * w;
            alpha += (channels_ >= 4 ? static_cast<double>(static_cast<float>(p[3]) / 255.0f) : 1.0) * w;
        }
    }
    if (total <= 0.0) {
        return {};
    }
    // Dividing by the weight actually gathered keeps the result a true average. Colour and alpha
    // are averaged independently of each other.
    return {{color_byte(red / total), color_byte(green / total), color_byte(blue / total)},
            clamp_unit(static_cast<float>(alpha / total))};
}

PatternTileSample PatternTileSampler::sample_box_from_sums(int x, int y) const noexcept {
    if (!sums_) {
        return sample_box_direct(x, y);
    }
    const double x0 = (x - offset_x_) * inverse_scale_;
    const double x1 = (x + 1 - offset_x_) * inverse_scale_;
    const double y0 = (y - offset_y_) * inverse_scale_;
    const double y1 = (y + 1 - offset_y_) * inverse_scale_;
    const std::int64_t ix0 = floor_index(x0);
    const std::int64_t iy0 = floor_index(y0);
    const std::int64_t ix1 = ceil_index(x1);
    const std::int64_t iy1 = ceil_index(y1);
    // Only the outermost columns and rows can be partly covered, so each axis needs just three
    // weights: first, inner and last. This relies on a footprint wider than one tile pixel, which
    // makes the first and last column different ones.
    const double cx_first = std::min(static_cast<double>(ix0 + 1), x1) - std::max(static_cast<double>(ix0), x0);
    const double cx_last = std::min(static_cast<double>(ix1), x1) - std::max(static_cast<double>(ix1 - 1), x0);
    const double cy_first = std::min(static_cast<double>(iy0 + 1), y1) - std::max(static_cast<double>(iy0), y0);
    const double cy_last = std::min(static_cast<double>(iy1), y1) - std::max(static_cast<double>(iy1 - 1), y0);

    const int channels = sums_->channels;
    // These four edges bound the three column bands. A footprint from 1.5 to 7.5 gives the edges
    // 1, 2, 7 and 8, with five whole columns in the middle.
    const std::array<std::int64_t, 4> xs{ix0, ix0 + 1, ix1 - 1, ix1};
    const std::array<std::int64_t, 4> ys{iy0, iy0 + 1, iy1 - 1, iy1};
    std::array<std::array<std::array<std::uint32_t, 4>, 4>, 4> p{};  // [row][column][channel]
    for (std::size_t b = 0; b < 4; ++b) {
        for (std::size_t a = 0; a < 4; ++a) {
            sums_->prefix(xs[a], ys[b], p[b][a]);
        }
    }
    const std::array<double, 3> wx{cx_first, 1.0, cx_last};
    const std::array<double, 3> wy{cy_first, 1.0, cy_last};
    std::array<double, 4> total{};
    for (std::size_t rb = 0; rb < 3; ++rb) {
        std::array<double, 4> row{};
        for (std::size_t cb = 0; cb < 3; ++cb) {
            for (int c = 0; c < channels; ++c) {
                const auto k = static_cast<std::size_t>(c);
                // The sum of one block from its four corner prefixes. An intermediate value may
                // drop below zero, but unsigned arithmetic wraps and the final addition brings it
                // back.
                const std::uint32_t s = p[rb + 1][cb + 1][k] - p[rb][cb + 1][k] - p[rb + 1][cb][k] + p[rb][cb][k];
                row[k] += static_cast<double>(s) * wx[cb];
            }
        }
        for (int c = 0; c < channels; ++c) {
            total[static_cast<std::size_t>(c)] += row[static_cast<std::size_t>(c)] * wy[rb];
        }
    }
    // The covered area in tile pixels: a span from 1.5 to 7.5 gives 0.5 + 5 + 0.5 = 6 along that
    // axis.
    const double area = (cx_first + static_cast<double>(ix1 - ix0 - 2) + cx_last) *
                        (cy_first + static_cast<double>(iy1 - iy0 - 2) + cy_last);
    if (area <= 0.0) {
        return {};
    }
    PatternTileSample out;
    out.color = {color_byte(total[0] / area), color_byte(total[1] / area), color_byte(total[2] / area)};
    // The sums hold alpha as bytes, so it is divided by 255 here, while the direct route scales
    // each pixel as it reads it.
    out.alpha = channels == 4 ? clamp_unit(static_cast<float>(total[3] / 255.0 / area)) : 1.0f;
    return out;
}

}  // namespace velmor
