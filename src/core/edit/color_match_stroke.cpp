/*
 * Turns each brush dab into per-pixel weights by comparing source pixels with a reference colour.
 * A dab is clipped to the source, settles its reference, gets match weights (grown from the hot
 * spot unless the limits are discontiguous) and then passes them through protection, mask, palette
 * snapping and the stroke's cap, in that order. The reference and the cap tiles outlive a dab, so
 * the result depends on the dabs before it. The source itself is only read, which keeps matching
 * independent of what the stroke has painted.
 */
#include "core/edit/color_match_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/edit/brush_dab.h"
#include "core/model/sample_access.h"
#include "core/edit/color_match_stroke_p.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

namespace {

// Left squared so that threshold tests can compare against squared limits without a root.
[[nodiscard]] float squared_distance(const MatchColor& a, const MatchColor& b) noexcept {
    const float dr = a[0] - b[0];
    const float dg = a[1] - b[1];
    const float db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// The sums are widened to 64 bits so that a large offset plus a width cannot overflow. Negative
// sizes are not rejected here; the caller rules them out first through its zero-area test.
[[nodiscard]] bool rect_inside_source(const PixelBuffer& source, Rect rect) noexcept {
    return rect.x >= 0 && rect.y >= 0 && static_cast<long long>(rect.x) + rect.width <= source.width() &&
           static_cast<long long>(rect.y) + rect.height <= source.height();
}

}  // namespace

// Integer division truncates: 30 percent gives 7750 / 200 = 38, and 100 gives 128. One percent
// still gives 1, so only tolerance 0 produces a zero scale.
std::int32_t color_match_wand_tolerance(std::int32_t percent) noexcept {
    return (std::clamp(percent, kMinColorMatchTolerance, kMaxColorMatchTolerance) * 255 + 100) / 200;
}

// At tolerance 30 the scale is 38, so the match is full up to distance 76 and fades out at 95; a
// distance of 85.5 gives (95 - 85.5) / 19 = 0.5.
float color_match_strength(const MatchColor& pixel, const MatchColor& reference, std::int32_t tolerance,
                           bool anti_alias) noexcept {
    // Needs its own case, since the formula would stop at distance 256 while black and white are
    // about 442 apart.
    if (tolerance >= kMaxColorMatchTolerance) {
        return 1.0f;
    }
    const float e = squared_distance(pixel, reference);
    if (tolerance <= kMinColorMatchTolerance) {
        return e == 0.0f ? 1.0f : 0.0f;
    }
    const float t = static_cast<float>(color_match_wand_tolerance(tolerance));
    // Compares squares, (2T)² against the squared distance, so the root is taken only for pixels
    // that may lie on the ramp.
    if (e <= 4.0f * t * t) {
        return 1.0f;
    }
    if (!anti_alias) {
        return 0.0f;
    }
    const float d = std::sqrt(e);
    const float inner = 2.0f * t;
    const float outer = 1.25f * inner;
    return d >= outer ? 0.0f : (outer - d) / (outer - inner);
}

// Compares the pixel's distances to the two colours. At tolerance 30 the ramp is 19 wide, so a
// pixel 9.5 closer to the reference than to the protected colour keeps half its weight.
float color_match_protection_scale(const MatchColor& pixel, const MatchColor& reference,
                                   const MatchColor& protected_color, std::int32_t tolerance,
                                   bool anti_alias) noexcept {
    const float d_ref = std::sqrt(squared_distance(pixel, reference));
    const float d_prot = std::sqrt(squared_distance(pixel, protected_color));
    // Ties go to the protected colour, so if it equals the reference nothing is changed at all.
    if (d_prot <= d_ref) {
        return 0.0f;
    }
    if (!anti_alias) {
        return 1.0f;
    }
    const float w = 2.0f * static_cast<float>(color_match_wand_tolerance(tolerance)) * 0.25f;
    // Tolerance 0 makes the ramp width 0; the test avoids the division and turns the ramp into a
    // hard step.
    return w > 0.0f ? std::min((d_prot - d_ref) / w, 1.0f) : 1.0f;
}

std::array<float, 4> color_match_pixel_at(const PixelBuffer& buffer, int x, int y) {
    return detail::color_match_pixel(buffer.format(), buffer.pixel(x, y));
}

std::array<float, 4> detail::color_match_pixel(PixelFormat format, const std::uint8_t* p) noexcept {
    if (format.depth == BitDepth::u8) {
        return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                format.channel_count >= 4 ? p[3] / 255.0f : 1.0f};
    }
    std::array<float, 4> v = load_pixel(format, p);
    if (format.depth == BitDepth::f32) {
        for (int c = 0; c < 3; ++c) {
            // The sRGB curve works on 0..1, so the linear value is scaled down for encoding and
            // back up afterwards.
            v[static_cast<std::size_t>(c)] =
                static_cast<float>(srgb_encode(v[static_cast<std::size_t>(c)] / 255.0) * 255.0);
        }
    }
    v[3] /= 255.0f;
    return v;
}

