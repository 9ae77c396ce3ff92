/*
 * Turns a plane of shape alpha, in place, into the strength plane of an inner shadow or inner
 * glow. Pixels below an opacity threshold are marked as outside, a distance transform measures how
 * far the others lie from them, and the distances near the edge are refined with the partial alpha
 * found there. The soft mask grows the outside inward by the choke and blurs over the rest of the
 * size. The softer glow applies a range gain to that result, while the precise glow maps distance
 * straight to strength without a blur.
 */
#include "render/interior_masks.h"

#include <algorithm>
#include <cmath>

#include "core/color/blend_maths.h"
#include "render/mask_morphology.h"
#include "render/soft_masks.h"

namespace velmor::render_detail {

namespace {

// An alpha of 254/255, about 0.9961, is below this limit and counts as outside, so a nearly opaque
// pixel still adds its fraction to a distance.
constexpr float kInteriorOpaque = 0.9980392f;

// Distance from every pixel to the outside of the shape, partial alpha
// counting as a fraction of a pixel. `squared` is the exact squared distance
// to the nearest pixel below `threshold`.
template <class Callback>
void for_each_soft_edge_distance(int width, int height, const std::vector<float>& alpha, float threshold,
                                 const std::vector<float>& squared, float squared_limit, const RingOffsets& rings,
                                 Callback&& callback) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t ring_count = rings.dx.size();
    for_each_line_chunk(height, static_cast<std::int64_t>(width) * height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
                const float a = alpha[p];
                double distance = 0.0;
                // A pixel below the threshold is its own nearest outside pixel, so its distance is
                // just its alpha.
                if (a < threshold) {
                    distance = a;
                } else if (squared[p] < squared_limit) {
                    const std::size_t k = static_cast<std::size_t>(std::floor(squared[p]));
                    // The nearest outside pixel lies at sqrt(k) and adds less than 1 for its
                    // alpha, so this bounds the answer. That pixel need not win: at distance 2
                    // with alpha 0.5 it gives 2.5, but an empty pixel at sqrt(5), about 2.24, is
                    // closer.
                    double best = std::sqrt(static_cast<double>(k)) + 1.0;
                    if (k < rings.ring_start.size() && rings.ring_start[k] < ring_count) {
                        // Needs offsets sorted by distance: once an offset alone reaches best, no
                        // later one can lower it.
                        for (std::size_t i = rings.ring_start[k]; i < ring_count && rings.distance[i] < best; ++i) {
                            const int qx = x + rings.dx[i];
                            const int qy = y + rings.dy[i];
                            // Positions past the plane are skipped, so the plane's border is not
                            // taken for an edge of the shape.
                            if (qx < 0 || qy < 0 || qx >= width || qy >= height) {
                                continue;
                            }
                            const float aq = alpha[static_cast<std::size_t>(qy) * w + static_cast<std::size_t>(qx)];
                            if (aq < threshold && rings.distance[i] + aq < best) {
                                best = rings.distance[i] + aq;
                            }
                        }
                    }
                    distance = best;
                } else {
                    // The fraction is ignored this far in. Callers pick the limit so that the
                    // strength has already settled at 0 or 1 there.
                    distance = std::sqrt(static_cast<double>(squared[p]));
                }
                callback(p, distance);
            }
        }
    });
}

[[nodiscard]] std::vector<float> squared_distance_to_outside(const std::vector<float>& alpha, int width, int height,
                                                             float threshold) {
    std::vector<float> squared(alpha.size(), kEdtUnreached);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        if (alpha[i] < threshold) {
            squared[i] = 0.0f;
        }
    }
    exact_squared_distance_transform(squared, width, height);
    return squared;
}

[[nodiscard]] float round_half_away(float v) noexcept {
    return std::round(v);
}

// Range 50 gives a gain of 2, and 100 or more gives 1. The gain never drops below 1, so it can
// only strengthen a mask.
[[nodiscard]] float range_gain(float range) noexcept {
    return range < 1.0f ? 100.0f : 100.0f / std::min(range, 100.0f);
}

}  // namespace

