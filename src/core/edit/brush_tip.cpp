/*
 * Prepares the coverage masks of image brush tips for painting at a given size. A tip is first
 * reduced by halves into a chain of levels; scaling then picks the smallest level still large
 * enough and resamples it, and softening blurs the scaled mask in place. Masks are stored row by
 * row, one byte per pixel without padding, and the public functions check that size before reading
 * pixels. The origin marks the tip's centre and is moved along when softening widens the mask.
 */
#include "core/edit/brush_tip.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmor {
namespace {

// The sides are checked for being positive before the casts to unsigned, and the product is taken
// in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits.
bool tip_is_valid(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& mask) noexcept {
    if (width <= 0 || height <= 0 || mask.empty()) {
        return false;
    }
    return mask.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Each output pixel averages a 2 × 2 block. Sides round up, so a width of 5 becomes 3, and the
// last column then reads source column 4 twice instead of running past the row.
BrushTip half_level(const BrushTip& source) {
    const std::int32_t sw = source.width;
    const std::int32_t sh = source.height;
    BrushTip level;
    level.width = std::max(1, (sw + 1) / 2);
    level.height = std::max(1, (sh + 1) / 2);
    level.spacing = source.spacing;
    level.mask.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height));
    const std::uint8_t* src = source.mask.data();
    std::uint8_t* out = level.mask.data();
    for (std::int32_t y = 0; y < level.height; ++y) {
        const std::int32_t ya = std::min(2 * y, sh - 1);
        const std::int32_t yb = std::min(2 * y + 1, sh - 1);
        const std::uint8_t* row_a = src + static_cast<std::size_t>(ya) * static_cast<std::size_t>(sw);
        const std::uint8_t* row_b = src + static_cast<std::size_t>(yb) * static_cast<std::size_t>(sw);
        for (std::int32_t x = 0; x < level.width; ++x) {
            const std::int32_t xa = std::min(2 * x, sw - 1);
            const std::int32_t xb = std::min(2 * x + 1, sw - 1);
            // The added 2 makes the shift round to nearest: 10, 11, 11 and 11 give 45 >> 2 = 11.
            // Four values of 255 give 1022 >> 2 = 255, so the byte cannot overflow.
            const unsigned sum = unsigned{row_a[xa]} + row_a[xb] + row_b[xa] + row_b[xb] + 2u;
            *out++ = static_cast<std::uint8_t>(sum >> 2);
        }
    }
    return level;
}

// Source index pair and weight of one output position, pixel centres aligned.
struct SampleTap {
    std::int32_t i0 = 0;
    std::int32_t i1 = 0;
    // Weight of i1; i0 gets 1 − f. At the far edge both indices are equal and the weight has no
    // effect.
    double f = 0.0;
};

// The half-pixel terms line up centres instead of corners. Shrinking 4 pixels to 2 puts output 0
// at source position 0.5, an even blend of pixels 0 and 1, and output 1 at 2.5, between pixels 2
// and 3.
SampleTap sample_tap(std::int32_t j, std::int32_t source_extent, std::int32_t target_extent) noexcept {
    const double s = (static_cast<double>(j) + 0.5) * static_cast<double>(source_extent) /
                         static_cast<double>(target_extent) -
                     0.5;
    const double fl = std::floor(s);
    SampleTap tap;
    tap.i0 = fl < 0.0 ? 0 : static_cast<std::int32_t>(std::min(fl, static_cast<double>(source_extent - 1)));
    tap.i1 = std::min(tap.i0 + 1, source_extent - 1);
    // Positions before the first pixel centre give a negative difference, clamped to 0 so that the
    // edge pixel is used alone. Enlarging 2 to 4 puts output 0 at −0.25, which takes pixel 0 in
    // full.
    tap.f = std::clamp(s - static_cast<double>(tap.i0), 0.0, 1.0);
    return tap;
}

std::uint8_t round_to_byte(double v) noexcept {
    const double r = std::round(v);
    // The negated test sends NaN to 0 along with zero and negative values, so the cast below sees
    // only values in byte range.
    if (!(r > 0.0)) {
        return 0;
    }
    return r >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(r);
}

// Rounded box means (sum + d) / (2d + 1) for every possible window sum
// 0..255 × (2d + 1), so the sweeps divide by table look-up. The table holds
// about 510·d bytes, far less than the 36·d² pixels or more that a blur of
// half-width d runs over.
std::vector<std::uint8_t> box_quotients(std::int32_t d) {
    const std::int64_t taps = 2 * static_cast<std::int64_t>(d) + 1;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(255 * taps + 1));
    for (std::size_t n = 0; n < table.size(); ++n) {
        // With d = 1 there are 3 taps: a sum of 4 gives 5 / 3 = 1 and a sum of 5 gives 6 / 3 = 2.
        // The number of taps is odd, so no mean lies exactly halfway, and the largest sum yields
        // 255.
        table[n] = static_cast<std::uint8_t>((static_cast<std::int64_t>(n) + d) / taps);
    }
    return table;
}