// Works in two stages: a match strength for every pixel of `rect`, then either a plain product
// with the tip or a flood fill from the hot spot with an optional soft fringe. The result has one
// entry per pixel even when it is all zeros, so callers can index it without checking for failure.
std::vector<float> color_match_dab_weights(const PixelBuffer& source, Rect rect, int hot_x, int hot_y,
                                           const MatchColor& reference, const ColorMatchOptions& options,
                                           std::span<const float> tip) {
    const std::size_t width = static_cast<std::size_t>(std::max(rect.width, 0));
    const std::size_t area = width * static_cast<std::size_t>(std::max(rect.height, 0));
    std::vector<float> weights(area, 0.0f);
    if (area == 0 || tip.size() < area || source.empty() || source.format().channel_count < 3 ||
        !rect_inside_source(source, rect)) {
        return weights;
    }
    const bool edges = options.limits == ColorMatchLimits::find_edges;
    // Edge finding switches anti-aliasing off, which leaves strengths of only 0 or 1.
    const bool anti_alias = options.anti_alias && !edges;
    std::vector<float> strength(area, 0.0f);
    // Colours are kept only for edge finding, which compares neighbours with each other as well as
    // with the reference.
    std::vector<MatchColor> colors(edges ? area : 0, MatchColor{});
    const PixelFormat format = source.format();
    const std::uint8_t* base = source.const_bytes().data();
    const std::size_t stride = source.stride_bytes();
    const std::size_t step = bytes_per_pixel(format);
    // Each call writes only the entries of its own rows, so the row ranges do not depend on one
    // another.
    detail::for_dab_rows(rect, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const std::uint8_t* row =
                base + static_cast<std::size_t>(rect.y + r) * stride + static_cast<std::size_t>(rect.x) * step;
            for (int c = 0; c < rect.width; ++c) {
                const std::array<float, 4> p =
                    detail::color_match_pixel(format, row + static_cast<std::size_t>(c) * step);
                // Fully transparent pixels keep strength 0, so their hidden colour never matches
                // and the fill cannot pass through them.
                if (!(p[3] > 0.0f)) {
                    continue;
                }
                const std::size_t i = static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c);
                const MatchColor color{p[0], p[1], p[2]};
                strength[i] = color_match_strength(color, reference, options.tolerance, anti_alias);
                if (edges) {
                    colors[i] = color;
                }
            }
        }
    });
    if (options.limits == ColorMatchLimits::discontiguous) {
        for (std::size_t i = 0; i < area; ++i) {
            weights[i] = tip[i] * strength[i];
        }
        return weights;
    }
    if (!rect.contains(hot_x, hot_y)) {
        return weights;
    }
    const std::size_t seed =
        static_cast<std::size_t>(hot_y - rect.y) * width + static_cast<std::size_t>(hot_x - rect.x);
    // The fill starts only from a full match. With a reference fixed earlier or taken from the
    // background, the pixel under the hot spot may not match, and the dab then does nothing.
    if (strength[seed] != 1.0f) {
        return weights;
    }
    const float t = static_cast<float>(color_match_wand_tolerance(options.tolerance));
    // Neighbouring pixels may differ by at most T, half the 2T allowed against the reference: 38
    // against 76 at tolerance 30. This also holds at tolerance 100, where every opaque pixel
    // matches but strong edges still stop the fill.
    const float edge_limit = t * t;
    std::vector<std::uint8_t> visited(area, 0);
    std::vector<std::size_t> queue;
    queue.reserve(std::min<std::size_t>(area, 65536));
    visited[seed] = 1;
    queue.push_back(seed);
    // A pixel is marked when queued, so it enters the queue once at most. One refused for its
    // colour step stays unmarked and can still be reached from another neighbour.
    const auto join = [&](std::size_t from, std::size_t next) {
        if (visited[next] != 0 || strength[next] != 1.0f) {
            return;
        }
        if (edges && squared_distance(colors[next], colors[from]) > edge_limit) {
            return;
        }
        visited[next] = 1;
        queue.push_back(next);
    };
    // Breadth-first over the four direct neighbours. The loop uses an index because `join` appends
    // to the queue and may reallocate it. The column tests stop a step from wrapping into the next
    // row.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = queue[head];
        const std::size_t c = i % width;
        const std::size_t r = i / width;
        if (c > 0) {
            join(i, i - 1);
        }
        if (c + 1 < width) {
            join(i, i + 1);
        }
        if (r > 0) {
            join(i, i - width);
        }
        if (r + 1 < static_cast<std::size_t>(rect.height)) {
            join(i, i + width);
        }
    }
    // The queue now lists the whole region, and its strengths are all 1, so the tip alone sets the
    // weight. The tip was not consulted while growing, so the region can cross pixels where the
    // tip is 0.
    for (const std::size_t i : queue) {
        weights[i] = tip[i];
    }
    if (!anti_alias) {
        return weights;
    }
    // Adds a one-pixel soft fringe: partly matching pixels that touch the region, diagonals
    // included. Testing `visited`, which no longer changes, keeps the fringe from spreading out of
    // itself.
    const int h = rect.height;
    const int w = rect.width;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c);
            if (visited[i] != 0 || !(strength[i] > 0.0f && strength[i] < 1.0f)) {
                continue;
            }
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nr = r + dy;
                    const int nc = c + dx;
                    if ((dx != 0 || dy != 0) && nr >= 0 && nr < h && nc >= 0 && nc < w &&
                        visited[static_cast<std::size_t>(nr) * width + static_cast<std::size_t>(nc)] != 0) {
                        touches = true;
                        break;
                    }
                }
            }
            if (touches) {
                weights[i] = strength[i] * tip[i];
            }
        }
    }
    return weights;
}