void prepare_photoshop_interior_soft_mask(std::vector<float>& mask, int width, int height, float size, float choke) {
    const float s = std::max(size, 0.0f);
    const int whole = static_cast<int>(round_half_away(s));
    const int n = static_cast<int>(round_half_away(s * clamp_unit(choke / 100.0f)));
    // With less than one whole pixel of choke nothing is grown, and the mask is simply the
    // inverted alpha.
    if (height < 1 || width < 1 || mask.empty() || n < 1) {
        for (float& v : mask) {
            v = 1.0f - clamp_unit(v);
        }
    } else {
        for (float& v : mask) {
            v = std::clamp(v, 0.0f, 1.0f);
        }
        const std::vector<float> squared = squared_distance_to_outside(mask, width, height, kInteriorOpaque);
        // The rings reach one pixel past the limit of n + 1, because a search may look up to one
        // pixel beyond the nearest outside pixel.
        const RingOffsets rings = ring_offsets(n + 2);
        const float limit = static_cast<float>(n + 1) * static_cast<float>(n + 1);
        std::vector<float> out(mask.size());
        for_each_soft_edge_distance(width, height, mask, kInteriorOpaque, squared, limit, rings,
                                    [&](std::size_t p, double d) {
                                        // Strength is 1 up to distance n and falls to 0 at n + 1.
                                        // Size 10 with choke 30 gives n = 3, so distance 3.5
                                        // becomes 0.5. The result goes to a second plane because
                                        // neighbours still read the original alpha.
                                        out[p] = static_cast<float>(std::clamp((n + 1) - d, 0.0, 1.0));
                                    });
        mask.swap(out);
    }
    if (whole >= 1) {
        // The blur takes what the choke left of the size: 10 - 3 = 7 above. Size 1 without choke
        // counts as 2 and is still blurred; a choke of 100 leaves nothing to blur.
        const int remaining = std::max(whole, 2) - n;
        if (remaining >= 2) {
            blur_satin_tent_mask_in_place(mask, width, height, static_cast<float>(remaining));
        }
    }
}

void prepare_inner_glow_softer_mask(std::vector<float>& mask, int width, int height, float size, float choke,
                                    float range, bool centre_source) {
    prepare_photoshop_interior_soft_mask(mask, width, height, size, choke);
    const float gain = range_gain(range);
    if (centre_source) {
        // The gain comes before the inversion: strength 0.3 at range 50 becomes 0.6 and then 0.4.
        // The inversion is needed even when the gain is 1.
        for (float& v : mask) {
            v = 1.0f - std::min(v * gain, 1.0f);
        }
    } else if (gain > 1.0f) {
        for (float& v : mask) {
            v = std::min(v * gain, 1.0f);
        }
    }
}

void prepare_inner_glow_precise_mask(std::vector<float>& mask, int width, int height, float size, float choke,
                                     float range, bool centre_source) {
    if (!(size > 0.0f)) {
        if (!centre_source) {
            for (float& v : mask) {
                v = 1.0f - clamp_unit(v);
            }
        }
        return;
    }
    const float s = round_half_away(size);
    const float n = round_half_away(clamp_unit(choke / 100.0f) * s);
    // A choke that uses up the whole size fixes the range at 50, which also keeps the second
    // distance pass below from running.
    const float r = n >= s ? 50.0f : (range < 1.0f ? 1.0f : std::min(range, 100.0f));
    for (float& v : mask) {
        v = std::clamp(v, 0.0f, 1.0f);
    }
    std::vector<float> distance(mask.size(), 0.0f);
    const float d1 = s + 1.0f;
    const bool usable = width >= 1 && height >= 1 && !mask.empty();
    if (usable) {
        const std::vector<float> squared = squared_distance_to_outside(mask, width, height, kInteriorOpaque);
        const RingOffsets rings = ring_offsets(static_cast<int>(std::ceil(d1)) + 1);
        for_each_soft_edge_distance(width, height, mask, kInteriorOpaque, squared, d1 * d1, rings,
                                    [&](std::size_t p, double d) { distance[p] = static_cast<float>(d); });
    }
    const float span = d1 - n;
    if (n > 0.0f && r > 50.0f) {
        for (std::size_t i = 0; i < mask.size(); ++i) {
            mask[i] = 1.0f - clamp_unit(distance[i] - n);
        }
        if (usable) {
            const std::vector<float> squared = squared_distance_to_outside(mask, width, height, 1.0f);
            // With range above 50 the choked band has to keep a slope, so its pixels are measured
            // again from the band's inner border. dx is the distance e at which the final strength
            // reaches 1: size 10, choke 50 and range 100 give n = 5, span = 6 and dx = 7.
            const double dx = (static_cast<double>(r) / 50.0 - 1.0) * span + 1.0;
            const RingOffsets rings = ring_offsets(static_cast<int>(std::ceil(dx)) + 1);
            const float limit = static_cast<float>(dx * dx);
            for_each_soft_edge_distance(width, height, mask, 1.0f, squared, limit, rings, [&](std::size_t p, double e) {
                if (mask[p] >= 1.0f) {
                    distance[p] = static_cast<float>((n + 1.0) - e);
                }
            });
        }
    }
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // The span is at least 1 because n never exceeds s, so the division is defined. Size 10,
        // no choke and range 50 give d1 = 11 and span = 11, so distance 5.5 becomes 0.5.
        const float v = clamp_unit((d1 - distance[i]) * 50.0f / (span * r));
        mask[i] = centre_source ? 1.0f - v : v;
    }
}

}  // namespace velmor::render_detail