// One horizontal sweep of a box filter of half-width d: running sums over
// positions clamped to the row ends, rounded to nearest by adding d.
void box_rows(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, std::int32_t height, std::int32_t d,
              const std::uint8_t* quotient) {
    const std::int32_t last = width - 1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = in + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::int64_t sum = 0;
        // Builds the window of the first pixel, with positions before the row repeating its first
        // value. For d = 1 and the row 10, 20, 60 the sum is 10 + 10 + 20 = 40, which gives 13;
        // the next windows sum to 90 and 140 and give 30 and 47.
        for (std::int64_t k = -static_cast<std::int64_t>(d); k <= d; ++k) {
            sum += src[std::clamp<std::int64_t>(k, 0, last)];
        }
        for (std::int32_t x = 0; x < width; ++x) {
            dst[x] = quotient[sum];
            // The same clamping as in the first window keeps the sum equal to exactly 2d + 1
            // samples, and so within the quotient table. The leaving sample is read from the input
            // after its output was written, so in and out must be separate buffers.
            const std::int64_t enter = std::min<std::int64_t>(static_cast<std::int64_t>(x) + d + 1, last);
            const std::int64_t leave = std::max<std::int64_t>(static_cast<std::int64_t>(x) - d, 0);
            sum += static_cast<std::int64_t>(src[enter]) - src[leave];
        }
    }
}

// The vertical sweep, with one running sum per column so rows are read in order.
void box_columns(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, std::int32_t height, std::int32_t d,
                 const std::uint8_t* quotient, std::vector<std::int64_t>& sums) {
    const std::int64_t last = height - 1;
    const std::size_t w = static_cast<std::size_t>(width);
    // Resets the caller's buffer, which lets the passes share one allocation without old sums
    // leaking in.
    sums.assign(w, 0);
    for (std::int64_t k = -static_cast<std::int64_t>(d); k <= d; ++k) {
        const std::uint8_t* src = in + static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last)) * w;
        for (std::size_t x = 0; x < w; ++x) {
            sums[x] += src[x];
        }
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            dst[x] = quotient[sums[x]];
        }
        const std::uint8_t* enter =
            in + static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + d + 1, last)) * w;
        const std::uint8_t* leave =
            in + static_cast<std::size_t>(std::max<std::int64_t>(static_cast<std::int64_t>(y) - d, 0)) * w;
        for (std::size_t x = 0; x < w; ++x) {
            sums[x] += static_cast<std::int64_t>(enter[x]) - leave[x];
        }
    }
}

}  // namespace

// Level 0 is the tip itself, moved in. An invalid tip gives an empty chain, which
// make_scaled_brush_tip answers with an empty result.
BrushTipMipChain build_brush_tip_mips(BrushTip tip) {
    BrushTipMipChain chain;
    if (!tip_is_valid(tip.width, tip.height, tip.mask)) {
        return chain;
    }
    chain.push_back(std::move(tip));
    // Halving with rounding up still shrinks any side above 2, so the loop ends. A 100 × 30 tip
    // runs through 50 × 15, 25 × 8, 13 × 4, 7 × 2 and 4 × 1 to 2 × 1.
    while (std::max(chain.back().width, chain.back().height) > 2) {
        BrushTip next = half_level(chain.back());
        chain.push_back(std::move(next));
    }
    return chain;
}