// The square reaches one pixel beyond the radius on each side of the floored centre, leaving room
// for the fractional part of the centre. Size 5 gives radius 2 and a 7 × 7 square starting at fx -
// 3; size 4 halves to the same radius.
ColorMatchTip color_match_round_tip(double centre_x, double centre_y, int size, int softness) {
    ColorMatchTip tip;
    const int fx = static_cast<int>(std::floor(centre_x));
    const int fy = static_cast<int>(std::floor(centre_y));
    const int s = std::max(size, 1);
    const int r = s / 2;
    tip.rect = Rect{fx - r - 1, fy - r - 1, 2 * r + 3, 2 * r + 3};
    tip.centre_x = fx;
    tip.centre_y = fy;
    tip.weights.assign(static_cast<std::size_t>(tip.rect.width) * static_cast<std::size_t>(tip.rect.height), 0.0f);
    for (int row = 0; row < tip.rect.height; ++row) {
        for (int col = 0; col < tip.rect.width; ++col) {
            const int x = tip.rect.x + col;
            const int y = tip.rect.y + row;
            float v = 0.0f;
            if (s >= 2) {
                const double dx = x - centre_x;
                const double dy = y - centre_y;
                v = brush_coverage(dx * dx + dy * dy, r, std::clamp(softness, 0, 100));
            } else {
                // Size 1 has radius 0, so the coverage is set directly: only the hot spot pixel is
                // painted, and softness has no effect.
                v = x == fx && y == fy ? 1.0f : 0.0f;
            }
            tip.weights[static_cast<std::size_t>(row) * static_cast<std::size_t>(tip.rect.width) +
                        static_cast<std::size_t>(col)] = v;
        }
    }
    return tip;
}

// The tolerance is clamped once here for the whole stroke. Unless the background is sampled, the
// reference stays unset until a dab finds a pixel to take it from.
ColorMatchStroke::ColorMatchStroke(const PixelBuffer& source, const ColorMatchOptions& options,
                                   ColorMatchSampling sampling, EditColor background)
    : source_(source), options_(options), sampling_(sampling) {
    options_.tolerance = std::clamp(options_.tolerance, kMinColorMatchTolerance, kMaxColorMatchTolerance);
    if (sampling_ == ColorMatchSampling::background_swatch) {
        reference_ = MatchColor{static_cast<float>(background.r), static_cast<float>(background.g),
                                static_cast<float>(background.b)};
    }
}

// Caps live in 64 × 64 tiles created on first access, so memory follows the painted area. Pixel
// (130, 70) falls in tile column 2, row 1, at cell 6 × 64 + 2 = 386.
float& ColorMatchStroke::cap_at(int x, int y) {
    // The casts to 32 bits stop a negative tile column from sign-extending into the half that
    // holds the row.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y >> 6)) << 32) | static_cast<std::uint32_t>(x >> 6);
    std::unique_ptr<CapTile>& tile = caps_[key];
    if (!tile) {
        tile = std::make_unique<CapTile>();
        tile->fill(0.0f);
    }
    return (*tile)[static_cast<std::size_t>((y & 63) * 64 + (x & 63))];
}

ColorMatchDab ColorMatchStroke::dab(int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                                    const ColorMatchMask& mask) {
    if (source_.empty() || source_.format().channel_count < 3 || rect.empty() ||
        tip.size() < static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height)) {
        return {};
    }
    const Rect clip = intersect_rect(rect, Rect::from_size(source_.width(), source_.height()));
    if (clip.empty()) {
        return {};
    }
    // Continuous sampling takes a new reference for every dab; sampling once takes it from the
    // first dab whose hot spot lies on a visible pixel inside the clipped rect. A dab that misses
    // returns early, so the next one tries again.
    if (sampling_ == ColorMatchSampling::continuous || !reference_.has_value()) {
        if (!clip.contains(hot_x, hot_y)) {
            return {};
        }
        const std::array<float, 4> p = color_match_pixel_at(source_, hot_x, hot_y);
        if (!(p[3] > 0.0f)) {
            return {};
        }
        reference_ = MatchColor{p[0], p[1], p[2]};
    }
    // When clipping cuts the dab, the tip must be repacked to the clipped width, because the
    // matching step expects rows without gaps. For a 7-wide rect at x = -3, row r is copied from
    // entry 7r + 3 when nothing is cut off above.
    std::span<const float> clip_tip = tip;
    if (clip.x != rect.x || clip.y != rect.y || clip.width != rect.width || clip.height != rect.height) {
        tip_scratch_.resize(static_cast<std::size_t>(clip.width) * static_cast<std::size_t>(clip.height));
        for (int r = 0; r < clip.height; ++r) {
            const std::size_t from =
                static_cast<std::size_t>(clip.y - rect.y + r) * static_cast<std::size_t>(rect.width) +
                static_cast<std::size_t>(clip.x - rect.x);
            std::copy_n(tip.begin() + static_cast<std::ptrdiff_t>(from), clip.width,
                        tip_scratch_.begin() + static_cast<std::ptrdiff_t>(r) * clip.width);
        }
        clip_tip = tip_scratch_;
    }
    weights_ = color_match_dab_weights(source_, clip, hot_x, hot_y, *reference_, options_, clip_tip);
    // Follows the rule of the matching step: edge finding makes protection a hard step too.
    const bool protect_anti_alias = options_.anti_alias && options_.limits != ColorMatchLimits::find_edges;
    const bool snap = palette_snap_ != nullptr && source_.format().depth == BitDepth::u8;
    const PixelFormat format = source_.format();
    const std::uint8_t* base = source_.const_bytes().data();
    const std::size_t stride = source_.stride_bytes();
    const std::size_t step = bytes_per_pixel(format);
    for (int r = 0; r < clip.height; ++r) {
        // A value no tile column can have, so the first weighted pixel of each row looks its tile
        // up afresh.
        int tile_column = std::numeric_limits<int>::min();
        float* tile_row = nullptr;  // the cap cells of this row in the current tile
        for (int c = 0; c < clip.width; ++c) {
            float& w = weights_[static_cast<std::size_t>(r) * static_cast<std::size_t>(clip.width) +
                                static_cast<std::size_t>(c)];
            if (!(w > 0.0f)) {
                continue;
            }
            const int x = clip.x + c;
            const int y = clip.y + r;
            if (protected_color_.has_value()) {
                const std::array<float, 4> p = detail::color_match_pixel(
                    format, base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * step);
                w *= color_match_protection_scale(MatchColor{p[0], p[1], p[2]}, *reference_, *protected_color_,
                                                  options_.tolerance, protect_anti_alias);
                // Written as a negated test so that a NaN is cleared to 0 as well.
                if (!(w > 0.0f)) {
                    w = 0.0f;
                    continue;
                }
            }
            if (mask) {
                w *= std::clamp(mask(x, y), 0.0f, 1.0f);
                if (!(w > 0.0f)) {
                    w = 0.0f;
                    continue;
                }
            }
            // Snapping comes after protection and mask, so the threshold is applied to their
            // combined weight, and before the cap, so the cap records the snapped 1.
            if (snap) {
                if (w < palette_snap_->min_coverage) {
                    w = 0.0f;
                    continue;
                }
                w = 1.0f;
            }
            // One lookup serves up to 64 columns. Stepping back by x & 63 leaves the pointer at
            // the start of this row within the tile.
            if ((x >> 6) != tile_column) {
                tile_column = x >> 6;
                tile_row = &cap_at(x, y) - (x & 63);
            }
            float& cell = tile_row[x & 63];
            // Only a weight above the earlier maximum gets through, and it is reported in full,
            // not as the increase. Dabs of 0.4, 0.7 and 0.5 on one pixel give 0.4, 0.7 and 0.
            if (w <= cell) {
                w = 0.0f;
            } else {
                cell = w;
            }
        }
    }
    return ColorMatchDab{clip, weights_};
}

}  // namespace velmor