ScaledBrushTip make_scaled_brush_tip(const BrushTipMipChain& chain, std::int32_t size) {
    ScaledBrushTip result;
    if (chain.empty() || !tip_is_valid(chain.front().width, chain.front().height, chain.front().mask)) {
        return result;
    }
    const std::int32_t s = std::max(size, 1);
    const std::int32_t w0 = chain.front().width;
    const std::int32_t h0 = chain.front().height;
    // The longer side becomes the requested size and the other keeps its proportion: 200 × 50 at
    // size 20 gives 20 × 5. A side that would round to 0 is held at 1.
    const double e = static_cast<double>(s) / static_cast<double>(std::max(w0, h0));
    // Both products are at most s, so they fit in 32 bits.
    const std::int32_t width = std::max(1, static_cast<std::int32_t>(std::round(static_cast<double>(w0) * e)));
    const std::int32_t height = std::max(1, static_cast<std::int32_t>(std::round(static_cast<double>(h0) * e)));

    std::size_t level = 0;
    // Goes down while the next level's longer side still reaches the requested size. For 200 × 50
    // at size 20 it stops at 25 × 7, since the next level is 13 wide. Resampling reads two pixels
    // per axis, so shrinking straight from the full tip would skip most of them.
    while (level + 1 < chain.size()) {
        const BrushTip& next = chain[level + 1];
        if (!tip_is_valid(next.width, next.height, next.mask) || std::max(next.width, next.height) < s) {
            break;
        }
        ++level;
    }
    const BrushTip& source = chain[level];
    const std::int32_t ws = source.width;
    const std::int32_t hs = source.height;

    result.width = width;
    result.height = height;
    result.origin_x = static_cast<double>(width) * 0.5;
    result.origin_y = static_cast<double>(height) * 0.5;
    result.mask.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    // The column taps are the same for every row, so they are worked out once.
    std::vector<SampleTap> columns(static_cast<std::size_t>(width));
    for (std::int32_t i = 0; i < width; ++i) {
        columns[static_cast<std::size_t>(i)] = sample_tap(i, ws, width);
    }
    const std::uint8_t* src = source.mask.data();
    std::uint8_t* out = result.mask.data();
    for (std::int32_t j = 0; j < height; ++j) {
        const SampleTap row = sample_tap(j, hs, height);
        const std::uint8_t* r0 = src + static_cast<std::size_t>(row.i0) * static_cast<std::size_t>(ws);
        const std::uint8_t* r1 = src + static_cast<std::size_t>(row.i1) * static_cast<std::size_t>(ws);
        const double fy = row.f;
        for (const SampleTap& col : columns) {
            const double fx = col.f;
            const double bottom = static_cast<double>(r1[col.i0]) * (1.0 - fx) + static_cast<double>(r1[col.i1]) * fx;
            const double top = static_cast<double>(r0[col.i0]) * (1.0 - fx) + static_cast<double>(r0[col.i1]) * fx;
            *out++ = round_to_byte(bottom * fy + top * (1.0 - fy));
        }
    }
    return result;
}

// The tip is changed after all the work is done, so an exception from the size check or an
// allocation leaves it as it was.
void soften_scaled_brush_tip(ScaledBrushTip& tip, std::int32_t radius) {
    if (radius < 1 || !tip_is_valid(tip.width, tip.height, tip.mask)) {
        return;
    }
    const std::int64_t grown_width = static_cast<std::int64_t>(tip.width) + 2 * static_cast<std::int64_t>(radius);
    const std::int64_t grown_height = static_cast<std::int64_t>(tip.height) + 2 * static_cast<std::int64_t>(radius);
    constexpr std::int64_t max_side = std::numeric_limits<std::int32_t>::max();
    if (grown_width > max_side || grown_height > max_side) {
        throw std::length_error("The softened brush tip is too large.");
    }
    const auto width = static_cast<std::int32_t>(grown_width);
    const auto height = static_cast<std::int32_t>(grown_height);
    const std::size_t w = static_cast<std::size_t>(width);

    // The zeroed border of radius pixels on each side gives the blur room to spread beyond the old
    // mask.
    std::vector<std::uint8_t> a(w * static_cast<std::size_t>(height), 0);
    const std::size_t old_w = static_cast<std::size_t>(tip.width);
    for (std::int32_t y = 0; y < tip.height; ++y) {
        const std::uint8_t* src = tip.mask.data() + static_cast<std::size_t>(y) * old_w;
        std::copy(src, src + old_w, a.data() + static_cast<std::size_t>(y + radius) * w + static_cast<std::size_t>(radius));
    }
    std::vector<std::uint8_t> b(a.size());
    std::vector<std::int64_t> sums;
    // Three passes reach 3d pixels in all: radius 10 gives d = 3 and a reach of 9. The minimum of
    // 1 keeps radii 1 and 2 from having no effect.
    const std::int32_t d = std::max(1, radius / 3);
    const std::vector<std::uint8_t> quotient = box_quotients(d);
    // Repeated box filters approach a Gaussian shape. Each pass goes from a to b and back, so the
    // result ends up in a.
    for (int pass = 0; pass < 3; ++pass) {
        box_rows(a.data(), b.data(), width, height, d, quotient.data());
        box_columns(b.data(), a.data(), width, height, d, quotient.data(), sums);
    }

    tip.mask = std::move(a);
    tip.width = width;
    tip.height = height;
    // Old pixel (0, 0) now sits at (radius, radius), so the origin moves by the same amount and
    // the tip stays centred on its dab position.
    tip.origin_x += static_cast<double>(radius);
    tip.origin_y += static_cast<double>(radius);
}

}  // namespace velmor
